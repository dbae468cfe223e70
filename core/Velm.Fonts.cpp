// The Windows font names mapped to the installed families, and the application font.
#include "core/Velm.Fonts.h"

#include <QApplication>

namespace kv {

namespace {

// The families scripts/setup.sh installs, in the order tried. The first draws Latin and Chinese
// alike, so a line of mixed text keeps one face, one baseline and one height; its lines are as
// high as the program's windows and pages are laid out for. The second only gives the few
// symbols the first lacks.
// Made on first use: an application object may be made before this file's statics are.
const QStringList& ProgramFamilies() {
    static const QStringList families{QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("DejaVu Sans")};
    return families;
}

// The Windows faces the program, its pages and the files it reads name.
const char16_t* const WindowsNames[] = {
    u"宋体", u"SimSun",          u"新宋体", u"NSimSun",       u"黑体",          u"SimHei",
    u"微软雅黑", u"Microsoft YaHei", u"Tahoma", u"Arial", u"MS Sans Serif", u"Microsoft Sans Serif",
};

bool IsWindowsName(const QString& Family) {
    for (const char16_t* name : WindowsNames)
        if (Family.compare(QString::fromUtf16(name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Every application object of the program and of the tests gets the program's fonts as it is
// made (at once when it was made before this file's statics).
void InstallWithTheApplication() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) InstallProgramFonts();
}
Q_COREAPP_STARTUP_FUNCTION(InstallWithTheApplication)

} // namespace

QStringList FontFamilies(const QString& Family) {
    QStringList families = ProgramFamilies();
    if (!Family.isEmpty() && !IsWindowsName(Family)) {
        families.prepend(Family);
        families.removeDuplicates();
    }
    return families;
}

QFont ProgramFont(const QString& Family, int PointSize) {
    QFont font;
    font.setFamilies(FontFamilies(Family));
    if (PointSize > 0) font.setPointSize(PointSize);
    return font;
}

void InstallProgramFonts() {
    Q_ASSERT_X(QCoreApplication::instance(), "InstallProgramFonts", "no application object");
    for (const char16_t* name : WindowsNames) {
        const QString family = QString::fromUtf16(name);
        QFont::removeSubstitutions(family);
        QFont::insertSubstitutions(family, ProgramFamilies());
    }
    // Also drops the platform theme's fonts for menus, title bars and the like.
    QFont font = QApplication::font();
    font.setFamilies(ProgramFamilies());
    QApplication::setFont(font);
}

} // namespace kv
