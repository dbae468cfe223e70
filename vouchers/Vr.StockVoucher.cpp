// Catalog names, discount figures and stock rows of the stock vouchers; their element, manager
// and registration bases.
#include "vouchers/Vr.StockVoucher.h"

#include "accountbook/DataConn.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"
#include "core/Velm.HtmlMaker.h"
#include "core/Velm.Prog.h"
#include "core/uCommFunc.h"
#include "core/velm.XMLWriter.h"
#include "elements/Velm.CellsetOp.h"
#include "elements/Velm.Element.def.h"
#include "product/Kv.Func.h"
#include "product/Kv.def.h"

#include <QHash>

#include <cmath>

namespace kv {

QString InOutCatalogName(const TGUID& CatalogIID) {
    QString name;
    kv::InOutCatalogName(CatalogIID, name);
    return name;
}

float VoucherDisCount(Currency Amount, Currency BeforeDiscount) {
    if (BeforeDiscount.IsZero()) return 1.0f;
    return float(Amount / BeforeDiscount);
}

QString VoucherDisCountText(Currency Amount, Currency BeforeDiscount) {
    if (Amount == BeforeDiscount) return Format(u"本单金额%s", {CurrToStr(Amount)});
    const Currency reduction = BeforeDiscount - Amount;
    if (Amount.IsZero() || BeforeDiscount.IsZero())
        return Format(u"优惠金额%s,折后金额%s", {CurrToStr(reduction), CurrToStr(Amount)});
    return Format(u"本单折扣%s,优惠金额%s,折后金额%s",
                  {FloatToPercentText(VoucherDisCount(Amount, BeforeDiscount)), CurrToStr(reduction),
                   CurrToStr(Amount)});
}

Currency DisCountAsCurrency(float Ratio) {
    return Currency::FromRaw(int64_t(std::llround(double(Ratio) * 10000.0)));
}

QStringList StockRowSqls(IKvAccountBookElement* Book, ISqlDataConn* Conn, const QString& Xml,
                         const TWareIORec& Head, bool In, bool SkipLostWares) {
    QStringList sqls;
    const Ref<IInterfaceList> lines = Book->NewCommWareset(Xml);
    for (int i = 0; lines && i < lines->Count(); ++i) {
        const Ref<IWareRow> row = Supports<IWareRow>(lines->Get(i));
        if (!row) continue;
        const Ref<IWareElement> ware = row->Get_WareElement();
        if (!ware && SkipLostWares) continue;
        TIOSqlBuilder builder{Conn, Head};
        builder.IORec.WareIID = ware ? ware->IID() : row->Get_WareIID();
        builder.IORec.Frequency = ware ? ware->Get_Frequency() : 0;
        builder.IORec.Amount = row->Get_Number();
        builder.IORec.PerPrice = row->Get_PerPrice();
        sqls << (In ? builder.InsertRWareInSql() : builder.InsertRWareOutSql());
    }
    return sqls;
}

int FirstLostWareLine(IInterface* WareSet) {
    const Ref<ICollection> set = Supports<ICollection>(WareSet);
    const Ref<IInterfaceList> lines = set ? set->Get_Elements() : Ref<IInterfaceList>();
    for (int i = 0; lines && i < lines->Count(); ++i) {
        const Ref<IWareRow> row = Supports<IWareRow>(lines->Get(i));
        if (row && row->Get_WareIID() != GUID_NULL && !row->Get_WareElement()) return i;
    }
    return -1;
}

QSet<TGUID> ShortOfStockWares(IInterfaceList* Lines, const TGUID& StoreRoomIID) {
    QHash<TGUID, Currency> asked;
    QHash<TGUID, Ref<IWareElement>> wares;
    QList<TGUID> order;
    for (int i = 0; Lines && i < Lines->Count(); ++i) {
        const Ref<IWareRow> row = Supports<IWareRow>(Lines->Get(i));
        const Ref<IWareElement> ware = row ? row->Get_WareElement() : Ref<IWareElement>();
        if (!ware) continue;
        const TGUID iid = ware->IID();
        if (!wares.contains(iid)) {
            wares.insert(iid, ware);
            order << iid;
        }
        asked[iid] += row->Get_Number();
    }
    QSet<TGUID> short_;
    for (const TGUID& iid : order)
        if (asked.value(iid) > wares.value(iid)->Query_StoreNumber(StoreRoomIID)) short_.insert(iid);
    return short_;
}

QStringList DistinctVoucherTexts(ISqlDataConn* Conn, const QString& TbName, const QString& FdName) {
    QStringList names;
    TSqlVar{Conn, TVelmSqlMaker::SelectListSql(FdName, TbName, TVrSqlMaker::SubWhere_NormalWithDraftStatusVr())}
        .StrsFill(names);
    names.removeAll(QString());
    return names;
}

// ---- TStockVoucherElement

Ref<IKvAccountBookElement> TStockVoucherElement::KvBook() {
    return Supports<IKvAccountBookElement>(Get_AccountBook());
}

bool TStockVoucherElement::Check_Invalid(QString& Reason) {
    if (!TKvPeriodVoucher::Check_Invalid(Reason)) return false;
    if (Fields().Settled.IsZero()) return true;
    Reason = u"该单据已经现结,建议先弃结"_qs;
    return false;
}

QString TStockVoucherElement::InsertSql() {
    switch (GetVrStatus()) {
    case -1:
        return VoucherInsertSql();
    case 0:
        return WithStockRows(VoucherInsertSql());
    default:
        return {};
    }
}

QString TStockVoucherElement::UpdateSql() {
    switch (GetVrStatus()) {
    case -1:
        return VoucherUpdateSql();
    case 0:
        return WithStockRows(VoucherUpdateSql());
    default:
        return {};
    }
}

QString TStockVoucherElement::WithStockRows(const QString& VoucherSql) {
    const QString rows = StockRowsSql(SkipsLostWares());
    return rows.isEmpty() ? VoucherSql : JoinSqls({VoucherSql, rows});
}

QString TStockVoucherElement::StockRowsSql(bool SkipLostWares) {
    const TStockVoucherFields f = Fields();
    const TStockVoucherKind& kind = Kind();
    TWareIORec head;
    head.StoreRoomIID = f.StoreRoomIID;
    head.OrganIID = f.OrganIID;
    head.OrganType = kind.OrganType;
    head.CatalogIID = f.CatalogIID;
    head.VrDate = GetVrDate();
    head.Comments = GetComments();
    head.VIID = IID();
    head.VTypeIID = Class_VtypeIID();
    head.VDiscount = DisCountAsCurrency(Get_DisCount());
    head.VSN = GetSN();
    head.VSummyXML = Get_SummyXML();
    head.VHref = Href();
    const QStringList rows =
        StockRowSqls(KvBook().get(), Get_SqlDataConn().get(), f.WareSetXML, head, kind.StockIn, SkipLostWares);
    return rows.isEmpty() ? QString() : JoinSqls(rows);
}

QString TStockVoucherElement::InvalidSql() {
    const int status = GetVrStatus();
    if (status == -1) return TKvPeriodVoucher::InvalidSql();
    if (status != 0 && status != 1) return {};
    const Ref<ISqlDataConn> conn = Get_SqlDataConn();
    const QString del = TVelmSqlMaker::Build_DelSql(QString::fromUtf16(Kind().StockTbName),
                                                    Format(u"VIID=%0:s", {conn->Get_SqlMaker()->GUIDToSql(IID())}));
    return JoinSqls({TKvPeriodVoucher::InvalidSql(), del});
}

float TStockVoucherElement::Get_DisCount() {
    const TStockVoucherFields f = Fields();
    return VoucherDisCount(f.WareAmount, f.WareAmountbeforeDiscount);
}

QString TStockVoucherElement::Get_DisCountText() {
    const TStockVoucherFields f = Fields();
    return VoucherDisCountText(f.WareAmount, f.WareAmountbeforeDiscount);
}

QString TStockVoucherElement::Get_SummyXML() {
    const Ref<TXMLDOMDocument> doc = MakeRef<TXMLDOMDocument>();
    doc->Node().AppendElement(QString::fromUtf16(Kind().SummyTag)).SetAttribute(u"EmployeeName"_qs, Fields().EmployeeName);
    return doc->Xml();
}

Ref<IStoreRoomElement> TStockVoucherElement::StoreRoomElement() {
    return CachedElement(FStoreRoom, Fields().StoreRoomIID, [this](const TGUID& IID) {
        const Ref<IKvAccountBookElement> book = KvBook();
        return book ? book->GetStoreRoomElement(IID) : Ref<IStoreRoomElement>();
    });
}

Ref<IInterface> TStockVoucherElement::GetWareCellset() {
    const TStockVoucherFields f = Fields();
    if (!FWareCellset || FWareCellsetXml != f.WareSetXML) {
        FWareCellset = WareToCellset(f);
        FWareCellsetXml = f.WareSetXML;
    }
    return FWareCellset;
}

Ref<IInterface> TStockVoucherElement::WareToCellset(const TStockVoucherFields& F) {
    const Ref<IKvAccountBookElement> book = KvBook();
    if (!book) return {};
    const Ref<IInterface> set = book->NewWareCellset(F.WareSetXML, Kind().WareKindIID, F.PeriodIID);
    if (const Ref<IUISilk> silk = Supports<IUISilk>(static_cast<IVoucherElement*>(this)))
        if (const Ref<IUISilk> setSilk = Supports<IUISilk>(set)) setSilk->LinkFrameUiSilk(silk.get());
    // The new list keeps the columns the user arranged on the old one.
    const Ref<IColumnsAble> older = Supports<IColumnsAble>(FWareCellset);
    const Ref<IColumnsAble> newer = Supports<IColumnsAble>(set);
    if (older && newer) newer->Set_AllCellCounms(older->Get_AllCellCounms());
    return set;
}

Ref<IInterface> TStockVoucherElement::WareToRowset() {
    const Ref<IKvAccountBookElement> book = KvBook();
    return book ? book->NewWareRowset(Fields().WareSetXML, Kind().WareKindIID) : Ref<IInterface>();
}

QStringList TStockVoucherElement::Init_EmployeeNames() {
    return DistinctVoucherTexts(Get_SqlDataConn().get(), QString::fromUtf16(Kind().TbName), u"EmployeeName"_qs);
}

Ref<IInterface> TStockVoucherElement::Query_CashSettleVoucher() {
    const Ref<ISqlDataConn> conn = Get_SqlDataConn();
    const QString where = TVelmSqlMaker::buildAndWherSql(
        {Format(u"VSourceIID=%s", {conn->Get_SqlMaker()->GUIDToSql(IID())}), TVrSqlMaker::SubWhere_NormalStatusVr()});
    const TGUID money =
        TSqlVar{conn, TVelmSqlMaker::SelectValueSql(u"IID"_qs, QString::fromUtf16(Kind().MoneyTbName), where)}
            .Query_GUIDValue();
    if (money == GUID_NULL) return {};
    const Ref<IOVAccountBookElement> book = Supports<IOVAccountBookElement>(Get_AccountBook());
    return book ? book->GetVoucherElement(Kind().MoneyVTypeIID, money) : Ref<IInterface>();
}

TCashSettleMaker& CashSettleSlot() {
    static TCashSettleMaker slot;
    return slot;
}

Ref<IInterface> TStockVoucherElement::GetAttrbute(const QString& Synax) {
    if (Synax.compare(u"cashsettle"_qs, Qt::CaseInsensitive) != 0 || !CashSettleSlot()) return {};
    return CashSettleSlot()(this);
}

QString TStockVoucherElement::Content() {
    IProgram* prog = GetProgram();
    const QString page = prog ? prog->LoadResText(QString::fromUtf16(Kind().PageName)) : QString();
    const Ref<IInterface> set = GetWareCellset();
    QString text;
    if (set) {
        const TStockVoucherFields f = Fields();
        const Currency amount = f.WareAmount, before = f.WareAmountbeforeDiscount;
        const QString amountText = before != amount
                                       ? Format(u"%s->%s", {CurrToTextWan(before), CurrToTextWan(amount)})
                                       : CurrToTextWan(amount);
        QString settleText;
        if (!f.Settled.IsZero())
            settleText = Format(u"现结%s", {CurrToTextWan(f.Settled)});
        else if (!amount.IsZero() && OffersCashSettle() && CashSettleSlot())
            settleText = TVelmHtmlMaker::BtnHtml(u"现结"_qs, u"cashsettle"_qs);
        // The lines' table: the list's own, else the shared cellset output over it.
        QString lineHtml;
        if (const Ref<IHtmlAble> own = Supports<IHtmlAble>(set))
            own->HtmlValue(nullptr, lineHtml);
        else
            TCellsetOP(set.get()).HtmlValue(nullptr, lineHtml);
        if (ShowsTotalLine())
            lineHtml += Format(u"总金额%0:s =%1:f * 配件款(%2:s)",
                               {CurrToStr(amount), double(Get_DisCount()), CurrToStr(before)});
        const Ref<IHrefElement> roomLink = Supports<IHrefElement>(StoreRoomElement());
        text = Format(page, {GetSN().toHtmlEscaped(), FormatDateTime(u"ddddd", GetVrDate()),
                             GetComments().toHtmlEscaped(), GetFootHtml(), OrganHrefText(),
                             roomLink ? roomLink->Get_HrefText() : QString(), InOutCatalogName(f.CatalogIID),
                             f.EmployeeName.toHtmlEscaped(), Format(u"%s %s", {amountText, settleText}), lineHtml});
    }
    return text + GetVReplyHtml();
}

int TStockVoucherElement::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker bar;
    bar.AddText(QString::fromUtf16(Kind().NavText));
    const Ref<TStockVoucherElement> self(this);
    bar.AddLinkIf(MakeLink(u"现结"_qs, [self] { return self->Query_CashSettleVoucher(); }),
                  !Fields().Settled.IsZero() && KvBookKind(Kind().MoneyVTypeIID));
    return bar.BuildTo(Navlinks);
}

