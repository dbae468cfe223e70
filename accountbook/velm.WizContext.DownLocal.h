// The download of a hosted account book into a local file: the wizard context that asks for
// the place (the administrator only) and the download itself through a working file. It never
// replaces an existing file, and a download that does not end whole leaves no file behind.
#pragma once

#include "core/DateTime.h"
#include "core/Interface.h"
#include "core/uBaseClass.h"
#include "core/uUIdef.h"

#include <QString>

#include <memory>

namespace kv {

class IFileBackConn;
class IProgressTaskCallback;
class TFrmDLWizUI;

// The proposed name of a downloaded book: "进销存帐套yyyy-mm-dd(hhnnss).wdb" at that time.
QString ProposedDownloadFileName(TDateTime Time);
// The working file of a download into LocalFileName: the extension replaced by "~dwn", or
// ".~dwn" appended to a name without one.
QString DownloadWorkFileName(const QString& LocalFileName);
// Downloads the book into its working file and moves that to LocalFileName when it came
// whole. Answers S_OK; S_FALSE when the user stopped; E_FAIL when the download failed or
// LocalFileName exists (it is left as it is). After any end but S_OK neither the working file
// nor LocalFileName was made.
HRESULT DownloadBookToFile(IFileBackConn* Conn, const QString& LocalFileName, IProgressTaskCallback* PtaskCB);

// Steps: 0 welcome, 1 the place (Panel1), 2 ready to download (Panel2), 3 not allowed (Panel3).
// Invariants:
//  1. Step 1 and 2 are reached only by a user named "Administrator" (case aside); anyone else
//     goes from the welcome page to step 3, which offers neither Next nor Finish.
//  2. Step 2 is reached only by a Next that passed the checks of step 1; the name it shows
//     is Get_LocalFileName, the file the download writes, and no file of that name existed.
class TDLWizContext : public TLifeObject, public virtual IWizContext {
public:
    TDLWizContext();
    ~TDLWizContext() override;

    // IWizContext
    QString Get_Title() override { return QStringLiteral("云端帐套下载"); }
    QString Get_WelcomeInfo() override;
    bool Cancel() override { return true; }
    bool Start() override;
    TWizProc Get_NextProc() override;
    TWizProc Get_PriorProc() override;
    bool IsAutoNext() override { return false; }
    QString Get_StepTitle() override;
    bool AttachStepUI(QWidget* parent) override;
    void DetachStepUI() override;
    bool IsFinished() override { return FPageStepIndex == 2; }

    // The folder of EDir joined with the name typed, ".wdb" appended when it has no extension.
    QString Get_LocalFileName() const;
    bool Get_bLocInExploer() const;
    bool Get_bOpenAfterDown() const;
    bool IsAdmin() const;
    // The checks of step 1, each failing one shown as a balloon at its edit: the folder, an
    // empty name (a proposal is filled in), characters a file name may not hold, a file that
    // exists already.
    bool ValidPage1();

    int PageStepIndex() const { return FPageStepIndex; }
    TFrmDLWizUI* Frame() const { return frm.get(); }

    QString UserName; // the logged-in user, set by the caller
    QString InitPath; // the folder proposed first, set by the caller

private:
    void SelectDir();

    int FPageStepIndex = 0;
    std::unique_ptr<TFrmDLWizUI> frm;
};

} // namespace kv
