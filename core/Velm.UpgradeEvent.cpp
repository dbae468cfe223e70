// The online upgrade from start to end.
#include "core/Velm.UpgradeEvent.h"
#include "core/Velm.Prog.h"
#include "core/Velm.WizContext.UpgradOnline.h"
#include "core/Velm.Wizard.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTimer>

namespace kv {

namespace {

// Runs the upgrade wizard, then starts the installer it produced and asks the main windows to
// close. The wizard context carries the program and account book in and the installer's file name
// out. A StartProgram slot, when set, replaces the direct process start, and its answer decides
// whether the windows close.
bool StartInstaller(const QString& fileName) {
    if (const auto& slot = ProgramSlots().StartProgram) return slot(fileName);
    QFile::setPermissions(fileName, QFile::permissions(fileName) | QFile::ExeOwner | QFile::ReadOwner);
    return QProcess::startDetached(fileName, {});
}

} // namespace

int TUpgradeEvent::DoUpgrade(IProgram* Prog, const TGUID& AccountBookIID) {
    Ref<TWizUpContext> context = MakeRef<TWizUpContext>();
    context->Prog = Prog;
    context->AccountBookIID = AccountBookIID;
    if (!TWizEngine::DoWizard(context.get())) return 1;
    const QString installer = context->Get_UpdateFileName();
    if (context->HasNewVersion() && !installer.isEmpty() && StartInstaller(installer)) {
        // The zero timer fires from the event loop, so no window closes while this method is still
        // running.
        QTimer::singleShot(0, qApp, [] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (qobject_cast<QMainWindow*>(window) && window->isVisible()) window->close();
        });
    }
    return 0;
}

} // namespace kv
