// Base-data elements: statements through the row statements, the commands with their guards,
// the texts, the context menu and the folder paths.
#include "elements/Sql.DbAtomBeElement.h"

#include "elements/Sql.AccountBook.SqlMaker.h"
#include "elements/Sql.Voucher.Func.h"
#include "elements/Velm.Element.def.h"

#include "accountbook/DataConn.Cause.h"
#include "accountbook/Velm.AccountBook.def.h"
#include "accountbook/Velm.Power.h"
#include "accountbook/velm.SqlCmder.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/Velm.CnPinyin.h"
#include "core/Velm.HtmlMaker.h"
#include "core/velm.Editor.h"
#include "core/velm.HoldMenu.h"
#include "core/velm.MsgBox.h"
#include "core/velm.Silk.h"

#include <QScopeGuard>
#include <QSet>

#include <functional>

namespace kv {

namespace {

// It never returns, so the first failing guard ends the command, and each guard further down may
// rely on the conditions tested above it.
[[noreturn]] void Refuse(QStringView Text, std::initializer_list<Variant> Args) {
    throw Exception(Format(Text, Args));
}

// A failing check of the element refuses with its own reason.
void RequireCheck(bool Passed, const QString& Reason) {
    if (!Passed) throw Exception(Reason);
}

// These names fill the last %s of the refusal texts below, for example "无权限对%s进行%s" with the type
// name and then the operation.
const QString EditOp = QStringLiteral("编辑操作");
const QString DeleteOp = QStringLiteral("删除操作");
const QString EnableOp = QStringLiteral("启用操作");
const QString DisableOp = QStringLiteral("禁用操作");

} // namespace

// ---- Folder paths ----

namespace {

// Calls Visit for Folder and each ancestor up to the root, which is visited last; stops at a
// folder without a parent and before a folder met twice.
void WalkUp(IPathFolder* Folder, const std::function<void(IPathFolder*)>& Visit) {
    // The set guards against a parent chain that loops: with A below B and B below A, a walk from
    // A visits A and B and stops before A comes round again.
    QSet<IPathFolder*> seen;
    Ref<IPathFolder> folder(Folder);
    while (folder && !seen.contains(folder.get())) {
        seen.insert(folder.get());
        // The visit comes before the root test, so the root reaches the callback too; a caller
        // that doesn't want it must filter it out, as FolderTopCaption does.
        Visit(folder.get());
        if (folder->IsRootFolder()) break;
        folder = folder->Get_PathFolder();
    }
}

// The folder that lists the element as one of its rows (a team of its silk) when that folder's
// IID is PathIID: a plain link the folder drops when it dies, so it keeps nothing alive.
Ref<IPathFolder> ListingFolder(TSilkElement* Silk, const TGUID& PathIID) {
    if (!Silk) return {};
    // A match on IID is needed because the silk can have several teams, and some of them may be no
    // folder or a folder other than the parent.
    for (ITeam* team : Silk->Teams())
        if (Ref<IPathFolder> folder = Supports<IPathFolder>(team); folder && folder->IID() == PathIID) return folder;
    return {};
}

} // namespace

// The walk runs from the folder up to the root, so prepending turns the order round: C in B in
// root R gives R\B\C. A null folder gives an empty string.
QString FolderFullPath(IPathFolder* Folder) {
    QStringList captions;
    WalkUp(Folder, [&](IPathFolder* f) { captions.prepend(f->Caption()); });
    return captions.join(u'\\');
}

// Each step up overwrites the caption and the root is skipped, so what remains is the ancestor
// directly below the root. For C in B in root R the result is B; for the root itself or a null
// folder it is empty.
QString FolderTopCaption(IPathFolder* Folder) {
    QString caption;
    WalkUp(Folder, [&](IPathFolder* f) {
        if (!f->IsRootFolder()) caption = f->Caption();
    });
    return caption;
}

// ---- The element ----

TDbAtomBeElement::TDbAtomBeElement() = default;
TDbAtomBeElement::~TDbAtomBeElement() = default;

// The silk is asked first and its answer counts when it is S_OK; with any other result the base
// class decides.
HRESULT TDbAtomBeElement::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    const HRESULT hr = FSilk.QueryInterface(static_cast<IViewElement*>(this), IID, Out);
    return hr == S_OK ? hr : TDbKeyRWFillAbleElement::QueryInterface(IID, Out);
}

