// Common routines: machine identity, money texts, date ranges, row readers, texts.
#include "core/uCommFunc.h"

#include "core/DateUtils.h"
#include "core/EMBMD5.h"
#include "core/SysUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iconv.h>
#include <pwd.h>
#include <unistd.h>

namespace kv {

// ---- GUIDs and the machine ----

bool TryStrToGUID(QStringView text, TGUID& out) {
    std::optional<TGUID> g = TGUID::TryParse(text);
    out = g.value_or(GUID_NULL);
    return g.has_value();
}

QString GetLocalComputerName() {
    return QSysInfo::machineHostName();
}

// The fixed prefix and then the raw bytes of the machine id go through one MD5, whose digest is
// read as a GUID. The result depends on both and on their order, so changing the prefix gives
// every computer a new identity.
TGUID GetLocalComputerIID() {
    const QByteArray id = QSysInfo::machineUniqueId();
    if (id.isEmpty()) return GUID_NULL;
    const Ref<TMD5> md5 = MakeRef<TMD5>();
    md5->Update(QStringLiteral("zezer computer "));
    md5->Update(reinterpret_cast<const uint8_t*>(id.constData()), size_t(id.size()));
    return TGUID::Parse(md5->AsGUID());
}

QString GetLocalUserName() {
    char buffer[4096];
    passwd entry;
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry and then leaves found null, so both
    // tests are needed. The strings of the entry live in buffer, hence the name is copied into a
    // QString before returning. A failed lookup, for instance with too small a buffer, falls
    // through to the environment.
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

QString GetAppDataPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString GetDocumentsPath() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // writableLocation can name a folder that does not exist, so the path is checked on disk
    // before it is proposed.
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString NewTempGUIDPath() {
    return QDir::tempPath() + u'/' + CreateGUIDValue().ToString();
}

QString NewTempFileName() {
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/KvXXXXXX.tmp"));
    // Without this the destructor would delete the file on return and free its name for others.
    // The caller now owns the file and has to remove it.
    file.setAutoRemove(false);
    if (!file.open())
        throw Exception(QStringLiteral("Cannot create a temporary file in %1: %2")
                            .arg(QDir::toNativeSeparators(QDir::tempPath()), file.errorString()));
    return file.fileName();
}

int32_t StrToHashValue(QStringView text) {
    QByteArray bytes = text.toUtf8();
    uint32_t h = 0;
    for (char c : bytes) {
        // Through uint8_t, because a signed char would turn bytes from 0x80 up into huge values
        // and the hash would differ between platforms.
        uint32_t b = uint8_t(c);
        // Unsigned arithmetic, so an overflow of h * 25 wraps in a defined way. b * 13 is at most
        // 3315 and still fits in 32 bits after the shift. For "a" (97) the hash is 0x61 xor
        // 0x4ED00000 = 0x4ED00061.
        h = (h * 25 + b) ^ ((b * 13) << 20);
    }
    return int32_t(h);
}

// ---- Numbers and money ----

QString CurrToWanStr(Currency amount) {
    int64_t raw = amount.Raw();
    bool whole = raw % Currency::Scale == 0;
    // The raw value of a whole amount is a multiple of 10000, so the division loses nothing: 25000
    // has raw 250000000, which becomes raw 25000, that is 2.5. An amount with decimals such as
    // 12345.5 skips this branch, since its quotient could need more than the four decimals a
    // Currency holds.
    if (whole && (raw >= 10000 * Currency::Scale || raw <= -10000 * Currency::Scale))
        return Format(u"%s万", {FormatCurr(u",0.######", Currency::FromRaw(raw / 10000))});
    return FormatCurr(u",0.##", amount);
}

QString CurrToTextWan(Currency amount) {
    return CurrToWanStr(amount);
}

Currency RoundCurrTo(int places, Currency amount) {
    Q_ASSERT(places >= 0);
    Currency result;
    // FormatCurr does the rounding: 2 places give the pattern "0.##", and the text is parsed back
    // into an amount. A value rounded up past the largest Currency shows itself when that parse
    // fails.
    const QString text = FormatCurr(QStringLiteral("0.") + QString(places, u'#'), amount);
    if (!TryStrToCurr(text, result))
        throw EConvertError(QStringLiteral("%1 rounded to %2 decimals is out of the money range: %3")
                                .arg(CurrToStr(amount))
                                .arg(places)
                                .arg(text));
    return result;
}

namespace {

const char16_t CapitalDigits[] = u"零壹贰叁肆伍陆柒捌玖";

// One group of four digits (1 to 9999); startsWithZero when its thousands digit is 0.
QString CapitalGroup(int group, bool& startsWithZero) {
    static const char16_t* const units[] = {u"", u"拾", u"佰", u"仟"};
    QString text;
    startsWithZero = group / 1000 == 0;
    bool written = false, zeroPending = false;
    for (int pos = 3, divisor = 1000; pos >= 0; --pos, divisor /= 10) {
        int digit = group / divisor % 10;
        if (digit == 0) {
            // A zero is remembered once a digit has been written, and it is put out when another
            // digit follows. So leading and trailing zeros vanish and a run of zeros gives a
            // single one: 1005 is "壹仟零伍", 50 is "伍拾".
            zeroPending = written;
            continue;
        }
        if (zeroPending) text += CapitalDigits[0];
        zeroPending = false;
        text += CapitalDigits[digit];
        text += QStringView(units[pos]);
        written = true;
    }
    return text;
}

// Splits a non-negative amount into whole yuan and cents, cents rounded half up (99.5 cents
// carry into the yuan).
void SplitYuanCents(uint64_t raw, uint64_t& yuan, int& cents) {
    yuan = raw / 10000;
    cents = int((raw % 10000 + 50) / 100);
    if (cents == 100) {
        ++yuan;
        cents = 0;
    }
}

QString CapitalText(uint64_t raw) {
    static const char16_t* const groupUnits[] = {u"万", u"亿", u"万", u"元"};
    uint64_t yuan;
    int cents;
    SplitYuanCents(raw, yuan, cents);
    // Groups of four digits from the highest down, matching groupUnits. The largest 64-bit
    // magnitude is about 922 million million yuan, so the first group stays below 1000 and every
    // group fits CapitalGroup.
    const int groups[] = {int(yuan / 1000000000000ULL), int(yuan / 100000000 % 10000),
                          int(yuan / 10000 % 10000), int(yuan % 10000)};
    // Has to come before the loop, which writes nothing for zero yuan and would leave a bare "整".
    if (yuan == 0 && cents == 0) return QStringLiteral("零元整");
    QString text;
    bool anyGroup = false;
    for (int k = 0; k < 4; ++k) {
        if (groups[k] != 0) {
            bool startsWithZero;
            QString group = CapitalGroup(groups[k], startsWithZero);
            // A higher group followed by one below 1000 needs a zero between them: 10005 splits
            // into 1 and 5 and gives "壹万" + "零" + "伍元".
            if (startsWithZero && anyGroup) text += CapitalDigits[0];
            text += group;
            text += QStringView(groupUnits[k]);
            anyGroup = true;
        } else if (anyGroup && (k == 1 || k == 3)) {
            // An empty group still writes its unit here, because "亿" also closes the "万" before it
            // and "元" ends the yuan part. 1000000000000 gives "壹万", then "亿", nothing for the
            // empty third group, then "元": "壹万亿元整". An empty third group needs no "万".
            text += QStringView(groupUnits[k]);
        }
    }
    int fen = cents % 10, jiao = cents / 10;
    QString decimals;
    if (jiao != 0) decimals = QString(CapitalDigits[jiao]) + u'角';
    if (fen != 0) decimals += QString(CapitalDigits[fen]) + u'分';
    if (decimals.isEmpty()) return text + u'整';
    // Cents below ten after a yuan part take a zero: 1.05 is "壹元零伍分". Without yuan there is
    // nothing to separate, so 0.05 is just "伍分".
    if (jiao == 0 && anyGroup) text += CapitalDigits[0];
    return text + decimals;
}

uint64_t Magnitude(Currency amount) {
    int64_t raw = amount.Raw();
    // Negated as unsigned, because the lowest int64_t has no positive counterpart and negating it
    // as signed would overflow.
    return raw < 0 ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
}

} // namespace

QString CurrToCapitalText(Currency amount) {
    Q_ASSERT(amount.Raw() >= 0);
    // With assertions compiled out, a negative amount comes out as its magnitude without a sign.
    return CapitalText(Magnitude(amount));
}

QString CurrToChineseCapital(Currency amount) {
    uint64_t magnitude = Magnitude(amount);
    uint64_t yuan;
    int cents;
    // Split here with the same rounding as in CapitalText, to learn whether anything is left to
    // carry a sign: -0.004 rounds to zero and reads "零元整", while -0.005 rounds to one cent and
    // reads "负壹分".
    SplitYuanCents(magnitude, yuan, cents);
    // an amount that rounds to nothing has no sign
    bool negative = amount.Raw() < 0 && (yuan != 0 || cents != 0);
    return negative ? u'负' + CapitalText(magnitude) : CapitalText(magnitude);
}

QString FloatToPercentText(double ratio) {
    // Rounded to one decimal through its decimal digits, so 0.125 x 100 stays 12.5.
    double rounded = 0;
    TryStrToFloat(Format(u"%.1f", {ratio * 100}), rounded);
    return Format(u"%f%%", {rounded});
}

bool TryStrToFloatLoose(QStringView text, double& out) {
    // The text is tried as it stands first. The retry drops commas wherever they are, without
    // checking that they separate thousands.
    return TryStrToFloat(text, out) || TryStrToFloat(text.toString().remove(u','), out);
}

bool TryStrToFloatLoose(QStringView text, Currency& out) {
    return TryStrToCurr(text, out) || TryStrToCurr(text.toString().remove(u','), out);
}

int MaxIntOf(const QList<int>& values) {
    Q_ASSERT(!values.isEmpty());
    // The test repeats the assertion for builds without it, where dereferencing max_element of an
    // empty list would be undefined; those get 0.
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

QString FixedWidthText(QStringView text, int n) {
    // The width in "%-*s" pads but does not cut, so the text is shortened first. max keeps a
    // negative n away from left, which requires a length of at least 0.
    return Format(u"%-*s", {n, text.left(std::max(n, 0)).toString()});
}

// ---- Date ranges ----

namespace {

TBetweenAnd RangeOfDays(TDateTime firstDay, TDateTime lastDay) {
    // DateOf drops the time of day, so callers may pass any moment of the first day.
    return {DateOf(firstDay), RangeEndOfTheDay(lastDay)};
}

} // namespace

TBetweenAnd DayBetweenAndOf(TDateTime date) {
    return RangeOfDays(date, date);
}

TBetweenAnd WeekBetweenAndOf(TDateTime date) {
    return RangeOfDays(StartOfTheWeek(date), EndOfTheWeek(date));
}

TBetweenAnd MonthBetweenAndOf(TDateTime date) {
    return RangeOfDays(StartOfTheMonth(date), EndOfTheMonth(date));
}

TBetweenAnd YearBetweenAndOf(TDateTime date) {
    return RangeOfDays(StartOfTheYear(date), EndOfTheYear(date));
}

TBetweenAnd WeekBetweenAnd(int year, int week) {
    // Day 1 is the Monday of the ISO week, and it can lie in the year before: week 1 of 2025
    // starts on 30 December 2024.
    return WeekBetweenAndOf(EncodeDateWeek(year, week, 1));
}

TBetweenAnd MonthBetweenAnd(int year, int month) {
    return MonthBetweenAndOf(EncodeDate(year, month, 1));
}

TBetweenAnd YearBetweenAnd(int year) {
    return YearBetweenAndOf(EncodeDate(year, 1, 1));
}

QString DateSpanText(TDateTime a, TDateTime b) {
    // Units are tried from the largest down and the first that fits at least once wins; the rest
    // is dropped, so 13 days read "1 周". The order of these lines is therefore part of the result.
    if (int months = MonthsBetween(a, b); months >= 1) return Format(u"%d 月", {months});
    if (int weeks = WeeksBetween(a, b); weeks >= 1) return Format(u"%d 周", {weeks});
    if (int days = DaysBetween(a, b); days >= 1) return Format(u"%d 天", {days});
    if (int64_t hours = HoursBetween(a, b); hours >= 1) return Format(u"%d 小时", {hours});
    if (int64_t minutes = MinutesBetween(a, b); minutes >= 1) return Format(u"%d 分钟", {minutes});
    // No lower limit here, so two equal moments still give a text.
    return Format(u"%d 秒", {SecondsBetween(a, b)});
}

// ---- Texts ----

QString JoinNonBlankLines(const QStringList& lines) {
    QString result;
    for (const QString& line : lines) {
        // blank: nothing left once the leading blanks and control characters are removed
        if (std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() <= u' '; })) continue;
        // A kept line holds at least one visible character, so a non-empty result means that a
        // line came before and needs a separator.
        if (!result.isEmpty()) result += QStringLiteral("\r\n");
        result += line;
    }
    return result;
}

QString URLEncode(QStringView text, QStringConverter::Encoding encoding) {
    QStringEncoder encoder(encoding);
    QByteArray bytes = encoder.encode(text);
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        // Unsigned, so that b >> 4 stays between 0 and 15 as an index into hex. "中" in UTF-8 is E4
        // B8 AD and becomes "%E4%B8%AD".
        uint8_t b = uint8_t(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) {
            out += QLatin1Char(c);
        } else {
            out += u'%';
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
    }
    return out;
}

QString URLEncodeUTF8(QStringView text) {
    return URLEncode(text, QStringConverter::Utf8);
}

void ForEachCharInCodePage(
    const char* CodePage, QStringView text,
    const std::function<void(qsizetype Pos, qsizetype Len, QByteArrayView Bytes)>& Visit) {
    // The byte order is named so that iconv neither expects nor guesses a byte-order mark; the
    // code units are put into that order below.
    iconv_t cd = iconv_open(CodePage, "UTF-16LE");
    if (cd == iconv_t(-1)) throw EOSError(errno);
    // Closes the converter on every way out, including an exception thrown by Visit.
    const auto closer = qScopeGuard([cd] { iconv_close(cd); });
    const qsizetype n = text.size();
    char buffer[16];
    for (qsizetype i = 0; i < n;) {
        // One character at a time: a surrogate pair travels together, anything else alone.
        const qsizetype count =
            text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate() ? 2 : 1;
        char16_t le[2];
        for (qsizetype k = 0; k < count; ++k)
            le[k] = qToLittleEndian(text[i + k].unicode());
        char* in = reinterpret_cast<char*>(le);
        size_t inLeft = size_t(count) * 2;
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        // A character the code page lacks and a lone surrogate half both end here as an error.
        // Since each character is converted by itself, a failure costs that one character and the
        // loop goes on.
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == size_t(-1)) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
            Visit(i, count, QByteArrayView());
        } else {
            // The view points into buffer, which the next character overwrites, so Visit must copy
            // the bytes it wants to keep.
            Visit(i, count, QByteArrayView(buffer, out - buffer));
        }
        i += count;
    }
}

