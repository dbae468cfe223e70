// The Windows font names mapped to the installed CJK families, and the application font.
#include "core/Velm.Fonts.h"

#include <QApplication>

namespace kv {

namespace {

// The families scripts/setup.sh installs. Each draws Latin and Chinese alike, so a line of mixed
// text keeps one face, one baseline and one height.
const QString SerifFamily = QStringLiteral("Noto Serif CJK SC");
const QString SansFamily = QStringLiteral("WenQuanYi Micro Hei");

enum class TKind { Serif, Sans };

struct TWindowsName {
    const char16_t* Name;
    TKind Kind;
};

const TWindowsName WindowsNames[] = {
    {u"宋体", TKind::Serif},      {u"SimSun", TKind::Serif},          {u"新宋体", TKind::Serif},
    {u"NSimSun", TKind::Serif},   {u"黑体", TKind::Sans},             {u"SimHei", TKind::Sans},
    {u"微软雅黑", TKind::Sans},   {u"Microsoft YaHei", TKind::Sans},  {u"Tahoma", TKind::Sans},
    {u"Arial", TKind::Sans},      {u"MS Sans Serif", TKind::Sans},    {u"Microsoft Sans Serif", TKind::Sans},
};

const TWindowsName* FindWindowsName(const QString& Family) {
    for (const TWindowsName& name : WindowsNames)
        if (Family.compare(QString::fromUtf16(name.Name), Qt::CaseInsensitive) == 0) return &name;
    return nullptr;
}

QStringList KindFamilies(TKind Kind) {
    return Kind == TKind::Serif ? QStringList{SerifFamily, SansFamily} : QStringList{SansFamily, SerifFamily};
}

} // namespace

QStringList FontFamilies(const QString& Family) {
    if (const TWindowsName* name = FindWindowsName(Family)) return KindFamilies(name->Kind);
    QStringList families = KindFamilies(TKind::Sans);
    if (!Family.isEmpty()) families.prepend(Family);
    families.removeDuplicates();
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
    for (const TWindowsName& name : WindowsNames) {
        const QString family = QString::fromUtf16(name.Name);
        QFont::removeSubstitutions(family);
        QFont::insertSubstitutions(family, KindFamilies(name.Kind));
    }
    // Also drops the platform theme's fonts for menus, title bars and the like.
    QFont font = QApplication::font();
    font.setFamilies(FontFamilies(u"宋体"_qs));
    QApplication::setFont(font);
}

} // namespace kv
