// The link-man frame's controls and its number button.
#include "basedata/B.LinkMan.Frm.h"

#include "basedata/B.Cust.Frm.h"

#include "core/UIService.h"
#include "core/Velm.Fonts.h"
#include "elements/Sql.Voucher.Func.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

// Builds the link man's controls in a frame of fixed size: a grid of two caption and control pairs
// per row, with the comments below taking the remaining height. The controls have the frame as
// parent, so they go with it. The number button runs SetSN, which relies on the connection in
// BackBuff; the constructor does not set it, so the buffer must be filled before the button is
// pressed.
TFrmLinkMan::TFrmLinkMan(QWidget* Parent) : QWidget(Parent) {
    setFixedSize(640, 391);
    setFont(ProgramFont(u"宋体"_qs, 9));

    AcSetSN = new QAction(u"客户编号>>"_qs, this);
    connect(AcSetSN, &QAction::triggered, this, Guarded([this] { SetSN(); }));
    LCustSN = NewFlatActionButton(AcSetSN, this);
    // Set after the button is made, so that this shorter caption replaces the one taken from the
    // action.
    LCustSN->setText(u"编号>>  "_qs);

    ECatalogKey = new QComboBox(this);
    ECatalogKey->setEditable(true);
    ECatalogKey->addItems({u"法人"_qs, u"高管"_qs, u"中管"_qs, u"营销"_qs, u"信管"_qs, u"财务"_qs, u"内勤"_qs,
                           u"售后"_qs, u"生产"_qs, u"朋友"_qs, u"重要"_qs});
    // The inner line edit exists only once the box is editable, so setEditable has to come before
    // this.
    ECatalogKey->lineEdit()->setMaxLength(50);
    // Adding items to an empty box selects the first one; -1 undoes that, so a new link man does
    // not start with a department nobody chose.
    ECatalogKey->setCurrentIndex(-1);

    auto* grid = new QGridLayout;
    grid->addWidget(LCustSN, 0, 0);
    grid->addWidget(ESN = NewFrameEdit(this), 0, 1);
    // Col counts pairs, not grid columns: Col 1 puts the label in column 2 and the control in
    // column 3. Row 0, Col 0 is filled by hand above, because its caption is the number button.
    auto cell = [&](int Row, int Col, QWidget* Label, QWidget* Control) {
        grid->addWidget(Label, Row, Col * 2);
        grid->addWidget(Control, Row, Col * 2 + 1);
    };
    auto label = [this](const QString& Text) { return new QLabel(Text, this); };
    cell(0, 1, label(u"姓名"_qs), ELinkName = NewFrameEdit(this));
    cell(1, 0, label(u"部门"_qs), ECatalogKey);
    cell(1, 1, label(u"移动电话"_qs), EMobile = NewFrameEdit(this));
    cell(2, 0, label(u"办公电话"_qs), EPhone = NewFrameEdit(this));
    cell(2, 1, label(u"邮件"_qs), EEmail = NewFrameEdit(this));
    cell(3, 0, label(u"QQ号码"_qs), EQQ = NewFrameEdit(this));
    cell(3, 1, label(u"地址"_qs), EAddress = NewFrameEdit(this));
    auto* zip = new QToolButton(this);
    zip->setText(u"邮编...   "_qs);
    zip->setAutoRaise(true);
    // Keeps the button out of the tab order, so Tab goes from edit to edit.
    zip->setFocusPolicy(Qt::NoFocus);
    cell(4, 0, zip, EZIP = NewFrameEdit(this));
    cell(4, 1, label(u"身份证号码"_qs), EIDCard = NewFrameEdit(this));

    EComments = new QPlainTextEdit(this);
    auto* comments = new QHBoxLayout;
    comments->addWidget(label(u"备注"_qs), 0, Qt::AlignTop);
    comments->addWidget(EComments, 1);

    auto* all = new QVBoxLayout(this);
    // The grid was made without a parent; adding it here hands it to the frame's main layout.
    all->addLayout(grid);
    all->addLayout(comments, 1);
}

void TFrmLinkMan::SetSN() {
    // Replaces whatever the number edit holds with a plain next number for ELinkMan. Only the edit
    // changes here; the element gets the number when Save reads the edit.
    ESN->setText(TDbBaseElementFunc{u"SerialCode"_qs, u"ELinkMan"_qs, BackBuff.DataConn}.CreateNumberSN());
}

} // namespace kv
