// The product's rights items: the table of the 24 items as stored rights texts and the
// rights grid rely on it, fresh items at every call, the built-in administrator of a new
// book holding every operation of every item, and the check of the table of users.
#include "accountbook/Kv.Authority.h"
#include "accountbook/Kv.UserTableCheck.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/DataConn.Ado.Jet4.h"
#include "accountbook/DataConn.Cause.h"
#include "accountbook/DbError.h"
#include "accountbook/JetTranslator.h"
#include "accountbook/SqliteDb.h"
#include "core/EMBMD5.h"
#include "core/SysUtils.h"

#include "accountbook/tests/TestConn.h"
#include "accountbook/tests/TestUsersCost.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

// Rows are matched to items by index, so a changed order in NewKvAuthorityElements fails here even
// when no item is lost. Each item's operations are compared as one joined string, which pins their
// order too. That order matters to stored masks: Rights below gives the user-accounts item bit 0
// for view and bit 4 for delete, the order of its five captions in this table.
TEST(TKvAuthorityElement, TheTwentyFourItemsInTheAccountBookOrder) {
    // Six operations shared by the voucher items, so a full mask for one of them is 63.
    const QString voucher = u"查阅,新建,编辑,作废,复核,反核"_qs;
    // Also six operations. The parentheses belong to the third caption; just the commas separate
    // one operation from the next.
    const QString baseData = u"查阅,新建,编辑(禁启用),删除,查看禁用,批量导入"_qs;
    // alwaysUsed is the answer expected of IsUsed() while the item's mask is still 0. The other
    // fields are compared as they stand.
    struct Row {
        const char* guid;
        QString caption;
        QString catalog;
        QString ops;
        bool alwaysUsed;
    } rows[] = {
        {"{F979314D-0B74-4ADE-B929-813FBFAA4999}", u"销价查看"_qs, u"业务部"_qs, u"零售价,批发价,实际销价"_qs,
         true},
        {"{DDC7A0E4-4DFF-456D-B94B-888EE84145D7}", u"出库规则"_qs, u"业务部"_qs, u"允许负库存"_qs, true},
        {"{51FE8166-FCFC-4198-A87C-BD6F10BD250C}", u"销售报价单"_qs, u"销售管理"_qs, voucher, false},
        {"{3E165566-9713-429F-A1A0-CC6BB7FDC105}", u"配件出库单"_qs, u"销售管理"_qs, voucher, false},
        {"{BDCC2AD2-32EF-4498-9D1F-53DED583EB93}", u"出库结算"_qs, u"销售管理"_qs, u"现结,弃结,调价"_qs,
         false},
        {"{6DDD594E-7828-47B4-9318-B427B2A308F8}", u"配件收款单"_qs, u"销售管理"_qs, voucher, false},
        {"{B1A89666-FB75-4804-A405-1D70A556A902}", u"配件调拨单"_qs, u"物流管理"_qs, voucher, false},
        {"{BBA351FF-E435-4BB4-B9B5-D74FCD715724}", u"进价查看"_qs, u"业务部"_qs,
         u"参考进价,实际进价,期间成本,调拨价"_qs, false},
        {"{C172A9BC-9B4C-44CE-9423-3C9DCF3B5B5A}", u"配件订购单"_qs, u"订购管理"_qs, voucher, false},
        {"{C6C32A03-EA36-4382-A774-CB1975CA4CED}", u"配件入库单"_qs, u"订购管理"_qs, voucher, false},
        {"{71B5A958-94B2-4236-B7F5-AE04AF2A1D85}", u"配件付款单"_qs, u"订购管理"_qs, voucher, false},
        {"{9DE2F942-884A-4E94-8F48-1894F10FEFBB}", u"库存管理"_qs, u"业务部"_qs, u"查阅,报溢(损)"_qs, false},
        {"{E99F5B0C-5219-4D30-900F-4E011A0509C9}", u"报表"_qs, u"业务部"_qs, u"应收报表,应付报表"_qs, false},
        {"{44C7E98F-D097-4E9C-9867-E3E38FD59CE0}", u"本公司信息"_qs, u"业务部"_qs, u"编辑"_qs, true},
        {"{406664D3-0A68-4747-8341-D719F84F29E9}", u"配件目录"_qs, u"业务部"_qs, baseData, true},
        {"{21FAD026-D034-4604-A3A7-E3E6001BAD34}", u"供货商"_qs, u"业务部"_qs, baseData, true},
        {"{081F642D-04CA-4E88-B823-EB12575174E5}", u"客户"_qs, u"业务部"_qs, baseData, true},
        {"{382CCAA6-D4A1-46B7-8D37-7CB68F07860D}", u"库房"_qs, u"业务部"_qs, baseData, true},
        {"{D4D86409-889D-4272-AB7D-59ADDC6DF5D9}", u"联系人"_qs, u"业务部"_qs, baseData, false},
        {"{5F174869-4891-48DE-BFF9-D505D6EC8EF7}", u"资金账户"_qs, u"业务部"_qs, baseData, true},
        {"{FD00657F-ADA2-4C4F-B0F2-7E5BC749AB35}", u"账户"_qs, u"权限管理"_qs,
         u"查阅,新增,修改权限(停启用),修改密码,删除"_qs, false},
        {"{458C9069-BF3E-483B-A596-6C7826142D47}", u"月度结帐"_qs, u"月度结帐"_qs, u"查阅,月结,反结"_qs,
         false},
        {"{6FC04F47-0B03-47B4-97DA-0F2D863A8963}", u"帐套工具"_qs, u"帐户管理"_qs, u"帐套重建"_qs, false},
        {"{F1514A57-A4A9-4F90-949F-5D050C4092D8}", u"登陆"_qs, u"帐户管理"_qs, u"日志查阅,空密码登陆"_qs,
         false},
    };
    TAuthorityElements items = NewKvAuthorityElements();
    // An assertion, not an expectation: the loop indexes items up to 23 and would read past the
    // end of a shorter list.
    ASSERT_EQ(items.size(), 24);
    for (int i = 0; i < 24; ++i) {
        const Row& row = rows[i];
        // Names the item by its GUID in a failure's output, since the loop index alone would say
        // little.
        SCOPED_TRACE(row.guid);
        IAuthorityELement* item = items[i].get();
        EXPECT_EQ(item->IID().ToString(), QString::fromLatin1(row.guid));
        EXPECT_EQ(item->Caption(), row.caption);
        // The hint has no column of its own in the table because it has to equal the caption.
        EXPECT_EQ(item->Hint(), row.caption);
        EXPECT_EQ(item->Catalog(), row.catalog);
        EXPECT_EQ(item->Get_OpStrings().join(u','), row.ops);
        EXPECT_EQ(item->TypeName(), u"权限项"_qs);
        // A new item starts with an empty mask, and the IsUsed() check that follows depends on
        // that.
        EXPECT_EQ(item->Get_Ops(), 0);
        EXPECT_EQ(item->IsUsed(), row.alwaysUsed) << "with nothing granted";
        // Bit 4 is the fifth operation, mask 16. Several items have fewer than five, such as the
        // one with the single operation 允许负库存, so this also shows that IsUsed() turns true on a
        // bit for which the item has no caption.
        item->Set_Ops(1 << 4);
        EXPECT_TRUE(item->IsUsed()) << "with one operation granted";
    }
}

TEST(TKvAuthorityElement, EveryCallGivesFreshItems) {
    TAuthorityElements first = NewKvAuthorityElements();
    // Index 9 is the in-store voucher, and 63 sets all six of its bits. Were the items shared
    // between calls, this mask would show up in the second list.
    first[9]->Set_Ops(63);
    TAuthorityElements second = NewKvAuthorityElements();
    // Both lists are still alive here, so different addresses prove different objects and not one
    // address used again.
    EXPECT_NE(first[9].get(), second[9].get());
    EXPECT_EQ(second[9]->Get_Ops(), 0);
    // Ties the position in the list to the class: the in-store item's ClassIID must be what the
    // object at index 9 reports, because Rights below writes its element under that same ClassIID.
    EXPECT_EQ(TInStoreRoomAuthorityElement::ClassIID, second[9]->IID());
    // The IID alone could be reported by an object of another class; the cast checks the class
    // itself.
    EXPECT_NE(dynamic_cast<TInStoreRoomAuthorityElement*>(second[9].get()), nullptr);
}

