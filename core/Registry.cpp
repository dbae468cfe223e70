// The registry over INI files: where the hive files live, key paths as section names.
#include "core/Registry.h"

#include "core/IniFiles.h"
#include "core/SysUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kv {

namespace {

// Each call works on an INI file chosen by the root, with a key path as section name. OpenKey sets
// FCurrentPath, which the value calls use until CloseKey or the next OpenKey; with no key open,
// reads find nothing and writes answer false. Every write passes PrepareWrite first.
const char MachineFolderVariable[] = "ZEZER_MACHINE_CONFIG_DIR";

// "\a\\b\" gives "a\b": separators are backslashes, empty parts are dropped.
QString NormalisePath(const QString& key) {
    QStringList parts = key.split(u'\\', Qt::SkipEmptyParts);
    return parts.join(u'\\');
}

} // namespace

TRegistry::TRegistry(TRootKey root) : FRootKey(root), FHive(std::make_unique<TIniFile>(HiveFileName(root))) {}

TRegistry::~TRegistry() = default;

QString TRegistry::HiveFileName(TRootKey root) {
    QString folder;
    if (root == TRootKey::HKEY_LOCAL_MACHINE) {
        folder = qEnvironmentVariable(MachineFolderVariable);
        // An unset variable and an empty one both end here.
        if (folder.isEmpty()) folder = QStringLiteral("/etc/zezer");
    } else {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                 QStringLiteral("/zezer");
    }
    return QDir(folder).filePath(QStringLiteral("registry.ini"));
}

bool TRegistry::KeyExists(const QString& Key) const {
    QString path = NormalisePath(Key);
    if (path.isEmpty()) return false;
    // A key also exists when only a deeper one has a section: with [a\b\c] stored, "a\b" matches
    // through the prefix "a\b\", but "a" followed by "bc" does not.
    QString below = path + u'\\';
    for (const QString& section : FHive->ReadSections())
        if (section.compare(path, Qt::CaseInsensitive) == 0 || section.startsWith(below, Qt::CaseInsensitive))
            return true;
    return false;
}

bool TRegistry::OpenKey(const QString& Key, bool CanCreate) {
    // Closing first means a failed open leaves no key open, not the previous one.
    CloseKey();
    QString path = NormalisePath(Key);
    if (path.isEmpty()) return false;
    if (!KeyExists(path)) {
        if (!CanCreate) return false;
        // PrepareWrite refuses an empty path, so the path is set before the section exists and
        // cleared again on failure.
        FCurrentPath = path;
        if (!PrepareWrite() || !FHive->CreateSection(path)) {
            FCurrentPath.clear();
            return false;
        }
    }
    FCurrentPath = path;
    return true;
}

void TRegistry::CloseKey() {
    FCurrentPath.clear();
}

bool TRegistry::ValueExists(const QString& Name) const {
    return !FCurrentPath.isEmpty() && FHive->ValueExists(FCurrentPath, Name);
}

std::optional<QString> TRegistry::ReadString(const QString& Name) const {
    if (FCurrentPath.isEmpty()) return std::nullopt;
    return FHive->ReadValue(FCurrentPath, Name);
}

std::optional<int> TRegistry::ReadInteger(const QString& Name) const {
    std::optional<QString> text = ReadString(Name);
    int value = 0;
    // Absent and non-numeric values both answer nullopt.
    if (!text || !TryStrToInt(*text, value)) return std::nullopt;
    return value;
}

bool TRegistry::WriteString(const QString& Name, const QString& Value) {
    return PrepareWrite() && FHive->WriteString(FCurrentPath, Name, Value);
}

bool TRegistry::WriteInteger(const QString& Name, int Value) {
    return PrepareWrite() && FHive->WriteInteger(FCurrentPath, Name, Value);
}

bool TRegistry::DeleteValue(const QString& Name) {
    return PrepareWrite() && FHive->DeleteKey(FCurrentPath, Name);
}

// A key must be open, and the hive's folder must exist before its file can be written.
bool TRegistry::PrepareWrite() {
    if (FCurrentPath.isEmpty()) return false;
    // Also true when the folder is already there. The INI engine needs it even for its lock file,
    // which sits beside the hive.
    return QDir().mkpath(QFileInfo(FHive->FileName()).absolutePath());
}

} // namespace kv
