// The reset-password dialog and what the change-password dialog takes from it.
#include "basedata/uFmResetPass.h"

#include "core/SysUtils.h"
#include "core/Velm.Prog.h"
#include "core/velm.MsgBox.h"

#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kv {

namespace {

// Takes a new password twice and accepts only when the two texts are equal. The constructor first
// makes an empty form and the buttons, then fills the form through AddPassEdit, which a derived
// dialog can call again to put another edit above these. Each edit made there sends its events
// through the dialog's eventFilter, which empties it on focus. Enter in the repeat edit and a
// click on OK both end in acChangOk. The dialog stores nothing itself; the texts stay in the
// public edits.
QString ApplicationTitle() {
    IProgram* prog = GetProgram();
    return prog ? prog->Get_ProgramName() : QGuiApplication::applicationDisplayName();
}

} // namespace

TFmResetPass::TFmResetPass(QWidget* Parent) : QDialog(Parent) {
    setObjectName(u"FmResetPass"_qs);
    setWindowTitle(Format(u"密码修改-%s", {ApplicationTitle()}));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* image = new QLabel(this);
    image->setObjectName(u"Image1"_qs);
    image->setPixmap(style()->standardIcon(QStyle::SP_DialogYesButton).pixmap(32, 32));
    image->setAlignment(Qt::AlignTop);
    top->addWidget(image);
    FForm = new QFormLayout;
    top->addLayout(FForm, 1);
    outer->addLayout(top);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtOk = new QPushButton(u"确定"_qs, this);
    BtOk->setObjectName(u"BtOk"_qs);
    BtCancel = new QPushButton(u"取消(&C)"_qs, this);
    BtCancel->setObjectName(u"BtCancel"_qs);
    // Only Enter in the repeat edit stands for OK.
    for (QPushButton* button : {BtOk, BtCancel}) {
        // A push button in a QDialog is auto-default from the start, so without this Enter in the
        // new-password edit would press a button before the repeat is typed.
        button->setAutoDefault(false);
        button->setDefault(false);
        buttons->addWidget(button);
    }
    outer->addLayout(buttons);

    EPassWrd = AddPassEdit(u"EPassWrd"_qs, u"新密码(&N)"_qs);
    ERptPassWrd = AddPassEdit(u"ERptPassWrd"_qs, u"重复密码(&R)"_qs);
    // click() emits clicked, so Enter runs the same comparison as the mouse.
    connect(ERptPassWrd, &QLineEdit::returnPressed, BtOk, &QPushButton::click);
    connect(BtOk, &QPushButton::clicked, this, [this] { acChangOk(); });
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(320);
}

QLineEdit* TFmResetPass::AddPassEdit(const QString& Name, const QString& Caption, int Row) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(Name);
    edit->setEchoMode(QLineEdit::Password);
    edit->installEventFilter(this);
    auto* label = new QLabel(Caption, this);
    label->setBuddy(edit);
    // The default Row of -1 appends. The change dialog passes 0, which puts its old password above
    // the two rows already there.
    if (Row < 0)
        FForm->addRow(label, edit);
    else
        FForm->insertRow(Row, label, edit);
    return edit;
}

bool TFmResetPass::eventFilter(QObject* Watched, QEvent* Event) {
    // FocusIn also comes when the window becomes active again, so a text typed before switching
    // away is emptied too.
    if (Event->type() == QEvent::FocusIn)
        if (auto* edit = qobject_cast<QLineEdit*>(Watched)) edit->clear();
    return QDialog::eventFilter(Watched, Event);
}

void TFmResetPass::acChangOk() {
    // Two empty texts are equal as well and reach accept().
    if (EPassWrd->text() != ERptPassWrd->text()) {
        TMsgBox{u"密码修改"_qs, u"密码不一致,请重新输入"_qs}.Warning();
        return;
    }
    accept();
}

} // namespace kv
