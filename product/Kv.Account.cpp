// The user account: its statements, commands, menu, page and batch command; its list row, the
// user list with the new-account loop, and the registration of the user and login-log kinds.
#include "product/Kv.Account.h"

#include "accountbook/DataConn.Cause.h"
#include "accountbook/Kv.Authority.h"
#include "accountbook/Kv.Power.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/EMBMD5.h"
#include "core/Exception.h"
#include "core/Velm.HtmlMaker.h"
#include "core/Velm.Prog.h"
#include "core/velm.ECS.h"
#include "core/velm.Editor.h"
#include "core/velm.HoldMenu.h"
#include "core/velm.MsgBox.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "elements/Sql.AccountBook.SqlMaker.h"
#include "elements/Sql.OLE.h"
#include "product/Kv.LoginLog.h"

namespace kv {

namespace {

const QString AuditTbName = QStringLiteral("Audit");

// Puts Arg in place of the %s in Text and throws. Since it does not return, a guard can be one
// statement with no exit path of its own.
[[noreturn]] void Refuse(QStringView Text, const QString& Arg) {
    throw Exception(Format(Text, {Arg}));
}

// The parameter of a batch rights run: the rights text chosen once for every account.
class TPowerParam : public TLifeObject {
public:
    explicit TPowerParam(QString Xml) : PowerXML(std::move(Xml)) {}
    QString PowerXML;
};

} // namespace

// One set of hooks for the process, made on the first call. A hook may be empty, so the code here
// tests it before use: a command without its dialog stops early, and the menu leaves its item out.
TKvAccountSlots& KvAccountSlots() {
    static TKvAccountSlots Slots;
    return Slots;
}

// ---- The element ----

HRESULT TKvAccountElement::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    // FSilk is asked first, so where both could answer an interface, its answer wins; the base is
    // asked only when FSilk returns anything but S_OK.
    const HRESULT hr = FSilk.QueryInterface(static_cast<IViewElement*>(this), IID, Out);
    return hr == S_OK ? hr : TDbKeyRWFillAbleElement::QueryInterface(IID, Out);
}

void TKvAccountElement::AccountBookChanged(ISqlAccountBookElement* Book) {
    TDbKeyRWFillAbleElement::AccountBookChanged(Book);
    // Without a book the rights list from the earlier one is kept.
    if (!Book) return;
    // Filled in a local list and assigned at the end, so a call that fails halfway leaves
    // AuthorityElements empty and not half filled.
    TAuthorityElements items;
    if (Book->Get_AuthorityElements(items) != S_OK) items.clear();
    AuthorityElements = items;
}

// Says which commands the present status allows; the menu and RunStatusCommand both go by it.
// Status 0 gives rights, disable and delete, while -1 gives enable and delete, so enable and
// disable are never on offer together.
int TKvAccountElement::Get_ActionMask() {
    switch (Detail.Status) {
    case 0:
        return AccountActionRights | AccountActionDisable | AccountActionDelete;
    case AccountStatusDeleted:
        return 0;
    default: // -1, or a status that no statement of 0 or -1 reaches: the user is disabled
        return AccountActionEnable | AccountActionDelete;
    }
}

// Puts a column's value into the row. The status column alone is not stored as it comes: it is
// reduced to 0, -1 or AccountStatusOther, the values that Get_ActionMask and EnableSql tell apart.
void TKvAccountElement::Set_Value(int Index, const Variant& Value) {
    if (Index != AccountStatusColumn) {
        Detail.SetValue(Index, Value);
        return;
    }
    // The login's rule (UserStatusOf).
    switch (UserStatusOf(Value)) {
    case TUserStatus::Enabled:
        Detail.Status = 0;
        break;
    case TUserStatus::Disabled:
        Detail.Status = -1;
        break;
    case TUserStatus::Other:
        Detail.Status = AccountStatusOther;
        break;
    }
}

// Pairs the row with its connection; StoreRights gets the rights statement from the result.
TAccountBuff TKvAccountElement::AssignTo() {
    return TAccountBuff{Get_SqlDataConn(), Detail};
}

