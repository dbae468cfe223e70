// Rights items, their grid row, the two rights text forms and the rights rule.
#include "accountbook/Velm.AuthorityElement.h"

#include "core/SysUtils.h"
#include "core/uCommFunc.h"
#include "core/velm.XMLWriter.h"

namespace kv {

namespace {

// Style words of the rights grid's cells.
constexpr uint32_t CheckCellStyle = 0x1004010; // a boolean check cell with a rich value
constexpr uint32_t TextCellStyle = 0x10000000;

// A mask read from a stored text: an integer, or nothing.
bool MaskOf(const Variant& value, int32_t& mask) {
    // Text that is no integer returns before mask is written. The loaders rely on that answer to
    // skip the item, so unreadable text never turns a user's rights into 0.
    int v = 0;
    if (!TryStrToInt(value.ToString(), v)) return false;
    mask = v;
    return true;
}

// The first match wins, so a second item with the same GUID is invisible to the rights rule,
// although the loaders set its mask too. The pointer is borrowed: it lives only as long as the
// list holds the item.
IAuthorityELement* FirstOfKind(const TAuthorityElements& Items, const TGUID& IID) {
    for (const Ref<IAuthorityELement>& item : Items)
        if (item->IID() == IID) return item.get();
    return nullptr;
}

} // namespace

// ---- TAuthorityElement ----

TAuthorityElement::TAuthorityElement() : FCaption(ClassNameOf(typeid(TAuthorityElement))) {}

TAuthorityElement::TAuthorityElement(const TGUID& IID, const QString& Caption, const QString& Catalog,
                                     const QStringList& OpStrings)
    : FOpStrings(OpStrings), FCatalog(Catalog), FCaption(Caption) {
    // With at most 31 operations every bit stays below the sign bit, which keeps the full mask
    // positive for the "> 0" test in AuthorityGetOPs.
    Q_ASSERT_X(OpStrings.size() < 32, "TAuthorityElement", "the mask holds every operation");
    SetUniqueIID(IID);
}

int32_t TAuthorityElement::AllOps() const {
    // Three operations give (1 << 3) - 1 = 7, none gives 0. The shift is unsigned so that 31
    // operations give 0x7FFFFFFF without a signed overflow on the subtraction.
    return int32_t((uint32_t(1) << FOpStrings.size()) - 1);
}

QString TAuthorityElement::TypeName() {
    return u"权限项"_qs;
}

bool TAuthorityElement::IsUsed() {
    return Ops != 0 && IID() != GUID_NULL;
}

QString TAuthorityElement::Get_ColumnCaption(int Index) {
    if (Index == 0) return FCaption;
    return IsOpColumn(Index) ? FOpStrings[Index - 1] : QString();
}

uint32_t TAuthorityElement::Get_ColumnStyle(int Index) {
    return Index == 0 || IsOpColumn(Index) ? CheckCellStyle : TextCellStyle;
}

Variant TAuthorityElement::Get_ColumnRichValue(int Index) {
    if (Index == 0) return Format(u"<strong>%s</strong>", {FCaption});
    if (!IsOpColumn(Index)) return QString();
    const QString& name = FOpStrings[Index - 1];
    // Column i tests bit i - 1: with mask 5, columns 1 and 3 show their plain names and column 2
    // falls through to the grey form.
    if (Ops & (1 << (Index - 1))) return name;
    return Format(u"<div style=\"color: #C0C0C0\">%s</div>", {name});
}

Variant TAuthorityElement::Get_ColumnValue(int Index) {
    if (Index == 0) {
        // The cell holds a text here and a boolean otherwise. With three operations, mask 5 gives
        // the text, 7 gives true and 0 gives false.
        if (Ops != 0 && Ops != AllOps()) return u"Graped"_qs;
        return Ops != 0;
    }
    if (!IsOpColumn(Index)) return QString();
    return (Ops & (1 << (Index - 1))) != 0;
}

void TAuthorityElement::Set_ColumnValue(int Index, const Variant& Value) {
    bool granted = false;
    if (!TryStrToBool(Value.ToString(), granted)) return;
    if (Index == 0) {
        Ops = granted ? AllOps() : 0;
    } else if (IsOpColumn(Index)) {
        const int32_t bit = 1 << (Index - 1);
        // Only the one bit moves. From mask 5, granting column 2 (bit value 2) gives 7; revoking
        // column 1 then gives 6.
        Ops = granted ? (Ops | bit) : (Ops & ~bit);
    }
}

// ---- text forms ----

TAuthorityElements AuthorityElementsOf(IInterfaceList* List) {
    TAuthorityElements items;
    if (!List) return items;
    for (int i = 0; i < List->Count(); ++i)
        if (Ref<IAuthorityELement> item = Supports<IAuthorityELement>(List->Get(i))) items.append(item);
    return items;
}

QString AuthorityElementsToTagText(const TAuthorityElements& Items) {
    QString tags;
    // Items with mask 0 are written as well. A reader leaves an item without a tag at its old
    // mask, so dropping the zeros would lose a revocation.
    for (const Ref<IAuthorityELement>& item : Items)
        tags += Format(u"<%0:s>%1:d</%0:s>", {item->IID().ToString(), item->Get_Ops()});
    return Format(u"<__AuthorityElements>%s</__AuthorityElements>", {tags});
}

void TagTextToAuthorityElements(const QString& Text, const TAuthorityElements& Items) {
    for (const Ref<IAuthorityELement>& item : Items) {
        int32_t mask = 0;
        if (MaskOf(GetTagValue(item->IID().ToString(), Text), mask)) item->Set_Ops(mask);
    }
}

QString AuthorityElementsToPowerXml(const TAuthorityElements& Items) {
    TXMLStringWriter doc;
    doc.NewDocument();
    TXMLNode root = doc.DOMDocument->Node().AppendElement(u"root"_qs);
    for (const Ref<IAuthorityELement>& item : Items) {
        TXMLNode row = root.AppendElement(u"Row"_qs);
        row.SetAttribute(u"IID"_qs, item->IID().ToString());
        row.SetAttribute(u"OPs"_qs, QString::number(item->Get_Ops()));
    }
    return doc.XmlText();
}

bool PowerXmlToAuthorityElements(const QString& Text, const TAuthorityElements& Items) {
    TXMLStringWriter doc;
    // Parsing comes before any item is touched, which lets LoadAuthorityElements try the other
    // form on the same items after a false.
    if (!doc.LoadXml(Text)) return false;
    for (const Ref<IAuthorityELement>& item : Items) {
        const QString row = Format(u"Row[@IID='%s']", {item->IID().ToString()});
        int32_t mask = 0;
        if (MaskOf(doc.ReadValue({u"root"_qs, row, u"@OPs"_qs}), mask)) item->Set_Ops(mask);
    }
    return true;
}

void LoadAuthorityElements(const QString& Text, const TAuthorityElements& Items) {
    // A tag name starting with "{" is not legal XML, so tagged text that holds items fails the
    // first reader and reaches the second. Well-formed XML without matching rows counts as read
    // and does not fall back.
    if (!PowerXmlToAuthorityElements(Text, Items)) TagTextToAuthorityElements(Text, Items);
}

// ---- the rule ----

bool AuthorityHasPower(const TAuthorityElements& Items, const TGUID& IID, int Op) {
    if (Op < 0) return false;
    IAuthorityELement* item = FirstOfKind(Items, IID);
    // The range test must precede the shift below. A kind the product does not list is
    // unrestricted here, whereas AuthorityGetOPs answers false for it.
    if (!item || Op >= item->Get_OpStrings().size()) return true;
    return (item->Get_Ops() & (1 << Op)) != 0;
}

bool AuthorityGetOPs(const TAuthorityElements& Items, const TGUID& IID) {
    IAuthorityELement* item = FirstOfKind(Items, IID);
    return item && item->Get_Ops() > 0;
}

} // namespace kv
