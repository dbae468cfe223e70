// The link man's list columns, import map and check, folder converts and registration.
#include "basedata/B.LinkMan.List.h"

namespace kv {

// Supplies the link man's particulars to the shared partner templates: the columns of a list row,
// the field map and check of an import row, and the converts of the folder. Import values arrive
// by position: the base row passes each one to TextField, so ImportNames and the field map must
// keep the same order. The preview reads the fields back through Values, whose positions differ
// because the department keyword is inserted there.
const QList<TListColumn<TLinkManElement>>& TAdvLinkManElement::Table() {
    using E = TLinkManElement;
    // Built on the first call and shared by all rows, so each lambda takes its row as a parameter
    // and captures nothing.
    static const QList<TListColumn<E>> columns = {
        {u"编号"_qs, 0, ecsText, [](E& e) { return Variant(e.Detail.SN); }},
        {u"姓名"_qs, 0, ecsText, [](E& e) { return Variant(e.Detail.LinkName); }},
        {u"单位部门"_qs, 0, ecsText, [](E& e) { return Variant(e.Detail.CatalogKey); }},
        {u"移动电话"_qs, 0, ecsText, [](E& e) { return Variant(e.Detail.Mobile); }},
        {u"办公电话"_qs, 0, ecsText, [](E& e) { return Variant(e.Detail.Phone); }},
        {u"QQ号码"_qs, -1, ecsText, [](E& e) { return Variant(e.Detail.QQ); }},
        {u"电子邮件"_qs, -1, ecsText, [](E& e) { return Variant(e.Detail.Email); }},
        {u"地址"_qs, -1, ecsText, [](E& e) { return Variant(e.Detail.Address); }},
        {u"邮编"_qs, -1, ecsText, [](E& e) { return Variant(e.Detail.ZIP); }},
        {u"身份证"_qs, -1, ecsText, [](E& e) { return Variant(e.Detail.IDCard); }},
        {u"备注"_qs, 0, ecsText, [](E& e) { return Variant(e.PremDetail.Comments); }},
        {u"建立时间"_qs, -1, ecsDate, [](E& e) { return Variant(e.PremDetail.EstablishTime); }},
        {u"修改时间"_qs, -1, ecsDate, [](E& e) { return Variant(e.PremDetail.ModifiedTime); }},
    };
    return columns;
}

QStringList TImportLinkManElement::ImportNames() {
    return {u"编号"_qs, u"姓名"_qs, u"移动电话"_qs, u"电话"_qs, u"QQ"_qs,
            u"EMail"_qs, u"地址"_qs, u"邮编"_qs, u"身份证"_qs, u"备注"_qs};
}

QString* TImportLinkManElement::TextField(int Index) {
    TKvDataView::LinkMan& d = Detail;
    // Position i here belongs to caption i of ImportNames, so index 4 is QQ in both. A new import
    // column needs a place in both lists and a higher bound below. For a null answer the base
    // looks for a money field, and this row has none.
    QString* fields[] = {&d.SN, &d.LinkName, &d.Mobile, &d.Phone, &d.QQ,
                         &d.Email, &d.Address, &d.ZIP, &d.IDCard, &PremDetail.Comments};
    return Index >= 0 && Index < 10 ? fields[Index] : nullptr;
}

QString TImportLinkManElement::Columns(int Index) {
    static const QStringList names = {u"编号"_qs, u"姓名"_qs, u"移动电话"_qs, u"电话"_qs, u"QQ"_qs, u"电子邮件"_qs,
                                      u"地址"_qs, u"邮编"_qs, u"身份证"_qs, u"关键字"_qs, u"备注"_qs};
    return names.value(Index);
}

Variant TImportLinkManElement::Values(int Index) {
    // Preview columns 0 to 8 match the import positions, but 9 is the keyword and 10 the comments,
    // which TextField holds at 9. Index 9 must therefore be caught before TextField is asked.
    if (Index == 9) return Detail.CatalogKey;
    if (Index == 10) return PremDetail.Comments;
    return Index >= 0 && Index < 9 ? Variant(*TextField(Index)) : Variant(QString());
}

QStringList TImportLinkManElement::ImportReasons() {
    return {Detail.SN.isEmpty() ? u"联系人编号为空"_qs : QString(),
            Detail.LinkName.isEmpty() ? u"联系人名称不能为空"_qs : QString()};
}

Ref<IFolderConvert> TLinkManFolder::Init_FolderConvert() {
    return MakeRef<TLinkManFolderConvert>();
}

Ref<IImportConvert> TLinkManFolder::Init_ImportConvert() {
    // The folder hands over its own IID, and the convert sets it as the path of each row it makes.
    return MakeRef<TLinkmanImportConvert>(IID());
}

void RegisterLinkManKind() {
    RegisterKvBookKind(KvLinkManTypeIID, PartnerBookKind<TLinkManManager, TAdvLinkManElement, TLinkManFolderConvert>());
}

} // namespace kv