// Takes its columns from TAccountBuff, as the user list's statement does, so a single user and the
// list are read with the same columns.
QString TKvAccountElement::ReadSql() {
    return TBeCmdSqlMaker{Detail.IID, AuditTbName, Get_SqlDataConn()}.ReadSql(TAccountBuff::ColumnList());
}

QString TKvAccountElement::DirtySql() {
    return TBeCmdSqlMaker{Detail.IID, AuditTbName, Get_SqlDataConn()}.DirtySql(Detail.ModifiedTime);
}

QString TKvAccountElement::CountSql() {
    return TBeCmdSqlMaker{Detail.IID, AuditTbName, Get_SqlDataConn()}.ExistCountSql();
}

// Fetches just the modification time and status, for SaveNew to read back.
QString TKvAccountElement::SaveReadSql() {
    return TBeCmdSqlMaker{Detail.IID, AuditTbName, Get_SqlDataConn()}.ReadSql(u"ModifiedTime,Status"_qs);
}

QString TKvAccountElement::DeleteSql() {
    return TBeCmdSqlMaker{Detail.IID, AuditTbName, Get_SqlDataConn()}.DeleteSql();
}

namespace {

// Sets Status to To on the row of IID only where it still is as read: From, or for
// AccountStatusOther a status of another kind.
QString StatusChangeSql(ISqlDataConn* Conn, const TGUID& IID, int From, int To) {
    const Ref<ISqlMaker> m = Conn->Get_SqlMaker();
    // Any From besides 0 and -1 falls into the last kind, so the caller must pass
    // AccountStatusOther for it.
    const QString was = UserStatusSql(From == 0    ? TUserStatus::Enabled
                                      : From == -1 ? TUserStatus::Disabled
                                                   : TUserStatus::Other);
    // The old status is part of the condition. If another program has disabled the user already, a
    // change from 0 to -1 matches no row and overwrites nothing.
    const QString where = TVelmSqlMaker::buildAndWherSql({TVelmSqlMaker::WhereSql(u"IID"_qs, m->GUIDToSql(IID)), was});
    return TVelmSqlMaker::Build_updateSql(AuditTbName, {u"Status"_qs}, {m->IntToSql(To)}, where);
}

} // namespace

// Starts from 0 alone, in step with Get_ActionMask, which offers disabling only at status 0.
QString TKvAccountElement::DisableSql() {
    return StatusChangeSql(Get_SqlDataConn().get(), Detail.IID, 0, -1);
}

// Two starting points are possible: a user read as -1 must still be -1, and one read with a status
// of another kind must still be of that kind. Both end at 0.
QString TKvAccountElement::EnableSql() {
    return StatusChangeSql(Get_SqlDataConn().get(), Detail.IID, Detail.Status == -1 ? -1 : AccountStatusOther, 0);
}

// Matches by IID alone, whatever the status, so a disabled user can be given a new password too.
// The statement carries MD5Str of the password, not the text typed.
QString TKvAccountElement::ResetPasswordSql(const QString& Password) {
    const Ref<ISqlMaker> m = Get_SqlDataConn()->Get_SqlMaker();
    return TVelmSqlMaker::Build_updateSql(AuditTbName, {u"Md5PassWrd"_qs}, {m->StrToSql(MD5Str(Password))},
                                          TVelmSqlMaker::WhereSql(u"IID"_qs, m->GUIDToSql(Detail.IID)));
}

QString TKvAccountElement::WriteSql() {
    // Noted before the IID is drawn, because afterwards a new account looks the same as a stored
    // one.
    const bool drawn = Detail.IID == GUID_NULL;
    if (drawn) SetRandomUniqueIID();
    // During such a save FSave chooses among the guard, insert and update statements, so the count
    // query further down is not run.
    if (FSave.Saving()) {
        const TBeCmdSqlMaker row{Detail.IID, AuditTbName, Get_SqlDataConn()};
        return FSave.WriteSql(
            Get_SqlDataConn(), row,
            [&](const TRowSeen& Base) {
                // GuardSql works on a copy, which leaves row as it was.
                TBeCmdSqlMaker guard = row;
                return RowGuardSql(Base, [&](TDateTime Modified, const QString& Sign) { return guard.GuardSql(Modified, Sign); });
            },
            [this] { return InsertSql(); }, [this] { return UpdateSql(); });
    }
    // An IID drawn just now has no row yet, so counting would be a wasted query.
    if (drawn) return InsertSql();
    TSqlVar count{Get_SqlDataConn(), CountSql()};
    // The IID was there beforehand, so the table decides: a count of 0 inserts, a count of 1
    // updates.
    return count.Query_IntValue(0) <= 0 ? InsertSql() : UpdateSql();
}

