// The hosted-book download's wizard context and the download into a local file.
#include "accountbook/velm.WizContext.DownLocal.h"

#include "accountbook/DataConn.Dbx.h"
#include "accountbook/velm.WizUI.DownLocal.h"
#include "core/DateTime.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/velm.MsgBox.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace kv {

namespace {

// Holds no dot: DownloadWorkFileName keeps the dot of the name or adds one itself.
const QString WorkSuffix = QStringLiteral("~dwn");

// Refuses control characters and the ones Windows forbids in file names. As both slashes and the
// colon are among them, a name that passes stays directly inside the folder it is joined to.
bool HasIllegalFileChar(const QString& name) {
    for (const QChar c : name)
        if (c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c)) return true;
    return false;
}

// "book.2024" counts as having an extension and gets no ".wdb", while "book." has an empty suffix
// and becomes "book..wdb".
bool HasExtension(const QString& name) {
    return !QFileInfo(name).suffix().isEmpty();
}

} // namespace

QString ProposedDownloadFileName(TDateTime Time) {
    return QStringLiteral("进销存帐套") + FormatDateTime(u"yyyy-mm-dd(hhnnss)", Time) + QStringLiteral(".wdb");
}

// For "D:/a/book.wdb" the suffix "wdb" is cut but its dot stays, giving "D:/a/book.~dwn". The
// result lies in the target's folder, so the final rename never crosses volumes.
QString DownloadWorkFileName(const QString& LocalFileName) {
    const QFileInfo info(LocalFileName);
    const QString suffix = info.suffix();
    if (suffix.isEmpty()) return LocalFileName + QLatin1Char('.') + WorkSuffix;
    return LocalFileName.left(LocalFileName.size() - suffix.size()) + WorkSuffix;
}

HRESULT DownloadBookToFile(IFileBackConn* Conn, const QString& LocalFileName, IProgressTaskCallback* PtaskCB) {
    Q_ASSERT(Conn);
    if (QFileInfo::exists(LocalFileName)) return E_FAIL;
    const QString work = DownloadWorkFileName(LocalFileName);
    // The working file is this download's own: whatever stands under its name is replaced,
    // and it is gone after any end.
    const HRESULT result = Conn->DownloadDb(work, PtaskCB);
    // A partial file is removed first; then the user's stop keeps its own code and every other
    // result becomes E_FAIL.
    if (result != S_OK) {
        QFile::remove(work);
        return result == S_FALSE ? S_FALSE : E_FAIL;
    }
    // A target such as "book.~dwn" is its own working name. The rename below would fail on the
    // existing file, and the finished download would be deleted.
    if (work == LocalFileName) return S_OK;
    // QFile::rename never replaces an existing file.
    if (!QFile::rename(work, LocalFileName)) {
        // Reached, for example, when a file of the target's name appeared during the download; the
        // complete copy is given up.
        QFile::remove(work);
        return E_FAIL;
    }
    return S_OK;
}

TDLWizContext::TDLWizContext() : frm(std::make_unique<TFrmDLWizUI>()) {
    QObject::connect(frm->SpeedButton1, &QToolButton::clicked, frm.get(), Guarded([this] {
                         frm->EAccountBookFileName->setText(ProposedDownloadFileName(Now()));
                     }));
    QObject::connect(frm->SpeedButton2, &QToolButton::clicked, frm.get(), Guarded([this] { SelectDir(); }));
}

// Defined here because the header only forward-declares TFrmDLWizUI, and unique_ptr needs the
// complete type to delete it.
TDLWizContext::~TDLWizContext() = default;

QString TDLWizContext::Get_WelcomeInfo() {
    return QStringLiteral("本向导帮助您将云端帐套下载至本地文件，便于进行数据备份或者脱机操作。");
}

// UserName and InitPath must be set before this call. A folder already in EDir is kept.
bool TDLWizContext::Start() {
    if (frm->EDir->text().isEmpty()) frm->EDir->setText(InitPath);
    FPageStepIndex = IsAdmin() ? 1 : 3;
    return true;
}

