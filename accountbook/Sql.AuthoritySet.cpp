// The rights set: its items from the account book and its two text forms.
#include "accountbook/Sql.AuthoritySet.h"

#include "core/uCommFunc.h"

namespace kv {

Ref<TAuthoritySet> TAuthoritySet::Create(IAuthorityAccountBook* Book, const QString& Xml) {
    Ref<TAuthoritySet> set = MakeRef<TAuthoritySet>();
    set->AccountBookChanged(Book);
    set->FHashValue = StrToHashValue(Xml);
    return set;
}

Ref<TAuthoritySet> TAuthoritySet::XmlToAuthoritySet(IAuthorityAccountBook* Book, const QString& Xml) {
    Ref<TAuthoritySet> set = Create(Book, Xml);
    set->Set_Xml(Xml);
    return set;
}

Ref<TAuthoritySet> TAuthoritySet::PowerXmlToAuthoritySet(IAuthorityAccountBook* Book, const QString& Xml) {
    Ref<TAuthoritySet> set = Create(Book, Xml);
    set->Set_PowerXML(Xml);
    return set;
}

void TAuthoritySet::AccountBookChanged(IAuthorityAccountBook* NewBook) {
    if (!NewBook) return;
    TAuthorityElements items;
    NewBook->Get_AuthorityElements(items);
    Ref<IInterfaceList> elements = Get_Elements();
    elements->Clear();
    for (const Ref<IAuthorityELement>& item : items)
        elements->Add(item);
}

QString TAuthoritySet::TypeName() {
    return u"权限列表"_qs;
}

Ref<IInterfaceList> TAuthoritySet::Get_Elements() {
    if (!FElements) FElements = MakeRef<TInterfaceList>();
    return FElements;
}

QString TAuthoritySet::Get_PowerXml() {
    return AuthorityElementsToPowerXml(Items());
}

void TAuthoritySet::Set_PowerXML(const QString& Value) {
    PowerXmlToAuthorityElements(Value, Items());
}

QString TAuthoritySet::Get_Xml() {
    return AuthorityElementsToTagText(Items());
}

void TAuthoritySet::Set_Xml(const QString& Value) {
    TagTextToAuthorityElements(Value, Items());
}

} // namespace kv