// Lends FSave the element's own steps as functions. They run when FSave calls them, so the caption
// and the read-back statement reflect the element at that moment, not at the start of the save.
TSaveOutcome TKvAccountElement::SaveNew() {
    return FSave.SaveNew({Get_SqlDataConn(), [this] { return Synchronization(1, nullptr); },
                          [this] { return RefusedAtGuard(); }, [this] { return SaveReadSql(); },
                          [this] { return Caption(); }});
}

// Turns the stored rights text into a set through the book; null when the book does not offer
// IVelmAccountBookElement.
Ref<IAuthoritySet> TKvAccountElement::XMLToAuthorityRowSet() {
    const Ref<IVelmAccountBookElement> book = Supports<IVelmAccountBookElement>(Get_AccountBook());
    return book ? book->XmlToAuthoritySet(Detail.Authority_XML) : nullptr;
}

// Keeps the contact found last in IBuff and reuses it while its IID equals LinkMan_IID. A changed
// IID leads to a new lookup, and GUID_NULL drops the kept one without asking the book. A failed
// lookup is not remembered, so the next call asks again.
Ref<IInterface> TKvAccountElement::GetLinkManElement() {
    const Ref<IUniqueObject> kept = Supports<IUniqueObject>(IBuff);
    if (!kept || kept->IID() != Detail.LinkMan_IID) {
        const Ref<IOVAccountBookElement> book = Supports<IOVAccountBookElement>(Get_AccountBook());
        IBuff = book && Detail.LinkMan_IID != GUID_NULL ? book->QueryLinkManElement(Detail.LinkMan_IID) : nullptr;
    }
    return IBuff;
}

Ref<IObjAppendContext> TKvAccountElement::Class_AppendContext() {
    const auto& make = KvAccountSlots().NewAppendContext;
    return make ? make() : nullptr;
}

// ---- Rights ----

namespace {

// Asks the account's book, not the rights text in Detail, which is what is being administered. It
// is built anew for each question, so no answer outlasts a change of book.
TKvPower PowerOf(TKvAccountElement& Account) {
    return TKvPower{Supports<IAuthorityAccountBook>(Account.Get_AccountBook())};
}

} // namespace

// This and the next four share one signature, so that CheckCommand can take whichever the command
// needs as a member pointer.
bool TKvAccountElement::HasResetPasswordPower() { return PowerOf(*this).CanResetPassword(); }
bool TKvAccountElement::HasChangeRightsPower() { return PowerOf(*this).CanChangeAccountRights(); }
bool TKvAccountElement::HasDeletePower() { return PowerOf(*this).CanDeleteAccount(); }
bool TKvAccountElement::HasDisablePower() { return PowerOf(*this).CanDisableAccount(); }
bool TKvAccountElement::HasEnablePower() { return PowerOf(*this).CanEnableAccount(); }

// ---- Commands ----

void TKvAccountElement::CheckCommand(bool BuiltInRefused, bool (TKvAccountElement::*HasPower)(), const QString& Verb) {
    // The first check that fails throws, so its text is the one reported. An account without an
    // IID is stopped before anything else, since the statements find their row by it.
    if (Detail.IID == GUID_NULL) Refuse(u"索引ID为空%s", Caption());
    // The status commands pass true here. Changing rights and resetting a password pass false and
    // stay possible for a built-in account.
    if (BuiltInRefused && IsBuiltIn()) Refuse(u"系统内置数据%s", Caption());
    if (!(this->*HasPower)()) Refuse(u"无权限"_qs + Verb + u"%s"_qs, TypeName());
    if (!Get_SqlDataConn()->ConnectOK()) Refuse(u"账套连接失败,无法"_qs + Verb + u"%s"_qs, Caption());
}

