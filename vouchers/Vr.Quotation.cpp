// The quotation: storage, page, menu, list rows, the out-store voucher it generates and the
// progress command.
#include "vouchers/Vr.Quotation.h"

#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"
#include "core/Velm.Prog.h"
#include "core/UIService.h"
#include "core/uCommFunc.h"
#include "core/velm.ECS.h"
#include "core/velm.HoldMenu.h"
#include "elements/Velm.Element.def.h"
#include "product/Kv.def.h"
#include "vouchers/Vr.OutStoreRoom.h"
#include "vouchers/Vr.Quotation.EditContext.h"
#include "vouchers/uFmAbjustVrProgress.h"

namespace kv {

// Presents a quotation as HTML, printed page, export and list rows, and runs the two commands of
// its HTML menu. Customer and ware lines are fetched through the account book from the IID and the
// line text in Detail, and the views read from there. One command builds an out-store voucher from
// the quotation; the other writes a new progress text to the database together with a log entry
// and then refreshes.
float QuotationRatio(Currency Amount, Currency LineSum) {
    // An amount of 90 on lines of 100 gives 0.9; a line sum of 0 gives 0 and avoids the division.
    return LineSum.IsZero() ? 0.0f : float(Amount / LineSum);
}

Ref<IObjEditContext> TQuotationElement::Class_EditContext() { return MakeRef<TQuotationEditContext>(); }
Ref<IObjAppendContext> TQuotationElement::Class_AppendContext() { return MakeRef<TQuotationAppendContext>(); }

// FCust is reused through CachedElement, keyed by the customer IID in the row. Without a book the
// answer is null.
Ref<ICustElement> TQuotationElement::Get_CustElement() {
    return CachedElement(FCust, Detail.Cust_IID, [this](const TGUID& IID) {
        const Ref<IKvAccountBookElement> book = KvBook();
        return book ? book->GetCustElement(IID) : Ref<ICustElement>();
    });
}

// The line text and period go in at each call, so FWareCellset is asked for the lines as they
// stand now, not as first loaded.
Ref<IInterface> TQuotationElement::Get_WareCellset() {
    return FWareCellset.Get(KvBook().get(), static_cast<IVoucherElement*>(this), Detail.WareSetXML,
                            IQuotationElement::InterfaceIID, Detail.VPeriodIID);
}

// Asks the book for a new rowset at each call, apart from the cellset the views use; the edit
// context loads its grid from it. Null without a book.
Ref<IInterface> TQuotationElement::WareToRowset() {
    const Ref<IKvAccountBookElement> book = KvBook();
    return book ? book->NewWareRowset(Detail.WareSetXML, IQuotationElement::InterfaceIID) : Ref<IInterface>();
}

// Offers the different employee names found in the quotation table as choices for the edit frame.
QStringList TQuotationElement::Init_EmployeeNames() {
    return DistinctVoucherTexts(Get_SqlDataConn().get(), QString::fromUtf16(QuotationTbName), u"EmployeeName"_qs);
}

QString TQuotationElement::Content() {
    IProgram* prog = GetProgram();
    // Without a program the template is empty.
    const QString page = prog ? prog->LoadResText(u"Quotation"_qs) : QString();
    const Ref<IInterface> set = Get_WareCellset();
    const Ref<IHtmlAble> html = Supports<IHtmlAble>(set);
    const Ref<IWareSet> lines = Supports<IWareSet>(set);
    QString text;
    // Both interfaces are needed, one for the table and one for the sum; if either is missing only
    // the replies are returned.
    if (html && lines) {
        QString lineHtml;
        html->HtmlValue(nullptr, lineHtml);
        const Currency sum = lines->GetSum();
        // Shows how the total comes about: an amount of 90 on lines summing to 100 is written as
        // 90 = 0.9 * 100. The ratio is worked out from the two sums, not read from the row.
        lineHtml += Format(u"总金额%0:s =%1:f * %2:s", {CurrToStr(Detail.WareAmount),
                                                       double(QuotationRatio(Detail.WareAmount, sum)), CurrToStr(sum)});
        const Ref<IHrefElement> cust = Supports<IHrefElement>(Get_CustElement());
        const QString contact = Detail.Cust_Linkman_Phone.isEmpty()
                                    ? Detail.Cust_Linkman_Name
                                    : Format(u"%s(%s)", {Detail.Cust_Linkman_Name, Detail.Cust_Linkman_Phone});
        // Number, comments, contact and employee are escaped so that a "<" typed by a user shows
        // as a character. The customer link and the line table go in as markup and must not be
        // escaped.
        text = Format(page, {GetSN().toHtmlEscaped(), FormatDateTime(u"ddddd", GetVrDate()),
                             GetComments().toHtmlEscaped(), GetFootHtml(), cust ? cust->Get_HrefText() : QString(),
                             contact.toHtmlEscaped(), Detail.EmployeeName.toHtmlEscaped(),
                             Get_WorkFlowHtml().toHtmlEscaped(), lineHtml});
    }
    return text + GetVReplyHtml();
}

HRESULT TQuotationElement::InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) {
    TKVVoucher::InitContextMenu(Items, UIGUID);
    Items.append(NewSeparatorItem());
    // The paper view gets the paper commands; the HTML view gets the commands that act on the
    // quotation and its lines.
    if (UIGUID == IPaperWMF::InterfaceIID) {
        PaperViewMenu(Items, this, Get_WareCellset());
    } else if (UIGUID == IHtmlAble::InterfaceIID) {
        // The menu actions hold this counted reference, so the quotation lives at least as long as
        // they do.
        const Ref<TQuotationElement> self(this);
        Items.append(TMenuMaker{u"生成配件出库单(&A)..."_qs, [self](QObject*) { self->GenerateOutStore(); }}.Build());
        Items.append(TMenuMaker{u"调整报价单状态(&S)..."_qs, [self](QObject*) { self->AdjustProgress(); }}.Build());
        Items.append(NewSeparatorItem());
        AppendWareListMenu(Items, Get_WareCellset(), this);
    }
    return S_OK;
}