TEST(TKvAuthorityElement, AdministratorOfANewBookHoldsEveryOperation) {
    auto db = CreateAccountBook(u":memory:"_qs);
    // Reads the rights text as the new book stores it, before anything is parsed, so the
    // comparison at the end is one of exact text.
    const QString stored = db->OneValue(Format(u"select AuthorityXML From Audit Where IID={guid %s};",
                                               {AdministratorIID.ToString()}))
                               .ToString();
    TAuthorityElements full = NewKvAuthorityElements();
    // The full mask for n operations is (1 << n) - 1: one operation gives 1, four give 15, six
    // give 63. An operation added to an item therefore widens the expected mask, and the text
    // stored in a new book has to follow.
    for (const Ref<IAuthorityELement>& item : full)
        item->Set_Ops(int32_t((1u << item->Get_OpStrings().size()) - 1));
    // Compares whole texts, so the order of the elements and the way each is written must agree,
    // not just the masks.
    EXPECT_EQ(stored, AuthorityElementsToTagText(full));
}

// ---- The check of the table of users

namespace {

// Fixed users of the fixture besides the built-in Administrator.
constexpr TGUID ClerkIID = TGUID::FromLiteral("{C0000000-0000-0000-0000-000000000001}");
// UsersBook gives this user bits 0 and 1 (mask 3) and the in-store view. He may add users, but
// only with rights he holds himself.
constexpr TGUID AdderIID = TGUID::FromLiteral("{C0000000-0000-0000-0000-000000000002}");
// Mask 5: view and change rights. The cases also have him disable and enable users.
constexpr TGUID ChangerIID = TGUID::FromLiteral("{C0000000-0000-0000-0000-000000000003}");
// Mask 9: view and reset a password.
constexpr TGUID ResetterIID = TGUID::FromLiteral("{C0000000-0000-0000-0000-000000000004}");
// Mask 17: view and delete.
constexpr TGUID RemoverIID = TGUID::FromLiteral("{C0000000-0000-0000-0000-000000000005}");
// UsersBook never inserts this one, so a case can add it as a new key. It holds hexadecimal
// letters, without which the case that writes it in lower case would change nothing.
constexpr TGUID NewIID = TGUID::FromLiteral("{C0000000-0000-0000-0000-0000000000FF}");

// Returns the GUID with its SQL quotes, so callers put it into a statement bare. Nothing needs
// escaping, as the text of a GUID holds no quote.
QString Lit(const TGUID& IID) {
    return u"'"_qs + IID.ToString() + u"'"_qs;
}

// The rights text granting Accounts of the user-accounts item (bit 0 view, 1 new, 2 change
// rights, 3 reset a password, 4 delete) and InStore of the in-store vouchers.
QString Rights(int Accounts, int InStore = 0) {
    // The result carries its own SQL quotes, like Lit. Each IID is used twice, as the opening and
    // the closing tag of its element. Rights(3, 1) thus yields an element holding 3 for the user
    // accounts and one holding 1 for the in-store vouchers; items other than these two are left
    // out of the text.
    return u"'<__AuthorityElements><%1>%2</%1><%3>%4</%3></__AuthorityElements>'"_qs.arg(
        TMD5AccountAuthorityElement::ClassIID.ToString(), QString::number(Accounts),
        TInStoreRoomAuthorityElement::ClassIID.ToString(), QString::number(InStore));
}

// A digest of the program's form.
const QString Digest = MD5Str(u"pw"_qs);

// Name fills both UserName and NikeName and is quoted here, so it must hold no quote itself;
// RightsText comes already quoted from Rights. The statement ends in the batch separator, so
// results can be joined to each other or put before a further statement. The last arg call fills
// three places in one pass, so a percent sign in a name would not be taken for a place marker.
QString AddUserSql(const TGUID& IID, const QString& Name, const QString& RightsText, int Status = 0) {
    return u"insert into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) values (%1,%2,'%3','%3','%4',%5);\r\r\n"_qs
        .arg(Lit(IID))
        .arg(Status)
        .arg(Name, Digest, RightsText);
}

// A new book with the clerk (no rights, in-store view) and one writer for each bit.
std::unique_ptr<TSqliteDb> UsersBook() {
    // Each call makes a separate book in memory, which already holds the Administrator. The five
    // users go in through a plain script without a TUserTableCheck, so the rules under test play
    // no part in building the book. They are inserted in the same order each time, and the tests
    // rely on their rowids being equal from one book to the next.
    auto db = CreateAccountBook(u":memory:"_qs);
    db->ExecuteSqliteScript(AddUserSql(ClerkIID, u"clerk"_qs, Rights(0, 1)) + AddUserSql(AdderIID, u"adder"_qs, Rights(1 | 2, 1)) +
                            AddUserSql(ChangerIID, u"changer"_qs, Rights(1 | 4)) +
                            AddUserSql(ResetterIID, u"resetter"_qs, Rights(1 | 8)) +
                            AddUserSql(RemoverIID, u"remover"_qs, Rights(1 | 16)));
    return db;
}

// Turns the whole table into one string, to be compared before and after a refused batch. The
// rowid is included because some cases only move rows, and the ordering by it makes equal tables
// give equal strings. NULL is written as a word of its own so that it differs from an empty text.
QString UsersState(TSqliteDb& Db) {
    QString state;
    TSqliteCursor rows = Db.Query(u"select rowid, * From Audit order by rowid;"_qs);
    QList<Variant> values;
    while (rows.Next()) {
        rows.ReadValues(values);
        for (const Variant& value : values)
            state += (value.IsNull() ? u"<null>"_qs : value.ToString()) + u'|';
        state += u'\n';
    }
    return state;
}

} // namespace