// Drops the cached initials and marks the element as not read; the row's fields are left as they
// are here.
void TDbAtomBeElement::Clear() {
    ForgetFilterPinyin();
    Set_SynStatus(SynStatusBlank);
}

// This mask is the one place that ties status to commands: the menu greys its items by it, and
// Edit and CheckRowCommand refuse by it. A status outside the two cases, such as the one
// MarkDeleted sets, gives 0 and so blocks edit, delete, enable and disable.
int TDbAtomBeElement::Get_ActionMask() {
    if (IID() == GUID_NULL) return 0;
    switch (GetStatus()) {
    case BeStatusInUse:
        return BeActionEdit | BeActionDisable | BeActionDelete;
    case BeStatusDisabled:
        return BeActionEdit | BeActionDelete | BeActionEnable;
    default:
        return 0;
    }
}

// Builds the value on each direct call. QueryMatchText goes through the buffer instead, so that a
// search over many elements doesn't convert the text again each time.
QString TDbAtomBeElement::FilterPinyin() {
    return TPinYinBuilder::Build(GetFilterText());
}

void TDbAtomBeElement::ForgetFilterPinyin() {
    // The buffer's key is the element together with this method, so both must be the same here as
    // in QueryMatchText, or the old initials would stay in use.
    SmartBuff().ClearSmartVlaue(this, &TDbAtomBeElement::FilterPinyin);
}

bool TDbAtomBeElement::QueryMatchText(const QString& SubText) {
    // An empty search matches everything, and returning here avoids building the initials for it.
    if (SubText.isEmpty()) return true;
    const QString pinyin = SmartBuff().Get_SmartValue(this, &TDbAtomBeElement::FilterPinyin);
    // The line break keeps a match from running across the two parts: with text "AB" and initials
    // "CD", a search for "bc" finds nothing, while "ab" and "cd" both match.
    return (GetFilterText() + u"\r\n"_qs + pinyin).contains(SubText, Qt::CaseInsensitive);
}

// A new read or fill may change the filter text: its initials are made anew.
HRESULT TDbAtomBeElement::Read(IProgressTaskCallback* PtaskCB) {
    ForgetFilterPinyin();
    return TDbKeyRWFillAbleElement::Read(PtaskCB);
}

HRESULT TDbAtomBeElement::LoadVArry(const QList<Variant>& VArry) {
    // While the edit dialog is open the element holds the user's input, and a list read that
    // brings this row would overwrite it. The row is dropped and S_FALSE returned, with the cached
    // initials untouched.
    if (FEditHold > 0) return S_FALSE;
    ForgetFilterPinyin();
    return TDbKeyRWFillAbleElement::LoadVArry(VArry);
}

bool TDbAtomBeElement::QueryIsDirty() {
    // During an edit the element reports itself as clean, so a caller that rereads dirty elements
    // leaves the user's input alone.
    return FEditHold == 0 && TDbKeyRWFillAbleElement::QueryIsDirty();
}

QString TDbAtomBeElement::Get_FdList() {
    return Get_AccountBook()->Get_DataBaseModel()->Get_BFdList(GetBtypeIID());
}

QString TDbAtomBeElement::Get_TbName() {
    return Get_AccountBook()->Get_DataBaseModel()->Get_BTbName(GetBtypeIID());
}

bool TDbAtomBeElement::HasEditPower() {
    return TPower{Get_AccountBook()}.CanEdit(GetBtypeIID());
}

bool TDbAtomBeElement::HasDeletePower() {
    return TPower{Get_AccountBook()}.CanDelete(GetBtypeIID());
}

bool TDbAtomBeElement::HasDisablePower() {
    // Enabling and disabling have no right of their own: both follow the edit right of the base
    // type.
    return TPower{Get_AccountBook()}.CanEdit(GetBtypeIID());
}

bool TDbAtomBeElement::HasEnablePower() {
    return TPower{Get_AccountBook()}.CanEdit(GetBtypeIID());
}

QString TDbAtomBeElement::Href() {
    return FormatVoucherPath({IID(), GetBtypeIID()});
}

QString TDbAtomBeElement::Get_HrefText() {
    return THrefHtmlMaker{Hint(), Href(), Caption()}.LinkHtml();
}

