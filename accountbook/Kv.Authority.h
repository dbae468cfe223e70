// The product's 24 rights items. Each guards one kind (its GUID is the kind's) and fixes its
// caption, group and operations in bit order; eight of them are always in use, so their
// kinds stay reachable without any right. The account book hands out fresh items in the
// order of KvAuthorityIIDs, which is the order of the rights grid and of written rights. Here
// too the rules of the table of users, their refusals and the forms of its values, which its
// check (TUserTableCheck) and the server's password change hold.
#pragma once

#include "accountbook/SqliteDb.h"
#include "accountbook/Velm.AuthorityElement.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

// The guarded kinds, in the account book's order.
inline constexpr std::array<TGUID, 24> KvAuthorityIIDs = {
    TGUID::FromLiteral("{F979314D-0B74-4ADE-B929-813FBFAA4999}"), // viewing sale prices
    TGUID::FromLiteral("{DDC7A0E4-4DFF-456D-B94B-888EE84145D7}"), // out-store rules
    TGUID::FromLiteral("{51FE8166-FCFC-4198-A87C-BD6F10BD250C}"), // quotation vouchers
    TGUID::FromLiteral("{3E165566-9713-429F-A1A0-CC6BB7FDC105}"), // out-store vouchers
    TGUID::FromLiteral("{BDCC2AD2-32EF-4498-9D1F-53DED583EB93}"), // settling out-store vouchers
    TGUID::FromLiteral("{6DDD594E-7828-47B4-9318-B427B2A308F8}"), // receipt vouchers
    TGUID::FromLiteral("{B1A89666-FB75-4804-A405-1D70A556A902}"), // transfer vouchers
    TGUID::FromLiteral("{BBA351FF-E435-4BB4-B9B5-D74FCD715724}"), // viewing purchase prices
    TGUID::FromLiteral("{C172A9BC-9B4C-44CE-9423-3C9DCF3B5B5A}"), // order vouchers
    TGUID::FromLiteral("{C6C32A03-EA36-4382-A774-CB1975CA4CED}"), // in-store vouchers
    TGUID::FromLiteral("{71B5A958-94B2-4236-B7F5-AE04AF2A1D85}"), // payment vouchers
    TGUID::FromLiteral("{9DE2F942-884A-4E94-8F48-1894F10FEFBB}"), // stock reports and counts
    TGUID::FromLiteral("{E99F5B0C-5219-4D30-900F-4E011A0509C9}"), // receivable and payable reports
    TGUID::FromLiteral("{44C7E98F-D097-4E9C-9867-E3E38FD59CE0}"), // the own company's data
    TGUID::FromLiteral("{406664D3-0A68-4747-8341-D719F84F29E9}"), // wares
    TGUID::FromLiteral("{21FAD026-D034-4604-A3A7-E3E6001BAD34}"), // providers
    TGUID::FromLiteral("{081F642D-04CA-4E88-B823-EB12575174E5}"), // customers
    TGUID::FromLiteral("{382CCAA6-D4A1-46B7-8D37-7CB68F07860D}"), // store rooms
    TGUID::FromLiteral("{D4D86409-889D-4272-AB7D-59ADDC6DF5D9}"), // link men
    TGUID::FromLiteral("{5F174869-4891-48DE-BFF9-D505D6EC8EF7}"), // capital accounts
    TGUID::FromLiteral("{FD00657F-ADA2-4C4F-B0F2-7E5BC749AB35}"), // user accounts
    TGUID::FromLiteral("{458C9069-BF3E-483B-A596-6C7826142D47}"), // finance periods
    TGUID::FromLiteral("{6FC04F47-0B03-47B4-97DA-0F2D863A8963}"), // account-book tools
    TGUID::FromLiteral("{F1514A57-A4A9-4F90-949F-5D050C4092D8}"), // login logs
};

// Caption, group, operations and in-use rule of item N (the index into KvAuthorityIIDs).
struct TKvAuthorityInfo {
    QString Caption;
    QString Catalog;
    QStringList OpStrings;
    bool AlwaysUsed = false;
};
const TKvAuthorityInfo& KvAuthorityInfo(int N);

