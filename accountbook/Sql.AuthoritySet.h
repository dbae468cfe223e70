// The rights set: all rights items of one user account, as the account editors load, edit
// and save them in the tagged rights text or the rights XML. It owns its items (fresh ones
// of its account book) and never adds, removes or reorders them after filling; only their
// masks change. The set is its own editable row set (one row per item); its cells, its
// designable cellset and its HTML come from the cellset operators that a higher library hands
// down through TAuthoritySetSlots.
#pragma once

#include "accountbook/Velm.AuthorityElement.h"

#include <QString>

#include <cstdint>
#include <functional>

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

// Answers, for one interface, the cellset operator that serves it for the set; S_FALSE for
// any other interface. The operators count on the set and live as long as it.
using TAuthoritySetOperators = std::function<HRESULT(const TGUID& IID, Ref<IInterface>& Out)>;

struct TAuthoritySetSlots {
    // The operators of a set (ICellSet, IDesignAbleCellset, IHtmlAble), made on the set's first
    // request; while empty the set answers none of those interfaces.
    std::function<TAuthoritySetOperators(IInterface* Controller)> NewOperators;
};
TAuthoritySetSlots& AuthoritySetSlots();

// Entries of the element list that are not rights items are skipped by every text operation.
// Invariant: as a row set it has 7 columns ("项", "A" ... "F") whatever its items, and takes no
// new, inserted or pasted rows; cell (c, r) is column c of the r-th item's row.
class TAuthoritySet : public TAggregateParentUniqueElement,
                      public virtual IRowCollection,
                      public virtual IRowSet,
                      public virtual IAuthoritySet2,
                      public virtual IAuthoritySet,
                      public virtual IHashObject {
public:
    // A set of the book's fresh items loaded with the tagged rights text, or with the rights
    // XML; its hash is the text's.
    static Ref<TAuthoritySet> XmlToAuthoritySet(IAuthorityAccountBook* Book, const QString& Xml);
    static Ref<TAuthoritySet> PowerXmlToAuthoritySet(IAuthorityAccountBook* Book, const QString& Xml);

    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;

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

    // IRowSet
    Ref<IInterfaceList> SelectNewElements(IInterface*, const QString&) override { return nullptr; }
    Ref<IProgressTaskCallback> NewProgressCallback() override { return nullptr; }
    int Get_ColumnCount() override { return 7; }
    QString Get_ColumnCaption(int Index) override; // "项", then "A" ... "G"
    Variant Get_ColumnSum(int) override { return Variant(); }
    uint32_t Get_ColumnStyle(int) override { return 0x1000000; }
    Variant Get_CellValue(int Column, int Row) override;
    Variant Get_CellRichValue(int Column, int Row) override;
    void Set_CellValue(int Column, int Row, const Variant& Value) override;
    // The item's column style; the text style for a row that is none.
    uint32_t Get_CellStyle(int Column, int Row) override;
    QString Get_CellHint(int, int) override { return QString(); }
    Ref<IRow> Get_Row(int Index) override; // null outside 0 .. count - 1
    Ref<IRow> NewRow() override { return nullptr; }
    Ref<IRow> InsertRow(int) override { return nullptr; }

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
    TAuthoritySetOperators FOperators;
    bool FOperatorsMade = false;
};

} // namespace kv
