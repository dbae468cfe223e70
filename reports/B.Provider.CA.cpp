// The account statements' reading, ordering and balance, and the provider's statement.
#include "reports/B.Provider.CA.h"

#include "accountbook/Kv.Power.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/velm.ECS.h"
#include "product/Kv.AccountBook.Buff.h"
#include "reports/Kv.Rpt.Builder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <new>

#include <sys/mman.h>

namespace kv {

namespace castatement {

QString Caption(int Index) {
    static const char16_t* const Captions[ColumnCount] = {u"日期",     u"单据编号", u"单据类型", u"往来单位", u"摘要",
                                                          u"金额(借)", u"金额(贷)", u"余额",     u"经办人"};
    return Index >= 0 && Index < ColumnCount ? QString::fromUtf16(Captions[Index]) : QString();
}

int Priority(int Index) {
    return Index >= 0 && Index < ColumnCount && Index != 2 && Index != 3 ? 0 : -1;
}

uint32_t Style(int Index, bool VoucherRow) {
    switch (Index) {
    case 0: return ecsDate;
    case 1: return VoucherRow ? ecsText | ecsHref : ecsText;
    case 5:
    case 6:
    case 7: return ecsCurrency;
    default: return ecsText;
    }
}

} // namespace castatement

Variant TCAInitRow::Values(int Index) {
    switch (Index) {
    case 0: return Variant(QString::fromUtf16(FTexts.Date));
    case 1:
    case 2:
    case 4: return Variant(QString::fromUtf16(FTexts.Text));
    case 3: return Variant(FPartnerName);
    case 5: return Variant(FOpening);
    case 7: return Variant(Get_RemainAmount());
    default: return Variant(QString());
    }
}

// ---- The rows of a statement

namespace cablocks {

namespace {

// The blocks freed and kept for the next reads, under a lock: reads may run on any thread.
struct TKept {
    static constexpr size_t Most = 256; // 16 MiB
    std::mutex Lock;
    std::vector<std::byte*> Blocks;
};

TKept& Kept() {
    static TKept* const kept = new TKept; // never freed: blocks may come back as the program ends
    return *kept;
}

} // namespace

void TGiveBack::operator()(std::byte* Block) const {
    TKept& kept = Kept();
    {
        const std::lock_guard lock(kept.Lock);
        if (kept.Blocks.size() < TKept::Most) {
            kept.Blocks.push_back(Block);
            return;
        }
    }
    munmap(Block, BlockSize);
}

TBlock NewBlock() {
    TKept& kept = Kept();
    {
        const std::lock_guard lock(kept.Lock);
        if (!kept.Blocks.empty()) {
            std::byte* const block = kept.Blocks.back();
            kept.Blocks.pop_back();
            return TBlock(block);
        }
    }
    void* const block = mmap(nullptr, BlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return TBlock(static_cast<std::byte*>(block));
}

} // namespace cablocks

TCACells::TCell TCACells::Text(const QString& Text) {
    if (size_t(Text.size()) < TextBlock) return {tText, KeepText(Text)};
    FLongTexts.push_back(Text);
    return {tLongText, FLongTexts.size() - 1};
}

TCACells::TCell TCACells::Guid(int Column, const TGUID& Value) {
    uint32_t& last = FLastGuid[size_t(Column)];
    if (last == UINT32_MAX || FGuids[last] != Value) {
        last = uint32_t(FGuids.Size());
        FGuids.Push(Value);
    }
    return {tGuid, last};
}

TCACells::TCell TCACells::CellOf(int Column, const Variant& Value) {
    switch (Value.VarType()) {
    case TVarType::Boolean: return {Value.ToBool() ? tTrue : tFalse, 0};
    case TVarType::Int64: {
        const int64_t number = Value.ToInt64();
        return {number == int32_t(number) ? tInt32 : tInt64, uint64_t(number)};
    }
    case TVarType::Double: return {tDouble, std::bit_cast<uint64_t>(Value.ToDouble())};
    case TVarType::Currency: return {tCurrency, uint64_t(Value.ToCurrency().Raw())};
    case TVarType::Date: return {tDate, std::bit_cast<uint64_t>(Value.ToDateTime().Value)};
    case TVarType::String: return Text(Value.ToString());
    case TVarType::GUID: return Guid(Column, Value.ToGUID());
    default: return {tNull, 0}; // Null; a read gives no other value
    }
}

TCACells::TCell TCACells::CellOf(const TSqlRow& Row, int Column) {
    // A column's cells are read as the type its first value showed: a text, GUID, date or
    // amount without a Variant, and asked whether it is Null only when it reads as the type's
    // zero, which is what a Null cell reads as. A cell that does not convert is kept as the
    // read gives it.
    const TVarType kind = FKinds[size_t(Column)];
    try {
        switch (kind) {
        case TVarType::Empty:
            if (Row.IsNull(Column)) return {tNull, 0};
            break;
        case TVarType::String: {
            const QString text = Row.ToString(Column);
            if (text.isEmpty() && Row.IsNull(Column)) return {tNull, 0};
            return Text(text);
        }
        case TVarType::GUID: {
            const TGUID guid = Row.ToGUID(Column);
            if (guid == GUID_NULL && Row.IsNull(Column)) return {tNull, 0};
            return Guid(Column, guid);
        }
        case TVarType::Date: {
            const double date = Row.ToDateTime(Column).Value;
            if (date == 0 && Row.IsNull(Column)) return {tNull, 0};
            return {tDate, std::bit_cast<uint64_t>(date)};
        }
        case TVarType::Currency: {
            const Currency amount = Row.ToCurrency(Column);
            if (amount.Raw() == 0 && Row.IsNull(Column)) return {tNull, 0};
            return {tCurrency, uint64_t(amount.Raw())};
        }
        default:
            break;
        }
    } catch (const Exception&) {
        FRowPlain = false;
        return CellOf(Column, Row.Value(Column));
    }
    const Variant value = Row.Value(Column);
    if (!value.IsNull() && value.VarType() != kind) {
        if (kind == TVarType::Empty) FKinds[size_t(Column)] = value.VarType();
        FRowPlain = false;
    }
    return CellOf(Column, value);
}

bool TCACells::AddRow(const TSqlRow& Row) {
    FRowPlain = true;
    if (FRowAt.Size() == 0) {
        FColumns = Row.ColumnCount();
        FLastGuid.assign(size_t(FColumns), UINT32_MAX);
        FKinds.assign(size_t(FColumns), TVarType::Empty);
        FTags.assign(size_t(FColumns), char(tNull));
    }
    Q_ASSERT(Row.ColumnCount() == FColumns);
    const size_t most = size_t(FColumns) * 8;
    Q_ASSERT(most <= cablocks::BlockSize);
    if (FDataUsed + most > cablocks::BlockSize) {
        FData.push_back(cablocks::NewBlock());
        FDataUsed = 0;
    }
    uint8_t* const row = reinterpret_cast<uint8_t*>(FData.back().get()) + FDataUsed;
    uint8_t* at = row;
    for (int c = 0; c < FColumns; ++c) {
        const TCell cell = CellOf(Row, c);
        FTags[size_t(c)] = char(cell.Tag);
        const size_t size = SizeOf(cell.Tag);
        if (size == 4) {
            const uint32_t low = uint32_t(cell.Bits);
            std::memcpy(at, &low, 4);
        } else if (size == 8) {
            std::memcpy(at, &cell.Bits, 8);
        }
        at += size;
    }
    FRowAt.Push({uint32_t((FData.size() - 1) << 16 | FDataUsed), ShapeOfRow()});
    FDataUsed += size_t(at - row);
    return FRowPlain;
}

uint32_t TCACells::ShapeOfRow() {
    if (!FShapes.empty() && FShapes[FLastShape].Tags == FTags) return FLastShape;
    const auto [known, added] = FShapeOf.try_emplace(FTags, uint32_t(FShapes.size()));
    if (added) {
        TShape shape{FTags, std::vector<uint16_t>(FTags.size())};
        size_t at = 0;
        for (size_t c = 0; c < FTags.size(); ++c) {
            shape.At[c] = uint16_t(at);
            at += SizeOf(uint8_t(FTags[c]));
        }
        FShapes.push_back(std::move(shape));
    }
    FLastShape = known->second;
    return FLastShape;
}

uint64_t TCACells::KeepText(const QString& Text) {
    const size_t size = size_t(Text.size());
    if (size == 0) return 0;
    if (FTextUsed + size > TextBlock) {
        FTexts.push_back(cablocks::NewBlock());
        FTextUsed = 0;
    }
    std::memcpy(FTexts.back().get() + FTextUsed * sizeof(char16_t), Text.constData(), size * sizeof(char16_t));
    const uint64_t kept = uint64_t(FTexts.size() - 1) << 32 | uint64_t(FTextUsed) << 16 | size;
    FTextUsed += size;
    return kept;
}

Variant TCACells::Value(int Row, int Column) const {
    Q_ASSERT(Row >= 0 && Row < Count() && Column >= 0 && Column < FColumns);
    const TRowAt place = FRowAt[size_t(Row)];
    const TShape& shape = FShapes[place.Shape];
    const uint8_t tag = uint8_t(shape.Tags[size_t(Column)]);
    const uint8_t* const at =
        reinterpret_cast<const uint8_t*>(FData[place.Place >> 16].get()) + (place.Place & 0xFFFF) + shape.At[size_t(Column)];
    uint64_t bits = 0;
    if (SizeOf(tag) == 4) {
        uint32_t low;
        std::memcpy(&low, at, 4);
        bits = tag == tInt32 ? uint64_t(int64_t(int32_t(low))) : low;
    } else if (SizeOf(tag) == 8) {
        std::memcpy(&bits, at, 8);
    }
    switch (TTag(tag)) {
    case tFalse: return Variant(false);
    case tTrue: return Variant(true);
    case tInt32:
    case tInt64: return Variant(int64_t(bits));
    case tDouble: return Variant(std::bit_cast<double>(bits));
    case tCurrency: return Variant(Currency::FromRaw(int64_t(bits)));
    case tDate: return Variant(TDateTime(std::bit_cast<double>(bits)));
    case tText:
        if ((bits & 0xFFFF) == 0) return Variant(QString());
        return Variant(QString(reinterpret_cast<const QChar*>(FTexts[size_t(bits >> 32)].get()) + (bits >> 16 & 0xFFFF),
                               qsizetype(bits & 0xFFFF)));
    case tLongText: return Variant(FLongTexts[size_t(bits)]);
    case tGuid: return Variant(FGuids[size_t(bits)]);
    default: return Variant::Null();
    }
}

QList<Variant> TCACells::Values(int Row) const {
    QList<Variant> values;
    values.reserve(FColumns);
    for (int c = 0; c < FColumns; ++c) values.append(Value(Row, c));
    return values;
}

int TCARows::Count() {
    const TContent& rows = *FContent;
    return int((rows.Opening ? 1 : 0) + rows.Order.Size() + rows.Added.size());
}

Ref<IInterface> TCARows::Get(int index) {
    Q_ASSERT(index >= 0 && index < Count());
    TContent& rows = *FContent;
    size_t at = size_t(index);
    if (rows.Opening) {
        if (at == 0) return Ref<IInterface>(rows.Opening.get());
        --at;
    }
    if (at >= rows.Order.Size()) return rows.Added[at - rows.Order.Size()];
    Ref<IInterface>& made = rows.Made[at];
    if (!made) {
        const uint32_t entry = rows.Order[at];
        const TSource& source = rows.Sources[entry & CreditBit ? 1 : 0];
        const Ref<IIndexSNAble> row = source.NewRow(source.Cells.Values(int(entry & ~CreditBit)));
        row->Set_IndexSN(int(at + 2));
        row->Set_PriorRemainAmount(rows.Prior[at]);
        made = Ref<IInterface>(row.get());
    }
    return made;
}

int TCARows::Add(const Ref<IInterface>& item) {
    FContent->Added.push_back(item);
    return Count() - 1;
}

void TCARows::Clear() {
    FContent = std::make_shared<TContent>();
}

Currency TCARows::Sum() {
    Currency total = Currency() - FContent->Closing;
    for (const Ref<IInterface>& item : FContent->Added)
        if (const Ref<ISumAble> sum = Supports<ISumAble>(item)) total += sum->GetSum();
    return total;
}

// ---- The statement

TPartnerCACollection::TPartnerCACollection() : FRows(MakeRef<TCARows>()) {
    SetElementList(FRows);
}

QString TPartnerCACollection::Caption() {
    return HasPartner() ? Format(u"%s往来对帐单", {PartnerName()}) : u"往来对帐"_qs;
}

HRESULT TPartnerCACollection::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    if (IID == ISumAble::InterfaceIID && FRows->Count() > 0 && Supports<ISumAble>(FRows->Get(0))) {
        Out = Ref<IInterface>(static_cast<ISumAble*>(this));
        return S_OK;
    }
    return TDBListItemCollection::QueryInterface(IID, Out);
}

namespace {

// The database's own message for the first of the statements that fails now; empty when they
// all run. The reader answers a failure without its cause, so the cause is asked again.
QString FailureCause(ISqlDataConn* Conn, const QStringList& Sqls) {
    for (const QString& sql : Sqls) {
        try {
            QList<Variant> row;
            Conn->ExecuteColArrySql(sql, row);
        } catch (const Exception& E) {
            return E.Message();
        }
    }
    return {};
}

// The place of Name in a column list.
int ColumnIndex(const QString& Columns, const QString& Name) {
    const QStringList names = Columns.split(u',');
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].trimmed() == Name) return int(i);
    Q_ASSERT_X(false, "ColumnIndex", "a column of the list");
    return -1;
}

