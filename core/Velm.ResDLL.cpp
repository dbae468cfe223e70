// Lookup of resources by name in the compiled resource library.
#include "core/Velm.ResDLL.h"

#include <QDir>
#include <QFile>

// The resources of a static library register only when asked for by name, outside any namespace.
static void InitKvUIResources() {
    Q_INIT_RESOURCE(KvUI);
}

namespace kv {

namespace {

// The resource path of the named item in one part of the library ("bitmaps" or "html"), or
// an empty text. A name never reaches into another part.
QString FindResource(const QString& part, const QString& name) {
    static const bool registered = (InitKvUIResources(), true);
    Q_UNUSED(registered);
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\')) return {};
    const QString folder = QStringLiteral(":/KvUI/") + part;
    const QString exact = folder + u'/' + name;
    if (QFile::exists(exact)) return exact;
    for (const QString& entry : QDir(folder).entryList(QDir::Files))
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return folder + u'/' + entry;
    return {};
}

} // namespace

bool TResDll::IsLoadable() const {
    return FileName.compare(ResLibraryFileName, Qt::CaseInsensitive) == 0;
}

QImage TResDll::LoadBitmap(const QString& Name) const {
    if (!IsLoadable()) return {};
    QString path = FindResource(QStringLiteral("bitmaps"), Name);
    return path.isEmpty() ? QImage() : QImage(path);
}

QString TResDll::LoadText(const QString& Name) const {
    if (!IsLoadable()) return {};
    QString path = FindResource(QStringLiteral("html"), Name);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw EResNotFound(QStringLiteral("Resource %1 not found in %2").arg(Name, FileName));
    return QString::fromUtf8(file.readAll());
}

} // namespace kv