// Writes the rights that the caller has already put into Detail.Authority_XML; Old is what stood
// there before. Every way out but success puts Old back, so the element does not show rights the
// row lacks. False means the statement raised; a refusal or a vanished row throws.
bool TKvAccountElement::StoreRights(const QString& Old) {
    // Checked before any statement runs: a built-in account whose new rights lack account
    // management goes back to Old and leaves the table untouched.
    if (IsBuiltIn() && !KeepsAccountManagement(Detail.Authority_XML)) {
        Detail.Authority_XML = Old;
        throw Exception(BuiltInKeepsManagementText(Caption()));
    }
    int changed = 0;
    try {
        changed = ExecuteRowChange(Get_SqlDataConn().get(), AssignTo().UpdateAuthoritySql(), u"调整权限"_qs);
    } catch (const Exception&) {
        Detail.Authority_XML = Old; // the row kept the old rights
        return false;
    }
    if (changed > 0) return true;
    // The user went meanwhile.
    Detail.Authority_XML = Old;
    // Reads the row again before throwing, so the views already show the true state when the
    // message appears.
    RefreshEvent();
    throw Exception(ChangedMeanwhileText(Caption(), u"调整权限"_qs));
}

HRESULT TKvAccountElement::ChangeRights() {
    const Ref<IInterface> self(static_cast<IViewElement*>(this)); // alive through the dialog
    return RunCaught(u"调整权限"_qs, false, [&]() -> HRESULT {
        CheckCommand(false, &TKvAccountElement::HasChangeRightsPower, u"调整权限"_qs);
        const auto& make = KvAccountSlots().NewChangePowerContext;
        const Ref<IObjEditContext> context = make ? make() : nullptr;
        if (!context) return S_FALSE;
        // Taken before the dialog opens, because the dialog edits this very element; after a
        // cancel the old text has to be put back.
        const QString old = Detail.Authority_XML;
        if (!TEditEngine::DoEditObj(self.get(), context)) {
            Detail.Authority_XML = old;
            return S_FALSE;
        }
        if (!StoreRights(old)) // the book refused
            throw Exception(WithFailureCause(WriteFailedText(u"调整权限"_qs), Get_SqlDataConn().get()));
        // Reached only once the row is written. With nothing in FSilk there is no view to bring up
        // to date.
        if (TSilkElement* silk = FSilk.Peek()) {
            silk->RefreshTeamsUI();
            LoadHtmlViews(silk, Content());
        }
        return S_OK;
    });
}

// The form for batch runs, with no dialog or message of its own. Refusals reach the caller as
// exceptions and a failed write as false, which the batch command turns into E_FAIL and S_FALSE.
bool TKvAccountElement::ChangeRightsTo(const QString& PowerXML) {
    CheckCommand(false, &TKvAccountElement::HasChangeRightsPower, u"调整权限"_qs);
    const QString old = Detail.Authority_XML;
    Detail.Authority_XML = PowerXML;
    if (!StoreRights(old)) return false;
    if (TSilkElement* silk = FSilk.Peek()) {
        silk->RefreshTeamsUI();
        LoadHtmlViews(silk, Content());
    }
    return true;
}

