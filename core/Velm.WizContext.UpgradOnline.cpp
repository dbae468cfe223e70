// The online upgrade's wizard context.
#include "core/Velm.WizContext.UpgradOnline.h"
#include "core/SysUtils.h"
#include "core/Velm.WebConn.h"
#include "core/Velm.WizUI.UpgradeOnline.h"
#include "core/Velm.upgradeAPI.ov.h"
#include "core/uinterface.h"
#include "core/velm.MsgBox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace kv {

namespace {

// True when the file's SHA-256 is the hexadecimal text given (case aside); false for an
// empty text or an unreadable file.
bool Sha256Matches(const QString& fileName, const QString& hexDigest) {
    // An empty digest must fail here, because no computed hash could otherwise stand for "nothing
    // to compare with".
    if (hexDigest.trimmed().isEmpty()) return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The whole file is read through the hash in pieces, so a large installer is not held in
    // memory. A read that fails partway answers false instead of comparing a partial hash.
    if (!hash.addData(&file)) return false;
    return QString::fromLatin1(hash.result().toHex()).compare(hexDigest.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

TWizUpContext::TWizUpContext() : frm(std::make_unique<TFrmUpWizUI>()) {}

TWizUpContext::~TWizUpContext() = default;

QString TWizUpContext::Get_Title() {
    return QStringLiteral("在线升级");
}

QString TWizUpContext::Get_WelcomeInfo() {
    return Format(u"帮助你检查最新的%0:s，帮助你联机升级%0:s ", {Prog ? Prog->Get_ProgramName() : QString()});
}

bool TWizUpContext::Cancel() {
    FStoped = true;
    return true;
}

// Called when Next leaves the welcome page, also after Back returned there. Setting step 1 and the
// automatic flag makes Get_NextProc offer the check again.
bool TWizUpContext::Start() {
    FPageStepIndex = 1;
    FIsAutoNext = true;
    bInfoDowned = false;
    return true;
}

TWizProc TWizUpContext::Get_NextProc() {
    // The check runs once per start: after a failed one, Next stays off until the welcome
    // page is left again.
    if (FPageStepIndex != 1 || !FIsAutoNext) return {};
    // The proc holds a bare pointer to this context, so it must not outlive it.
    return [this] { CheckLastVersion(); };
}

QString TWizUpContext::Get_StepTitle() {
    switch (FPageStepIndex) {
    case 0: return QStringLiteral("欢迎");
    case 1: return QStringLiteral("获取程序最新版本");
    case 2: return QStringLiteral("执行升级程序");
    default: return {};
    }
}

bool TWizUpContext::AttachStepUI(QWidget* parent) {
    // Steps count from 0 with the welcome page, panels from 0 with Panel1: step 1 lends panel 0,
    // step 2 lends panel 1. Other steps lend nothing.
    if (FPageStepIndex == 1 || FPageStepIndex == 2) frm->Attach(parent, FPageStepIndex - 1);
    return true;
}

void TWizUpContext::DetachStepUI() {
    frm->DetachAll();
}

bool TWizUpContext::HasNewVersion() {
    // The comparison is strict: with version number 10 running, a reply of 12 is newer, while 10
    // or 9 is not. bInfoDowned keeps an empty or failed reply from being compared.
    return bInfoDowned && Prog && UpgradeInfo.ProgramIID == Prog->Get_ProgramIID() &&
           Prog->Get_VersionNum() < UpgradeInfo.VersionNum;
}

QString TWizUpContext::Get_UpdateFileName() {
    // After Back and a new Start the field can still hold the previous run's file until the check
    // clears it; testing the step hides that name.
    return FPageStepIndex == 2 ? UpdateFileName : QString();
}

void TWizUpContext::CheckLastVersion() {
    Q_ASSERT(Prog);
    TUpgradeAPI_OV request;
    request.ProgramIID = Prog->Get_ProgramIID();
    request.ProgramVersion = Prog->Get_TxtVersion();
    request.ComputerHashCode = ComputerHashCode();
    request.ComputerCode = Prog->Get_ComputerCode();
    request.AccountBookIID = AccountBookIID;
    Ref<IProgressTaskCallback> callback =
        Prog->NewControlProgressCallback(frm->plprogress, [this] { return FStoped; });
    // Cleared before any work, so that each early return below, or an exception, leaves
    // Get_NextProc without a proc. Only the paths that reach step 2 set it again.
    FIsAutoNext = false;
    // A stop left from before would end the new query at once, as the callback reads this same
    // field.
    FStoped = false;
    UpdateFileName.clear();
    UpgradeInfo = TRetUpgradeInfo_OV(); // each check starts from an empty reply
    bInfoDowned = false;

    const QString service = MakerWebURL(Prog->Get_Option().get(), CustQueryUpgradePath2);
    // An empty address does not stop here but goes on to the query, so an unset server ends with
    // the connection message rather than this one.
    if (!service.isEmpty() && !IsTrustedServiceURL(service)) {
        frm->Memo1->setPlainText(QStringLiteral("升级服务器没有使用 HTTPS 安全连接,不能在线升级"));
        return;
    }
    if (QueryUpgradeInfo(request, callback.get(), UpgradeInfo) != S_OK) {
        frm->Memo1->setPlainText(QStringLiteral("连接升级服务器失败"));
        return;
    }
    // Must precede HasNewVersion, which answers false until this is set.
    bInfoDowned = true;
    frm->LLastVer->setText(UpgradeInfo.VersionTxt);
    if (!HasNewVersion()) {
        // Having nothing to install also counts as finished: step 2 is shown with UpdateFileName
        // still empty, so Finish has no installer to hand over.
        FPageStepIndex = 2;
        FIsAutoNext = true;
        frm->Memo1->setPlainText(QStringLiteral("该版本已是最新版本"));
        frm->MNewInfo->setPlainText(QStringLiteral("该版本已是最新版本"));
        frm->LLastVer2->setText(UpgradeInfo.VersionTxt);
        frm->LRunInfo->hide();
        return;
    }
    frm->Memo1->setPlainText(UpgradeInfo.Description);
    QString fileName;
    const HRESULT result = DownloadInstaller(callback.get(), fileName);
    if (result != S_OK) {
        TMsgBox{QStringLiteral("下载错误"), Format(u"升级程序下载错误 错误码 %x", {int64_t(result)})}.Error();
        return;
    }
    // The name is stored only after DownloadInstaller has matched the digest; on an error it stays
    // empty and the step stays 1.
    UpdateFileName = fileName;
    FPageStepIndex = 2;
    FIsAutoNext = true;
    frm->LLastVer2->setText(UpgradeInfo.VersionTxt);
    frm->MNewInfo->setPlainText(UpgradeInfo.Description);
    // The panels live as long as the context, so an earlier run without a new version may have
    // hidden this label.
    frm->LRunInfo->show();
}

HRESULT TWizUpContext::DownloadInstaller(IProgressTaskCallback* PtaskCB, QString& fileName) {
    // Without a digest nothing vouches for the installer: it is not even fetched.
    if (UpgradeInfo.Sha256.trimmed().isEmpty()) return UpgradeDigestMismatch;
    if (FDownloadFolder.isEmpty()) {
        QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("zezer-upgrade-XXXXXX")));
        if (!folder.isValid()) return E_FAIL;
        // Without this the folder would be deleted at the end of this block, when the local object
        // is destroyed and before the download starts.
        folder.setAutoRemove(false); // the installer stays after the program ends
        FDownloadFolder = folder.path();
    }
    fileName = QDir(FDownloadFolder).filePath(QStringLiteral("update.exe"));
    TWebFile file;
    file.TaskName = QStringLiteral("升级程序");
    file.Url = UpgradeInfo.DownloadUrl;
    file.TargetFileName = fileName;
    const HRESULT result = TWebFile::DownloadFile(file, PtaskCB);
    if (result != S_OK) return result;
    if (Sha256Matches(fileName, UpgradeInfo.Sha256)) return S_OK;
    // A file that failed the check does not stay on disk under the installer's name.
    QFile::remove(fileName);
    return UpgradeDigestMismatch;
}

} // namespace kv
