// The SQL text builders.
#include "accountbook/velm.SqlMaker.h"

#include "core/SysUtils.h"
#include "core/Variant.h"

namespace kv {

namespace {

// Joins the usable conditions and skips the rest: " a=1 ", "" and "b=2 or c=3" with " and " give
// "(a=1) and (b=2 or c=3)". The parentheses matter because "and" binds tighter than "or"; without
// them the example would also select every row with c=3.
QString JoinConditions(const QStringList& Wheres, const QString& op) {
    QStringList parts;
    for (const QString& where : Wheres) {
        QString condition = where.trimmed();
        // The length is tested after trimming, so blank entries and single characters drop out,
        // and callers may leave an unused condition empty.
        if (condition.size() > 1) parts << u'(' + condition + u')';
    }
    return parts.join(op);
}

bool IsBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

constexpr char16_t VrStatusFd[] = u"status";

} // namespace

// Value goes in as it stands, so a text must already carry its quotes.
QString TVelmSqlMaker::WhereSql(const QString& KeyFdName, const QString& Value) {
    return KeyFdName + u'=' + Value;
}

// In SQL a comparison with Null is not true, so rows whose field is Null are selected neither by
// this condition nor by the one from WhereSql.
QString TVelmSqlMaker::WhereNoEqulSql(const QString& KeyFdName, const QString& Value) {
    return KeyFdName + QStringLiteral("<>") + Value;
}

QString TVelmSqlMaker::buildAndWherSql(const QStringList& Wheres) {
    return JoinConditions(Wheres, QStringLiteral(" and "));
}

QString TVelmSqlMaker::buildOrWherSql(const QStringList& Wheres) {
    return JoinConditions(Wheres, QStringLiteral(" or "));
}

// "Where" is written unconditionally, so the condition must not be blank; to count a whole table,
// use the overload that takes only the table name.
QString TVelmSqlMaker::SelectCntSql(const QString& TbName, const QString& Where) {
    return Format(u"select Count(1) From %0:s Where %1:s;", {TbName, Where});
}

QString TVelmSqlMaker::SelectCntSql(const QString& TbName, const QStringList& Wheres) {
    return SelectCntSql(TbName, buildAndWherSql(Wheres));
}

QString TVelmSqlMaker::SelectCntSql(const QString& TbName) {
    return Format(u"select Count(1) From %0:s;", {TbName});
}

// A blank Where drops the clause, so the statement then reads the field from every row of the
// table.
QString TVelmSqlMaker::SelectValueSql(const QString& FdName, const QString& TbName, const QString& Where) {
    if (IsBlank(Where)) return Format(u"select %0:s From %1:s;", {FdName, TbName});
    return Format(u"select %0:s From %1:s Where %2:s;", {FdName, TbName, Where});
}

QString TVelmSqlMaker::SelectValueSql(const QString& FdName, const QString& TbName,
                                      const QStringList& Wheres) {
    // When no condition of the list survives the joining, the joined text is empty and the
    // overload above leaves out the clause.
    return SelectValueSql(FdName, TbName, buildAndWherSql(Wheres));
}

// There is no order here, so when several rows match, the engine decides which one comes back;
// SelectTop1ValueSql is the form that fixes the choice.
QString TVelmSqlMaker::SelectOneRowSql(const QString& FdNames, const QString& TbName, const QString& Where) {
    return Format(u"select top 1 %0:s From %1:s Where %2:s;", {FdNames, TbName, Where});
}

QString TVelmSqlMaker::SelectOneRowSql(const QString& FdNames, const QString& TbName,
                                       const QStringList& Wheres) {
    return SelectOneRowSql(FdNames, TbName, buildAndWherSql(Wheres));
}

// OrderBy decides which row is first, and is needed in both branches. Jet's TOP also returns the
// rows that tie on the order, so only an order without duplicates guarantees a single row.
QString TVelmSqlMaker::SelectTop1ValueSql(const QString& FdName, const QString& TbName,
                                          const QString& OrderBy, const QString& Where) {
    // Both branches pass the same argument list and the placeholders pick by index: this one skips
    // %2, the blank Where, and takes the order from %3.
    if (IsBlank(Where))
        return Format(u"select top 1 %0:s From %1:s  order by %3:s;", {FdName, TbName, Where, OrderBy});
    return Format(u"select top 1 %0:s From %1:s Where %2:s order by %3:s;", {FdName, TbName, Where, OrderBy});
}

QString TVelmSqlMaker::SelectTop1ValueSql(const QString& FdName, const QString& TbName,
                                          const QString& OrderBy, const QStringList& Wheres) {
    return SelectTop1ValueSql(FdName, TbName, OrderBy, buildAndWherSql(Wheres));
}

// OrderBy must name at least one field, since "order by" is written in any case.
QString TVelmSqlMaker::SelectRowSql(const QString& FdNames, const QString& TbName, const QString& OrderBy) {
    return Format(u"select %0:s From %1:s order by %2:s;", {FdNames, TbName, OrderBy});
}

QString TVelmSqlMaker::SelectRowSql(const QString& FdNames, const QString& TbName, const QString& OrderBy,
                                    const QString& Where) {
    // As in SelectTop1ValueSql, the indexes stay the same in both branches and the blank condition
    // at %2 is left unused.
    if (IsBlank(Where))
        return Format(u"select %0:s From %1:s order by %3:s;", {FdNames, TbName, Where, OrderBy});
    return Format(u"select %0:s From %1:s Where %2:s order by %3:s;", {FdNames, TbName, Where, OrderBy});
}

QString TVelmSqlMaker::SelectRowSql(const QString& FdNames, const QString& TbName, const QString& OrderBy,
                                    const QStringList& Wheres) {
    return SelectRowSql(FdNames, TbName, OrderBy, buildAndWherSql(Wheres));
}

// All clauses are written, so none of the texts may be blank, and a field in FdNames that is not
// aggregated must also stand in GroupBy.
QString TVelmSqlMaker::SelectgroupSql(const QString& FdNames, const QString& TbName, const QString& Where,
                                      const QString& GroupBy, const QString& OrderBy) {
    return Format(u"select %0:s From %1:s Where %2:s group by %3:s order by %4:s;",
                  {FdNames, TbName, Where, GroupBy, OrderBy});
}

// Grouping by the selected field itself folds duplicates: the values 3, 3 and 5 come back as the
// two rows 3 and 5.
QString TVelmSqlMaker::SelectListSql(const QString& FdName, const QString& TbName, const QString& Where) {
    return Format(u"select %0:s From %1:s Where %2:s group by %3:s;", {FdName, TbName, Where, FdName});
}

// SumExpr must contain the aggregate itself, as nothing is wrapped around it. The group field is
// the first column and the sum the second: "sum(m)" and "k" give "select k,sum(m) From ... group
// by k order by k asc;". Note that Where comes before TbName in the parameters, unlike in the
// other builders.
QString TVelmSqlMaker::SelectSumFdgroupSql(const QString& SumExpr, const QString& GroupFd,
                                           const QString& Where, const QString& TbName) {
    return Format(u"select %3:s,%0:s From %1:s Where %2:s group by %3:s order by %3:s asc;",
                  {SumExpr, TbName, Where, GroupFd});
}

// The two lists are joined independently and matched by position only, so the caller must keep
// them equal in length and order.
QString TVelmSqlMaker::Build_InsertSql(const QString& TbName, const QStringList& FdNames,
                                       const QStringList& Values) {
    return Format(u"insert into %0:s(%1:s) values (%2:s);", {TbName, FdNames.join(u','), Values.join(u',')});
}

QString TVelmSqlMaker::Build_updateSql(const QString& TbName, const QStringList& FdNames,
                                       const QStringList& Values, const QString& Where) {
    // Checked before any text is built, because the loop below indexes Values by the field's
    // position: 3 fields with 2 values raise here, while 2 fields with 3 values pass and the third
    // value is never read.
    if (Values.size() < FdNames.size())
        throw Exception(Format(u"Update of table %s: %d fields but only %d values",
                               {TbName, int(FdNames.size()), int(Values.size())}));
    QStringList sets;
    // Fields "a","b" with values "1","'x'" become "a=1,b='x'" after the join.
    for (qsizetype i = 0; i < FdNames.size(); ++i)
        sets << Format(u"%0:s=%1:s", {FdNames[i], Values[i]});
    return Format(u"update %0:s set %1:s where %2:s;", {TbName, sets.join(u','), Where});
}

// Where must hold a condition, as the keyword is always written, and each row that meets it is
// deleted.
QString TVelmSqlMaker::Build_DelSql(const QString& TbName, const QString& Where) {
    return Format(u"delete From %0:s where %1:s;", {TbName, Where});
}

// Differs from Build_DelSql only in the capital of "Delete", which SQL ignores.
QString TVelmSqlMaker::DelSql(const QString& TbName, const QString& Where) {
    return Format(u"Delete From %0:s where %1:s;", {TbName, Where});
}

// Gives "status in (0,-3,-4,1)", a bare condition that can go straight into a list for
// buildAndWherSql.
QString TVrSqlMaker::SubWhere_NormalStatusVr() {
    return Format(u"%0:s in (%1:d,%2:d,%3:d,%4:d)", {VrStatusFd, 0, -3, -4, 1});
}

// Repeats the list of SubWhere_NormalStatusVr and adds -1, so a status added there must be added
// here too.
QString TVrSqlMaker::SubWhere_NormalWithDraftStatusVr() {
    return Format(u"%0:s in (%1:d,%2:d,%3:d,%4:d,%5:d)", {VrStatusFd, 0, -3, -4, 1, -1});
}

// Gives "status =-1", the one value by which this set exceeds the normal one.
QString TVrSqlMaker::SubWhere_DraftStatusVr() {
    return Format(u"%0:s =%1:d", {VrStatusFd, -1});
}

// Sorts by VrDate first and uses EstablishTime only among equal dates, both descending. A blank
// Where lists the whole table, because SelectRowSql then omits the clause.
QString TVrSqlMaker::SelectVrRowSql(const QString& FdNames, const QString& TbName, const QString& Where) {
    return SelectRowSql(FdNames, TbName, QStringLiteral("VrDate desc ,EstablishTime desc"), Where);
}

QString TVrSqlMaker::SelectVrRowSql(const QString& FdNames, const QString& TbName,
                                    const QStringList& Wheres) {
    // The joined text passes through the overload above, so both forms share one order.
    return SelectVrRowSql(FdNames, TbName, buildAndWherSql(Wheres));
}

} // namespace kv
