// The login dialog and its account-book choices: the open dialog that checks the chosen file,
// the recent account books, and the states of the options panel and the password box.
#include "accountbook/JetJLD.FmLogin.h"

#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.Prog.h"
#include "core/Velm.ResDLL.h"
#include "core/Velm.UNcParser.h"
#include "core/velm.MsgBox.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace kv {

namespace {

// Lets the user pick an account book and enter a name and password, and keeps the choice for the
// caller without logging in. A book comes from a file, through an open dialog that accepts a file
// only once the driver has opened it, or from a shortcut among the program's recent books. Both
// ways end in TakeChosen, which asks the driver whether the book is its type, and then in
// SetAccountBook, which switches the OK button and refills the user list. The show, hide and focus
// handlers share FKeepPassword, which decides when the password box is emptied.
QString ProgramName() {
    IProgram* prog = GetProgram();
    return prog ? prog->Get_ProgramName() : QGuiApplication::applicationDisplayName();
}

// The dialog's message with the driver's reason: the reason alone when it already says the
// message, else both on two lines.
QString WithReason(const QString& Text, const QString& Reason) {
    // Without this case an empty reason would leave the message with a trailing line break.
    if (Reason.isEmpty()) return Text;
    if (Reason.contains(Text)) return Reason;
    return Text + QStringLiteral("\r\n") + Reason;
}

} // namespace

// ---- TFmOpenAccountBookFile ----

TFmOpenAccountBookFile::TFmOpenAccountBookFile(IUncDriver* Driver, QWidget* parent)
    : QFileDialog(parent), FDriver(Driver) {
    Q_ASSERT(Driver);
    setObjectName(QStringLiteral("OpenDialog1"));
    setWindowTitle(QStringLiteral("打开"));
    // Set ahead of the other properties, as Qt asks for this option. Qt's own widget dialog runs
    // the accept() override while still open, which a refused file depends on.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);
    // A name typed without a dot gets this suffix: "book" is looked up as "book.wdb".
    setDefaultSuffix(QStringLiteral("wdb"));
    setNameFilters({QStringLiteral("数据库(*.wdb)"), QStringLiteral("所有文件(*.*)")});
}

void TFmOpenAccountBookFile::accept() {
    const QStringList files = selectedFiles();
    // A folder is entered, not chosen.
    if (files.size() != 1 || QFileInfo(files.first()).isDir()) {
        QFileDialog::accept();
        return;
    }
    // Set only after OpenUNC has returned, so if the driver raises, it is still false and the
    // dialog is not accepted.
    bool opened = false;
    Guard([&] {
        IProgram* prog = GetProgram();
        // The local reference keeps the callback alive while OpenUNC works with the raw pointer;
        // without a program the driver gets null.
        Ref<IProgressTaskCallback> callback = prog ? prog->NewWindowProgressCallback() : nullptr;
        QString reason;
        // Every try overwrites Info, so a refused file also drops the book of an earlier try.
        Info = FDriver->OpenUNC(TUncParser::FormatUNC(files.first(), ct_JET4), callback.get(), reason);
        opened = bool(Info);
        if (!opened)
            TMsgBox{QStringLiteral("文件类型错误"),
                    WithReason(QStringLiteral("该文件不是帐套文件或帐套文件版本不正确"), reason)}
                .Warning();
    });
    if (opened) QFileDialog::accept();
}

// ---- TFmJetJLDLogin ----

