// The interfaces of cellsets that lists, views and outputs share: the column model
// (IColumnsAble), the cellset functions (ICellsetFunc: sums, sorts, the filter), the list
// source that describes rows by absolute columns (IDesignAbleCellset) and the filter face of
// element collections (IFilterAble). Declarations only.
// Column numbers: callers of ICellSet and ICellsetFunc speak visible positions (rank among
// the shown columns, in display order); rows and IDesignAbleCellset speak absolute indexes
// (the column's place in the row class); the column model translates.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "core/uTypedef.h"
#include "core/uinterface.h"

#include <QList>
#include <QString>

#include <cstdint>

class QAction;

namespace kv {

struct TCellsetFilterData;

// Sums, sorts and the filter of a cellset. Results: 0 done, 1 stopped by the user, E_FAIL
// when the operation raised (where the implementation says so).
class ICellsetFunc : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{7081F2B2-5404-43FA-93E6-4FF508B5C319}");
    // The sum of the numeric cells of a column; texts count nothing. A stopped sum covers the
    // rows read so far.
    virtual HRESULT Evaluate(int Reserved, int Column, Variant& Sum, IProgressTaskCallback* Callback) = 0;
    virtual HRESULT EvaluateSortColumn(int Reserved, IProgressTaskCallback* Callback, Variant& Sum) = 0;
    // Reorders the rows in the row list itself; columns most significant first.
    virtual HRESULT Sort(const QList<int>& Columns, bool Descending, IProgressTaskCallback* Callback) = 0;
    virtual HRESULT SortBySortColumn(IProgressTaskCallback* Callback) = 0;
    // A new collection of the rows that match the filter.
    virtual HRESULT Execute(const TCellsetFilterData& Filter, IProgressTaskCallback* Callback,
                            Ref<IInterface>& Result) = 0;
};

// A list that describes its rows by absolute columns: the source of a designable cellset.
// Rows outside the list answer Unassigned values.
class IDesignAbleCellset : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{107DA189-DA89-4F4B-821A-26C4A22FBB9F}");
    virtual QString Caption() = 0;
    virtual int ColumnCount() = 0;
    virtual QString ColumnCaption(int Index) = 0;
    // 0: shown in the default layout; any other value hides the column there.
    virtual int ColumnPriority(int Index) = 0;
    virtual Ref<IInterfaceList> Get_Elements() = 0;
    virtual Variant CellRichValue(int Column, int Row, uint32_t Kind) = 0;
    virtual Variant CellValue(int Column, int Row) = 0;
    virtual uint32_t CellStyle(int Column, int Row) = 0;
    virtual int DefaultSortColumn() = 0;
    virtual TUpDownDirection DefaultSortDirection() = 0;
    virtual Ref<ISynchronizationAble> GetSynchronizationAble() = 0;
};

// A table as text: one header line of the visible captions, then one line per row, cells
// separated by TAB (ITextAble) or "," (ICSVAble), every line ended by CR LF.
class ITextAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{A41F20CA-DA8D-4CF2-966B-55EF5B6E6D1B}");
    virtual HRESULT TextValue(IProgressTaskCallback* Callback, QString& Text) = 0;
};

class ICSVAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{5363B72F-61BC-4696-971D-C371D45CE74A}");
    virtual HRESULT CSVValue(IProgressTaskCallback* Callback, QString& Text) = 0;
};

// The table as HTML for a spreadsheet program (no rich cells).
class IExcelHtmlAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{BBFD7DB6-883E-4628-A34C-0A0661345B43}");
    virtual HRESULT ExcelHtmlValue(IProgressTaskCallback* Callback, QString& Text) = 0;
};

// An object that puts itself on the clipboard (a list as a table, a document as its content).
class ICopyToClipboardAAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{BE921F98-8CFA-4AE6-834E-275FE77ADB7D}");
    // Reads every cell once, so that values made on demand are in place before a copy;
    // 0 done, 1 stopped, E_FAIL when a read raised.
    virtual HRESULT PrepairData(IProgressTaskCallback* Callback) = 0;
    // 0 when the clipboard took the data.
    virtual HRESULT CopyToClipboard() = 0;
};

// Searching an element collection.
class IFilterAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{52284767-F1F5-4A8B-B105-AF5E8B3C19C7}");
    // The elements that every blank-separated word of the text finds, in the list's order.
    virtual HRESULT FilterByText(const QString& Text, IProgressTaskCallback* Callback, Ref<IInterfaceList>& List) = 0;
    // The elements that pass the value test (IFilterObject::QueryMatchValue), in the list's order.
    virtual HRESULT FilterByValue(const Variant& Value, IProgressTaskCallback* Callback, Ref<IInterfaceList>& List) = 0;
    // Brings the collection up to date first; null when no element has the IID.
    virtual HRESULT FindByIID(const TGUID& IID, IProgressTaskCallback* Callback, Ref<IInterface>& Element) = 0;
    // Among the elements already read, without reading.
    virtual HRESULT FindLoadedByIID(const TGUID& IID, Ref<IInterface>& Element) = 0;
};

} // namespace kv
