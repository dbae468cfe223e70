// The voucher log items: one read per item and its HTML snippet.
#include "accountbook/Sql.AccountBook.LogItems.h"

#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/DateTime.h"
#include "core/SysUtils.h"

namespace kv {

// Fills one log item from one row: ReadSql builds the query, Read hands each value with its column
// position to Set_Value, which stores it in detail, and InnerHtml later formats what detail holds.
// Read therefore comes before InnerHtml.
HRESULT TVoucherLog::Read(ISqlDataConn* Conn) {
    Q_ASSERT(Conn);
    TSqlVar row{Ref<ISqlDataConn>(Conn), ReadSql(Conn)};
    return row.Query_OneRow([this](const QList<Variant>& Values) {
        for (int i = 0; i < Values.size(); ++i)
            Set_Value(i, Values[i]);
        return true;
    });
}

void TVoucherLog::Set_Value(int Index, const Variant& Value) {
    if (Value.IsNull()) return;
    switch (Index) {
    case 0:
        detail.UserName = Value.ToString();
        break;
    case 1:
        detail.UserIID = TGUID::Parse(Value.ToString());
        break;
    case 2:
        detail.EstablishTime = Value.ToDateTime();
        break;
    default:
        break;
    }
}

QString TVoucherLog::ReadSql(ISqlDataConn* Conn) {
    // The order of these columns is the numbering of the cases in Set_Value: a column put in front
    // of UserName would shift every value into the wrong field, so both change together.
    return TVelmSqlMaker::SelectOneRowSql(
        QStringLiteral("UserName,UserIID,EstablishTime"), QString::fromUtf16(FTbName),
        TVelmSqlMaker::WhereSql(QStringLiteral("VIID"), Conn->Get_SqlMaker()->GUIDToSql(IID())));
}

QString TVoucherLog::InnerHtml() {
    const QString time =
        FDateOnly ? FormatDateTime(u"ddddd", detail.EstablishTime) : DateTimeToStr(detail.EstablishTime);
    return Format(FSnippet, {time, detail.UserName.toHtmlEscaped()});
}

} // namespace kv
