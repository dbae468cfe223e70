// The QApplication of widget tests: created on first use (on the offscreen platform unless the
// environment chooses another) and never destroyed, as Qt's own globals go first at exit.
// A fixture whose members are widgets declares a TTestApp member before them.
#pragma once

#include <QApplication>

namespace kv {

inline void TestApp() {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "core_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

struct TTestApp {
    TTestApp() { TestApp(); }
};

} // namespace kv
