// The INI engine: parsing into lines that keep their bytes, the quoting of names and
// values that cannot stand plainly, and the locked, atomic rewrite of the file.
#include "core/IniFiles.h"

#include "core/SysUtils.h"

#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <functional>

namespace kv {

namespace {

enum class TLineKind { Other, Section, Value }; // Other: blank, comment or damaged

struct TIniLine {
    QByteArray Raw; // the line's bytes without the line feed (a carriage return stays)
    TLineKind Kind = TLineKind::Other;
    QString Name;          // section or key name
    QString Value;         // value of a value line
    qsizetype Header = -1; // index of the section line this line belongs to; -1 for none
};

struct TIniText {
    QList<TIniLine> Lines;
    bool CrLf = false; // the file ends its lines with CR LF; new lines do the same
};

constexpr int LockTimeoutMs = 5000;
// Writers hold the lock for milliseconds; a lock older than this was left by a writer that
// died (one killed between creating the lock and writing its owner leaves it empty).
constexpr int StaleLockMs = 1500;

bool SameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool IsControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// A text that would not read back as written when it stands plainly.
bool NeedsQuotes(QStringView s) {
    if (s.isEmpty()) return false;
    if (s.front().isSpace() || s.back().isSpace() || s.front() == u'"') return true;
    for (QChar c : s)
        if (IsControl(c)) return true;
    return false;
}

QString Quote(QStringView s) {
    QString r;
    r.reserve(s.size() + 2);
    r += u'"';
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\':
            r += u"\\\\";
            break;
        case '"':
            r += u"\\\"";
            break;
        case '\n':
            r += u"\\n";
            break;
        case '\r':
            r += u"\\r";
            break;
        case '\t':
            r += u"\\t";
            break;
        default:
            if (IsControl(c))
                r += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                r += c;
        }
    }
    r += u'"';
    return r;
}

