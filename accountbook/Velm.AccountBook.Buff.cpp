// The statement texts of the system tables' row builders and the column list they share with
// every other row builder.
#include "accountbook/Velm.AccountBook.Buff.h"

#include "accountbook/velm.SqlMaker.h"
#include "core/Exception.h"
#include "core/SysUtils.h"

namespace kv {

// FTbName is set in the initialiser list, so the exception raised before M is fetched can already
// name the table. M then stays with the list, because the typed adders turn each value into a
// literal through it.
TColumns::TColumns(const Ref<ISqlDataConn>& DataConn, const QString& TbName) : FTbName(TbName) {
    if (!DataConn) throw Exception(Format(u"%s: the statement needs a data connection", {FTbName}));
    M = DataConn->Get_SqlMaker();
}

// Name and literal are appended together, so entry i of FNames always belongs to entry i of
// FValues. Value goes in unchanged and must already be an SQL literal.
void TColumns::Add(const char* Name, const QString& Value) {
    FNames << QString::fromLatin1(Name);
    FValues << Value;
}

QString TColumns::Insert() const {
    return TVelmSqlMaker::Build_InsertSql(FTbName, FNames, FValues);
}

QString TColumns::Update(const QString& Where) const {
    return TVelmSqlMaker::Build_updateSql(FTbName, FNames, FValues, Where);
}

// Builds the IID condition with a GUID literal from M and hands it to the overload taking a
// condition text.
QString TColumns::Update(const TGUID& IID) const {
    return Update(TVelmSqlMaker::WhereSql(QStringLiteral("IID"), M->GUIDToSql(IID)));
}

QString TPathFolderBuff::ColumnList() {
    return QString::fromUtf16(PathFolderColumnList);
}

QString TPathFolderBuff::InsertSql(const QString& TbName) const {
    TColumns c(DataConn, TbName);
    c.Guid("IID", Detail.IID);
    c.Guid("PathIID", Detail.PathIID);
    c.Str("FolderName", Detail.FolderName);
    c.Str("Comments", Detail.Comments);
    return c.Insert();
}

// TypeIID comes from the caller because the PathFolder record has no such field.
QString TPathFolderBuff::InsertSqlWithType(const QString& TbName, const TGUID& TypeIID) const {
    TColumns c(DataConn, TbName);
    c.Guid("IID", Detail.IID);
    c.Guid("PathIID", Detail.PathIID);
    c.Guid("TypeIID", TypeIID);
    c.Str("FolderName", Detail.FolderName);
    c.Str("Comments", Detail.Comments);
    return c.Insert();
}

QString TLogInLogBuff::InsertSql() const {
    TColumns c(DataConn, LoginLogTbName);
    c.Guid("IID", Detail.IID);
    c.Guid("Computer_IID", Detail.Computer_IID);
    c.Str("ComputerCode", Detail.ComputerCode);
    c.Guid("UserIID", Detail.UserIID);
    c.Str("UserName", Detail.UserName);
    // Added directly since "0" is already a literal and the record has no field for this column.
    c.Add("HResult", QStringLiteral("0"));
    c.Str("[Action]", Detail.Action);
    c.Str("[Client]", Detail.Client);
    c.Bool("[Online]", Detail.Online);
    return c.Insert();
}

} // namespace kv
