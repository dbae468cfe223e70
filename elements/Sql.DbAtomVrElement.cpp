// The voucher element: allowed sets, guards and refusal texts, the commands and their batches,
// storage, logs, list and search rows, page, link, hold options and the batch recheck.
#include "elements/Sql.DbAtomVrElement.h"

#include "accountbook/DataConn.Cause.h"
#include "accountbook/JetTranslator.h"
#include "accountbook/Sql.AccountBook.h"
#include "accountbook/Velm.AccountBook.Buff.h"
#include "accountbook/Velm.Power.h"
#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "accountbook/velm.DbxWait.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.HtmlMaker.h"
#include "core/Velm.PTaskCB.Builder.h"
#include "core/velm.ECS.h"
#include "core/velm.Editor.h"
#include "core/velm.HoldMenu.h"
#include "elements/Sql.AccountBook.SqlMaker.h"
#include "elements/Sql.Voucher.Func.h"

#include <QScopeGuard>

#include <algorithm>

namespace kv {

namespace {

// Picks the allowed command bits for a voucher status. The caller supplies the masks for a draft
// (-1) and a posted voucher (0), which differ by family of vouchers. A rechecked voucher (1)
// allows nothing but the uncheck, and any other status, such as the voided and red ones, gives 0,
// so no command passes the guards.
int SetOfStatus(int Status, int Draft, int Posted) {
    switch (Status) {
    case -1:
        return Draft;
    case 0:
        return Posted;
    case 1:
        return VrCmdUncheck;
    default:
        return 0;
    }
}

// A refusal text and whether its first %s is the number (else the caption).
struct TRefusal {
    // Takes two arguments in this order: what names the voucher, then the operation name.
    // CheckCommand fills both, so a new text needs both places in the same order.
    const char16_t* Text;
    bool BySN;
};

// Commands in the column order of the refusal table: edit, post, void, recheck, withdraw.
enum { ColEdit, ColPost, ColInvalid, ColRecheck, ColUncheck };

// The refusal of a command that the allowed set lacks, by the voucher's status.
TRefusal StatusRefusal(int Column, int Status) {
    // The five entries of each table are picked by the Col enumerators, so their order is fixed:
    // edit, post, void, recheck, withdraw. Inserting or moving an enumerator without moving the
    // entries in all six tables would show the reason of another command.
    static const TRefusal Posted[] = {{u"该单据%s已经过账,不能进行%s", false},
                                      {u"%s已经过账了,不能进行%s!", false},
                                      {u"该单据%s不能进行%s!", false},
                                      {u"该单据%s不能进行%s!", false},
                                      {u"%s尚未复核,不能进行%s!", true}};
    static const TRefusal Rechecked[] = {{u"该单据%s已经复核,不能进行%s", false},
                                         {u"%s已经复核了,不能进行%s!", false},
                                         {u"%s已经复核了,不能进行%s!", true},
                                         {u"%s已经复核了,不能进行%s!", true},
                                         {u"该单据%s不能进行%s!", false}};
    static const TRefusal Draft[] = {{u"该单据%s不能进行%s", false},
                                     {u"该单据%s不能进行%s!", false},
                                     {u"该单据%s不能进行%s!", false},
                                     {u"%s尚未过账,不能进行%s!", true},
                                     {u"%s尚未过账,不能进行%s!", true}};
    static const TRefusal Red[] = {{u"该单据%s已经冲红票,不能进行%s", false},
                                   {u"%s已经冲红,不能进行%s!", false},
                                   {u"%s已经冲红,,不能进行%s", true},
                                   {u"%s已经冲红,不能进行%s!", true},
                                   {u"%s已经冲红,不能进行%s!", true}};
    static const TRefusal Voided[] = {{u"该单据%s已经作废,不能进行%s", false},
                                      {u"%s已经作废了,不能进行%s!", false},
                                      {u"%s已经作废了,不能进行二次%s!", true},
                                      {u"该单据%s不能进行%s!", false},
                                      {u"该单据%s不能进行%s!", false}};
    static const TRefusal Other[] = {{u"该单据%s不能进行%s", false},
                                     {u"该单据%s不能进行%s!", false},
                                     {u"该单据%s不能进行%s!", false},
                                     {u"该单据%s不能进行%s!", false},
                                     {u"该单据%s不能进行%s!", false}};
    // Related statuses share a table: -3 and -4 read as red, and -2, -5 and -6 as voided. For
    // status -5 and ColInvalid (2) the answer is the "二次" text of Voided, which names the voucher
    // by its number because BySN is true there. A status without a case falls to the neutral texts
    // of Other.
    switch (Status) {
    case 0:
        return Posted[Column];
    case 1:
        return Rechecked[Column];
    case -1:
        return Draft[Column];
    case -3:
    case -4:
        return Red[Column];
    case -2:
    case -5:
    case -6:
        return Voided[Column];
    default:
        return Other[Column];
    }
}

// What tells the commands apart, in the order of TDbAtomVrElement::TVrCmd.
struct TCmdInfo {
    // The column in the refusal tables, which is not the position of the entry in CmdInfos: void
    // is entry 1 but column 2, and post is entry 2 but column 1. Both orders have to be kept apart
    // when a command is added.
    int Column;
    int Bit;
    const char16_t* OpName;
    // The placeholders differ by field: NoIID takes the operation name alone, NoRight the type
    // name and the operation, NoConn the caption and the operation.
    const char16_t* NoIID;
    const char16_t* NoRight;
    const char16_t* NoConn;
    const char16_t* Dirty;
    const char16_t* AbortCaption;
    // Null in the entry of the edit, as are its question texts: Edit runs CheckCommand itself and
    // opens its dialog without a question. RunStatusCommand formats both fields, so a command run
    // through it must have them.
    const char16_t* QuestionCaption; // with TypeName
    const char16_t* QuestionText;    // with Caption
};

const char16_t NoIID[] = u"索引ID为空,无法进行%s";
const char16_t NoRight[] = u"无权限对%s进行%s";
const char16_t NoConn[] = u"账套连接失败,无法对%s进行%s!";

// Indexed by int(Cmd), so an entry's position must equal the value of its TVrCmd. A new command
// also needs a case in both switches of CheckCommand; without one in the first it is refused as
// lacking the right.
const TCmdInfo CmdInfos[] = {
    {ColEdit, VrCmdEdit, u"编辑操作", NoIID, NoRight, u"账套连接失败,无法对%s进行%s", VrEditDirtyRefusal,
     u"编辑中断", nullptr, nullptr},
    {ColInvalid, VrCmdInvalid, u"作废操作", u"索引ID为空,无法进行%s!", u"无权限对%s进行%s!", NoConn,
     VrDirtyRefusal, u"作废中断", u"确认%s作废", u"确认要作废%s\r\n"},
    {ColPost, VrCmdPost, u"过账操作", NoIID, NoRight, NoConn, VrDirtyRefusal, u"过账中断", u"确认%s过账",
     u"确认要过账%s\r\n"},
    {ColRecheck, VrCmdRecheck, u"复核操作", NoIID, NoRight, NoConn, VrDirtyRefusal, u"复核中断",
     u"确认%s复核", u"确认要复核%s\r\n"},
    {ColUncheck, VrCmdUncheck, u"反核操作", NoIID, NoRight, NoConn, VrDirtyRefusal, u"反核中断",
     u"确认%s反核", u"确认要反核%s\r\n"},
};

const QString Nbsp4 = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");

// Two log snippets, the later event first; either may be missing.
QString JoinFoot(const QString& Later, const QString& Earlier) {
    if (Later.isEmpty()) return Earlier;
    if (Earlier.isEmpty()) return Later;
    return Later + Nbsp4 + Earlier;
}

// A missing log gives an empty text, which lets JoinFoot leave out the separator instead of
// starting or ending the foot with blanks.
QString LogHtml(const Ref<ILogItem>& Log) {
    return Log ? Log->InnerHtml() : QString();
}

} // namespace

int AbleSetOfStatus(int Status) {
    // The drafts' mask 69 is 64 + 4 + 1 and the posted one 11 is 8 + 2 + 1. The stock and money
    // sets below use 10 for posted vouchers, which is 11 without bit 1, so that command ends there
    // once the voucher is posted.
    return SetOfStatus(Status, 69, 11);
}

// A draft gets 7, which is 4 + 2 + 1: against the general draft mask 69 it gains bit 2 and lacks
// bit 64.
int StockAbleSetOfStatus(int Status) {
    return SetOfStatus(Status, 7, 10);
}

// A draft gets 68, which is 64 + 4: the general draft mask 69 without bit 1.
int MoneyAbleSetOfStatus(int Status) {
    return SetOfStatus(Status, 68, 10);
}

// Both agent methods hand the call to the controller, the voucher that created the agent, and use
// the interface found without a test. The controller must therefore implement IRecheckAbleAgent.
bool TRecheckAbleAgent::Check_Recheck(QString& Reason) {
    return Supports<IRecheckAbleAgent>(Controller())->Check_Recheck(Reason);
}

HRESULT TRecheckAbleAgent::Recheck(bool IsSlience) {
    return Supports<IRecheckAbleAgent>(Controller())->Recheck(IsSlience);
}

TDbAtomVrElement::~TDbAtomVrElement() = default;

// ---- Guards and commands ----

void TDbAtomVrElement::CheckCommand(TVrCmd Cmd) {
    // The guards run in a fixed order: IID, right, status, connection, changed row, and last the
    // kind's own check. The first that fails throws its text and the rest do not run. The tests of
    // the row come after the connection test, so a lost link is reported as such and not as a
    // changed voucher.
    const TCmdInfo& info = CmdInfos[int(Cmd)];
    const QString op = QString::fromUtf16(info.OpName);
    if (IID() == GUID_NULL) throw Exception(Format(info.NoIID, {op}));

    // Starts as refused, so a command without a case below cannot pass for want of a test.
    bool right = false;
    bool checked = true;
    QString reason;
    switch (Cmd) {
    case TVrCmd::Edit:
        right = HasEditPower();
        break;
    case TVrCmd::Invalid:
        right = HasInvalidPower();
        break;
    case TVrCmd::Post:
        right = HasPostPower();
        break;
    case TVrCmd::Recheck:
        right = HasRecheckPower();
        break;
    case TVrCmd::Uncheck:
        right = HasUncheckPower();
        break;
    }
    // Names the type and not the voucher, because the right is held for a voucher type as a whole.
    if (!right) throw Exception(Format(info.NoRight, {TypeName(), op}));

    // For a kind that uses AbleSetOfStatus, a rechecked voucher has status 1 and the mask
    // VrCmdUncheck. An edit then finds its bit missing, takes column 0 of the Rechecked table and
    // throws "该单据", the caption and "已经复核,不能进行编辑操作".
    if ((Get_ActionMask() & info.Bit) == 0) {
        const TRefusal refusal = StatusRefusal(info.Column, GetVrStatus());
        throw Exception(Format(refusal.Text, {refusal.BySN ? GetSN() : Caption(), op}));
    }
    if (!Get_SqlDataConn()->ConnectOK()) throw Exception(Format(info.NoConn, {Caption(), op}));
    CheckNotDirty(info.Dirty, Caption(), op);

    // The kind's check comes last, so it may count on an IID, an allowed status and an open
    // connection. One that answers false has to fill the reason, since that text becomes the whole
    // message of the exception.
    switch (Cmd) {
    case TVrCmd::Edit:
        checked = Check_Edit(reason);
        break;
    case TVrCmd::Invalid:
        checked = Check_Invalid(reason);
        break;
    case TVrCmd::Post:
        checked = Check_Post(reason);
        break;
    case TVrCmd::Recheck:
        checked = Check_Recheck(reason);
        break;
    case TVrCmd::Uncheck:
        checked = Check_Uncheck(reason);
        break;
    }
    if (!checked) throw Exception(reason);
}

HRESULT TDbAtomVrElement::RunStatusCommand(TVrCmd Cmd, bool IsSlience, const std::function<QString()>& Batch,
                                           const std::function<void()>& Applied) {
    // Turns a table entry and two callbacks into one command: Batch builds the SQL text, and
    // Applied changes the voucher in memory afterwards. The callbacks capture this, which is why
    // the reference named alive is held until Run has returned.
    const TCmdInfo& info = CmdInfos[int(Cmd)];
    TElementCommand command;
    command.AbortCaption = QString::fromUtf16(info.AbortCaption);
    command.IsSlience = IsSlience;
    command.Guards = [this, Cmd] { CheckCommand(Cmd); };
    command.Question = [this, &info] {
        return TCmdQuestion{Format(info.QuestionCaption, {TypeName()}),
                            Format(info.QuestionText, {Caption()})};
    };
    command.DataConn = [this] { return Get_SqlDataConn(); };
    command.Batch = Batch;
    command.Applied = Applied;
    command.Refreshed = [this] { RefreshTeamsAndHtmlViews(Silk()); };
    const Ref<IInterface> alive = LiveInScope();
    return command.Run();
}

HRESULT TDbAtomVrElement::Post(bool IsSlience) {
    return RunStatusCommand(
        TVrCmd::Post, IsSlience,
        [this] {
            // The whole write of the voucher as posted, over the row as the command read it;
            // memory keeps its status until it is stored.
            const int status = GetVrStatus();
            // The baseline has to be taken before the status changes. For a draft it records
            // status -1, and WriteSql builds its guard from that while the update already writes
            // 0. Without it WriteSql would fall back on RowAsRead and expect a stored row that is
            // already posted.
            const std::optional<TRowSeen> base = std::exchange(FBase, RowAsRead());
            SetVrStatus(0);
            // Runs on an exception too: WriteSql raises when no user is logged in or the row's
            // count cannot be read, and the voucher must then still show its old status. The
            // former baseline is put back as it was, even if it was empty.
            const auto restore = qScopeGuard([&] {
                SetVrStatus(status);
                FBase = base;
            });
            return WriteSql();
        },
        [this] {
            // The status was put back after the batch was built, so it is set again here now that
            // the write is stored; the read then brings the row's other values, such as its new
            // ModifiedTime.
            SetVrStatus(0);
            Refresh();
        });
}

// The status change and its log row go in one batch. InvalidLogSql raises without a logged-in user
// while the text is still being built, so in that case nothing has been sent. Memory then takes
// status -5 directly, which the shared status sets map to 0, leaving no further command.
HRESULT TDbAtomVrElement::invalid(bool IsSlience) {
    return RunStatusCommand(
        TVrCmd::Invalid, IsSlience,
        [this] {
            return JoinSqls({InvalidSql(), InvalidLogSql()});
        },
        [this] { SetVrStatus(-5); });
}

HRESULT TDbAtomVrElement::Recheck(bool IsSlience) {
    // No status is set in memory here; the read that follows takes it from the row. The batch
    // pairs the status change with the log of who rechecked, in the same way as voiding does.
    return RunStatusCommand(
        TVrCmd::Recheck, IsSlience,
        [this] {
            return JoinSqls({RecheckSql(), RecheckLogSql()});
        },
        [this] { Refresh(); });
}

HRESULT TDbAtomVrElement::Uncheck(bool IsSlience) {
    return RunStatusCommand(
        TVrCmd::Uncheck, IsSlience,
        [this] {
            // Selects the voucher's recheck log, which is deleted in the same batch that withdraws
            // the recheck. The log thus goes together with the status it belongs to, and a later
            // recheck writes a new one.
            const QString where = Format(u"VIID=%0:s", {Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(IID())});
            return JoinSqls(
                {UncheckSql(), TVelmSqlMaker::DelSql(QString::fromUtf16(RecheckLogTbName), where)});
        },
        [this] { Refresh(); });
}

HRESULT TDbAtomVrElement::Edit() {
    const Ref<IInterface> alive = LiveInScope();
    const HRESULT result = RunCaught(u"编辑中断"_qs, false, [this]() -> HRESULT {
        // A kind without an editing frame is refused before the guards, so no query is spent on a
        // command that could not open. Exceptions thrown in this body are left to RunCaught, which
        // gets the caption of the box.
        const Ref<IObjEditContext> context = Class_EditContext();
        if (!context) throw Exception(Format(u" %s 未实现UI接口,无法进行%s", {ClassName(), u"编辑操作"_qs}));
        CheckCommand(TVrCmd::Edit);
        // The row the dialog opens on is the save's baseline, and the voucher is held while
        // the dialog is open, whatever the window reads meanwhile.
        FBase = RowAsRead();
        // A count and not a flag, so that a second dialog on the same voucher does not end the
        // hold of the first when it closes. While it is above 0, LoadVArry leaves the voucher
        // alone and QueryIsDirty answers false.
        ++FEditHold;
        // Bound to the scope so that the hold also ends when the dialog or a save raises;
        // otherwise the voucher would ignore its lists from then on.
        const auto release = qScopeGuard([this] {
            --FEditHold;
            // A write left unknown keeps the row it had to find.
            if (FUnsure == TUnsure::None) FBase.reset();
        });
        bool edited = false;
        // Once the user gave up saving, the voucher in memory holds what was not stored:
        // the stored voucher is read back.
        const auto giveUp = [&] {
            // Before the first confirmed dialog there is nothing to undo, so a plain cancel costs
            // no read. After it memory holds the user's input, and S_FALSE without this read would
            // leave unstored values on view.
            if (edited) ReadStored();
            return S_FALSE;
        };
        for (;;) {
            // A loop, because the dialog is opened again with the same input until the save
            // succeeds or the user gives up.
            if (!TEditEngine::DoEditObj(static_cast<IVoucherElement*>(this), context)) return giveUp();
            edited = true;
            const TSaveOutcome saved = Save();
            if (saved == TSaveOutcome::Saved) {
                ReadStored();
                return S_OK;
            }
            // Save has already told the user why, so the dialog reopens without another question.
            // Only a plain failure reaches the question below.
            if (saved == TSaveOutcome::EditAgain) continue;
            if (!AskYesNo({u"保存"_qs, WithFailureCause(Format(u"单据%s 保存失败,是否返回编辑界面", {Caption()}),
                                                        Get_SqlDataConn().get())}))
                return giveUp();
        }
    });
    if (result == S_OK) RefreshTeamsAndHtmlViews(Silk());
    return result;
}

HRESULT TDbAtomVrElement::NewOne() {
    const Ref<IInterface> alive = LiveInScope();
    const Ref<IObjEditContext> context = Class_EditContext();
    if (!context) {
        UIService().MessageBox(TUIKind::Error, u"新建终止"_qs,
                               Format(u"未实现 %s UI接口,无法进行单据新建操作", {ClassName()}));
        return S_FALSE;
    }
    // Holds the outcome of the last save, so a later cancel reports it. Cancelling the first
    // dialog returns S_FALSE; a failed save, "yes" to editing again and then a cancel returns
    // E_FAIL.
    HRESULT result = S_FALSE;
    for (;;) {
        if (!TEditEngine::DoEditObj(static_cast<IVoucherElement*>(this), context)) return result;
        // There is no baseline or hold as in Edit: a voucher without an IID has no row to compare
        // with, and WriteSql draws the IID for it.
        const TSaveOutcome saved = Save();
        result = saved == TSaveOutcome::Saved ? S_OK : E_FAIL;
        if (saved == TSaveOutcome::Saved) break;
        if (saved == TSaveOutcome::EditAgain) continue;
        if (!AskYesNo({Caption(), WithFailureCause(Format(u"单据%s 保存失败,是否返回返回编辑界面", {Caption()}),
                                                   Get_SqlDataConn().get())}))
            return result;
    }
    if (result == S_OK) RefreshTeamsAndHtmlViews(Silk());
    return result;
}

void TDbAtomVrElement::RefreshEvent() {
    Refresh();
    if (TSilkElement* silk = Silk()) {
        silk->RefreshTeamsUI();
        // Data answers the message of an Exception in place of the page, so a content that cannot
        // be built shows its reason in the views instead of stopping the refresh.
        LoadHtmlViews(silk, Data().ToString());
    }
}

int TDbAtomVrElement::Get_ActionMask() {
    // A voucher without an IID has no row a command could act on, so its mask is 0 whatever its
    // status says.
    return IID() == GUID_NULL ? 0 : Get_StatusActionMask(GetVrStatus());
}

QString TDbAtomVrElement::CreateAutSN() {
    return TDBVoucherFunc{Get_VrTabName(), Get_SqlDataConn()}.CreateAutSN(IID(), GetVrDate());
}

void TDbAtomVrElement::RenderInWMFView() {
    ReloadPreviewViews(Silk());
}

HRESULT TDbAtomVrElement::InitContextMenu(QList<QAction*>& Items, const TGUID&) {
    // Each command closure below copies this reference, so the voucher lives as long as a menu
    // entry that may still call it.
    const Ref<TDbAtomVrElement> self(this);
    // Read once, when the menu is built. The voucher may change before an entry is chosen, which
    // is why the commands run their own guards again. Edit, recheck and void stay visible but
    // greyed when not allowed, whereas post and withdraw are left out.
    const int mask = Get_ActionMask();
    auto item = [&](const char16_t* Caption, std::function<void()> Run, bool Enabled = true) {
        TMenuMaker maker{QString::fromUtf16(Caption), [Run = std::move(Run)](QObject*) { Run(); }, Enabled};
        Items.append(maker.Build());
    };
    item(u"刷新(&R)", [self] { self->RefreshEvent(); });
    Items.append(NewSeparatorItem());
    item(
        u"编辑(&E)", [self] { self->Edit(); }, (mask & VrCmdEdit) != 0);
    if (mask & VrCmdPost) item(u"过账(&P)", [self] { self->Post(false); });
    item(
        u"复核(&K)", [self] { self->Recheck(false); }, (mask & VrCmdRecheck) != 0);
    Items.append(NewSeparatorItem());
    if (mask & VrCmdUncheck) item(u"反核(&Q)", [self] { self->Uncheck(false); });
    item(
        u"作废(&D)", [self] { self->invalid(false); }, (mask & VrCmdInvalid) != 0);
    return S_OK;
}

HRESULT TDbAtomVrElement::QueryInterface(const TGUID& Iid, Ref<IInterface>& Out) {
    // Whether the interface is granted depends on the voucher's present status: a caller that asks
    // for IRecheckAble finds just the vouchers that can be rechecked now. An agent handed out
    // earlier stays usable after the status changes, and Recheck's guards then refuse. The agent
    // is made on first demand and kept for later calls.
    if (Iid == IRecheckAble::InterfaceIID) {
        if ((Get_ActionMask() & VrCmdRecheck) == 0) return E_NOINTERFACE;
        if (!FRecheckAbleAgent)
            FRecheckAbleAgent = std::make_unique<TRecheckAbleAgent>(static_cast<IVoucherElement*>(this));
        Out = Ref<IInterface>(static_cast<IRecheckAble*>(FRecheckAbleAgent.get()));
        return S_OK;
    }
    return FSilkELement.QueryInterface(static_cast<IVoucherElement*>(this), Iid, Out);
}

Ref<IActionsTarget> TDbAtomVrElement::BuildActionsTarget() {
    TCmdTargetBuilder builder;
    // The first callback rechecks this voucher with IsSlience set, so a batch does not ask for
    // each one; the second asks the question for the batch and its answer is returned to the
    // caller.
    builder.AddLine(TCmdLine{VrRecheckCmdIID, u"复核"_qs, 30, 30,
                             [this](IInterface*, IProgressTaskCallback*) { return Recheck(true); },
                             [](IInterfaceList*, Ref<IInterface>&) {
                                 return UIService().MessageBox(TUIKind::OkCancel, u"批量复核"_qs,
                                                               u"确定批量"_qs);
                             }});
    return builder.Build();
}

// ---- Kind, rights and checks ----

TGUID TDbAtomVrElement::Class_VtypeIID() {
    // The fallback for a kind that does not supply its type. It shows the class name to point at
    // the culprit, and the null GUID it returns finds no type of voucher.
    UIService().MessageBox(TUIKind::Error, QString(), ClassName());
    return GUID_NULL;
}

QString TDbAtomVrElement::Get_FdList() {
    return Get_AccountBook()->Get_DataBaseModel()->Get_VrFdList(GetVTypeIID());
}

// The table, the column list and the type name are looked up by the voucher type, so statements
// built here follow GetVTypeIID. A kind that answers another type would read and write that type's
// table.
QString TDbAtomVrElement::Get_VrTabName() {
    return Get_AccountBook()->Get_DataBaseModel()->Get_VrTbName(GetVTypeIID());
}

QString TDbAtomVrElement::TypeName() {
    return Get_AccountBook()->Get_DataBaseModel()->Get_VrName(GetVTypeIID());
}

bool TDbAtomVrElement::HasViewPower() {
    return TPower{Get_AccountBook()}.HasPower(GetVTypeIID(), 1);
}

bool TDbAtomVrElement::HasBrowsePower() {
    // Either source of the right is enough: the account book's power or the view right of the
    // logged-in account. With no account logged in the second counts as refused.
    if (HasViewPower()) return true;
    const Ref<IAccountElement> account = Get_ActiveAccountElement();
    return account && account->HasViewPower(GetVTypeIID());
}

bool TDbAtomVrElement::HasEditPower() {
    return TPower{Get_AccountBook()}.CanEditVoucher(GetVTypeIID());
}

bool TDbAtomVrElement::HasPostPower() {
    return TPower{Get_AccountBook()}.CanPostVoucher(GetVTypeIID());
}

bool TDbAtomVrElement::HasDraftPower() {
    // Keeping a draft asks for the same right as posting; the two cannot be granted apart.
    return TPower{Get_AccountBook()}.CanPostVoucher(GetVTypeIID());
}

bool TDbAtomVrElement::HasInvalidPower() {
    return TPower{Get_AccountBook()}.CanInvalidVoucher(GetVTypeIID());
}

bool TDbAtomVrElement::HasRecheckPower() {
    return TPower{Get_AccountBook()}.CanRecheckVoucher(GetVTypeIID());
}

bool TDbAtomVrElement::HasUncheckPower() {
    return TPower{Get_AccountBook()}.CanUncheckVoucher(GetVTypeIID());
}

// The five Check methods accept by default. They are the places where a kind adds its own
// conditions, and an override that answers false must set the reason.
bool TDbAtomVrElement::Check_Edit(QString&) {
    return true;
}

bool TDbAtomVrElement::Check_Invalid(QString&) {
    return true;
}

bool TDbAtomVrElement::Check_Post(QString&) {
    return true;
}

bool TDbAtomVrElement::Check_Recheck(QString&) {
    return true;
}

bool TDbAtomVrElement::Check_Uncheck(QString&) {
    return true;
}

// ---- Storage ----

QString TDbAtomVrElement::ReadSql() {
    return TVrCmdSqlMaker{IID(), Get_VrTabName(), Get_SqlDataConn()}.ReadSql(Get_FdList());
}

QString TDbAtomVrElement::DirtySql() {
    return TVrCmdSqlMaker{IID(), Get_VrTabName(), Get_SqlDataConn()}.DirtySql(GetModifiedTime());
}

QString TDbAtomVrElement::ExistCountSql() {
    return TVrCmdSqlMaker{IID(), Get_VrTabName(), Get_SqlDataConn()}.ExistCountSql();
}

QString TDbAtomVrElement::RecheckSql() {
    return TVrCmdSqlMaker{IID(), Get_VrTabName(), Get_SqlDataConn()}.RecheckSql();
}

QString TDbAtomVrElement::UncheckSql() {
    return TVrCmdSqlMaker{IID(), Get_VrTabName(), Get_SqlDataConn()}.UncheckSql();
}

QString TDbAtomVrElement::InvalidSql() {
    return TVrCmdSqlMaker{IID(), Get_VrTabName(), Get_SqlDataConn()}.InvalidSql();
}

// Builds the insert of a log row that ties the voucher to the logged-in account. It raises when
// there is none, and since it is called while the batch is being put together, a status change
// cannot be sent without the name of its user.
QString TDbAtomVrElement::VrLogInsertSql(const char16_t* TbName) {
    const Ref<IAccountElement> account = Get_ActiveAccountElement();
    if (!account)
        throw Exception(
            Format(u"%s: no user is logged in to name in the voucher log", {QString::fromUtf16(TbName)}));
    TColumns c(Get_SqlDataConn(), TbName);
    c.Guid("VIID", IID());
    c.Str("UserName", account->Caption());
    c.Guid("UserIID", account->IID());
    return c.Insert();
}

QString TDbAtomVrElement::InvalidLogSql() {
    return VrLogInsertSql(InvalidLogInsertTbName);
}

QString TDbAtomVrElement::RecheckLogSql() {
    return VrLogInsertSql(RecheckLogInsertTbName);
}

// Chooses one of three batches. A null IID is drawn and inserted with its new log; an IID whose
// baseline has no row is inserted with a mark; an existing row is updated behind a guard. It also
// changes the element, leaving the IID and the FWrote fields from which Write and ReadSaveAgain
// later tell what became of this write.
QString TDbAtomVrElement::WriteSql() {
    const Ref<ISqlDataConn> conn = Get_SqlDataConn();
    // Has to be noted before SetRandomUniqueIID, after which the IID no longer shows that it was
    // drawn here. Write relies on it to take the drawn IID back.
    FWroteDrawn = IID() == GUID_NULL;
    // Emptied first, so that a batch that cannot be built does not pass off the sign of the write
    // before as its own.
    FWrote = {};
    if (FWroteDrawn) {
        FWroteBase = TRowSeen{};
        SetRandomUniqueIID();
        return JoinSqls({InsertSql(), Get_AccountBook()->NewLogInsertSql(IID())});
    }
    // The baseline of a dialog or of Post comes first. Without one the values in memory are taken
    // as the row, which holds only if nothing has altered them since they were read.
    FWroteBase = FBase.value_or(RowAsRead());
    TVrCmdSqlMaker row{IID(), Get_VrTabName(), conn};
    QList<Variant> read; // the row's count, the book's time and the row's ModifiedTime
    // The three values are read by position below, so an answer with fewer is refused here. The
    // time is taken from the book and not from this machine's clock.
    if (!conn->ExecuteColArrySql(row.ExistCountAndNowSql(), read) || read.size() < 3)
        throw Exception(Format(u"%s: the count of the voucher's row answered no row", {Get_VrTabName()}));
    // The mark of this write: no other write of this voucher that the outcome is told from
    // carries it.
    const TDateTime mark = WriteMark(read[1].ToDateTime(), read[2], TakenMarks(FUnsureSigns, FWroteBase.Modified));
    const QString markSql = row.MarkSql(mark);
    // The sign of this write: its mark with the values its batch sets in the row.
    const auto withSign = [&](const QString& Batch) {
        // Takes the finished batch as its argument, so FWrote is filled only when every statement
        // has been built. If InsertSql or UpdateSql raises, it stays empty and Write adds no sign.
        FWrote = {DateTimeToDbText(mark), row.HeldSql(mark, Batch)};
        return Batch;
    };
    // A voucher under the IID its own write drew, or one stored again on the clerk's choice.
    if (!FWroteBase.Exists) return withSign(JoinSqls({InsertSql(), Get_AccountBook()->NewLogInsertSql(IID()), markSql}));
    const Ref<IAccountElement> account = Get_ActiveAccountElement();
    if (!account) throw Exception(u"LNewlog: no user is logged in to name in the voucher log"_qs);
    // An edit overwrites the user in the voucher's existing new-log row, chosen by VIID, instead
    // of adding a second one. An insert goes through NewLogInsertSql instead.
    TColumns c(conn, NewLogInsertTbName);
    c.Str("UserName", account->Get_UserName());
    c.Guid("UserIID", account->IID());
    const QString guard =
        RowGuardSql(FWroteBase, [&row](TDateTime Modified, const QString& Sign) { return row.GuardSql(Modified, Sign); });
    // The order matters. The guard tests the row against the baseline, so it must stand before
    // this batch's own update changes that row. The mark comes last, so that it is the time the
    // row is left with.
    return withSign(JoinSqls({guard, UpdateSql(),
                             c.Update(Format(u"VIID=%s", {conn->Get_SqlMaker()->GUIDToSql(IID())})), markSql}));
}

TRowSeen TDbAtomVrElement::RowAsRead() {
    // Describes the row from memory without asking the book. It must be called before a dialog or
    // SetVrStatus touches the voucher, or the unsaved values would pass for the stored ones.
    return TRowSeen{true, GetModifiedTime(), GetVrStatus()};
}

HRESULT TDbAtomVrElement::LoadVArry(const QList<Variant>& VArry) {
    // A list that reads its rows again would otherwise overwrite the user's input under the open
    // dialog. S_FALSE says the values were not taken.
    if (FEditHold > 0) return S_FALSE;
    return TDbKeyRWFillAbleElement::LoadVArry(VArry);
}

bool TDbAtomVrElement::QueryIsDirty() {
    // The hold is tested first, so a voucher under edit costs no query and its unsaved values do
    // not count as a change.
    return FEditHold == 0 && TDbKeyRWFillAbleElement::QueryIsDirty();
}

void TDbAtomVrElement::ReadStored() {
    // LoadVArry refuses values while the voucher is held, so the hold is lifted for this one read.
    // The guard puts back the full count, also when the read raises.
    const int held = std::exchange(FEditHold, 0);
    const auto hold = qScopeGuard([&] { FEditHold = held; });
    Refresh();
}

HRESULT TDbAtomVrElement::Write() {
    // Kept because WriteSql may draw an IID, which must be undone if the write fails. After a
    // failure this method also sorts out whether the book refused or simply did not answer; only
    // the latter leaves FUnsure set.
    const TGUID iid = IID();
    const int status = Get_Synstatus();
    const HRESULT result = TDbKeyRWFillAbleElement::Write();
    if (result == S_OK) {
        ForgetUnsure();
        return result;
    }
    // Copied at once, before later statements on the same connection can replace it.
    const TDataConnFailure failure = Get_SqlDataConn()->Get_LastFailure();
    // The row this write had to find stays the baseline, whatever the voucher reads meanwhile.
    if (!FBase) FBase = FWroteBase;
    if (failure.Unanswered) {
        // The first lost write decides the kind and later ones leave it. For a lost insert the
        // question stays whether the row exists at all; for a lost update it is whose values the
        // row holds.
        if (FUnsure == TUnsure::None) FUnsure = FWroteDrawn ? TUnsure::Insert : TUnsure::Update;
        // The signs add up over repeated saves, because any of the unanswered writes may have
        // reached the book. The first insert of a new voucher carries no mark and adds none, as
        // its row is recognised by the IID alone.
        if (!FWrote.Mark.isEmpty()) FUnsureSigns << FWrote;
        FUnsureFailure = failure;
    }
    // This write drew the IID. If the book refused it, the IID goes back to null and the next save
    // draws another. If the answer was lost the IID stays, since the row may exist under it: the
    // next save can look for it, and if it is missing, insert it under the same IID. The former
    // sync status returns in both cases.
    if (IID() != iid) {
        if (FUnsure == TUnsure::None) SetKeyIID(iid);
        Set_SynStatus(status);
    }
    return result;
}

TSaveReadAgain ReadSaveAgain(const Ref<ISqlDataConn>& Conn, const std::function<QString()>& ReadSql, bool Inserted,
                             const QList<TWroteSign>& Signs, const std::optional<TRowSeen>& Base) {
    // Tells from the row what became of a write whose answer is in doubt. It reads the row,
    // compares it with the baseline and the signs, and answers yes, no, changed or gone; leaving
    // early means the outcome stays unknown. Conn may be null.
    TSaveReadAgain found;
    bool held = false; // the row holds one of Signs: its mark and that write's values
    try {
        if (!Conn) return found;
        // A link that a lost answer broke is opened again for the read, as the user waits.
        if (!Conn->ConnectOK() && !Conn->Connect(NewWindowProgressCallback().get())) return found;
        QList<Variant> read;
        // False means that the row is not there, which is a finding and not an error.
        found.Row.Exists = Conn->ExecuteColArrySql(ReadSql(), read);
        if (found.Row.Exists) {
            // Kept as text because the signs store their marks as text, so the two compare in the
            // same form. ReadSql must give ModifiedTime first and Status second.
            found.Mark = StoredTimeText(read.value(0));
            found.Row.Modified = read.value(0).IsClear() ? TDateTime() : read.value(0).ToDateTime();
            found.Row.Status = read.value(1).ToInt();
        }
        // Another writer over the same row may have drawn the same mark: the row is that
        // write's only when it also holds what that write set.
        const auto sign = std::find_if(Signs.begin(), Signs.end(),
                                       [&](const TWroteSign& Sign) { return Sign.Mark == found.Mark; });
        // The extra query is spent only where it can decide something: the row exists, carries the
        // mark of one of our writes and no longer matches the baseline.
        if (!Inserted && found.Row.Exists && !found.Mark.isEmpty() && sign != Signs.end() &&
            !(Base && found.Row.SameRow(*Base))) {
            Variant count;
            // The statement was made from that write's batch; a count above 0 means the row still
            // holds the values it set.
            Conn->ExecuteOneValueSql(sign->HeldSql, count);
            held = count.ToInt() > 0;
        }
    } catch (...) {
        // A failed or stopped read leaves the outcome unknown.
        found.Row = TRowSeen{};
        // What a broken read had already filled in is dropped, so a caller cannot take half a row
        // for the stored state.
        found.Mark.clear();
        return found;
    }
    // The order of the tests decides. Say the baseline was stamped 10:00 and the lost write was
    // marked 10:05. A row still as at 10:00 gives No, one at 10:05 holding our values gives Yes,
    // one at 10:07 gives Changed, and a missing row gives Gone. For an insert the mere presence of
    // the row is the answer.
    if (Inserted)
        found.Found = found.Row.Exists ? TSaveFound::Yes : TSaveFound::No;
    else if (Base && found.Row.SameRow(*Base))
        found.Found = TSaveFound::No;
    else if (held)
        found.Found = TSaveFound::Yes;
    else
        found.Found = found.Row.Exists ? TSaveFound::Changed : TSaveFound::Gone;
    return found;
}

namespace {

// "<Noun><Caption> 保存时没有收到帐套服务器的应答,"
QString UnansweredHead(const TSaveTexts& Texts) {
    return Format(u"%s%s 保存时没有收到帐套服务器的应答,", {Texts.Noun, Texts.Caption});
}

} // namespace

QString TSaveTexts::Stored() const {
    return UnansweredHead(*this) + Format(u"重新读取后确认:%s已经保存。", {Noun});
}

QString TSaveTexts::NotStored() const {
    return UnansweredHead(*this) + Format(u"重新读取后确认:%s没有保存。\r\n请在编辑界面中再次保存。", {Noun});
}

QString TSaveTexts::Unknown() const {
    return UnansweredHead(*this) + Format(u"重新读取也没有成功,不能确定%s是否已经保存。\r\n编辑界面保持打开,请稍后再次保存:"
                                      u"再次保存时先查看%s是否已经保存,不会重复保存。",
                                      {Noun, Noun});
}

QString TSaveTexts::OtherWriter(const QString& Verb, bool Lost) const {
    // Lost separates two situations: the answer to our write never came and a later read found
    // another user's change, or the guard found that change while the link worked. The wording
    // differs because in the first case the user also has to learn about the lost answer.
    if (Lost)
        return UnansweredHead(*this) +
               Format(u"重新读取后确认:%s在此期间已被其他用户%s,帐套中没有本次的修改。", {Noun, Verb});
    return Format(u"%s%s 在编辑期间已被其他用户%s,本次的修改没有保存。", {Noun, Caption, Verb});
}

QString TSaveTexts::ReplaceQuestion(bool Gone) const {
    // Starts with a line break because it is appended to the text of OtherWriter in the same box.
    const QString question =
        Gone ? Format(u"\r\n是否重新建立该%s?", {Noun}) : u"\r\n是否以本次的修改替换其他用户的修改?"_qs;
    return question + u"\r\n选择“否”返回编辑界面,本次的修改仍在其中。"_qs;
}

QString TDbAtomVrElement::SaveReadSql() {
    // ReadSaveAgain takes these columns by position, so their order must stay.
    return TVrCmdSqlMaker{IID(), Get_VrTabName(), Get_SqlDataConn()}.ReadSql(u"ModifiedTime,Status"_qs);
}

TDbAtomVrElement::TStored TDbAtomVrElement::StoredNow() {
    // Besides the outcome it leaves the row it found in FSeenRow, which ReplaceOtherWriter shows
    // to the user and may make the new baseline. It must therefore run before that method.
    const Ref<ISqlDataConn> conn = Get_SqlDataConn();
    const TSaveReadAgain found =
        ReadSaveAgain(conn, [this] { return SaveReadSql(); }, FUnsure == TUnsure::Insert, FUnsureSigns, FBase);
    // Changed and Gone keep the row found.
    if (found.Found == TStored::Changed || found.Found == TStored::Gone) FSeenRow = found.Row;
    return found.Found;
}

void TDbAtomVrElement::TellSaveOutcome(TUIKind Kind, const QString& Text) {
    // Shows the failure stored with the lost write, since the read made afterwards may have
    // replaced the connection's last one.
    UIService().MessageBox(Kind, u"保存"_qs, WithFailureCause(Text, FUnsureFailure));
}

void TDbAtomVrElement::ForgetUnsure() {
    FUnsure = TUnsure::None;
    FUnsureSigns.clear();
    FUnsureFailure = {};
    // Stored: the next save starts from the row as read again.
    FBase.reset();
}

namespace {

// What another user did to a row between two statuses, as a box says it.
QString ChangeVerb(int Before, int After) {
    // An unchanged status means that only the contents differ. Otherwise the new status names the
    // act, except that 0 needs the old one too: from 1 to 0 is a withdrawn recheck, from -1 to 0 a
    // posting.
    if (Before == After) return u"修改"_qs;
    switch (After) {
    case 0:
        return Before == 1 ? u"反核"_qs : u"过账"_qs;
    case 1:
        return u"复核"_qs;
    case -2:
    case -5:
    case -6:
        return u"作废"_qs;
    case -3:
    case -4:
        return u"冲红"_qs;
    default:
        return u"修改"_qs;
    }
}

} // namespace

// Asks whether the user's input shall go over what another user did. True means yes, with the
// baseline moved to the row just seen, so the caller can write again; false leaves the baseline
// alone and the dialog is to reopen.
bool TDbAtomVrElement::ReplaceOtherWriter(TStored Found, bool Lost) {
    const TRowSeen seen = FSeenRow;
    // Without a baseline the seen status stands for both sides, which gives the general word for a
    // change.
    const QString verb = Found == TStored::Gone ? u"删除"_qs : ChangeVerb(FBase ? FBase->Status : seen.Status, seen.Status);
    const TSaveTexts texts = SaveTexts();
    const QString text = texts.OtherWriter(verb, Lost);
    const auto withCause = [&](const QString& Text) {
        return Lost ? WithFailureCause(Text, FUnsureFailure) : Text;
    };
    const auto cannot = [&](const char16_t* Why) {
        UIService().MessageBox(TUIKind::Warning, u"保存"_qs,
                               withCause(text + QString::fromUtf16(Why) +
                                         u"编辑界面保持打开,本次的修改仍在其中。"_qs));
        return false;
    };
    if (Found == TStored::Gone) {
        if (!AskYesNo({u"保存"_qs, withCause(text + texts.ReplaceQuestion(true))})) return false;
    } else {
        // A voucher beyond an edit now, or a draft over a voucher no longer a draft, is never written.
        if (GetVrStatus() == -1 && seen.Status != -1)
            return cannot(u"\r\n该单据已不是草稿,本次的修改不能存为草稿。");
        // The test uses the status in the book and not the one in memory. If the voucher was
        // rechecked meanwhile, the shared sets leave only the uncheck bit, so the user is told and
        // not asked.
        if ((Get_StatusActionMask(seen.Status) & VrCmdEdit) == 0)
            return cannot(u"\r\n该单据已不能再编辑,本次的修改不能保存。");
        if (!AskYesNo({u"保存"_qs, withCause(text + texts.ReplaceQuestion(false))})) return false;
    }
    // The next WriteSql builds its guard from this row, so a further change by someone else is
    // noticed again. For a deleted voucher the row does not exist, which makes that write an
    // insert under the same IID.
    FBase = seen;
    return true;
}

// Settles first what an earlier unanswered write did, then writes, and reads the row again where
// the result is in doubt. Saved ends the dialog loop of the callers, EditAgain means the user has
// been told and the dialog reopens, and Failed leaves the question to the caller.
TSaveOutcome TDbAtomVrElement::Save() {
    const Ref<IInterface> alive = LiveInScope();
    // Each save follows the user's "确定": its reads ask the server again, also when he
    // stopped the wait of a read of the save before, in the same dialog loop.
    DbxCommandAsksAgain();
    // The voucher is stored: the box says so without a cause, nothing failed. Its read back
    // only renews what the element shows; one that fails leaves the element as written, and
    // the save stored all the same (raising here would offer a save again, which writes the
    // stored voucher's stock rows twice).
    const TSaveTexts texts = SaveTexts();
    const auto stored = [this](const QString& Text) {
        UIService().MessageBox(TUIKind::Info, u"保存"_qs, Text);
        ForgetUnsure();
        try {
            ReadStored();
        } catch (const Exception&) {
        }
        return TSaveOutcome::Saved;
    };
    // For the case that an earlier write turns out to be stored: the save then ends as done
    // although the newest input was not written, and the read back replaces that input in memory.
    // The text has to tell the user so.
    const QString earlier = Format(u"单据%s 在之前那次没有收到应答的保存中已经保存,本次没有再次写入;"
                                   u"此后在编辑界面中所做的修改没有保存。",
                                   {Caption()});
    const QString unknown = texts.Unknown();
    // This comes before any new write. Writing first could store a voucher a second time, or go
    // over a row that already holds the earlier save.
    if (FUnsure != TUnsure::None) {
        // An earlier write of this voucher got no answer: it may be stored by now.
        switch (const TStored found = StoredNow()) {
        case TStored::Yes:
            return stored(earlier);
        case TStored::Unknown:
            TellSaveOutcome(TUIKind::Error, unknown);
            return TSaveOutcome::EditAgain;
        case TStored::Changed:
        case TStored::Gone:
            if (!ReplaceOtherWriter(found, true)) return TSaveOutcome::EditAgain;
            break;
        case TStored::No:
            break;
        }
    }
    // A further round happens only after the user agreed to replace another user's change, which
    // has given the write a new baseline. Every other path returns.
    for (;;) {
        if (Write() == S_OK) return TSaveOutcome::Saved;
        // This and the guard's refusal are read straight after the write, because StoredNow runs
        // its own statements on the connection.
        const bool unanswered = Get_SqlDataConn()->Get_LastFailure().Unanswered;
        const bool refused = RefusedAtGuard();
        // The server answered, the row was as expected and no earlier write is open: an ordinary
        // failure with nothing to look up.
        if (!refused && FUnsure == TUnsure::None) return TSaveOutcome::Failed;
        switch (const TStored found = StoredNow()) {
        case TStored::Yes:
            // If this write was the unanswered one, the text confirms it. If it was answered, the
            // stored write found must be an earlier one, and the user is told that the later input
            // is not in it.
            return stored(unanswered ? texts.Stored() : earlier);
        case TStored::No:
            // A refusal of this write for another cause, which the server answered, is asked as any.
            if (!unanswered) return TSaveOutcome::Failed;
            TellSaveOutcome(TUIKind::Warning, texts.NotStored());
            return TSaveOutcome::EditAgain;
        case TStored::Changed:
        case TStored::Gone:
            // The book refused this write for a cause of its own, so replacing the other user's
            // change would not help; the caller reports the failure.
            if (!unanswered && !refused) return TSaveOutcome::Failed;
            if (!ReplaceOtherWriter(found, unanswered)) return TSaveOutcome::EditAgain;
            continue;
        case TStored::Unknown:
            break;
        }
        if (refused) {
            // The book said the row changed; what it holds now could not be read.
            UIService().MessageBox(TUIKind::Warning, u"保存"_qs,
                                   WithFailureCause(Format(u"单据%s 在编辑期间已被其他用户修改或删除,本次的修改没有保存;"
                                                           u"重新读取单据也没有成功。\r\n"
                                                           u"编辑界面保持打开,本次的修改仍在其中,请稍后再次保存。",
                                                           {Caption()}),
                                                    Get_SqlDataConn().get()));
            return TSaveOutcome::EditAgain;
        }
        TellSaveOutcome(TUIKind::Error, unknown);
        return TSaveOutcome::EditAgain;
    }
}

void TDbAtomVrElement::Clear() {
    Set_SynStatus(SynStatusBlank);
    // Another voucher: nothing of the last one's write is left to learn.
    ForgetUnsure();
    // The element now stands for another voucher: its logs are fetched again.
    SmartBuff().ClearAll();
    VrLog = TVrLog();
}

bool TDbAtomVrElement::Init_HoldMenu(THoldMenu& HoldMenus) {
    // Emptied first, so that calling it again does not double the entries. The class name as the
    // unique string keeps the options of different kinds of voucher apart.
    HoldMenus.Clear();
    HoldMenus.UniqueString = ClassName();
    HoldMenus.AddItem(u"自动编号"_qs, true);
    HoldMenus.AddItem(u"保持单据日期"_qs, true);
    return true;
}

// ---- Logs, rows and page ----

QString TDbAtomVrElement::JoinSqls(const QStringList& Sqls) {
    return Get_SqlDataConn()->Get_SqlMaker()->JoinSqls(Sqls);
}

Ref<ILogItem> TDbAtomVrElement::FetchLog(const TGUID& LogKind) {
    return Get_AccountBook()->GetLogItem(IID(), LogKind);
}

Ref<ILogItem> TDbAtomVrElement::ListNewLog() {
    // The log is fetched once and then served from VrLog until Clear empties the buffer, so a list
    // that asks for name, time and IID in turn does not query for each.
    SmartBuff().RunOnce(this, &TDbAtomVrElement::ReadNewLog);
    return VrLog.NewLog;
}

Ref<ILogItem> TDbAtomVrElement::ListRecheckLog() {
    SmartBuff().RunOnce(this, &TDbAtomVrElement::ReadRecheckLog);
    return VrLog.RecheckLog;
}

QString TDbAtomVrElement::Get_InputerName() {
    const Ref<ILogItem> log = ListNewLog();
    return log ? log->Get_UserName() : QString();
}

TDateTime TDbAtomVrElement::Get_InputTime() {
    const Ref<ILogItem> log = ListNewLog();
    // Without a log the voucher's own establish time stands in, so the column is still filled.
    return log ? log->Get_EstablishTime() : GetEstablishTime();
}

TGUID TDbAtomVrElement::Get_InputerIID() {
    const Ref<ILogItem> log = ListNewLog();
    return log ? log->Get_UserIID() : GUID_NULL;
}

QString TDbAtomVrElement::GetFootHtml() {
    // Fetches the logs anew at each call, past the buffer, and stores them in VrLog, where the
    // List methods then find them. A rechecked voucher shows the recheck first and the entry after
    // it; if one log is missing the other stands alone. A status without a case has no foot.
    switch (GetVrStatus()) {
    case 0:
    case -1:
        VrLog.NewLog = FetchLog(NewLogKindIID);
        return LogHtml(VrLog.NewLog);
    case 1:
        VrLog.RecheckLog = FetchLog(RecheckLogKindIID);
        VrLog.NewLog = FetchLog(NewLogKindIID);
        return JoinFoot(LogHtml(VrLog.RecheckLog), LogHtml(VrLog.NewLog));
    case -4:
        VrLog.RedNewLog = FetchLog(RedNewLogKindIID);
        return LogHtml(VrLog.RedNewLog);
    case -3:
        VrLog.RedLog = FetchLog(RedLogKindIID);
        VrLog.NewLog = FetchLog(NewLogKindIID);
        return JoinFoot(LogHtml(VrLog.RedLog), LogHtml(VrLog.NewLog));
    case -2:
    case -5:
    case -6:
        VrLog.InvalidLog = FetchLog(InvalidLogKindIID);
        VrLog.NewLog = FetchLog(NewLogKindIID);
        return JoinFoot(LogHtml(VrLog.InvalidLog), LogHtml(VrLog.NewLog));
    default:
        return {};
    }
}

QString TDbAtomVrElement::Content() {
    return u"to do :TDbAtomVrElement.Content"_qs;
}

Variant TDbAtomVrElement::Data() {
    // Callers show the answer as a page, so an Exception becomes its message there instead of
    // breaking the view.
    try {
        return Variant(Content());
    } catch (const Exception& e) {
        return Variant(e.Message());
    }
}

QString TDbAtomVrElement::Href() {
    return FormatVoucherPath({IID(), GetVTypeIID()});
}

QString TDbAtomVrElement::Get_HrefText() {
    return THrefHtmlMaker{Hint(), Href(), Caption()}.LinkHtml();
}

Variant TDbAtomVrElement::VrInfRichValues(int) {
    return Variant(QString());
}

uint32_t TDbAtomVrElement::VrInfColumnsStyle(int) {
    return ecsText;
}

QString TDbAtomVrElement::Columns(int Index) {
    // The kind's own columns come first and these five follow, so positions are counted from the
    // number of own columns. With 6 of them, index 8 gives 8 - 6 = 2, the caption "制单人", and
    // Values answers case 2 with the name. The order must match Values and ColumnStyle.
    static const char16_t* const Captions[] = {u"修改日期", u"制单日期", u"制单人", u"复核人", u"单据状态"};
    const int own = VrInfColumnCount();
    if (Index < own) return VrInfColumns(Index);
    return Index - own < 5 ? QString::fromUtf16(Captions[Index - own]) : QString();
}

Variant TDbAtomVrElement::Values(int Index) {
    const int own = VrInfColumnCount();
    if (Index < own) return VrInfValues(Index);
    switch (Index - own) {
    case 0:
        return Variant(GetModifiedTime());
    case 1:
        return Variant(Get_InputTime());
    case 2:
        return Variant(Get_InputerName());
    case 3: {
        const Ref<ILogItem> log = ListRecheckLog();
        return Variant(log ? log->Get_UserName() : QString());
    }
    case 4:
        return Variant(GetVrStatusTxt());
    default:
        return {};
    }
}

int TDbAtomVrElement::ColumnsPriority(int Index) {
    const int own = VrInfColumnCount();
    // The common columns share the priority -1; just the kind's own columns have one of their own.
    return Index < own ? VrInfColumnsPriority(Index) : -1;
}

uint32_t TDbAtomVrElement::ColumnStyle(int Index) {
    const int own = VrInfColumnCount();
    if (Index < own) return VrInfColumnsStyle(Index);
    // The first two common columns are the modified and the entry date; moving them in Columns
    // means changing this bound as well.
    return Index - own < 2 ? ecsDate : ecsText;
}

Variant TDbAtomVrElement::RichValue(int Index) {
    return Index < VrInfColumnCount() ? VrInfRichValues(Index) : Variant(QString());
}

QString TDbAtomVrElement::SearchColumns(int Index) {
    // The positions are shared with SearchColumnStyle and SearchValues, and the bound 11 below is
    // the number of entries. Adding a column means changing all of these together.
    static const char16_t* const Captions[] = {u"单据号",   u"公司名称", u"经办人",   u"内容",
                                               u"金额",     u"单据日期", u"单据类型", u"修改日期",
                                               u"制单日期", u"制单人",   u"单据状态"};
    return Index >= 0 && Index < 11 ? QString::fromUtf16(Captions[Index]) : QString();
}

uint32_t TDbAtomVrElement::SearchColumnStyle(int Index) {
    // Follows the captions of SearchColumns: 4 is the amount, and 5, 7 and 8 are the voucher,
    // modified and entry dates.
    switch (Index) {
    case 4:
        return ecsCurrency;
    case 5:
    case 7:
    case 8:
        return ecsDate;
    default:
        return ecsText;
    }
}

Variant TDbAtomVrElement::SearchValues(int Index) {
    switch (Index) {
    case 0:
        return Variant(GetSN());
    case 1:
    case 2:
    case 3:
    case 4:
        return Variant(SearchColumns(Index));
    case 5:
        return Variant(GetVrDate());
    case 6:
        return Variant(TypeName());
    case 7:
        return Variant(GetModifiedTime());
    case 8:
        return Variant(GetEstablishTime());
    case 9:
        return Variant(Get_InputerName());
    case 10:
        return Variant(VoucherStatusName(GetVrStatus()));
    default:
        return {};
    }
}

} // namespace kv
