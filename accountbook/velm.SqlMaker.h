// Builders of SELECT, INSERT, UPDATE and DELETE texts in the Jet dialect and of the voucher
// status conditions. Stateless: they assemble names and value texts that callers made with
// the book's ISqlMaker, and escape or format nothing themselves.
#pragma once

#include <QString>
#include <QStringList>

namespace kv {

// A where text is a condition without the word where; a condition array is combined by
// buildAndWherSql. The Select forms that test a where text for blank only decide whether
// "Where" is written; they pass the text on untrimmed.
class TVelmSqlMaker {
public:
    // Name "=" value; name "<>" value.
    static QString WhereSql(const QString& KeyFdName, const QString& Value);
    static QString WhereNoEqulSql(const QString& KeyFdName, const QString& Value);
    // The trimmed conditions longer than one character, each in parentheses, joined with
    // " and " (" or "); empty when none is left.
    static QString buildAndWherSql(const QStringList& Wheres);
    static QString buildOrWherSql(const QStringList& Wheres);

    static QString SelectCntSql(const QString& TbName, const QString& Where);
    static QString SelectCntSql(const QString& TbName, const QStringList& Wheres);
    static QString SelectCntSql(const QString& TbName);
    static QString SelectValueSql(const QString& FdName, const QString& TbName, const QString& Where);
    static QString SelectValueSql(const QString& FdName, const QString& TbName, const QStringList& Wheres);
    // Always writes "Where", also before an empty where text.
    static QString SelectOneRowSql(const QString& FdNames, const QString& TbName, const QString& Where);
    static QString SelectOneRowSql(const QString& FdNames, const QString& TbName, const QStringList& Wheres);
    static QString SelectTop1ValueSql(const QString& FdName, const QString& TbName, const QString& OrderBy,
                                      const QString& Where);
    static QString SelectTop1ValueSql(const QString& FdName, const QString& TbName, const QString& OrderBy,
                                      const QStringList& Wheres);
    static QString SelectRowSql(const QString& FdNames, const QString& TbName, const QString& OrderBy);
    static QString SelectRowSql(const QString& FdNames, const QString& TbName, const QString& OrderBy,
                                const QString& Where);
    static QString SelectRowSql(const QString& FdNames, const QString& TbName, const QString& OrderBy,
                                const QStringList& Wheres);
    static QString SelectgroupSql(const QString& FdNames, const QString& TbName, const QString& Where,
                                  const QString& GroupBy, const QString& OrderBy);
    // The distinct values of one column.
    static QString SelectListSql(const QString& FdName, const QString& TbName, const QString& Where);
    // The sum of SumExpr per value of GroupFd, in ascending order of GroupFd.
    static QString SelectSumFdgroupSql(const QString& SumExpr, const QString& GroupFd, const QString& Where,
                                       const QString& TbName);

    // The field and value arrays joined with ",", each as it stands.
    static QString Build_InsertSql(const QString& TbName, const QStringList& FdNames,
                                   const QStringList& Values);
    // One "field=value" per field, pairing by index; extra values are ignored. Raises
    // Exception naming the table when there are fewer values than fields.
    static QString Build_updateSql(const QString& TbName, const QStringList& FdNames,
                                   const QStringList& Values, const QString& Where);
    static QString Build_DelSql(const QString& TbName, const QString& Where);
    static QString DelSql(const QString& TbName, const QString& Where);
};

// Voucher lists: the status conditions on the column "status" and the newest-first order.
class TVrSqlMaker : public TVelmSqlMaker {
public:
    // Posted, red-reversed source, red reversal and rechecked: 0, -3, -4, 1.
    static QString SubWhere_NormalStatusVr();
    // The same and drafts (-1).
    static QString SubWhere_NormalWithDraftStatusVr();
    // Drafts only.
    static QString SubWhere_DraftStatusVr();
    // SelectRowSql ordered "VrDate desc ,EstablishTime desc".
    static QString SelectVrRowSql(const QString& FdNames, const QString& TbName, const QString& Where);
    static QString SelectVrRowSql(const QString& FdNames, const QString& TbName, const QStringList& Wheres);
};

} // namespace kv