// True only when the new password was stored; a cancelled dialog and a failed write both come back
// as S_FALSE and so give false.
bool TKvAccountElement::ResetPassword() {
    const Ref<IInterface> self(static_cast<IViewElement*>(this));
    return RunCaught(u"重置中断"_qs, false, [&]() -> HRESULT {
               CheckCommand(false, &TKvAccountElement::HasResetPasswordPower, u"重置密码"_qs);
               const auto& dialog = KvAccountSlots().ResetPassDialog;
               QString password;
               if (!dialog || !dialog(password)) return S_FALSE;
               int affected = 0;
               HRESULT hr;
               try {
                   hr = Get_SqlDataConn()->ExecuteEffectSql(ResetPasswordSql(password), affected);
               } catch (const Exception&) {
                   // Turned into a failure code so that a raised error and a returned one end in
                   // the same message below.
                   hr = E_FAIL;
               }
               // A statement can succeed and still change nothing: if the user was deleted
               // meanwhile, affected is 0 and the reset is reported as failed.
               if (hr != S_OK || affected != 1) {
                   TMsgBox{u"重置密码"_qs, WithFailureCause(u"密码重置失败"_qs, Get_SqlDataConn().get())}.Error();
                   return S_FALSE;
               }
               TMsgBox{u"重置密码"_qs, u"密码重置成功"_qs}.Info();
               RefreshTeamsAndHtmlViews(FSilk.Peek());
               return S_OK;
           }) == S_OK;
}

struct TKvAccountElement::TStatusCommand {
    // Used on its own and as a part of the command's captions and messages, so it must read well
    // beside the account's name.
    QString Verb;   // "删除", "禁用", "启用"
    // The bit that Get_ActionMask must contain for the command to go ahead.
    int ActionBit;
    bool (TKvAccountElement::*HasPower)();
    // A method and not finished text, so the statement is built when the batch is asked for, from
    // the status the element has then.
    QString (TKvAccountElement::*Sql)();
    // Besides being the status to set, AccountStatusDeleted selects the deletion path: no reread
    // is set up, and the element leaves its lists.
    int NewStatus;
};

// Fills a TElementCommand with the steps of a deletion, disabling or enabling, then runs it. The
// steps capture Command and this function's surroundings by reference, which holds because Run is
// called before the function returns.
HRESULT TKvAccountElement::RunStatusCommand(const TStatusCommand& Command, bool Quiet) {
    const Ref<IInterface> self(static_cast<IViewElement*>(this)); // its teams may hold the last reference
    TElementCommand command;
    command.AbortCaption = Command.Verb + u"中断"_qs;
    command.IsSlience = Quiet;
    command.Guards = [&] {
        CheckCommand(true, Command.HasPower, Command.Verb);
        // The menu may be older than the status. Disabling a user already at -1 stops here, as the
        // mask then holds only enable and delete.
        if (!(Get_ActionMask() & Command.ActionBit)) Refuse(u"该账户%s不能"_qs + Command.Verb, Caption());
    };
    command.Question = [&] {
        return TCmdQuestion{Format(u"确认%s%s", {TypeName(), Command.Verb}),
                            Format(u"确认要%s%s\r\n", {Command.Verb, Caption()})};
    };
    command.DataConn = [this] { return Get_SqlDataConn(); };
    command.Batch = [&] { return (this->*Command.Sql)(); };
    // Brings the element in line with its row without reading it again, so the mask and the grey
    // list colour follow at once.
    command.Applied = [&] { Detail.Status = Command.NewStatus; };
    // A status statement matches the row only as read: none changed means another changed it.
    if (Command.NewStatus != AccountStatusDeleted) {
        command.Reread = [this] { RefreshEvent(); };
        command.Caption = Caption();
    }
    command.Refreshed = [&] {
        TSilkElement* silk = FSilk.Peek();
        // A deleted user has to disappear from the lists that show him; one enabled or disabled
        // stays and is only redrawn.
        if (Command.NewStatus == AccountStatusDeleted) {
            if (silk) silk->LeaveandRefreshTeamsView();
        } else {
            RefreshTeamsAndHtmlViews(silk);
        }
    };
    return command.Run();
}

// Allowed for enabled and disabled users alike. Once it has succeeded the mask is 0, so a second
// call is refused by the guards.
HRESULT TKvAccountElement::Delete(bool Quiet) {
    return RunStatusCommand({u"删除"_qs, AccountActionDelete, &TKvAccountElement::HasDeletePower,
                             &TKvAccountElement::DeleteSql, AccountStatusDeleted},
                            Quiet);
}

HRESULT TKvAccountElement::Disable(bool Quiet) {
    return RunStatusCommand({u"禁用"_qs, AccountActionDisable, &TKvAccountElement::HasDisablePower,
                             &TKvAccountElement::DisableSql, -1},
                            Quiet);
}

