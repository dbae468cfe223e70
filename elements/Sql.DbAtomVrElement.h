// The base of every voucher: its status and the commands that change it (edit, post, void,
// recheck, withdraw a recheck, new), their guards, questions and refusal texts, each command's
// one batch with its log row, and the refresh of the views that show the voucher; its storage
// (read, change test, write with the creation log), its logs, list and search rows, page,
// link, hold options and batch recheck. The kinds supply their table's statements and columns.
// Also the read again of a save whose answer did not come, and its texts, which base data shares.
#pragma once

#include "accountbook/DataConn.h"
#include "accountbook/Sql.AccountBook.LogItems.h"
#include "accountbook/Velm.AccountBook.def.h"
#include "core/UIService.h"
#include "core/uUIdef.h"
#include "elements/Sql.DbFillAbleEment.h"
#include "elements/Sql.ElementCommand.h"
#include "elements/Velm.Element.def.h"
#include "elements/velm.ActionsTarget.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace kv {

struct THoldMenu;

// The commands of a voucher as bits of its allowed set.
inline constexpr int VrCmdEdit = 1;
inline constexpr int VrCmdInvalid = 2;
inline constexpr int VrCmdPost = 4;
inline constexpr int VrCmdRecheck = 8;
inline constexpr int VrCmdUncheck = 16;

// The allowed sets by status. Default (orders, quotations): a draft may be edited and
// posted, a posted voucher edited, voided and rechecked. Stock vouchers: a draft edited,
// voided and posted, a posted voucher voided and rechecked. Money vouchers: a draft posted, a
// posted voucher voided and rechecked. A rechecked voucher allows only the withdrawal; any
// other status nothing. Bit 64 of the draft values has no reader here.
int AbleSetOfStatus(int Status);
int StockAbleSetOfStatus(int Status);
int MoneyAbleSetOfStatus(int Status);

// What a save finds when it reads its row again after a write whose answer did not come, or
// that its guard refused: the write stored (Yes), the row as the write had to find it (No),
// the row changed (Changed) or gone (Gone) by another writer; Unknown when the read fails.
// Vouchers and base data read it and tell it alike.
enum class TSaveFound { Yes, No, Changed, Gone, Unknown };

struct TSaveReadAgain {
    TSaveFound Found = TSaveFound::Unknown;
    TRowSeen Row; // the row as read: gone when it is not there
    QString Mark; // its ModifiedTime as the book stores it; empty: none
};

// Reads a save's row again on Conn, opening a link that is not working again first, as the
// user waits; ReadSql gives the statement that selects the row's ModifiedTime and Status.
// Inserted: the write left unknown inserted the row under an IID it drew, so a row there is
// that write's. Else the row as Base holds it is No (a write over it moves its time on); a row
// that holds one of Signs, the writes left unknown (its mark and the values that write set),
// is Yes; any other row is another writer's, also one that carries such a mark with other
// values. A read that fails or is stopped is Unknown, never a missing row.
TSaveReadAgain ReadSaveAgain(const Ref<ISqlDataConn>& Conn, const std::function<QString()>& ReadSql, bool Inserted,
                             const QList<TWroteSign>& Signs, const std::optional<TRowSeen>& Base);

// The texts that tell what a save found, naming the row "<Noun><Caption>": Noun is "单据" for
// a voucher, "信息" for base data.
struct TSaveTexts {
    QString Noun;
    QString Caption;
    // After a write whose answer did not come, the row read again.
    QString Stored() const;
    QString NotStored() const;
    QString Unknown() const;
    // Another user changed the row (Verb: "修改", "禁用", "过账"...) or deleted it ("删除"); Lost:
    // learnt after a write whose answer did not come.
    QString OtherWriter(const QString& Verb, bool Lost) const;
    // The question that follows OtherWriter: replace the other user's change, or store a
    // deleted row again; No goes back to the dialog.
    QString ReplaceQuestion(bool Gone) const;
};

// The type of every voucher (ITypedElement.Get_TypeIID).
inline constexpr TGUID VoucherElementTypeIID = TGUID::FromLiteral("{25B911A6-4205-4F55-83A7-79FFBE1C9815}");
// The batch recheck of the voucher's command table.
inline constexpr TGUID VrRecheckCmdIID = IRecheckAble::InterfaceIID;

// The logs of a voucher as last fetched; each may be absent.
struct TVrLog {
    Ref<ILogItem> NewLog;
    Ref<ILogItem> RedNewLog;
    Ref<ILogItem> RedLog;
    Ref<ILogItem> InvalidLog;
    Ref<ILogItem> RecheckLog;
};