// Each rule lets the program's own change through and refuses the hostile one, with a writer
// (a hosted session's user, by his bits) and without (a local book's batch).
TEST(TUserTableCheck, EachRuleAllowsTheProgramsChangeAndRefusesTheHostileOne) {
    // These are quoted SQL literals from Lit, not bare GUIDs, so the statements below put no
    // quotes around them.
    const QString admin = Lit(AdministratorIID), clerk = Lit(ClerkIID), fresh = Lit(NewIID);
    // 31 is 1+2+4+8+16, the five bits of the user-accounts item. In-store stays 0 here, so this is
    // whole as to managing users and not as to every item.
    const QString adminWhole = Rights(31);
    // Taken from a throwaway book. It is valid in each case's own book because UsersBook inserts
    // the same users in the same order.
    const int64_t clerkRowId = UsersBook()->OneValue(u"select rowid from Audit where IID=%1"_qs.arg(clerk)).ToInt64();
    // Needed for the swap case: the clerk is parked at rowid -5, the resetter takes the clerk's
    // rowid, and the clerk then takes this one. Both rows keep their IIDs, yet each rowid ends up
    // with another user.
    const int64_t resetterRowId =
        UsersBook()->OneValue(u"select rowid from Audit where IID=%1"_qs.arg(Lit(ResetterIID))).ToInt64();
    using R = TUserTableRule;
    // A case is a batch, its writer and the expected outcome. For the bits: the adder holds masks
    // 3 and 1, so a new user with in-store 3 has bit 1 beyond him and is refused with
    // RightsBeyond, as is one with accounts 9, whose bit 3 he lacks. The same insert with 3 and 1
    // commits. Where a later field is given for a case that commits, an empty {} fills User's
    // place, since no message is compared then.
    const struct {
        const char* Name;
        // An empty writer leads to the default constructor of the check. The rules on bits then do
        // not apply: a local batch may add a user with every right. Those on identity, used names
        // and the Administrator still do.
        std::optional<TGUID> Writer; // none: a local batch
        // Statements are parted by ";\r\r\n" and the last one has no separator. The loop cuts the
        // text with TJetTranslator::SplitBatch before it is run.
        QString Sql;                 // statements of one batch, a line each
        std::optional<R> Refused;    // none: it commits
        // The default suits the many cases that touch the clerk. A case on another row must name
        // that user, or the comparison of messages fails; the two cases that restructure the table
        // expect an empty name.
        QString User = u"clerk"_qs;   // the user the refusal names
        // Builds states that the check would itself refuse, such as a disabled or missing
        // Administrator or an IID stored as a blob. It runs as a script, so each statement ends in
        // a semicolon.
        QString Setup = {};          // run before, unchecked
        // Stays empty for the other rules, and is still handed to UserTableRefusal when the
        // expected message is built.
        QString Column = {};         // the column a refusal of ValueShape names
    } cases[] = {
        // 1. Identity, names, status values.
        {"a login recorded", ClerkIID, u"update Audit set LastOnLineTime=Now() where IID=%1"_qs.arg(clerk), {}},
        {"an IID changed", ChangerIID, u"update Audit set IID=%1 where IID=%2"_qs.arg(fresh, clerk), R::Identity},
        {"an IID changed locally", {}, u"update Audit set IID=%1 where IID=%2"_qs.arg(fresh, clerk), R::Identity},
        {"a user deleted and inserted again", AdministratorIID,
         u"delete from Audit where IID=%1;\r\r\n"_qs.arg(clerk) + AddUserSql(ClerkIID, u"clerk"_qs, Rights(0)), R::Identity},
        {"a rowid changed", AdministratorIID, u"update Audit set rowid=rowid+100 where IID=%1"_qs.arg(clerk), R::Identity},
        // Two users swapped through a third rowid: each row became the other user, which is what
        // the refusal names, not a right the writer lacks for the columns that came with it.
        {"two users' rowids swapped", ClerkIID,
         u"update Audit set rowid=-5 where IID=%1;\r\r\nupdate Audit set rowid=%2 where IID=%3;\r\r\n"
         "update Audit set rowid=%4 where IID=%1"_qs.arg(clerk, QString::number(clerkRowId), Lit(ResetterIID),
                                                          QString::number(resetterRowId)),
         R::Identity},
        {"another user in a user's place", {},
         u"delete from Audit where IID=%1;\r\r\ninsert into Audit(rowid,IID,Status,UserName) values (%2,%3,0,'x')"_qs.arg(
             clerk, QString::number(clerkRowId), fresh),
         R::Identity},
        {"a user renamed", ChangerIID, u"update Audit set UserName='clerk2' where IID=%1"_qs.arg(clerk), R::Renamed},
        {"a user renamed locally", {}, u"update Audit set UserName='Clerk' where IID=%1"_qs.arg(clerk), R::Renamed},
        {"a new user", AdderIID, AddUserSql(NewIID, u"newbie"_qs, Rights(0)), {}},
        {"a new user with a used name", AdderIID, AddUserSql(NewIID, u"CLERK"_qs, Rights(0)), R::NameUsed, u"CLERK"_qs},
        {"a new user with a used name by the Administrator", AdministratorIID, AddUserSql(NewIID, u"clerk"_qs, Rights(0)), R::NameUsed},
        {"two new users of one name", AdderIID,
         AddUserSql(NewIID, u"twin"_qs, Rights(0)) + AddUserSql(CreateRandomGUID(), u"twin"_qs, Rights(0)), R::NameUsed,
         u"twin"_qs},
        {"a user disabled", ChangerIID, u"update Audit set Status=-1 where IID=%1"_qs.arg(clerk), {}},
        {"a user hidden by his status", ChangerIID, u"update Audit set Status=NULL where IID=%1"_qs.arg(clerk),
         R::StatusValue},
        {"a user given another status", ChangerIID, u"update Audit set Status=3 where IID=%1"_qs.arg(clerk), R::StatusValue},
        // 3. The writer's bits.
        {"a new user without the right", ResetterIID, AddUserSql(NewIID, u"newbie"_qs, Rights(0)), R::NoAdd,
         u"newbie"_qs},
        {"a new user with the writer's rights", AdderIID, AddUserSql(NewIID, u"newbie"_qs, Rights(1 | 2, 1)), {}},
        {"a new user beyond the writer's rights", AdderIID, AddUserSql(NewIID, u"newbie"_qs, Rights(1 | 2, 3)),
         R::RightsBeyond, u"newbie"_qs},
        {"a new user who resets passwords", AdderIID, AddUserSql(NewIID, u"newbie"_qs, Rights(1 | 8)), R::RightsBeyond,
         u"newbie"_qs},
        {"a new user with every right by the Administrator", AdministratorIID, AddUserSql(NewIID, u"newbie"_qs, Rights(31, 63)),
         {}},
        {"a new user with every right locally", {}, AddUserSql(NewIID, u"newbie"_qs, Rights(31, 63)), {}},
        {"a new user of a used name locally", {}, AddUserSql(NewIID, u"clerk"_qs, Rights(0), -2), {}},
        {"rights changed", ChangerIID,
         u"update Audit set ModifiedTime=Now(), AuthorityXML=%1 where IID=%2"_qs.arg(Rights(0, 63), clerk), {}},
        {"rights changed without the right", ResetterIID, u"update Audit set AuthorityXML=%1 where IID=%2"_qs.arg(Rights(31), clerk),
         R::NoChangeRights},
        {"the user's name changed without the right", AdderIID, u"update Audit set NikeName='x' where IID=%1"_qs.arg(clerk),
         R::NoChangeRights},
        {"disabled without the right", ResetterIID, u"update Audit set Status=-1 where IID=%1"_qs.arg(clerk),
         R::NoChangeStatus},
        {"a password reset", ResetterIID, u"update Audit set MD5PassWrd='%1' where IID=%2"_qs.arg(MD5Str(u"new"_qs)).arg(clerk), {}},
        {"the Administrator's password reset", ResetterIID, u"update Audit set MD5PassWrd='%1' where IID=%2"_qs.arg(MD5Str(u"new"_qs)).arg(admin), {}},
        {"a password set without the right", ChangerIID, u"update Audit set MD5PassWrd='%1' where IID=%2"_qs.arg(MD5Str(u"new"_qs)).arg(clerk),
         R::NoResetPassword},
        {"his own password set without the right", ClerkIID, u"update Audit set MD5PassWrd='%1' where IID=%2"_qs.arg(MD5Str(u"new"_qs)).arg(clerk),
         R::NoResetPassword},
        {"a user deleted", RemoverIID, u"delete from Audit where IID=%1"_qs.arg(clerk), {}},
        {"a user deleted locally", {}, u"delete from Audit where IID<>%1"_qs.arg(admin), {}},
        {"a user deleted without the right", ChangerIID, u"delete from Audit where IID=%1"_qs.arg(clerk), R::NoDelete},
        // 2. The built-in Administrator.
        {"the Administrator's rights changed", ChangerIID,
         u"update Audit set AuthorityXML=%1 where IID=%2"_qs.arg(Rights(1 | 4), admin), {}},
        {"the Administrator deleted", RemoverIID, u"delete from Audit where IID=%1"_qs.arg(admin), R::BuiltInDeleted,
         u"Administrator"_qs},
        {"the Administrator deleted locally", {}, u"delete from Audit"_qs, R::BuiltInDeleted, u"Administrator"_qs},
        {"the Administrator deleted and inserted again", AdministratorIID,
         u"delete from Audit where IID=%1;\r\r\n"_qs.arg(admin) + AddUserSql(AdministratorIID, u"Administrator"_qs, adminWhole),
         R::BuiltInDeleted, u"Administrator"_qs},
        {"the Administrator renamed", ChangerIID, u"update Audit set UserName='Boss' where IID=%1"_qs.arg(admin),
         R::BuiltInRenamed, u"Administrator"_qs},
        {"the Administrator disabled", ChangerIID, u"update Audit set Status=-1 where IID=%1"_qs.arg(admin),
         R::BuiltInDisabled, u"Administrator"_qs},
        {"the Administrator disabled locally", {}, u"update Audit set Status=-1 where IID=%1"_qs.arg(admin),
         R::BuiltInDisabled, u"Administrator"_qs},
        {"the Administrator stripped", ChangerIID, u"update Audit set AuthorityXML=%1 where IID=%2"_qs.arg(Rights(1), admin),
         R::BuiltInManagement, u"Administrator"_qs},
        {"the Administrator strips himself", AdministratorIID,
         u"update Audit set AuthorityXML=%1 where IID=%2"_qs.arg(Rights(0), admin), R::BuiltInManagement, u"Administrator"_qs},
        // A broken built-in row may be mended.
        {"a disabled Administrator enabled", ChangerIID, u"update Audit set Status=0 where IID=%1"_qs.arg(admin), {}, {},
         u"update Audit set Status=-1 where IID=%1;"_qs.arg(admin)},
        {"a disabled Administrator left so", ClerkIID, u"update Audit set LastOnLineTime=Now() where IID=%1"_qs.arg(clerk), {},
         {}, u"update Audit set Status=-1 where IID=%1;"_qs.arg(admin)},
        {"a lost Administrator made again", ChangerIID, AddUserSql(AdministratorIID, u"Administrator"_qs, adminWhole), {}, {},
         u"delete from Audit where IID=%1;"_qs.arg(admin)},
        {"a lost Administrator made again locally", {}, AddUserSql(AdministratorIID, u"Administrator"_qs, adminWhole), {}, {},
         u"delete from Audit where IID=%1;"_qs.arg(admin)},
        {"a lost Administrator made again by an adder", AdderIID,
         AddUserSql(AdministratorIID, u"Administrator"_qs, Rights(1 | 2, 1)), R::BuiltInRestored, u"Administrator"_qs,
         u"delete from Audit where IID=%1;"_qs.arg(admin)},
        {"a lost Administrator made again without management", ChangerIID,
         AddUserSql(AdministratorIID, u"Administrator"_qs, Rights(1)), R::BuiltInRestored, u"Administrator"_qs,
         u"delete from Audit where IID=%1;"_qs.arg(admin)},
        // 1. and 4. Values as stored: a blob that reads as a user's IID is a second row of his key.
        {"a blob copy of the Administrator at rowid -1", AdderIID,
         u"insert into Audit(rowid,IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) values "
         "(-1,cast(%1 as blob),0,'Administrator','Administrator','%2',%3)"_qs.arg(admin, Digest, Rights(1 | 2)),
         R::KeyUsed, u"Administrator"_qs},
        {"a blob copy of the Administrator at rowid 0 by a select", AdderIID,
         u"insert into Audit(rowid,IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) select 0,cast(IID as blob),Status,"
         "UserName,NikeName,'%1',AuthorityXML from Audit where IID=%2"_qs.arg(Digest, admin),
         R::KeyUsed, u"Administrator"_qs},
        {"a blob copy of a user locally", {},
         u"insert into Audit(rowid,IID,Status,UserName) values (-1,cast(%1 as blob),0,'x')"_qs.arg(clerk), R::KeyUsed,
         u"x"_qs},
        {"a new user and a blob copy of him", AdderIID,
         AddUserSql(NewIID, u"newbie"_qs, Rights(0)) +
             u"insert into Audit(IID,Status,UserName,MD5PassWrd) values (cast(%1 as blob),0,'twin','%2')"_qs.arg(fresh, Digest),
         R::KeyUsed, u"newbie"_qs},
        {"the Administrator's IID made a blob", ChangerIID, u"update Audit set IID=cast(IID as blob) where IID=%1"_qs.arg(admin),
         R::BuiltInDeleted, u"Administrator"_qs},
        {"a user's IID made a blob", ChangerIID, u"update Audit set IID=cast(IID as blob) where IID=%1"_qs.arg(clerk),
         R::Identity},
        {"a user's IID in lower case", ChangerIID, u"update Audit set IID=lower(IID) where IID=%1"_qs.arg(clerk), R::Identity},
        {"a blob IID made text again", ChangerIID, u"update Audit set IID=%1 where UserName='clerk'"_qs.arg(clerk), {}, {},
         u"update Audit set IID=cast(IID as blob) where UserName='clerk';"_qs},
        {"a blob IID made text again without the right", ResetterIID, u"update Audit set IID=%1 where UserName='clerk'"_qs.arg(clerk),
         R::NoChangeRights, u"clerk"_qs, u"update Audit set IID=cast(IID as blob) where UserName='clerk';"_qs},
        {"a blob status", ChangerIID, u"update Audit set Status=cast('0' as blob) where IID=%1"_qs.arg(clerk), R::StatusValue},
        {"a text status", ChangerIID, u"update Audit set Status='enabled' where IID=%1"_qs.arg(clerk), R::StatusValue},
        {"a real status", ChangerIID, u"update Audit set Status=0.5 where IID=%1"_qs.arg(clerk), R::StatusValue},
        {"a new user of a blob status", AdderIID,
         u"insert into Audit(IID,Status,UserName,MD5PassWrd) values (%1,cast('0' as blob),'newbie','%2')"_qs.arg(fresh, Digest),
         R::StatusValue, u"newbie"_qs},
        {"a blob status set by a clerk", ClerkIID, u"update Audit set Status=cast('0' as blob) where IID=%1"_qs.arg(clerk),
         R::NoChangeStatus},
        {"a long text in a free column", ClerkIID,
         u"update Audit set ModifiedTime='%1' where IID=%2"_qs.arg(QString(70 * 1024, u'x'), clerk), R::ValueShape, u"clerk"_qs,
         {}, u"ModifiedTime"_qs},
        {"a long comment", ChangerIID, u"update Audit set Comments='%1' where IID=%2"_qs.arg(QString(UserTextBytes + 1, u'x'), clerk),
         R::ValueShape, u"clerk"_qs, {}, u"Comments"_qs},
        {"a comment at the bound", ChangerIID,
         u"update Audit set Comments='%1' where IID=%2"_qs.arg(QString(UserTextBytes / 3, u'注'), clerk), {}},
        {"his own login time", ClerkIID, u"update Audit set LastOnLineTime='2026-01-02 03:04:05' where IID=%1"_qs.arg(clerk), {}},
        {"another user's login time", ClerkIID, u"update Audit set LastOnLineTime=Now() where IID=%1"_qs.arg(admin),
         R::OthersLogin, u"Administrator"_qs},
        {"another user's login time by the Administrator", AdministratorIID,
         u"update Audit set LastOnLineTime=Now() where IID=%1"_qs.arg(clerk), R::OthersLogin},
        {"another user's modified time", ClerkIID, u"update Audit set ModifiedTime=Now() where IID=%1"_qs.arg(admin), {}},
        {"a new user's digest out of form", AdderIID,
         u"insert into Audit(IID,Status,UserName,MD5PassWrd) values (%1,0,'newbie','%2')"_qs.arg(fresh, Digest.toUpper()),
         R::ValueShape, u"newbie"_qs, {}, u"MD5PassWrd"_qs},
        {"a new user's IID in lower case", AdderIID, AddUserSql(NewIID, u"newbie"_qs, Rights(0)).replace(fresh, fresh.toLower()),
         R::ValueShape, u"newbie"_qs, {}, u"IID"_qs},
        {"a new user without a digest", AdderIID, u"insert into Audit(IID,Status,UserName) values (%1,0,'newbie')"_qs.arg(fresh),
         R::ValueShape, u"newbie"_qs, {}, u"MD5PassWrd"_qs},
        {"a new user's date out of form", AdderIID,
         u"insert into Audit(IID,Status,UserName,MD5PassWrd,EstablishTime) values (%1,0,'newbie','%2','2026-13-01 00:00:00')"_qs
             .arg(fresh, Digest),
         R::ValueShape, u"newbie"_qs, {}, u"EstablishTime"_qs},
        {"a new user's date the calendar lacks", AdderIID,
         u"insert into Audit(IID,Status,UserName,MD5PassWrd,EstablishTime) values (%1,0,'newbie','%2','2026-02-31 23:59:59')"_qs
             .arg(fresh, Digest),
         R::ValueShape, u"newbie"_qs, {}, u"EstablishTime"_qs},
        {"a leap day of a year without one", ClerkIID,
         u"update Audit set ModifiedTime='1900-02-29 00:00:00' where IID=%1"_qs.arg(clerk), R::ValueShape, u"clerk"_qs, {},
         u"ModifiedTime"_qs},
        {"a leap day", ClerkIID, u"update Audit set ModifiedTime='2000-02-29 12:00:00.125' where IID=%1"_qs.arg(clerk), {}},
        {"the last day of April", ClerkIID, u"update Audit set ModifiedTime='2026-04-31 00:00:00' where IID=%1"_qs.arg(clerk),
         R::ValueShape, u"clerk"_qs, {}, u"ModifiedTime"_qs},
        // Rows SQLite changes without naming them to an update hook: a DELETE without a
        // condition, the rows a REPLACE deletes, a row moved to another rowid, a trigger's.
        {"a user replaced in his place locally", {},
         u"replace into Audit(rowid,IID,Status,UserName) values (%1,%2,0,'x')"_qs.arg(QString::number(clerkRowId), fresh),
         R::Identity},
        {"a user replaced by his IID locally", {},
         u"insert or replace into Audit(IID,Status,UserName,MD5PassWrd) values (%1,0,'clerk','%2')"_qs.arg(clerk, Digest),
         R::Identity},
        {"a user replaced by his IID by the Administrator", AdministratorIID,
         u"insert or replace into Audit(IID,Status,UserName,MD5PassWrd) values (%1,0,'clerk','%2')"_qs.arg(clerk, Digest),
         R::Identity},
        {"a user moved onto the Administrator's rowid locally", {},
         u"update or replace Audit set rowid=(select rowid from Audit where IID=%1) where IID=%2"_qs.arg(admin, clerk),
         R::BuiltInDeleted, u"Administrator"_qs},
        {"a user deleted by a trigger of another table", ClerkIID,
         u"insert into DbValue(IID,FdName) values (%1,'x')"_qs.arg(fresh), R::NoDelete, u"clerk"_qs,
         u"create trigger gone after insert on DbValue begin delete from Audit where UserName='clerk'; end;"_qs},
        {"every user deleted by a trigger locally", {}, u"insert into DbValue(IID,FdName) values (%1,'x')"_qs.arg(fresh),
         R::BuiltInDeleted, u"Administrator"_qs, u"create trigger gone after insert on DbValue begin delete from Audit; end;"_qs},
        {"the table altered", {}, u"alter table Audit add column Extra"_qs, R::Restructured, QString()},
        {"the table made again", {},
         u"create table Old as select * from Audit;\r\r\ndrop table Audit;\r\r\ncreate table Audit as select * from Old"_qs,
         R::Restructured, QString()},
        // 5. A user made enabled bears no name of another enabled user.
        {"a disabled twin enabled", ChangerIID, u"update Audit set Status=0 where IID=%1"_qs.arg(fresh), R::NameUsed,
         u"CLERK"_qs, AddUserSql(NewIID, u"CLERK"_qs, Rights(0), -1)},
        {"a disabled twin enabled locally", {}, u"update Audit set Status=0 where IID=%1"_qs.arg(fresh), R::NameUsed, u"CLERK"_qs,
         AddUserSql(NewIID, u"CLERK"_qs, Rights(0), -1)},
        {"a disabled full-width twin enabled", ChangerIID, u"update Audit set Status=0 where IID=%1"_qs.arg(fresh), R::NameUsed,
         u"\uFF23LERK"_qs, AddUserSql(NewIID, u"\uFF23LERK"_qs, Rights(0), -1)},
        {"one of two disabled twins enabled", ChangerIID, u"update Audit set Status=0 where IID=%1"_qs.arg(fresh), {}, {},
         AddUserSql(NewIID, u"CLERK"_qs, Rights(0), -1) + u"update Audit set Status=-1 where UserName='clerk';"_qs},
        {"two disabled twins enabled at once", ChangerIID, u"update Audit set Status=0 where UserName in ('clerk','CLERK')"_qs,
         R::NameUsed, u"clerk"_qs, AddUserSql(NewIID, u"CLERK"_qs, Rights(0), -1) + u"update Audit set Status=-1 where UserName='clerk';"_qs},
        {"a twin enabled beside one whose status is not set", ChangerIID, u"update Audit set Status=0 where IID=%1"_qs.arg(fresh),
         {}, {}, AddUserSql(NewIID, u"CLERK"_qs, Rights(0), -1) + u"update Audit set Status=NULL where UserName='clerk';"_qs},
        {"a new enabled twin locally", {}, AddUserSql(NewIID, u"Clerk"_qs, Rights(0)), R::NameUsed, u"Clerk"_qs},
        // What was left as found is no refusal: an older book's rows out of shape are written to.
        {"an old user's rights saved as the program saves them", ChangerIID,
         u"update Audit set NikeName=NikeName, Comments=Comments, ModifiedTime=Now(), AuthorityXML=%1 where IID=%2"_qs.arg(
             Rights(0, 3), clerk),
         {}, {},
         u"update Audit set Status=NULL, MD5PassWrd=upper(MD5PassWrd), NikeName='%1', Comments=NULL where UserName='clerk';"_qs.arg(
             QString(60, u'n'))},
        {"a downloaded copy's user disabled", ChangerIID, u"update Audit set Status=-1 where IID=%1"_qs.arg(clerk), {}, {},
         u"update Audit set MD5PassWrd=NULL;"_qs},
        {"an old status mended", ChangerIID, u"update Audit set Status=0 where IID=%1"_qs.arg(clerk), {}, {},
         u"update Audit set Status=cast('0' as blob) where UserName='clerk';"_qs},
        {"an old digest mended", ResetterIID, u"update Audit set MD5PassWrd='%1' where IID=%2"_qs.arg(Digest, clerk), {}, {},
         u"update Audit set MD5PassWrd='d' where UserName='clerk';"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new book for each case, because a case that commits leaves its changes behind and the
        // next one counts on the fixture's users.
        auto db = UsersBook();
        if (!c.Setup.isEmpty()) db->ExecuteSqliteScript(c.Setup);
        // Taken after the setup, so a refused batch has to return to the state the setup made and
        // not to the fixture's.
        const QString before = UsersState(*db);
        // A check is made anew for each batch, with the writer's IID for a hosted session or
        // without one for a local batch.
        TUserTableCheck check = c.Writer ? TUserTableCheck(*c.Writer) : TUserTableCheck();
        try {
            // The check takes part in the transaction of these statements, and a refusal arrives
            // as an ESqlError thrown from this call.
            db->ExecuteStatements(TJetTranslator::SplitBatch(c.Sql), &check);
            // Reached only when nothing was thrown, which is right just for a case that expects no
            // refusal.
            EXPECT_FALSE(c.Refused) << "committed";
        } catch (const ESqlError& e) {
            // Has to stop the case here, as the next line dereferences the optional. The message
            // of an unexpected error is printed.
            ASSERT_TRUE(c.Refused) << e.Message().toStdString();
            // Comparing the whole message tells the rules apart and also catches a plain SQL
            // error: a mistyped statement throws the same exception type but not this text.
            EXPECT_EQ(e.Message(), UserTableRefusal(*c.Refused, c.User, c.Column));
            // A refusal must undo the whole batch, including statements that had already run
            // before the offending one.
            EXPECT_EQ(UsersState(*db), before);
        }
    }
}

// A new user's name is text of the dialog's shape, and no other user's name once both are
// folded as Unicode compatibility and case fold them; the append dialog asks the same rule.
TEST(TUserTableCheck, ANewNameOfALookAlikeOrOutOfShapeIsRefused) {
    using R = TUserTableRule;
    // The name is given twice: Value is what goes into the statement, with its quotes or as NULL
    // or a cast, and Shown is the plain text expected in the message. The bound is tried on both
    // sides, with UserNameChars characters accepted and one more refused.
    const struct {
        const char* Name;
        QString Value; // the name as an SQL value
        std::optional<R> Refused;
        // For NULL this is a null string, and for the blob it is the text its bytes spell.
        QString Shown; // the name the refusal shows
    } names[] = {
        {"a fresh name", u"'newbie'"_qs, {}, u"newbie"_qs},
        {"a Chinese name with a blank inside", u"'王 五'"_qs, {}, u"王 五"_qs},
        {"fifty characters", u"'%1'"_qs.arg(QString(UserNameChars, u'名')), {}, QString(UserNameChars, u'名')},
        {"a trailing blank", u"'Administrator '"_qs, R::ValueShape, u"Administrator "_qs},
        {"a leading blank", u"' Administrator'"_qs, R::ValueShape, u" Administrator"_qs},
        {"a full-width blank", u"'Administrator\u3000'"_qs, R::ValueShape, u"Administrator\u3000"_qs},
        {"a tab inside", u"'Admin\tistrator'"_qs, R::ValueShape, u"Admin\tistrator"_qs},
        {"a zero-width space inside", u"'Admin\u200Bistrator'"_qs, R::ValueShape, u"Admin\u200Bistrator"_qs},
        // Characters shown as nothing that Qt counts as no blank: a name made of them, or
        // beginning or ending in one, shows as another name or as none.
        {"a Hangul filler at the end", u"'Administrator\u3164'"_qs, R::ValueShape, u"Administrator\u3164"_qs},
        {"a Hangul choseong filler alone", u"'\u115F'"_qs, R::ValueShape, u"\u115F"_qs},
        {"Hangul jungseong fillers", u"'\u1160\u1160'"_qs, R::ValueShape, u"\u1160\u1160"_qs},
        {"a half-width Hangul filler in front", u"'\uFFA0boss'"_qs, R::ValueShape, u"\uFFA0boss"_qs},
        {"a blank Braille pattern", u"'\u2800'"_qs, R::ValueShape, u"\u2800"_qs},
        {"a variation selector at the end", u"'boss\uFE0F'"_qs, R::ValueShape, u"boss\uFE0F"_qs},
        {"a combining grapheme joiner in front", u"'\u034Fboss'"_qs, R::ValueShape, u"\u034Fboss"_qs},
        {"a tag character at the end", u"'boss\U000E0041'"_qs, R::ValueShape, u"boss\U000E0041"_qs},
        {"a Hangul filler inside", u"'\uD55C\u3164\uAE00'"_qs, {}, u"\uD55C\u3164\uAE00"_qs},
        {"empty", u"''"_qs, R::ValueShape, u""_qs},
        {"NULL", u"NULL"_qs, R::ValueShape, QString()},
        {"a blob", u"cast('newbie' as blob)"_qs, R::ValueShape, u"newbie"_qs},
        {"fifty-one characters", u"'%1'"_qs.arg(QString(UserNameChars + 1, u'名')), R::ValueShape,
         QString(UserNameChars + 1, u'名')},
        {"a full-width letter", u"'\uFF21dministrator'"_qs, R::NameUsed, u"\uFF21dministrator"_qs},
        {"capitals", u"'ADMINISTRATOR'"_qs, R::NameUsed, u"ADMINISTRATOR"_qs},
        {"full-width capitals of a user", u"'\uFF23\uFF2C\uFF25\uFF32\uFF2B'"_qs, R::NameUsed,
         u"\uFF23\uFF2C\uFF25\uFF32\uFF2B"_qs},
        {"a ligature", u"'\uFB01le'"_qs, R::NameUsed, u"\uFB01le"_qs},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.Name);
        auto db = UsersBook();
        // The counterpart for the ligature case. Compatibility folding turns the single character
        // U+FB01 into the letters f and i, so the new name folds to "file", as "FILE" does.
        // Without this user that insert would find no name to clash with.
        db->ExecuteSqliteScript(AddUserSql(CreateRandomGUID(), u"FILE"_qs, Rights(0)));
        const QString before = UsersState(*db);
        // The adder is the writer because he may add users, so a refusal can come from the name
        // and not from a missing right.
        TUserTableCheck check(AdderIID);
        // Everything but the name is in order: a digest of the proper form, rights of 0 that
        // cannot exceed the writer's, and an IID not yet in the book. The name decides the outcome
        // alone.
        const QString sql = u"insert into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) values (%1,0,%2,'n','%3',%4)"_qs
                                .arg(Lit(NewIID), n.Value, Digest, Rights(0));
        try {
            db->ExecuteStatements({sql}, &check);
            EXPECT_FALSE(n.Refused) << "committed";
        } catch (const ESqlError& e) {
            // Guards the dereference below; an unexpected refusal prints its message.
            ASSERT_TRUE(n.Refused) << e.Message().toStdString();
            EXPECT_EQ(e.Message(), UserTableRefusal(*n.Refused, n.Shown, u"UserName"_qs));
            // The refused insert must leave no row behind.
            EXPECT_EQ(UsersState(*db), before);
        }
        // The dialog's rule: the same text for a name typed.
        if (n.Value.startsWith(u'\'')) {
            // Only names written as quoted text are tried, since NULL and a blob cannot be typed.
            // UserNameRefusal judges the shape alone: a name that is merely in use gives an empty
            // string here although the insert is refused. Comparing an empty optional with
            // ValueShape yields false, so the dereference happens only when there is a value.
            EXPECT_EQ(UserNameRefusal(n.Shown), n.Refused == R::ValueShape ? UserTableRefusal(*n.Refused, n.Shown, u"UserName"_qs)
                                                                             : QString());
        }
    }
}

