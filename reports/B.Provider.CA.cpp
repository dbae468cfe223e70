// The account statements' reading, ordering and balance, and the provider's statement.
#include "reports/B.Provider.CA.h"

#include "accountbook/Kv.Power.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/velm.ECS.h"
#include "product/Kv.AccountBook.Buff.h"
#include "reports/Kv.Rpt.Builder.h"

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

// ---- The statement

QString TPartnerCACollection::Caption() {
    return HasPartner() ? Format(u"%s往来对帐单", {PartnerName()}) : u"往来对帐"_qs;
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

// The rows of a read with their days, oldest first.
struct TDayRows {
    QList<Ref<IIndexSNAble>> Rows;
    QList<TDateTime> Days;

    explicit TDayRows(QList<Ref<IIndexSNAble>> NewestFirst) : Rows(std::move(NewestFirst)) {
        std::reverse(Rows.begin(), Rows.end());
        Days.reserve(Rows.size());
        for (const Ref<IIndexSNAble>& row : Rows) Days << DateOf(row->Get_VrDate());
    }
};

} // namespace

QList<Ref<IIndexSNAble>> TPartnerCACollection::Read(const TCARead& Source, IProgressTaskCallback* PtaskCB,
                                                  bool& Stopped) {
    const Ref<ISqlDataConn> conn = Get_SqlDataConn();
    const QStringList wheres{TVelmSqlMaker::WhereSql(Source.PartnerColumn, conn->Get_SqlMaker()->GUIDToSql(PartnerIID())),
                             TVrSqlMaker::SubWhere_NormalStatusVr()};
    QList<Ref<IIndexSNAble>> rows;
    TSqlReader reader;
    reader.TaskName = Source.TaskName;
    reader.pTaskCB = PtaskCB;
    reader.CntSql = TVelmSqlMaker::SelectCntSql(Source.Table, wheres);
    reader.ReadSql = TVrSqlMaker::SelectVrRowSql(Source.Columns, Source.Table, wheres);
    reader.DataConn = conn;
    reader.StepP = [&](const QList<Variant>& Values, int) { rows << Source.NewRow(Values); };
    const HRESULT result = reader.Execute();
    if (result == S_FALSE) {
        Stopped = true;
        return {};
    }
    if (result != S_OK) {
        const QString cause = FailureCause(conn.get(), {reader.CntSql, reader.ReadSql});
        throw Exception(Format(u"%s: 读取%s失败", {Caption(), Source.TaskName}) +
                        (cause.isEmpty() ? QString() : u"\r\n"_qs + cause));
    }
    return rows;
}

HRESULT TPartnerCACollection::ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) {
    if (!HasPartner()) return S_OK;
    const TTaskScope task(PtaskCB, PartnerName());
    bool stopped = false;
    const QList<Ref<IIndexSNAble>> debitsRead = Read(DebitRead(), PtaskCB, stopped);
    if (stopped) return S_FALSE;
    const QList<Ref<IIndexSNAble>> creditsRead = Read(CreditRead(), PtaskCB, stopped);
    if (stopped) return S_FALSE;

    // Each read comes newest first; oldest first, the two merge in one pass: by day, and on one
    // day the debit vouchers before the credit ones (a purchase before its payment).
    const TDayRows debits(debitsRead), credits(creditsRead);
    QList<Ref<IIndexSNAble>> rows{NewInitRow()};
    rows.reserve(1 + debits.Rows.size() + credits.Rows.size());
    qsizetype d = 0, c = 0;
    while (d < debits.Rows.size() || c < credits.Rows.size()) {
        const bool debit = c == credits.Rows.size() ||
                           (d < debits.Rows.size() && debits.Days[d] <= credits.Days[c]);
        rows << (debit ? debits.Rows[d++] : credits.Rows[c++]);
    }

    Currency balance;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        rows[i]->Set_IndexSN(int(i + 1));
        rows[i]->Set_PriorRemainAmount(balance);
        balance = rows[i]->Get_RemainAmount();
        List->Add(Ref<IInterface>(rows[i].get()));
    }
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
            [this](const QList<Variant>& Values) { return NewVoucherRow<TCAInStoreRoomElement>(Values); }};
}

TPartnerCACollection::TCARead TProviderCACollection::CreditRead() {
    return {u"付款"_qs, u"V_WarePayMoney"_qs, TWarePayMoneyBuff::ColumnList(), u"Provider_IID"_qs,
            [this](const QList<Variant>& Values) { return NewVoucherRow<TCAWarePayMoneyElement>(Values); }};
}

Ref<IIndexSNAble> TProviderCACollection::NewInitRow() {
    return MakeRef<TInitProviderElement>(FProviderELement.get());
}

int TProviderCACollection::Init_NavBars(IInterfaceList* Navlinks) {
    const bool ledger = TKvPower{Supports<IAuthorityAccountBook>(Get_AccountBook())}.CanReportOp2();
    return TPartnerBar{FProviderELement, Get_AccountBook(), TPartnerBar::Statement, ledger}.Build(Navlinks);
}

} // namespace kv
