// The online upgrade as a wizard context: asks the maker's upgrade service for the newest
// version, downloads its installer into a private folder and checks it against the SHA-256
// the reply names. Only a service reached over HTTPS (or on this computer) is asked, and a
// reply without a digest is refused. It never starts the installer: the upgrade event does,
// after Finish.
#pragma once

#include "core/Guid.h"
#include "core/Interface.h"
#include "core/Velm.Types.h"
#include "core/Velm.upgradeAPI.ov.h"
#include "core/uBaseClass.h"
#include "core/uUIdef.h"

#include <QString>

#include <memory>

namespace kv {

class IProgram;
class TFrmUpWizUI;

// The result of a download whose file does not have the SHA-256 the reply names (or whose
// reply names none): the file is deleted.
inline constexpr HRESULT UpgradeDigestMismatch = HRESULT(0x80091007u);

// Steps: 0 welcome, 1 checking (Panel1), 2 confirmation (Panel2).
// Invariants:
//  1. UpdateFileName is set only on step 2 and only for a file whose SHA-256 is the reply's,
//     the reply coming over HTTPS (or from this computer) to this very check: nothing of an
//     earlier reply counts.
//  2. A reply for another program is never a newer version.
//  3. Cancel sets FStoped, which the running query or download reads as its stop.
class TWizUpContext : public TLifeObject, public virtual IWizContext {
public:
    TWizUpContext();
    ~TWizUpContext() override;

    // IWizContext
    QString Get_Title() override;
    QString Get_WelcomeInfo() override;
    bool Cancel() override;
    bool Start() override;
    TWizProc Get_NextProc() override;
    TWizProc Get_PriorProc() override { return {}; }
    bool IsAutoNext() override { return FIsAutoNext && FPageStepIndex < 2; }
    QString Get_StepTitle() override;
    bool AttachStepUI(QWidget* parent) override;
    void DetachStepUI() override;
    bool IsFinished() override { return FPageStepIndex == 2; }

    // A reply arrived, for this program, with a higher version number than the running one.
    bool HasNewVersion();
    // The verified installer on step 2; empty otherwise.
    QString Get_UpdateFileName();

    int PageStepIndex() const { return FPageStepIndex; }
    const TRetUpgradeInfo_OV& GetUpgradeInfo() const { return UpgradeInfo; }
    TFrmUpWizUI* Frame() const { return frm.get(); }

    IProgram* Prog = nullptr; // set by the caller, alive for the wizard's run
    TGUID AccountBookIID;     // the open book's GUID; GUID_NULL when none is open

private:
    void CheckLastVersion(); // the work of step 1
    // Downloads the installer and checks its digest; 0 or the error code.
    HRESULT DownloadInstaller(IProgressTaskCallback* PtaskCB, QString& fileName);

    int FPageStepIndex = 0;
    std::unique_ptr<TFrmUpWizUI> frm;
    bool FStoped = false;
    bool bInfoDowned = false;
    TRetUpgradeInfo_OV UpgradeInfo;
    QString UpdateFileName;
    bool FIsAutoNext = false;
    QString FDownloadFolder; // private, made for the first download and kept
};

} // namespace kv
