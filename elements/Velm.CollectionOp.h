// The table behaviour of element collections, each a small helper living inside its list
// (the controller) and working only through the list's interfaces: sums and the word filter
// of a collection (TCollectoinOp), a collection of list rows as the source of a designable
// cellset (TLIstItemCollectionOP), editable rows as a row set for the editing grids
// (TRowCollectionOP) and a row set as the source of a designable cellset (TRowsetOP). Missing
// rows, rows of the wrong kind and empty lists give neutral answers ("未知", 0, "", the text
// style, null); these helpers raise nothing themselves.
#pragma once

#include "elements/Velm.Cellset.def.h"
#include "elements/Velm.CellsetOp.h"

#include <cstddef>
#include <functional>
#include <typeinfo>

namespace kv {

// Fills the collection helper slots of the list collections with the helpers of this unit,
// the designable cellset and the cellset operations, the cellset filter with the filter
// language, the program's collection factory with the in-memory lists, and the rights sets'
// cellset operators (called once at start-up, and by tests).
void RegisterCellsetHelpers();

class TCollectoinOp : public TContainedObject,
                      public virtual ISumAble,
                      public virtual IFilterAble,
                      public virtual IHtmlAble {
public:
    using TContainedObject::TContainedObject;

    // The pages of the collection's documents (TTableHtmlMaker::Collection_Html).
    HRESULT HtmlValue(IProgressTaskCallback* Callback, QString& Text) override;

    // The sum of the elements that have one.
    Currency GetSum() override;
    // Brings the collection up to date, then takes the elements (IFilterObject) that every
    // word of the text finds; words are the stretches between single blanks of the trimmed
    // text, a word of one blank dropped.
    HRESULT FilterByText(const QString& Text, IProgressTaskCallback* Callback, Ref<IInterfaceList>& List) override;
    // Brings the collection up to date, then takes the elements that pass the value test.
    HRESULT FilterByValue(const Variant& Value, IProgressTaskCallback* Callback, Ref<IInterfaceList>& List) override;
    HRESULT FindByIID(const TGUID& IID, IProgressTaskCallback* Callback, Ref<IInterface>& Element) override;
    HRESULT FindLoadedByIID(const TGUID& IID, Ref<IInterface>& Element) override;

private:
    Ref<IInterfaceList> Elements();
};

// The words of a filter text as the word filter takes them.
QStringList SplitFilterWordsByBlank(const QString& Text);
// A test of one element of a list's filter.
using TFilterTest = std::function<bool(IFilterObject* Element)>;
// The test of the word filter: every word of the text finds the element.
TFilterTest WordsTest(const QString& Text);
// The test of the value filter.
TFilterTest ValueTest(const Variant& Value);
// The elements (IFilterObject) of the list that pass the test, in list order.
Ref<IInterfaceList> FilterByTest(IInterfaceList* Elements, const TFilterTest& Test);
// The elements (IFilterObject) of the list that every word of the text finds, in list order.
inline Ref<IInterfaceList> FilterByWords(IInterfaceList* Elements, const QString& Text) {
    return FilterByTest(Elements, WordsTest(Text));
}

// Supports<I> for the rows of a list without a dynamic cast per row: a row whose QueryInterface
// leaves I to its C++ type has I at the same place as every other object of its class, so the
// cast runs once for each new row class in turn. A row whose QueryInterface answers itself is
// asked as Supports<I> asks it.
template <class I> class TRowInterface {
public:
    // I of Row, borrowed from Row; Keep holds it when the row hands out another object.
    I* Of(IInterface* Row, Ref<I>& Keep) {
        Ref<IInterface> out;
        const HRESULT result = Row->QueryInterface(I::InterfaceIID, out);
        if (result == E_NOINTERFACE) return nullptr;
        if (result == S_OK) {
            Keep = Ref<I>(out ? dynamic_cast<I*>(out.get()) : nullptr);
            return Keep.get();
        }
        const std::type_info* type = &typeid(*Row);
        if (type != FClass) {
            I* face = dynamic_cast<I*>(Row);
            FClass = type;
            FHasFace = face != nullptr;
            FOffset = face ? reinterpret_cast<char*>(face) - reinterpret_cast<char*>(Row) : 0;
        }
        if (!FHasFace) return nullptr;
        I* face = reinterpret_cast<I*>(reinterpret_cast<char*>(Row) + FOffset);
        Q_ASSERT_X(face == dynamic_cast<I*>(Row), "TRowInterface::Of", "one place of I for every object of a class");
        return face;
    }

private:
    const std::type_info* FClass = nullptr;
    bool FHasFace = false;
    std::ptrdiff_t FOffset = 0;
};

// Columns come from the first element that is an IPriorityListItem; folders (IPathFolder)
// show their caption in every column.
class TLIstItemCollectionOP : public TContainedObject, public virtual IDesignAbleCellset {
public:
    using TContainedObject::TContainedObject;

