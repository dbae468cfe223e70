// The provider's editing frame: one page of fields with the number button, the opening
// payable, the order server and the comments. The identifier at the provider sits in a group
// that stays hidden, so the user sees only the check box that tells whether one is set.
#pragma once

#include "product/Kv.AccountBook.Buff.h"

#include "accountbook/Velm.AccountBook.def.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolButton;

namespace kv {

class TMoneyEdit;

class TFrmProvider : public QWidget {
    Q_OBJECT

public:
    explicit TFrmProvider(QWidget* Parent = nullptr);

    Ref<ISqlAccountBookElement> AccountBook;
    TProviderBuff BackBuff; // the provider as read, with its connection, for the number button

    QAction* AcSetSN;
    QToolButton* LCustSN;
    QToolButton* btnRule;
    QMenu* PpmHold;
    QLineEdit *ESerialCode, *EProviderName, *ESpokesman_Name, *EAddress, *EMailCode, *EPhone, *EFax, *EEmail;
    TMoneyEdit* EPayAble;
    QLineEdit *EBankofdeposit, *EAccount, *ETaxCode, *EAccountServerURL;
    QCheckBox* EisAgent;
    QGroupBox* GAgent;
    QLineEdit* EFactorIIDInProvider;
    QPlainTextEdit* EComments;

    // The number button: the next number of EProvider, by the rule of "TProviderElement" when
    // there is one.
    void SetSN();
};

} // namespace kv