// A read's rows oldest first, with the day and amount of the row at hand.
class TDayAmounts {
public:
    TDayAmounts(const TCACells& Cells, int DateColumn, int AmountColumn)
        : FCells(Cells), FDateColumn(DateColumn), FAmountColumn(AmountColumn), FRow(Cells.Count()) {
        Next();
    }
    bool Done() const { return FRow < 0; }
    // The row at hand, as the read counts it (newest first).
    uint32_t Row() const { return uint32_t(FRow); }
    TDateTime Day() const { return FDay; }
    Currency Amount() const { return FAmount; }
    void Next() {
        if (--FRow < 0) return;
        TDateTime date;
        TVarOp{FCells.Value(FRow, FDateColumn)}.AsDateTime(date);
        TVarOp{FCells.Value(FRow, FAmountColumn)}.AsCurrency(FAmount);
        FDay = DateOf(date);
    }

private:
    const TCACells& FCells;
    int FDateColumn, FAmountColumn;
    int FRow;
    TDateTime FDay;
    Currency FAmount;
};

} // namespace

bool TPartnerCACollection::Read(const TCARead& Source, IProgressTaskCallback* PtaskCB, TCACells& Cells) {
    const Ref<ISqlDataConn> conn = Get_SqlDataConn();
    const QStringList wheres{TVelmSqlMaker::WhereSql(Source.PartnerColumn, conn->Get_SqlMaker()->GUIDToSql(PartnerIID())),
                             TVrSqlMaker::SubWhere_NormalStatusVr()};
    const QString cntSql = TVelmSqlMaker::SelectCntSql(Source.Table, wheres);
    const QString readSql = TVrSqlMaker::SelectVrRowSql(Source.Columns, Source.Table, wheres);
    const HRESULT result = conn->ExecuteRowQuerySql(
        Source.TaskName, cntSql, PtaskCB, [&](const TSqlRow& Row, int) {
            // A row whose cells are not all of their columns' types is made at once, so that a
            // value its reader refuses fails the read as a whole, as a damaged book must.
            if (!Cells.AddRow(Row)) Source.NewRow(Cells.Values(Cells.Count() - 1));
        },
        readSql);
    if (result == S_FALSE) return false;
    if (result != S_OK) {
        const QString cause = FailureCause(conn.get(), {cntSql, readSql});
        throw Exception(Format(u"%s: 读取%s失败", {Caption(), Source.TaskName}) +
                        (cause.isEmpty() ? QString() : u"\r\n"_qs + cause));
    }
    return true;
}

