// The list and editing forms of the ware lines and the row class of each voucher kind.
#include "product/Kv.WareCellset.h"

#include "core/uCommFunc.h"
#include "core/velm.XMLWriter.h"
#include "elements/Velm.CollectionOp.h"

namespace kv {

namespace {

// The element interfaces of the voucher kinds whose lines have a row class of their own.
constexpr TGUID OrderElementIID = TGUID::FromLiteral("{5DDC7B6B-A7F2-4300-AEB7-165B356483DB}");
constexpr TGUID InStoreRoomElementIID = TGUID::FromLiteral("{1FCBC327-F8A1-4EF4-B562-55C91C64BD4C}");
constexpr TGUID OutStoreRoomElementIID = TGUID::FromLiteral("{E1DFC8C2-6006-46F6-B989-A817F56302CE}");
constexpr TGUID MoveWareElementIID = TGUID::FromLiteral("{0DEFB992-67BE-41CE-ABE2-41A1305849EE}");
constexpr TGUID QuotationElementIID = TGUID::FromLiteral("{5E57AF93-396F-4EA5-A952-32524EA230AB}");

// The book is bound before the lines are read because TWareSet::PrepareRow hands the set's book to
// a row at its creation; rows read first would have none to look up their wares in.
template <class TSet> Ref<TSet> Filled(Ref<TSet> Set, ISqlAccountBookElement* Book, const QString& Xml) {
    if (Book) Set->Set_AccountBook(Book);
    Ref<TXMLDOMDocument> doc = MakeRef<TXMLDOMDocument>();
    // The pattern takes the document element whatever its tag, so the root's name is not checked.
    if (doc->LoadXml(Xml)) Set->Set_XmlNode(doc->Node().SelectSingleNode(u"*"_qs));
    return Set;
}

} // namespace

// A new voucher kind with its own row class needs a GUID above and a branch here; without them its
// lines become common lines.
TAdvWareRowClass WareRowClassOfType(const TGUID& TypeIID) {
    if (TypeIID == OrderElementIID) return TAdvWareRowClass::Of<TOrderAdvWareRow>();
    if (TypeIID == InStoreRoomElementIID) return TAdvWareRowClass::Of<TInAdvWareRow>();
    if (TypeIID == OutStoreRoomElementIID) return TAdvWareRowClass::Of<TOutAdvWareRow>();
    if (TypeIID == MoveWareElementIID) return TAdvWareRowClass::Of<TMoveAdvWareRow>();
    if (TypeIID == QuotationElementIID) return TAdvWareRowClass::Of<TQuotationAdvWareRow>();
    return TAdvWareRowClass::Of<TAdvCommWareRow>();
}

// ---- TWareCellset

TWareCellset::TWareCellset(const TAdvWareRowClass& RowClass) : TWareSet(RowClass) {}
// Defined here because the header only forward-declares the helper, and unique_ptr needs its full
// type to delete it.
TWareCellset::~TWareCellset() = default;

HRESULT TWareCellset::QueryInterface(const TGUID& iid, Ref<IInterface>& out) {
    if (iid == IDesignAbleCellset::InterfaceIID) {
        // The helper works over this set and is owned by it, so repeated requests reach the same
        // object.
        if (!FLIstItemCollectionOP)
            FLIstItemCollectionOP = std::make_unique<TLIstItemCollectionOP>(static_cast<IWareSet*>(this));
        out = static_cast<IDesignAbleCellset*>(FLIstItemCollectionOP.get());
        return S_OK;
    }
    return TWareSet::QueryInterface(iid, out);
}

// ---- TWareRowset

TWareRowset::TWareRowset(const TAdvWareRowClass& RowClass) : TWareSet(RowClass) {}
TWareRowset::~TWareRowset() = default;

QString TWareRowset::Get_ColumnUniqueString() {
    return TWareSet::Get_ColumnUniqueString() + u".Edit"_qs;
}

HRESULT TWareRowset::QueryInterface(const TGUID& iid, Ref<IInterface>& out) {
    if (iid == IDesignAbleCellset::InterfaceIID) {
        if (!FRowsetOp) FRowsetOp = std::make_unique<TRowsetOP>(static_cast<IWareSet*>(this));
        out = static_cast<IDesignAbleCellset*>(FRowsetOp.get());
        return S_OK;
    }
    return TWareSet::QueryInterface(iid, out);
}

// ---- factories

Ref<TWareCellset> NewWareCellset(ISqlAccountBookElement* Book, const QString& Xml, const TGUID& TypeIID,
                                 const TGUID& PeriodIID) {
    Ref<TWareCellset> set = MakeRef<TWareCellset>(WareRowClassOfType(TypeIID));
    // The hash is of the text as given, not of the lines read from it, so a mere difference in
    // spacing can change it.
    set->FHashValue = uint32_t(StrToHashValue(Xml));
    // The period must be in place before Filled runs: TWareSet::NewRow copies it into each line as
    // the line is read.
    set->FPeriodIID = PeriodIID;
    return Filled(set, Book, Xml);
}

Ref<TWareRowset> NewWareRowset(ISqlAccountBookElement* Book, const QString& Xml, const TGUID& TypeIID) {
    return Filled(MakeRef<TWareRowset>(WareRowClassOfType(TypeIID)), Book, Xml);
}

// The set itself is released once its element list has been taken; the rows received the book one
// by one while they were read.
Ref<IInterfaceList> NewCommWareset(ISqlAccountBookElement* Book, const QString& Xml) {
    return Filled(MakeRef<TCommWareset>(), Book, Xml)->Get_Elements();
}

} // namespace kv
