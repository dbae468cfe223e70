// The ware editing frame.
#include "basedata/B.Ware.Frm.h"

#include "basedata/B.Cust.Frm.h"
#include "basedata/B.Ware.h"

#include "Core.UI/Mneyedit.h"
#include "core/UIService.h"
#include "core/Velm.Prog.h"
#include "core/velm.MsgBox.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "elements/Sql.Voucher.Func.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>

namespace kv {

// Builds the ware's input form, copies a ware into its fields and back, and checks the name and
// number. ReadFrom comes first: besides filling the fields it keeps the account book and a
// snapshot in BackBuff, on which the uniqueness check, the number maker, the provider choice and
// the rule menu draw. WriteTo only changes the ware object handed to it. The provider choice goes
// through a replaceable function slot, so the form does not depend on how the selection is made.
TSelectProviderFunc& SelectProviderSlot() {
    static TSelectProviderFunc slot;
    return slot;
}

// Until this has run the slot is empty and SelectProvider does nothing. The function looks up the
// book's provider collection by type and lets the program choose an element from it. Supports then
// narrows the answer to a provider.
void RegisterSelectProvider() {
    SelectProviderSlot() = [](ISqlAccountBookElement* Book, const QString& Text) -> Ref<IProviderElement> {
        IProgram* program = GetProgram();
        // The empty reference reads as "nothing chosen" in SelectProvider, so the typed text
        // stays.
        if (!Book || !program) return {};
        const Ref<IInterface> providers = Book->QuerySyntaxObject(KvProviderTypeIID.ToString());
        return Supports<IProviderElement>(program->SelectElement(providers.get(), Text));
    };
}

namespace {

QLineEdit* NewEdit(QWidget* Parent, const char16_t* Name, int MaxLength) {
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(QString::fromUtf16(Name));
    // Qt applies this limit to setText as well as to typing, so a longer text put in by code is
    // cut.
    edit->setMaxLength(MaxLength);
    return edit;
}

TMoneyEdit* NewMoneyEdit(QWidget* Parent, const char16_t* Name) {
    auto* edit = new TMoneyEdit(Parent);
    edit->setObjectName(QString::fromUtf16(Name));
    edit->SetShowMoneyUnit(true);
    return edit;
}

// A flat button showing the action.
QToolButton* NewActionButton(QWidget* Parent, QAction* Action, const char16_t* Name) {
    auto* button = new QToolButton(Parent);
    button->setObjectName(QString::fromUtf16(Name));
    button->setDefaultAction(Action);
    button->setAutoRaise(true);
    return button;
}

} // namespace

// Each widget and action has this frame or a child of it as its parent, so Qt frees them with the
// frame and the raw pointers own nothing.
TFrmWare::TFrmWare(QWidget* Parent) : QWidget(Parent) {
    setObjectName(u"FrmWare"_qs);
    EWareName = NewEdit(this, u"EWareName", 50);
    ESerialCode = NewEdit(this, u"ESerialCode", 50);
    EFactorySN = NewEdit(this, u"EFactorySN", 50);
    EOtherDeploy = NewEdit(this, u"EOtherDeploy", 100);
    EApplyFor = NewEdit(this, u"EApplyFor", 50);
    EManufacturer_Name = NewEdit(this, u"EManufacturer_Name", 50);
    EUnitName = new QComboBox(this);
    EUnitName->setObjectName(u"EUnitName"_qs);
    EUnitName->setEditable(true);
    // A unit typed by the user stays in the edit line but does not join the list when Enter is
    // pressed.
    EUnitName->setInsertPolicy(QComboBox::NoInsert);
    EUnitName->addItems({u"件"_qs, u"个"_qs, u"包"_qs, u"车付"_qs, u"付"_qs, u"米"_qs, u"台"_qs, u"套"_qs, u"条"_qs,
                         u"把"_qs, u"瓶"_qs, u"桶"_qs});
    // lineEdit() is null until the box is editable, so this has to follow setEditable(true).
    EUnitName->lineEdit()->setMaxLength(10);
    EUnitName->setCurrentText(u"件"_qs);
    EInPrice = NewMoneyEdit(this, u"EInPrice");
    EOutPrice = NewMoneyEdit(this, u"EOutPrice");
    EAgentPrice = NewMoneyEdit(this, u"EAgentPrice");
    EComments = new QPlainTextEdit(this);
    EComments->setObjectName(u"EComments"_qs);
    // Tab moves on to the next field instead of entering a tab character in the comments.
    EComments->setTabChangesFocus(true);

    AcSetSN = new QAction(u"配件编号>>"_qs, this);
    AcFactory_SN = new QAction(u"原厂编码>>"_qs, this);
    AcSelectProvider = new QAction(u"产地...  "_qs, this);
    AcSelectProvider->setIconText(AcSelectProvider->text()); // keeps the dots on the button
    BtSetSN = NewActionButton(this, AcSetSN, u"BtSetSN");
    BtFactory_SN = NewActionButton(this, AcFactory_SN, u"BtFactory_SN");
    BtSelectProvider = NewActionButton(this, AcSelectProvider, u"BtSelectProvider");
    btnRule = NewSNRuleButton(this);
    PpmHold = new QMenu(this);

    auto* unitGroup = new QGroupBox(u"记量方式"_qs, this);
    auto* unitLayout = new QVBoxLayout(unitGroup);
    EUnitisWhole = new QRadioButton(u"计量精确度为整数(如1个、5个等)"_qs, unitGroup);
    EUnitisDecimal = new QRadioButton(u"计量精确度为小数(如1.5公斤、1.3升等)"_qs, unitGroup);
    EUnitisDecimal->setObjectName(u"EUnitisDecimal"_qs);
    FUnitisDecimal = new QButtonGroup(this);
    // The ids carry meaning: 0 is whole, 1 is decimal, and WriteTo compares checkedId() with 1.
    FUnitisDecimal->addButton(EUnitisWhole, 0);
    FUnitisDecimal->addButton(EUnitisDecimal, 1);
    EUnitisWhole->setChecked(true);
    unitLayout->addWidget(EUnitisWhole);
    unitLayout->addWidget(EUnitisDecimal);

    auto* grid = new QGridLayout(this);
    int row = 0;
    auto label = [this](const QString& Text, QWidget* Buddy) {
        auto* l = new QLabel(Text, this);
        l->setBuddy(Buddy);
        return l;
    };
    grid->addWidget(label(u"配件名称"_qs, EWareName), row, 0);
    grid->addWidget(EWareName, row, 1, 1, 3);
    ++row;
    grid->addWidget(BtSetSN, row, 0);
    grid->addWidget(ESerialCode, row, 1);
    grid->addWidget(BtFactory_SN, row, 2);
    grid->addWidget(EFactorySN, row, 3);
    ++row;
    grid->addWidget(label(u"规格型号"_qs, EOtherDeploy), row, 0);
    grid->addWidget(EOtherDeploy, row, 1, 1, 3);
    ++row;
    grid->addWidget(label(u"配置车型"_qs, EApplyFor), row, 0);
    grid->addWidget(EApplyFor, row, 1, 1, 3);
    ++row;
    grid->addWidget(BtSelectProvider, row, 0);
    grid->addWidget(EManufacturer_Name, row, 1);
    grid->addWidget(label(u"单位"_qs, EUnitName), row, 2);
    grid->addWidget(EUnitName, row, 3);
    ++row;
    grid->addWidget(unitGroup, row, 0, 1, 4);
    ++row;
    grid->addWidget(label(u"参考进价"_qs, EInPrice), row, 0);
    grid->addWidget(EInPrice, row, 1);
    grid->addWidget(label(u"零售价"_qs, EOutPrice), row, 2);
    grid->addWidget(EOutPrice, row, 3);
    ++row;
    grid->addWidget(label(u"批发价"_qs, EAgentPrice), row, 0);
    grid->addWidget(EAgentPrice, row, 1);
    ++row;
    grid->addWidget(label(u"备注"_qs, EComments), row, 0, Qt::AlignTop);
    grid->addWidget(EComments, row, 1, 1, 3);
    ++row;
    auto* ruleRow = new QHBoxLayout;
    ruleRow->addStretch(1);
    ruleRow->addWidget(btnRule);
    grid->addLayout(ruleRow, row, 0, 1, 4);
    // The two input columns share the spare width, while the label and button columns keep their
    // size.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // The Tab key follows this list, which is kept apart from the order of creation. Each
    // neighbouring pair is linked below, so a new field needs its place here too.
    QWidget* order[] = {EWareName,    ESerialCode, EFactorySN, EOtherDeploy, EApplyFor,  EManufacturer_Name,
                        EUnitName,    EUnitisWhole, EInPrice,  EOutPrice,    EAgentPrice, EComments};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(AcSetSN, &QAction::triggered, this, Guarded([this] { SetSN(); }));
    connect(AcFactory_SN, &QAction::triggered, this, Guarded([this] { FactorySNFromSN(); }));
    connect(AcSelectProvider, &QAction::triggered, this, Guarded([this] { SelectProvider(); }));
    connect(btnRule, &QToolButton::clicked, this, Guarded([this] { PopupRuleMenu(); }));
}

// Fills the fields and the state behind them. The frame can be used for another ware by calling
// this again, since each field, the book and the snapshot are all set anew.
void TFrmWare::ReadFrom(TWareElement& Ware) {
    AccountBook = Ware.Get_AccountBook();
    EComments->setPlainText(Ware.PremDetail.Comments);
    EWareName->setText(Ware.Detail.WareName);
    ESerialCode->setText(Ware.Detail.SerialCode);
    EFactorySN->setText(Ware.Detail.FactorySN);
    EApplyFor->setText(Ware.Detail.ApplyFor);
    (Ware.Detail.unitisDecimal ? EUnitisDecimal : EUnitisWhole)->setChecked(true);
    EManufacturer_Name->setText(Ware.Detail.Manufacturer_Name);
    EOtherDeploy->setText(Ware.Detail.OtherDeploy);
    EInPrice->SetValue(Ware.Detail.InPrice);
    EOutPrice->SetValue(Ware.Detail.OutPrice);
    EAgentPrice->SetValue(Ware.Detail.AgentPrice);
    // On an editable box this sets the text itself, so a unit missing from the list is still shown
    // and written back.
    EUnitName->setCurrentText(Ware.Detail.unitName);
    // CheckInput and SetSN work from this snapshot, not from the ware, so they need ReadFrom to
    // have run.
    Ware.AssignTo(BackBuff);
}

// Copies the texts as they stand, without checking them; the check is CheckInput's task. What has
// no field here, such as Detail.BarCode, keeps its value in the ware.
void TFrmWare::WriteTo(TWareElement& Ware) {
    Ware.Detail.WareName = EWareName->text();
    Ware.Detail.SerialCode = ESerialCode->text();
    Ware.Detail.FactorySN = EFactorySN->text();
    Ware.Detail.ApplyFor = EApplyFor->text();
    Ware.Detail.unitisDecimal = FUnitisDecimal->checkedId() == 1;
    Ware.Detail.Manufacturer_Name = EManufacturer_Name->text();
    Ware.Detail.InPrice = EInPrice->Value();
    Ware.Detail.OutPrice = EOutPrice->Value();
    Ware.Detail.AgentPrice = EAgentPrice->Value();
    Ware.Detail.unitName = EUnitName->currentText();
    Ware.Detail.OtherDeploy = EOtherDeploy->text();
    Ware.PremDetail.Comments = EComments->toPlainText();
}

// Stops at the first fault, the name before the number, so at most one balloon appears per call.
bool TFrmWare::CheckInput() {
    if (EWareName->text().isEmpty()) {
        TMsgBox{u"必录项"_qs, Format(u"[%s]不能为空。", {u"配件名称"_qs})}.BalloonAtControl(EWareName);
        return false;
    }
    // The empty test comes first and spares the lookup for an empty number. Both cases share the
    // one message below.
    if (ESerialCode->text().isEmpty() || BackBuff.SerialCodeUsed(ESerialCode->text())) {
        TMsgBox{u"数据无效"_qs, Format(u"[%s]不能为重复。", {u"配件编号"_qs})}.BalloonAtControl(ESerialCode);
        return false;
    }
    return true;
}

void TFrmWare::SetSN() {
    // Only the field changes; the new number reaches the ware through WriteTo and is still subject
    // to CheckInput.
    ESerialCode->setText(
        NextRuledSN({u"SerialCode"_qs, u"EWare"_qs, BackBuff.DataConn}, QString::fromUtf16(WareSNRuleKey)));
}

void TFrmWare::FactorySNFromSN() {
    // Replaces whatever the maker's number held, even with an empty text.
    EFactorySN->setText(ESerialCode->text());
}

void TFrmWare::SelectProvider() {
    const TSelectProviderFunc& select = SelectProviderSlot();
    if (!select) return;
    // Only the provider's caption is taken over, as text; no link to the provider itself is kept.
    // A null answer leaves the field as typed.
    if (const Ref<IProviderElement> provider = select(AccountBook.get(), EManufacturer_Name->text()))
        EManufacturer_Name->setText(provider->Caption());
}

void TFrmWare::PopupRuleMenu() {
    // The key is the one SetSN passes, so the menu and the number maker deal with the same rule.
    PopupSNRuleMenu(PpmHold, btnRule, AccountBook, QString::fromUtf16(WareSNRuleKey));
}

} // namespace kv
