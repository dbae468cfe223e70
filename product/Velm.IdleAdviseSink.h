// The idle jobs of a login: keeping the account book's connection alive, the password
// security hint of the logged-in user and the background check for a new program version;
// and the main window's two jobs that show again what changed in the account book.
// Each is a step machine run by the program's idle scheduler on the user-interface thread;
// a step never waits: it answers the same step again until what it waits for has come. Nobody
// asked for their calls to a hosted server: those show no wait and no box, and give up when
// the server does not answer (TDbxUnaskedCalls).
#pragma once

#include "core/Velm.Types.h"
#include "core/uCommClass.h"

#include <QString>

#include <cstdint>

namespace kv {

class IAccountElement;
class IProgram;

// Keeps a hosted account book's session alive (60 s without traffic) while the connection
// is not held by a long command. Controller: the open account book; without its SQL face
// the job ends.
class TIdleUpdateOnlineStatus : public TIdleAdviseSink {
public:
    using TIdleAdviseSink::TIdleAdviseSink;
    QString Get_StepCaption() override { return QStringLiteral("更新在线信息"); }
    int Get_IdleLevel() override { return 0; }

protected:
    int DoStep(int step) override;
};

// Reminds the logged-in user to change a password the account marks as reserved.
// Steps: 0 start the delay; 1 wait the delay; 2 wait for the account; 3 post the notice
// when the account has a reserved text; 4 and 5 note the time; 6 end with AutoClose, else
// wait an hour and start again.
class TIdleSmartHelp : public TIdleAdviseSink {
public:
    // A negative delay becomes one to five minutes, by chance.
    TIdleSmartHelp(IInterface* Account, int Delay, bool AutoClose);
    QString Get_StepCaption() override;

protected:
    int DoStep(int step) override;

private:
    uint32_t FLastTickCount = 0;
    uint32_t FSleepTickCount = 0;
    uint32_t ncnt = 0;
    uint32_t FDelay;
    bool FAutoClose;
};

// Asks the configured service (over HTTPS, or on this computer), when the option allows
// background checks, for the newest version; keeps the reply's version element in the data
// folder's upgrade.xml, tells the open account book's other computers of it, and posts one
// notice: "升级..." for a newer version, "升级了什么?..." for the running version not yet
// described to the user.
// Steps: 0 option; 1 wait until online (no trusted service: end); 2 send; 3 wait for the
// reply (a failed one sends again) and write upgrade.xml; 4 compare; 5 and 6 post the
// notice. Controller: the program.
class TIdleUpgrade : public TIdleAdviseSink {
public:
    explicit TIdleUpgrade(IProgram* Prog);
    QString Get_StepCaption() override;

protected:
    int DoStep(int step) override;

private:
    IProgram* Program() const;
    void Send();
    void WriteUpgradeFile();
    void ShareWithAccountBook();
    void PostNotice(const QString& Title, bool WithUpgrade);

    bool bGetVersionInformation = false;
    bool bGetVersionRunIng = false;
    TVersionInformation VersionInformation;
    QString upgradeXML;
};

// Shows the main window's current element again when its data changed. Controller: the
// window (IViewWindow); the job never ends, and swallows what a step raises.
class TViewWindow_ViewElement_IdleAdviseSink_AD : public TIdleAdviseSink {
public:
    using TIdleAdviseSink::TIdleAdviseSink;
    QString Get_StepCaption() override { return QStringLiteral("正在刷新 ViewElement"); }

protected:
    int DoStep(int step) override;
};

// Reads the window's focused elements again when their data changed, one per step, from the
// newest back to the oldest and round again. Controller: the window; the job never ends.
class TViewWindow_FocuseElements_IdleAdviseSink_AD : public TIdleAdviseSink {
public:
    using TIdleAdviseSink::TIdleAdviseSink;
    QString Get_StepCaption() override { return QStringLiteral("正在刷新FocuseELement"); }

protected:
    int DoStep(int step) override;
};

// Fills the account-book slots of the login's jobs, so that every login queues them.
void RegisterIdleAdviseSinks();

} // namespace kv
