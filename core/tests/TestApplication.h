// Tests that need Qt's event loop or widgets share one application object, made on first
// use on the offscreen platform and kept until the test program ends.
#pragma once

#include <QApplication>

namespace kv::test {

inline void EnsureApplication() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "core_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

} // namespace kv::test
