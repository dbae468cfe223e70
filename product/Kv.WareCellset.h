// The two concrete forms of a voucher's ware lines and the choice of their row class: the list
// form TWareCellset, whose lines are list items of a designable cellset, and the editing form
// TWareRowset, whose lines are the rows of the editing grid (TCommWareset with common lines).
// The helpers behind the faces are the shared cellset operations, each made on first request
// and kept for the set's life.
#pragma once

#include "product/Kv.AdvWareRow.h"

#include <memory>

namespace kv {

class TLIstItemCollectionOP;
class TRowsetOP;

// The row class of the lines of a voucher kind (the GUID of the voucher's element interface):
// the order, in-store, out-store, move and quotation lines; the common line for any other.
TAdvWareRowClass WareRowClassOfType(const TGUID& TypeIID);

// The list form: IDesignAbleCellset over its lines (columns from the first line that is a
// list item), ICollection; no IRowSet.
class TWareCellset : public TWareSet {
public:
    explicit TWareCellset(const TAdvWareRowClass& RowClass);
    ~TWareCellset() override;

    HRESULT QueryInterface(const TGUID& iid, Ref<IInterface>& out) override;

protected:
    Ref<TWareSet> NewSameSet() override { return MakeRef<TWareCellset>(FAdvWareRowClass); }
    bool IsRowSet() override { return false; }

private:
    std::unique_ptr<TLIstItemCollectionOP> FLIstItemCollectionOP;
};

// The editing form: IRowSet over its lines and IDesignAbleCellset over that row set, with every
// column shown and no default sort column.
class TWareRowset : public TWareSet {
public:
    explicit TWareRowset(const TAdvWareRowClass& RowClass);
    ~TWareRowset() override;

    HRESULT QueryInterface(const TGUID& iid, Ref<IInterface>& out) override;
    // The row class's name with ".Edit": the grid keeps its column layout apart from the line
    // list of the same kind, which keeps the row class's name.
    QString Get_ColumnUniqueString() override;

protected:
    Ref<TWareSet> NewSameSet() override { return MakeRef<TWareRowset>(FAdvWareRowClass); }

private:
    std::unique_ptr<TRowsetOP> FRowsetOp;
};

// The editing form with common lines.
class TCommWareset : public TWareRowset {
public:
    TCommWareset() : TWareRowset(TAdvWareRowClass::Of<TAdvCommWareRow>()) {}

protected:
    Ref<TWareSet> NewSameSet() override { return MakeRef<TCommWareset>(); }
};

// The sets the account book hands out, bound to Book and filled from the document element of
// Xml (a text that does not load gives an empty set).
// The list form of the kind, with the text's hash and the period whose costs it shows.
Ref<TWareCellset> NewWareCellset(ISqlAccountBookElement* Book, const QString& Xml, const TGUID& TypeIID,
                                 const TGUID& PeriodIID);
Ref<TWareRowset> NewWareRowset(ISqlAccountBookElement* Book, const QString& Xml, const TGUID& TypeIID);
// The lines of a common set.
Ref<IInterfaceList> NewCommWareset(ISqlAccountBookElement* Book, const QString& Xml);

} // namespace kv
