// The idle jobs of a login (online status, password hint, background upgrade check) and of
// the main window (refreshing the shown and the focused elements).
#include "product/Velm.IdleAdviseSink.h"
#include "product/Velm.IdlNotic.h"

#include "accountbook/DataConn.h"
#include "accountbook/Velm.AccountBook.h"
#include "accountbook/velm.DbxWait.h"
#include "core/SysUtils.h"
#include "core/Velm.Prog.h"
#include "core/Velm.WebConn.h"
#include "core/Velm.upgradeAPI.ov.h"
#include "core/velm.Notify.h"
#include "core/velm.XMLWriter.h"
#include "elements/Sql.DBElement.h"

#include <QDir>
#include <QFile>

namespace kv {

// ---- TIdleUpdateOnlineStatus

int TIdleUpdateOnlineStatus::DoStep(int step) {
    if (step < 0) return -1;
    // Its call runs on a thread of its own (KeepAlive); the rest is read here.
    const TDbxUnaskedCalls unasked;
    Ref<ISqlAccountBookElement> book = Supports<ISqlAccountBookElement>(Controller());
    // A controller that is no SQL account book ends the job; a missing or locked connection only
    // skips this turn.
    if (!book) return -1;
    Ref<ISqlDataConn> conn = book->Get_SqlDataConn();
    if (conn && !conn->Get_Locked()) conn->KeepAlive(60000);
    return 1;
}

// ---- TIdleSmartHelp

TIdleSmartHelp::TIdleSmartHelp(IInterface* Account, int Delay, bool AutoClose)
    : TIdleAdviseSink(Account), FDelay(uint32_t(Delay < 0 ? 60000 + 60000 * Random(5) : Delay)),
      FAutoClose(AutoClose) {}

// Steps 4 to 6 share the last caption, although step 6 can last an hour.
QString TIdleSmartHelp::Get_StepCaption() {
    switch (CurrStep()) {
    case 0:
    case 1:
        return QStringLiteral("设置时延");
    case 2:
        return QStringLiteral("检查是否有默认帐套信息");
    case 3:
        return QStringLiteral("检查登录用户名是否需要更改密码");
    default:
        return QStringLiteral("退出");
    }
}

// Waits, checks the password once and then either ends or starts again after an hour. Returning
// the current step number means trying it again on a later turn.
int TIdleSmartHelp::DoStep(int step) {
    const TDbxUnaskedCalls unasked;
    const uint32_t now = GetTickCount();
    switch (step) {
    case 0:
        FSleepTickCount = now;
        ncnt = FDelay;
        return 1;
    case 1:
        // The unsigned difference gives the elapsed time even when the tick counter has wrapped
        // since step 0.
        return now - FSleepTickCount > ncnt ? 2 : 1;
    case 2:
        // Stays at this step until the controller answers as an account.
        return Supports<IAccountElement>(Controller()) ? 3 : 2;
    case 3: {
        Ref<IAccountElement> account = Supports<IAccountElement>(Controller());
        QString reserved;
        // The notice is posted only when Get_Reserved answers true; the text it fills in becomes
        // the middle of the message.
        if (account && account->Get_Reserved(reserved)) {
            TMSNMSG msg;
            msg.Flag = 3;
            msg.Title = QStringLiteral("Orvane消息: 密码安全提醒");
            msg.Content = Format(u"尊敬的 %s :\r\n\r\n您%s \r\n为保障您系统安全,请及时修改密码",
                                 {account->Get_NikeName(), reserved});
            msg.ActionCnt = 1;
            msg.Action[0].Title = QStringLiteral("更改密码");
            // The captured reference keeps the account alive for a click that comes after the job
            // has ended.
            msg.Action[0].Event = [account] { account->ChangePassword(); };
            TNotifyCenter::Add(msg);
        }
        return 4;
    }
    case 4:
        FLastTickCount = now;
        return 5;
    case 5:
        return 6;
    case 6:
        if (FAutoClose) return -1;
        // 3600000 ms is one hour. Going back to 0 also waits out the delay again, so with a delay
        // of 60000 the next check comes about 61 minutes after this one.
        return now - FLastTickCount > 3600000 ? 0 : 6;
    default:
        return -1;
    }
}

// ---- TIdleUpgrade

TIdleUpgrade::TIdleUpgrade(IProgram* Prog) : TIdleAdviseSink(Prog) {}

// Gives a plain pointer without taking a reference, and null when the controller is no program;
// DoStep tests that before the other methods use it.
IProgram* TIdleUpgrade::Program() const {
    return dynamic_cast<IProgram*>(Controller());
}

QString TIdleUpgrade::Get_StepCaption() {
    switch (CurrStep()) {
    case 0:
        return QStringLiteral("检查是否后台升级");
    case 1:
        return QStringLiteral("检查网络状况");
    case 2:
        return QStringLiteral("发送升级信息");
    case 3:
        return QStringLiteral("联网检查升级信息");
    case 4:
        return QStringLiteral("升级信息检查完毕");
    default:
        return QStringLiteral("退出");
    }
}

// The usual path is 0, 1, 2, 3, 4 and then 5 for an upgrade offer or 6 for a note on the current
// version. Steps 1 and 3 repeat while they wait.
int TIdleUpgrade::DoStep(int step) {
    const TDbxUnaskedCalls unasked;
    IProgram* prog = Program();
    if (!prog) return -1;
    switch (step) {
    case 0:
        return prog->Get_Option()->Get_BackUpgrade() ? 1 : -1;
    case 1:
    case 2: {
        // Without a configured service there is nobody to ask, and a plain-HTTP one elsewhere
        // is not believed (its reply reaches the other computers of the book): the check ends.
        const QString service = MakerWebURL(BackQueryUpgradePath);
        if (!IsTrustedServiceURL(service)) return -1;
        // Step 1 repeats until the service can be reached; only then does step 2 send the request.
        if (step == 1) return CheckOnlineFor(service) ? 2 : 1;
        Send();
        return 3;
    }
    case 3:
        // The success flag is tested first, because a finished good reply has also cleared the
        // running flag. With neither flag set the request has failed, and step 2 sends it again.
        if (bGetVersionInformation) {
            WriteUpgradeFile();
            return 4;
        }
        return bGetVersionRunIng ? 3 : 2;
    case 4:
        // A program older than the reported version shares the information with the account book
        // before the user is told.
        if (prog->Get_VersionNum() < VersionInformation.VersionNum) {
            ShareWithAccountBook();
            return 5;
        }
        // The note on what is new is shown only for a version not yet notified. With 3.2 running
        // and reported, a notified version of 3.1 leads to step 6, while 3.2 ends the job.
        return prog->Get_Option()->Get_NotifiedVersion() >= VersionInformation.VersionNum ? -1 : 6;
    case 5:
        PostNotice(QStringLiteral("升级") + VersionInformation.VersionTxt, true);
        return -1;
    case 6:
        PostNotice(QStringLiteral("升级了什么?") + VersionInformation.VersionTxt, false);
        return -1;
    default:
        return -1;
    }
}

void TIdleUpgrade::Send() {
    IProgram* prog = Program();
    // Both flags are set before the post starts, so that even a very quick reply is not
    // overwritten by them.
    bGetVersionInformation = false;
    bGetVersionRunIng = true;
    TWebConn conn;
    conn.URL = MakerWebURL(BackQueryUpgradePath);
    conn.Data = FormBody({{u"ProgramIID", prog->Get_ProgramIID().ToString()},
                          {u"ProgramVersion", prog->Get_TxtVersion()},
                          {u"ComputerHashCode", QString::number(ComputerHashCode())}});
    // The reply may come after logout: the handler keeps the job alive until then.
    Ref<TIdleUpgrade> self(this);
    TWebConn::AsynPost(conn, GUID_NULL, [self](TXMLHTTPRequest* request, const TGUID&) {
        if (request && request->IsOK())
            if (Ref<TXMLDOMDocument> doc = request->ResponseXML()) {
                try {
                    if (self->VersionInformation.LoadFromXml(doc->Node())) {
                        // The XML text is stored before the success flag is raised, since step 3
                        // writes it to the file as soon as it sees the flag.
                        self->upgradeXML = TVersionInformation::VersionNode(doc->Node()).Xml();
                        self->bGetVersionInformation = true;
                    }
                } catch (const Exception&) {
                    // a reply whose values do not parse counts as no information
                }
            }
        // Reached after a failed request, an empty document or unusable values as well; without it
        // step 3 would wait for ever.
        self->bGetVersionRunIng = false;
    });
}

void TIdleUpgrade::WriteUpgradeFile() {
    QFile file(QDir(Program()->Get_DataPath()).filePath(QStringLiteral("upgrade.xml")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return; // a read-only folder
    QString text = upgradeXML;
    // Line ends are first reduced to a bare LF, so that adding CR LF below does not double the CR:
    // "a\r\nb" is written as "a\r\nb\r\n".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The file starts with the UTF-8 byte order mark.
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    file.write(bytes);
}

// Stores the reply in the active account book under the program's GUID. Without a window, an SQL
// book, an unlocked connection or the field it does nothing, and the upgrade notice still follows.
void TIdleUpgrade::ShareWithAccountBook() {
    IProgram* prog = Program();
    Ref<IAccountBookWindow> window = prog->GetAccountBookWindow();
    if (!window) return;
    Ref<ISqlAccountBookElement> book =
        Supports<ISqlAccountBookElement>(window->Get_ActiveAccountBookElement());
    if (!book) return;
    Ref<ISqlDataConn> conn = book->Get_SqlDataConn();
    if (!conn || conn->Get_Locked()) return;
    Ref<IVarField> field = book->GetVarFieldEx(prog->Get_ProgramIID(), prog->Get_ProgramName(), true);
    if (!field) return;
    Ref<TXMLDOMDocument> doc = MakeRef<TXMLDOMDocument>();
    // A stored value that is no XML, or has no readable version number, falls through and is
    // overwritten.
    if (doc->LoadXml(field->Get_XmlValue())) {
        TXMLNode stored = doc->Node().SelectSingleNode(QStringLiteral("//Version/@VersionNum"));
        if (!stored.IsNull()) {
            double number = 0;
            const bool parsed = TryStrToFloat(stored.NodeValue().ToString(), number);
            // The number is turned into the fixed-point type first, so the comparison is exact.
            // Only an equal version skips the write; a lower or higher one is replaced.
            if (parsed && Currency::FromDouble(number) == VersionInformation.VersionNum) return;
        }
    }
    field->Set_XmlValue(upgradeXML);
}

void TIdleUpgrade::PostNotice(const QString& Title, bool WithUpgrade) {
    TMSNMSG msg;
    msg.Flag = 0;
    msg.Title = Title;
    msg.Content = VersionInformation.Description;
    msg.ContentURL = VersionInformation.DescHtmlUrl;
    if (WithUpgrade)
        msg.Event = [] {
            // The program is looked up at the time of the click rather than captured, so the
            // handler holds no pointer that could have gone stale.
            if (IProgram* prog = GetProgram()) prog->DoUpgrade();
        };
    const Currency version = VersionInformation.VersionNum;
    // This callback records the version as notified, which step 4 compares on a later run. It
    // captures a copy of the number and so does not depend on the job.
    TNotifyCenter::Add(msg, [version] {
        if (IProgram* prog = GetProgram()) prog->Get_Option()->Set_NotifiedVersion(version);
    });
}

// ---- the main window's jobs

namespace {

// The element shows data of an account book whose connection is up and idle, and that data
// changed since it was read; Sync is then the element's reading face.
bool IsDirtyOnIdleBook(IInterface* element, Ref<ISynchronizationAble>& Sync) {
    // Sync is set even when the answer is false, so callers use it only after true.
    Sync = Supports<ISynchronizationAble>(element);
    Ref<IAccountBookSyntax> syntax = Supports<IAccountBookSyntax>(element);
    if (!Sync || !syntax) return false;
    Ref<ISqlDataConn> conn = syntax->Get_AccountBook()->Get_SqlDataConn();
    // The order matters: the dirty query comes last, so it is made only over a connection that is
    // up and not locked.
    return conn && conn->ConnectOK() && !conn->Get_Locked() && Sync->QueryIsDirty();
}

} // namespace

int TViewWindow_ViewElement_IdleAdviseSink_AD::DoStep(int step) {
    const TDbxUnaskedCalls unasked;
    if (step < 0) return -1;
    try {
        Ref<IViewWindow> window = Supports<IViewWindow>(Controller());
        // Without a window or a route nothing is refreshed, but the job stays and looks again on a
        // later turn.
        Ref<IRoute> route = window ? window->Get_Route() : Ref<IRoute>();
        Ref<ISynchronizationAble> sync;
        // The whole window is refreshed, not just the element, so the view is redrawn from the new
        // data.
        if (route && IsDirtyOnIdleBook(route->Current().get(), sync)) window->RefreshView();
    } catch (const std::exception&) {
        // the view is refreshed on a later turn or by the user
    }
    return 0;
}

// Handles one focused element per turn and then moves on, which spreads the reading over many idle
// turns.
int TViewWindow_FocuseElements_IdleAdviseSink_AD::DoStep(int step) {
    const TDbxUnaskedCalls unasked;
    if (step < 0) return -1;
    Ref<IViewWindow> window = Supports<IViewWindow>(Controller());
    Ref<IRoute> route = window ? window->Get_FocusElements() : Ref<IRoute>();
    if (!route) return 0;
    Ref<ISynchronizationAble> sync;
    if (IsDirtyOnIdleBook(route->Current().get(), sync)) sync->Synchronization(0, nullptr);
    // The move happens whether or not the element was dirty. It walks backwards and jumps from the
    // first to the last, so three elements are visited as 3, 2, 1, 3.
    if (route->IsFirst())
        route->GoLast();
    else
        route->Back(1, true);
    return 0;
}

// ---- registration

void RegisterIdleAdviseSinks() {
    // Fills the slots through which the account-book layer creates these jobs without knowing
    // their classes; this must run before a slot is used.
    TAccountBookSlots& Slots = AccountBookSlots();
    Slots.NewIdleUpdateOnlineStatus = [](IVelmAccountBookElement* Book) {
        return Ref<IIdleAdviseSink>(MakeRef<TIdleUpdateOnlineStatus>(Book));
    };
    Slots.NewIdleSmartHelp = [](IAccountElement* Account, int Delay, bool AutoClose) {
        return Ref<IIdleAdviseSink>(MakeRef<TIdleSmartHelp>(Account, Delay, AutoClose));
    };
    Slots.NewIdleCompanyHelp = [](IElement* MyCompany, int Delay) {
        return Ref<IIdleAdviseSink>(MakeRef<TIdleCompanyHelp>(MyCompany, Delay));
    };
    Slots.NewIdleUpgrade = [](IProgram* Prog) { return Ref<IIdleAdviseSink>(MakeRef<TIdleUpgrade>(Prog)); };
}

} // namespace kv
