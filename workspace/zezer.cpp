// The program entry: makes the product's program object, starts the Qt application with the
// program's title, shows the splash while the main window comes up, then lets the main window
// open the first account book once the event loop runs. The application guards every event
// handler and speaks Qt's own texts in Chinese.
#include "core/Velm.Application.h"
#include "workspace/Kv.Prog.h"
#include "workspace/Velm.FmMain.h"
#include "workspace/Velm.Fmcopyright.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[]) {
    kv::InitKvProgram();
    int result = 0;
    {
        kv::TGuardedApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("zezer(ar)"));
        kv::TFmMain window;
        auto* splash = new kv::TFmCopyRight;
        splash->show();
        splash->repaint();
        window.InitOption();
        window.show();
        const QStringList arguments = QApplication::arguments();
        QTimer::singleShot(0, &window, [&window, splash, arguments] {
            delete splash;
            kv::Guard([&] { window.StartUp(arguments); });
        });
        result = app.exec();
    }
    kv::ReleaseKvProgram();
    return result;
}