// Reads a quoted text that starts at s[pos] == '"'; pos moves past the closing quote.
std::optional<QString> Unquote(QStringView s, qsizetype& pos) {
    QString r;
    for (qsizetype i = pos + 1; i < s.size(); ++i) {
        QChar c = s[i];
        if (c == u'"') {
            pos = i + 1;
            return r;
        }
        if (c != u'\\') {
            r += c;
            continue;
        }
        if (++i >= s.size()) return std::nullopt;
        switch (s[i].unicode()) {
        case '\\':
            r += u'\\';
            break;
        case '"':
            r += u'"';
            break;
        case 'n':
            r += u'\n';
            break;
        case 'r':
            r += u'\r';
            break;
        case 't':
            r += u'\t';
            break;
        case 'u': {
            bool ok = false;
            uint code = s.mid(i + 1, 4).toUInt(&ok, 16);
            if (!ok || i + 4 >= s.size()) return std::nullopt;
            r += QChar(char16_t(code));
            i += 4;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QString SectionText(QStringView name) {
    bool quoted = NeedsQuotes(name) || name.contains(u']');
    return u'[' + (quoted ? Quote(name) : name.toString()) + u']';
}

QString ValueText(QStringView key, QStringView value) {
    bool quoted = NeedsQuotes(key) || key.contains(u'=') || key.startsWith(u'[') || key.startsWith(u';');
    return (quoted ? Quote(key) : key.toString()) + u'=' +
           (NeedsQuotes(value) ? Quote(value) : value.toString());
}

// Fills Kind, Name and Value of a line from its decoded text.
void ParseLine(QStringView text, TIniLine& line) {
    QStringView t = text.trimmed();
    if (t.isEmpty() || t.front() == u';') return;
    if (t.front() == u'[') {
        line.Kind = TLineKind::Section; // a damaged header still ends the section before it
        qsizetype pos = 1;
        if (t.size() > 1 && t[1] == u'"') {
            std::optional<QString> name = Unquote(t, pos);
            if (name && pos < t.size() && t[pos] == u']') line.Name = *name;
            return;
        }
        qsizetype close = t.indexOf(u']');
        if (close > 0) line.Name = t.mid(1, close - 1).trimmed().toString();
        return;
    }
    qsizetype eq;
    QString key;
    if (t.front() == u'"') {
        qsizetype pos = 0;
        std::optional<QString> name = Unquote(t, pos);
        while (pos < t.size() && t[pos].isSpace())
            ++pos;
        if (!name || pos >= t.size() || t[pos] != u'=') return;
        key = *name;
        eq = pos;
    } else {
        eq = t.indexOf(u'=');
        if (eq <= 0) return;
        key = t.left(eq).trimmed().toString();
    }
    if (key.isEmpty()) return;
    QStringView value = t.mid(eq + 1).trimmed();
    line.Kind = TLineKind::Value;
    line.Name = key;
    line.Value = value.toString();
    if (value.startsWith(u'"')) {
        qsizetype pos = 0;
        std::optional<QString> plain = Unquote(value, pos);
        if (plain && pos == value.size()) line.Value = *plain;
    }
}

TIniText ParseText(const QByteArray& data) {
    TIniText text;
    QList<QByteArray> pieces = data.split('\n');
    if (!pieces.isEmpty() && pieces.back().isEmpty()) pieces.removeLast();
    text.CrLf = !pieces.isEmpty() && pieces.front().endsWith('\r');
    qsizetype header = -1;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        TIniLine line;
        line.Raw = pieces[i];
        QByteArray bytes = line.Raw.endsWith('\r') ? line.Raw.chopped(1) : line.Raw;
        // A U+FEFF that begins a line is part of its name or value; only the file's first
        // one is the byte-order mark.
        if (i == 0 && bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
        QStringDecoder decode(QStringDecoder::Utf8,
                              QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString decoded = decode(bytes);
        if (!decode.hasError()) ParseLine(decoded, line);
        if (line.Kind == TLineKind::Section) {
            // A header whose name cannot be read owns its values, so they are skipped too.
            header = i;
            line.Header = -1;
        } else {
            line.Header = header;
        }
        text.Lines.append(std::move(line));
    }
    return text;
}

TIniText ReadText(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return ParseText(file.readAll());
}

bool IsSection(const TIniText& text, qsizetype header, QStringView section) {
    if (header < 0) return false;
    const TIniLine& h = text.Lines[header];
    return !h.Name.isEmpty() && SameName(h.Name, section);
}

qsizetype FindSection(const TIniText& text, QStringView section) {
    for (qsizetype i = 0; i < text.Lines.size(); ++i)
        if (text.Lines[i].Kind == TLineKind::Section && IsSection(text, i, section)) return i;
    return -1;
}

qsizetype FindValue(const TIniText& text, QStringView section, QStringView key, Qt::CaseSensitivity keyCase) {
    for (qsizetype i = 0; i < text.Lines.size(); ++i) {
        const TIniLine& line = text.Lines[i];
        if (line.Kind == TLineKind::Value && IsSection(text, line.Header, section) &&
            line.Name.compare(key, keyCase) == 0)
            return i;
    }
    return -1;
}

TIniLine MakeLine(const TIniText& text, TLineKind kind, const QString& name, const QString& value,
                  qsizetype header) {
    TIniLine line;
    line.Kind = kind;
    line.Name = name;
    line.Value = value;
    line.Header = header;
    line.Raw = (kind == TLineKind::Section ? SectionText(name) : ValueText(name, value)).toUtf8();
    if (text.CrLf) line.Raw += '\r';
    return line;
}

TIniLine BlankLine(const TIniText& text) {
    TIniLine line;
    if (text.CrLf) line.Raw = "\r";
    return line;
}

// Appends a new section at the end of the text, after a blank line; answers its index.
qsizetype AppendSection(TIniText& text, const QString& section) {
    if (!text.Lines.isEmpty() && !text.Lines.back().Raw.trimmed().isEmpty())
        text.Lines.append(BlankLine(text));
    text.Lines.append(MakeLine(text, TLineKind::Section, section, {}, -1));
    return text.Lines.size() - 1;
}

QByteArray JoinText(const TIniText& text) {
    QByteArray out;
    for (const TIniLine& line : text.Lines) {
        out += line.Raw;
        out += '\n';
    }
    return out;
}

// Reads the file under its lock, lets `edit` change the lines and writes them back when it
// answers true. A file that exists but cannot be read is never replaced.
bool Rewrite(const QString& fileName, const std::function<bool(TIniText&)>& edit) {
    QLockFile lock(fileName + QStringLiteral(".lock"));
    lock.setStaleLockTime(StaleLockMs);
    if (!lock.tryLock(LockTimeoutMs)) return false;
    QFile file(fileName);
    QByteArray data;
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) return false;
        data = file.readAll();
        if (file.error() != QFileDevice::NoError) return false;
        file.close();
    }
    TIniText text = ParseText(data);
    if (!edit(text)) return true;
    QByteArray out = JoinText(text);
    QSaveFile save(fileName);
    if (!save.open(QIODevice::WriteOnly)) return false;
    if (save.write(out) != out.size()) {
        save.cancelWriting();
        return false;
    }
    return save.commit();
}

bool ValidName(const QString& name) {
    return !name.trimmed().isEmpty();
}

} // namespace

TIniFile::TIniFile(QString fileName, Qt::CaseSensitivity keyCase)
    : FFileName(std::move(fileName)), FKeyCase(keyCase) {}

bool TIniFile::SectionExists(const QString& Section) const {
    return FindSection(ReadText(FFileName), Section) >= 0;
}

bool TIniFile::ValueExists(const QString& Section, const QString& Ident) const {
    return FindValue(ReadText(FFileName), Section, Ident, FKeyCase) >= 0;
}

QStringList TIniFile::ReadSection(const QString& Section) const {
    TIniText text = ReadText(FFileName);
    QStringList keys;
    for (const TIniLine& line : text.Lines)
        if (line.Kind == TLineKind::Value && IsSection(text, line.Header, Section) &&
            !keys.contains(line.Name, FKeyCase))
            keys.append(line.Name);
    return keys;
}

QStringList TIniFile::ReadSections() const {
    QStringList sections;
    for (const TIniLine& line : ReadText(FFileName).Lines)
        if (line.Kind == TLineKind::Section && !line.Name.isEmpty() &&
            !sections.contains(line.Name, Qt::CaseInsensitive))
            sections.append(line.Name);
    return sections;
}

std::optional<QString> TIniFile::ReadValue(const QString& Section, const QString& Ident) const {
    TIniText text = ReadText(FFileName);
    qsizetype i = FindValue(text, Section, Ident, FKeyCase);
    if (i < 0) return std::nullopt;
    return text.Lines[i].Value;
}

QString TIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default) const {
    return ReadValue(Section, Ident).value_or(Default);
}

int TIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const {
    int value = 0;
    std::optional<QString> text = ReadValue(Section, Ident);
    return text && TryStrToInt(*text, value) ? value : Default;
}

bool TIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default) const {
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& Section, const QString& Ident, double Default) const {
    double value = 0;
    std::optional<QString> text = ReadValue(Section, Ident);
    return text && TryStrToFloat(*text, value) ? value : Default;
}