// IRecheckAble of a voucher, living inside it: both operations go to the voucher's own
// IRecheckAbleAgent.
class TRecheckAbleAgent : public TAggregatedObject, public virtual IRecheckAble {
public:
    using TAggregatedObject::TAggregatedObject;
    bool Check_Recheck(QString& Reason) override;
    HRESULT Recheck(bool IsSlience) override;
};

// States: new (IID GUID_NULL, nothing allowed) --NewOne--> draft (-1) or posted (0);
// -1 --Post--> 0; -1 or 0 --invalid--> -5; 0 --Recheck--> 1; 1 --Uncheck--> 0; Edit keeps the
// status (or posts through the kind's editing context). Each transition exists only when the
// kind's allowed set holds the command.
// Invariants:
//  1. Every command but NewOne runs its guards in one order: IID, right, allowed set,
//     connection, the row unchanged since read, the command's own check; Edit first asks for
//     the editing context. The first refusal ends the command with E_FAIL, nothing written.
//  2. A command writes one batch; the voucher changes in memory only after the batch answered
//     0. A batch that fails leaves the voucher as it was before the command (a failed save of
//     Edit reads the stored voucher back once the user gives up).
//  3. Views and teams are told only after a command answered 0.
//  4. The creation and recheck logs of the list columns and the creator getters are fetched
//     once per element; the foot of the page fetches the logs it shows anew every time.
class TDbAtomVrElement : public TDbKeyRWFillAbleElement,
                         public virtual IVoucherElement,
                         public virtual IViewElement,
                         public virtual IDoc,
                         public virtual IRichListItem,
                         public virtual ITypedElement,
                         public virtual IContextMenuAble,
                         public virtual IRecheckAbleAgent,
                         public TActionsTargetOwner {
public:
    ~TDbAtomVrElement() override;

    // ---- Commands: 0 done, 1 not done without an error, E_FAIL after a refusal or an error.
    // With IsSlience no question is asked and no error box shown (batch runs).
    HRESULT Edit();
    HRESULT Post(bool IsSlience);
    HRESULT invalid(bool IsSlience);
    HRESULT Recheck(bool IsSlience) override;
    HRESULT Uncheck(bool IsSlience);
    // Fills in and saves a new voucher through the kind's editing context; the write gives it
    // an IID. Answers the write's result (1 when cancelled before any write).
    HRESULT NewOne();
    // Re-reads the voucher, refreshes its teams and loads Data into every HTML view showing it.
    void RefreshEvent();
    // The save of an edit dialog (Edit, NewOne, the new-voucher loop): Write, which stores
    // nothing unless the row is still as the save's baseline holds it: the row as it was read
    // into the dialog (Edit), else as the voucher was read, kept from the first write that did
    // not store on, whatever the voucher reads meanwhile. When the book refuses the write at
    // that guard, or the write went out and its answer did not come (the connection's failure
    // is Unanswered), the book is read again and one box says what it holds: the voucher
    // stored (Saved: the voucher in memory is read back from the book), not stored (EditAgain),
    // not known because the read failed too (EditAgain), or changed, posted or deleted by
    // another user. Then the clerk keeps his input and chooses: his change replaces the other
    // user's (the baseline becomes the row found, and the save writes again) or the dialog
    // opens again (EditAgain); a voucher that is now beyond an edit (posted where the kind edits
    // no posted voucher, rechecked, voided) or a draft saved over a voucher no longer a draft is
    // never written: the box says so and the dialog opens again. Stored is told only from a
    // sign that write alone leaves: the row of a new voucher under the IID it drew, else the
    // ModifiedTime the write chose (WriteSql). The voucher keeps the IID that write gave it,
    // and the next save of it reads first whether that write was stored after all (Saved,
    // written no second time), so the book holds it once: an insert of the same IID cannot
    // store it twice. Failed: a write refused or failed before it went out; the caller asks
    // "保存失败…".
    TSaveOutcome Save();

    // While an edit dialog is open on the voucher, it is held: a list that reads its rows
    // again leaves it as it is, and it never counts as changed, so that no read of the window
    // replaces the clerk's input or the row he started from.
    HRESULT LoadVArry(const QList<Variant>& VArry) override;
    bool QueryIsDirty() override;

    // The allowed set now: 0 while the IID is GUID_NULL.
    int Get_ActionMask();
    // The next free number of the month of VrDate, this voucher's own row not counted.
    QString CreateAutSN();
    void ClearBuff() { Clear(); }
    void RenderInWMFView();

    // ---- What the kinds supply or may replace.
    // The voucher type; GUID_NULL after a message box naming the class when the kind has none.
    virtual TGUID Class_VtypeIID();
    virtual Ref<IObjEditContext> Class_EditContext() { return {}; }
    virtual Ref<IObjAppendContext> Class_AppendContext() { return {}; }
    virtual QString GetVrStatusTxt() = 0;
    virtual void SetVrStatus(int Value) = 0;
    virtual TDateTime GetEstablishTime() = 0;
    virtual TDateTime GetModifiedTime() = 0;
    // The column list and table of the voucher type from the database model.
    virtual QString Get_FdList();
    virtual QString Get_VrTabName();
    // The read of the row's ModifiedTime and Status by its IID, as a save reads it again.
    QString SaveReadSql();
    virtual QString InsertSql() = 0;
    virtual QString UpdateSql() = 0;
    virtual QString ExistCountSql();
    virtual QString InvalidLogSql();
    virtual QString RecheckLogSql();
    virtual QString RecheckSql();
    virtual QString UncheckSql();
    virtual QString InvalidSql();
    // The hold options that apply: 1 "自动编号", 2 "保持单据日期".
    virtual int Get_Holdset() { return 3; }
    virtual void ClearByHold(int /*Flags*/) { Clear(); }
    // Clears "自动编号" and "保持单据日期" into the menu, both checked, keyed by the class name.
    virtual bool Init_HoldMenu(THoldMenu& HoldMenus);
    virtual int Get_StatusActionMask(int Status) { return AbleSetOfStatus(Status); }
    virtual bool HasViewPower();
    virtual bool HasBrowsePower();
    virtual bool HasEditPower();
    virtual bool HasExtraPower() { return false; }
    virtual bool HasPostPower();
    virtual bool HasDraftPower();
    virtual bool HasInvalidPower();
    virtual bool HasRecheckPower();
    virtual bool HasUncheckPower();
    // False with the reason to refuse the command; true here.
    virtual bool Check_Edit(QString& Reason);
    virtual bool Check_Invalid(QString& Reason);
    virtual bool Check_Post(QString& Reason);
    bool Check_Recheck(QString& Reason) override;
    virtual bool Check_Uncheck(QString& Reason);
    // The logs below the page by status, the later event first.
    virtual QString GetFootHtml();
    // The kind's own list columns; five common columns follow them.
    virtual int VrInfColumnCount() = 0;
    virtual QString VrInfColumns(int Index) = 0;
    virtual Variant VrInfValues(int Index) = 0;
    virtual Variant VrInfRichValues(int Index);
    virtual int VrInfColumnsPriority(int Index) = 0;
    virtual uint32_t VrInfColumnsStyle(int Index);
    // Forgets the voucher: a blank element.
    virtual void Clear();

    // The search-result row: eleven columns of priority 0; the kinds replace the values of
    // columns 1 to 4.
    static int SearchColumnCount() { return 11; }
    static QString SearchColumns(int Index);
    static uint32_t SearchColumnStyle(int Index);
    virtual Variant SearchValues(int Index);

    // IElement, IHrefElement, IDoc, IViewElement
    QString Caption() override { return {}; }
    QString Hint() override { return {}; }
    // The kind's name from the database model.
    QString TypeName() override;
    QString Href() override;
    QString imgsrc() override { return {}; }
    // The link that opens the voucher: its hint as title, its caption as text.
    QString Get_HrefText() override;
    QString Content() override;
    Ref<ISynchronizationAble> GetSynchronizationAble() override {
        return TDbKeyRWFillAbleElement::GetSynchronizationAble();
    }
    int ViewBy() override { return 0; }
    // Content as text; the error's text when Content raises.
    Variant Data() override;

    // IVoucherElement
    QString Get_InputerName() override;
    TDateTime Get_InputTime() override;
    TGUID Get_InputerIID() override;
    TGUID GetVTypeIID() override { return Class_VtypeIID(); }

    // IPriorityListItem, IRichListItem
    int ColumnCount() override { return VrInfColumnCount() + 5; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override;
    uint32_t ColumnStyle(int Index) override;
    Variant RichValue(int Index) override;

    // ITypedElement: every voucher's type; the status as kind.
    TGUID Get_TypeIID() override { return VoucherElementTypeIID; }
    int Get_TypeKind() override { return GetVrStatus(); }

    // IContextMenuAble: 刷新, 编辑, 过账 (only when allowed), 复核, 反核 (only when allowed), 作废.
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;

    // ITeamSilk and IUISilk through the silk; IRecheckAble only while recheck is allowed.
    HRESULT QueryInterface(const TGUID& Iid, Ref<IInterface>& Out) override;

    TVrLog VrLog;

protected:
    QString ReadSql() override;
    QString DirtySql() override;
    // Insert (with a new creation log) when the voucher is new (also when the clerk chose to
    // store again a voucher another user deleted), else the guard of the baseline (the row as
    // the save must find it, Save) and the update (with the creation log naming the saving
    // user). A write of a voucher that has an IID ends by setting ModifiedTime to a mark of its
    // own, read from the book's clock just before it: after the row's time then and before the
    // book's time then (which every later write stamps at the least), unlike the time read with
    // the voucher and the marks of its writes still unknown, so that the row shows whether it
    // holds this write: that mark with the values this write set.
    QString WriteSql() override;
    // A failed write gives back the status the voucher had before, and the IID unless the
    // write went out without an answer (then the book may hold the voucher under its new IID).
    HRESULT Write() override;
    Ref<IActionsTarget> BuildActionsTarget() override;
    // The silk, made on first request; null before.
    TSilkElement* Silk() { return FSilkELement.Peek(); }
    // The statements as one batch in the book's dialect.
    QString JoinSqls(const QStringList& Sqls);
    // The log of the kind, fetched now; null when there is none.
    Ref<ILogItem> FetchLog(const TGUID& LogKind);

private:
    enum class TVrCmd { Edit, Invalid, Post, Recheck, Uncheck };
    // What a write left unknown: nothing, a new voucher under the IID the write drew (stored
    // when its row exists), a write of a voucher the book held (stored when the row carries the
    // mark of one of the writes left unknown).
    enum class TUnsure { None, Insert, Update };
    using TStored = TSaveFound;
    // Whether the book holds the write left unknown, read again (on a link opened again when
    // it is not working); Unknown when that fails. Changed and Gone keep the row in FSeenRow.
    TStored StoredNow();
    // The box of a save whose outcome was read again, with the cause of the unanswered write.
    void TellSaveOutcome(TUIKind Kind, const QString& Text);
    TSaveTexts SaveTexts() { return {u"单据"_qs, Caption()}; }
    // The voucher's row as it was read.
    TRowSeen RowAsRead();
    // Another user changed or deleted the row since the baseline (FSeenRow holds it now; Lost:
    // learnt after a write without an answer): the box, and the clerk's choice. True when he
    // chose to replace the other user's change (the baseline is then the row found); false
    // when the dialog opens again.
    bool ReplaceOtherWriter(TStored Found, bool Lost);
    // Reads the stored voucher into the element, also while an edit holds it.
    void ReadStored();
    // Nothing of an earlier write is left to learn.
    void ForgetUnsure();
    // Guards 2 to 7 of a command.
    void CheckCommand(TVrCmd Cmd);
    HRESULT RunStatusCommand(TVrCmd Cmd, bool IsSlience, const std::function<QString()>& Batch,
                             const std::function<void()>& Applied);
    void ReadNewLog() { VrLog.NewLog = FetchLog(NewLogKindIID); }
    void ReadRecheckLog() { VrLog.RecheckLog = FetchLog(RecheckLogKindIID); }
    Ref<ILogItem> ListNewLog();
    Ref<ILogItem> ListRecheckLog();
    QString VrLogInsertSql(const char16_t* TbName);

    TElementSilk FSilkELement;
    std::unique_ptr<TRecheckAbleAgent> FRecheckAbleAgent;
    bool FWroteDrawn = false; // the last WriteSql inserted the voucher under an IID it drew
    TWroteSign FWrote;        // the sign of the last WriteSql; empty mark: none
    TRowSeen FWroteBase;      // the row the last WriteSql had to find
    TUnsure FUnsure = TUnsure::None;
    QList<TWroteSign> FUnsureSigns;  // the signs of the writes left unknown
    // The baseline of the save: the row as the clerk last knew it. Set by Edit, by the first
    // write that did not store, and by his choice to replace another user's change; none:
    // the voucher as it was read.
    std::optional<TRowSeen> FBase;
    TRowSeen FSeenRow;               // the row changed or gone, as StoredNow found it
    TDataConnFailure FUnsureFailure; // the failure of the write left unknown
    int FEditHold = 0;               // edit dialogs open on the voucher
};

} // namespace kv
