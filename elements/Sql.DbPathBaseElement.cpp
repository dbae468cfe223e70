// The foldered base-data header and the stored display order.
#include "elements/Sql.DbPathBaseElement.h"

#include "accountbook/DataConn.h"
#include "accountbook/velm.SqlMaker.h"

namespace kv {

// The base class clears its own part first, then the header fields in PremDetail return to their
// initial values.
void TDBPathBaseElement::Clear() {
    TDbPathAtomBeElement::Clear();
    PathBaseElementPremInit(PremDetail);
}

// Updates the one column of the row keyed by PremDetail.IID at once; PremDetail itself keeps its
// old value.
HRESULT TDBPathBaseElement::SetFrequency(int Frequency) {
    const Ref<ISqlDataConn> conn = Get_SqlDataConn();
    const Ref<ISqlMaker> maker = conn->Get_SqlMaker();
    return conn->ExecuteBatchSql(TVelmSqlMaker::Build_updateSql(
        Get_TbName(), {QStringLiteral("Frequency")}, {maker->IntToSql(Frequency)},
        TVelmSqlMaker::WhereSql(QStringLiteral("IID"), maker->GUIDToSql(PremDetail.IID))));
}

bool TDBPathBaseElement::SetPremValue(int Index, const Variant& Value) {
    // False tells the caller that the column lies beyond the header and is still unstored.
    if (Index >= PathBaseElementPremColumnCount) return false;
    PathBaseElementPremSetValue(PremDetail, Index, Value);
    return true;
}

} // namespace kv