HRESULT TPartnerCACollection::Read(IProgressTaskCallback* PtaskCB) {
    // The list is the statement's own: the base puts back only a plain list's rows.
    const TCARows::TShown shown = FRows->Shown();
    HRESULT result;
    try {
        result = TDBListItemCollection::Read(PtaskCB);
    } catch (...) {
        FRows->Show(shown);
        throw;
    }
    if (result < 0) FRows->Show(shown);
    return result;
}

HRESULT TPartnerCACollection::ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) {
    Q_ASSERT(List == FRows.get());
    if (!HasPartner()) return S_OK;
    const TTaskScope task(PtaskCB, PartnerName());
    const auto rows = std::make_shared<TCARows::TContent>();
    const TCARead reads[2] = {DebitRead(), CreditRead()};
    for (int k = 0; k < 2; ++k) {
        if (!Read(reads[k], PtaskCB, rows->Sources[k].Cells)) return S_FALSE;
        rows->Sources[k].NewRow = reads[k].NewRow;
    }

    // Each read comes newest first; oldest first, the two merge in one pass: by day, and on one
    // day the debit vouchers before the credit ones (a purchase before its payment).
    const auto dayAmounts = [&](int K) {
        return TDayAmounts(rows->Sources[K].Cells, ColumnIndex(reads[K].Columns, u"VrDate"_qs),
                           ColumnIndex(reads[K].Columns, reads[K].AmountColumn));
    };
    TDayAmounts debits = dayAmounts(0), credits = dayAmounts(1);
    rows->Opening = NewInitRow();
    rows->Opening->Set_IndexSN(1);
    rows->Opening->Set_PriorRemainAmount(Currency());
    Currency balance = rows->Opening->Get_RemainAmount();
    while (!debits.Done() || !credits.Done()) {
        rows->Prior.Push(balance);
        if (credits.Done() || (!debits.Done() && debits.Day() <= credits.Day())) {
            rows->Order.Push(debits.Row());
            balance += debits.Amount();
            debits.Next();
        } else {
            rows->Order.Push(credits.Row() | TCARows::CreditBit);
            balance -= credits.Amount();
            credits.Next();
        }
    }
    rows->Closing = balance;
    FRows->Show(rows);
    return S_OK;
}

