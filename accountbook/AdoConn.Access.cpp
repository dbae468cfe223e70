// The Jet dialect's literals and functions; opening a local account-book file.
#include "accountbook/AdoConn.Access.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/DbError.h"
#include "accountbook/JetTranslator.h"
#include "accountbook/SqliteDb.h"

#include "core/SysUtils.h"
#include "core/Variant.h"
#include "core/uCommFunc.h"

#include <QFileInfo>

#include <algorithm>

namespace kv {

QString TJetSqlMaker::JoinSqls(const QStringList& Sqls) {
    static constexpr QStringView Separator = u"\r\r\n";
    qsizetype size = 0;
    for (const QString& sql : Sqls)
        if (!sql.isEmpty()) size += sql.size() + Separator.size();
    QString result;
    result.reserve(size); // a posting's batch is long: written once, never regrown
    for (const QString& sql : Sqls)
        if (!sql.isEmpty()) {
            result += sql;
            result += Separator;
        }
    return result;
}

QString TJetSqlMaker::NowFunc() {
    return QStringLiteral("now()");
}

QString TJetSqlMaker::BoolToSql(bool Value) {
    return Value ? QStringLiteral("-1") : QStringLiteral("0");
}

QString TJetSqlMaker::GUIDToSql(const TGUID& Value) {
    // "{guid " + the GUID's text + "}", built in one piece: a posting writes dozens.
    static constexpr QStringView Head = u"{guid ";
    const QString text = Value.ToString();
    QString sql;
    sql.reserve(Head.size() + text.size() + 1);
    sql += Head;
    sql += text;
    sql += u'}';
    return sql;
}

QString TJetSqlMaker::DateTimeToSql(TDateTime Value) {
    // As stored: a time read from the book is written back exactly.
    return Format(u"#%s#", {DateTimeToDbText(Value)});
}

QString TJetSqlMaker::StrToSql(const QString& Value) {
    // Written in one piece: a voucher's line list is a long text.
    const QStringView text = Value;
    QString sql;
    sql.reserve(text.size() + text.count(u'\'') + 2);
    sql += u'\'';
    for (qsizetype from = 0;;) {
        const qsizetype quote = text.indexOf(u'\'', from);
        if (quote < 0) {
            sql += text.mid(from);
            break;
        }
        sql += text.mid(from, quote + 1 - from);
        sql += u'\'';
        from = quote + 1;
    }
    sql += u'\'';
    return sql;
}

QString TJetSqlMaker::IntToSql(int32_t Value) {
    return QString::number(Value);
}

QString TJetSqlMaker::CurrToSql(Currency Value) {
    return CurrToStr(Value);
}

QString TJetSqlMaker::UIntToSql(uint32_t Value) {
    return QString::number(Value);
}

QString TJetSqlMaker::BytesToSql(const QByteArray& Value) {
    return QStringLiteral("0x") + QString::fromLatin1(Value.toHex().toUpper());
}

QString TJetSqlMaker::BetweenSql(const QString& FieldName, const TBetweenAnd& Range) {
    TDateTime from = std::min(Range.From, Range.Too), too = std::max(Range.From, Range.Too);
    // The lower end in whole seconds; the upper end takes in its whole last second, since a
    // stored moment keeps its milliseconds and the stored texts compare as text.
    auto second = [](TDateTime value) { return FormatDateTime(u"yyyy-mm-dd hh:nn:ss", value); };
    return Format(u" %s between #%s# and #%s.999#", {FieldName, second(from), second(too)});
}

QString TJetSqlMaker::IIFSql(const QString& A, const QString& B, const QString& C, const QString& D) {
    return Format(u"IIF(%0:s=%1:s,%2:s,%3:s)", {A, B, C, D});
}

std::shared_ptr<TSqliteDb> TAccessTunnelBuilder::Build() const {
    if (!FileExists()) throw EDatabaseIOError(MissingFileText(), 0);
    CheckAccountBookHasOneName(MdbFile);
    return std::shared_ptr<TSqliteDb>(OpenAccountBook(MdbFile));
}

bool TAccessTunnelBuilder::FileExists() const {
    return QFileInfo(MdbFile).isFile();
}

QString TAccessTunnelBuilder::MissingFileText() const {
    return Format(u"该帐套文件不存在: %s", {MdbFile});
}

} // namespace kv
