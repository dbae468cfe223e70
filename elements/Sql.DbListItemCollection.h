// The list collection: a list of elements that a page shows as a table, with its identity,
// texts, view kind, context menu and the views connected to it. The table faces (cell set,
// column model, sums, filter, HTML, clipboard, drag data, printing) are answered by helper
// objects that the cellsets supply through the slots below; until a slot is filled the
// collection does not answer that face. The collection never paints and never runs SQL itself.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "elements/Sql.DbSyncElement.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace kv {

class TUiSilk;

// The type of every list collection (ITypedElement).
inline constexpr TGUID ListCollectionTypeIID = TGUID::FromLiteral("{84160F0B-4244-4D50-9A48-3B1037E97C20}");

// "res://<resource library>/FOLDER.BMP": the picture of folders and lists on HTML pages.
QString FolderImgSrc();

// One helper of a collection: the interfaces it answers for the collection and its creator.
// The helper lives inside the collection (its counting goes to it) and answers those
// interfaces by its own C++ type.
struct TCollectionHelperSlot {
    QList<TGUID> Serves;
    std::function<std::unique_ptr<TContainedObject>(IInterface* Controller)> New;
};

// The helpers the cellsets supply, filled at start-up:
//  ListItemCollectionOp  IDesignAbleCellset: rows are the elements, columns from the first
//                        row's IPriorityListItem;
//  DesignAbleCellsetOP   ICellSet (with sum, sort and filter) and IColumnsAble, its column model;
//  CellsetOP             IDataObject, IPaperWMF, IPaperWMF2, ICopyToClipboardAAble, and the
//                        context menu (the helper answers IContextMenuAble);
//  CollectoinOp          IHtmlAble, IFilterAble, ISumAble.
struct TCollectionHelperSlots {
    TCollectionHelperSlot ListItemCollectionOp;
    TCollectionHelperSlot DesignAbleCellsetOP;
    TCollectionHelperSlot CellsetOP;
    TCollectionHelperSlot CollectoinOp;
};

TCollectionHelperSlots& CollectionHelperSlots();

// Invariants:
//  1. Each helper is made on the first query of an interface it serves and lives as long as
//     the collection; a face whose slot is empty is refused.
//  2. ISumAble is answered only while the first element answers it; otherwise refused.
//  3. Data is the collection's ICellSet; Unassigned while no cell set is supplied.
// A new collection has a random GUID of its own until its maker gives it another.
class TDBListItemCollection : public TDBSyncList,
                              public virtual IViewElement,
                              public virtual ICollection,
                              public virtual IDisActiveAble,
                              public virtual IContextMenuAble,
                              public virtual ITypedElement {
public:
    TDBListItemCollection();
    ~TDBListItemCollection() override;

    // The cell-set helper's menu; 1 and no items when there is none.
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;
    QString Caption() override { return {}; }
    // "res://<resource library>/FOLDER.BMP".
    virtual QString imgsrc();
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    // 1: the cell view page.
    int ViewBy() override { return 1; }
    Variant Data() override;
    virtual QString ElementType();

    // IViewElement, ICollection, IDisActiveAble, ITypedElement
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return TDBSyncList::GetSynchronizationAble(); }
    Ref<IInterfaceList> Get_Elements() override { return GetElements(); }
    int DisActive() override { return TDBSyncList::DisActive(); }
    TGUID Get_TypeIID() override { return ListCollectionTypeIID; }
    int Get_TypeKind() override { return 0; }

    // IUISilk and the helpers' faces.
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;

private:
    enum THelper { ListItemCollectionOp, DesignAbleCellsetOP, CellsetOP, CollectoinOp, HelperCount };
    // The helper, made now when its slot has a creator; null otherwise.
    TContainedObject* Helper(THelper Which);

    std::unique_ptr<TContainedObject> FHelpers[HelperCount];
    std::unique_ptr<TUiSilk> FUISilk;
};

// The same list shown in the grid view page.
class TDBListItemGridView : public TDBListItemCollection {
public:
    // 2: the grid view page.
    int ViewBy() override { return 2; }
};

// "当前录入列表": the elements entered through one dialog loop, in the order entered. Made
// empty; nothing reads it from the book. Shown as the pages of its documents (view kind 0).
class TRecentElementList : public TDBListItemCollection {
public:
    QString Caption() override;
    QString TypeName() override { return u"单据集合"_qs; }
    int ViewBy() override { return 0; }
    // View kind 0: the HTML of the documents; otherwise the list's cell set.
    Variant Data() override;

protected:
    // The list is filled by whoever made it; a read leaves it as it is.
    HRESULT Read(IProgressTaskCallback*) override { return S_OK; }
    HRESULT ReadList(IInterfaceList*, IProgressTaskCallback*) override { return S_OK; }
};

} // namespace kv