// The product item that guards kind N of KvAuthorityIIDs.
template <int N> class TKvAuthorityElement final : public TAuthorityElement {
public:
    static constexpr TGUID ClassIID = KvAuthorityIIDs[N];

    TKvAuthorityElement()
        : TAuthorityElement(ClassIID, KvAuthorityInfo(N).Caption, KvAuthorityInfo(N).Catalog,
                            KvAuthorityInfo(N).OpStrings) {}
    bool IsUsed() override { return KvAuthorityInfo(N).AlwaysUsed || TAuthorityElement::IsUsed(); }
};

using TOutPriceAuthorityElement = TKvAuthorityElement<0>;
using TOutWareRuleAuthorityElement = TKvAuthorityElement<1>;
using TQuotationAuthorityElement = TKvAuthorityElement<2>;
using TOutStoreRoomAuthorityElement = TKvAuthorityElement<3>;
using TOutStoreRoomActionAuthorityElement = TKvAuthorityElement<4>;
using TWareReceiveMoneyAuthorityElement = TKvAuthorityElement<5>;
using TMoveWareAuthorityElement = TKvAuthorityElement<6>;
using TInPriceAuthorityElement = TKvAuthorityElement<7>;
using TOrderAuthorityElement = TKvAuthorityElement<8>;
using TInStoreRoomAuthorityElement = TKvAuthorityElement<9>;
using TPayMoneyAuthorityElement = TKvAuthorityElement<10>;
using TWareStoreageAuthorityElement = TKvAuthorityElement<11>;
using TRptAuthorityElement = TKvAuthorityElement<12>;
using TMyCompanyAuthorityElement = TKvAuthorityElement<13>;
using TWareAuthorityElement = TKvAuthorityElement<14>;
using TProviderAuthorityElement = TKvAuthorityElement<15>;
using TCustAuthorityElement = TKvAuthorityElement<16>;
using TStoreRoomAuthorityElement = TKvAuthorityElement<17>;
using TLinkmanAuthorityElement = TKvAuthorityElement<18>;
using TCapitalAccountAuthorityElement = TKvAuthorityElement<19>;
using TMD5AccountAuthorityElement = TKvAuthorityElement<20>;
using TPeriodAuthorityElement = TKvAuthorityElement<21>;
using TToolAuthorityElement = TKvAuthorityElement<22>;
using TLoginlogAuthorityElement = TKvAuthorityElement<23>;

// One fresh instance of each product item, all masks 0, in the account book's order.
TAuthorityElements NewKvAuthorityElements();

// The operations of the user-accounts item (TMD5AccountAuthorityElement) by their bits: named
// here alone, for the program's checks, the check of the table of users and the server.
enum class TAccountsOp : int { View = 0, Add = 1, ChangeRights = 2, ResetPassword = 3, Delete = 4 };
// What a rights text grants of the user-accounts item.
struct TAccountsRights {
    bool MayView = false;
    bool MayAdd = false;           // new accounts
    bool MayChangeRights = false;  // rights, enable, disable, the other columns
    bool MayResetPassword = false; // any user's password digest
    bool MayDelete = false;
};
TAccountsRights AccountsRightsOf(const TAuthorityElements& Items);
TAccountsRights AccountsRightsOf(const QString& PowerXML);

// Whether a rights text leaves its holder the management of users: viewing the accounts and
// changing rights, with which every other right can be given back.
bool KeepsAccountManagement(const QString& PowerXML);
// The refusal of a change that would leave the built-in user of that name without it.
QString BuiltInKeepsManagementText(const QString& UserName);