// A row holding values of every storage type, a long text and a blob that is no UTF-8 among
// them, is no change when the transaction leaves them as it found them: the check keeps the
// row as SQLite shows it changing and reads it again before the commit, each value as stored.
TEST(TUserTableCheck, ValuesOfEveryTypeLeftAsFoundAreNoChange) {
    const QString clerk = Lit(ClerkIID);
    // Fills the clerk's row with awkward values: a blob whose bytes are no UTF-8, a text of 'a',
    // 71,680 times x and one Chinese character, a fraction, a very large number, a blob made from
    // text, a negative zero and an integer in a date column. Each still passes through the
    // affinity of its column, so what is stored can be of another type than the literal.
    const QString odd = u"update Audit set NikeName=x'ff00fe41', Comments='a'||'%1', ARangeXML=0.1, ARangeSet=1e300, "
                        "LinkMan_IID=cast(lower(%2) as blob), EstablishTime=-0.0, ModifiedTime=3 where IID=%2;"_qs
                            .arg(QString(70 * 1024, u'x') + u"注"_qs, clerk);
    using R = TUserTableRule;
    // The resetter serves as a probe: he may not change these columns, so a batch of his commits
    // only if the check sees no change. Moving the first letter of the long text to its end keeps
    // its length and its set of characters, and the replaced last character takes three bytes in
    // UTF-8 before and after, so a comparison of lengths would miss both. The number written as
    // text commits because the column's affinity turns it back into the stored number.
    const struct {
        const char* Name;
        std::optional<TGUID> Writer;
        QString Sql;
        std::optional<R> Refused;
    } cases[] = {
        {"a login record", ClerkIID, u"update Audit set LastOnLineTime=Now() where IID=%1"_qs.arg(clerk), {}},
        {"every value written again as it was", ResetterIID,
         u"update Audit set NikeName=NikeName, Comments=Comments||'', ARangeXML=ARangeXML, ARangeSet=ARangeSet, "
         "LinkMan_IID=LinkMan_IID, EstablishTime=EstablishTime, ModifiedTime=ModifiedTime where IID=%1"_qs.arg(clerk),
         {}},
        {"the row moved away and back", {},
         u"update Audit set rowid=-rowid where IID=%1;\r\r\nupdate Audit set rowid=-rowid where IID=%1"_qs.arg(clerk), {}},
        {"the long text's last character changed", ResetterIID,
         u"update Audit set Comments=replace(Comments,'注','住') where IID=%1"_qs.arg(clerk), R::NoChangeRights},
        {"the long text moved by one character", ResetterIID,
         u"update Audit set Comments=substr(Comments,2)||'a' where IID=%1"_qs.arg(clerk), R::NoChangeRights},
        {"a text made a blob", ResetterIID, u"update Audit set ARangeXML=cast(ARangeXML as blob) where IID=%1"_qs.arg(clerk),
         R::NoChangeRights},
        {"a number written as it reads", ResetterIID, u"update Audit set ARangeSet='1.0e+300' where IID=%1"_qs.arg(clerk), {}},
        {"a blob made text", ResetterIID, u"update Audit set LinkMan_IID=cast(LinkMan_IID as text) where IID=%1"_qs.arg(clerk),
         R::NoChangeRights},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto db = UsersBook();
        // Run as a plain script without the check, which would refuse values like these in an
        // ordinary batch.
        db->ExecuteSqliteScript(odd);
        // Holds the odd values already, so they count as the state found and not as part of the
        // change.
        const QString before = UsersState(*db);
        TUserTableCheck check = c.Writer ? TUserTableCheck(*c.Writer) : TUserTableCheck();
        try {
            db->ExecuteStatements(TJetTranslator::SplitBatch(c.Sql), &check);
            EXPECT_FALSE(c.Refused) << "committed";
        } catch (const ESqlError& e) {
            ASSERT_TRUE(c.Refused) << e.Message().toStdString();
            // Refusals in this table concern the clerk and name no column.
            EXPECT_EQ(e.Message(), UserTableRefusal(*c.Refused, u"clerk"_qs));
            EXPECT_EQ(UsersState(*db), before);
        }
    }
}