QString TDbAtomBeElement::CreateAutSN() {
    return TDbBaseElementFunc{QString(), Get_TbName(), Get_SqlDataConn()}.CreateNumberSN();
}

// ---- Statements ----

TBeCmdSqlMaker TDbAtomBeElement::RowSql() {
    // Made afresh for each statement, so it carries the IID held at that moment. WriteSql depends
    // on this, since it may draw the IID just before.
    return TBeCmdSqlMaker{IID(), Get_TbName(), Get_SqlDataConn()};
}

QString TDbAtomBeElement::ReadSql() {
    return RowSql().ReadSql(Get_FdList());
}

QString TDbAtomBeElement::SaveReadSql() {
    // Names the same two values that Edit records as the save's baseline, the modified time and
    // the status.
    return RowSql().ReadSql(u"ModifiedTime,Status"_qs);
}

QString TDbAtomBeElement::DirtySql() {
    // Compares against the modified time the element holds, so the answer is about the row as last
    // loaded here.
    return RowSql().DirtySql(GetModifiedTime());
}

QString TDbAtomBeElement::ExistCountSql() {
    return RowSql().ExistCountSql();
}

QString TDbAtomBeElement::DeleteSql() {
    return RowSql().DeleteSql();
}

QString TDbAtomBeElement::DisableSql() {
    return RowSql().DisableSql();
}

QString TDbAtomBeElement::EnableSql() {
    return RowSql().EnableSql();
}

QString TDbAtomBeElement::WriteSql() {
    // Must be noted before the IID is drawn, because afterwards a new element can't be told from a
    // stored one.
    const bool drawn = IID() == GUID_NULL;
    if (drawn) SetRandomUniqueIID();
    // While a save is running, FSave puts the statement together from the guard, insert and update
    // parts handed to it. The plain choice below is for writes outside a save.
    if (FSave.Saving())
        return FSave.WriteSql(
            Get_SqlDataConn(), RowSql(),
            [this](const TRowSeen& Base) {
                TBeCmdSqlMaker row = RowSql();
                return RowGuardSql(Base, [&row](TDateTime Modified, const QString& Sign) { return row.GuardSql(Modified, Sign); });
            },
            [this] { return InsertSql(); }, [this] { return UpdateSql(); });
    // A freshly drawn IID can't have a row yet, so the count query is skipped.
    if (drawn) return InsertSql();
    TSqlVar exists{Get_SqlDataConn(), ExistCountSql()};
    // An IID that was already set proves nothing about the book, so the row count decides: 0 rows
    // leads to an insert, 1 to an update.
    return exists.Query_IntValue(0) <= 0 ? InsertSql() : UpdateSql();
}

TRowSaveHost TDbAtomBeElement::SaveHost() {
    // The callbacks hold a plain link to this element, so the host must not be used after the
    // element is gone. Direction 1 is the writing direction of Synchronization.
    return {Get_SqlDataConn(), [this] { return Synchronization(1, nullptr); }, [this] { return RefusedAtGuard(); },
            [this] { return SaveReadSql(); }, [this] { return Caption(); }};
}

TSaveOutcome TDbAtomBeElement::SaveNew() {
    return FSave.SaveNew(SaveHost());
}

// ---- Commands ----

