// The editing frame of a ware: the fields of the ware row, the number button with the
// automatic number rule, copying the number into the maker's number, and the place of origin
// taken from a chosen provider. It reads and writes a ware and checks the name and number;
// it never writes to the account book.
#pragma once

#include "product/Kv.AccountBook.Buff.h"

#include "elements/Velm.Element.def.h"

#include <QWidget>

#include <functional>

class QAction;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QRadioButton;
class QToolButton;

namespace kv {

class TMoneyEdit;
class TWareElement;

// The provider selector: a provider chosen by the user (the typed text as the search), null
// when none was chosen. Filled at start-up by the selection dialogs.
using TSelectProviderFunc = std::function<Ref<IProviderElement>(ISqlAccountBookElement* Book, const QString& Text)>;
TSelectProviderFunc& SelectProviderSlot();
// Fills the provider selector with the program's selection over the book's providers.
void RegisterSelectProvider();

// The class name under which the wares' number rule is kept.
inline constexpr char16_t WareSNRuleKey[] = u"TWareElement";

class TFrmWare : public QWidget {
public:
    explicit TFrmWare(QWidget* Parent = nullptr);

    QLineEdit* EWareName;
    QLineEdit* ESerialCode;
    QLineEdit* EFactorySN;
    QLineEdit* EOtherDeploy;
    QLineEdit* EApplyFor;
    QLineEdit* EManufacturer_Name;
    QComboBox* EUnitName;
    QRadioButton* EUnitisWhole;
    QRadioButton* EUnitisDecimal;
    TMoneyEdit* EInPrice;
    TMoneyEdit* EOutPrice;
    TMoneyEdit* EAgentPrice;
    QPlainTextEdit* EComments;
    QToolButton* BtSetSN;
    QToolButton* BtFactory_SN;
    QToolButton* BtSelectProvider;
    QToolButton* btnRule;
    QAction* AcSetSN;
    QAction* AcFactory_SN;
    QAction* AcSelectProvider;
    QMenu* PpmHold;

    Ref<ISqlAccountBookElement> AccountBook;
    TWareBuff BackBuff; // the ware as read, for the number's uniqueness check

    void ReadFrom(TWareElement& Ware);
    void WriteTo(TWareElement& Ware);
    // The name must be filled in and the number filled in and not used by another ware; the
    // first fault is shown at its field and the answer is false.
    bool CheckInput();

    // A new number by the wares' number rule, or the plain number without one.
    void SetSN();
    void FactorySNFromSN();
    void SelectProvider();
    // The menu of the rule button, popped up below the button.
    void PopupRuleMenu();

private:
    QButtonGroup* FUnitisDecimal;
};

} // namespace kv