TFmJetJLDLogin::TFmJetJLDLogin(IUncDriver* Driver, QWidget* parent)
    : QDialog(parent), ProgImage(new QLabel(this)), EUserName(new QComboBox(this)),
      EPassWrd(new QLineEdit(this)), PlMore(new QWidget(this)),
      AcSelectAccountBook(new QAction(QStringLiteral("帐套(&Z)..."), this)),
      SbSelectAccountBook(new QToolButton(PlMore)), EAccoutBook(new QLineEdit(PlMore)),
      RadioButton1(new QRadioButton(QStringLiteral("从帐套目录中选择"), PlMore)),
      RFromFolder(new QRadioButton(QStringLiteral("从文件夹中选择"), PlMore)),
      BtOk(new QPushButton(QStringLiteral("确定"), this)),
      BtCancel(new QPushButton(QStringLiteral("取消"), this)),
      AcOption(new QAction(QStringLiteral("选项(&O)>>"), this)), Button1(new QToolButton(this)),
      FDriver(Driver) {
    // Members are created in the header's declaration order, so PlMore has to stay declared ahead
    // of the controls that take it as parent.
    Q_ASSERT(Driver);
    setWindowTitle(QStringLiteral("登录"));
    setFixedSize(409, 298);

    ProgImage->setObjectName(QStringLiteral("ProgImage"));
    ProgImage->setGeometry(0, 0, 409, 95);
    ProgImage->setScaledContents(true);
    IProgram* prog = GetProgram();
    QImage logo = prog ? prog->LoadResBitmap(QStringLiteral("ProgLogo")) : QImage();
    // Used when there is no program or it has no such picture.
    if (logo.isNull()) logo = TResDll{ResLibraryFileName.toString()}.LoadBitmap(QStringLiteral("ProgLogo"));
    ProgImage->setPixmap(QPixmap::fromImage(logo));

    auto* userLabel = new QLabel(QStringLiteral("用户名(&U)"), this);
    userLabel->setGeometry(48, 113, 75, 17);
    userLabel->setBuddy(EUserName);
    EUserName->setObjectName(QStringLiteral("EUserName"));
    EUserName->setGeometry(128, 110, 230, 22);
    EUserName->setEditable(true);
    EUserName->setEditText(QStringLiteral("Administrator"));

    auto* passLabel = new QLabel(QStringLiteral("密码(&P)"), this);
    passLabel->setGeometry(48, 143, 75, 17);
    passLabel->setBuddy(EPassWrd);
    EPassWrd->setObjectName(QStringLiteral("EPassWrd"));
    EPassWrd->setGeometry(128, 140, 230, 22);
    EPassWrd->setEchoMode(QLineEdit::Password);
    EPassWrd->setText(QStringLiteral("739215"));
    EPassWrd->installEventFilter(this);

    PlMore->setObjectName(QStringLiteral("PlMore"));
    PlMore->setGeometry(0, 172, 409, 80);
    AcSelectAccountBook->setObjectName(QStringLiteral("AcSelectAccountBook"));
    SbSelectAccountBook->setDefaultAction(AcSelectAccountBook);
    SbSelectAccountBook->setGeometry(12, 6, 100, 24);
    EAccoutBook->setObjectName(QStringLiteral("EAccoutBook"));
    EAccoutBook->setGeometry(120, 7, 270, 22);
    EAccoutBook->setReadOnly(true);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setGeometry(120, 40, 140, 20);
    // Both radio buttons have PlMore as parent, which makes them exclusive; recent books are the
    // default source.
    RadioButton1->setChecked(true);
    RFromFolder->setObjectName(QStringLiteral("RFromFolder"));
    RFromFolder->setGeometry(265, 40, 140, 20);

    BtOk->setObjectName(QStringLiteral("BtOk"));
    BtOk->setDefault(true);
    BtOk->setEnabled(false);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    AcOption->setObjectName(QStringLiteral("AcOption"));
    AcOption->setCheckable(true);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefaultAction(AcOption);

    // Both heights are measured while the form has its full size: 298 and 80, which gives 218 for
    // the folded form.
    FullHeight = height();
    OptionHeight = PlMore->height();
    PlaceButtons();

    connect(BtOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);
    // triggered comes from a click or trigger(), not from setChecked(), so checking the action in
    // code alone does not move the panel.
    connect(AcOption, &QAction::triggered, this, Guarded([this](bool checked) { AcOptionExecute(checked); }));
    connect(AcSelectAccountBook, &QAction::triggered, this,
            Guarded([this] { AcSelectAccountBookExecute(); }));
}

void TFmJetJLDLogin::SetAccountBook(const Ref<IAccountBookInfoElement>& Info) {
    FAccountBook = Info;
    EAccoutBook->setText(Info ? Info->Caption() : QString());
    BtOk->setEnabled(bool(Info));
    // Clearing the book leaves the user names and the typed name as they are.
    if (!Info) return;
    // Saved because clear() empties the edit text and addItems() then selects the first user.
    // Restoring it keeps the typed name even when no users come back or it is not among them.
    const QString typed = EUserName->currentText();
    QStringList users;
    Info->Get_UserList(users);
    EUserName->clear();
    EUserName->addItems(users);
    EUserName->setEditText(typed);
}

