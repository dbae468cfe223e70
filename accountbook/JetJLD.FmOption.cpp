// The properties dialog: the default address of each page, its test, the recent account books,
// and the file actions with the save dialog that asks before replacing a file.
#include "accountbook/JetJLD.FmOption.h"

#include "accountbook/velm.DbxConn.h"
#include "accountbook/vl.UncDriver.JetJLD.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.Prog.h"
#include "core/Velm.UNcParser.h"
#include "core/Velm.WebConn.h"
#include "core/uCommFunc.h"
#include "core/velm.MsgBox.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>

#include <optional>

namespace kv {

namespace {

// Shared by the backup save dialog and the open dialog of SelectFile. A QFileDialog starts with
// the first filter of its list, so account books are shown before other files.
const QStringList BookFileFilters = {QStringLiteral("配件进销存帐套文件(*.wdb)"),
                                     QStringLiteral("所有文件(*.*)")};

// A push button that runs the action.
QPushButton* ActionButton(QAction* Action, QWidget* Parent, const QRect& Geometry) {
    // The caption is copied once, and neither later text changes nor the enabled state of the
    // action reach the button. Code that disables such an action has to disable its button as
    // well, as showTls does in the constructor. Parent owns the button, so callers may drop the
    // returned pointer.
    auto* button = new QPushButton(Action->text(), Parent);
    button->setObjectName(QStringLiteral("bt") + Action->objectName());
    button->setGeometry(Geometry);
    // The click goes through the action, so a handler is connected once to the action and serves
    // every button made for it. AcSelectHistory has one on each address page.
    QObject::connect(button, &QPushButton::clicked, Action, &QAction::trigger);
    return button;
}

// Works on a copy of the font, which must be set back to take effect. PointSize has to be above
// zero, or QFont refuses it.
void GrowFont(QWidget* Control, int PointSize) {
    QFont font = Control->font();
    font.setPointSize(PointSize);
    Control->setFont(font);
}

} // namespace

// ---- TFmSaveBackUpFile ----

TFmSaveBackUpFile::TFmSaveBackUpFile(QWidget* parent) : QFileDialog(parent) {
    setObjectName(QStringLiteral("SaveDialog1"));
    setWindowTitle(QStringLiteral("备份"));
    setOption(QFileDialog::DontUseNativeDialog);
    // Replacing is asked below, through the user-interface service.
    setOption(QFileDialog::DontConfirmOverwrite);
    setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user type a name that does not exist yet, the normal case for a new backup.
    setFileMode(QFileDialog::AnyFile);
    // Added to a name typed without a suffix: "copy" becomes "copy.wdb". selectedFiles() already
    // returns the completed name, so accept() tests the file that would really be written.
    setDefaultSuffix(QStringLiteral("wdb"));
    setNameFilters(BookFileFilters);
}

// Runs when the user confirms the dialog. Returning without calling the base method keeps the
// dialog open, so after a "no" another name can be chosen.
void TFmSaveBackUpFile::accept() {
    const QStringList files = selectedFiles();
    // A folder is not a file, so it passes without a question to the base method, which opens the
    // folder instead of closing the dialog.
    if (files.size() == 1 && QFileInfo(files.first()).isFile()) {
        // Starts as false so that a question that fails before giving an answer counts as "no" and
        // the existing file is not accepted as target.
        bool replace = false;
        Guard([&] {
            replace = TMsgBox{QStringLiteral("备份"), Format(u"%s 已存在。\r\n要替换它吗?", {files.first()})}
                          .YesNo();
        });
        if (!replace) return;
    }
    QFileDialog::accept();
}

// ---- TFmJetJLDOption ----

TFmJetJLDOption::TFmJetJLDOption(const TProgConst& ProgConst, QWidget* parent)
    : QDialog(parent), PgActype(new QTabWidget(this)), TsFile(new QWidget), TsCloud(new QWidget),
      EFileName(new QLineEdit(TsFile)), ESrvIP(new QLineEdit(TsCloud)),
      CbTls(new QCheckBox(QStringLiteral("加密连接(TLS)"), TsCloud)), ECertFile(new QLineEdit(TsCloud)),
      LbCloudHelp(new QLabel(QStringLiteral("<a href=\"cloud\">详细了解云端帐套</a>"), TsCloud)),
      acSelectFIle(new QAction(QStringLiteral("选择"), this)),
      AcFileOption(new QAction(QStringLiteral("帐套文件属性"), this)),
      AcFileLocation(new QAction(QStringLiteral("定位帐套文件所在文件夹"), this)),
      AcRepair(new QAction(QStringLiteral("修复帐套"), this)),
      AcBackUp(new QAction(QStringLiteral("备份"), this)),
      AcSelectHistory(new QAction(QStringLiteral("帐套..."), this)),
      acTestServer(new QAction(QStringLiteral("测试(&T)"), this)),
      acApply(new QAction(QStringLiteral("应用(&A)"), this)),
      acSelectCert(new QAction(QStringLiteral("选择"), this)), ProgConst(ProgConst) {
    setWindowTitle(QStringLiteral("属性"));
    // The size is fixed because every control below is placed by absolute coordinates and no
    // layout would move it.
    setFixedSize(460, 330);
    // The names must be set before the ActionButton calls below, which build the button's name
    // from them: acApply gives "btacApply".
    acSelectFIle->setObjectName(QStringLiteral("acSelectFIle"));
    AcFileOption->setObjectName(QStringLiteral("AcFileOption"));
    AcFileLocation->setObjectName(QStringLiteral("AcFileLocation"));
    AcRepair->setObjectName(QStringLiteral("AcRepair"));
    AcBackUp->setObjectName(QStringLiteral("AcBackUp"));
    AcSelectHistory->setObjectName(QStringLiteral("AcSelectHistory"));
    acTestServer->setObjectName(QStringLiteral("acTestServer"));
    acApply->setObjectName(QStringLiteral("acApply"));
    acSelectCert->setObjectName(QStringLiteral("acSelectCert"));

    PgActype->setObjectName(QStringLiteral("PgActype"));
    PgActype->setGeometry(8, 8, 444, 160);
    // The pages are created without a parent, and addTab hands them to the tab widget, which then
    // deletes them. The edits take these pages as parents in the initializer list, so TsFile and
    // TsCloud must stay declared before them in the class.
    PgActype->addTab(TsFile, QStringLiteral("帐套文件"));
    PgActype->addTab(TsCloud, QStringLiteral("云端帐套"));
    EFileName->setObjectName(QStringLiteral("EFileName"));
    EFileName->setGeometry(8, 12, 330, 26);
    btSelectFile = ActionButton(acSelectFIle, TsFile, {344, 12, 86, 26});
    btFileHistory = ActionButton(AcSelectHistory, TsFile, {344, 44, 86, 26});
    ActionButton(AcFileOption, TsFile, {8, 88, 90, 25});
    ActionButton(AcFileLocation, TsFile, {102, 88, 160, 25});
    ActionButton(AcRepair, TsFile, {266, 88, 80, 25});
    ActionButton(AcBackUp, TsFile, {350, 88, 80, 25});
    ESrvIP->setObjectName(QStringLiteral("ESrvIP"));
    ESrvIP->setGeometry(8, 12, 330, 26);
    btCloudHistory = ActionButton(AcSelectHistory, TsCloud, {344, 12, 86, 26});
    CbTls->setObjectName(QStringLiteral("CbTls"));
    CbTls->setGeometry(8, 44, 330, 22);
    CbTls->setToolTip(QStringLiteral("服务器使用证书加密连接时选中；证书须由系统信任或为下面的证书文件"));
    auto* lbCertFile = new QLabel(QStringLiteral("证书文件:"), TsCloud);
    lbCertFile->setGeometry(8, 72, 64, 24);
    ECertFile->setObjectName(QStringLiteral("ECertFile"));
    ECertFile->setGeometry(72, 72, 266, 24);
    ECertFile->setPlaceholderText(QStringLiteral("不填: 只信任系统的证书"));
    btSelectCert = ActionButton(acSelectCert, TsCloud, {344, 71, 86, 26});
    LbCloudHelp->setGeometry(8, 102, 200, 20);
    // The certificate file matters only over TLS.
    const auto showTls = [this, lbCertFile](bool on) {
        for (QWidget* control : {static_cast<QWidget*>(lbCertFile), static_cast<QWidget*>(ECertFile),
                                 static_cast<QWidget*>(btSelectCert)})
            control->setEnabled(on);
        // The action is switched together with its button, since neither follows the other.
        acSelectCert->setEnabled(on);
    };
    connect(CbTls, &QCheckBox::toggled, this, showTls);
    // toggled fires only on a change, and a new check box starts unchecked, so the initial
    // disabled state has to be set by hand.
    showTls(false);

    auto* pgConnect = new QTabWidget(this);
    pgConnect->setGeometry(8, 176, 444, 100);
    auto* tsConnect = new QWidget;
    pgConnect->addTab(tsConnect, QStringLiteral("连接"));
    btTest = ActionButton(acTestServer, tsConnect, {8, 12, 90, 25});

    btOk = new QPushButton(QStringLiteral("确定"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setGeometry(212, 292, 75, 25);
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("取消"), this);
    btCancel->setGeometry(293, 292, 75, 25);
    btApply = ActionButton(acApply, this, {374, 292, 75, 25});

    // The choosing buttons and the addresses are written larger than the dialog.
    if (const int base = btSelectFile->font().pointSize(); base > 0) {
        // base is read before the loop enlarges btSelectFile itself. With a base of 9 these
        // controls get 13 points and EFileName gets 12. A font sized in pixels reports -1 as its
        // point size and skips the whole block.
        for (QWidget* control : {static_cast<QWidget*>(btSelectFile), static_cast<QWidget*>(btFileHistory),
                                 static_cast<QWidget*>(btCloudHistory), static_cast<QWidget*>(ESrvIP)})
            GrowFont(control, base + 4);
        GrowFont(EFileName, base + 3);
    }

    // The dialog closes only when Apply returns true; a refused certificate file leaves it open
    // with the balloon showing.
    connect(btOk, &QPushButton::clicked, this, Guarded([this] {
                if (Apply()) accept();
            }));
    // Cancel only closes the dialog. Whatever acApply stored earlier stays stored.
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(acApply, &QAction::triggered, this, Guarded([this] { Apply(); }));
    connect(acTestServer, &QAction::triggered, this, Guarded([this] { TestServer(); }));
    connect(AcSelectHistory, &QAction::triggered, this, Guarded([this] { SelectHistory(); }));
    connect(acSelectFIle, &QAction::triggered, this, Guarded([this] { SelectFile(); }));
    connect(acSelectCert, &QAction::triggered, this, Guarded([this] { SelectCert(); }));
    connect(AcFileOption, &QAction::triggered, this, Guarded([this] { FileOption(); }));
    connect(AcFileLocation, &QAction::triggered, this, Guarded([this] { FileLocation(); }));
    connect(AcRepair, &QAction::triggered, this, Guarded([this] { Repair(); }));
    connect(AcBackUp, &QAction::triggered, this, Guarded([this] { BackUp(); }));
    // The "cloud" target in the label's text serves only to make the link clickable. The address
    // opened comes from MakerWebURL, and when that is empty nothing happens.
    connect(LbCloudHelp, &QLabel::linkActivated, this, Guarded([] {
                if (const QString url = MakerWebURL(u"/cloud"); !url.isEmpty()) OpenURL(url);
            }));
}

void TFmJetJLDOption::ReadFrom(const QString& UNC) {
    TUncParser parser;
    parser.UNC = UNC;
    parser.Parse();
    if (parser.Get_ConnectionType() == ct_JET4) {
        PgActype->setCurrentWidget(TsFile);
        EFileName->setText(parser.SrvStr);
    } else if (parser.Get_ConnectionType() == ct_JLD) {
        PgActype->setCurrentWidget(TsCloud);
        ESrvIP->setText(parser.SrvStr);
        // Get_UNC reads the current page and ESrvIP, so both must be set first. The lookup then
        // uses the same address form under which Apply stores the setting; done earlier, it could
        // ask for the previous address or for one of the file page.
        const TUncTls tls = HostedTlsOf(Get_UNC());
        // A change here fires toggled, which enables or disables the certificate controls through
        // showTls.
        CbTls->setChecked(tls.Enabled);
        ECertFile->setText(tls.CertFile);
    }
}

QString TFmJetJLDOption::Get_UNC() const {
    // Nothing is cached: the address is built anew from the page in front, so merely changing the
    // tab changes what Apply stores and what TestServer tries.
    if (PgActype->currentWidget() == TsCloud) return TUncParser::FormatUNC(ESrvIP->text(), ct_JLD);
    return TUncParser::FormatUNC(EFileName->text(), ct_JET4);
}

TUncTls TFmJetJLDOption::Get_Tls() const {
    // With the box cleared, a path still standing in ECertFile is left out, so CheckCertFile does
    // not complain about a file that is not used.
    if (!CbTls->isChecked()) return {};
    // Trimming makes a field of blanks count as empty, which means no certificate file was named.
    return {true, ECertFile->text().trimmed()};
}

bool TFmJetJLDOption::CheckCertFile() {
    const TUncTls tls = Get_Tls();
    if (PgActype->currentWidget() != TsCloud || tls.CertFile.isEmpty() || QFileInfo(tls.CertFile).isFile())
        return true;
    TMsgBox{QStringLiteral("无效的证书文件"), QStringLiteral("该证书文件不存在")}.BalloonAtControl(ECertFile);
    return false;
}

bool TFmJetJLDOption::CheckFileExists() {
    // isFile is false for an empty field and for a folder too, so both get the same balloon as a
    // missing file.
    if (QFileInfo(EFileName->text()).isFile()) return true;
    TMsgBox{QStringLiteral("无效的帐套文件"), QStringLiteral("该帐套文件不存在")}.BalloonAtControl(EFileName);
    return false;
}

bool TFmJetJLDOption::Apply() {
    if (!CheckCertFile()) return false;
    IProgram* prog = GetProgram();
    // Without a program there is nowhere to store the address, and returning true still lets the
    // OK button close the dialog.
    if (!prog) return true;
    // Done only for the cloud page, so applying a file address leaves the TLS settings of cloud
    // books as they are. A cleared check box is passed on as well, not just a set one.
    if (PgActype->currentWidget() == TsCloud) SetHostedTls(Get_UNC(), Get_Tls());
    prog->Get_Option()->Set_DefaultUNC(Get_UNC());
    prog->Get_Option()->Set_StartUNC(QString()); // the stored default stands from now on
    return true;
}

void TFmJetJLDOption::TestServer() {
    if (!CheckCertFile()) return;
    TUncParser parser;
    parser.UNC = Get_UNC();
    parser.AccountBook_DefaultDBName = ProgConst.AccountBook_DefaultDBName;
    // The address is tried as the page shows it, applied or not.
    std::optional<TDbxTlsTrial> trial;
    // The trial is held in an optional declared outside the if so that it lives until the function
    // returns, past TestAccountBook. A local inside the if would be gone before the test ran. On
    // the file page it stays empty.
    if (PgActype->currentWidget() == TsCloud) trial.emplace(parser.UNC, Get_Tls());
    parser.TestAccountBook();
}

void TFmJetJLDOption::SelectHistory() {
    IProgram* prog = GetProgram();
    if (!prog) return;
    Ref<IInterfaceList> recent = prog->Get_RecentAccountBooks();
    Ref<IInterface> range = prog->NewSelectedRangeOfDetail(recent.get(), nullptr);
    // The choice only fills in the fields and is not stored before Apply. ReadFrom may also change
    // the page: a "JLD:" book picked from the file page brings the cloud page to the front. If no
    // IUNCElement comes back, the fields keep their values.
    if (Ref<IUNCElement> chosen = Supports<IUNCElement>(prog->SelectElement(range.get(), QString())))
        ReadFrom(chosen->Get_UNC());
}

void TFmJetJLDOption::SelectFile() {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setWindowTitle(QStringLiteral("打开"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("wdb"));
    dialog.setNameFilters(BookFileFilters);
    // The second test guards first(), which must not be called on an empty list. Qt returns paths
    // with "/", so on Windows they are turned into the "\" form before being shown.
    if (UIService().ExecDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        EFileName->setText(QDir::toNativeSeparators(dialog.selectedFiles().first()));
}

void TFmJetJLDOption::SelectCert() {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenCertDialog"));
    dialog.setWindowTitle(QStringLiteral("打开"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("证书文件(*.pem *.crt *.cer)"), QStringLiteral("所有文件(*.*)")});
    // Only the field is filled in here; whether the file exists is checked again by CheckCertFile
    // when the address is applied or tested.
    if (UIService().ExecDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        ECertFile->setText(QDir::toNativeSeparators(dialog.selectedFiles().first()));
}

void TFmJetJLDOption::FileOption() {
    if (!CheckFileExists()) return;
    // The desktop has no common property sheet of a file: its facts in a box instead.
    const QFileInfo file(EFileName->text());
    TTextBuilder text;
    text.Create();
    text.AddValueLine(QStringLiteral("文件"), file.absoluteFilePath());
    // qint64 and int64_t can be different types of the same width (long long and long), hence the
    // explicit conversion for the argument list.
    text.AddValueLine(QStringLiteral("大小"), Format(u"%d 字节", {int64_t(file.size())}));
    text.AddValueLine(QStringLiteral("修改时间"),
                      file.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    TMsgBox{QStringLiteral("帐套文件属性"), text.ToString()}.Info();
}

void TFmJetJLDOption::FileLocation() {
    if (!CheckFileExists()) return;
    // absolutePath drops the file name, so for D:\books\a.wdb the folder D:/books is opened, as a
    // file URL.
    OpenURL(QUrl::fromLocalFile(QFileInfo(EFileName->text()).absolutePath()).toString());
}

void TFmJetJLDOption::Repair() {
    if (!CheckFileExists()) return;
    RepairAccountBookFile(EFileName->text());
    // Reached whenever RepairAccountBookFile returns, since no result is looked at. A failed
    // repair therefore has to leave that function by an exception, or this box would report
    // success.
    TMsgBox{QGuiApplication::applicationDisplayName(), QStringLiteral("帐套文件修复成功")}.Info();
}

void TFmJetJLDOption::BackUp() {
    if (!CheckFileExists()) return;
    TFmSaveBackUpFile dialog(this);
    // By this point the save dialog has asked about replacing an existing target, so BackUp does
    // not ask again.
    if (UIService().ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    BackUpAccountBookFile(EFileName->text(), dialog.selectedFiles().first());
}

} // namespace kv
