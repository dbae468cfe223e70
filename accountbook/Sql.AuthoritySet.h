// The rights set: all rights items of one user account, as the account editors load, edit
// and save them in the tagged rights text or the rights XML. It owns its items (fresh ones
// of its account book) and never adds, removes or reorders them after filling; only their
// masks change. The editable grid and the HTML form of the set come with the controls.
#pragma once

#include "accountbook/Velm.AuthorityElement.h"

#include <QString>

#include <cstdint>

namespace kv {

// The tagged rights text of a set.
class IAuthoritySet : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{DE188B6B-33BF-4049-96FF-5D13E7132FAE}");
    virtual QString Get_Xml() = 0;
    virtual void Set_Xml(const QString& Value) = 0;
};

// The rights XML of a set.
class IAuthoritySet2 : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{2B023ADA-F88F-45A1-810C-54EFB52E165D}");
    virtual QString Get_PowerXml() = 0;
    virtual void Set_PowerXML(const QString& Value) = 0;
};

// Entries of the element list that are not rights items are skipped by every text operation.
class TAuthoritySet : public TAggregateParentUniqueElement,
                      public virtual IRowCollection,
                      public virtual IAuthoritySet2,
                      public virtual IAuthoritySet,
                      public virtual IHashObject {
public:
    // A set of the book's fresh items loaded with the tagged rights text, or with the rights
    // XML; its hash is the text's.
    static Ref<TAuthoritySet> XmlToAuthoritySet(IAuthorityAccountBook* Book, const QString& Xml);
    static Ref<TAuthoritySet> PowerXmlToAuthoritySet(IAuthorityAccountBook* Book, const QString& Xml);

    // Binding to another book replaces every item with that book's fresh items (masks 0);
    // a null book changes nothing.
    void AccountBookChanged(IAuthorityAccountBook* NewBook);

    // IElement
    QString Caption() override { return QString(); }
    QString Hint() override { return QString(); }
    QString TypeName() override; // "权限列表"

    // IRowCollection: the grid ticks operations but takes no new, inserted or pasted rows.
    Ref<IInterfaceList> Get_Elements() override;
    Ref<IRow> CreateNewRow() override { return nullptr; }
    HRESULT OverwriteAfter(int, IInterfaceList*) override { return E_NOTIMPL; }

    // IAuthoritySet2
    QString Get_PowerXml() override;
    void Set_PowerXML(const QString& Value) override; // XML that does not parse changes nothing

    // IAuthoritySet
    QString Get_Xml() override;
    void Set_Xml(const QString& Value) override;

    // IHashObject: the hash of the text the set was loaded from; 0 for a set made otherwise.
    int32_t Get_HashValue() override { return FHashValue; }

private:
    static Ref<TAuthoritySet> Create(IAuthorityAccountBook* Book, const QString& Xml);
    TAuthorityElements Items() { return AuthorityElementsOf(Get_Elements().get()); }

    int32_t FHashValue = 0;
    Ref<IInterfaceList> FElements;
};

} // namespace kv
