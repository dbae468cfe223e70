// The money vouchers' element: voiding, page, bar, hold menu, list and search rows; their
// manager's lists.
#include "vouchers/Vr.MoneyVoucher.h"

#include "accountbook/Sql.AccountBook.LogItems.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "basedata/B.Partner.def.h"
#include "core/SysUtils.h"
#include "core/Velm.HtmlMaker.h"
#include "core/Velm.Prog.h"
#include "core/uCommFunc.h"
#include "core/velm.ECS.h"
#include "core/velm.HoldMenu.h"
#include "vouchers/Vr.MoneyVoucher.Frm.h"
#include "vouchers/Vr.StockVoucher.h"

namespace kv {

namespace {

// Turns one payment or receipt voucher into a page, a printed card and list and search rows,
// taking what differs between the two kinds from Kind(). The record is read through Fields(),
// while the partner and the capital account are looked up in the account book through OrganElement
// and CapitalAccountElement. A missing element becomes empty text here, so the views need no null
// test before showing a caption. The manager's ReadList builds the kind's collections in display
// order and chooses between period lists and calendar lists by whether the book has a settled
// period.
QString CaptionOf(const Ref<IElement>& Element) {
    return Element ? Element->Caption() : QString();
}

} // namespace

// Null when the book does not offer the Kv interface, so the lookups below test the result before
// they use it.
Ref<IKvAccountBookElement> TMoneyVoucherElement::KvBook() {
    return Supports<IKvAccountBookElement>(Get_AccountBook());
}

// Which partner the IID names depends on the kind, so the lookup goes through the virtual
// FetchOrgan. Without a book the answer is null.
Ref<IElement> TMoneyVoucherElement::OrganElement() {
    return CachedElement(FOrgan, Fields().OrganIID, [this](const TGUID& IID) {
        const Ref<IKvAccountBookElement> book = KvBook();
        return book ? FetchOrgan(book.get(), IID) : Ref<IElement>();
    });
}

// Both kinds keep their capital account in the same place, so the book is asked directly and no
// virtual step is needed.
Ref<ICapitalAccountElement> TMoneyVoucherElement::CapitalAccountElement() {
    return CachedElement(FCapitalAccount, Fields().CapitalAccountIID, [this](const TGUID& IID) {
        const Ref<IKvAccountBookElement> book = KvBook();
        return book ? book->GetCapitalAccountElement(IID) : Ref<ICapitalAccountElement>();
    });
}

Ref<IObjEditContext> TMoneyVoucherElement::Class_EditContext() {
    return MakeRef<TMoneyVoucherEditContext>(Face());
}

Ref<IObjAppendContext> TMoneyVoucherElement::Class_AppendContext() {
    return MakeRef<TMoneyVoucherAppendContext>(Face());
}

// The names come from the kind's own table, so a payment does not offer names that occur only in
// receipts.
QStringList TMoneyVoucherElement::Init_EmployeeNames() {
    return DistinctVoucherTexts(Get_SqlDataConn().get(), Kind().TbName, u"EmployeeName"_qs);
}

// True means the voucher may be voided. The base is asked first, and when it refuses, its reason
// is left as it is.
bool TMoneyVoucherElement::Check_Invalid(QString& Reason) {
    if (!TKvPeriodVoucher::Check_Invalid(Reason)) return false;
    // The source's type alone decides here. A voucher whose source is of another type, or that has
    // none, passes.
    if (Fields().VSourceTypeIID != Kind().SourceTypeIID) return true;
    Reason = Kind().SettledRefusal;
    return false;
}

bool TMoneyVoucherElement::Init_HoldMenu(THoldMenu& HoldMenus) {
    // A kind that names no items leaves the whole menu, its identity included, to the base class.
    if (Kind().HoldMenu.isEmpty()) return TKvPeriodVoucher::Init_HoldMenu(HoldMenus);
    // Cleared before filling, so items from an earlier call do not pile up.
    HoldMenus.Clear();
    HoldMenus.UniqueString = ClassName();
    for (const QString& caption : Kind().HoldMenu)
        HoldMenus.AddItem(caption, true);
    return true;
}

QString TMoneyVoucherElement::Content() {
    IProgram* prog = GetProgram();
    const QString page = prog ? prog->LoadResText(Kind().PageName) : QString();
    const TMoneyVoucherFields f = Fields();
    // The partner's link, with the stored name beside it when the partner was renamed since.
    QString payee = f.OrganName.toHtmlEscaped();
    // When the partner can no longer be fetched, the block is skipped and the page shows the
    // stored name, already escaped above.
    if (const Ref<IElement> organ = OrganElement()) {
        const Ref<IHrefElement> link = Supports<IHrefElement>(organ);
        // The link text is already HTML and goes in as it is. A plain caption is escaped first.
        const QString text = link ? link->Get_HrefText() : organ->Caption().toHtmlEscaped();
        // With "North" stored and the partner now called "North Ltd", the page shows the link
        // followed by "(North)". With equal names it shows the link alone.
        payee = OrganOwnName(organ.get()) == f.OrganName ? text : Format(u"%s(%s)", {text, payee});
    }
    // Without a source voucher the Agreement_SN stands in its place as plain text. Otherwise the
    // source's number becomes a link to that voucher.
    const QString source = f.VSourceIID == GUID_NULL
                               ? f.Agreement_SN.toHtmlEscaped()
                               : VoucherLinkHtml({f.VSourceIID, f.VSourceTypeIID}, f.VSourceSN);
    // The order of the arguments must match the places in the page template. Stored texts are
    // escaped here, but the foot, payee and source are HTML by now, and escaping them again would
    // show their tags to the reader.
    return Format(page, {GetSN().toHtmlEscaped(), FormatDateTime(u"ddddd", GetVrDate()),
                         GetComments().toHtmlEscaped(), GetFootHtml(), payee,
                         CaptionOf(Supports<IElement>(CapitalAccountElement())).toHtmlEscaped(),
                         CurrToTextWan(f.Amount), source, f.EmployeeName.toHtmlEscaped(),
                         f.PayStyle.toHtmlEscaped(), f.BankdraftSN.toHtmlEscaped()});
}

int TMoneyVoucherElement::Init_NavBars(IInterfaceList* Navlinks) {
    const TMoneyVoucherFields f = Fields();
    TNavbarMaker bar;
    // Both tests are needed: the type shows that a settlement made the voucher, and the IID gives
    // the link something to open.
    if (f.VSourceTypeIID == Kind().SourceTypeIID && f.VSourceIID != GUID_NULL) {
        const Ref<IOVAccountBookElement> book = Supports<IOVAccountBookElement>(Get_AccountBook());
        // Copied into locals so that the link's function holds its own values and the book, and
        // does not depend on this element still existing when it runs.
        const TGUID type = f.VSourceTypeIID, iid = f.VSourceIID;
        bar.AddLink(MakeLink(Kind().SourceLinkText, [book, type, iid]() -> Ref<IInterface> {
            return book ? book->GetVoucherElement(type, iid) : Ref<IInterface>();
        }));
        bar.AddText(u"现结"_qs);
    } else {
        bar.AddText(u"收款"_qs);
    }
    return bar.BuildTo(Navlinks);
}

// ---- The printed card

TCardVoucherText TMoneyVoucherElement::CardText() {
    const TMoneyVoucherFields f = Fields();
    TCardVoucherText text;
    // The title follows the layer detail chosen for printing, the same source that Get_PrintTitle
    // uses, so the card and the print job carry one name.
    text.Title = LayerTitle(PrintLayerdetail());
    text.Date = GetVrDate();
    text.SN = GetSN();
    text.PartyLabel = Kind().CardPartyLabel;
    // The card prints the name stored in the voucher, so renaming the partner later does not
    // change a reprint. The list's column 1 shows the partner's present caption instead.
    text.PartyName = f.OrganName;
    text.AccountName = CaptionOf(CapitalAccountElement().get());
    text.Amount = f.Amount;
    text.SourceLabel = Kind().CardSourceLabel;
    text.SourceSN = f.VSourceIID == GUID_NULL ? f.Agreement_SN : f.VSourceSN;
    text.PayStyle = f.PayStyle;
    text.EmployeeName = f.EmployeeName;
    text.BankdraftSN = f.BankdraftSN;
    text.Comments = GetComments();
    // A rechecker is looked up only at status 1. At another status, or when no such log entry is
    // found, the name stays empty.
    if (GetVrStatus() == 1)
        if (const Ref<ILogItem> log = FetchLog(RecheckLogKindIID)) text.RecheckerName = log->Get_UserName();
    text.InputerName = Get_InputerName();
    return text;
}

// ---- List and search rows

QString TMoneyVoucherElement::VrInfColumns(int Index) {
    // The case numbers must stay in step with VrInfValues and with the count of 12 in
    // VrInfColumnCount: a column added in one place only would show a caption without its value,
    // or not appear. Columns 1, 5 and 9 take their captions from the kind.
    const TMoneyVoucherKind& kind = Kind();
    switch (Index) {
    case 0:
        return u"单据编号"_qs;
    case 1:
        return kind.OrganColumn;
    case 2:
        return u"单位电话"_qs;
    case 3:
        return u"金额 "_qs;
    case 4:
        return u"用途"_qs;
    case 5:
        return kind.AgreementColumn;
    case 6:
        return u"经办人"_qs;
    case 7:
        return u"资金账户"_qs;
    case 8:
        return u"付款方式"_qs;
    case 9:
        return kind.DateColumn;
    case 10:
        return u"帐期"_qs;
    case 11:
        return u"备注"_qs;
    default:
        return {};
    }
}

uint32_t TMoneyVoucherElement::VrInfColumnsStyle(int Index) {
    // Columns 3 and 9 hold the amount and the date, whose display differs by kind. The others are
    // plain text.
    if (Index == 3) return Kind().AmountStyle;
    if (Index == 9) return Kind().DateStyle;
    return ecsText;
}

Variant TMoneyVoucherElement::VrInfValues(int Index) {
    const TMoneyVoucherFields f = Fields();
    switch (Index) {
    case 0:
        return Variant(GetSN());
    case 1:
        return Variant(CaptionOf(OrganElement()));
    case 2: {
        // The phone is not part of the voucher. It is read from the partner as it is now, and is
        // empty when the partner is gone or offers no such interface.
        const Ref<IOrganElement2> organ = Supports<IOrganElement2>(OrganElement());
        return Variant(organ ? organ->Get_Phone() : QString());
    }
    case 3:
        return Variant(f.Amount);
    case 4:
        return Variant(Kind().UseFor);
    case 5:
        return Variant(f.Agreement_SN);
    case 6:
        return Variant(f.EmployeeName);
    case 7:
        return Variant(CaptionOf(Supports<IElement>(CapitalAccountElement())));
    case 8:
        return Variant(f.PayStyle);
    case 9:
        return Variant(GetVrDate());
    case 10: {
        const Ref<IPeriodElement> period = Get_PeriodElement();
        // A voucher that belongs to no period is shown as "未结帐", not as a blank.
        return Variant(period ? period->Get_YMCaption() : u"未结帐"_qs);
    }
    case 11:
        return Variant(GetComments());
    default:
        return Variant(QString());
    }
}

// These numbers are not those of the list columns: the employee is 2 here but 6 in VrInfValues.
// Index 0 and those above 4 go to the base class.
Variant TMoneyVoucherElement::SearchValues(int Index) {
    const TMoneyVoucherFields f = Fields();
    switch (Index) {
    case 1:
        return Variant(CaptionOf(OrganElement()));
    case 2:
        return Variant(f.EmployeeName);
    case 3:
        return Variant(f.PayStyle);
    case 4:
        return Variant(f.Amount);
    default:
        return TKvPeriodVoucher::SearchValues(Index);
    }
}

// ---- TMoneyVoucherManager

HRESULT TMoneyVoucherManager::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    // Without a convert there is nothing to build the collections with, so the list stays empty
    // and the call still counts as a success.
    if (!Get_VoucherConvert()) return S_OK;
    const TMoneyVoucherKind& kind = Kind();
    // A collection that could not be made is left out, so the list holds no null entries.
    auto add = [List](const Ref<IInterface>& Item) {
        if (Item) List->Add(Item);
    };
    add(CreateVr_Collection_Today(kind.Today));
    const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(Get_AccountBook());
    // Null, for want of a book or of a settled period, leads to the calendar lists below.
    Ref<IPeriodElement> period = book ? book->Get_CurrentPeriodElement() : Ref<IPeriodElement>();
    if (period) {
        add(CreateVr_Collection_NoPeriod());
        // The loop steps back from the current period and stops early when no earlier one exists:
        // a book with two settled periods gets two lists.
        for (int i = 0; i < 3 && period; ++i, period = period->Get_PriorPeriod())
            add(CreateVr_Collection_WhatPeriod(period.get()));
    } else {
        // These lists take their IIDs from the kind, so payments and receipts can keep theirs
        // apart.
        add(CreateVr_Collection_ThisWeek(kind.ThisWeek));
        add(CreateVr_Collection_ThisMonth(kind.ThisMonth));
        add(CreateVr_Collection_PriorMonth(kind.PriorMonth));
    }
    add(CreateVr_Collection_ThisYear(kind.ThisYear));
    add(CreateVr_Collection_DateRange());
    add(CreateVr_Collection_AllRow(kind.All));
    return S_OK;
}

} // namespace kv
