// TRegistry: the program's registry, kept in two INI files of our own engine: the user's
// hive under $XDG_CONFIG_HOME/zezer/ and the machine's hive in the folder that the
// environment variable ZEZER_MACHINE_CONFIG_DIR names (/etc/zezer when it is not set).
// A key path ("SOFTWARE\Velmora\Kv\13\Service") is a section, a value is a key in it.
#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace kv {

class TIniFile;

enum class TRootKey { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

// The hives, like the platform's registry: key paths and value names compare without
// regard to case; a key exists when it or a key below it was created; every write is in
// the file at once. A value that does not hold a number reads as no number.
class TRegistry {
public:
    explicit TRegistry(TRootKey root = TRootKey::HKEY_CURRENT_USER);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // The file that holds a hive.
    static QString HiveFileName(TRootKey root);

    TRootKey RootKey() const { return FRootKey; }
    bool KeyExists(const QString& Key) const;
    // Makes Key the current key. Without CanCreate a missing key answers false; with it the
    // key is created, and false means it could not be written.
    bool OpenKey(const QString& Key, bool CanCreate);
    void CloseKey();
    const QString& CurrentPath() const { return FCurrentPath; }

    // Values of the current key; all answer "missing" or false when no key is open.
    bool ValueExists(const QString& Name) const;
    std::optional<QString> ReadString(const QString& Name) const;
    std::optional<int> ReadInteger(const QString& Name) const;
    bool WriteString(const QString& Name, const QString& Value);
    bool WriteInteger(const QString& Name, int Value);
    bool DeleteValue(const QString& Name);

private:
    bool PrepareWrite();

    TRootKey FRootKey;
    QString FCurrentPath; // normalised, empty when no key is open
    std::unique_ptr<TIniFile> FHive;
};

} // namespace kv
