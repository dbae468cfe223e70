// The base of every base-data element (wares, customers, providers, link men, store rooms,
// capital accounts): the row status, the built-in flag, the texts of captions, hints and the
// quick filter, the commands edit, delete, enable and disable with their refusals, the
// context menu and the link; the foldered branch with its folder path texts, and the base of
// the folders of those trees. The kinds supply their columns, statements and editing frames;
// nothing here knows a table of its own.
#pragma once

#include "elements/Sql.AccountBook.SqlMaker.h"
#include "elements/Sql.DbFillAbleEment.h"
#include "elements/Sql.ElementCommand.h"
#include "elements/Sql.RowSave.h"
#include "elements/velm.ActionsTarget.h"

#include "accountbook/DataConn.h"
#include "core/uUIdef.h"

#include <QList>
#include <QString>

#include <memory>

class QAction;

namespace kv {

// A folder of a base-data tree.
class IPathFolder : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{7BA3CE64-3123-4BD6-9E51-E6001ABAD7A0}");
    // The parent folder; null for the root or when it cannot be had.
    virtual Ref<IPathFolder> Get_PathFolder() = 0;
    virtual bool IsRootFolder() = 0;
};

// The place of an element or folder in its tree, as texts of folder captions.
class IInFolderElement : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{1E8E102D-7C36-49FB-A42D-862CE93E2A64}");
    // The caption of the top-level folder (below the root) it lies in; empty in the root.
    virtual QString Get_FolderPath() = 0;
    // The captions from the root down to its folder, joined with "\".
    virtual QString Get_FullPath() = 0;
};

// An element kept in a folder (PathIID is the folder's IID).
class IPathElement : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{F9CD3A35-1E41-4E71-9344-D8BA0FB9A87B}");
    virtual TGUID GetPathIID() = 0;
    virtual void SetPathIID(const TGUID& Value) = 0;
};

// A base-data row whose display order a list stores.
class IFrequencyBaseElement : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{5DCE26D8-411D-4743-A50C-69C3109D44C6}");
    // Writes the order number into the row; the batch's result.
    virtual HRESULT SetFrequency(int Frequency) = 0;
};

// ITypedElement of every base-data element, and of every folder.
inline constexpr TGUID BaseElementTypeIID = TGUID::FromLiteral("{48B807E9-F468-4248-8695-CB0E620BCA8D}");
inline constexpr TGUID FolderTypeIID = TGUID::FromLiteral("{97B353D6-EB72-4B9D-9D7C-7A9D54D16FEC}");
// The batch delete of base data.
inline constexpr TGUID BeBatchDeleteCmdID = TGUID::FromLiteral("{F005D1A3-C873-4CD8-8724-0C12C71EB27A}");

// The commands a row allows (Get_ActionMask), by bit.
inline constexpr int BeActionEdit = 1;
inline constexpr int BeActionDisable = 2;
inline constexpr int BeActionDelete = 4;
inline constexpr int BeActionEnable = 8;

// Row status: in use, disabled, and deleted (in memory only, after the row went).
inline constexpr int BeStatusInUse = 0;
inline constexpr int BeStatusDisabled = -1;
inline constexpr int BeStatusDeleted = -2;

// The captions from the root down to Folder joined with "\" (the root's included), and the
// caption of the top-level folder below the root that Folder lies in (empty for the root).
// Both stop at the root, at a folder without a parent and at a folder met twice. Empty for
// no folder.
QString FolderFullPath(IPathFolder* Folder);
QString FolderTopCaption(IPathFolder* Folder);

