// The provider's list columns, import map and check, folder converts and registration.
#include "basedata/B.Provider.List.h"

namespace kv {

// Supplies what lists, imports and the account book need to handle providers. The column table
// pairs each caption with a getter that reads the row, while the import side works by position: a
// column's place in ImportNames decides which member TextField or MoneyField hands out for it. The
// folder creates the converts, and RegisterProviderKind ties manager, row and folder convert to
// the provider kind.
const QList<TListColumn<TProviderElement>>& TAdvProviderElement::Table() {
    using E = TProviderElement;
    // Built on the first call and shared by all rows, so the getters capture nothing and take the
    // row as their argument.
    static const QList<TListColumn<E>> columns = {
        {u"供货商名称"_qs, 0, ecsText, [](E& e) { return Variant(e.Detail.ProviderName); }},
        {u"编号"_qs, 0, ecsText, [](E& e) { return Variant(e.Detail.SerialCode); }},
        {u"联系人"_qs, 0, ecsText, [](E& e) { return Variant(e.Detail.Spokesman_Name); }},
        {u"电话"_qs, 0, ecsText, [](E& e) { return Variant(e.Detail.Phone); }},
        {u"地址"_qs, 0, ecsText, [](E& e) { return Variant(e.Detail.Address); }},
        {u"邮编"_qs, 0, ecsText, [](E& e) { return Variant(e.Detail.ZIP); }},
        {u"传真"_qs, 0, ecsText, [](E& e) { return Variant(e.Detail.Fax); }},
        {u"邮件"_qs, 0, ecsText, [](E& e) { return Variant(e.Detail.Email); }},
        {u"期初应付"_qs, -1, ecsCurrency, [](E& e) { return Variant(e.Detail.InitPayAble); }},
        {u"路径"_qs, -1, ecsText, [](E& e) { return Variant(e.Get_FullPath()); }},
        {u"开户行"_qs, -1, ecsText, [](E& e) { return Variant(e.Detail.Bankofdeposit); }},
        {u"账号"_qs, -1, ecsText, [](E& e) { return Variant(e.Detail.Acount); }},
        {u"税号"_qs, -1, ecsText, [](E& e) { return Variant(e.Detail.TaxCode); }},
        {u"备注"_qs, 0, ecsText, [](E& e) { return Variant(e.PremDetail.Comments); }},
        {u"建立时间"_qs, -1, ecsDate, [](E& e) { return Variant(e.PremDetail.EstablishTime); }},
        {u"修改时间"_qs, -1, ecsDate, [](E& e) { return Variant(e.PremDetail.ModifiedTime); }},
    };
    return columns;
}

// The order is a contract with TextField and MoneyField. A column inserted in the middle shifts
// the later ones, so both must change with it.
QStringList TImportProviderElement::ImportNames() {
    return {u"编号"_qs, u"供货商名称"_qs, u"联系人"_qs, u"电话"_qs, u"地址"_qs, u"邮编"_qs, u"传真"_qs,
            u"邮件"_qs, u"期初应付"_qs, u"开户行"_qs, u"账号"_qs, u"税号"_qs, u"备注"_qs};
}

QString* TImportProviderElement::TextField(int Index) {
    TKvDataView::Provider& d = Detail;
    // Position 8 is the opening payable, which is money and not text: it gives null here and
    // MoneyField answers for it. Position 9 is then the bank, as in ImportNames.
    QString* fields[] = {&d.SerialCode, &d.ProviderName, &d.Spokesman_Name, &d.Phone, &d.Address, &d.ZIP, &d.Fax,
                         &d.Email, nullptr, &d.Bankofdeposit, &d.Acount, &d.TaxCode, &PremDetail.Comments};
    // The bound equals the number of entries above, 0 to 12, and must grow with them.
    return Index >= 0 && Index < 13 ? fields[Index] : nullptr;
}

QStringList TImportProviderElement::ImportReasons() {
    QString name;
    if (Detail.ProviderName.isEmpty())
        name = u"供货商名称不能为空"_qs;
    else if (IsProviderNameExsist(Detail.ProviderName))
        name = u"供货商名称重复"_qs;
    // Two entries come back in either case, the number's and then the name's, with an empty string
    // where there is no complaint. The name lookup runs only for a name that is not empty.
    return {Detail.SerialCode.isEmpty() ? u"供货商编号为空"_qs : QString(), name};
}

Ref<IFolderConvert> TProviderFolder::Init_FolderConvert() {
    return MakeRef<TProviderFolderConvert>();
}

Ref<IImportConvert> TProviderFolder::Init_ImportConvert() {
    // The import convert receives this folder's own IID as its path.
    return MakeRef<TProviderImportConvert>(IID());
}

void RegisterProviderKind() {
    // The same IID is passed to the manager's constructor and returned by Class_BtypeIID, so the
    // three must stay equal. ProviderTypeIID is a different one, returned by Get_TypeIID.
    RegisterKvBookKind(KvProviderTypeIID, PartnerBookKind<TProviderManager, TAdvProviderElement, TProviderFolderConvert>());
}

} // namespace kv