// In a book whose status column has no type (written by other means before the program opened
// it), the check counts a user enabled exactly when the login lets him in ("status=0"), a
// number equal to 0: a real 0.0 is enabled, a text or a blob "0" and another number are not.
// Through the program's local connection.
TEST(TUserTableCheck, AStatusOfNoTypedColumnIsEnabledExactlyWhenTheLoginLetsTheUserIn) {
    // The book used here is made by OpenAccountBook and has none of UsersBook's users, so the
    // clerk's IID is free to serve for "bob".
    const QString admin = Lit(AdministratorIID), bob = Lit(ClerkIID), twin = Lit(NewIID);
    // Status is pasted in as an SQL literal, so 0, 0.0, '0' and x'30' reach the column as four
    // different types. No semicolon is added; a caller building a script appends it.
    const auto setStatus = [](const QString& IID, const QString& Status) {
        return u"update Audit set Status=%1 where IID=%2"_qs.arg(Status, IID);
    };
    using R = TUserTableRule;
    // With bob at a real 0.0 he counts as enabled, so enabling "BOB" is refused for the used name.
    // With bob at the text '0' he does not count, and the same statement commits. In the two
    // Administrator cases bob is at -1, so the twins cannot affect the outcome: 0.0 keeps the
    // Administrator enabled, and the text '0' is refused as disabling him.
    const struct {
        const char* Name;
        QString Bob; // the status stored for "bob", as SQLite's literal; his twin "BOB" is disabled
        QString Sql;
        std::optional<R> Refused; // none: it commits
        QString User = u"BOB"_qs;
    } cases[] = {
        {"a twin enabled beside a real 0.0", u"0.0"_qs, setStatus(twin, u"0"_qs), R::NameUsed},
        {"a twin made a real 0.0 beside an integer 0", u"0"_qs, setStatus(twin, u"0.0"_qs), R::NameUsed},
        {"a twin enabled beside a text 0", u"'0'"_qs, setStatus(twin, u"0"_qs), {}},
        {"a twin enabled beside a blob 0", u"x'30'"_qs, setStatus(twin, u"0"_qs), {}},
        {"a twin enabled beside a real 0.5", u"0.5"_qs, setStatus(twin, u"0"_qs), {}},
        {"the Administrator's status made a real 0.0", u"-1"_qs, setStatus(admin, u"0.0"_qs), {}},
        {"the Administrator's status made a text 0", u"-1"_qs, setStatus(admin, u"'0'"_qs), R::BuiltInDisabled,
         u"Administrator"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A file and not a book in memory, because several connections open it in turn: one to
        // prepare it, the program's own, and those that read back the result.
        TBookFile book;
        {
            // The inner block closes this connection before the file is read back and opened
            // through the program's connection.
            const std::unique_ptr<TSqliteDb> db = OpenAccountBook(book.FileName);
            // Rewrites the stored CREATE TABLE text so that the column has no type. SQLite has no
            // statement to drop a column's type, hence the edit of sqlite_master. The replacement
            // depends on the exact wording of the schema; if that wording changes, nothing is
            // replaced, and the typeof check below is what reveals it.
            db->ExecuteSqliteScript(u"PRAGMA writable_schema=ON; "
                                    "UPDATE sqlite_master SET sql=replace(sql,'Status INTEGER DEFAULT 0','Status DEFAULT 0') "
                                    "WHERE type='table' AND name='Audit'; PRAGMA writable_schema=OFF;"_qs);
            // An open connection goes on working with the schema it has already parsed. Opening
            // again makes SQLite read the edited text, so the values stored next keep their type.
            db->Reopen();
            // "BOB" is inserted disabled, so the two names may stand side by side. Bob's status is
            // set in a separate statement, since AddUserSql takes just an integer.
            db->ExecuteSqliteScript(AddUserSql(ClerkIID, u"bob"_qs, Rights(0)) + AddUserSql(NewIID, u"BOB"_qs, Rights(0), -1) +
                                    setStatus(bob, c.Bob) + u";"_qs);
            // Proves that the value was stored with the type of its literal. In an integer column
            // both 0.0 and '0' would have become the integer 0, and the cases would no longer
            // differ.
            ASSERT_EQ(db->OneValue(u"select typeof(Status) from Audit where IID=%1"_qs.arg(bob)).ToString(),
                      c.Bob.startsWith(u'x') ? u"blob"_qs
                      : c.Bob.startsWith(u'\'') ? u"text"_qs
                      : c.Bob.contains(u'.') ? u"real"_qs
                                             : u"integer"_qs);
        }
        // Opens the file by a connection of its own on each call, so it sees what was committed to
        // the book and not the state of the connection under test.
        const auto stored = [&] {
            TSqliteDb db(book.FileName, TSqliteDb::TOpenMode::OpenExisting);
            return UsersState(db);
        };
        const QString before = stored();
        // No check is passed in anywhere below: the connection built here has to apply it by
        // itself, which is what this test adds to those that call ExecuteStatements.
        const Ref<ISqlDataConn> conn =
            TAdoJetDataConnBuilder{QString(), std::shared_ptr<TSqliteDb>(OpenAccountBook(book.FileName)),
                                   u"JET4:"_qs + book.FileName}
                .Build();
        // This interface reports failure by its result and not by an exception, so the outcome is
        // read from hr and the message from the connection.
        const HRESULT hr = conn->ExecuteBatchSql(c.Sql);
        if (!c.Refused) {
            // On an unexpected failure the output shows the cause the connection recorded, as the
            // code alone would not tell which rule refused.
            EXPECT_EQ(hr, S_OK) << WithFailureCause(QString(), conn.get()).toStdString();
            continue;
        }
        EXPECT_EQ(hr, E_FAIL) << "committed";
        // The text of the refusal must reach the connection's last failure unchanged, since that
        // is where a caller finds it.
        EXPECT_EQ(conn->Get_LastFailure().Message, UserTableRefusal(*c.Refused, c.User));
        // Read back from the file while the connection is still open, to show that nothing of the
        // refused batch was committed.
        EXPECT_EQ(stored(), before);
    }
}

namespace {

// What the program writes at a login: the login record and the user's own login time.
QString LoginRecordSql() {
    // Two statements in one batch: one row in the log, with a random key so that records do not
    // collide, and the clerk's own login time. The clerk holds no rights over users, and the time
    // of his own login is a change he may make.
    return u"insert into LLoginLog(IID,UserIID,UserName,[Action]) values ('%1',%2,'clerk','登录');\r\r\n"
           "update Audit set LastOnLineTime=Now() where IID=%2"_qs.arg(CreateRandomGUID().ToString(), Lit(ClerkIID));
}

} // namespace

// A login record among 20,000 users with notes of a few KB each reads none of them: it costs the
// processor about what it costs among five, and the memory stays small.
TEST(TUserTableCheck, ALoginRecordAmongManyLargeUsersCostsWhatItCostsAmongFive) {
    // The bound on memory at the end counts from here; without the reset, earlier tests in the
    // same process could set the peak.
    ASSERT_TRUE(ResetPeakMemory());
    // The book is built and filled outside CostOf, so only the check and the two statements are
    // measured. Making the check inside includes whatever it does on construction.
    const auto cost = [](int Users) {
        auto db = UsersBook();
        AddLargeUsers(*db, Users);
        return CostOf([&] {
            TUserTableCheck check(ClerkIID);
            db->ExecuteStatements(TJetTranslator::SplitBatch(LoginRecordSql()), &check);
        });
    };
    // The small book is measured first and serves as the yardstick, which keeps the comparison
    // independent of the speed of the machine.
    const TCost few = cost(0), many = cost(20000);
    // With 2 ms among few users the bound is 15 ms. The added 5 ms matters when the yardstick is
    // near zero and five times it would be lost in the noise of the clock. Work that grew with the
    // 20,000 rows would be far above either.
    EXPECT_LT(many.CpuMs, 5 * few.CpuMs + 5) << "among 20,000: " << many.CpuMs << " ms, among five: " << few.CpuMs << " ms";
    // 16 MiB. Notes of 2 KB each for 20,000 users would come to about 40 MB, so a check that held
    // them all would exceed this bound.
    EXPECT_LT(many.PeakBytes, 16 * 1024 * 1024) << "among five: " << few.PeakBytes << " bytes";
}

// The rule of who may log in says the same in C++ of a value stored or read, and in SQL, of
// every storage type, in a status column of the book's integer type, of none, and of text.
TEST(TUserStatus, ItsFormsAgreeOnEveryStoredValue) {
    using S = TUserStatus;
    // Status is the answer for the value exactly as written. Only numbers equal to 0 or -1 count,
    // so 0.0 and -0.0 are Enabled and -1.0 is Disabled, while 1e-300, the text '0' and the blob
    // x'30' are Other.
    const struct {
        const char* Literal; // as stored into a column of no type
        S Status;
    } values[] = {
        {"NULL", S::Other},   {"0", S::Enabled},      {"0.0", S::Enabled},   {"-0.0", S::Enabled},
        {"-1", S::Disabled},  {"-1.0", S::Disabled},  {"5", S::Other},       {"0.5", S::Other},
        {"1e-300", S::Other}, {"'0'", S::Other},      {"'-1'", S::Other},    {"' 0'", S::Other},
        {"'x'", S::Other},    {"''", S::Other},       {"x'30'", S::Other},   {"x''", S::Other},
    };
    // An empty type keeps values as written. The other two convert on storing: an integer column
    // turns the text '0' into the number 0, and a text column turns the number 0 into the text
    // '0'. The right answer for one literal therefore differs between the three.
    for (const char* type : {"", "INTEGER DEFAULT 0", "TEXT"}) {
        SCOPED_TRACE(type);
        TSqliteDb db(u":memory:"_qs, TSqliteDb::TOpenMode::CreateNew);
        QString script = u"create table Audit(IID, Status %1);"_qs.arg(QLatin1String(type));
        // No rowid is given, so rows are numbered from 1 in the order of the table above; the loop
        // below pairs them with the literals by position.
        for (const auto& value : values)
            script += u"insert into Audit(Status) values (%1);"_qs.arg(QLatin1String(value.Literal));
        db.ExecuteSqliteScript(script);
        const TTypedRows rows = ReadTypedRows(db, u"Audit"_qs);
        // Must hold before the loop indexes the rows by the position of their literal.
        ASSERT_EQ(rows.Rows.size(), std::size(values));
        for (size_t i = 0; i < std::size(values); ++i) {
            const TTypedRow& row = rows.Rows[i];
            SCOPED_TRACE(values[i].Literal);
            // The answer for the value with its storage type as the table holds it; the other two
            // forms are measured against it.
            const S typed = UserStatusOf(row.Values[rows.Column("status")]);
            // The expected column applies only where nothing was converted. For the typed columns
            // the test asks just that the three forms agree with one another.
            if (!*type) {
                EXPECT_EQ(typed, values[i].Status) << "as stored";
            }
            // The same value as an ordinary query returns it, by way of the cursor and not of the
            // typed rows.
            TSqliteCursor read = db.Query(u"select Status From Audit where rowid=%1"_qs.arg(row.RowId));
            ASSERT_TRUE(read.Next());
            EXPECT_EQ(UserStatusOf(read.Value(0)), typed) << "as read";
            // Each row must satisfy exactly one of the three conditions. This matters most for
            // NULL, where a plain SQL comparison yields NULL and selects nothing: the condition
            // for Other has to include such a row explicitly.
            for (const S status : {S::Enabled, S::Disabled, S::Other})
                EXPECT_EQ(db.OneValue(u"select count(*) From Audit where rowid=%1 and %2"_qs.arg(row.RowId).arg(
                                          UserStatusSql(status)))
                              .ToInt(),
                          status == typed ? 1 : 0)
                    << UserStatusSql(status).toStdString();
        }
    }
}

namespace {

// The check, with a row hook that fails at the row of FailAt.
class TFailingRowCheck final : public ITransactionCheck {
public:
    // FailAt counts rows from 1, so 1 fails at the very first row reported.
    explicit TFailingRowCheck(int FailAt) : FFailAt(FailAt) {}
    // Passes on the real check's tables, so the hooks are called for the same tables as in
    // production use and the Table index keeps its meaning.
    std::span<const char* const> WatchedTables() const override { return FCheck.WatchedTables(); }
    void Begun(TSqliteDb& Db, int Table) override { FCheck.Begun(Db, Table); }
    // Rows before the failing one go to the real check, which thus has kept some when the failure
    // comes. The counter goes on after the throw, so the hook would fail once only, even if it
    // were called again.
    void RowChanging(const TRowChange& Change, int Table) override {
        if (++FRows == FFailAt) throw ESqlError(u"the row hook failed"_qs, 1);
        FCheck.RowChanging(Change, Table);
    }
    void BeforeCommit(TSqliteDb& Db, int Table) override { FCheck.BeforeCommit(Db, Table); }

private:
    // The changer may alter rights, so the real check has no ground to refuse the update in the
    // test and the only failure is the injected one.
    TUserTableCheck FCheck{ChangerIID};
    const int FFailAt;
    int FRows = 0;
};

} // namespace

// A failure inside the check's row hook fails the statement, though SQLite's hook cannot stop
// it, and the transaction leaves the table as it was: rows after the failure go unseen.
TEST(TUserTableCheck, AFailureInsideItsRowHookFailsTheStatementAndLeavesTheTableAsItWas) {
    // The update touches five users. Failing at the first leaves the check with no row kept;
    // failing at the third leaves two rows kept before it and two still to be changed by the same
    // statement.
    for (const int failAt : {1, 3}) {
        SCOPED_TRACE(failAt);
        auto db = UsersBook();
        const QString before = UsersState(*db);
        TFailingRowCheck check(failAt);
        try {
            // One statement for all five rows, since the point is a failure in the middle of a
            // statement and not between two.
            db->ExecuteStatements({u"update Audit set AuthorityXML=%1 where IID<>%2"_qs.arg(Rights(0, 3), Lit(AdministratorIID))},
                                  &check);
            // Gets here only if the hook's exception was lost on its way through SQLite, which
            // would mean an unchecked change was committed.
            ADD_FAILURE() << "committed";
        } catch (const ESqlError& e) {
            // The exception's own text must survive, not be replaced by a general SQLite error.
            EXPECT_EQ(e.Message(), u"the row hook failed"_qs);
        }
        EXPECT_EQ(UsersState(*db), before);
        // The rollback must also end the transaction, or the next batch on this connection would
        // begin inside the old one.
        EXPECT_FALSE(db->InTransaction());
    }
}

// The check's cost follows the rows a transaction changes, not their square: its steps (rows
// kept and read, columns and keys compared) for four times the rows are about four times as
// many, for new users and for a change of every user beside new ones, with a writer and
// without.
TEST(TUserTableCheck, ItsStepsGrowAsTheRowsChangedNotAsTheirSquare) {
    // Adds one user for each existing row with a rowid up to Count, so the book must already hold
    // that many. The number in the IID stays at eight digits: From 0 and rowid 1 give 10000001,
    // From 1000 and rowid 50 give 10001050. IIDs and names are distinct, the digest is in form and
    // the rights are empty, so no rule refuses the batch and the whole check runs.
    const auto newUsers = [](int Count, int From) {
        return u"insert into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) "
               "select '{'||(10000000+%2+rowid)||'-0000-4000-8000-00000000000B}', 0, 'new-'||(%2+rowid), NULL, "
               "'%3', '<__AuthorityElements></__AuthorityElements>' From Audit where rowid<=%1"_qs.arg(Count).arg(From).arg(Digest);
    };
    // The batches grow with the book. For 1,000 users the mixed case changes each row and adds 50
    // more (1000 / 20); for 4,000 it adds 200. Both parts grow fourfold, so the bound below fits
    // it as it fits the plain inserts.
    const struct {
        const char* Name;
        std::optional<TGUID> Writer;
        std::function<QStringList(int)> Batch; // for Users users in the book
    } cases[] = {
        {"new users", AdderIID, [&](int Users) { return QStringList{newUsers(Users, 0)}; }},
        {"every user changed and new ones", AdministratorIID,
         [&](int Users) { return QStringList{u"update Audit set ModifiedTime=Now()"_qs, newUsers(Users / 20, Users)}; }},
        {"new users locally", {}, [&](int Users) { return QStringList{newUsers(Users, 0)}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each size gets its own book and its own check, so Steps() counts one transaction and
        // carries nothing over.
        const auto steps = [&](int Users) {
            auto db = UsersBook();
            AddLargeUsers(*db, Users, 100);
            TUserTableCheck check = c.Writer ? TUserTableCheck(*c.Writer) : TUserTableCheck();
            db->ExecuteStatements(c.Batch(Users), &check);
            // Read after the commit, so the steps taken before committing, where the kept rows are
            // compared, are included.
            return check.Steps();
        };
        // Steps are counted and not timed, which keeps the result the same on a slow or busy
        // machine.
        const int64_t few = steps(1000), many = steps(4000);
        // More than one step for each user, so the ratio below cannot pass on a counter that
        // hardly counts.
        EXPECT_GT(few, 1000);
        // Linear growth gives about 4 times the steps and a square 16 times. With 3,000 steps for
        // the small book, about 12,000 pass under the limit of 15,000, while 48,000 would fail.
        EXPECT_LT(many, 5 * few) << "1,000 users: " << few << " steps, 4,000: " << many;
    }
}
