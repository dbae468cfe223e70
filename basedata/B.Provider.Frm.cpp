// The provider frame's controls and its number button.
#include "basedata/B.Provider.Frm.h"

#include "basedata/B.Cust.Frm.h"

#include "Core.UI/Mneyedit.h"
#include "core/UIService.h"
#include "core/Velm.Fonts.h"
#include "elements/Sql.Voucher.Func.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

// Builds the provider's fixed-size editing page and puts a new number into it on request. The
// fields sit in a grid of label and control pairs, with the identifier group and the comments
// stacked below. AccountBook and BackBuff are set from outside by the edit context's Fill, and the
// two buttons read them only when clicked, so Fill has to run before the user can press them.
TFrmProvider::TFrmProvider(QWidget* Parent) : QWidget(Parent) {
    setFixedSize(640, 391);
    setFont(ProgramFont(u"宋体"_qs, 9));

    AcSetSN = new QAction(u"编号>>   "_qs, this);
    connect(AcSetSN, &QAction::triggered, this, Guarded([this] { SetSN(); }));
    LCustSN = NewFlatActionButton(AcSetSN, this);

    auto* grid = new QGridLayout;
    btnRule = NewSNRuleButton(this);
    PpmHold = new QMenu(this);
    // The lambda captures the frame, not the book, so it uses whatever AccountBook holds at the
    // click. The rule name must match the one in SetSN, or the menu would deal with a different
    // rule from the one that makes the number.
    connect(btnRule, &QToolButton::clicked, this,
            Guarded([this] { PopupSNRuleMenu(PpmHold, btnRule, AccountBook, u"TProviderElement"_qs); }));
    grid->addWidget(LCustSN, 0, 0);
    auto* number = new QHBoxLayout;
    number->addWidget(ESerialCode = NewFrameEdit(this), 1);
    number->addWidget(btnRule);
    grid->addLayout(number, 0, 1);
    // Each logical column takes two grid columns, the label and then the control: cell(3, 1, ...)
    // puts its label in grid column 2 and its control in column 3 of row 3.
    auto cell = [&](int Row, int Col, const QString& Label, QWidget* Control) {
        grid->addWidget(new QLabel(Label, this), Row, Col * 2);
        grid->addWidget(Control, Row, Col * 2 + 1);
    };
    EPayAble = new TMoneyEdit(this);
    EPayAble->SetShowMoneyUnit(true);
    cell(0, 1, u"期初应付"_qs, EPayAble);
    cell(1, 0, u"供货商名称"_qs, EProviderName = NewFrameEdit(this));
    cell(1, 1, u"代表人"_qs, ESpokesman_Name = NewFrameEdit(this));
    cell(2, 0, u"电话"_qs, EPhone = NewFrameEdit(this));
    cell(2, 1, u"传真"_qs, EFax = NewFrameEdit(this));
    cell(3, 0, u"地址"_qs, EAddress = NewFrameEdit(this));
    cell(3, 1, u"邮编"_qs, EMailCode = NewFrameEdit(this));
    cell(4, 0, u"邮件"_qs, EEmail = NewFrameEdit(this));
    cell(4, 1, u"开户行"_qs, EBankofdeposit = NewFrameEdit(this));
    cell(5, 0, u"账号"_qs, EAccount = NewFrameEdit(this));
    cell(5, 1, u"税号"_qs, ETaxCode = NewFrameEdit(this));
    cell(6, 0, u"订货服务器"_qs, EAccountServerURL = NewFrameEdit(this));
    EisAgent = new QCheckBox(u"我方为该供货商备案客户"_qs, this);
    // Only the starting state; Fill sets the box again from the provider's identifier.
    EisAgent->setChecked(true);
    grid->addWidget(EisAgent, 6, 2, 1, 2);

    GAgent = new QGroupBox(u"我是该供货商备案客户"_qs, this);
    auto* agent = new QHBoxLayout(GAgent);
    agent->addWidget(new QLabel(u"备案标识ID"_qs, GAgent));
    EFactorIIDInProvider = new QLineEdit(GAgent);
    // After C++ escaping the mask holds \{ and \}, which make the braces literal. Each n takes a
    // letter or digit but may stay blank, and blanks show as underscores. The mask does not insist
    // on hexadecimal digits, so Save still has to parse the text.
    EFactorIIDInProvider->setInputMask(u"\\{nnnnnnnn-nnnn-nnnn-nnnn-nnnnnnnnnnnn\\};_"_qs);
    // 32 digits, 4 hyphens and 2 braces make 38.
    EFactorIIDInProvider->setMaxLength(38);
    agent->addWidget(EFactorIIDInProvider);
    // Hidden, but still in use: Fill and Save carry the identifier through this group's field.
    GAgent->hide();

    EComments = new QPlainTextEdit(this);
    auto* comments = new QHBoxLayout;
    comments->addWidget(new QLabel(u"备注"_qs, this), 0, Qt::AlignTop);
    comments->addWidget(EComments, 1);

    auto* all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addWidget(GAgent);
    all->addLayout(comments, 1);
}

void TFrmProvider::SetSN() {
    // This changes only the text in the field; the element gets the number when Save runs.
    ESerialCode->setText(NextRuledSN({u"SerialCode"_qs, u"EProvider"_qs, BackBuff.DataConn}, u"TProviderElement"_qs));
}

} // namespace kv