// Invariants:
//  1. A command changes the element in memory only after its batch answered 0; a refusal
//     (raised before any question) and a failed batch leave book and element as they were.
//  2. After Edit, StartUse and StopUse succeed the element holds its row as stored, read
//     anew, so the next command's change test passes.
//  3. Get_ActionMask: 0 without an IID; 7 (edit, disable, delete) in use; 13 (edit, delete,
//     enable) disabled; 0 for any other status.
class TDbAtomBeElement : public TDbKeyRWFillAbleElement,
                         public virtual IViewElement,
                         public virtual IDoc,
                         public virtual IHrefElement,
                         public virtual IBaseElement,
                         public virtual IFilterObject,
                         public virtual ITypedElement,
                         public virtual IContextMenuAble,
                         public TActionsTargetOwner {
public:
    TDbAtomBeElement();
    ~TDbAtomBeElement() override;

    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;

    // ---- Commands: 0 done, 1 cancelled or the write failed, E_FAIL refused or failed ----
    // The editing frame of the kind on this element; the element is written on OK and read
    // anew. The write stores nothing unless the row is still as it was read into the dialog;
    // when another user changed or deleted it meanwhile, the clerk is told and chooses: his
    // change replaces the other user's (or stores the row again), or the dialog opens again
    // with his input. While the dialog is open the element is held: a list that reads its
    // rows again leaves it as it is, and it never counts as changed. A write whose answer did
    // not come (a lost link) reads the row again, and the box says whether it is stored, not
    // stored or changed by another user; "保存失败" is asked only of a write the book refused.
    // Errors show in the box "编辑中断".
    HRESULT Edit();
    // Without a question and without an error box when IsSlience.
    HRESULT Delete(bool IsSlience);
    HRESULT StartUse(bool IsSlience);
    HRESULT StopUse(bool IsSlience);
    // Reads the element again, refreshes its teams and shows Content in its HTML views. A row
    // gone meanwhile (another program deleted it) leaves the lists as after a delete of one's own.
    void RefreshEvent();
    void ClearBuff() { Clear(); }
    // The next plain number of the element's table.
    QString CreateAutSN();
    // The read of the row's ModifiedTime and Status by its IID, as a save reads it again.
    QString SaveReadSql();
    // The save of the new-element dialog's input (TOLE::NewElements): the insert of the row
    // under the IID its write draws, which the element keeps until the row is saved; once the
    // row is known stored (a write whose answer did not come, read again), every further write
    // of the same input goes over it as an edit's does (TRowSave), and its own lost answer is
    // read by its own mark. Idle again once saved.
    TSaveOutcome SaveNew();
    // The question before a batch delete over several elements; true on OK.
    static bool BatchDeleteParamCheck();

    // ---- Row ----
    int GetStatus() override = 0;
    virtual void SetStatus(int Value) = 0;
    virtual TDateTime GetModifiedTime() = 0;
    virtual bool GetInternal() { return false; }
    virtual int Get_Holdset() { return 1; }
    virtual void ClearByHold(int) { Clear(); }
    // Back to a blank element (status Blank); the header classes also reset their header.
    virtual void Clear();
    virtual int Get_ActionMask();

    // ---- Texts ----
    virtual QString GetCaptionText() { return {}; }
    virtual QString GetHintText() { return {}; }
    virtual QString GetFilterText() { return {}; }
    QString Caption() override { return GetCaptionText(); }
    QString Hint() override { return GetHintText(); }
    QString TypeName() override { return TDbKeyRWFillAbleElement::TypeName(); }
    QString Content() override = 0;
    // True for an empty text, else when SubText occurs, ignoring case, in the filter text or
    // in its pinyin initials.
    bool QueryMatchText(const QString& SubText) override;
    bool QueryMatchValue(const Variant&) override { return false; }

    // ---- Kind ----
    virtual TGUID Class_BtypeIID() { return GUID_NULL; }
    virtual Ref<IObjEditContext> Class_EditContext() { return {}; }
    virtual Ref<IObjAppendContext> Class_AppendContext() { return {}; }
    virtual TGUID GetBtypeIID() { return Class_BtypeIID(); }
    // The table and its column list from the account book's database model.
    virtual QString Get_FdList();
    virtual QString Get_TbName();
    TGUID Get_TypeIID() override { return BaseElementTypeIID; }
    int Get_TypeKind() override { return 0; }

    // ---- Rights and checks ----
    virtual bool HasEditPower();
    virtual bool HasDeletePower();
    virtual bool HasDisablePower();
    virtual bool HasEnablePower();
    // True when other rows refer to the element: it cannot be deleted.
    virtual bool QueryIsReferenced() { return false; }
    // Each answers false with the reason of a refusal.
    virtual bool Check_Edit(QString&) { return true; }
    virtual bool Check_Delete(QString&) { return true; }
    virtual bool Check_Disable(QString&) { return true; }
    virtual bool Check_Enable(QString&) { return true; }

    // ---- Views ----
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;
    Ref<ISynchronizationAble> GetSynchronizationAble() override {
        return TDbKeyRWFillAbleElement::GetSynchronizationAble();
    }
    int ViewBy() override { return 0; } // the HTML view page
    Variant Data() override { return Content(); }
    // "<type>.items[<IID>]", each GUID in braces.
    QString Href() override;
    QString imgsrc() override { return {}; }
    QString Get_HrefText() override;

    HRESULT LoadVArry(const QList<Variant>& VArry) override;
    bool QueryIsDirty() override;

protected:
    HRESULT Read(IProgressTaskCallback* PtaskCB) override;
    QString ReadSql() override;
    QString DirtySql() override;
    // An element without an IID is given a random one. While a dialog's save is under way
    // (FSave), the write over its baseline (TRowSave::WriteSql): the guard, the update and the
    // write's own mark, or the insert of a new row or of a row another user deleted that the
    // clerk chose to store again; else an insert for a new element, an update when the row
    // exists.
    QString WriteSql() override;
    virtual QString ExistCountSql();
    virtual QString InsertSql() = 0;
    virtual QString UpdateSql() = 0;
    virtual QString DeleteSql();
    virtual QString DisableSql();
    virtual QString EnableSql();

    TSilkElement* Silk() { return FSilk.Peek(); }

private:
    // The row statements of this element's row.
    TBeCmdSqlMaker RowSql();
    QString FilterPinyin();
    void ForgetFilterPinyin();
    // The element's row was deleted: it is marked deleted and the book's lookups forget it.
    void MarkDeleted();
    // Reads the element again; false when its row is gone (a read that fails raises): it is
    // marked deleted and leaves its teams.
    bool ReadAgain();
    // Enabling or disabling a row: its operation, verb, allowed-command bit, right, check,
    // statement and the status it gives.
    struct TStatusCommand {
        QString OpName;
        QString Verb;
        int ActionBit;
        bool (TDbAtomBeElement::*HasPower)();
        bool (TDbAtomBeElement::*Check)(QString&);
        QString (TDbAtomBeElement::*Sql)();
        int NewStatus;
    };
    // The guards that delete, enable and disable share, in their order, before their checks.
    void CheckRowCommand(const QString& OpName, bool (TDbAtomBeElement::*HasPower)(), int ActionBit);
    HRESULT ChangeStatus(const TStatusCommand& Command, bool IsSlience);
    // The batch delete: Delete without a question or box, after one question for all.
    Ref<IActionsTarget> BuildActionsTarget() override;
    // What the save of a dialog's input needs of the element.
    TRowSaveHost SaveHost();

    TElementSilk FSilk;
    // The save of the edit dialog's input over the row as it read it, or of the new-element
    // dialog's over none; idle outside them.
    TRowSave FSave;
    int FEditHold = 0; // edit dialogs open on the element
};

