// The stock move voucher: its stock rows, voiding, post check, page, menu, list and search rows.
#include "vouchers/Vr.MoveWare.h"

#include "accountbook/Kv.Power.h"
#include "basedata/B.Partner.def.h"
#include "core/SysUtils.h"
#include "core/Velm.Prog.h"
#include "core/velm.ECS.h"
#include "core/velm.HoldMenu.h"
#include "product/Kv.def.h"
#include "vouchers/Vr.MoveWare.EditContext.h"

namespace kv {

// Turns the record of one move into what the voucher framework asks of it: the SQL of its stock
// rows, the check that may refuse posting, and the texts for page, print, export and lists. Rooms
// and period cost are fetched through the account book when first asked for and then kept, so list
// cells, page and print share the lookups. The stock rows are built from the stored ware XML,
// while the check before posting walks the ware lines of the cellset.
Ref<IObjEditContext> TMoveWareElement::Class_EditContext() { return MakeRef<TMoveWareEditContext>(); }
Ref<IObjAppendContext> TMoveWareElement::Class_AppendContext() { return MakeRef<TMoveWareAppendContext>(); }

// Both rooms come through here, each with its own cache. The IID goes along on every call so that
// the kept room stays tied to the one Detail holds now. Without an account book the lookup gives
// null, so callers must test the result.
Ref<IStoreRoomElement> TMoveWareElement::Room(Ref<IStoreRoomElement>& Cache, const TGUID& IID) {
    return CachedElement(Cache, IID, [this](const TGUID& Room) {
        const Ref<IKvAccountBookElement> book = KvBook();
        return book ? book->GetStoreRoomElement(Room) : Ref<IStoreRoomElement>();
    });
}

Ref<IStoreRoomElement> TMoveWareElement::Get_FromStoreRoomElement() { return Room(FFromRoom, Detail.FromStoreRoomIID); }
Ref<IStoreRoomElement> TMoveWareElement::Get_ToStoreRoomElement() { return Room(FToRoom, Detail.ToStoreRoomIID); }

Currency TMoveWareElement::PeriodCostTotal() { return FCost.Get(KvBook().get(), Detail.WareSetXML, Detail.VPeriodIID); }

QString TMoveWareElement::StockRowsSql() {
    TWareIORec in = StockRowHead();
    in.StoreRoomIID = Detail.ToStoreRoomIID;
    in.OrganIID = Detail.FromStoreRoomIID;
    in.OrganType = OrganTypeStoreRoom;
    in.CatalogIID = CatalogMoveInIID;
    // The copy is taken after the shared head and the organ type are set, then the three differing
    // fields are overwritten. For a move from A to B, the row in has room B and organ A, the row
    // out room A and organ B. A value both rows need must be set above this line.
    TWareIORec out = in;
    out.StoreRoomIID = Detail.FromStoreRoomIID;
    out.OrganIID = Detail.ToStoreRoomIID;
    out.CatalogIID = CatalogMoveOutIID;
    const QStringList rows =
        StockRowSqls(KvBook().get(), Get_SqlDataConn().get(), Detail.WareSetXML, &in, &out, true);
    return rows.isEmpty() ? QString() : JoinSqls(rows);
}

QString TMoveWareElement::InvalidSql() {
    if (GetVrStatus() != -1) return TStockRowsVoucher::InvalidSql();
    // The placeholders choose their arguments by index: %1 takes the -2 and %0 the IID, so the
    // argument list does not follow the order of the text.
    return Format(u"update V_MoveWare set Status=%1:d,ModifiedTime=now() Where IID=%0:s;",
                  {Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(IID()), -2});
}

// The first failure ends the check: the base check, then a line whose ware no longer exists, then
// stock in the source room. The right to negative stock skips only the last step, so a deleted
// ware stops users who hold it too.
bool TMoveWareElement::Check_Post(QString& Reason) {
    if (!TStockRowsVoucher::Check_Post(Reason)) return false;
    const Ref<ICollection> set = Supports<ICollection>(GetWareCellset());
    const Ref<IInterfaceList> lines = set ? set->Get_Elements() : Ref<IInterfaceList>();
    // Looked up once and used twice, for the first lost line and for the wares short of stock.
    const QSet<TGUID> inTable = WaresInTable(Get_SqlDataConn().get(), lines.get());
    const int lost = FirstLostWareLine(lines.get(), inTable);
    if (lost >= 0) {
        Reason = Format(u"第 %d 行配件清单无效,无法过账出库", {lost + 1});
        return false;
    }
    // The source room gives the wares: without the right its stock may not go negative, also
    // when a saved draft is posted from its menu.
    if (TKvPower{Supports<IAuthorityAccountBook>(Get_AccountBook())}.CanNegativeStock()) return true;
    // Lines of one ware count together: with 5 in the source room, two lines of 3 need 6, so the
    // ware is short although either line alone would fit.
    const QSet<TGUID> short_ = ShortOfStockWares(lines.get(), Detail.FromStoreRoomIID, inTable);
    // Walks the lines rather than the set, which has no order, so the message names the first
    // short ware as the voucher lists them.
    for (int i = 0; lines && i < lines->Count(); ++i) {
        const Ref<IWareRow> row = Supports<IWareRow>(lines->Get(i));
        const Ref<IWareElement> ware = row ? row->Get_WareElement() : Ref<IWareElement>();
        if (ware && short_.contains(ware->IID())) {
            Reason = Format(u"配件 %s 库存不足,无法出库过账", {ware->Get_WareName()});
            return false;
        }
    }
    return true;
}

QString TMoveWareElement::Content() {
    IProgram* prog = GetProgram();
    const QString page = prog ? prog->LoadResText(u"MoveWare"_qs) : QString();
    const Ref<IHtmlAble> lines = Supports<IHtmlAble>(GetWareCellset());
    if (!lines) return {};
    QString lineHtml;
    lines->HtmlValue(nullptr, lineHtml);
    auto link = [](const Ref<IStoreRoomElement>& Room) {
        const Ref<IHrefElement> href = Supports<IHrefElement>(Room);
        return href ? href->Get_HrefText() : QString();
    };
    // The arguments are matched by position. The empty sixth keeps the place of the reply logs;
    // dropping it would shift the employee and the lines. Number, comments and employee are plain
    // text and need escaping, while the room links and the lines are already HTML.
    return Format(page, {GetSN().toHtmlEscaped(), FormatDateTime(u"ddddd", GetVrDate()), GetComments().toHtmlEscaped(),
                         GetFootHtml(),
                         Format(u"%s -> %s", {link(Get_FromStoreRoomElement()), link(Get_ToStoreRoomElement())}),
                         QString(), Detail.EmployeeName.toHtmlEscaped(), lineHtml});
}

HRESULT TMoveWareElement::InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) {
    TStockRowsVoucher::InitContextMenu(Items, UIGUID);
    Items.append(NewSeparatorItem());
    if (UIGUID == IPaperWMF::InterfaceIID)
        PaperViewMenu(Items, this, GetWareCellset());
    else if (UIGUID == IHtmlAble::InterfaceIID)
        AppendWareListMenu(Items, GetWareCellset(), this);
    return S_OK;
}

