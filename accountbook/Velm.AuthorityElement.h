// Rights items: one kind of element with its operations in bit order and the granted ones as
// a mask, shown as one row of the rights grid; the two stored forms of a user's rights (the
// tagged text that is written, the rights XML that is read first); the rights rule over a
// user's items; and what the rights units need of the open account book.
// Items are matched by GUID, never by position.
#pragma once

#include "core/uBaseClass.h"
#include "core/uinterface.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kv {

// A user's rights items, in the account book's order.
using TAuthorityElements = QList<Ref<IAuthorityELement>>;

// What the rights units need of an open account book; the account-book element implements it.
class IAuthorityAccountBook : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{1A244550-562E-4A94-B976-C4E99A7EBABC}");
    // The logged-in user; null when nobody is logged in.
    virtual Ref<IAccountElement> Get_ActiveAccountElement() = 0;
    // Fresh rights items of the product, all masks 0, at every call; E_NOTIMPL and no items
    // for a book without rights.
    virtual HRESULT Get_AuthorityElements(TAuthorityElements& Items) = 0;
};

// Invariants:
//  1. The GUID, caption, catalog and operations never change after construction; only the
//     mask does (Set_Ops, Set_ColumnValue, loading a rights text).
//  2. The mask is stored as given: bits beyond the operations stay until column 0 is set.
//  3. Row column 0 is the item, column i (1 <= i <= n) operation i - 1; any other column is
//     empty text with the text style.
class TAuthorityElement : public TAggregateParentUniqueElement,
                          public virtual IAuthorityELement,
                          public virtual IRow {
public:
    TAuthorityElement(); // no operations, captioned with the class name
    TAuthorityElement(const TGUID& IID, const QString& Caption, const QString& Catalog,
                      const QStringList& OpStrings);

    // The n low bits for n operations; 0 without operations.
    int32_t AllOps() const;

    // IElement
    QString Caption() override { return FCaption; }
    QString Hint() override { return FCaption; }
    QString TypeName() override; // "权限项"

    // IAuthorityELement
    int32_t Get_Ops() override { return Ops; }
    void Set_Ops(int32_t Value) override { Ops = Value; }
    QStringList Get_OpStrings() override { return FOpStrings; }
    // True when something is granted on a kind that has a GUID.
    bool IsUsed() override;
    QString Catalog() override { return FCatalog; }

    // IRow
    int Get_ColumnCount() override { return int(FOpStrings.size()) + 1; }
    QString Get_ColumnCaption(int Index) override;
    uint32_t Get_ColumnStyle(int Index) override;
    Variant Get_ColumnRichValue(int Index) override;
    // Column 0: "Graped" when some but not all operations are granted, else whether any is.
    Variant Get_ColumnValue(int Index) override;
    // The value read as a boolean; a value that is none changes nothing. Column 0 grants
    // all operations (exactly the n low bits) or none.
    void Set_ColumnValue(int Index, const Variant& Value) override;
    bool QueryIsAssigned() override { return true; }
    bool QueryIsIntegrity(int&, QString&) override { return true; }
    void Clear() override {}

private:
    bool IsOpColumn(int Index) const { return Index >= 1 && Index <= FOpStrings.size(); }

    QStringList FOpStrings;
    QString FCatalog;
    QString FCaption;
    int32_t Ops = 0;
};

// The items of the list that answer IAuthorityELement, in list order.
TAuthorityElements AuthorityElementsOf(IInterfaceList* List);

// The tagged rights text: "<{GUID}>mask</{GUID}>" for each item, wrapped in
// "<__AuthorityElements>...</__AuthorityElements>".
QString AuthorityElementsToTagText(const TAuthorityElements& Items);
// Each item whose first GUID tag (upper-case GUID text, compared with regard to case) holds
// an integer takes it as its mask; every other item keeps its mask.
void TagTextToAuthorityElements(const QString& Text, const TAuthorityElements& Items);

// The rights XML: a "root" element with one "Row" per item, attributes "IID" and "OPs".
QString AuthorityElementsToPowerXml(const TAuthorityElements& Items);
// Each item whose row holds an integer in "OPs" takes it as its mask; every other item keeps
// its mask. False, with nothing changed, when the text is not XML.
bool PowerXmlToAuthorityElements(const QString& Text, const TAuthorityElements& Items);

// A user's stored rights text: read as rights XML when it is XML, else as tagged text.
void LoadAuthorityElements(const QString& Text, const TAuthorityElements& Items);

// The rights rule. False for a negative operation; true when no item has the kind or the
// operation lies beyond the first such item's operations; else that item's bit.
bool AuthorityHasPower(const TAuthorityElements& Items, const TGUID& IID, int Op);
// True when the first item of the kind has a mask above 0.
bool AuthorityGetOPs(const TAuthorityElements& Items, const TGUID& IID);

} // namespace kv
