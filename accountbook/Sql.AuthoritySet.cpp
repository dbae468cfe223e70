// The rights set: its items from the account book and its two text forms.
#include "accountbook/Sql.AuthoritySet.h"

#include "core/uCommFunc.h"

namespace kv {

// Keeps the rights items of one account in a single element list and offers them both as rows of a
// grid and as text in two forms. A set is filled from the book first and loaded from text second,
// since loading works on items already in the list. Cell calls go through Get_Row to the item
// itself, and the text getters are computed from the same items. The slots returned here are one
// process-wide object through which a higher library supplies the cellset operators.
TAuthoritySetSlots& AuthoritySetSlots() {
    static TAuthoritySetSlots Slots;
    return Slots;
}

// Fills the list before the caller loads the text. The hash is taken from the incoming text and
// stays as it is when items are edited later, so it identifies what was loaded, not the current
// state.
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
    // The list object is kept and only its contents change, so a caller that already holds it sees
    // the new items.
    elements->Clear();
    for (const Ref<IAuthorityELement>& item : items)
        elements->Add(item);
}

HRESULT TAuthoritySet::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    if (!FOperatorsMade && AuthoritySetSlots().NewOperators) {
        // Set before the factory runs, so a request that the factory itself makes on this set
        // falls through to the base class instead of starting a second creation. While the slot is
        // empty the flag stays false, and a later request tries again.
        FOperatorsMade = true;
        FOperators = AuthoritySetSlots().NewOperators(static_cast<IRowSet*>(this));
    }
    if (FOperators && FOperators(IID, Out) == S_OK) return S_OK;
    return TAggregateParentUniqueElement::QueryInterface(IID, Out);
}

QString TAuthoritySet::Get_ColumnCaption(int Index) {
    static const QStringList captions{u"项"_qs, u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs, u"E"_qs, u"F"_qs, u"G"_qs};
    return Index >= 0 && Index < captions.size() ? captions[Index] : QString();
}

// The one range check behind all cell methods: with three elements, index 3 gives null. An element
// that does not support IRow gives null as well, and the callers then answer a default or ignore
// the write.
Ref<IRow> TAuthoritySet::Get_Row(int Index) {
    const Ref<IInterfaceList> elements = Get_Elements();
    if (Index < 0 || Index >= elements->Count()) return nullptr;
    return Supports<IRow>(elements->Get(Index));
}

Variant TAuthoritySet::Get_CellValue(int Column, int Row) {
    const Ref<IRow> row = Get_Row(Row);
    return row ? row->Get_ColumnValue(Column) : Variant(QString());
}

Variant TAuthoritySet::Get_CellRichValue(int Column, int Row) {
    const Ref<IRow> row = Get_Row(Row);
    return row ? row->Get_ColumnRichValue(Column) : Variant(QString());
}

void TAuthoritySet::Set_CellValue(int Column, int Row, const Variant& Value) {
    if (const Ref<IRow> row = Get_Row(Row)) row->Set_ColumnValue(Column, Value);
}

uint32_t TAuthoritySet::Get_CellStyle(int Column, int Row) {
    const Ref<IRow> row = Get_Row(Row);
    return row ? row->Get_ColumnStyle(Column) : 0x10000000;
}

QString TAuthoritySet::TypeName() {
    return u"权限列表"_qs;
}

// Creates the list on first use and so never answers null, which the callers in this class rely
// on.
Ref<IInterfaceList> TAuthoritySet::Get_Elements() {
    if (!FElements) FElements = MakeRef<TInterfaceList>();
    return FElements;
}

QString TAuthoritySet::Get_PowerXml() {
    return AuthorityElementsToPowerXml(Items());
}

// Items() returns a temporary collection, but its entries refer to the set's own items, so the
// masks read from the XML land in the set.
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