    TGUID IID() override;
    QString Caption() override;
    int ColumnCount() override;
    QString ColumnCaption(int Index) override;
    int ColumnPriority(int Index) override;
    Ref<IInterfaceList> Get_Elements() override;
    Variant CellRichValue(int Column, int Row, uint32_t Kind) override;
    Variant CellValue(int Column, int Row) override;
    uint32_t CellStyle(int Column, int Row) override;
    int DefaultSortColumn() override { return FDefaultSortColumnIndex; }
    TUpDownDirection DefaultSortDirection() override { return FDefaultSortColumnDirection; }
    Ref<ISynchronizationAble> GetSynchronizationAble() override;

    // A reader of one column's cells (for a sum or a sort): hands on the cells as CellValue
    // reads them. The list is fetched once, here, and its rows are borrowed without counting
    // references: while the reader runs, reading a cell may add rows to the list (each row is
    // looked up afresh) but must take none out. A class derived from this one reads through its
    // own CellValue, row by row.
    TCellRangeRead ColumnCells(int Column);
    // A reader of the cells of the given columns row after row (for an export): hands on each
    // row's cells as CellValue and CellStyle read them, the row looked up once for all its
    // columns. Rows are borrowed as ColumnCells borrows them. A class derived from this one
    // reads through its own CellValue and CellStyle, cell by cell.
    TRowCellsRead RowCells(const QList<int>& Columns);

    int FDefaultSortColumnIndex = -1;
    TUpDownDirection FDefaultSortColumnDirection = updNone;

protected:
    Ref<IInterface> Row(int Index);

private:
    Ref<IPriorityListItem> FirstRow();
    // The controller's collection, asked for once (it outlives this helper).
    ICollection* Collection();

    ICollection* FCollection = nullptr;
    bool FCollectionAsked = false;
    TRowInterface<IPriorityListItem> FRowItem;
};

// A collection of subfolders (IPathFolder) with one column, "名称", while it has one.
class TChildFolderCollectionOP : public TLIstItemCollectionOP {
public:
    using TLIstItemCollectionOP::TLIstItemCollectionOP;

    int ColumnCount() override { return HasFolder() ? 1 : 0; }
    QString ColumnCaption(int Index) override;
    int ColumnPriority(int) override { return 0; }
    Variant CellRichValue(int, int, uint32_t) override { return QString(); }
    Variant CellValue(int Column, int Row) override;
    uint32_t CellStyle(int, int) override;
    int DefaultSortColumn() override { return -1; }
    TUpDownDirection DefaultSortDirection() override { return updNone; }

private:
    bool HasFolder();
};

// Editable rows (the controller's IRowCollection) as an IRowSet. Column facts come from a
// prototype row made once by the collection and never added to it.
class TRowCollectionOP : public TContainedObject, public virtual IRowSet {
public:
    using TContainedObject::TContainedObject;

    TGUID IID() override;
    QString Caption() override;
    QString Hint() override;
    QString TypeName() override { return {}; }
    Ref<IInterfaceList> Get_Elements() override;
    Ref<IInterfaceList> SelectNewElements(IInterface* Source, const QString& SearchText) override;
    Ref<IProgressTaskCallback> NewProgressCallback() override;
    int Get_ColumnCount() override;
    QString Get_ColumnCaption(int Index) override;
    // Over the rows whose style of the column has the sum bit; Unassigned for a total of 0.
    Variant Get_ColumnSum(int Index) override;
    uint32_t Get_ColumnStyle(int Index) override;
    Variant Get_CellValue(int Column, int Row) override;
    Variant Get_CellRichValue(int Column, int Row) override;
    void Set_CellValue(int Column, int Row, const Variant& Value) override;
    uint32_t Get_CellStyle(int Column, int Row) override;
    QString Get_CellHint(int Column, int Row) override;
    Ref<IRow> Get_Row(int Index) override;
    Ref<IRow> NewRow() override;
    Ref<IRow> InsertRow(int Index) override;
    HRESULT OverwriteAfter(int Index, IInterfaceList* List) override;

private:
    Ref<IRowCollection> Rows();
    Ref<IRow> Prototype();

    Ref<IRow> FRow;
};

// The controller's IRowSet as the source of a designable cellset: every column shown by
// default, no default sort column.
class TRowsetOP : public TContainedObject, public virtual IDesignAbleCellset {
public:
    using TContainedObject::TContainedObject;

    TGUID IID() override;
    QString Caption() override;
    int ColumnCount() override;
    QString ColumnCaption(int Index) override;
    int ColumnPriority(int) override { return 0; }
    Ref<IInterfaceList> Get_Elements() override;
    Variant CellRichValue(int Column, int Row, uint32_t Kind) override;
    Variant CellValue(int Column, int Row) override;
    uint32_t CellStyle(int Column, int Row) override;
    int DefaultSortColumn() override { return -1; }
    TUpDownDirection DefaultSortDirection() override { return updNone; }
    Ref<ISynchronizationAble> GetSynchronizationAble() override;

private:
    Ref<IRowSet> Rows();
};

} // namespace kv