// ---- Printing

TPageVoucherText TMoveWareElement::PageText() {
    TPageVoucherText text;
    text.Title = LayerTitle(PrintLayerdetail());
    text.Head << TPageHeadLine{{u"仓库:"_qs,
                                Format(u"%s->%s", {CaptionOf(Get_FromStoreRoomElement().get()),
                                                   CaptionOf(Get_ToStoreRoomElement().get())}),
                                u"日期:"_qs, FormatDateTime(u"dddddd", GetVrDate()), u"单号:"_qs, GetSN()},
                               {4, 2, 0x100004, 2, 0x200004, 2}};
    text.Comments = GetComments();
    return text;
}

TPageVoucherExport TMoveWareElement::ExportText() {
    // Each row has six cells; the empty ones keep number, date and employee in the last two
    // columns.
    return {u"配件调拨单"_qs,
            {{u"调出库房:"_qs, CaptionOf(Get_FromStoreRoomElement().get()), QString(), QString(), u"单号:"_qs, GetSN()},
             {u"调入库房:"_qs, CaptionOf(Get_ToStoreRoomElement().get()), QString(), QString(), u"日期:"_qs,
              FormatDateTime(u"ddddd", GetVrDate())},
             {QString(), QString(), QString(), QString(), u"经办人:"_qs, Detail.EmployeeName}}};
}

// ---- List and search rows

QString TMoveWareElement::VrInfColumns(int Index) {
    // The position here is the column index that the styles, the values and the priorities also
    // switch on, so inserting a caption means renumbering all of them and the column count.
    static const char16_t* const Captions[] = {u"单号",     u"源库房",   u"目的库房", u"经办人",
                                               u"总金额",   u"成本金额", u"成本差额", u"配件数量",
                                               u"配件清单", u"调库日期", u"帐期",     u"备注"};
    return Index >= 0 && Index < 12 ? QString::fromUtf16(Captions[Index]) : QString();
}

uint32_t TMoveWareElement::VrInfColumnsStyle(int Index) {
    switch (Index) {
    case 4:
    case 5:
    case 6:
        return ecsCurrency | ecsSum;
    case 7:
        return ecsNumber | ecsSum;
    case 9:
        return ecsDate;
    default:
        return ecsText;
    }
}

Variant TMoveWareElement::VrInfValues(int Index) {
    auto caption = [](const Ref<IStoreRoomElement>& Room) { return Room ? Room->Caption() : QString(); };
    switch (Index) {
    case 0:
        return Variant(GetSN());
    case 1:
        return Variant(caption(Get_FromStoreRoomElement()));
    case 2:
        return Variant(caption(Get_ToStoreRoomElement()));
    case 3:
        return Variant(Detail.EmployeeName);
    case 4:
        return Variant(Detail.WareAmount);
    case 5:
        return Variant(PeriodCostTotal());
    // An amount of 500 with a period cost of 420 gives 80; a cost above the amount gives a
    // negative difference.
    case 6:
        return Variant(Detail.WareAmount - PeriodCostTotal());
    case 7:
        return Variant(Detail.WareNumber);
    case 8:
        return Variant(Detail.WareSetSummary);
    case 9:
        return Variant(GetVrDate());
    case 10: {
        const Ref<IPeriodElement> period = Get_PeriodElement();
        // Without a period element the cell shows "待结帐" in place of a year and month.
        return Variant(period ? period->Get_YMCaption() : u"待结帐"_qs);
    }
    case 11:
        return Variant(GetComments());
    default:
        return Variant(QString());
    }
}

Variant TMoveWareElement::SearchValues(int Index) {
    if (Index == 1) {
        const Ref<IStoreRoomElement> from = Get_FromStoreRoomElement(), to = Get_ToStoreRoomElement();
        return Variant(from && to ? Format(u"%s->%s", {from->Caption(), to->Caption()}) : QString());
    }
    // Column 1 is already answered from the rooms; the columns this helper leaves unanswered fall
    // through to the base class.
    if (const auto value = TSearchRowValues{{}, Detail.EmployeeName, Detail.WareSetSummary, Detail.WareAmount}.Value(Index))
        return *value;
    return TStockRowsVoucher::SearchValues(Index);
}

} // namespace kv