HRESULT TDbAtomBeElement::Edit() {
    // Returns S_OK after a completed save and S_FALSE when the user gives up. The guards come
    // first, so that a refusal happens before the element is held or the dialog opens.
    return RunCaught(u"编辑中断"_qs, false, [&]() -> HRESULT {
        const Ref<IObjEditContext> context = Class_EditContext();
        if (!context) Refuse(u" %s 未实现UI接口,无法进行%s", {ClassName(), EditOp});
        if (IID() == GUID_NULL) Refuse(u"索引ID为空,无法进行%s", {EditOp});
        if (!HasEditPower()) Refuse(u"无权限对%s进行%s", {TypeName(), EditOp});
        if (!(Get_ActionMask() & BeActionEdit)) Refuse(u"%s不能进行%s", {Caption(), EditOp});
        if (!Get_SqlDataConn()->ConnectOK()) Refuse(u"账套连接失败,无法对%s进行%s", {Caption(), EditOp});
        // Runs before the hold is taken, because QueryIsDirty answers false for as long as the
        // hold lasts.
        CheckNotDirty(BeDirtyRefusal, Caption(), EditOp);
        QString reason;
        RequireCheck(Check_Edit(reason), reason);
        const Ref<IInterface> self(static_cast<IViewElement*>(this)); // alive through the dialog
        // The row the dialog opens on is the save's baseline; the element is held while the
        // dialog is open.
        FSave.StartEdit(TRowSeen{true, GetModifiedTime(), GetStatus()});
        ++FEditHold;
        // Runs on every way out of the lambda, also when an exception is thrown. Without it the
        // element would go on refusing loaded rows after the dialog had closed.
        const auto release = qScopeGuard([this] {
            FEditHold = 0;
            FSave.Stop();
        });
        // The frame's values went into the element but not into the book: the stored row is
        // read again.
        const auto giveUp = [&] {
            // Released before Refresh, because LoadVArry refuses rows while the hold is above 0
            // and the abandoned input would stay in the element.
            FEditHold = 0;
            Refresh();
            return S_FALSE;
        };
        bool edited = false;
        for (;;) {
            // Cancelling the first dialog just returns S_FALSE, as nothing has been taken over.
            // Cancelling after an attempt to save has to bring the stored row back, because the
            // element already carries the edited values.
            if (!TEditEngine::DoEditObj(self.get(), context)) return edited ? giveUp() : S_FALSE;
            edited = true;
            const TSaveOutcome saved = FSave.Save(SaveHost());
            if (saved == TSaveOutcome::Saved) break;
            if (saved == TSaveOutcome::EditAgain) continue; // told; back to the dialog with his input
            // Yes falls through to the end of the loop and opens the dialog again with the input
            // still in the element; No gives up and reads the stored row.
            if (!TMsgBox{u"保存"_qs, WithFailureCause(Format(u"信息%s 保存失败,是否返回编辑界面", {Caption()}),
                                                     Get_SqlDataConn().get())}
                     .YesNo())
                return giveUp();
        }
        // As in giveUp, the hold must go before the reread; the teams and pages are refreshed last
        // so that they show the stored values.
        FEditHold = 0;
        Refresh();
        RefreshTeamsAndHtmlViews(FSilk.Peek());
        return S_OK;
    });
}

void TDbAtomBeElement::CheckRowCommand(const QString& OpName, bool (TDbAtomBeElement::*HasPower)(),
                                       int ActionBit) {
    // Tests on values already loaded come first and the link is tested before the question about
    // references. The first rule that fails names the reason.
    if (IID() == GUID_NULL) Refuse(u"索引ID为空,无法进行%s", {OpName});
    if (GetInternal()) Refuse(u"%s为系统内置数据,无法进行%s", {Caption(), OpName});
    if (!(this->*HasPower)()) Refuse(u"无权限对%s进行%s", {TypeName(), OpName});
    if (!Get_SqlDataConn()->ConnectOK()) Refuse(u"账套连接失败,无法对%s进行%s!", {Caption(), OpName});
    // References block deletion alone: an element in use elsewhere can still be disabled.
    if (ActionBit == BeActionDelete && QueryIsReferenced())
        Refuse(u"%s已被系统引用,不能进行%s!", {Caption(), OpName});
    // Catches a status that doesn't fit the command, for example disabling an element that is
    // already disabled, whose mask lacks BeActionDisable.
    if (!(Get_ActionMask() & ActionBit)) Refuse(u"该信息%s不能进行%s!", {Caption(), OpName});
}

HRESULT TDbAtomBeElement::Delete(bool IsSlience) {
    const Ref<IInterface> self(static_cast<IViewElement*>(this)); // its teams may hold the last reference
    // The command is filled with callbacks for its separate steps and then run. They capture this
    // element plainly, which holds because Run is called before the function returns and self
    // keeps the element alive until then.
    TElementCommand command;
    command.AbortCaption = u"删除中断"_qs;
    command.IsSlience = IsSlience;
    command.Guards = [this] {
        CheckRowCommand(DeleteOp, &TDbAtomBeElement::HasDeletePower, BeActionDelete);
        QString reason;
        RequireCheck(Check_Delete(reason), reason);
    };
    command.Question = [this] {
        return TCmdQuestion{Format(u"确认%s删除", {TypeName()}), Format(u"确认要删除%s\r\n", {Caption()})};
    };
    command.DataConn = [this] { return Get_SqlDataConn(); };
    command.Batch = [this] { return DeleteSql(); };
    command.Applied = [this] { MarkDeleted(); };
    command.Refreshed = [this] {
        // Peek may give null, and then there are no lists to leave.
        if (TSilkElement* silk = FSilk.Peek()) silk->LeaveandRefreshTeamsView();
    };
    return command.Run();
}

