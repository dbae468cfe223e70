// The users of an account book as their manager sees them: one row of table Audit as an element
// with its page, its menu and its commands (change rights, reset the password, disable, enable,
// delete), the batch rights change over several users, the list row and the list "用户与密码"
// with its new-account loop. The dialogs come through TKvAccountSlots; this unit shows no form.
#pragma once

#include "accountbook/AccountBookSchema.h"
#include "accountbook/Sql.AuthoritySet.h"
#include "elements/Sql.DbCollection.h"
#include "elements/Sql.DbFillAbleEment.h"
#include "elements/Sql.ElementCommand.h"
#include "elements/Sql.RowSave.h"
#include "elements/velm.ActionsTarget.h"
#include "product/Kv.AccountBook.Buff.h"
#include "product/Kv.AccountBook.DataStruct.h"

#include <QList>
#include <QString>

#include <functional>

class QAction;

namespace kv {

// ITypedElement of a user account.
inline constexpr TGUID AccountTypeIID = TGUID::FromLiteral("{977426C5-7CAE-42C3-8A57-220E96E85220}");
// The list of all users; also the user-account kind of the rights items.
inline constexpr TGUID AllMD5AccountIID = TGUID::FromLiteral("{FD00657F-ADA2-4C4F-B0F2-7E5BC749AB35}");
inline constexpr TGUID AccountFoldersIID = TGUID::FromLiteral("{F498E725-BCCC-47F0-A4E5-838BD3A4DA21}");
inline constexpr TGUID AccountListTypeIID = TGUID::FromLiteral("{A6F5DDB4-2F86-406D-B52C-6B4886AE0B01}");
// The batch command "调整权限".
inline constexpr TGUID BatchPowerCmdID = TGUID::FromLiteral("{72D37E55-EF9D-44C3-A50B-0D6D60335AF0}");

// The commands a user's status allows (TKvAccountElement::Get_ActionMask), by bit.
inline constexpr int AccountActionRights = 1;
inline constexpr int AccountActionDisable = 2;
inline constexpr int AccountActionEnable = 4;
inline constexpr int AccountActionDelete = 8;

// A user's Detail.Status: 0 enabled (the only one that logs in), -1 disabled, AccountStatusOther
// for a stored status of another kind (TUserStatus::Other: none, a text, a blob, another number), which counts as
// disabled, and AccountStatusDeleted once the element deleted its row.
inline constexpr int AccountStatusOther = 1;
inline constexpr int AccountStatusDeleted = -2;
// The place of Status in TAccountBuff::ColumnList.
inline constexpr int AccountStatusColumn = 1;

class TKvAccountElement;

// What the batch rights dialog edits: the selected elements, the account whose rights it shows
// first, and the rights text chosen.
struct TBtChangPowerParam {
    QList<Ref<IInterface>> ActList;
    TKvAccountElement* Account = nullptr;
    QString PowerXML;
};

// The account dialogs, made by the user interface; empty in tests unless they fill them. An
// empty slot hides or disables the command it serves.
struct TKvAccountSlots {
    // The new-account dialog on a TKvAccountElement.
    std::function<Ref<IObjAppendContext>()> NewAppendContext;
    // The rights of one account: reads and writes a TKvAccountElement (its Authority_XML).
    std::function<Ref<IObjEditContext>()> NewChangePowerContext;
    // The rights of several accounts: reads and writes a TBtChangPowerParam.
    std::function<Ref<IBuffEditContext>()> NewBatchPowerContext;
    // The reset-password dialog: true when confirmed with OK, with the new password as typed.
    std::function<bool(QString& NewPassWord)> ResetPassDialog;
};

TKvAccountSlots& KvAccountSlots();

// Invariants:
//  1. A command changes the element in memory only after its statement succeeded; a refusal
//     (raised before any question or statement) leaves book and element as they were.
//  2. A failed rights update leaves Detail.Authority_XML as it was before the command, so the
//     page and the next dialog show the rights the row holds.
//  3. The built-in account (AdministratorIID) is never deleted, disabled or enabled; its rights
//     and password may change.
//  4. Get_ActionMask: status 0 rights, disable, delete; deleted none; -1 or a status of another
//     kind enable, delete. The status is read as the login reads it (Set_Value).
//  5. A status command whose statement changed no row (the row changed or went meanwhile) is
//     not done: it says so and reads the row again; a row that went leaves the lists as after
//     Delete.
class TKvAccountElement : public TDbKeyRWFillAbleElement,
                          public virtual IViewElement2,
                          public virtual IDoc,
                          public virtual ITypedElement,
                          public virtual IContextMenuAble,
                          public TActionsTargetOwner {
public:
    struct TParam {
        QString PowerXML;
    };

    TKvDataView::Account Detail;
    Ref<IInterface> IBuff; // the link man last fetched for Detail.LinkMan_IID
    TAuthorityElements AuthorityElements;
    TParam p;

    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;
    TGUID IID() override { return Detail.IID; }

    // IElement, IViewElement2, IDoc
    QString Caption() override { return Detail.UserName; }
    QString Hint() override { return Detail.NikeName; }
    QString TypeName() override { return Class_TypeName(); }
    QString Class_TypeName() override { return u"帐户"_qs; }
    Ref<ISynchronizationAble> GetSynchronizationAble() override {
        return TDbKeyRWFillAbleElement::GetSynchronizationAble();
    }
    int ViewBy() override { return 0; }
    Variant Data() override { return Content(); }
    // The login name, then the link "登录日志" to the user's login log (with its right only).
    int Init_NavBars(IInterfaceList* Navlinks) override;
    // The page "Account": login name, the link man's link (else the nick name), the rights.
    QString Content() override;
    TGUID Get_TypeIID() override { return AccountTypeIID; }
    int Get_TypeKind() override { return 0; }
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;

    int Get_ActionMask();
    bool IsBuiltIn() { return Detail.IID == AdministratorIID; }

    // ---- Commands: each refusal shows in its action's error box unless quiet ----
    // The rights dialog, then the update; 0 stored, 1 cancelled or not stored, E_FAIL refused.
    HRESULT ChangeRights();
    // Stores the rights text without a dialog; false when the update failed. Raises refusals,
    // and ChangedMeanwhileText when the user went meanwhile.
    bool ChangeRightsTo(const QString& PowerXML);
    // The reset dialog, then the new digest; true when exactly one row took it.
    bool ResetPassword();
    HRESULT Delete(bool Quiet);
    HRESULT Disable(bool Quiet);
    HRESULT Enable(bool Quiet);
    // Reads the element again, refreshes its teams and shows the new page in its HTML views;
    // a user whose row is gone is deleted (AccountStatusDeleted) and leaves his teams' lists.
    void RefreshEvent();

    // ---- Rows and statements ----
    void ClearBuff() { Detail.Clear(); }
    void ClearByHold(int) { Detail.Clear(); }
    TAccountBuff AssignTo();
    QString InsertSql() { return AssignTo().InsertSql(); }
    QString UpdateSql() { return AssignTo().UpdateSql(); }
    QString CountSql();
    // The read of the row's ModifiedTime and Status by its IID, as a save reads it again.
    QString SaveReadSql();
    // The save of the new-account dialog's input (TOLE::NewElements), as a new base-data row's
    // (TDbAtomBeElement::SaveNew, through TRowSave).
    TSaveOutcome SaveNew();
    QString DeleteSql();
    QString DisableSql();
    QString EnableSql();
    QString ResetPasswordSql(const QString& Password);
    // The book's rights set loaded from Detail.Authority_XML (the tagged text); null without a
    // book that hands out rights sets.
    Ref<IAuthoritySet> XMLToAuthorityRowSet();
    // The link man of Detail.LinkMan_IID, kept while the IID stays.
    Ref<IInterface> GetLinkManElement();
    Ref<IObjAppendContext> Class_AppendContext();

    virtual bool HasResetPasswordPower();
    virtual bool HasChangeRightsPower();
    virtual bool HasDeletePower();
    virtual bool HasDisablePower();
    virtual bool HasEnablePower();

protected:
    void AccountBookChanged(ISqlAccountBookElement* Book) override;
    QString ReadSql() override;
    QString DirtySql() override;
    // Every column as Detail.SetValue stores it, but Status: 0 or -1 only from a number equal
    // to it, as the login compares, otherwise AccountStatusOther.
    void Set_Value(int Index, const Variant& Value) override;
    void SetKeyIID(const TGUID& Value) override { Detail.IID = Value; }
    QString WriteSql() override;
    Ref<IActionsTarget> BuildActionsTarget() override;

private:
    struct TStatusCommand;
    HRESULT RunStatusCommand(const TStatusCommand& Command, bool Quiet);
    // The guards every command starts with: the IID, the built-in account (when it counts), the
    // right and the connection.
    void CheckCommand(bool BuiltInRefused, bool (TKvAccountElement::*HasPower)(), const QString& Verb);
    // Writes Detail.Authority_XML; on failure puts Old back. When no row took it (the user went
    // meanwhile) also reads the user again and raises ChangedMeanwhileText.
    bool StoreRights(const QString& Old);

    TElementSilk FSilk;
    TRowSave FSave; // the save of the new-account dialog's input; idle outside it
};

// A user as a row of the list: 7 columns, a disabled user in grey.
class TAdvMD5AccountElement : public TKvAccountElement, public virtual IPriorityListItem {
public:
    int ColumnCount() override { return 7; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override;
    uint32_t ColumnStyle(int Index) override;
};

// A list of users that enters new ones in the new-account dialog.
class TMD5AccountCollection : public TDbNewCollection<TAdvMD5AccountElement> {
public:
    QString ElementType() override { return u"帐户"_qs; }
    bool HasNewPower() override;
    // The new-account loop: the account, the list of several, or null.
    Ref<IInterface> DoNew() override;
};

// "用户与密码": the active and disabled users, oldest first; a user whose status is of another
// kind shows as disabled.
class TAllMD5Account : public TMD5AccountCollection, public virtual IHrefElement {
public:
    TAllMD5Account() { SetUniqueIID(AllMD5AccountIID); }
    QString Caption() override { return u"用户与密码"_qs; }
    QString Hint() override { return u"所有用户"_qs; }
    QString TypeName() override { return u"台帐"_qs; }
    QString imgsrc() override { return u"res://KvUI.dll/FOLDER.BMP"_qs; }
    QString Href() override;
    QString Get_HrefText() override;
    TGUID Get_TypeIID() override { return AccountListTypeIID; }

protected:
    QString ReadSql() override;
};

// Registers the list "用户与密码" and the login-log manager with the product's account book.
void RegisterAccountKinds();

} // namespace kv
