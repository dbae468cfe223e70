// The settlement, price and catalog dialogs: their controls and their checks.
#include "vouchers/uFmCashSettle.h"

#include "Core.UI/Mneyedit.h"
#include "Core.UI/Velm.ValidCheck.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/uCommFunc.h"
#include "product/Kv.AccountBook.DataStruct.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace kv {

namespace {

// "确定" and "取消" at the right of a row; OK runs Valid before it accepts.
QHBoxLayout* OkCancelRow(QDialog* Dialog, QPushButton*& Ok, QPushButton*& Cancel,
                         std::function<bool()> Valid) {
    // The buttons are stored through the references, so a dialog's own BtOK and BtCancel fields
    // hold nothing usable until this call has returned.
    Ok = new QPushButton(u"确定"_qs, Dialog);
    Ok->setObjectName(u"BtOK"_qs);
    // As the default button, OK is pressed by Enter in the single-line fields, while the
    // plain-text note keeps Enter for a new line.
    Ok->setDefault(true);
    Cancel = new QPushButton(u"取消"_qs, Dialog);
    Cancel->setObjectName(u"BtCancel"_qs);
    // The check is moved into the handler and lives as long as the connection. An empty function
    // means there is nothing to check, and OK accepts at once; a check that returns false leaves
    // the dialog open for another try.
    QObject::connect(Ok, &QPushButton::clicked, Dialog, Guarded([Dialog, Valid = std::move(Valid)] {
                         if (!Valid || Valid()) Dialog->accept();
                     }));
    QObject::connect(Cancel, &QPushButton::clicked, Dialog, &QDialog::reject);
    // The row is created without a parent; the caller's addLayout takes ownership of it.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(Ok);
    row->addWidget(Cancel);
    return row;
}

TMoneyEdit* AmountEdit(const QString& Name, QWidget* Parent) {
    auto* edit = new TMoneyEdit(Parent);
    edit->setObjectName(Name);
    edit->SetShowMoneyUnit(true);
    edit->setMaxLength(16);
    return edit;
}

} // namespace

// ---- TFmCashSettle

TFmCashSettle::TFmCashSettle(const QString& DateText, Currency VoucherAmount, QWidget* Parent)
    : QDialog(Parent) {
    setObjectName(u"FmCashSettle"_qs);
    setWindowTitle(Format(u"现结     %s", {DateText}));
    // Child widgets without a font of their own take the dialog's, so this one setting enlarges
    // the labels, fields and buttons together.
    QFont big = font();
    big.setPixelSize(20);
    setFont(big);

    ESettlePrice = AmountEdit(u"ESettlePrice"_qs, this);
    ESettlePrice->setReadOnly(true);
    ESettlePrice->setFocusPolicy(Qt::NoFocus); // shown formatted
    ESettlePrice->SetValue(VoucherAmount);
    // Both radio buttons have the dialog as parent, which makes them exclude each other; checking
    // one unchecks the other.
    RSettleAll = new QRadioButton(u"全款结清"_qs, this);
    RSettleAll->setObjectName(u"RSettleAll"_qs);
    RSettleAll->setChecked(true);
    RSettlesome = new QRadioButton(u"部分结算"_qs, this);
    RSettlesome->setObjectName(u"RSettlesome"_qs);
    LSettleAmount = new QLabel(u"结算金额:"_qs, this);
    ESettleAmount = AmountEdit(u"ESettleAmount"_qs, this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(u"单据价格:"_qs, this), 0, 0);
    grid->addWidget(ESettlePrice, 0, 1);
    auto* choice = new QHBoxLayout;
    choice->addWidget(RSettleAll);
    choice->addWidget(RSettlesome);
    choice->addStretch(1);
    grid->addLayout(choice, 1, 0, 1, 2);
    grid->addWidget(LSettleAmount, 2, 0);
    grid->addWidget(ESettleAmount, 2, 1);
    // Row 3 stays empty and takes the spare height, so the buttons keep to the bottom edge when
    // the part amount in row 2 is hidden.
    grid->setRowStretch(3, 1);
    grid->addLayout(OkCancelRow(this, BtOK, BtCancel, [this] { return ValidInput(); }), 4, 0, 1, 2);
    setFixedSize(420, 220);

    // Listening to one button is enough: RSettleAll toggles on a change in either direction,
    // because the two exclude each other.
    connect(RSettleAll, &QRadioButton::toggled, this, [this] { AcSettleChangeExecute(); });
    // RSettleAll was checked before the signal was connected, so the amount row has to be hidden
    // by this direct call.
    AcSettleChangeExecute();
}

