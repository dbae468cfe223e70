// The guarded application and the translator of Qt's own texts.
#include "core/Velm.Application.h"
#include "core/UIService.h"
#include "core/Velm.Fonts.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kv {

TGuardedApplication::TGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {
    LoadQtTranslations();
    InstallProgramFonts();
}

bool TGuardedApplication::notify(QObject* receiver, QEvent* event) {
    bool result = false;
    Guard([&] { result = QApplication::notify(receiver, event); });
    return result;
}

bool LoadQtTranslations() {
    static QTranslator* translator = nullptr;
    if (translator) return true;
    auto* candidate = new QTranslator(QCoreApplication::instance());
    if (!candidate->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete candidate;
        return false;
    }
    QCoreApplication::installTranslator(candidate);
    translator = candidate;
    return true;
}

} // namespace kv
