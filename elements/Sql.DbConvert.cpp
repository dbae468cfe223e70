// The catalog convert and its group helper.
#include "elements/Sql.DbConvert.h"

#include "accountbook/velm.SqlMaker.h"

namespace kv {

// Narrows a voucher convert to one catalog by wrapping it. TCatalogVoucherConvert puts the
// condition and description of a parent that is itself a catalog convert before its own, so nested
// wrappers are resolved by recursion. Its QueryInterface answers for groups and statistics through
// helpers that forward to the parent's interfaces.
int TGroupMashalConvert::Get_GroupCount() {
    const int count = ParentGroupConvert->Get_GroupCount();
    // With 4 parent groups and GroupIndex 1 the count is 3, and ParentIndex maps 0, 1, 2 to 0, 2,
    // 3.
    return GroupIndex < 0 ? count : count - 1;
}

TCatalogVoucherConvert::TCatalogVoucherConvert() = default;
TCatalogVoucherConvert::~TCatalogVoucherConvert() = default;

QString TCatalogVoucherConvert::Get_CatalogSql() {
    if (const Ref<ICatalogConvert> parent = Supports<ICatalogConvert>(ParentVoucherConvert))
        return TVelmSqlMaker::buildAndWherSql({parent->Get_CatalogSql(), ThisCatalogSql});
    return ThisCatalogSql;
}

QString TCatalogVoucherConvert::Get_CatalogDesc() {
    if (const Ref<ICatalogConvert> parent = Supports<ICatalogConvert>(ParentVoucherConvert))
        return parent->Get_CatalogDesc() + u'.' + ThisCatalogDesc;
    return ThisCatalogDesc;
}

HRESULT TCatalogVoucherConvert::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    IInterface* self = static_cast<ICatalogConvert*>(this);
    if (IID == IGroupConvert::InterfaceIID) {
        const Ref<IGroupConvert> parent = Supports<IGroupConvert>(ParentVoucherConvert);
        // Checked before the stored helper is used, so a helper made earlier is not handed out
        // once the parent stops answering.
        if (!parent) return E_NOINTERFACE;
        if (!FGroupMashalConvert) {
            FGroupMashalConvert = std::make_unique<TGroupMashalConvert>(self);
            FGroupMashalConvert->ParentGroupConvert = parent;
            // Parent and GroupIndex are copied once, so both must be set before the first query;
            // later changes do not reach the helper.
            FGroupMashalConvert->GroupIndex = GroupIndex;
        }
        Out = Ref<IInterface>(static_cast<IGroupConvert*>(FGroupMashalConvert.get()));
        return S_OK;
    }
    if (IID == IStatisticsConvert::InterfaceIID) {
        const Ref<IStatisticsConvert> parent = Supports<IStatisticsConvert>(ParentVoucherConvert);
        if (!parent) return E_NOINTERFACE;
        if (!FStatisticsConvert) {
            FStatisticsConvert = std::make_unique<TStatisticsConvert>(self);
            FStatisticsConvert->ParentStatisticsConvert = parent;
        }
        Out = Ref<IInterface>(static_cast<IStatisticsConvert*>(FStatisticsConvert.get()));
        return S_OK;
    }
    return TLifeObject::QueryInterface(IID, Out);
}

} // namespace kv
