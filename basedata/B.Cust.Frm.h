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
class QPlainTextEdit;
class QTabWidget;
class QToolButton;

namespace kv {

class TIntEdit;
class TMoneyEdit;

// A flat tool button showing the action, as the frames' number buttons are drawn.
QToolButton* NewFlatActionButton(QAction* Action, QWidget* Parent);
// A one-line edit of at most MaxLength characters.
QLineEdit* NewFrameEdit(QWidget* Parent, int MaxLength = 50);

class TFrmCust : public QWidget {
    Q_OBJECT

public:
    explicit TFrmCust(QWidget* Parent = nullptr);

    Ref<ISqlAccountBookElement> AccountBook;
    TCustBuff BackBuff; // the customer as read, with its connection, for the number button

    QAction* AcSetSN;
    QToolButton* LCustSN;
    QLineEdit* ESerialCode;
    TMoneyEdit* EInitReceiveAble;
    QTabWidget* ECust_Type;
    QLineEdit *ECust_Name1, *ECust_Phone1, *ECust_Address1, *ECust_ZIP1, *EIDCard, *EEmail;
    QLineEdit *ECust_Name2, *ELinkManName, *ECust_Phone2, *ECust_Address2, *ECust_ZIP2, *EFax, *EHomePage;
    QLineEdit *EBankofdeposit, *EAccount, *ETaxCode;
    QButtonGroup* EPriceStyle;
    TIntEdit *EPriceRate1, *EPriceRate2, *EPriceRate3;
    QPlainTextEdit* EComments;

    // The number button: the next plain number of ECust.
    void SetSN();
};

} // namespace kv