HRESULT TKvAccountElement::Enable(bool Quiet) {
    return RunStatusCommand({u"启用"_qs, AccountActionEnable, &TKvAccountElement::HasEnablePower,
                             &TKvAccountElement::EnableSql, 0},
                            Quiet);
}

void TKvAccountElement::RefreshEvent() {
    // No row (a read that fails raises): another program deleted the user meanwhile. He leaves
    // the lists that show him, as after a delete of one's own, and allows no command.
    if (Refresh() == S_FALSE) {
        Detail.Status = AccountStatusDeleted;
        if (TSilkElement* silk = FSilk.Peek()) silk->LeaveandRefreshTeamsView();
        return;
    }
    // The row was read, so the element stays in its lists and only what is on display is renewed.
    TSilkElement* silk = FSilk.Peek();
    if (!silk) return;
    silk->RefreshTeamsUI();
    LoadHtmlViews(silk, Content());
}

// Builds a table of one command, whose two functions run on different elements: the parameter
// check on the first selected one, the command itself on each account in turn. So "this" is the
// dialog's starting account in the check, but the account being changed in the command.
Ref<IActionsTarget> TKvAccountElement::BuildActionsTarget() {
    TCmdTargetBuilder builder;
    builder.AddLine(TCmdLine{
        BatchPowerCmdID, u"调整权限"_qs, 10, 10,
        [this](IInterface* Param, IProgressTaskCallback*) -> HRESULT {
            // Null or a parameter of another type gives S_FALSE, and the account is left alone.
            auto* param = dynamic_cast<TPowerParam*>(Param);
            if (!param) return S_FALSE;
            try {
                return ChangeRightsTo(param->PowerXML) ? S_OK : S_FALSE;
            } catch (const Exception&) {
                return E_FAIL; // a refused user is skipped without a word
            }
        },
        [this](IInterfaceList* Elements, Ref<IInterface>& Param) {
            const auto& make = KvAccountSlots().NewBatchPowerContext;
            const Ref<IBuffEditContext> context = make ? make() : nullptr;
            if (!context) return false;
            TBtChangPowerParam param;
            // A null list counts as an empty selection.
            for (int i = 0; Elements && i < Elements->Count(); ++i)
                param.ActList << Elements->Get(i);
            // The dialog opens with the rights of the first selected account as its starting
            // point.
            param.Account = this;
            param.PowerXML = Detail.Authority_XML;
            if (!TEditEngine::DoEditRec(&param, context)) return false;
            // Looks through the whole selection before the first account is written, so one
            // built-in account among many cancels the run at the start and not halfway. Elements
            // that are not accounts are passed over.
            if (!KeepsAccountManagement(param.PowerXML))
                for (const Ref<IInterface>& element : param.ActList)
                    if (auto* account = dynamic_cast<TKvAccountElement*>(element.get()); account && account->IsBuiltIn()) {
                        TMsgBox{u"调整权限"_qs, BuiltInKeepsManagementText(account->Caption())}.Error();
                        return false;
                    }
            p.PowerXML = param.PowerXML;
            Param = MakeRef<TPowerParam>(p.PowerXML);
            return true;
        }});
    return builder.Build();
}

// ---- Views ----

