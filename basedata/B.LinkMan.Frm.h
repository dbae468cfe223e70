// The link man's editing frame: number with its button, name, department, phones, chat
// account, e-mail, address, postcode, identity card and comments.
#pragma once

#include "product/Kv.AccountBook.Buff.h"

#include <QWidget>

class QAction;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace kv {

class TFrmLinkMan : public QWidget {
    Q_OBJECT

public:
    explicit TFrmLinkMan(QWidget* Parent = nullptr);

    TLinkManBuff BackBuff; // the link man as read, with its connection, for the number button

    QAction* AcSetSN;
    QToolButton* LCustSN;
    QLineEdit *ESN, *ELinkName;
    QComboBox* ECatalogKey;
    QLineEdit *EMobile, *EPhone, *EEmail, *EQQ, *EAddress, *EZIP, *EIDCard;
    QPlainTextEdit* EComments;

    // The number button: the next plain number of ELinkMan.
    void SetSN();
};

} // namespace kv
