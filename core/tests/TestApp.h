// The QApplication of widget tests: created on first use (on the offscreen platform unless the
// environment chooses another) and kept until the test program ends.
#pragma once

#include <QApplication>

namespace kv {

inline void TestApp() {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "core_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: a static application would be destroyed after Qt's own statics and
    // crash the test program at exit once a widget has been shown.
    new QApplication(argc, argv);
}

} // namespace kv