void TFmJetJLDLogin::AcSelectAccountBookExecute() {
    if (RFromFolder->isChecked())
        SelectFromFile();
    else
        SelectFromRecent();
}

void TFmJetJLDLogin::SelectFromFile() {
    TFmOpenAccountBookFile dialog(FDriver, this);
    // A cancelled dialog returns here and leaves the current book in place.
    if (UIService().ExecDialog(dialog) != QDialog::Accepted || !dialog.Info) return;
    TakeChosen(dialog.Info, dialog.selectedFiles().value(0));
}

void TFmJetJLDLogin::SelectFromRecent() {
    IProgram* prog = GetProgram();
    if (!prog) return;
    Ref<IInterfaceList> recent = prog->Get_RecentAccountBooks();
    Ref<IInterface> range = prog->NewSelectedRangeOfDetail(recent.get(), nullptr);
    Ref<IShortCutElement> shortCut = Supports<IShortCutElement>(prog->SelectElement(range.get(), QString()));
    // No shortcut picked also leaves the current book alone, unlike a shortcut whose link gives no
    // account book: that reaches TakeChosen as null and clears it.
    if (!shortCut) return;
    TakeChosen(Supports<IAccountBookInfoElement>(shortCut->QueryLinkElement()), shortCut->Caption());
}

void TFmJetJLDLogin::TakeChosen(const Ref<IAccountBookInfoElement>& Info, const QString& What) {
    // The null test comes first, so the driver is asked only about a real book.
    if (Info && FDriver->IsMyAccountBookType(Info.get())) {
        SetAccountBook(Info);
        setWindowTitle(Format(u"登录-%s-%s", {Info->Caption(), ProgramName()}));
        return;
    }
    // Cleared before the box opens: a failed choice also drops the book chosen earlier, and OK is
    // disabled while the error is showing.
    SetAccountBook({});
    TMsgBox{QStringLiteral("帐套错误"), Format(u"无法解析帐套 %s", {What})}.Error();
    setWindowTitle(Format(u"登录-%s-%s", {QString(), ProgramName()}));
}

void TFmJetJLDLogin::AcOptionExecute(bool Checked) {
    PlMore->setVisible(Checked);
    AcOption->setText(Checked ? QStringLiteral("选项(&O)<<") : QStringLiteral("选项(&O)>>"));
    setFixedHeight(Checked ? FullHeight : FullHeight - OptionHeight);
    // Has to follow the height change, because the button row is computed from the current height.
    PlaceButtons();
}

void TFmJetJLDLogin::PlaceButtons() {
    // The row sits 36 above the bottom edge: at 262 in the full form, below the panel that ends at
    // 252, and at 182 in the folded one, where the hidden panel was.
    const int top = height() - 36;
    BtOk->setGeometry(150, top, 75, 25);
    BtCancel->setGeometry(235, top, 75, 25);
    Button1->setGeometry(320, top, 80, 25);
}

bool TFmJetJLDLogin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EPassWrd && event->type() == QEvent::FocusIn && !FKeepPassword) EPassWrd->clear();
    // The dialog showing gives the field the focus as a tab would (a synthetic focus event), so
    // the kept password ends when the focus leaves the field within the dialog, not when the
    // window itself loses it.
    if (watched == EPassWrd && event->type() == QEvent::FocusOut) {
        // Switching to another window or opening a popup such as the context menu does not count
        // as leaving the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) FKeepPassword = false;
    }
    // The event is passed on in every case, so the field still does its own focus handling.
    return QDialog::eventFilter(watched, event);
}

void TFmJetJLDLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Emptied before setFocus(), whose focus event goes through eventFilter and follows the same
    // flag.
    if (!FKeepPassword) EPassWrd->clear();
    EPassWrd->setFocus();
}

void TFmJetJLDLogin::hideEvent(QHideEvent* event) {
    // Limits the kept password to one showing. KeepTypedPassword therefore has to be called after
    // the dialog has closed and before it is shown again; a call made earlier is undone here.
    FKeepPassword = false;
    QDialog::hideEvent(event);
}

} // namespace kv