void TDbAtomBeElement::MarkDeleted() {
    // With this status Get_ActionMask gives 0, so whoever still holds the element can't start
    // another edit or row command on it.
    SetStatus(BeStatusDeleted);
    // The book's lookups no longer answer the element whose row went.
    if (const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(Get_AccountBook()))
        book->ForgetElement(IID());
}

bool TDbAtomBeElement::ReadAgain() {
    // S_FALSE from Refresh is taken to mean that the row is gone. Other results, a failed read
    // included, return true, so a broken connection doesn't make elements vanish from their lists.
    if (Refresh() != S_FALSE) return true;
    MarkDeleted();
    if (TSilkElement* silk = FSilk.Peek()) silk->LeaveandRefreshTeamsView();
    return false;
}

HRESULT TDbAtomBeElement::ChangeStatus(const TStatusCommand& Command, bool IsSlience) {
    const Ref<IInterface> self(static_cast<IViewElement*>(this)); // its teams may hold the last reference
    // The callbacks below capture Command by reference. StartUse and StopUse pass a temporary,
    // which lives until this call returns and so outlasts Run.
    TElementCommand command;
    command.AbortCaption = Command.Verb + u"中断"_qs;
    command.IsSlience = IsSlience;
    command.Guards = [&] {
        CheckRowCommand(Command.OpName, Command.HasPower, Command.ActionBit);
        QString reason;
        RequireCheck((this->*Command.Check)(reason), reason);
    };
    command.Question = [&] {
        return TCmdQuestion{Format(u"确认%s%s", {TypeName(), Command.Verb}),
                            Format(u"确认要%s%s\r\n", {Command.Verb, Caption()})};
    };
    command.DataConn = [this] { return Get_SqlDataConn(); };
    command.Batch = [&] { return (this->*Command.Sql)(); };
    // Sets the expected status at once; the reread that follows replaces it with what the book
    // holds.
    command.Applied = [&] { SetStatus(Command.NewStatus); };
    // Shared by the normal end and by the case where no row changed. When ReadAgain returns false
    // it has already taken the element out of its lists, so there is nothing further to refresh.
    const auto reread = [this] {
        // The statement moved ModifiedTime on: the element holds the row as stored again.
        if (ReadAgain()) RefreshTeamsAndHtmlViews(FSilk.Peek());
    };
    command.Refreshed = reread;
    // The statement changes the row by its IID: none changed means it was deleted meanwhile.
    command.Reread = reread;
    command.Caption = Caption();
    return command.Run();
}

HRESULT TDbAtomBeElement::StartUse(bool IsSlience) {
    // The action bit limits this to disabled elements, since Get_ActionMask offers BeActionEnable
    // for that status alone.
    return ChangeStatus({EnableOp, u"启用"_qs, BeActionEnable, &TDbAtomBeElement::HasEnablePower,
                         &TDbAtomBeElement::Check_Enable, &TDbAtomBeElement::EnableSql, BeStatusInUse},
                        IsSlience);
}

HRESULT TDbAtomBeElement::StopUse(bool IsSlience) {
    // The counterpart of StartUse: BeActionDisable is offered just for elements in use.
    return ChangeStatus({DisableOp, u"禁用"_qs, BeActionDisable, &TDbAtomBeElement::HasDisablePower,
                         &TDbAtomBeElement::Check_Disable, &TDbAtomBeElement::DisableSql, BeStatusDisabled},
                        IsSlience);
}

bool TDbAtomBeElement::BatchDeleteParamCheck() {
    // Asked for the list as a whole, which is why the batch line can then delete its elements
    // silently with Delete(true).
    return TMsgBox{u"批量删除"_qs, u"确定批量删除"_qs}.OkCancel();
}

