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

namespace kv {

namespace castatement {

// An index outside 0 to 8 answers an empty string instead of reading past the array.
QString Caption(int Index) {
    static const char16_t* const Captions[ColumnCount] = {u"日期",     u"单据编号", u"单据类型", u"往来单位", u"摘要",
                                                          u"金额(借)", u"金额(贷)", u"余额",     u"经办人"};
    return Index >= 0 && Index < ColumnCount ? QString::fromUtf16(Captions[Index]) : QString();
}

// 0 shows a column and -1 hides it; an index out of range counts as hidden too.
int Priority(int Index) {
    return Index >= 0 && Index < ColumnCount && Index != 2 && Index != 3 ? 0 : -1;
}

// VoucherRow matters for column 1 alone: the opening row has no voucher to open, so its number
// cell is plain text.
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

// The opening balance stands in the debit column whatever its sign. The credit and employee cells
// fall to the default and stay empty.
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

Ref<IInterface> TCARead::Make(size_t Row) {
    // The opening row is a kept object, while the voucher rows below are built from their cells on
    // each call.
    if (Row == 0) return Ref<IInterface>(Opening.get());
    const size_t at = Row - 1;
    const uint32_t entry = Order[at];
    // The top bit picks the source and the other bits the record in it: 0x80000003 is record 3 of
    // the credits, 3 is record 3 of the debits.
    const TSource& source = Sources[entry & CreditBit ? 1 : 0];
    const Ref<IIndexSNAble> row = source.NewRow(source.Cells.Values(int(entry & ~CreditBit)));
    // Positions count from 1 and the opening row holds 1, so the first voucher, at Row 1, gets 2.
    row->Set_IndexSN(int(Row + 1));
    // With the stored balance a row works out its own remainder without the rows before it being
    // made.
    row->Set_PriorRemainAmount(Prior[at]);
    return Ref<IInterface>(row.get());
}

Currency TCARows::Sum() {
    // The opening row and the debits sum as negative, the credits as positive, so together they
    // give minus the closing balance. Opening 100, debit 50 and credit 30 close at 120, and the
    // rows sum to -100 - 50 + 30 = -120.
    Currency total = Currency() - Read().Closing;
    // Added items are not part of Closing, so each is asked for its own sum; one that does not
    // answer ISumAble adds nothing.
    for (const Ref<IInterface>& item : Added())
        if (const Ref<ISumAble> sum = Supports<ISumAble>(item)) total += sum->GetSum();
    return total;
}

// ---- The statement

TPartnerCACollection::TPartnerCACollection() : FRows(MakeRef<TCARows>()) {
    // The base lists from this same store, which is why ReadList can assert that the list it is
    // given is FRows.
    SetElementList(FRows);
}

QString TPartnerCACollection::Caption() {
    return HasPartner() ? Format(u"%s往来对帐单", {PartnerName()}) : u"往来对帐"_qs;
}

HRESULT TPartnerCACollection::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    // An empty statement does not offer its total here and leaves the question to the base. Asking
    // row 0 is cheap, since the opening row already exists.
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
    // Each statement is run again in turn and the first exception gives the text. A failure that
    // does not recur leaves the cause empty, and the caller then reports without it.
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
    // The list is cut at every comma, so it must hold plain column names: an expression with a
    // comma inside would shift the places after it.
    const QStringList names = Columns.split(u',');
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].trimmed() == Name) return int(i);
    Q_ASSERT_X(false, "ColumnIndex", "a column of the list");
    return -1;
}

// A read's rows oldest first, with the day and amount of the row at hand.
class TDayAmounts {
public:
    // FRow starts one past the last record, so the first Next lands on the last, the oldest. An
    // empty read goes straight to -1 and is done. The cells are held by reference and must outlive
    // this object.
    TDayAmounts(const TStoredCells& Cells, int DateColumn, int AmountColumn)
        : FCells(Cells), FDateColumn(DateColumn), FAmountColumn(AmountColumn), FRow(Cells.Count()) {
        Next();
    }
    bool Done() const { return FRow < 0; }
    // The row at hand, as the read counts it (newest first).
    uint32_t Row() const { return uint32_t(FRow); }
    TDateTime Day() const { return FDay; }
    Currency Amount() const { return FAmount; }
    void Next() {
        // Past the end the day and amount keep their old values, so Done has to be asked before
        // either is used.
        if (--FRow < 0) return;
        TDateTime date;
        TVarOp{FCells.Value(FRow, FDateColumn)}.AsDateTime(date);
        TVarOp{FCells.Value(FRow, FAmountColumn)}.AsCurrency(FAmount);
        // The time of day is dropped, so that vouchers of one day compare equal and the merge can
        // put debits first.
        FDay = DateOf(date);
    }

private:
    const TStoredCells& FCells;
    int FDateColumn, FAmountColumn;
    int FRow;
    TDateTime FDay;
    Currency FAmount;
};

} // namespace

bool TPartnerCACollection::Read(const TCAQuery& Source, IProgressTaskCallback* PtaskCB, TStoredCells& Cells) {
    const Ref<ISqlDataConn> conn = Get_SqlDataConn();
    // The count and the read share these conditions, so the progress total matches the rows that
    // arrive.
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
    // S_FALSE is the user's stop and no error; every other result but S_OK raises.
    if (result == S_FALSE) return false;
    if (result != S_OK) {
        const QString cause = FailureCause(conn.get(), {cntSql, readSql});
        throw Exception(Format(u"%s: 读取%s失败", {Caption(), Source.TaskName}) +
                        (cause.isEmpty() ? QString() : u"\r\n"_qs + cause));
    }
    return true;
}

