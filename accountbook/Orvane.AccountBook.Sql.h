// The company layer of the open account book: the user check by the MD5 of the password, the
// login log (one row per login, closed at logout, and one row per logout), the validity of a
// login, the book's identity check, vouchers opened with or without the user's rights, the
// newest approval process of a kind, and the lists and rows that the element layers make for
// it. User text reaches SQL only as the dialect's literals.
#pragma once

#include "accountbook/Sql.AccountBook.h"

#include <QStringList>

namespace kv {

// The Action texts of the login log.
inline constexpr char16_t LoginLogAction[] = u"登陆成功";
inline constexpr char16_t LogoutLogAction[] = u"注销登录";

// The product's account book derives from this class; it makes the account element of a
// user, the link man and the database model.
// Invariants:
//  1. LoginUser answers 1 with no account alike for an unknown user, a wrong password and a
//     user whose status is not 0; E_FAIL only when the check itself failed. The answer never
//     tells which.
//  2. A login has one LLoginLog row, whose IID is Get_LogIID, Online from Login on; Logout
//     closes it and adds a row of its own in one batch: both or neither.
//  3. The lookups that read (replies, approvals, relation-diagram rows) answer an object only
//     when its read answered 0.
class TOvAccountBookElement : public TSqlAccountBookElement,
                              public virtual IOVAccountBookElement,
                              public virtual IContextMenuAble {
public:
    // The user with that name (compared without regard to case), whose stored digest is the
    // MD5 of the password as typed, or its old form (MD5StrOldForm, then OldFormPassword is
    // set and the digest stays as stored), and whose status is 0; GUID_NULL when there is
    // none. Raises what the connection raises.
    virtual TGUID FindUserIID(const QString& UserName, const QString& PassWord);
    // Whether the logged-in user's password matched only its digest of the old form, here or,
    // on a hosted book, on the server (told by the driver through SetOldFormPassword): the
    // user is asked to set a new one.
    bool OldFormPassword() const { return FOldFormPassword; }
    void SetOldFormPassword() { FOldFormPassword = true; }

    // IContextMenuAble: one item, "设置为默认帐套(&D)...", that runs SetDefaultAccountBook; 0.
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;

    // ISimpleAccountBookElement
    // Whether the book's version row holds this element's GUID in IIDValue (a missing row or
    // value counts as GUID_NULL). Raises what the connection raises.
    bool CheckAccountBookIID() override;
    // The data connection's address; empty before it is bound.
    QString Get_UNC() override;

    // IVelmAccountBookElement
    HRESULT LoginUser(const QString& UserName, const QString& PassWord,
                      Ref<IAccountElement>& Account) override;
    // Whether the login's row is still in LLoginLog. Raises what the connection raises.
    bool QueryLoginValid() override;

    // IOVAccountBookElement
    Ref<IReplyLogItems> GetReqReplyLogs(IInterface* Element) override;
    Ref<IReplyLogItems> GetAttachmentLogs(IInterface* Element) override;
    Ref<IReplyLogItems> GetVReplyLogs(IInterface* Element) override;
    // Null for GUID_NULL without a read.
    Ref<IApprovalProcess> GetApprovalProcess(const TGUID& VIID) override;
    // The approval process of the newest CFlow row matching the arguments; null when none.
    // Raise what the connection raises.
    Ref<IApprovalProcess> GetLastApprovalByPlaceFlow(const TGUID& VTypeIID, const TGUID& MainPlaceIID,
                                                     const TGUID& SubPlaceIID, int FlowType) override;
    Ref<IApprovalProcess> GetLastApprovalByMainFlow(const TGUID& VTypeIID, const TGUID& MainPlaceIID,
                                                    int FlowType) override;
    Ref<IApprovalProcess> GetLastApprovalByFlow(const TGUID& VTypeIID, int FlowType) override;
    Ref<IApprovalProcess> GetLastApprovalByPlace(const TGUID& VTypeIID, const TGUID& MainPlaceIID,
                                                 const TGUID& SubPlaceIID) override;
    Ref<IApprovalProcess> GetLastApprovalByMain(const TGUID& VTypeIID, const TGUID& MainPlaceIID) override;
    Ref<IApprovalProcess> GetLastApproval(const TGUID& VTypeIID) override;
    // Null for GUID_NULL without a read.
    Ref<IClueLine> GetClueLine(const TGUID& IID) override;
    Ref<IInterface> QueryVoucherElement(const TGUID& VTypeIID, const TGUID& VIID) override;
    // The path "{type}.items[{voucher}]" resolved by the login's resolver.
    Ref<IInterface> GetVoucherElement(const TGUID& VTypeIID, const TGUID& VIID) override;
    // Without any right of the logged-in user on the kind (or without a logged-in user): a
    // refusal page titled with the kind's name from the database model, the voucher unread.
    Ref<IInterface> GetVoucherElementWithPower(const TGUID& VTypeIID, const TGUID& VIID) override;
    bool Get_Reserved1(const TGUID&, QString&) override { return false; }
    bool Get_Reserved2(const TGUID&, QString&) override { return false; }
    Ref<IInterface> CreateDateRangeCollection(int Kind, IDateMarshalConvert* Convert,
                                              const TGUID& UnqueIID) override;

protected:
    // The account element of a user, read; null for GUID_NULL or when no user has the GUID.
    virtual Ref<IAccountElement> CreateAccountElement(const TGUID& UserIID) = 0;
    // The login row and the user's last-online time, as one batch; 1 without an account.
    // E_FAIL when the batch cannot be built.
    HRESULT WriteLoginLog(IAccountElement* Account) override;
    // The logout row, the closing of the login row and the user's last-online time, as one
    // batch; 1 when nobody is logged in. E_FAIL when the batch cannot be built.
    HRESULT WriteLogoutLog() override;
    // "update Audit set LastOnLineTime=now() where IID=...".
    QString AuditOnlineTimeSql(const TGUID& UserIID);
    // Closes a login row: Online false, LastOnlineTime now().
    QString OfflineLoginLogSql(const TGUID& LogIID);

private:
    bool FOldFormPassword = false;
    // The INSERT of a login-log row of the account with its own IID.
    QString LoginLogInsertSql(IAccountElement* Account, const TGUID& IID, bool Online,
                              const char16_t* Action);
    Ref<IApprovalProcess> LastApproval(const QStringList& Wheres);
};

} // namespace kv