// Hiding the field does not clear it. A part that was typed comes back when "部分结算" is chosen
// again, and SettleAmount passes over it while the full settlement is checked.
void TFmCashSettle::AcSettleChangeExecute() {
    const bool part = RSettlesome->isChecked();
    LSettleAmount->setVisible(part);
    ESettleAmount->setVisible(part);
}

// With a voucher of 1000 and a typed part of 300, this gives 1000 for the full settlement and 300
// for the part.
Currency TFmCashSettle::SettleAmount() const {
    return RSettleAll->isChecked() ? ESettlePrice->Value() : ESettleAmount->Value();
}

QString TFmCashSettle::SettleType() const {
    // Tests the other radio button than SettleAmount does; as exactly one of the two is checked,
    // text and amount describe the same choice.
    if (!RSettlesome->isChecked()) return u"全款结清"_qs;
    return Format(u"部分结算 %s", {CurrToWanStr(ESettleAmount->Value())});
}

bool TFmCashSettle::ValidInput() {
    return TValidCheck::Validate([this] {
        // The amount is required for a part alone; with the full settlement the hidden field may
        // stay at zero.
        if (RSettlesome->isChecked() && ESettleAmount->Value().IsZero())
            TValidCheck::RaiseInvalid(ESettleAmount, u"请输入结算金额"_qs, u"请输入结算金额"_qs);
    });
}

// ---- TFmAbjustVrPrice

TFmAbjustVrPrice::TFmAbjustVrPrice(Currency OldPrice, QWidget* Parent) : QDialog(Parent) {
    setObjectName(u"FmAbjustVrPrice"_qs);
    setWindowTitle(u"价格调整单"_qs);
    EOldPrice = AmountEdit(u"EOldPrice"_qs, this);
    EOldPrice->setReadOnly(true);
    EOldPrice->setFocusPolicy(Qt::NoFocus); // shown formatted
    EOldPrice->SetValue(OldPrice);
    AcAbjustPrice = new QToolButton(this);
    AcAbjustPrice->setObjectName(u"AcAbjustPrice"_qs);
    // Checkable turns the tool button into a switch whose toggled signal carries the open or
    // closed state to AbjustPriceToggled.
    AcAbjustPrice->setCheckable(true);
    AcAbjustPrice->setAutoRaise(true);
    AcAbjustPrice->setText(u"调整结算价格>>"_qs);
    LNewPrice = new QLabel(u"结算价格:"_qs, this);
    ENewPrice = AmountEdit(u"ENewPrice"_qs, this);
    EPriceReason = new QPlainTextEdit(this);
    EPriceReason->setObjectName(u"EPriceReason"_qs);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(u"原结算价格:"_qs, this), 0, 0);
    grid->addWidget(EOldPrice, 0, 1);
    grid->addWidget(AcAbjustPrice, 0, 2);
    grid->addWidget(LNewPrice, 1, 0);
    grid->addWidget(ENewPrice, 1, 1);
    grid->addWidget(new QLabel(u"调价说明"_qs, this), 2, 0, Qt::AlignTop);
    grid->addWidget(EPriceReason, 2, 1, 1, 2);
    // This must come before the first AbjustPriceToggled call below, which enables or disables the
    // BtOK created here.
    grid->addLayout(OkCancelRow(this, BtOK, BtCancel, [this] { return ValidInput(); }), 3, 0, 1, 3);
    setFixedSize(449, 246);

    connect(AcAbjustPrice, &QToolButton::toggled, this,
            [this](bool Checked) { AbjustPriceToggled(Checked); });
    // The switch starts unchecked and sends no signal for that, so the closed state, with the new
    // price hidden and OK disabled, is applied by hand.
    AbjustPriceToggled(false);
}

void TFmAbjustVrPrice::AbjustPriceToggled(bool Checked) {
    AcAbjustPrice->setText(Checked ? u"调整结算价格为<<"_qs : u"调整结算价格>>"_qs);
    LNewPrice->setVisible(Checked);
    ENewPrice->setVisible(Checked);
    // OK works only while the new price is open, so the dialog can't be confirmed before a new
    // price has been offered.
    BtOK->setEnabled(Checked);
    // Each opening starts again from the old price. With an old price of 500, a typed 450 is lost
    // when the field is closed and opened again: it shows 500.
    if (Checked) ENewPrice->SetValue(EOldPrice->Value());
}

// Meaningful after OK: the field gets its first value when the switch is opened, and OK needs the
// switch open.
Currency TFmAbjustVrPrice::NewPrice() const {
    return ENewPrice->Value();
}

