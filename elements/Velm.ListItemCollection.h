// Lists of elements that exist only in memory: the rows of a list that passed a filter (shown
// in the cell view or the grid view) and the rows the user selected. Each holds the row
// elements themselves and shows them as a full cellset through the list helpers; a filter
// list remembers the list it came from and its condition, so captions and navigation bars
// lead back along the chain of filters. Nothing here reads the book.
#pragma once

#include "elements/Sql.DbListItemCollection.h"
#include "elements/Velm.Cellset.def.h"

#include "core/velm.Silk.h"

namespace kv {

// Rows appended at construction; a list in memory is never read again.
class TLIstItemCollection : public TDBListItemCollection {
public:
    // Appends the rows in order; when the list answers ITeam, a row with an ITeamSilk registers
    // with it, so that the row leaves the list when it is deleted elsewhere.
    void AddRows(IInterfaceList* Rows);
    // The column model takes a copy of the columns.
    void CopyColumns(const TCellColumns& Columns);
    // The column model takes the source's columns, its sort column and direction; nothing
    // when Source is null (the rows then make the columns).
    void CopyColumnsOf(IColumnsAble* Source);

protected:
    HRESULT Read(IProgressTaskCallback*) override { return S_OK; }
    HRESULT ReadList(IInterfaceList*, IProgressTaskCallback*) override { return S_OK; }
};

// The result of a filter shown in the cell view. Caption: the title when set, else the
// caption of the root of the source chain with "(筛选)", else "搜索过滤结果".
class TFilterByCellViewCollection : public TLIstItemCollection,
                                    public virtual ICauseElement,
                                    public virtual IViewElement2,
                                    public virtual IColumnUniqueElement,
                                    public virtual ITeam,
                                    public TSilkPeer {
public:
    QString Caption() override;
    QString Hint() override { return FilterStr; }
    QString TypeName() override { return u"数据过滤"_qs; }
    int ViewBy() override { return 1; }
    TGUID IID() override { return TLIstItemCollection::IID(); }

    QString Get_FilterStr() override { return FilterStr; }
    Ref<IInterface> Get_NavtiveElement() override { return FNavtiveElement; }
    // "地图" and "分析" when the first row is placed on a map or analysed, this list's
    // condition, then the chain of filters back to the list they started from.
    int Init_NavBars(IInterfaceList* Navlinks) override;
    // The layout key of FColumnUniqueElement, else of the source: a filtered list keeps the
    // layout of the list it came from. Without either the list answers no IColumnUniqueElement.
    QString Get_ColumnUniqueString() override;
    void RemoveElement(IInterface* Element) override;
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;

    QString FTitle;
    QString FilterStr;
    Ref<IInterface> FNavtiveElement;
    Ref<IColumnUniqueElement> FColumnUniqueElement;

private:
    Ref<IColumnUniqueElement> ColumnUnique();
};

// The result of a filter shown in the grid view.
class TFilterViewByGridViewCollection : public TLIstItemCollection,
                                        public virtual ICauseElement,
                                        public virtual IViewElement2 {
public:
    QString Caption() override;
    QString Hint() override { return FTitle; }
    int ViewBy() override { return 2; }

    QString Get_FilterStr() override { return FilterStr; }
    Ref<IInterface> Get_NavtiveElement() override { return FNavtiveElement; }
    // This list's condition, at most three filters of the source chain, then the view reached.
    int Init_NavBars(IInterfaceList* Navlinks) override;

    QString FTitle;
    QString FilterStr;
    Ref<IInterface> FNavtiveElement;
};

// A new list of kind T over the rows, with the columns of Columns (may be null).
template <class T> Ref<T> NewListItemCollection(IInterfaceList* Rows, IColumnsAble* Columns) {
    Ref<T> list = MakeRef<T>();
    list->AddRows(Rows);
    list->CopyColumnsOf(Columns);
    return list;
}

// The filter of a cellset: the rows of Cells whose cell of the filter's column matches, as a
// filter list for the controller's kind of view (the grid view's for a list shown there, else
// the cell view's) whose source is the controller and whose condition is the filter's text.
// 0 done, 1 stopped by the user (the rows found so far make the list).
HRESULT ExecuteCellsetFilter(IInterface* Controller, ICellSet* Cells, IColumnsAble* Columns,
                             const TCellsetFilterData& Filter, const QString& TaskName,
                             IProgressTaskCallback* Callback, Ref<IInterface>& Result);

} // namespace kv