HRESULT TQuotationElement::GenerateOutStore() {
    const Ref<TAdVOutStoreRoomElement> out = NewVoucherFrom<TAdVOutStoreRoomElement>(this, Detail, 0);
    // Set before the voucher is handed on, so that it opens with the quotation's customer.
    out->Detail.Cust_IID = Detail.Cust_IID;
    return MakeVoucherFrom(this, out.get(), u"生成出库单"_qs);
}

HRESULT TQuotationElement::AdjustProgress() {
    TFmAbjustVrProgress dialog;
    // Leaving the dialog without accepting answers 1 and writes nothing.
    if (UIService().ExecDialog(dialog) != QDialog::Accepted) return 1;
    const QString progress = dialog.Progress();
    const Ref<ISqlDataConn> conn = Get_SqlDataConn();
    const Ref<ISqlMaker> maker = conn->Get_SqlMaker();
    // The time is the database's own now(), while progress and IID pass through the maker to
    // become SQL literals.
    const QString update =
        TVelmSqlMaker::Build_updateSql(QString::fromUtf16(QuotationTbName), {u"ModifiedTime"_qs, u"Progress"_qs},
                                       {u"now()"_qs, maker->StrToSql(progress)},
                                       Format(u"IID=%0:s", {maker->GUIDToSql(IID())}));
    // Records old and new state as "A->B ", taken from the row before any refresh.
    const QString change = Format(u"%s->%s ", {Detail.Progress, progress});
    // Update and log entry go out in one batch; the refresh follows only on S_OK, so a failed
    // write leaves the view as it was.
    const HRESULT result =
        conn->ExecuteBatchSql(JoinSqls({update, VoucherReplyLogSql(this, u"调整销售状态"_qs, change, change)}));
    if (result == S_OK) RefreshEvent();
    return result;
}

// ---- Printing

TPageVoucherText TQuotationElement::PageText() {
    TPageVoucherText text;
    text.Title = LayerTitle(PrintLayerdetail());
    // Six texts with six layout numbers; keep both lists in step.
    text.Head << TPageHeadLine{{u"客户名称:"_qs, CaptionOf(Get_CustElement().get()), u"日期:"_qs,
                                FormatDateTime(u"dddddd", GetVrDate()), u"单号:"_qs, GetSN()},
                               {4, 2, 0x100004, 2, 0x200004, 2}};
    // The fixed ratio 1.0 and the empty text mean that the printed totals carry no discount.
    text.Closing = PageTotalsText(1.0f, QString(), GetSum());
    text.Comments = GetComments();
    return text;
}

TPageVoucherExport TQuotationElement::ExportText() {
    const Ref<ICustElement> cust = Get_CustElement();
    return {u"销售报价单"_qs,
            {{u"客户:"_qs, CaptionOf(cust.get()), PhoneOf(cust.get()), QString(), u"单号:"_qs, GetSN()},
             {QString(), QString(), QString(), QString(), u"日期:"_qs, FormatDateTime(u"ddddd", GetVrDate())},
             {QString(), QString(), QString(), QString(), u"经办人:"_qs, Detail.EmployeeName}}};
}

// ---- List and search rows

QString TQuotationElement::VrInfColumns(int Index) {
    static const char16_t* const Captions[] = {u"单据编号", u"单位名称", u"联系人",   u"联系电话",
                                               u"经办人",   u"总金额",   u"配件数量", u"数量行数",
                                               u"配件清单", u"状态",     u"报价日期", u"备注"};
    // The bound must match the length of Captions, and the positions are those of the style and
    // value methods.
    return Index >= 0 && Index < 12 ? QString::fromUtf16(Captions[Index]) : QString();
}

uint32_t TQuotationElement::VrInfColumnsStyle(int Index) {
    switch (Index) {
    case 5:
        return ecsCurrency | ecsSum;
    case 6:
    case 7:
        return ecsNumber | ecsSum;
    case 10:
        return ecsDate;
    default:
        return ecsText;
    }
}

Variant TQuotationElement::VrInfValues(int Index) {
    switch (Index) {
    case 0:
        return Variant(GetSN());
    case 1: {
        const Ref<ICustElement> cust = Get_CustElement();
        return Variant(cust ? cust->Caption() : QString());
    }
    case 2:
        return Variant(Detail.Cust_Linkman_Name);
    case 3:
        return Variant(Detail.Cust_Linkman_Phone);
    case 4:
        return Variant(Detail.EmployeeName);
    case 5:
        return Variant(Detail.WareAmount);
    case 6:
        return Variant(Detail.WareNumber);
    case 7:
        return Variant(Detail.WaresetLineCnt);
    case 8:
        return Variant(Detail.WareSetSummary);
    case 9:
        return Variant(Detail.Progress);
    case 10:
        return Variant(GetVrDate());
    case 11:
        return Variant(GetComments());
    default:
        return Variant(QString());
    }
}

Variant TQuotationElement::SearchValues(int Index) {
    // An index the shared search row does not answer is passed on to the base.
    if (const auto value = TSearchRowValues{Get_CustElement(), Detail.EmployeeName, Detail.WareSetSummary, Detail.WareAmount}.Value(Index))
        return *value;
    return TKVVoucher::SearchValues(Index);
}

} // namespace kv