// Reads both sources whole, then merges them into Order and Prior. Opening is assigned last
// because Count answers 0 while it is null, so a stopped or failed read never shows a partial
// balance.
HRESULT TPartnerCACollection::ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) {
    Q_ASSERT(List == FRows.get());
    if (!HasPartner()) return S_OK;
    const TTaskScope task(PtaskCB, PartnerName());
    TCARead* const rows = &FRows->Read();
    const TCAQuery reads[2] = {DebitRead(), CreditRead()};
    for (int k = 0; k < 2; ++k) {
        if (!Read(reads[k], PtaskCB, rows->Sources[k].Cells)) return S_FALSE;
        // The row maker is kept beside the cells because Make needs it long after this call has
        // returned.
        rows->Sources[k].NewRow = reads[k].NewRow;
    }

    // Each read comes newest first; oldest first, the two merge in one pass: by day, and on one
    // day the debit vouchers before the credit ones (a purchase before its payment).
    const auto dayAmounts = [&](int K) {
        return TDayAmounts(rows->Sources[K].Cells, ColumnIndex(reads[K].Columns, u"VrDate"_qs),
                           ColumnIndex(reads[K].Columns, reads[K].AmountColumn));
    };
    TDayAmounts debits = dayAmounts(0), credits = dayAmounts(1);
    const Ref<IIndexSNAble> opening = NewInitRow();
    opening->Set_IndexSN(1);
    // Nothing comes before the opening row, so its remainder is the opening balance itself, where
    // the running balance starts.
    opening->Set_PriorRemainAmount(Currency());
    Currency balance = opening->Get_RemainAmount();
    while (!debits.Done() || !credits.Done()) {
        // Pushed before the amount is applied, and once for each entry of Order, so both arrays
        // share one index. With opening 100, a debit of 50 and a credit of 30 on the same day,
        // Prior gets 100 and 150, and Closing becomes 120.
        rows->Prior.Push(balance);
        // The Done checks come first since a finished side still holds its last day. The <= sends
        // a tie to the debit.
        if (credits.Done() || (!debits.Done() && debits.Day() <= credits.Day())) {
            rows->Order.Push(debits.Row());
            balance += debits.Amount();
            debits.Next();
        } else {
            rows->Order.Push(credits.Row() | TCARead::CreditBit);
            balance -= credits.Amount();
            credits.Next();
        }
    }
    rows->Closing = balance;
    rows->Opening = opening; // the rows show from now on
    return S_OK;
}

// A partner answering both interfaces is treated as a provider.
int TPartnerBar::Build(IInterfaceList* Navlinks) const {
    const Ref<IProviderElement2> provider = Supports<IProviderElement2>(Partner);
    const Ref<ICustElement2> cust = Supports<ICustElement2>(Partner);
    if (!provider && !cust) return 1; // a page without its partner has no bar
    const TPartnerPageSlots& pages = PartnerPageSlots();
    const Ref<IInterface> partner = Partner;
    const Ref<ISqlAccountBookElement> book = Book;
    auto page = [&](TPage Which) -> std::function<Ref<IInterface>()> {
        // The link runs after this bar may be gone, as Init_NavBars builds it from a temporary.
        // Everything is therefore captured by value, and this must not be.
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
    // The right asked for follows the partner: in-store vouchers for a provider, out-store
    // vouchers for a customer.
    const bool vouchers = TKvPower{Supports<IAuthorityAccountBook>(Book)}.HasAnyRight(provider ? KvInStoreTypeIID : KvOutStoreTypeIID);
    if (provider) {
        // An unset slot adds no link at all; a set one still depends on the right.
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

// Both VrDate and the amount column must be in the column list, as the merge finds them by name.
// The amount must also be the one the row class answers, or a row's balance would differ from the
// next row's prior.
TPartnerCACollection::TCAQuery TProviderCACollection::DebitRead() {
    return {u"订购"_qs, u"Fn_OrderInStoreRoom"_qs, TInStoreRoomBuff::ColumnList(), u"Provider_IID"_qs,
            u"WareAmount"_qs, VoucherRows<TCAInStoreRoomElement>()};
}

TPartnerCACollection::TCAQuery TProviderCACollection::CreditRead() {
    return {u"付款"_qs, u"V_WarePayMoney"_qs, TWarePayMoneyBuff::ColumnList(), u"Provider_IID"_qs,
            u"Amount"_qs, VoucherRows<TCAWarePayMoneyElement>()};
}

// Needs a provider, since the row's constructor reads it at once; ReadList checks HasPartner
// first.
Ref<IIndexSNAble> TProviderCACollection::NewInitRow() {
    return MakeRef<TInitProviderElement>(FProviderELement.get());
}

int TProviderCACollection::Init_NavBars(IInterfaceList* Navlinks) {
    // This right governs the ledger link alone; the ware and in-store links have their own check
    // in Build.
    const bool ledger = TKvPower{Supports<IAuthorityAccountBook>(Get_AccountBook())}.CanReportOp2();
    return TPartnerBar{FProviderELement, Get_AccountBook(), TPartnerBar::Statement, ledger}.Build(Navlinks);
}

} // namespace kv