void TDbAtomBeElement::RefreshEvent() {
    const Ref<IInterface> self(static_cast<IViewElement*>(this)); // its teams may hold the last reference
    // On false the element has already been marked deleted and has left its lists, so what remains
    // is to tell the user.
    if (!ReadAgain()) {
        // Its page still shows the fields it had: the user is told that the row is gone.
        TMsgBox{u"刷新"_qs, Format(u"%s在此期间已被删除,已从列表中移除", {Caption()})}.Warning();
        return;
    }
    TSilkElement* silk = FSilk.Peek();
    // Without a silk there are no teams or pages connected, so the reread alone is enough.
    if (!silk) return;
    silk->RefreshTeamsUI();
    LoadHtmlViews(silk, Content());
}

Ref<IActionsTarget> TDbAtomBeElement::BuildActionsTarget() {
    TCmdTargetBuilder builder;
    // The first callback handles one element and the second asks before the batch. The delete
    // callback holds a plain link, so the element must outlive the target built here.
    builder.AddLine(TCmdLine{BeBatchDeleteCmdID, u"删除"_qs, 40, 40,
                             [this](IInterface*, IProgressTaskCallback*) { return Delete(true); },
                             [](IInterfaceList*, Ref<IInterface>&) { return BatchDeleteParamCheck(); }});
    return builder.Build();
}

HRESULT TDbAtomBeElement::InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) {
    const Ref<TDbAtomBeElement> self(this); // the items keep the element alive
    // Taken once, when the menu is built. The status may change before the click, so the commands
    // test the mask again themselves.
    const int mask = Get_ActionMask();
    auto item = [&](const QString& Caption, std::function<void()> Run, bool Enabled = true) {
        TMenuMaker maker{Caption, [self, Run](QObject*) { Run(); }};
        maker.Enabled = Enabled;
        Items.append(maker.Build());
    };
    item(u"刷新(&R)"_qs, [self] { self->RefreshEvent(); });
    Items.append(NewSeparatorItem());
    item(
        u"编辑(&E)"_qs, [self] { self->Edit(); }, mask & BeActionEdit);
    // Enable and disable depend on different statuses and never appear together, which lets them
    // share the access key S.
    if (GetStatus() == BeStatusDisabled)
        item(
            u"启用(&S)"_qs, [self] { self->StartUse(false); }, mask & BeActionEnable);
    Items.append(NewSeparatorItem());
    // Deletion is offered just when the menu is asked for with the priority list's GUID; menus
    // opened from other views leave the item out.
    if (UIGUID == IPriorityListItem::InterfaceIID)
        item(
            u"删除(&D)"_qs, [self] { self->Delete(false); }, mask & BeActionDelete);
    if (GetStatus() == BeStatusInUse)
        item(
            u"禁用(&S)"_qs, [self] { self->StopUse(false); }, mask & BeActionDisable);
    return S_OK;
}

// ---- Foldered elements and folders ----

Ref<IPathFolder> TDbPathAtomBeElement::Get_PathFolder() {
    // The folder that already lists the element is preferred, so that the caller gets the same
    // object the user sees. When no team matches, the book is asked for the folder by base type
    // and IID.
    if (Ref<IPathFolder> listing = ListingFolder(Silk(), GetPathIID())) return listing;
    return Supports<IPathFolder>(Get_AccountBook()->Get_BaseFolder(GetBtypeIID(), GetPathIID(), nullptr));
}

HRESULT TDbPathAtomFolder::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    // Same order as in TDbAtomBeElement: the silk first, then the base class unless the silk
    // answered S_OK.
    const HRESULT hr = FSilk.QueryInterface(static_cast<IInFolderElement*>(this), IID, Out);
    return hr == S_OK ? hr : TSimpleDbELement::QueryInterface(IID, Out);
}

Ref<IPathFolder> TDbPathAtomFolder::Get_PathFolder() {
    if (Ref<IPathFolder> listing = ListingFolder(Silk(), GetPathIID())) return listing;
    // A folder may have no account book yet, so this is tested before the book is asked for its
    // pooled folder.
    if (HasAccountBook())
        if (Ref<IPathFolder> pooled =
                Supports<IPathFolder>(Get_AccountBook()->Get_BaseFolder(GetBtypeIID(), GetPathIID(), nullptr)))
            return pooled;
    // Last resort when neither a listing folder nor the book supplies the parent: the subclass
    // turns the parent's IID into a folder of its own kind.
    return F_IIDToElement(GetPathIID());
}

} // namespace kv
