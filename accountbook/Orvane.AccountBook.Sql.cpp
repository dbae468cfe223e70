// The company layer of the open account book: the user check, the login log and its
// validity, the identity check, vouchers with rights, approvals, and the objects of the
// element layers read on request.
#include "accountbook/Orvane.AccountBook.Sql.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/DataConn.Dbx.h"
#include "accountbook/Kv.Authority.h"
#include "accountbook/Sql.SessionRules.h"
#include "accountbook/Velm.AccountBook.Buff.h"
#include "accountbook/Velm.Power.h"
#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/EMBMD5.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/Velm.Prog.h"
#include "core/uCommFunc.h"
#include "core/velm.HoldMenu.h"

namespace kv {

namespace {

// Builds SQL text with TVelmSqlMaker and TColumns and runs it on FSqlDataConn, the connection
// these methods share. A login goes from FindUserIID through LoginUser to an account element;
// WriteLoginLog, QueryLoginValid and WriteLogoutLog then work on one row, found by
// FLoginData.LogInfo.UnquelIID, so that value must stay the same from login to logout. Objects of
// the element layers come from the makers in AccountBookSlots, and an empty slot gives null.
// Vouchers are reached by a path text given to QuerySyntaxObject, with or without a check of the
// user's right before it.
const QString AuditTbName = QStringLiteral("Audit");
const QString FlowTbName = QStringLiteral("CFlow");

// The object when its read answered 0; null otherwise and for no object. A read that raises
// (a row's read that failed) goes on; a list whose read answered a failure is null as none:
// the reply and attachment logs are only shown, and nothing is written from them.
template <class T> Ref<T> ReadOrNull(const Ref<T>& Obj) {
    // Only S_OK itself passes. S_FALSE is a success code by COM rules but gives null here, and so
    // does an object without ISynchronizationAble, because it has no read whose answer could be
    // asked.
    const Ref<ISynchronizationAble> sync = Supports<ISynchronizationAble>(Obj);
    if (!sync || sync->Synchronization(0, nullptr) != S_OK) return {};
    return Obj;
}

QString Where(const char* FdName, const QString& Literal) {
    // Literal must already be SQL text, made by StrToSql, GUIDToSql or IntToSql of the same
    // connection's dialect.
    return TVelmSqlMaker::WhereSql(QString::fromLatin1(FdName), Literal);
}

} // namespace

// ---- The user check

TGUID TOvAccountBookElement::FindUserIID(const QString& UserName, const QString& PassWord) {
    // A hosted book's server checked the password when it opened the session, and shows no
    // digest: the user is the session's.
    if (const Ref<IDbxSessionUser> hosted = Supports<IDbxSessionUser>(FSqlDataConn)) {
        // The password plays no part on this path. With a session of "Anna", the name "ANNA" gets
        // the session's GUID, and "Bob" gets GUID_NULL, which LoginUser reports like a wrong
        // password.
        if (hosted->SessionUserName().compare(UserName, Qt::CaseInsensitive) != 0) return GUID_NULL;
        return hosted->SessionUserIID();
    }
    // Only a local book reads the digest (a hosted session reads it as NULL).
    const TUnobserved localOnly;
    const TColumns c(FSqlDataConn, AuditTbName);
    // Both digests are made before the first query, so that the test after it can tell whether a
    // second query would ask anything new.
    const QString digest = MD5Str(PassWord);
    const QString oldForm = MD5StrOldForm(PassWord);
    // Name, digest and status are conditions of one query, so a disabled user with the right
    // password gives the same GUID_NULL as an unknown name.
    const auto find = [&](const QString& Digest) {
        const QStringList wheres{
            Where("UserName", c.M->StrToSql(UserName)),
            Where("MD5PassWrd", c.M->StrToSql(Digest)),
            UserStatusSql(TUserStatus::Enabled),
        };
        TSqlVar query{FSqlDataConn, TVelmSqlMaker::SelectOneRowSql(QStringLiteral("IID"), AuditTbName, wheres)};
        return query.Query_GUIDValue();
    };
    const TGUID found = find(digest);
    // The second query is skipped after a hit, and also when both forms give the same text, since
    // it would only repeat the first.
    if (found != GUID_NULL || oldForm == digest) return found;
    // A digest of the form books made before keep is accepted as it stands: every password
    // sharing its first bytes matches it, so it is never replaced by one that matched.
    const TGUID oldFormFound = find(oldForm);
    // The flag is set only when the first digest found nobody and the old form did, so a user
    // stored with the newer digest is not asked for a new password.
    if (oldFormFound != GUID_NULL) FOldFormPassword = true;
    return oldFormFound;
}

HRESULT TOvAccountBookElement::LoginUser(const QString& UserName, const QString& PassWord,
                                         Ref<IAccountElement>& Account) {
    // Cleared before the check, so that a caller whose call raises is not left holding the account
    // of an earlier login.
    Account.reset();
    // A check whose read failed raises: it is no wrong password.
    const TGUID userIID = FindUserIID(UserName, PassWord);
    if (userIID != GUID_NULL) Account = CreateAccountElement(userIID);
    // CreateAccountElement may itself answer null for a GUID that was found; that also ends as
    // S_FALSE.
    return Account ? S_OK : S_FALSE;
}

// ---- The login log

QString TOvAccountBookElement::AuditOnlineTimeSql(const TGUID& UserIID) {
    TColumns c(FSqlDataConn, AuditTbName);
    // NowFunc puts the dialect's time function into the statement, so the time comes from the
    // database's clock and not from this computer's.
    c.Add("LastOnLineTime", c.M->NowFunc());
    return c.Update(UserIID);
}

QString TOvAccountBookElement::OfflineLoginLogSql(const TGUID& LogIID) {
    TColumns c(FSqlDataConn, LoginLogTbName);
    // The row is marked and kept, not deleted. QueryLoginValid counts it by IID without looking at
    // Online, so closing a login does not change that answer.
    c.Bool("Online", false);
    c.Add("LastOnlineTime", c.M->NowFunc());
    return c.Update(LogIID);
}

QString TOvAccountBookElement::LoginLogInsertSql(IAccountElement* Account, const TGUID& IID, bool Online,
                                                 const char16_t* Action) {
    TLogInLogBuff buff{FSqlDataConn, {}};
    TVelmDataView::LoginLog& d = buff.Detail;
    // The caller chooses the GUID: a login passes the one its row is later found by, a logout
    // passes a fresh one.
    d.IID = IID;
    d.Computer_IID = GetLocalComputerIID();
    // At most 16 characters of the computer's name are stored: "ACCOUNTING-DESK-07" becomes
    // "ACCOUNTING-DESK-", and a shorter name stays whole.
    d.ComputerCode = GetLocalComputerName().left(16);
    d.UserIID = Account->IID();
    d.UserName = Account->Caption();
    d.Online = Online;
    d.Action = QString::fromUtf16(Action);
    // Without a running program object, Client keeps the value the buffer started with, and the
    // row is still written.
    if (IProgram* prog = GetProgram()) d.Client = prog->Get_TxtVersion();
    return buff.InsertSql();
}

HRESULT TOvAccountBookElement::WriteLoginLog(IAccountElement* Account) {
    if (!Account) return S_FALSE;
    try {
        // UnquelIID must be set before this call, because QueryLoginValid and WriteLogoutLog look
        // for the row under the same value.
        const QStringList sqls{LoginLogInsertSql(Account, FLoginData.LogInfo.UnquelIID, true, LoginLogAction),
                               AuditOnlineTimeSql(Account->IID())};
        // A batch the connection refuses without raising comes back as its own result code; only
        // an exception becomes E_FAIL.
        return FSqlDataConn->ExecuteBatchSql(FSqlDataConn->Get_SqlMaker()->JoinSqls(sqls));
    } catch (...) {
        // A log that cannot be written never stops the login.
        return E_FAIL;
    }
}

HRESULT TOvAccountBookElement::WriteLogoutLog() {
    // This pointer is borrowed from FLoginData and holds no reference, so the active account must
    // stay in place until the batch has been built and run.
    IAccountElement* account = FLoginData.ActiveAccountElement.get();
    if (!account) return S_FALSE;
    try {
        // The logout row gets its own random GUID, since the login's GUID stays with the row that
        // the second statement closes. Its Online is false from the start: it records an event and
        // is never closed later.
        const QStringList sqls{LoginLogInsertSql(account, CreateRandomGUID(), false, LogoutLogAction),
                               OfflineLoginLogSql(FLoginData.LogInfo.UnquelIID),
                               AuditOnlineTimeSql(account->IID())};
        return FSqlDataConn->ExecuteBatchSql(FSqlDataConn->Get_SqlMaker()->JoinSqls(sqls));
    } catch (...) {
        // As with the login, a logout goes on even when its log cannot be written.
        return E_FAIL;
    }
}

bool TOvAccountBookElement::QueryLoginValid() {
    const TColumns c(FSqlDataConn, LoginLogTbName);
    TSqlVar query{FSqlDataConn,
                  TVelmSqlMaker::SelectCntSql(QString::fromUtf16(LoginLogTbName),
                                              Where("IID", c.M->GUIDToSql(FLoginData.LogInfo.UnquelIID)))};
    // A count of 1 means the login still stands; once its row has been deleted the count is 0 and
    // the login is no longer valid.
    return query.Query_IntValue(0) > 0;
}

// ---- Identity and the context menu

bool TOvAccountBookElement::CheckAccountBookIID() {
    const QString dbValue = QStringLiteral("DbValue");
    const TColumns c(FSqlDataConn, dbValue);
    // AccountBookVersionRowIID only finds the row; the book's own GUID is the value in that row's
    // IIDValue column.
    TSqlVar query{FSqlDataConn,
                  TVelmSqlMaker::SelectValueSql(QStringLiteral("IIDValue"), dbValue,
                                                Where("IID", c.M->GUIDToSql(AccountBookVersionRowIID)))};
    return query.Query_GUIDValue() == IID();
}

QString TOvAccountBookElement::Get_UNC() {
    return FSqlDataConn ? FSqlDataConn->Get_UNC() : QString();
}

HRESULT TOvAccountBookElement::InitContextMenu(QList<QAction*>& Items, const TGUID&) {
    TMenuMaker maker;
    maker.Caption = QStringLiteral("设置为默认帐套(&D)...");
    // The item keeps the book alive: a menu may outlive the book's window.
    maker.OnClick = [self = Ref<TOvAccountBookElement>(this)](QObject* Sender) {
        self->SetDefaultAccountBook(Sender);
    };
    // The list is replaced, not extended: actions the caller had put in Items before the call are
    // no longer in it.
    Items = {maker.Build()};
    return S_OK;
}

// ---- Replies, approvals, relation-diagram rows, date ranges

Ref<IReplyLogItems> TOvAccountBookElement::GetReqReplyLogs(IInterface* Element) {
    const auto& slot = AccountBookSlots().NewReqReplyLogs;
    // Null stands for an empty slot as well as for a read that did not answer S_OK, so a caller
    // cannot tell the two apart.
    return slot ? ReadOrNull(slot(this, Element)) : nullptr;
}

Ref<IReplyLogItems> TOvAccountBookElement::GetAttachmentLogs(IInterface* Element) {
    const auto& slot = AccountBookSlots().NewAttachmentLogs;
    return slot ? ReadOrNull(slot(this, Element)) : nullptr;
}

Ref<IReplyLogItems> TOvAccountBookElement::GetVReplyLogs(IInterface* Element) {
    const auto& slot = AccountBookSlots().NewVReplyLogs;
    return slot ? ReadOrNull(slot(this, Element)) : nullptr;
}

Ref<IApprovalProcess> TOvAccountBookElement::GetApprovalProcess(const TGUID& VIID) {
    const auto& slot = AccountBookSlots().NewApprovalProcess;
    // LastApproval relies on this test: when its query finds no row it passes GUID_NULL, and the
    // answer is null without a second read.
    if (VIID == GUID_NULL || !slot) return {};
    return ReadOrNull(slot(this, VIID));
}

Ref<IApprovalProcess> TOvAccountBookElement::LastApproval(const QStringList& Wheres) {
    // Sorted newest first and cut to one row: of processes set up at 09:00 and 14:00, the VIID of
    // the later one is taken. If that process then fails to read, the answer is null; the older
    // one is not tried.
    TSqlVar query{FSqlDataConn,
                  TVelmSqlMaker::SelectTop1ValueSql(QStringLiteral("VIID"), FlowTbName,
                                                    QStringLiteral("EstablishTime Desc"), Wheres)};
    return GetApprovalProcess(query.Query_GUIDValue());
}

Ref<IApprovalProcess> TOvAccountBookElement::GetLastApprovalByPlaceFlow(const TGUID& VTypeIID,
                                                                        const TGUID& MainPlaceIID,
                                                                        const TGUID& SubPlaceIID,
                                                                        int FlowType) {
    const TColumns c(FSqlDataConn, FlowTbName);
    // Every argument adds a condition, even GUID_NULL or a FlowType of 0; neither means "any". To
    // leave a condition out, one of the narrower lookups below is called.
    return LastApproval(
        {Where("VTypeIID", c.M->GUIDToSql(VTypeIID)), Where("MainPlace_IID", c.M->GUIDToSql(MainPlaceIID)),
         Where("SubPlace_IID", c.M->GUIDToSql(SubPlaceIID)), Where("FlowType", c.M->IntToSql(FlowType))});
}

Ref<IApprovalProcess> TOvAccountBookElement::GetLastApprovalByMainFlow(const TGUID& VTypeIID,
                                                                       const TGUID& MainPlaceIID,
                                                                       int FlowType) {
    const TColumns c(FSqlDataConn, FlowTbName);
    // Without a condition on SubPlace_IID, the newest row may belong to any sub place of the main
    // place.
    return LastApproval({Where("VTypeIID", c.M->GUIDToSql(VTypeIID)),
                         Where("MainPlace_IID", c.M->GUIDToSql(MainPlaceIID)),
                         Where("FlowType", c.M->IntToSql(FlowType))});
}

Ref<IApprovalProcess> TOvAccountBookElement::GetLastApprovalByFlow(const TGUID& VTypeIID, int FlowType) {
    const TColumns c(FSqlDataConn, FlowTbName);
    return LastApproval(
        {Where("VTypeIID", c.M->GUIDToSql(VTypeIID)), Where("FlowType", c.M->IntToSql(FlowType))});
}

Ref<IApprovalProcess> TOvAccountBookElement::GetLastApprovalByPlace(const TGUID& VTypeIID,
                                                                    const TGUID& MainPlaceIID,
                                                                    const TGUID& SubPlaceIID) {
    const TColumns c(FSqlDataConn, FlowTbName);
    // Flow types are not told apart here, so the newest row of whichever type wins.
    return LastApproval({Where("VTypeIID", c.M->GUIDToSql(VTypeIID)),
                         Where("MainPlace_IID", c.M->GUIDToSql(MainPlaceIID)),
                         Where("SubPlace_IID", c.M->GUIDToSql(SubPlaceIID))});
}

Ref<IApprovalProcess> TOvAccountBookElement::GetLastApprovalByMain(const TGUID& VTypeIID,
                                                                   const TGUID& MainPlaceIID) {
    const TColumns c(FSqlDataConn, FlowTbName);
    return LastApproval(
        {Where("VTypeIID", c.M->GUIDToSql(VTypeIID)), Where("MainPlace_IID", c.M->GUIDToSql(MainPlaceIID))});
}

Ref<IApprovalProcess> TOvAccountBookElement::GetLastApproval(const TGUID& VTypeIID) {
    const TColumns c(FSqlDataConn, FlowTbName);
    // The widest lookup: places and flow type are both left open.
    return LastApproval({Where("VTypeIID", c.M->GUIDToSql(VTypeIID))});
}

Ref<IClueLine> TOvAccountBookElement::GetClueLine(const TGUID& IID) {
    const auto& slot = AccountBookSlots().NewClueLine;
    if (IID == GUID_NULL || !slot) return {};
    return ReadOrNull(slot(this, IID));
}

Ref<IInterface> TOvAccountBookElement::CreateDateRangeCollection(int Kind, IDateMarshalConvert* Convert,
                                                                 const TGUID& UnqueIID) {
    const auto& slot = AccountBookSlots().NewDateRangeCollection;
    // Kinds 0 to 7 are passed on; -1 and 8 give null without the maker being called.
    if (Kind < 0 || Kind > 7 || !slot) return {};
    // Unlike the lookups above, the collection is handed out as the maker returned it, with no
    // Synchronization call here.
    return slot(this, Kind, Convert, UnqueIID);
}

// ---- Vouchers

Ref<IInterface> TOvAccountBookElement::QueryVoucherElement(const TGUID& VTypeIID, const TGUID& VIID) {
    return GetVoucherElement(VTypeIID, VIID);
}

Ref<IInterface> TOvAccountBookElement::GetVoucherElement(const TGUID& VTypeIID, const TGUID& VIID) {
    // No right is asked on this way, so a call made here directly opens the voucher whatever the
    // user may see; the check lives in GetVoucherElementWithPower alone.
    return QuerySyntaxObject(Format(u"%s.items[%s]", {VTypeIID.ToString(), VIID.ToString()}));
}

Ref<IInterface> TOvAccountBookElement::GetVoucherElementWithPower(const TGUID& VTypeIID, const TGUID& VIID) {
    // The right is asked first, so that a refused user never reads the voucher.
    if (TPower{Ref<IAuthorityAccountBook>(this)}.HasAnyRight(VTypeIID))
        return GetVoucherElement(VTypeIID, VIID);
    // The model is needed only for the refusal text. Without one the name is empty and the page is
    // still made.
    const Ref<IDataBaseModel> model = Get_DataBaseModel();
    const QString name = model ? model->Get_VrName(VTypeIID) : QString();
    // The refusal is a view object and not null, so a caller cannot take a non-null answer as
    // proof that it holds the voucher.
    return TPower::CreateNoPowerView(name, Format(u"无权查看 %s 类型单据", {name}));
}

} // namespace kv
