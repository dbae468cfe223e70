// The money frame's controls and its contexts: frame in, frame out, checks.
#include "vouchers/Vr.MoneyVoucher.Frm.h"

#include "Core.UI/Mneyedit.h"
#include "Core.UI/uElementEdit.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.Fonts.h"
#include "core/uCommFunc.h"
#include "elements/Sql.Voucher.Func.h"
#include "vouchers/Kv.ValidCheck.h"
#include "vouchers/Vr.MoneyVoucher.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

namespace kv {

namespace {

// A position in this list is the radio button's id, and the text itself is what the voucher
// stores, so renaming an entry would leave older vouchers without a match and show them as the
// first item.
const QStringList CashStyles = {u"现金"_qs, u"支票"_qs, u"电子汇兑"_qs};
// A position here is the page index that is stored as PayStyleEx. Reordering the pages would
// change the meaning of saved vouchers.
const QStringList PageStyles = {u"现金"_qs, u"承兑汇票"_qs, u"抵扣凭证"_qs};

QToolButton* LinkButton(const QString& Text, const QString& Hint, QWidget* Parent) {
    auto* button = new QToolButton(Parent);
    button->setText(Text);
    button->setToolTip(Hint);
    button->setAutoRaise(true);
    return button;
}

QDateEdit* DateEdit(const QString& Name, QWidget* Parent) {
    auto* edit = new QDateEdit(Parent);
    edit->setObjectName(Name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(u"yyyy-MM-dd"_qs);
    return edit;
}

QDate DateOfValue(TDateTime Value) {
    // The time of day is dropped, as the pickers show days only.
    return ToQDateTime(Value).date();
}
TDateTime ValueOfDate(const QDate& Date) {
    // A null time with a valid date makes Qt use midnight, so a date written back from a picker
    // has no time of day even if the voucher read had one.
    return FromQDateTime(QDateTime(Date, QTime()));
}

} // namespace

TFrmMoneyVoucher::TFrmMoneyVoucher(const TMoneyFrameFace& Face, QWidget* Parent)
    : QWidget(Parent), FFace(Face) {
    setObjectName(Face.ObjectName);
    resize(560, 420);
    QFont font = ProgramFont(u"宋体"_qs);
    font.setPixelSize(12);
    setFont(font);

    Label3 = new QLabel(Face.Title, this);
    QFont title = font;
    title.setPixelSize(21);
    title.setBold(true);
    title.setUnderline(true);
    Label3->setFont(title);
    Label3->setAlignment(Qt::AlignCenter);

    lSn = LinkButton(u"单据编号>>"_qs, u"单击自动生成编号"_qs, this);
    ESN = new QLineEdit(this);
    ESN->setObjectName(u"ESN"_qs);
    ESN->setMaxLength(50);
    EVrDate = DateEdit(u"EVrDate"_qs, this);

    bSelectOrgan = LinkButton(Face.OrganButton, u"单击选择..."_qs, this);
    EOrganElement = new TElementEdit(this);
    EOrganElement->setObjectName(u"EOrganElement"_qs);
    EOrganElement->SetHasElementColor(QColor(0xA6, 0xCA, 0xF0));
    // Stays null for kinds without a typed name; the layout, the tab order and the contexts test
    // it before use.
    EOrganName = nullptr;
    if (Face.HasOrganName) {
        EOrganName = new QLineEdit(this);
        EOrganName->setObjectName(u"EOrganName"_qs);
    }
    EBalance = new QLineEdit(this);
    EBalance->setObjectName(u"EBalance"_qs);
    // The balance is for information: the partner selection fills it, and WriteTo does not read
    // it.
    EBalance->setReadOnly(true);

    SpeedButton4 = LinkButton(u"资金账户..."_qs, u"单击选择..."_qs, this);
    ECapitalAccountElement = new TElementEdit(this);
    ECapitalAccountElement->setObjectName(u"ECapitalAccountElement"_qs);
    EAmount = new TMoneyEdit(this);
    EAmount->setObjectName(u"EAmount"_qs);
    EAmount->SetShowMoneyUnit(true);
    EAmount->setMaxLength(16);

    EPayStyle = new QTabWidget(this);
    EPayStyle->setObjectName(u"EPayStyle"_qs);
    auto* cash = new QWidget(EPayStyle);
    auto* cashRow = new QHBoxLayout(cash);
    ECashStyle = new QButtonGroup(cash);
    for (int i = 0; i < CashStyles.size(); ++i) {
        auto* radio = new QRadioButton(CashStyles[i], cash);
        // The id equals the index in CashStyles, which is how PayStyle and SetPayStyle get from
        // button to text and back.
        ECashStyle->addButton(radio, i);
        cashRow->addWidget(radio);
    }
    // A button group is exclusive by default, so with one button checked at the start the user can
    // change the choice but not clear it.
    ECashStyle->button(0)->setChecked(true);
    auto* draft = new QWidget(EPayStyle);
    auto* draftRow = new QHBoxLayout(draft);
    EAcceptDateFrom = DateEdit(u"EAcceptDateFrom"_qs, draft);
    EAcceptDateToo = DateEdit(u"EAcceptDateToo"_qs, draft);
    // Today is the starting value for both dates; Readfrom replaces it only for a voucher on the
    // draft page.
    EAcceptDateFrom->setDate(QDate::currentDate());
    EAcceptDateToo->setDate(QDate::currentDate());
    draftRow->addWidget(new QLabel(u"出票日"_qs, draft));
    draftRow->addWidget(EAcceptDateFrom);
    draftRow->addWidget(new QLabel(u"承兑日"_qs, draft));
    draftRow->addWidget(EAcceptDateToo);
    draftRow->addStretch(1);
    // The tabs are added in the order of PageStyles, because the tab index is used directly as an
    // index into that list. The third page has no controls of its own.
    EPayStyle->addTab(cash, PageStyles[0]);
    EPayStyle->addTab(draft, PageStyles[1]);
    EPayStyle->addTab(new QWidget(EPayStyle), PageStyles[2]);
    EPayStyle->setFixedHeight(64);

    EEmployeeName = new QComboBox(this);
    EEmployeeName->setObjectName(u"EEmployeeName"_qs);
    // Has to come before the next line: a combo box has no line edit until it is editable.
    EEmployeeName->setEditable(true);
    EEmployeeName->lineEdit()->setMaxLength(50);
    EAgreement_SN = new QLineEdit(this);
    EAgreement_SN->setObjectName(u"EAgreement_SN"_qs);
    EBankdraftSN = new QLineEdit(this);
    EBankdraftSN->setObjectName(u"EBankdraftSN"_qs);
    EComments = new QPlainTextEdit(this);
    EComments->setObjectName(u"EComments"_qs);
    EComments->setFixedHeight(48);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(5);
    // The counter moves on with the last widget of each row, so the optional name row can be left
    // out without a gap or renumbering.
    int row = 0;
    grid->addWidget(Label3, row++, 0, 1, 4);
    grid->addWidget(lSn, row, 0);
    grid->addWidget(ESN, row, 1);
    grid->addWidget(new QLabel(u"收款日期"_qs, this), row, 2);
    grid->addWidget(EVrDate, row++, 3);
    grid->addWidget(bSelectOrgan, row, 0);
    grid->addWidget(EOrganElement, row, 1);
    grid->addWidget(new QLabel(Face.BalanceLabel, this), row, 2);
    grid->addWidget(EBalance, row++, 3);
    if (EOrganName) {
        grid->addWidget(new QLabel(u"单位名称"_qs, this), row, 0);
        grid->addWidget(EOrganName, row++, 1, 1, 3);
    }
    grid->addWidget(SpeedButton4, row, 0);
    grid->addWidget(ECapitalAccountElement, row, 1);
    grid->addWidget(new QLabel(u"金额"_qs, this), row, 2);
    grid->addWidget(EAmount, row++, 3);
    grid->addWidget(EPayStyle, row++, 0, 1, 4);
    grid->addWidget(new QLabel(u"经办人"_qs, this), row, 0);
    grid->addWidget(EEmployeeName, row, 1);
    grid->addWidget(new QLabel(u"通知单号"_qs, this), row, 2);
    grid->addWidget(EAgreement_SN, row++, 3);
    grid->addWidget(new QLabel(u"票号"_qs, this), row, 0);
    grid->addWidget(EBankdraftSN, row++, 1);
    grid->addWidget(new QLabel(u"备注"_qs, this), row, 0);
    grid->addWidget(EComments, row++, 1, 1, 3);
    // By now row is one past the last used row; it takes the spare height, which keeps the
    // controls together at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // The keyboard order follows the rows of the layout. The link buttons are not part of the
    // chain.
    QWidget* order[] = {ESN,      EVrDate,   EOrganElement, EOrganName,    ECapitalAccountElement,
                        EAmount,  EPayStyle, EEmployeeName, EAgreement_SN, EBankdraftSN,
                        EComments};
    QWidget* previous = nullptr;
    for (QWidget* next : order) {
        // EOrganName may be null. Skipping it before previous is updated links its two neighbours
        // directly.
        if (!next) continue;
        if (previous) setTabOrder(previous, next);
        previous = next;
    }

    connect(lSn, &QToolButton::clicked, this, Guarded([this] { SetSN(); }));
    connect(bSelectOrgan, &QToolButton::clicked, this, Guarded([this] { EOrganElement->DoSelectElement(); }));
    connect(SpeedButton4, &QToolButton::clicked, this,
            Guarded([this] { ECapitalAccountElement->DoSelectElement(); }));
}

void TFrmMoneyVoucher::SetSN() {
    // Works on the connection and header kept by Readfrom, so a voucher has to be read first. The
    // date passed is that of the voucher as read, not what EVrDate shows at the moment.
    ESN->setText(TDBVoucherFunc{FFace.TbName, BackConn}.CreateAutSN(BackHeader.IID, BackHeader.VrDate));
}

QString TFrmMoneyVoucher::PayStyle() const {
    const int page = EPayStyle->currentIndex();
    // The draft and deduction pages have a single means each, so the page name is the answer. On
    // page 0 the checked button decides; qMax turns the -1 of an unchecked group into the first
    // item.
    if (page != 0) return PageStyles.value(page);
    return CashStyles.value(qMax(0, ECashStyle->checkedId()));
}

void TFrmMoneyVoucher::SetPayStyle(int Index, const QString& Text) {
    // An index outside the list, such as an unknown stored value, shows page 0.
    EPayStyle->setCurrentIndex(Index >= 0 && Index < PageStyles.size() ? Index : 0);
    // indexOf gives -1 for a text that is not cash-like, and qMax makes that 0. So (0, "支票")
    // checks button 1, while (1, "承兑汇票") opens the draft page with "现金" checked behind it.
    ECashStyle->button(qMax(0, int(CashStyles.indexOf(Text))))->setChecked(true);
}

// ---- The contexts

bool TMoneyVoucherEditContext::CreateUI() {
    // Has to run before AttachUI, ReadObj, WriteObj or DoOK, which use the frame. A second call
    // replaces the frame and deletes the earlier one.
    Frm = std::make_unique<TFrmMoneyVoucher>(FFace);
    return true;
}

bool TMoneyVoucherEditContext::AttachUI(QWidget* Parent) {
    AttachFrame(Frm.get(), Parent);
    return true;
}

void TMoneyVoucherEditContext::DetachUI() {
    // Qt deletes a widget's children with it. Taking the frame out of the dialog leaves the
    // context's unique_ptr as its single owner; otherwise it would be deleted twice.
    if (Frm) Frm->setParent(nullptr);
}

TMoneyVoucherElement* TMoneyVoucherEditContext::OfKind(IInterface* Object) const {
    // The cast gives null for a null or foreign object. The type comparison is needed as well,
    // since vouchers of different kinds share this class and differ by their type IID.
    auto* element = dynamic_cast<TMoneyVoucherElement*>(Object);
    return element && element->Class_VtypeIID() == FFace.VTypeIID ? element : nullptr;
}

HRESULT TMoneyVoucherEditContext::ReadObj(IInterface* Object) {
    TMoneyVoucherElement* element = OfKind(Object);
    if (!element) return 1;
    Readfrom(element);
    return S_OK;
}

HRESULT TMoneyVoucherEditContext::WriteObj(IInterface* Object) {
    TMoneyVoucherElement* element = OfKind(Object);
    if (!element) return E_FAIL;
    WriteTo(element);
    return S_OK;
}

void TMoneyVoucherEditContext::Readfrom(TMoneyVoucherElement* Element) {
    TFrmMoneyVoucher& f = *Frm;
    const TMoneyVoucherFields v = Element->Fields();
    // Book, connection and header are kept in the frame because the number button and the checks
    // in DoOK need them after reading is over.
    f.AccountBook = Element->Get_AccountBook();
    f.BackConn = Element->Get_SqlDataConn();
    f.BackHeader = Element->PremDetail;
    f.ESN->setText(Element->GetSN());
    f.EVrDate->setDate(DateOfValue(Element->GetVrDate()));
    f.EComments->setPlainText(Element->GetComments());

    const TSelectorBuilder selector{f.AccountBook};
    // The selection functions run later, when the user picks something, so they capture the
    // voucher, the selector and the frame pointer by value. The plain frame pointer is enough, as
    // the edit holding the function is the frame's child.
    const Ref<TMoneyVoucherElement> element(Element);
    TFrmMoneyVoucher* frame = &f;
    f.EOrganElement->SetLinkeElement(Element->OrganElement());
    f.EOrganElement->SetSelectElementFun([frame, selector, element](const QString& Text) -> Ref<IElement> {
        const Ref<IElement> chosen =
            element->AsOrgan(selector.SelectElement(frame->Face().OrganCatalog, Text).get());
        // Nothing chosen, or an element that AsOrgan does not accept: the function ends here, and
        // name and balance stay as they were.
        if (!chosen) return {};
        // The name as printed and the balance follow the partner picked. The name can still be
        // typed over, and WriteTo then stores the typed text.
        if (frame->EOrganName) frame->EOrganName->setText(element->OrganOwnName(chosen.get()));
        frame->EBalance->setText(CurrToWanStr(element->OrganBalance(chosen.get())));
        return chosen;
    });
    f.ECapitalAccountElement->SetLinkeElement(Supports<IElement>(Element->CapitalAccountElement()));
    f.ECapitalAccountElement->SetSelectElementFun([selector](const QString& Text) {
        return Ref<IElement>(Supports<IElement>(selector.SelectCapitalAccount(Text)));
    });

    if (f.EOrganName) f.EOrganName->setText(v.OrganName);
    f.SetPayStyle(v.PayStyleEx, v.PayStyle);
    // The pickers show the draft's dates only on its page; elsewhere they keep today.
    if (v.PayStyleEx == 1) {
        f.EAcceptDateFrom->setDate(DateOfValue(v.AcceptDateRange.From));
        f.EAcceptDateToo->setDate(DateOfValue(v.AcceptDateRange.Too));
    }
    // The order matters: the first item added to an empty combo box becomes current and fills the
    // edit text, so the voucher's employee is set after the list.
    f.EEmployeeName->clear();
    if (FFace.ListsEmployees) f.EEmployeeName->addItems(Element->Init_EmployeeNames());
    f.EEmployeeName->setEditText(v.EmployeeName);
    f.EAgreement_SN->setText(v.Agreement_SN);
    f.EBankdraftSN->setText(v.BankdraftSN);
    f.EAmount->SetValue(v.Amount);
}

void TMoneyVoucherEditContext::WriteTo(TMoneyVoucherElement* Element) {
    TFrmMoneyVoucher& f = *Frm;
    Element->PremDetail.SN = f.ESN->text();
    Element->PremDetail.VrDate = ValueOfDate(f.EVrDate->date());
    Element->PremDetail.Comments = f.EComments->toPlainText();
    // Starting from the current fields keeps any value the frame does not show; only the ones
    // assigned below change. Nothing reaches the voucher's fields until SetFields at the end.
    TMoneyVoucherFields v = Element->Fields();
    v.CapitalAccountIID = f.ECapitalAccountElement->IID();
    // PayStyleEx and PayStyle both come from the current page, so index and text agree: page 1
    // gives 1 and "承兑汇票", page 0 with the second button gives 0 and "支票".
    v.PayStyleEx = f.EPayStyle->currentIndex();
    v.AcceptDateRange = {ValueOfDate(f.EAcceptDateFrom->date()), ValueOfDate(f.EAcceptDateToo->date())};
    v.PayStyle = f.PayStyle();
    v.OrganIID = f.EOrganElement->IID();
    // Kinds without a typed name store the text shown for the partner.
    v.OrganName = f.EOrganName ? f.EOrganName->text() : f.EOrganElement->text();
    v.EmployeeName = f.EEmployeeName->currentText();
    v.Amount = f.EAmount->Value();
    v.Agreement_SN = f.EAgreement_SN->text();
    v.BankdraftSN = f.EBankdraftSN->text();
    Element->SetFields(v);
}

bool TMoneyVoucherEditContext::DoOK() {
    TFrmMoneyVoucher& f = *Frm;
    // The checks run in this order, and the first failure ends them. This method only checks; the
    // voucher is changed by WriteObj.
    return TValidCheck::Validate([&] {
        // A frame that never read a voucher has no book to check the number against nor to save to.
        if (!f.BackConn) TValidCheck::RaiseInvalid(f.ESN, SValidInvalidData, u"没有要保存的单据。"_qs);
        TValidCheck::Check_AutoSN(f.ESN, u"单据编号"_qs);
        TValidCheck::Check_DupValue(f.ESN, u"单据编号"_qs, [&](const QString& SN) {
            // The voucher's own IID goes along with the number, so that an edited voucher which
            // keeps its number is not taken for a duplicate of itself.
            return TDBVoucherFunc{FFace.TbName, f.BackConn}.QueryIsSnDuplited(SN, f.BackHeader.IID);
        });
        TValidCheck::Check_BlankEdit(f.EOrganElement, FFace.OrganTitle);
        TValidCheck::Check_BlankEdit(f.ECapitalAccountElement, u"资金账户"_qs);
        TValidCheck::Check_ZeroMoney(f.EAmount, u"金额"_qs);
    });
}

void TMoneyVoucherAppendContext::Init_HoldValues(QStringList& Captions, int32_t& Mask) {
    Captions = {u"自动编号"_qs, u"保持单据日期"_qs, u"保持资金帐户"_qs};
    // One bit for each caption, in order: 1 + 2 + 4 = 7 turns all three on. A fourth caption that
    // is also on would make it 15.
    Mask = 7;
}

} // namespace kv
