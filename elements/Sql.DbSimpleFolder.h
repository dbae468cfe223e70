// The fixed nodes of the catalog, which hold elements that no query reads: the simple folder
// (the navigator's tree nodes) and the catalog manager, which a book registers for paths and
// shows as an HTML index of its entries. A subclass fills the children in ReadList; these
// classes never read the book themselves. Also the row that a kind's top catalogue shows in a
// list.
#pragma once

#include "elements/Sql.DbAtomBeElement.h"
#include "elements/Sql.DbSyncElement.h"
#include "elements/Velm.Element.def.h"

#include <QString>

#include <cstdint>

namespace kv {

// A kind's top catalogue (the ware tree, a partner tree, the store-room list) as a row of a
// list: "名称" with its caption and "类型" with "文件夹", both shown, plain text. Any other
// index answers an empty value and stays hidden. The caption is the element's own.
class TCatalogListRow : public virtual IPriorityListItem, public virtual IElement {
public:
    int ColumnCount() override { return 2; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override { return Index == 0 || Index == 1 ? 0 : -1; }
    uint32_t ColumnStyle(int Index) override;
};

// A tree node holding the elements its subclass lists. Gets a random IID when created.
class TDbSimpleFolder : public TDBSyncList, public virtual ISimpleFolder, public virtual ITypedElement {
public:
    TDbSimpleFolder();

    TGUID Get_TypeIID() override { return FolderTypeIID; }
    int Get_TypeKind() override { return 0; }
    virtual QString Title() { return Caption(); }
    QString Caption() override { return {}; }
    QString Hint() override { return {}; }
    QString TypeName() override { return u"文件夹"_qs; }
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return TDBSyncList::GetSynchronizationAble(); }
    Ref<IInterfaceList> Folders() override { return GetElements(); }
    // True when the list holds an element; reads nothing.
    bool HasChildren() override { return GetElements()->Count() > 0; }
};

// A catalog: its entries (collections, reports, sub-managers) are its children. It answers the
// path part "folders[<IID>]" with the child of that IID, and renders the children that answer
// IHrefElement as its index page, in list order. Gets a random IID when created; a manager of
// a kind takes the kind's type GUID.
// Invariants:
//  1. A "folders" lookup reads the children first when they were never read (or were
//     deactivated); no other lookup reads.
//  2. Every lookup, answered or not, records the tick count of its time.
//  3. The index page and the compact table escape every text of an entry and the title.
class TDbCatalogManager : public TDBSyncList,
                          public virtual IViewElement,
                          public virtual ITypedElement,
                          public virtual IHtmlAble {
public:
    TDbCatalogManager();

    // The child named by a part (ARef) holding "folders" (any case) and its bracketed IID; null for
    // any other part, a key that is no GUID, or no such child.
    virtual Ref<IInterface> QueryElementByRef(const QString& ARef);
    TGUID Get_TypeIID() override { return FolderTypeIID; }
    int Get_TypeKind() override { return 0; }
    // The title row of the index page.
    virtual QString Title() { return Caption(); }
    QString Caption() override { return {}; }
    QString Hint() override { return {}; }
    QString TypeName() override { return u"分类管理器"_qs; }
    // The IID in braces: the path that names the manager.
    QString Href() { return IID().ToString(); }
    uint32_t LastTouchTickCount() const { return FLastTouchTickCount; }

    Ref<ISynchronizationAble> GetSynchronizationAble() override {
        return TDBSyncList::GetSynchronizationAble();
    }
    // 0: the HTML page.
    int ViewBy() override { return 0; }
    // The index page (title row and one row per linked child).
    Variant Data() override;
    // The rows of the index page in a table without title.
    HRESULT HtmlValue(IProgressTaskCallback* Callback, QString& Text) override;

protected:
    // The rows of the children that answer IHrefElement.
    QString EntryRows();
    void Touch();

private:
    uint32_t FLastTouchTickCount = 0;
};

} // namespace kv
