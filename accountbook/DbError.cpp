// The errors of the account-book database layer.
#include "accountbook/DbError.h"

namespace kv {

namespace {

// Long batches would flood an error box; the statement's start identifies it.
QString Shortened(const QString& sql) {
    constexpr qsizetype MaxShown = 300;
    return sql.size() <= MaxShown ? sql : sql.left(MaxShown) + QStringLiteral("...");
}

} // namespace

EDatabaseError::EDatabaseError(const QString& message, int sqliteCode, const QString& sql)
    : Exception(sql.isEmpty() ? message : QStringLiteral("%1\nSQL: %2").arg(message, Shortened(sql))),
      FSqliteCode(sqliteCode), FSql(sql) {}

ETranslateError::ETranslateError(const QString& reason, const QString& jetSql)
    : ESqlError(QStringLiteral("Jet SQL cannot be translated: %1").arg(reason), 0, jetSql) {}

} // namespace kv