// A base-data element kept in a folder of its kind's tree.
class TDbPathAtomBeElement : public TDbAtomBeElement,
                             public virtual IInFolderElement,
                             public virtual IPathElement {
public:
    TGUID GetPathIID() override = 0;
    void SetPathIID(const TGUID& Value) override = 0;
    // The folder of GetPathIID: the folder listing the element (a plain link that folder drops
    // when it dies), else the account book's; a folder lists its documents, so a document
    // never holds its folder. Null when neither has it.
    virtual Ref<IPathFolder> Get_PathFolder();
    QString Get_FolderPath() override { return FolderTopCaption(Get_PathFolder().get()); }
    QString Get_FullPath() override { return FolderFullPath(Get_PathFolder().get()); }
};

// The base of the folders of base-data trees. Its folder texts start at its parent.
class TDbPathAtomFolder : public TSimpleDbELement,
                          public virtual IInFolderElement,
                          public virtual ITypedElement {
public:
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;

    QString Get_ColumnUniqueString() override { return GetBtypeIID().ToString(); }
    // The base-data type of the folder's documents.
    virtual TGUID GetBtypeIID() = 0;
    TGUID Get_TypeIID() override { return FolderTypeIID; }
    int Get_TypeKind() override { return 0; }
    // The parent folder's IID.
    virtual TGUID GetPathIID() = 0;
    virtual void SetPathIID(const TGUID& Value) = 0;
    // The folder of an IID; null when there is none.
    virtual Ref<IPathFolder> F_IIDToElement(const TGUID& IID) = 0;
    // The parent folder (a parent lists its child folders, so a child never holds its
    // parent): the folder listing this one when its IID is GetPathIID, else the book's folder
    // of GetPathIID, else F_IIDToElement's.
    virtual Ref<IPathFolder> Get_PathFolder();
    QString Get_FolderPath() override { return FolderTopCaption(Get_PathFolder().get()); }
    QString Get_FullPath() override { return FolderFullPath(Get_PathFolder().get()); }

protected:
    TSilkElement* Silk() { return FSilk.Peek(); }

private:
    TElementSilk FSilk;
};

} // namespace kv