int TPartnerBar::Build(IInterfaceList* Navlinks) const {
    const Ref<IProviderElement2> provider = Supports<IProviderElement2>(Partner);
    const Ref<ICustElement2> cust = Supports<ICustElement2>(Partner);
    if (!provider && !cust) return 1; // a page without its partner has no bar
    const TPartnerPageSlots& pages = PartnerPageSlots();
    const Ref<IInterface> partner = Partner;
    const Ref<ISqlAccountBookElement> book = Book;
    auto page = [&](TPage Which) -> std::function<Ref<IInterface>()> {
        return [provider, cust, book, Which] {
            TRptBuilder builder{GUID_NULL, book};
            if (provider)
                return Which == Ledger ? builder.Build_ProviderLedger(provider.get()) : builder.Build_ProviderCA(provider.get());
            return Which == Ledger ? builder.Build_CustLedger(cust.get()) : builder.Build_CustCA(cust.get());
        };
    };
    auto slotLink = [&](const QString& Caption, const auto& Slot, auto Subject) {
        return MakeLink(Caption, [Slot, Subject] { return Slot(Subject.get()); });
    };

    TNavbarMaker bar;
    bar.AddLink(MakeLink(provider ? provider->Get_ProviderName() : cust->Get_CustName(), [partner] { return partner; }));
    for (const TPage which : {Ledger, Statement}) {
        const QString caption = which == Ledger ? u"总账"_qs : u"往来"_qs;
        if (which == Current)
            bar.AddText(caption);
        else
            bar.AddLinkIf(MakeLink(caption, page(which)), OtherAllowed);
    }
    const bool vouchers = TKvPower{Supports<IAuthorityAccountBook>(Book)}.HasAnyRight(provider ? KvInStoreTypeIID : KvOutStoreTypeIID);
    if (provider) {
        if (pages.ProviderWares) bar.AddLinkIf(slotLink(u"配件"_qs, pages.ProviderWares, provider), vouchers);
        if (pages.ProviderInStore) bar.AddLinkIf(slotLink(u"入库"_qs, pages.ProviderInStore, provider), vouchers);
    } else {
        if (pages.CustWares) bar.AddLinkIf(slotLink(u"配件"_qs, pages.CustWares, cust), vouchers);
        if (pages.CustOutStore) bar.AddLinkIf(slotLink(u"出库"_qs, pages.CustOutStore, cust), vouchers);
    }
    return bar.BuildTo(Navlinks);
}

