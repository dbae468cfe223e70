// Common routines of the whole program: GUIDs and the identity of the machine, money texts
// (the ten-thousand unit and the capital figures of vouchers), date ranges, tolerant readers
// of row values, URL encoding, code page 936, a string hash, tag values inside texts, a line builder and
// the zoom transform of region drawings. Qt Core only; nothing here touches a widget.
#pragma once

#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/Guid.h"
#include "core/Variant.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringConverter>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace kv {

// ---- GUIDs and the machine ----

inline TGUID CreateGUIDValue() {
    return CreateRandomGUID();
}
// The braced GUID text in either case; false (and GUID_NULL) when it is none.
bool TryStrToGUID(QStringView text, TGUID& out);

QString GetLocalComputerName(); // the host name; empty when the system cannot tell
QString GetLocalUserName();     // the logged-in user's login name; empty when unknown
// A stable GUID of this computer, made one-way from its machine id; GUID_NULL when the system
// has none.
TGUID GetLocalComputerIID();
// A stable 32-bit number that identifies the computer (from its machine id, else its host
// name); the maker's web service receives it in decimal.

QString GetAppDataPath(); // the user's data folder ($XDG_DATA_HOME)
// The folder proposed for the files a user saves: the desktop's documents folder when it
// exists, else the home folder.
QString GetDocumentsPath();
// The temporary folder joined with a new braced GUID; nothing is created.
QString NewTempGUIDPath();
// Creates a new unique empty file "Kv*.tmp" in the temporary folder and answers its name;
// raises Exception naming the folder when it cannot.
QString NewTempFileName();

// Hash of the text's UTF-8 bytes: h := (h * 25 + b) xor (b * 13 shl 20) in 32 bits, from 0.
// Keys caches of sets of elements; the empty text gives 0.
int32_t StrToHashValue(QStringView text);

// ---- Numbers and money ----

// A whole amount of 10000 or more in magnitude in units of ten thousand: "2.5万";
// any other amount ",0.##": "12,345.5".
QString CurrToWanStr(Currency amount);
QString CurrToTextWan(Currency amount);
// The amount rounded half away from zero to `places` decimals (0 to 4); raises EConvertError
// when the rounded amount leaves the money range.
Currency RoundCurrTo(int places, Currency amount);
// The amount in the capital figures of financial documents: 10005 is "壹万零伍元整",
// -1.05 is "负壹元零伍分"; cents round half up.
QString CurrToChineseCapital(Currency amount);
// The same for an amount >= 0, without sign.
QString CurrToCapitalText(Currency amount);
// The ratio x 100 rounded to one decimal, shown with two and "%": 0.1234 gives "12.30%".
QString FloatToPercentText(double ratio);
// The number parse, retried once with every "," removed; on failure `out` is unchanged.
bool TryStrToFloatLoose(QStringView text, double& out);
bool TryStrToFloatLoose(QStringView text, Currency& out);
// The largest of the values; the list must not be empty.
int MaxIntOf(const QList<int>& values);
// The first n characters, padded with blanks on the right to n.
QString FixedWidthText(QStringView text, int n);

// ---- Date ranges ----

// A closed date range. Ranges made here end at RangeEndOfTheDay of the last day.
struct TBetweenAnd {
    TDateTime From;
    TDateTime Too;
    bool operator==(const TBetweenAnd&) const = default;
};

// The day, week (Monday to Sunday), month or year that contains the date.
TBetweenAnd DayBetweenAndOf(TDateTime date);
TBetweenAnd WeekBetweenAndOf(TDateTime date);
TBetweenAnd MonthBetweenAndOf(TDateTime date);
TBetweenAnd YearBetweenAndOf(TDateTime date);
// A given period; the week is an ISO 8601 week (raises EConvertError when the year lacks it).
TBetweenAnd WeekBetweenAnd(int year, int week);
TBetweenAnd MonthBetweenAnd(int year, int month);
TBetweenAnd YearBetweenAnd(int year);

// The span between two moments in its largest whole unit: "3 月", "2 周", "5 天",
// "4 小时", "10 分钟" or "0 秒".
QString DateSpanText(TDateTime a, TDateTime b);

// ---- Texts ----