QString TFmAbjustVrPrice::Reason() const {
    return EPriceReason->toPlainText();
}

bool TFmAbjustVrPrice::ValidInput() {
    return TValidCheck::Validate([this] {
        if (EPriceReason->toPlainText().isEmpty())
            TValidCheck::RaiseInvalid(EPriceReason, u"请输入调价原因"_qs, u"请输入调价原因"_qs);
    });
}

// ---- TFmAbjustVrCatalog

const TCatalogChoice& InCatalogChoice() {
    // Built at the first call and shared afterwards. Captions and kinds are parallel lists: the
    // item at place i stands for the kind at place i, so both must be changed together.
    static const TCatalogChoice choice{
        u"调整入库类型"_qs,
        u"入库类型"_qs,
        {u"挂账购入"_qs, u"现款购入"_qs, u"三包入库"_qs, u"赠送入库"_qs, u"期初库存"_qs},
        {CatalogCreditPurchaseIID, CatalogCashPurchaseIID, CatalogWarrantyInIID, CatalogGiftInIID,
         CatalogInitStockIID},
        6};
    return choice;
}

const TCatalogChoice& OutCatalogChoice() {
    // Cash comes first here but credit comes first in the in-store list, so a place number means
    // nothing without its own choice. The first place is also the fallback of the dialog.
    static const TCatalogChoice choice{u"调整出库类型"_qs,
                                       u"出库类型"_qs,
                                       {u"现款销售"_qs, u"挂账销售"_qs, u"赠送出库"_qs, u"三包出库"_qs,
                                        u"维修领用"_qs, u"赔付出库"_qs, u"自用出库"_qs},
                                       {CatalogCashSaleIID, CatalogCreditSaleIID, CatalogGiftOutIID,
                                        CatalogWarrantyOutIID, CatalogRepairUseIID, CatalogIndemnityOutIID,
                                        CatalogSelfUseOutIID},
                                       7};
    return choice;
}

TFmAbjustVrCatalog::TFmAbjustVrCatalog(const TCatalogChoice& Choice, QWidget* Parent)
    : QDialog(Parent), FChoice(Choice) {
    setObjectName(u"FmAbjustVrCatalog"_qs);
    setWindowTitle(Choice.Title);
    auto* group = new QGroupBox(Choice.GroupCaption, this);
    auto* items = new QGridLayout(group);
    ECatalog = new QButtonGroup(group);
    for (int i = 0; i < Choice.Items.size(); ++i) {
        auto* radio = new QRadioButton(Choice.Items[i], group);
        // The button's id is its place in the list; SetCatalogIID and CatalogIID both translate
        // between kind and button through it.
        ECatalog->addButton(radio, i);
        // Fills the group row by row: with 6 columns, item 4 goes to row 0, column 4, and an item
        // 6 would go to row 1, column 0.
        items->addWidget(radio, i / Choice.Columns, i % Choice.Columns);
    }
    // A choice must hold at least one item, since button(0) is null in an empty group.
    ECatalog->button(0)->setChecked(true);
    EPriceReason = new QPlainTextEdit(this);
    EPriceReason->setObjectName(u"EPriceReason"_qs);

    auto* grid = new QGridLayout(this);
    grid->addWidget(group, 0, 0, 1, 2);
    grid->addWidget(new QLabel(u"调整说明"_qs, this), 1, 0, Qt::AlignTop);
    grid->addWidget(EPriceReason, 1, 1);
    // No check is passed, so OK accepts with an empty note, unlike in the price dialog.
    grid->addLayout(OkCancelRow(this, BtOK, BtCancel, {}), 2, 0, 1, 2);
    // The width follows the columns: 6 give 580 pixels, 7 give 670.
    setFixedSize(Choice.Columns * 90 + 40, 220);
}

void TFmAbjustVrCatalog::SetCatalogIID(const TGUID& Value) {
    // indexOf gives -1 for a kind that is not in the list, and qMax lifts that to 0, the first
    // button.
    ECatalog->button(qMax(0, int(FChoice.CatalogIIDs.indexOf(Value))))->setChecked(true);
}

TGUID TFmAbjustVrCatalog::CatalogIID() const {
    const int index = ECatalog->checkedId();
    // checkedId is -1 when no button is checked, which becomes place 0; the second argument of
    // value covers a place beyond the end of the kinds.
    return FChoice.CatalogIIDs.value(index < 0 ? 0 : index, FChoice.CatalogIIDs.value(0));
}

QString TFmAbjustVrCatalog::Reason() const {
    return EPriceReason->toPlainText();
}

} // namespace kv
