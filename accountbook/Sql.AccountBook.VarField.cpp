// Variable fields of table DbValue: the existence queries, the row read, the insert of a new row
// and the one-column updates.
#include "accountbook/Sql.AccountBook.VarField.h"

#include "accountbook/Velm.AccountBook.Buff.h"
#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/Currency.h"
#include "core/uCommFunc.h"

namespace kv {

namespace {

// Works on one row of DbValue at a time, with detail.IID as the key its calls share. QueryExist
// and CreateOne set that key, and ReadALL and the setters use it, so it must be set before them.
// The setters write to the database only: detail keeps its earlier values until ReadALL runs
// again.
const QString DbValueTbName = QStringLiteral("DbValue");

} // namespace

TVarFiled::TVarFiled(const Ref<ISqlDataConn>& SqlDataConn) : SqlDataConn(SqlDataConn) {
    Q_ASSERT(SqlDataConn);
}

bool TVarFiled::QueryExistWhere(const QString& Where) {
    Variant value;
    SqlDataConn->ExecuteOneValueSql(
        TVelmSqlMaker::SelectValueSql(QStringLiteral("IID"), DbValueTbName, Where), value);
    // On a miss detail.IID keeps its earlier value, so the answer has to be checked before a
    // setter or ReadALL runs.
    if (value.IsNull()) return false;
    return TVarOp{value}.AsGUID(detail.IID);
}

bool TVarFiled::QueryExist(const TGUID& IID) {
    return QueryExistWhere(
        TVelmSqlMaker::WhereSql(QStringLiteral("IID"), SqlDataConn->Get_SqlMaker()->GUIDToSql(IID)));
}

bool TVarFiled::QueryExist(const QString& Name) {
    if (!QueryExistWhere(
            TVelmSqlMaker::WhereSql(QStringLiteral("FdName"), SqlDataConn->Get_SqlMaker()->StrToSql(Name))))
        return false;
    // This is the name as the caller spelled it; ReadALL later puts the stored spelling in its
    // place.
    detail.Name = Name;
    return true;
}

bool TVarFiled::ReadALL() {
    // The name follows the value columns, so that Get_Name answers it.
    TSqlVar row{SqlDataConn,
                TVelmSqlMaker::SelectOneRowSql(
                    QString::fromUtf16(VarFiledColumnList) + QStringLiteral(",FdName"), DbValueTbName,
                    TVelmSqlMaker::WhereSql(QStringLiteral("IID"),
                                            SqlDataConn->Get_SqlMaker()->GUIDToSql(detail.IID)))};
    return row.Query_OneRow([this](const QList<Variant>& Values) {
        // FdName is read at index 5, right after the columns of VarFiledColumnList, so a column
        // added to that list moves the name and needs new indexes here. Index 0 is not read.
        if (Values.size() < 6) return false;
        TVarOp{Values[1]}.AsGUID(detail.IIDValue);
        TVarOp{Values[2]}.AsDouble(detail.NumValue);
        TVarOp{Values[3]}.AsString(detail.StrValue);
        TVarOp{Values[4]}.AsString(detail.XmlValue);
        TVarOp{Values[5]}.AsString(detail.Name);
        return true;
    }) == S_OK;
}

bool TVarFiled::CreateOne(const QString& Name) {
    return CreateOne(CreateRandomGUID(), Name);
}

bool TVarFiled::CreateOne(const TGUID& IID, const QString& Name) {
    // detail is filled before the insert runs, so after a false answer it names a row that this
    // call did not add.
    detail.IID = IID;
    detail.Name = Name;
    TColumns c(SqlDataConn, DbValueTbName);
    c.Guid("IID", IID);
    c.Str("FdName", Name);
    int affected = 0;
    return SqlDataConn->ExecuteEffectSql(c.Insert(), affected) == S_OK && affected > 0;
}

void TVarFiled::UpdateColumn(const char* FdName, const QString& Literal) {
    TColumns c(SqlDataConn, DbValueTbName);
    c.Add(FdName, Literal);
    // The columns are gathered first and Update turns them into the statement, so the modification
    // mark has to be added before it.
    c.ModifiedNow();
    int affected = 0;
    SqlDataConn->ExecuteEffectSql(c.Update(detail.IID), affected);
}

void TVarFiled::Set_IIDValue(const TGUID& Value) {
    UpdateColumn("IIDValue", SqlDataConn->Get_SqlMaker()->GUIDToSql(Value));
}

void TVarFiled::Set_StrValue(const QString& Value) {
    UpdateColumn("StrValue", SqlDataConn->Get_SqlMaker()->StrToSql(Value));
}

void TVarFiled::Set_XmlValue(const QString& Value) {
    UpdateColumn("XmlValue", SqlDataConn->Get_SqlMaker()->StrToSql(Value));
}

void TVarFiled::Set_NumValue(double Value) {
    // The double passes through Currency, a fixed-point type, so a value with many decimals may be
    // read back slightly different.
    UpdateColumn("NumValue", SqlDataConn->Get_SqlMaker()->CurrToSql(Currency::FromDouble(Value)));
}

} // namespace kv