// The texts that are not blank, unchanged and in order, joined with CR LF.
QString JoinNonBlankLines(const QStringList& lines);
// The text's bytes in the encoding; ASCII letters and digits stay, every other byte
// becomes "%XX" (upper-case hexadecimal): a blank is "%20".
QString URLEncode(QStringView text, QStringConverter::Encoding encoding);
QString URLEncodeUTF8(QStringView text);
// Each character of the text in the code page (an iconv name), in text order: Visit receives
// the character's position, its length in UTF-16 code units (2 for a surrogate pair) and its
// bytes, empty when the code page cannot write it. Raises EOSError when the system has no
// converter for the code page.
void ForEachCharInCodePage(
    const char* CodePage, QStringView text,
    const std::function<void(qsizetype Pos, qsizetype Len, QByteArrayView Bytes)>& Visit);
// ForEachCharInCodePage of the Chinese code page 936.
void ForEachCodePage936Char(
    QStringView text, const std::function<void(qsizetype Pos, qsizetype Len, QByteArrayView Bytes)>& Visit);
// The text in code page 936, one "?" for each UTF-16 code unit the code page cannot write,
// so that the result never has fewer bytes than the text has code units.
QByteArray ToCodePage936(QStringView text);
// UTF-8 bytes of a stored text (a column, an XML node, a line of an option file) as text. An
// initial U+FEFF is part of the text and stays; a file's byte-order mark is its reader's
// business. Bytes that are no UTF-8 become U+FFFD.
QString Utf8Text(QByteArrayView utf8);
// Whether Text is well-formed UTF-8: every character in its shortest form, none a surrogate's
// half or beyond U+10FFFF, none cut off.
bool IsUtf8(std::string_view Text);

// Tagged values inside a text ("<Pos>A1</Pos>"); tags compare with regard to case.
// Replaces what lies between the first "<tag>" and the next "</tag>" with the value as
// text; appends "<tag>value</tag>" when "<tag>" is missing; leaves the text as it is when
// only the closing mark is missing.
void SetTagValue(QStringView tag, QString& text, const Variant& value);
// The text between the first "<tag>" and the next "</tag>"; Unassigned when either is missing.
Variant GetTagValue(QStringView tag, QStringView text);

// ---- Values of rows ----

// Tolerant typed readers of a value read from a row. Null (the database null) gives the
// default; each reader answers whether the value converted.
struct TVarOp {
    Variant V;

    // Null gives GUID_NULL (true); any other value is parsed from its text.
    bool AsGUID(TGUID& out) const;
    // Null gives ""; always true.
    bool AsString(QString& out) const;
    // A text is parsed as an integer (0 and false when it is none); other values convert.
    bool AsInteger(int& out, int defaultValue = 0) const;
    bool AsCurrency(Currency& out, Currency defaultValue = Currency()) const;
    bool AsDateTime(TDateTime& out, TDateTime defaultValue = TDateTime()) const;
    // Always true; a value that is no boolean raises EVariantError.
    bool AsBoolean(bool& out, bool defaultValue = false) const;
    // Always true; a value that is no number raises EVariantError.
    bool AsDouble(double& out, double defaultValue = 0) const;
    bool AsFloat(double& out, double defaultValue = 0) const { return AsDouble(out, defaultValue); }
    // Through a 64-bit integer, cut to its low 32 bits; always true.
    bool AsCardinal(uint32_t& out, uint32_t defaultValue = 0) const;
    bool IsNull() const { return V.IsNull(); }
};

// ---- Region drawings ----

// The transform between region coordinates of a drawing and the client coordinates of the
// control that shows it: client = ceil((region + origin) x zoom).
struct TRgnTransform {
    QPoint Origin;
    double Zoom = 1;

    void Init(QPoint origin, double zoom) {
        Origin = origin;
        Zoom = zoom;
    }
    QPoint RgnPointToClient(QPoint p) const;
    // Both corners; right and bottom are the exclusive edges of the rectangle.
    QRect RgnRectToClient(const QRect& r) const;
    QList<QPoint> RgnPointsToClient(const QList<QPoint>& points) const;
    // region = ceil(client / zoom) - origin; with zoom 0, the origin's coordinate.
    QPoint ClientPointToRgn(QPoint p) const;
};

// ---- Text builder ----

// A reference to a growable text buffer of lines; copies share the buffer. Empty (no
// buffer) until Create.
class TTextBuilder {
public:
    void Create();
    void Free();
    QString ToString() const;
    // A line break (CR LF) first when the buffer is not empty, then the text.
    void AddLine(const QString& text);
    // "%s: %s" with the caption and the text.
    void AddValueLine(const QString& caption, const QString& text);
    // "%s: %s" with the caption and the amount formatted ",0.00".
    void AddAmountLine(const QString& caption, Currency amount);

private:
    std::shared_ptr<QString> FBuffer;
};

} // namespace kv