// ---- TStockVoucherManager

int TStockVoucherManager::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker bar;
    bar.AddText(NavText());
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    const TGUID lines = LinesManagerIID();
    // Offered once the library of the lines' manager registered it with the book.
    bar.AddLinkIf(MakeLink(u"配件清单"_qs, [book, lines]() -> Ref<IInterface> {
                      return book ? book->QuerySyntaxObject(lines.ToString()) : Ref<IInterface>();
                  }),
                  KvBookKind(lines) != nullptr);
    return bar.BuildTo(Navlinks);
}

HRESULT TStockVoucherManager::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    if (!Get_VoucherConvert()) return S_OK;
    const TStockManagerLists& iids = ListIIDs();
    auto add = [List](const Ref<IInterface>& Item) {
        if (Item) List->Add(Item);
    };
    add(VrCollectionBuilder(iids.Drafts).CreateDraft(false));
    const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(Get_AccountBook());
    Ref<IPeriodElement> period = book ? book->Get_CurrentPeriodElement() : Ref<IPeriodElement>();
    if (period) {
        add(VrCollectionBuilder(iids.NoPeriod).CreateNoPeriodCollection(false));
        for (int i = 0; i < 3 && period; ++i, period = period->Get_PriorPeriod())
            add(CreateVr_Collection_WhatPeriod(period.get()));
    } else {
        add(CreateVr_Collection_ThisWeek(iids.ThisWeek));
        add(CreateVr_Collection_ThisMonth(iids.ThisMonth));
        add(CreateVr_Collection_PriorMonth(iids.PriorMonth));
    }
    add(CreateVr_Collection_ThisYear(iids.ThisYear));
    add(VrCollectionBuilder(iids.ThisYear).CreateQueryDateRangeView(false));
    add(CreateVr_Collection_AllRow(iids.All));
    return S_OK;
}

} // namespace kv