HRESULT TKvAccountElement::InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) {
    const Ref<TKvAccountElement> self(this); // the items keep the element alive
    // Read once while the menu is built. The status may change before a click, which is why
    // RunStatusCommand tests the mask again.
    const int mask = Get_ActionMask();
    // Run is captured by copy, since the item is clicked long after this function and its locals
    // are gone.
    const auto item = [&](const QString& Caption, std::function<void()> Run, bool Enabled = true) {
        TMenuMaker maker{Caption, [self, Run](QObject*) { Run(); }};
        maker.Enabled = Enabled;
        Items.append(maker.Build());
    };
    item(u"刷新(&R)"_qs, [self] { self->RefreshEvent(); });
    Items.append(NewSeparatorItem());
    // Without the dialog hook the item is missing; with the hook but without the rights bit it is
    // shown disabled.
    if (KvAccountSlots().NewChangePowerContext)
        item(
            u"更改用户权限(&M)"_qs, [self] { self->ChangeRights(); }, mask & AccountActionRights);
    // Left out altogether, not greyed, when the hook or the right to reset is missing.
    if (KvAccountSlots().ResetPassDialog && HasResetPasswordPower())
        item(u"重置用户密码(&R)"_qs, [self] { self->ResetPassword(); });
    // Shares its access key with the disable item further down, which is no clash because the mask
    // never holds both bits.
    if (mask & AccountActionEnable) item(u"启用(&S)"_qs, [self] { self->Enable(false); });
    Items.append(NewSeparatorItem());
    // Only a menu opened from a list row offers deletion.
    if (UIGUID == IPriorityListItem::InterfaceIID)
        item(
            u"删除(&D)"_qs, [self] { self->Delete(false); }, mask & AccountActionDelete);
    if (mask & AccountActionDisable) item(u"禁用(&S)"_qs, [self] { self->Disable(false); });
    return S_OK;
}

int TKvAccountElement::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker bar;
    bar.AddText(Detail.UserName);
    if (PowerOf(*this).CanViewLoginLog()) {
        const Ref<ISqlAccountBookElement> book = Get_AccountBook();
        // The link holds references to the book and the account, so both are still there when it
        // is followed, even if the page has let them go.
        const Ref<IElement> self(static_cast<IViewElement*>(this));
        bar.AddLink(MakeLink(u"登录日志"_qs, [book, self]() -> Ref<IInterface> {
            // The log is created each time the link is followed. The returned Ref takes its own
            // reference before the temporary one ends.
            return Ref<IInterface>(static_cast<IViewElement2*>(NewAccountLoginLog(book.get(), self).get()));
        }));
    }
    return bar.BuildTo(Navlinks);
}

QString TKvAccountElement::Content() {
    IProgram* prog = GetProgram();
    // Without a program object the template is empty, and so is the page.
    const QString page = prog ? prog->LoadResText(u"Account"_qs) : QString();
    // Plain text, so it is escaped. A contact's link replaces it below and is not escaped, being
    // markup already.
    QString linkMan = Detail.NikeName.toHtmlEscaped();
    if (Detail.LinkMan_IID != GUID_NULL)
        if (const Ref<IHrefElement> href = Supports<IHrefElement>(GetLinkManElement())) linkMan = href->Get_HrefText();
    QString rights;
    // A failed call may have left part of its text behind; clearing it keeps broken markup off the
    // page.
    if (const Ref<IHtmlAble> html = Supports<IHtmlAble>(XMLToAuthorityRowSet()))
        if (html->HtmlValue(nullptr, rights) != S_OK) rights.clear();
    // The template's placeholders are filled by position: user name, contact, rights.
    return Format(page, {Detail.UserName.toHtmlEscaped(), linkMan, rights});
}

// ---- The list row ----

namespace {

// What one column of the user list looks like; its position in the table below is the index that
// Values answers for.
struct TAccountColumn {
    const char16_t* Caption;
    // The accumulated online time has -1, the same value ColumnsPriority returns for an index
    // outside the table.
    int Priority;
    uint32_t Style;
};

// The order must match the cases in Values: a column inserted here without moving those cases
// would show its neighbour's data.
constexpr TAccountColumn AccountColumns[7] = {
    {u"用户名", 0, ecsText},     {u"使用者姓名", 0, ecsText},   {u"是否在线", 0, ecsBoolean},
    {u"最后在线时间", 0, ecsText}, {u"累计在线时长", -1, ecsText | ecsAlignRight},
    {u"建立日期", 0, ecsText},   {u"修改日期", 0, ecsText},
};

// Guards the array accesses: 0 to 6 are columns, while 7 gets an empty caption, priority -1 and
// plain text style. The bound has to follow the size of the table.
bool IsAccountColumn(int Index) { return Index >= 0 && Index < 7; }

} // namespace

QString TAdvMD5AccountElement::Columns(int Index) {
    return IsAccountColumn(Index) ? QString::fromUtf16(AccountColumns[Index].Caption) : QString();
}

