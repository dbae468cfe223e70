// The program entry: makes the product's program object, starts the Qt application with the
// program's title and releases the program object when the application ends.
#include "workspace/Kv.Prog.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    kv::InitKvProgram();
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("zezer(ar)"));
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("未登录-zezer(ar)"));
        window.resize(800, 480);
        window.show();
        result = app.exec();
    }
    kv::ReleaseKvProgram();
    return result;
}
