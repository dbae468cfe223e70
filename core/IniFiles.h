// TIniFile: the program's own INI engine behind the option file and the registry files.
// It keeps nothing in memory: every call reads the file, and every write replaces the
// whole file atomically under a lock, so a second instance sees each change at once.
// It never loses a line it cannot read: damaged lines are skipped on reading and kept.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kv {

// Format of a file, one item per line:
//   [Section]          a section; every following value belongs to it
//   Key=Value          a value; key and value are trimmed of blanks
//   ;comment, blank    kept, ignored
// Anything else (a value outside any section, a line without '=', bytes that are not
// UTF-8) is a damaged line. Section names compare without regard to case; key names too,
// unless the file is opened with keys compared exactly (names that are file paths).
// A U+FEFF at the start of the file is its byte-order mark; anywhere else it is text.
// A name or value that cannot stand plainly (a line break, '=' in a key, ']' in a
// section, blanks at either end, a leading quote) is written quoted: "..." with the
// escapes \\ \" \n \r \t \uXXXX. Plain ':' '\' '/' stay as they are.
//
// Invariants:
//  1. Reading never changes the file; a missing or unreadable file reads as empty.
//  2. A write rewrites only the lines it changes; every other line keeps its bytes.
//  3. A write goes to a temporary file that replaces the old one only when complete;
//     a write that fails leaves the old file as it was and answers false.
//  4. Writers of the same file (in any process) take the lock file "<file>.lock" in turn; a
//     lock left by a writer that died is taken over after a second or two.
//  5. The first of several equal keys of a section wins; sections of one name are one.
class TIniFile {
public:
    explicit TIniFile(QString fileName, Qt::CaseSensitivity keyCase = Qt::CaseInsensitive);
    const QString& FileName() const { return FFileName; }

    bool SectionExists(const QString& Section) const;
    bool ValueExists(const QString& Section, const QString& Ident) const;
    // Key names of the section in file order, each once.
    QStringList ReadSection(const QString& Section) const;
    QStringList ReadSections() const;

    std::optional<QString> ReadValue(const QString& Section, const QString& Ident) const;
    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    // A value that is not a whole number (or not a number) reads as the default.
    int ReadInteger(const QString& Section, const QString& Ident, int Default) const;
    bool ReadBool(const QString& Section, const QString& Ident, bool Default) const;
    double ReadFloat(const QString& Section, const QString& Ident, double Default) const;

    // Writes answer false when the file could not be written (nothing changed then).
    bool WriteString(const QString& Section, const QString& Ident, const QString& Value);
    bool WriteInteger(const QString& Section, const QString& Ident, int Value);
    bool WriteBool(const QString& Section, const QString& Ident, bool Value); // 1 or 0
    bool WriteFloat(const QString& Section, const QString& Ident, double Value);
    // Adds an empty section when it does not exist.
    bool CreateSection(const QString& Section);
    // Removes every value of that key in the section; true also when there was none.
    bool DeleteKey(const QString& Section, const QString& Ident);

private:
    QString FFileName;
    Qt::CaseSensitivity FKeyCase;
};

} // namespace kv