// The returned function may leave the step at 1 when a check fails, so running it does not prove
// that the page changed.
TWizProc TDLWizContext::Get_NextProc() {
    if (FPageStepIndex != 1) return {};
    return [this] {
        if (!ValidPage1()) return;
        // For display only: Get_LocalFileName builds the path from the edits at each call.
        frm->ELocalFullPath->setText(QDir::toNativeSeparators(Get_LocalFileName()));
        FPageStepIndex = 2;
    };
}

TWizProc TDLWizContext::Get_PriorProc() {
    if (FPageStepIndex != 2) return {};
    return [this] { FPageStepIndex = 1; };
}

QString TDLWizContext::Get_StepTitle() {
    switch (FPageStepIndex) {
    case 0: return QStringLiteral("欢迎");
    case 1: return QStringLiteral("保存为本地帐套位置");
    case 2: return QStringLiteral("准备进行下载");
    case 3: return QStringLiteral("无权限操作");
    default: return {};
    }
}

bool TDLWizContext::AttachStepUI(QWidget* parent) {
    // Pages count from 0 and the welcome step has none, so step 1 attaches page 0 and step 3 page
    // 2.
    if (FPageStepIndex >= 1 && FPageStepIndex <= 3) frm->Attach(parent, FPageStepIndex - 1);
    return true;
}

void TDLWizContext::DetachStepUI() {
    frm->DetachAll();
}

QString TDLWizContext::Get_LocalFileName() const {
    QString name = frm->EAccountBookFileName->text();
    if (!HasExtension(name)) name += QStringLiteral(".wdb");
    // QDir::filePath returns an absolute name unchanged, ignoring the folder; ValidPage1 refuses
    // the characters such a name needs.
    return QDir(frm->EDir->text()).filePath(name);
}

bool TDLWizContext::Get_bLocInExploer() const {
    return frm->ELoc->isChecked();
}

bool TDLWizContext::Get_bOpenAfterDown() const {
    return frm->ESaveAndOpen->isChecked();
}

bool TDLWizContext::IsAdmin() const {
    return UserName.compare(QStringLiteral("Administrator"), Qt::CaseInsensitive) == 0;
}

// Stops at the first failure, so one balloon shows at a time. The existence check comes last
// because it needs a usable folder and name.
bool TDLWizContext::ValidPage1() {
    const QString dir = frm->EDir->text();
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        TMsgBox{QStringLiteral("无效的目录"), QStringLiteral("无效的目录")}.BalloonAtControl(frm->EDir);
        return false;
    }
    QLineEdit* name = frm->EAccountBookFileName;
    if (name->text().isEmpty()) {
        TMsgBox{QStringLiteral("文件名称不能为空"), QStringLiteral("系统为您自动生成文件名称,可自行更改")}
            .BalloonAtControl(name);
        // The proposal still answers false, so the user sees the name and must press Next again.
        name->setText(ProposedDownloadFileName(Now()));
        return false;
    }
    if (HasIllegalFileChar(name->text())) {
        TMsgBox{QStringLiteral("无效的文件名称"), QStringLiteral("文件名称含非法字符")}.BalloonAtControl(name);
        return false;
    }
    // Holds only for this moment, which is why DownloadBookToFile tests again before it starts and
    // when it renames.
    if (QFileInfo::exists(Get_LocalFileName())) {
        TMsgBox{QStringLiteral("无效的文件名称"), QStringLiteral("文件已存在")}.BalloonAtControl(name);
        return false;
    }
    return true;
}

void TDLWizContext::SelectDir() {
    QFileDialog dialog(frm.get(), QStringLiteral("选择目录"), frm->EDir->text());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Cancelling leaves the folder in EDir as it was.
    if (UIService().ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    frm->EDir->setText(QDir::toNativeSeparators(dialog.selectedFiles().first()));
}

} // namespace kv