int TAdvMD5AccountElement::ColumnsPriority(int Index) {
    return IsAccountColumn(Index) ? AccountColumns[Index].Priority : -1;
}

uint32_t TAdvMD5AccountElement::ColumnStyle(int Index) {
    const uint32_t style = IsAccountColumn(Index) ? AccountColumns[Index].Style : ecsText;
    // Grey is added to the column's own style, so the right-aligned column stays right-aligned for
    // a disabled user.
    return Detail.Status != 0 ? style | ecsColorGray : style;
}

Variant TAdvMD5AccountElement::Values(int Index) {
    switch (Index) {
    case 0:
        return Variant(Detail.UserName);
    case 1:
        return Variant(Detail.NikeName);
    case 2: {
        // The user this program is logged in as is online.
        const Ref<IAuthorityAccountBook> book = Supports<IAuthorityAccountBook>(Get_AccountBook());
        // With no book or nobody logged in active is null, and the column shows false.
        const Ref<IAccountElement> active = book ? book->Get_ActiveAccountElement() : Ref<IAccountElement>();
        return Variant(active && active->IID() == IID());
    }
    case 5:
        return Variant(Detail.EstablishTime);
    case 6:
        return Variant(Detail.ModifiedTime);
    // Columns 3 and 4 have captions but no data here, so they show empty text, as does an index
    // outside the table.
    default:
        return Variant(QString());
    }
}

// ---- The lists ----

bool TMD5AccountCollection::HasNewPower() {
    return TKvPower{Supports<IAuthorityAccountBook>(Get_AccountBook())}.CanNewAccount();
}

// Creates accounts through TOLE, which is told by JoinSaved what to do with the saved ones. An
// empty result means that no account was added, and the caller gets null.
Ref<IInterface> TMD5AccountCollection::DoNew() {
    const QList<Ref<IInterface>> added = TOLE{Get_AccountBook()}.NewElements<TAdvMD5AccountElement>({}, JoinSaved());
    if (added.isEmpty()) return {};
    DisActiveWindowRoute(Get_AccountBook().get());
    return EnteredResult(added);
}

// The address names the folder group by AccountFoldersIID first, then this list by its own IID.
QString TAllMD5Account::Href() {
    return Format(u"%s.folders[%s]", {AccountFoldersIID.ToString(), IID().ToString()});
}

QString TAllMD5Account::Get_HrefText() {
    return THrefHtmlMaker{Hint(), Href(), Caption()}.LinkHtml();
}

QString TAllMD5Account::ReadSql() {
    // A user whose status no statement of 0 or -1 reaches shows too, as disabled, so that
    // "启用" can mend him.
    return TVelmSqlMaker::SelectRowSql(
        TAccountBuff::ColumnList(), AuditTbName, u"EstablishTime asc"_qs,
        TVelmSqlMaker::buildOrWherSql({UserStatusSql(TUserStatus::Enabled), UserStatusSql(TUserStatus::Disabled),
                                       UserStatusSql(TUserStatus::Other)}));
}

// Gives each of the two kinds a function that makes its manager. The functions capture nothing and
// create a new manager at every call, with the book set before the object is handed out.
void RegisterAccountKinds() {
    TKvBookKind accounts;
    accounts.NewManager = [](IKvAccountBookElement* Book) {
        const Ref<TAllMD5Account> list = MakeRef<TAllMD5Account>();
        list->Set_AccountBook(Book);
        return Ref<IInterface>(static_cast<ICollection*>(list.get()));
    };
    RegisterKvBookKind(AllMD5AccountIID, std::move(accounts));
    // A second record, because the first was moved into its registration and must not be relied on
    // afterwards.
    TKvBookKind logs;
    logs.NewManager = [](IKvAccountBookElement* Book) {
        const Ref<TKvLoginManager> manager = MakeRef<TKvLoginManager>();
        manager->Set_AccountBook(Book);
        return Ref<IInterface>(static_cast<IHrefElement*>(manager.get()));
    };
    RegisterKvBookKind(LoginLogKindIID, std::move(logs));
}

} // namespace kv
