// The customer's list columns, import map and check, folder converts and registration.
#include "basedata/B.Cust.List.h"


namespace kv {

// Defines what a customer shows in a list, how an imported sheet row fills and checks one, and
// which converts and kind the account book gets. The column table is addressed by position: the
// statement cell is found by its index, 12, so moving a column means changing that number in two
// other methods. Whether that cell is a link depends on one shared slot, read again at each call,
// so filling it later turns the cell into a link without rebuilding the table.
const QList<TListColumn<TCustElement>>& TAdvCustElement::Table() {
    using E = TCustElement;
    // Built once on first use and shared by the customer rows; each getter therefore takes the
    // element as its argument and captures nothing.
    static const QList<TListColumn<E>> columns = {
        {u"客户名称"_qs, 0, ecsText, [](E& e) { return Variant(e.Detail.CustName); }},
        {u"编号"_qs, 0, ecsText, [](E& e) { return Variant(e.Detail.SerialCode); }},
        {u"联系人"_qs, 0, ecsText, [](E& e) { return Variant(e.Detail.Spokesman_Name); }},
        {u"电话"_qs, 0, ecsText, [](E& e) { return Variant(e.Detail.Phone); }},
        {u"地址"_qs, 0, ecsText, [](E& e) { return Variant(e.Detail.Address); }},
        {u"邮编"_qs, -1, ecsText, [](E& e) { return Variant(e.Detail.ZIP); }},
        {u"传真"_qs, -1, ecsText, [](E& e) { return Variant(e.Detail.Fax); }},
        {u"邮件"_qs, -1, ecsText, [](E& e) { return Variant(e.Detail.Email); }},
        {u"身份证号"_qs, -1, ecsText, [](E& e) { return Variant(e.Detail.IDCard); }},
        {u"开户行"_qs, -1, ecsText, [](E& e) { return Variant(e.Detail.Bankofdeposit); }},
        {u"账号"_qs, -1, ecsText, [](E& e) { return Variant(e.Detail.Acount); }},
        {u"税号"_qs, -1, ecsText, [](E& e) { return Variant(e.Detail.TaxCode); }},
        {u"往来明细"_qs, 0, ecsText | ecsHref, [](E&) { return Variant(u"往来明细..."_qs); }},
        {u"客户类型"_qs, -1, ecsText,
         [](E& e) { return Variant(e.Detail.Cust_Type == 0 ? u"个人客户"_qs : u"企业客户"_qs); }},
        {u"报价方式"_qs, -1, ecsText, [](E& e) { return Variant(e.Get_PriceRateText()); }},
        {u"期初应收"_qs, -1, ecsCurrency | ecsSum, [](E& e) { return Variant(e.Detail.InitReceiveAble); }},
        {u"路径"_qs, -1, ecsText, [](E& e) { return Variant(e.Get_FullPath()); }},
        {u"备注"_qs, 0, ecsText, [](E& e) { return Variant(e.PremDetail.Comments); }},
        {u"建立时间"_qs, -1, ecsText, [](E& e) { return Variant(e.PremDetail.EstablishTime); }},
        {u"修改时间"_qs, -1, ecsText, [](E& e) { return Variant(e.PremDetail.ModifiedTime); }},
    };
    return columns;
}

// The function-local static exists from the first call on, so another library may fill the slot
// during start-up whatever the initialisation order.
TCustStatementMaker& CustStatementSlot() {
    static TCustStatementMaker slot;
    return slot;
}

Variant TAdvCustElement::RichValue(int Index) {
    if (Index != 12) return Columns(Index);
    // The slot is tested first because calling an empty std::function throws; without a maker the
    // cell yields a null Variant.
    return CustStatementSlot() ? Variant(CustStatementSlot()(this)) : Variant();
}

uint32_t TAdvCustElement::ColumnStyle(int Index) {
    const uint32_t style = TPartnerListRow<TCustElement>::ColumnStyle(Index);
    // Only the link bit is removed, so the other bits from the base, such as the grey text of a
    // disabled customer, stay.
    return Index == 12 && !CustStatementSlot() ? style & ~ecsHref : style;
}

QStringList TImportCustElement::ImportNames() {
    // Positions here must match TextField and MoneyField: for example, index 8 is "期初应收", which
    // MoneyField answers.
    return {u"编号"_qs, u"客户名称"_qs, u"联系人"_qs, u"电话"_qs, u"地址"_qs, u"邮编"_qs, u"传真"_qs,
            u"邮件"_qs, u"期初应收"_qs, u"开户行"_qs, u"账号"_qs, u"税号"_qs, u"备注"_qs};
}

QString* TImportCustElement::TextField(int Index) {
    TKvDataView::Cust& d = Detail;
    // The nullptr at index 8 keeps the later fields in step with the sheet, because the opening
    // receivable is an amount and not a text.
    QString* fields[] = {&d.SerialCode, &d.CustName, &d.Spokesman_Name, &d.Phone, &d.Address, &d.ZIP, &d.Fax,
                         &d.Email, nullptr, &d.Bankofdeposit, &d.Acount, &d.TaxCode, &PremDetail.Comments};
    return Index >= 0 && Index < 13 ? fields[Index] : nullptr;
}

QStringList TImportCustElement::ImportReasons() {
    // One entry per check; a check that passes leaves an empty string in its place.
    return {Detail.SerialCode.isEmpty() ? u"客户编号为空"_qs : QString(),
            Detail.CustName.isEmpty() ? u"客户名称不能为空"_qs : QString()};
}

Ref<IFolderConvert> TCustFolder::Init_FolderConvert() {
    return MakeRef<TCustFolderConvert>();
}

Ref<IImportConvert> TCustFolder::Init_ImportConvert() {
    return MakeRef<TCustImportConvert>(IID());
}

void RegisterCustKind() {
    RegisterKvBookKind(KvCustTypeIID, PartnerBookKind<TCustManager, TAdvCustElement, TCustFolderConvert>());
}

} // namespace kv
