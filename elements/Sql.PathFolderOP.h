// The SQL operators of a folder of a base-data tree: its own row and its two child lists
// (child folders and documents), each read by the folder's statements and keeping its element
// objects across re-reads. They work through the folder's ISqlPathFolder alone and live as long
// as the folder; they never show anything.
#pragma once

#include "elements/Sql.DbCollection.h"
#include "elements/Velm.CollectionOp.h"
#include "elements/Velm.Element.def.h"

#include "core/velm.Silk.h"

#include <QList>
#include <QString>

#include <memory>

namespace kv {

// One child list of a folder. An element that leaves it drops out; as a table the documents
// show their list columns and the child folders one column of their names. Its elements link
// it as a team by plain pointer, which it drops when it dies.
class TFolderChildList : public TDbReadAbleCollection,
                         public virtual ITeam,
                         public virtual IFolderChildCollection,
                         public TSilkPeer {
public:
    explicit TFolderChildList(ISqlPathFolder* Folder);
    ~TFolderChildList() override;

    TGUID IID() override;
    QString Caption() override;
    QString Hint() override { return TypeName(); }
    // The folder's book: the list reads where the folder lives.
    Ref<ISqlAccountBookElement> Get_AccountBook() override;
    void RemoveElement(IInterface* Element) override { RemoveFromList(GetElements().get(), Element); }
    // Appends an element made or moved here and makes the list its team.
    void Append(const Ref<IInterface>& Element);

    // IFolderChildCollection
    Ref<IInterfaceList> Get_Elements() override { return GetElements(); }
    bool HasChildren() override { return true; }
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return TDbReadAbleCollection::GetSynchronizationAble(); }
    Ref<IFilterAble> GetFilterAble() override;
    // IDesignAbleCellset is the list's own table source.
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;

protected:
    virtual std::unique_ptr<TLIstItemCollectionOP> NewTableSource() = 0;
    // A row just read: the folder becomes its team, the plain link by which it finds its folder.
    Ref<IInterface> Listed(const Ref<IInterface>& Element);

    ISqlPathFolder* FFolder; // the folder owns the list

private:
    std::unique_ptr<TLIstItemCollectionOP> FSource;
};

// The child folders: never counted before a read, never dirty.
class TSqlPathFolderChildFolderOP : public TFolderChildList {
public:
    using TFolderChildList::TFolderChildList;
    QString TypeName() override { return u"文件夹"_qs; }
    QString ElementType() override { return u"文件夹"_qs; }

protected:
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) override;
    QString ReadSql() override { return FFolder->ChildFoldersSql(); }
    std::unique_ptr<TLIstItemCollectionOP> NewTableSource() override;
};

// The documents the user may see.
class TSqlPathFolderChildDocumentOP : public TFolderChildList {
public:
    using TFolderChildList::TFolderChildList;
    QString TypeName() override { return u"内容"_qs; }
    QString ElementType() override { return FFolder->Get_DocName(); }

protected:
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) override;
    QString ReadSql() override { return FFolder->ChildDocumentsSql(); }
    QString CntSql() override { return FFolder->EnabledChildDocumentCountSql(); }
    std::unique_ptr<TLIstItemCollectionOP> NewTableSource() override;
};

// The folder as its tree's dialogs walk it: its parent, its two child lists, and the read of
// its own row (0 read, 1 no row or a direction other than 0; a failed query raises). It lives
// inside the folder, which hands it out as IFolder.
class TSQLPathFolderOP : public TContainedUniqueElement,
                         public virtual IFolder,
                         public virtual ISynchronizationAble {
public:
    explicit TSQLPathFolderOP(ISqlPathFolder* Folder);
    ~TSQLPathFolderOP() override;

    TGUID IID() override { return TContainedUniqueElement::IID(); }
    QString Caption() override { return FFolder->Caption(); }
    QString Hint() override { return FFolder->Hint(); }
    QString TypeName() override { return FFolder->TypeName(); }
    // Null for the root and for a folder whose parent cannot be had.
    Ref<IFolder> Get_ParentFolder() override;
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return Ref<ISynchronizationAble>(this); }
    Ref<IFolderChildCollection> Get_ChildFolders() override;
    Ref<IFolderChildCollection> Get_ChildDocuments() override;

    HRESULT Synchronization(int Direction, IProgressTaskCallback* PtaskCB) override;
    int Get_Synstatus() override { return FSynstatus; }
    void Set_SynStatus(int Value) override { FSynstatus = Value; }
    bool QueryIsDirty() override { return false; }

    TFolderChildList& ChildFolders() { return *FChildFolderOP; }
    TFolderChildList& ChildDocuments() { return *FChildDocumentOP; }

private:
    ISqlPathFolder* FFolder;
    Ref<TFolderChildList> FChildFolderOP;
    Ref<TFolderChildList> FChildDocumentOP;
    int FSynstatus = SynStatusBlank;
};

} // namespace kv
