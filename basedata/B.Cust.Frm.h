// The customer's editing frame: number with its button, opening receivable, a page of
// personal and a page of enterprise fields, the price policy with its three rates, and the
// comments. The frame only holds the controls; its edit context fills and reads them.
#pragma once

#include "product/Kv.AccountBook.Buff.h"

#include "accountbook/Velm.AccountBook.def.h"

#include <QWidget>

class QAction;
class QButtonGroup;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;

namespace kv {

class TIntEdit;
class TMoneyEdit;
struct TDbBaseElementFunc;

// A flat tool button showing the action, as the frames' number buttons are drawn.
QToolButton* NewFlatActionButton(QAction* Action, QWidget* Parent);
// A one-line edit of at most MaxLength characters.
QLineEdit* NewFrameEdit(QWidget* Parent, int MaxLength = 50);
// The flat button "︾" that opens a frame's number-rule menu.
QToolButton* NewSNRuleButton(QWidget* Parent);
// The next number of the column: by the automatic number rule stored for the element class
// name, else the plain next number.
QString NextRuledSN(TDbBaseElementFunc Numbers, const QString& ClassName);
// Fills Menu with "-" and "编号自动生成规则" (the rule dialog for the class name) and pops it up
// at the button's lower left corner.
void PopupSNRuleMenu(QMenu* Menu, QToolButton* Button, const Ref<ISqlAccountBookElement>& Book,
                     const QString& ClassName);

class TFrmCust : public QWidget {
    Q_OBJECT

public:
    explicit TFrmCust(QWidget* Parent = nullptr);

    Ref<ISqlAccountBookElement> AccountBook;
    TCustBuff BackBuff; // the customer as read, with its connection, for the number button

    QAction* AcSetSN;
    QToolButton* LCustSN;
    QLineEdit* ESerialCode;
    QToolButton* btnRule;
    QMenu* PpmHold;
    TMoneyEdit* EInitReceiveAble;
    QTabWidget* ECust_Type;
    QLineEdit *ECust_Name1, *ECust_Phone1, *ECust_Address1, *ECust_ZIP1, *EIDCard, *EEmail;
    QLineEdit *ECust_Name2, *ELinkManName, *ECust_Phone2, *ECust_Address2, *ECust_ZIP2, *EFax, *EHomePage;
    QLineEdit *EBankofdeposit, *EAccount, *ETaxCode;
    QButtonGroup* EPriceStyle;
    TIntEdit *EPriceRate1, *EPriceRate2, *EPriceRate3;
    QPlainTextEdit* EComments;

    // The number button: the next number of ECust, by the rule of "TCustElement" when there
    // is one.
    void SetSN();
};

} // namespace kv