// The rules of the table of users, each refused with its own text (UserTableRefusal).
enum class TUserTableRule {
    Identity,          // a row that stays keeps its IID and rowid: no swap, no delete and insert again
    KeyUsed,           // a row's IID is another row's, compared as the program compares IIDs
    Renamed,           // a row that stays keeps its UserName
    NameUsed,          // a new row's UserName is another row's, compared as UserNameKey compares them,
                       // or a row made enabled bears the name of another enabled row
    StatusValue,       // a status set is the integer 0 (enabled) or -1 (disabled)
    ValueShape,        // a value set is not of its column's shape (UserTableColumnRule)
    OthersLogin,       // a session wrote another user's LastOnLineTime
    NoAdd,             // a new row without "新增"
    RightsBeyond,      // a new row with a right its writer lacks, without "修改权限(停启用)"
    NoChangeRights,    // rights or another column of the row without "修改权限(停启用)"
    NoChangeStatus,    // enabled or disabled without "修改权限(停启用)"
    NoResetPassword,   // a digest without "修改密码"
    NoDelete,          // a row deleted without "删除"
    BuiltInDeleted,    // the built-in Administrator deleted, or deleted and inserted again
    BuiltInRenamed,
    BuiltInDisabled,
    BuiltInManagement, // the built-in Administrator without "查阅" and "修改权限(停启用)"
    BuiltInRestored,   // a missing built-in row made again, not whole or not by a holder of "修改权限(停启用)"
    Restructured,      // the table itself altered, dropped or made again
};
// The refusal of the rule, naming the user (the row's name before the transaction, a new
// row's name after it) and, for ValueShape, the column (as stored, any case) and its rule.
QString UserTableRefusal(TUserTableRule Rule, const QString& UserName, const QString& Column = {});
// The shape a value of the column must have, in Chinese ("用户名必须是…"); empty for a column
// without one.
QString UserTableColumnRule(const QString& Column);

// Whether a text is a password digest of the program's form (MD5Str): 32 lower-case
// hexadecimal digits. A digest set in a statement or by the server's password change has it,
// or is refused with UserTableColumnRule of "MD5PassWrd".
bool IsDigestForm(const QString& Text);

// The longest UserName and NikeName (the account dialog's bound), in characters, and the
// longest Comments, AuthorityXML and ARangeXML, in bytes of UTF-8.
inline constexpr int UserNameChars = 50;
inline constexpr int UserTextBytes = 64 * 1024;
// A user name as names are compared for use: compatibility-folded (NFKC), then case-folded, so
// that "Ａdministrator" and "ADMINISTRATOR" are "Administrator".
QString UserNameKey(const QString& UserName);
// The refusal of a text as a new user's name (UserTableRefusal of ValueShape): empty, longer
// than UserNameChars, a blank or an invisible character at either end (so also a name made of
// them), or a control or format character anywhere; empty when it has the shape. Invisible are
// the characters Unicode says are ignored when shown (Default_Ignorable_Code_Point: the Hangul
// fillers, zero-width and joining marks, variation selectors, tags) and the blank Braille
// pattern, none of which Qt counts as a blank. Whether another user holds it is not asked.
QString UserNameRefusal(const QString& UserName);

// A user's status, the one rule of who may log in, as the login compares it ("Status=0"):
// enabled is a number equal to 0 (the integer 0, or a real 0.0 that a status column of no type
// keeps), disabled a number equal to -1; any other value (NULL, a text or a blob "0", another
// number) is a status of another kind, which logs nobody in and counts as disabled. Its forms
// below say the same of every value, whatever the column's type: the login, the login dialog's
// list of names, the account list, the check of the table of users and the server use them.
enum class TUserStatus { Enabled, Disabled, Other };
// Of a value as SQLite stores it, and of one read as a Variant (an Int64 or a Double for a
// number, a String for a text or a blob).
TUserStatus UserStatusOf(const TTypedValue& Status);
TUserStatus UserStatusOf(const Variant& Status);
// The condition on the Status column of Audit that holds exactly for the rows of the status,
// in the program's SQL (the same in the Jet dialect and in SQLite's, and through a session's
// functions).
QString UserStatusSql(TUserStatus Status);

// A row as SQLite stores it: its rowid and, for each column, the value with its storage type.
struct TTypedRow {
    int64_t RowId = 0;
    QList<TTypedValue> Values; // in the order of TTypedRows::Columns
    bool operator==(const TTypedRow&) const = default;
};
struct TTypedRows {
    QStringList Columns; // lower case
    std::vector<TTypedRow> Rows;
    int Column(const char* Name) const { return int(Columns.indexOf(QLatin1String(Name))); }
};
// The rows of a table of main (every column) where the SQLite condition Where holds, in rowid
// order, read with one statement that the observing mode does not watch (the checks' own).
// Raises what the book raises.
TTypedRows ReadTypedRows(TSqliteDb& Db, const QString& Table, const QString& Where = {});
// The key of an IID's stored text as the program compares IIDs (ASCII letters without case).
QString IIDKey(const QString& IIDText);

} // namespace kv
