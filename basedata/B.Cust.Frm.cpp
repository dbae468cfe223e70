// The customer frame's controls and its number button.
#include "basedata/B.Cust.Frm.h"

#include "basedata/Orvane.BaseSNRule.Fm.h"

#include "Core.UI/Mneyedit.h"
#include "Core.UI/uIntEdit.h"
#include "core/UIService.h"
#include "core/Velm.Fonts.h"
#include "core/Velm.Prog.h"
#include "elements/Sql.Voucher.Func.h"

#include <QAction>
#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

// Builds the customer frame and wires its number button and number-rule menu. The constructor only
// lays out controls and connects them; the clicks come later and read AccountBook and BackBuff,
// which the edit context's Fill supplies. The helpers before the constructor get parent, class
// name, book and number source as arguments, so they are not tied to customers. Button ids and tab
// positions set here are the values that Fill and Save exchange with the customer's data.
QToolButton* NewFlatActionButton(QAction* Action, QWidget* Parent) {
    auto* button = new QToolButton(Parent);
    button->setDefaultAction(Action);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLineEdit* NewFrameEdit(QWidget* Parent, int MaxLength) {
    auto* edit = new QLineEdit(Parent);
    edit->setMaxLength(MaxLength);
    return edit;
}

QToolButton* NewSNRuleButton(QWidget* Parent) {
    auto* button = new QToolButton(Parent);
    button->setObjectName(u"btnRule"_qs);
    button->setText(u"︾"_qs);
    button->setAutoRaise(true);
    return button;
}

QString NextRuledSN(TDbBaseElementFunc Numbers, const QString& ClassName) {
    QString prefix;
    int style = 0;
    // A rule for the class supplies prefix and style through the reference arguments; without one,
    // both are ignored and CreateNumberSN makes the number.
    return GetProgram()->Get_Option()->GetAutoSNRule(ClassName, prefix, style) ? Numbers.CreateSN(prefix, style)
                                                                              : Numbers.CreateNumberSN();
}

void PopupSNRuleMenu(QMenu* Menu, QToolButton* Button, const Ref<ISqlAccountBookElement>& Book,
                     const QString& ClassName) {
    // The menu outlives a single click and is filled again each time. clear() also deletes the
    // actions that the menu owns, and their connections go with them, so entries do not pile up.
    Menu->clear();
    Menu->addSeparator();
    QAction* rule = Menu->addAction(u"编号自动生成规则"_qs);
    // Book and ClassName are captured by value, so the handler does not depend on this function's
    // reference arguments still being there when it runs.
    QObject::connect(rule, &QAction::triggered, Menu,
                     Guarded([Book, ClassName] { TOVEventBuilder{Book}.EditAutoSNRule(ClassName); }));
    // The point (0, height) is the button's lower left corner, so the menu opens just below it.
    UIService().PopupMenu(*Menu, Button->mapToGlobal(QPoint(0, Button->height())));
}

namespace {

TIntEdit* NewRateEdit(QWidget* Parent, int Min, int Max, int Default) {
    auto* edit = new TIntEdit(Parent);
    // Save reads these limits back through MinValue and MaxValue to bound the stored rate, so a
    // change here also changes which rates can be saved.
    edit->SetMinValue(Min);
    edit->SetMaxValue(Max);
    edit->SetValue(Default);
    edit->setFixedWidth(60);
    return edit;
}

} // namespace

TFrmCust::TFrmCust(QWidget* Parent) : QWidget(Parent) {
    setFixedSize(640, 391);
    setFont(ProgramFont(u"宋体"_qs, 9));

    AcSetSN = new QAction(u"客户编号>>"_qs, this);
    connect(AcSetSN, &QAction::triggered, this, Guarded([this] { SetSN(); }));
    // The button takes its text and its click from the action, so caption and handler are changed
    // at AcSetSN alone. The helper also gives it no keyboard focus, which leaves the focus in the
    // edit being typed in.
    LCustSN = NewFlatActionButton(AcSetSN, this);
    ESerialCode = NewFrameEdit(this);
    EInitReceiveAble = new TMoneyEdit(this);
    EInitReceiveAble->SetShowMoneyUnit(true);

    btnRule = NewSNRuleButton(this);
    PpmHold = new QMenu(this);
    // AccountBook is read through this at the time of the click. A copy captured here would be
    // taken before Fill has set the book.
    connect(btnRule, &QToolButton::clicked, this,
            Guarded([this] { PopupSNRuleMenu(PpmHold, btnRule, AccountBook, u"TCustElement"_qs); }));

    auto* top = new QHBoxLayout;
    top->addWidget(LCustSN);
    top->addWidget(ESerialCode, 1);
    top->addWidget(btnRule);
    top->addSpacing(16);
    top->addWidget(new QLabel(u"期初应收"_qs, this));
    top->addWidget(EInitReceiveAble, 1);

    ECust_Type = new QTabWidget(this);
    ECust_Type->setDocumentMode(true);
    // Created without a parent: addTab below moves the page into the tab widget, which then owns
    // it and the edits on it.
    auto* personal = new QWidget;
    auto* p = new QFormLayout(personal);
    p->addRow(u"姓名"_qs, ECust_Name1 = NewFrameEdit(personal));
    p->addRow(u"电话"_qs, ECust_Phone1 = NewFrameEdit(personal));
    p->addRow(u"地址"_qs, ECust_Address1 = NewFrameEdit(personal));
    p->addRow(u"邮编"_qs, ECust_ZIP1 = NewFrameEdit(personal));
    p->addRow(u"身份证号"_qs, EIDCard = NewFrameEdit(personal));
    p->addRow(u"邮件"_qs, EEmail = NewFrameEdit(personal));
    auto* company = new QWidget;
    auto* c = new QGridLayout(company);
    // A cell is a label and an edit side by side, so Col covers the grid columns Col * 2 and Col *
    // 2 + 1: Col 1 puts its label in column 2 and its edit in column 3. Edit is a reference to the
    // member pointer, so the new control is stored in the frame.
    auto row = [&](int Row, int Col, const QString& Label, QLineEdit*& Edit) {
        Edit = NewFrameEdit(company);
        c->addWidget(new QLabel(Label, company), Row, Col * 2);
        c->addWidget(Edit, Row, Col * 2 + 1);
    };
    row(0, 0, u"单位名称"_qs, ECust_Name2);
    row(0, 1, u"负责人"_qs, ELinkManName);
    row(1, 0, u"联系电话"_qs, ECust_Phone2);
    row(1, 1, u"传真"_qs, EFax);
    row(2, 0, u"地址"_qs, ECust_Address2);
    row(2, 1, u"邮编"_qs, ECust_ZIP2);
    row(3, 0, u"网址"_qs, EHomePage);
    row(3, 1, u"开户行"_qs, EBankofdeposit);
    row(4, 0, u"账号"_qs, EAccount);
    row(4, 1, u"税号"_qs, ETaxCode);
    // The order of the two tabs is a rule: Fill and Save take index 0 for a person and index 1 for
    // a company.
    ECust_Type->addTab(personal, u"个人用户"_qs);
    ECust_Type->addTab(company, u"企业用户"_qs);

    auto* policy = new QGroupBox(u"客户的价格政策"_qs, this);
    auto* g = new QGridLayout(policy);
    EPriceStyle = new QButtonGroup(policy);
    EPriceRate1 = NewRateEdit(policy, 10, 200, 100);
    // The rates are percentages. The markup on cost starts at 100, so this box cannot ask for less
    // than cost, while the other two go down to 10.
    EPriceRate2 = NewRateEdit(policy, 100, 300, 120);
    EPriceRate3 = NewRateEdit(policy, 10, 200, 100);
    const QString items[] = {u"价格=对该客户最近销价"_qs, u"价格=零售价*折扣率"_qs, u"价格=成本价*加价率"_qs,
                             u"价格=批发价*加价率"_qs};
    TIntEdit* rates[] = {nullptr, EPriceRate1, EPriceRate2, EPriceRate3};
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(items[i], policy);
        // The id is the number Save stores as PriceStyle and Fill looks up again, so the order of
        // items and rates must stay as it is. For example, id 2 is the cost price with its markup,
        // and its rate is in EPriceRate2.
        EPriceStyle->addButton(radio, i);
        g->addWidget(radio, i, 0);
        // Style 0 takes the customer's latest price and has no rate, hence the null at the head of
        // the array.
        if (rates[i]) {
            g->addWidget(rates[i], i, 1);
            g->addWidget(new QLabel(u"%"_qs, policy), i, 2);
        }
    }
    // One button is checked from the start. The group is exclusive by default in Qt, so choosing
    // another style releases this one.
    EPriceStyle->button(0)->setChecked(true);

    EComments = new QPlainTextEdit(this);
    auto* comments = new QHBoxLayout;
    comments->addWidget(new QLabel(u"备注"_qs, this), 0, Qt::AlignTop);
    comments->addWidget(EComments, 1);

    auto* lower = new QHBoxLayout;
    lower->addWidget(policy);
    lower->addLayout(comments, 1);

    // Given the frame as parent, this layout becomes the frame's own; the nested layouts join it
    // through addLayout.
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(ECust_Type, 1);
    all->addLayout(lower);

    setTabOrder(ESerialCode, EInitReceiveAble);
}

void TFrmCust::SetSN() {
    // The new number replaces whatever the box holds. It is sought in the column SerialCode of
    // ECust over the connection in BackBuff, and the rule is looked up under the same class name
    // that the rule menu edits.
    ESerialCode->setText(NextRuledSN({u"SerialCode"_qs, u"ECust"_qs, BackBuff.DataConn}, u"TCustElement"_qs));
}

} // namespace kv
