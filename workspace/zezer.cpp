// The program entry: starts the Qt application with the program's title.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zezer(ar)"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("未登录-zezer(ar)"));
    window.resize(800, 480);
    window.show();
    return app.exec();
}