// ---- The provider's statement

TInitProviderElement::TInitProviderElement(IProviderElement2* Provider)
    : TCAInitRow({u"", u"期初应付"}, Provider->IID(), Provider->Get_ProviderName(), Provider->Get_InitPayAbleAmount()) {}

QString TProviderCACollection::PartnerName() {
    return FProviderELement ? FProviderELement->Get_ProviderName() : QString();
}

TGUID TProviderCACollection::PartnerIID() {
    return FProviderELement ? FProviderELement->IID() : GUID_NULL;
}

TPartnerCACollection::TCARead TProviderCACollection::DebitRead() {
    return {u"订购"_qs, u"Fn_OrderInStoreRoom"_qs, TInStoreRoomBuff::ColumnList(), u"Provider_IID"_qs,
            u"WareAmount"_qs, VoucherRows<TCAInStoreRoomElement>()};
}

TPartnerCACollection::TCARead TProviderCACollection::CreditRead() {
    return {u"付款"_qs, u"V_WarePayMoney"_qs, TWarePayMoneyBuff::ColumnList(), u"Provider_IID"_qs,
            u"Amount"_qs, VoucherRows<TCAWarePayMoneyElement>()};
}

Ref<IIndexSNAble> TProviderCACollection::NewInitRow() {
    return MakeRef<TInitProviderElement>(FProviderELement.get());
}

int TProviderCACollection::Init_NavBars(IInterfaceList* Navlinks) {
    const bool ledger = TKvPower{Supports<IAuthorityAccountBook>(Get_AccountBook())}.CanReportOp2();
    return TPartnerBar{FProviderELement, Get_AccountBook(), TPartnerBar::Statement, ledger}.Build(Navlinks);
}

} // namespace kv
