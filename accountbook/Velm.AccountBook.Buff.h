// Row builders of the system tables: value records holding a data connection and a row whose
// functions answer INSERT texts in the book's dialect (a folder row, a login-log row), and the
// column-and-literal list from which every row builder of the program writes its statements.
// They build text only and run nothing.
#pragma once

#include "accountbook/DataConn.h"
#include "accountbook/Velm.AccountBook.Datastruct.h"

#include <QString>
#include <QStringList>

namespace kv {

inline constexpr char16_t LoginLogTbName[] = u"LLoginLog";
inline constexpr char16_t AttachmentLogTbName[] = u"LAttachmentLog";

// The column names and value literals of one statement, in order; the literals are written by
// the connection's dialect (M). Raises Exception naming the table when there is no connection.
class TColumns {
public:
    TColumns(const Ref<ISqlDataConn>& DataConn, const QString& TbName);
    TColumns(const Ref<ISqlDataConn>& DataConn, const char16_t* TbName)
        : TColumns(DataConn, QString::fromUtf16(TbName)) {}

    Ref<ISqlMaker> M;

    void Add(const char* Name, const QString& Value);
    void Guid(const char* Name, const TGUID& V) { Add(Name, M->GUIDToSql(V)); }
    void Str(const char* Name, const QString& V) { Add(Name, M->StrToSql(V)); }
    void Date(const char* Name, TDateTime V) { Add(Name, M->DateTimeToSql(V)); }
    void Int(const char* Name, int V) { Add(Name, M->IntToSql(V)); }
    void Curr(const char* Name, Currency V) { Add(Name, M->CurrToSql(V)); }
    void Bool(const char* Name, bool V) { Add(Name, M->BoolToSql(V)); }
    void ModifiedNow() { Add("ModifiedTime", M->NowFunc()); }

    // "insert into T(a,b) values (x,y);"
    QString Insert() const;
    // "update T set a=x,b=y where Where;"
    QString Update(const QString& Where) const;
    // The same, of the row whose IID is the GUID.
    QString Update(const TGUID& IID) const;

private:
    QString FTbName;
    QStringList FNames;
    QStringList FValues;
};

// A folder row of a folder table. The times, Internal and Frequency are left to the table.
struct TPathFolderBuff {
    Ref<ISqlDataConn> DataConn;
    TVelmDataView::PathFolder Detail;

    static QString ColumnList();
    // IID, PathIID, FolderName, Comments.
    QString InsertSql(const QString& TbName) const;
    // IID, PathIID, TypeIID, FolderName, Comments.
    QString InsertSqlWithType(const QString& TbName, const TGUID& TypeIID) const;
};

// A row of the login log. The times are left to the table; HResult is always 0.
struct TLogInLogBuff {
    Ref<ISqlDataConn> DataConn;
    TVelmDataView::LoginLog Detail;

    // IID, Computer_IID, ComputerCode, UserIID, UserName, HResult, [Action], [Client], [Online].
    QString InsertSql() const;
};

} // namespace kv