bool TIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value) {
    if (!ValidName(Section) || !ValidName(Ident)) return false;
    return Rewrite(FFileName, [&](TIniText& text) {
        qsizetype i = FindValue(text, Section, Ident, FKeyCase);
        if (i >= 0) {
            if (text.Lines[i].Name == Ident && text.Lines[i].Value == Value) return false;
            text.Lines[i] = MakeLine(text, TLineKind::Value, Ident, Value, text.Lines[i].Header);
            return true;
        }
        qsizetype header = FindSection(text, Section);
        if (header < 0) header = AppendSection(text, Section);
        // After the last value of the section's first block, so blank lines stay behind it.
        qsizetype at = header + 1;
        for (qsizetype j = header + 1; j < text.Lines.size() && text.Lines[j].Header == header; ++j)
            if (text.Lines[j].Kind == TLineKind::Value) at = j + 1;
        text.Lines.insert(at, MakeLine(text, TLineKind::Value, Ident, Value, header));
        return true;
    });
}

bool TIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value) {
    return WriteString(Section, Ident, QString::number(Value));
}

bool TIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value) {
    return WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::WriteFloat(const QString& Section, const QString& Ident, double Value) {
    return WriteString(Section, Ident, FloatToStr(Value));
}

bool TIniFile::CreateSection(const QString& Section) {
    if (!ValidName(Section)) return false;
    return Rewrite(FFileName, [&](TIniText& text) {
        if (FindSection(text, Section) >= 0) return false;
        AppendSection(text, Section);
        return true;
    });
}

bool TIniFile::DeleteKey(const QString& Section, const QString& Ident) {
    return Rewrite(FFileName, [&](TIniText& text) {
        bool changed = false;
        for (qsizetype i = FindValue(text, Section, Ident, FKeyCase); i >= 0;
             i = FindValue(text, Section, Ident, FKeyCase)) {
            text.Lines.removeAt(i);
            for (qsizetype j = i; j < text.Lines.size(); ++j)
                if (text.Lines[j].Header > i) --text.Lines[j].Header;
            changed = true;
        }
        return changed;
    });
}

} // namespace kv