void ForEachCodePage936Char(
    QStringView text, const std::function<void(qsizetype Pos, qsizetype Len, QByteArrayView Bytes)>& Visit) {
    ForEachCharInCodePage("CP936", text, Visit);
}

QByteArray ToCodePage936(QStringView text) {
    QByteArray result;
    ForEachCodePage936Char(text, [&](qsizetype, qsizetype Len, QByteArrayView Bytes) {
        if (Bytes.isEmpty())
            result.append(QByteArray(Len, '?'));
        else
            result.append(Bytes);
    });
    return result;
}

QString Utf8Text(QByteArrayView utf8) {
    // QString::fromUtf8 drops an initial U+FEFF as a byte-order mark; the decoder keeps it.
    if (!utf8.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(utf8);
    // Stateless makes a sequence cut off at the end count as an error at once, instead of being
    // held back for a further call.
    QStringDecoder decode(QStringConverter::Utf8,
                          QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decode(utf8);
}

bool IsUtf8(std::string_view Text) {
    const auto* at = reinterpret_cast<const unsigned char*>(Text.data());
    const auto* const end = at + Text.size();
    while (at < end) {
        // Eight bytes of ASCII at a time.
        if (end - at >= 8) {
            uint64_t eight;
            std::memcpy(&eight, at, sizeof eight);
            // The mask tests the top bit of all eight bytes, which is clear in ASCII; it is the
            // same for each byte, so byte order plays no part. A block with any other byte is
            // taken character by character below. memcpy is used because at need not be aligned.
            if ((eight & 0x8080808080808080ULL) == 0) {
                at += 8;
                continue;
            }
        }
        const unsigned char lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // The bytes of the character, and the range of its second byte (which rules out the
        // longer forms, the surrogates and what lies beyond U+10FFFF).
        int size;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            size = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            size = 3;
            // E0 with a second byte below A0 would spell a code below U+0800, which fits in two
            // bytes. ED followed by A0 or more would be a surrogate, from U+D800 on.
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            size = 4;
            // F0 with a second byte below 90 would spell a code below U+10000, which fits in three
            // bytes. F4 90 80 80 would already be U+110000.
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            // Neither ASCII nor a valid lead: a stray continuation byte (80 to BF), C0 or C1,
            // which could start only overlong forms, or F5 and above.
            return false;
        }
        // The length is tested first, which keeps the reads of at[1] and of the later bytes inside
        // the text.
        if (end - at < size || at[1] < low || at[1] > high) return false;
        for (int i = 2; i < size; ++i)
            if ((at[i] & 0xC0) != 0x80) return false;
        at += size;
    }
    return true;
}

void SetTagValue(QStringView tag, QString& text, const Variant& value) {
    const QString open = Format(u"<%s>", {tag.toString()});
    const QString close = Format(u"</%s>", {tag.toString()});
    qsizetype start = text.indexOf(open);
    if (start < 0) {
        text += Format(u"<%s>%s</%s>", {tag.toString(), value.ToString(), tag.toString()});
        return;
    }
    // Moves past the opening mark, so a closing mark earlier in the text is not taken for its
    // partner. In "<Pos>A1</Pos>" start becomes 5 and end 7, and the two characters between are
    // replaced.
    start += open.size();
    qsizetype end = text.indexOf(close, start);
    if (end >= 0) text.replace(start, end - start, value.ToString());
}

Variant GetTagValue(QStringView tag, QStringView text) {
    const QString open = Format(u"<%s>", {tag.toString()});
    const QString close = Format(u"</%s>", {tag.toString()});
    qsizetype start = text.indexOf(open);
    if (start < 0) return {};
    start += open.size();
    qsizetype end = text.indexOf(close, start);
    if (end < 0) return {};
    return Variant(text.mid(start, end - start).toString());
}

// ---- Values of rows ----

bool TVarOp::AsGUID(TGUID& out) const {
    if (V.IsNull()) {
        out = GUID_NULL;
        return true;
    }
    // A stored GUID is taken directly, without the way through text; other types are parsed from
    // their text, and a failed parse leaves GUID_NULL in out.
    if (V.VarType() == TVarType::GUID) {
        out = V.ToGUID();
        return true;
    }
    return TryStrToGUID(V.ToString(), out);
}

bool TVarOp::AsString(QString& out) const {
    out = V.ToString();
    return true;
}

namespace {

// out := the default for Null, else convert(V); false (and `fallback`) when converting raises.
template <class T, class F> bool ReadValue(const Variant& v, T& out, T defaultValue, T fallback, F convert) {
    // Null counts as a successful read. The default for Null and the fallback for a failed
    // conversion are separate because AsInteger falls back to 0, while AsCurrency and AsDateTime
    // give their default in both cases.
    if (v.IsNull()) {
        out = defaultValue;
        return true;
    }
    try {
        out = convert(v);
        return true;
    } catch (const Exception&) {
        out = fallback;
        return false;
    }
}

} // namespace

bool TVarOp::AsInteger(int& out, int defaultValue) const {
    // Texts are parsed here without raising, and the default plays no part: "abc" with a default
    // of 5 gives 0 and false. Other types go through ReadValue.
    if (V.VarType() == TVarType::String) {
        if (TryStrToInt(V.ToString(), out)) return true;
        out = 0;
        return false;
    }
    return ReadValue(V, out, defaultValue, 0, [](const Variant& v) { return v.ToInt(); });
}

bool TVarOp::AsCurrency(Currency& out, Currency defaultValue) const {
    return ReadValue(V, out, defaultValue, defaultValue, [](const Variant& v) { return v.ToCurrency(); });
}

bool TVarOp::AsDateTime(TDateTime& out, TDateTime defaultValue) const {
    return ReadValue(V, out, defaultValue, defaultValue, [](const Variant& v) { return v.ToDateTime(); });
}

bool TVarOp::AsBoolean(bool& out, bool defaultValue) const {
    // Unlike the readers built on ReadValue, this one lets a conversion error reach the caller;
    // out then keeps its former value, as the assignment has not happened yet.
    out = V.IsNull() ? defaultValue : V.ToBool();
    return true;
}

bool TVarOp::AsDouble(double& out, double defaultValue) const {
    out = V.IsNull() ? defaultValue : V.ToDouble();
    return true;
}

bool TVarOp::AsCardinal(uint32_t& out, uint32_t defaultValue) const {
    // Going through 64 bits wraps values outside the range instead of refusing them: -1 becomes
    // 4294967295 and 4294967301 becomes 5.
    out = V.IsNull() ? defaultValue : uint32_t(uint64_t(V.ToInt64()));
    return true;
}

// ---- Region drawings ----

namespace {

int CeilToInt(double v) {
    return int(std::ceil(v));
}

} // namespace

QPoint TRgnTransform::RgnPointToClient(QPoint p) const {
    // The origin is added in whole region units before scaling, and the result is rounded up: 3
    // with origin 2 and zoom 1.5 gives 7.5, so 8.
    return {CeilToInt((p.x() + Origin.x()) * Zoom), CeilToInt((p.y() + Origin.y()) * Zoom)};
}

QRect TRgnTransform::RgnRectToClient(const QRect& r) const {
    QPoint topLeft = RgnPointToClient(r.topLeft());
    // Built from x + width, because QRect::bottomRight lies one less. The size comes from the two
    // transformed corners and not from scaling the width, so neighbours share an edge: at zoom 1.5
    // with origin 0, a rectangle from 0 to 3 ends at 5, where the one starting at 3 begins.
    QPoint bottomRight = RgnPointToClient(QPoint(r.x() + r.width(), r.y() + r.height()));
    return QRect(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
}

QList<QPoint> TRgnTransform::RgnPointsToClient(const QList<QPoint>& points) const {
    QList<QPoint> result;
    result.reserve(points.size());
    for (QPoint p : points)
        result.append(RgnPointToClient(p));
    return result;
}

QPoint TRgnTransform::ClientPointToRgn(QPoint p) const {
    if (Zoom == 0) return Origin;
    // Both directions round up, so a round trip need not return to its start: with origin 2 and
    // zoom 1.5, region 3 maps to client 8, and 8 maps back to 6 - 2 = 4.
    return {CeilToInt(p.x() / Zoom) - Origin.x(), CeilToInt(p.y() / Zoom) - Origin.y()};
}

// ---- Text builder ----

void TTextBuilder::Create() {
    // Starts a new buffer for this object; copies made earlier keep the old one.
    FBuffer = std::make_shared<QString>();
}

void TTextBuilder::Free() {
    // Drops this object's reference; the text lives on while a copy still holds it.
    FBuffer.reset();
}

QString TTextBuilder::ToString() const {
    return FBuffer ? *FBuffer : QString();
}

void TTextBuilder::AddLine(const QString& text) {
    Q_ASSERT(FBuffer); // Create first
    // Without assertions a missing buffer is made here, and copies taken before this moment do not
    // share it.
    if (!FBuffer) Create();
    // The test looks at the text and not at a count of lines, so an empty first line leaves no
    // trace and the next one gets no break before it.
    if (!FBuffer->isEmpty()) *FBuffer += QStringLiteral("\r\n");
    *FBuffer += text;
}

void TTextBuilder::AddValueLine(const QString& caption, const QString& text) {
    AddLine(Format(u"%s: %s", {caption, text}));
}

void TTextBuilder::AddAmountLine(const QString& caption, Currency amount) {
    AddLine(Format(u"%s: %s", {caption, FormatCurr(u",0.00", amount)}));
}

} // namespace kv
