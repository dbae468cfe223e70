// The user record on a fresh book through the company layer's login: the built-in
// administrator found in any case of its name with its rights, the rights read alike from the
// tagged text and the rights XML and kept across re-reads, the change test, the link man, and
// the password change checked by the database, reported, and effective at the next login.
#include "product/Kv.Audit.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/Kv.Authority.h"
#include "accountbook/tests/TestAccountBook.h"
#include "core/EMBMD5.h"
#include "core/UIService.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The position in KvAuthorityIIDs matters: the tests set a mask by index, such as granted[8], and
// ask for it by GUID, such as OrderItem. A reordered table has to be followed here and in those
// literal indexes.
constexpr TGUID SalePriceItem = KvAuthorityIIDs[0];
constexpr TGUID LoginLogItem = KvAuthorityIIDs[23];
constexpr TGUID OrderItem = KvAuthorityIIDs[8];
constexpr TGUID WareItem = KvAuthorityIIDs[14];

// Carries nothing but its GUID, because the link man test tells one man from another through
// IUniqueObject::IID alone.
class TLinkMan : public TLifeObject, public virtual IUniqueObject {
public:
    explicit TLinkMan(TGUID iid) : Key(iid) {}
    TGUID IID() override { return Key; }
    TGUID Key;
};

// The product's book as far as the user record needs it: users are TKvAudit records, link
// men are found for every GUID but GUID_NULL.
class TKvTestBook : public TTestOvAccountBook {
public:
    QList<TGUID> LinkMenAsked;

    Ref<IInterface> QueryLinkManElement(const TGUID& IID) override {
        // Logged before the GUID_NULL check, so that a lookup which finds nothing is counted as
        // well.
        LinkMenAsked << IID;
        return IID == GUID_NULL ? nullptr : MakeRef<TLinkMan>(IID);
    }

protected:
    Ref<IAccountElement> CreateAccountElement(const TGUID& UserIID) override {
        return TKvAudit::CreateAccountElement(this, UserIID);
    }
};

class TKvAuditTest : public TOvBookTest<TKvTestBook> {
protected:
    // The dialog slot is shared by the whole process. Clearing it in the destructor works even
    // when an ASSERT ends a test early; a handler left behind would answer in the next test, which
    // may count on there being none.
    ~TKvAuditTest() override { KvAuditSlots() = {}; }

    TGUID AddUser(const QString& name, const QString& rights, const QString& nick = QString()) {
        return TOvBookTest::AddUser(name, QString(), 0, rights, nick);
    }
    Ref<TKvAudit> Read(const TGUID& iid) { return TKvAudit::CreateAccountElement(&Book, iid); }
    // An empty result means either that the login did not return S_OK or that the account is no
    // TKvAudit, so an EXPECT_FALSE on it does not tell the two apart.
    Ref<TKvAudit> LoginUser(const QString& name, const QString& password) {
        Ref<IAccountElement> account;
        if (Book.LoginUser(name, password, account) != S_OK) return {};
        return Ref<TKvAudit>(dynamic_cast<TKvAudit*>(account.get()));
    }
    // Reads the row itself and not the record, since the record goes on holding the digest it was
    // loaded with after a change.
    QString StoredDigest(const TGUID& iid) {
        Variant v;
        Conn.ExecuteOneValueSql(QStringLiteral("select MD5PassWrd From Audit Where IID=%1;").arg(G(iid)), v);
        return v.ToString();
    }
};

// Every item's mask, in the book's order.
QList<int32_t> Masks(const TAuthorityElements& items) {
    QList<int32_t> masks;
    for (const Ref<IAuthorityELement>& item : items)
        masks << item->Get_Ops();
    return masks;
}

} // namespace

TEST_F(TKvAuditTest, AdministratorLogsInByAnyCaseWithTheStoredRights) {
    const Ref<TKvAudit> admin = LoginUser(u"administrator"_qs, QString());
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->IID(), AdministratorIID);
    EXPECT_EQ(admin->Get_UserName(), u"Administrator"_qs);
    EXPECT_EQ(admin->Caption(), u"Administrator"_qs);
    EXPECT_EQ(admin->Get_Status(), 0);
    EXPECT_EQ(admin->Get_LinkManIID(), GUID_NULL);
    EXPECT_TRUE(admin->IsActive());
    // The second argument is a bit number of the item's mask, not a mask: 2 asks for the bit worth
    // 4.
    EXPECT_TRUE(admin->HasPower(SalePriceItem, 2));
    EXPECT_TRUE(admin->HasViewPower(OrderItem));
    EXPECT_TRUE(admin->GetOPs(LoginLogItem));
    // No bit has the number -1, so the answer is no even for the account that holds the rights.
    EXPECT_FALSE(admin->HasPower(OrderItem, -1));

    const Ref<IInterfaceList> items = admin->Get_AuthorityElements();
    ASSERT_EQ(items->Count(), 24);
    // The list runs backwards against KvAuthorityIIDs: entry 0 is table index 23 and entry 23 is
    // table index 0.
    EXPECT_EQ(Supports<IAuthorityELement>(items->Get(0))->IID(), LoginLogItem);
    EXPECT_EQ(Supports<IAuthorityELement>(items->Get(23))->IID(), SalePriceItem);

    // LoginUser only delivers the account. Login makes it the active one, and after both steps the
    // log holds exactly one row for this user.
    Book.Login(admin.get(), nullptr);
    EXPECT_EQ(Book.Get_ActiveAccountElement().get(), static_cast<IAccountElement*>(admin.get()));
    EXPECT_EQ(Conn.Count(u"LLoginLog"_qs,
                         QStringLiteral("UserName='Administrator' and UserIID=%1").arg(G(AdministratorIID))),
              1);
    Book.Logout();
}

TEST_F(TKvAuditTest, NoRecordForGuidNullOrAMissingRow) {
    // A record that cannot be found is an empty reference, not an exception, so callers have to
    // test it before use.
    EXPECT_FALSE(Read(GUID_NULL));
    EXPECT_FALSE(Read(CreateRandomGUID()));
    EXPECT_FALSE(LoginUser(u"nobody"_qs, QString()));
}

TEST_F(TKvAuditTest, RightsReadAlikeFromTaggedTextAndRightsXml) {
    TAuthorityElements granted = NewKvAuthorityElements();
    // The three masks differ in width: 3 is bits 0 and 1, 0x1F is bits 0 to 4, and 1 is bit 0
    // alone. A reader that mixed up items or cut off bits would give another list.
    granted[8]->Set_Ops(3);
    granted[14]->Set_Ops(0x1F);
    granted[23]->Set_Ops(1);
    const QList<int32_t> expected = Masks(granted);
    struct TCase {
        const char* name;
        QString rights;
        QList<int32_t> masks;
    };
    // Text in neither form and empty text both lead to 24 zero masks: the user is still read, but
    // without rights.
    const TCase cases[] = {
        {"tagged text", AuthorityElementsToTagText(granted), expected},
        {"rights XML", AuthorityElementsToPowerXml(granted), expected},
        {"neither", u"不是权限"_qs, QList<int32_t>(24, 0)},
        {"empty", QString(), QList<int32_t>(24, 0)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Ref<TKvAudit> user = Read(AddUser(u"用户"_qs + QString::fromLatin1(c.name), c.rights));
        ASSERT_TRUE(user);
        EXPECT_EQ(Masks(user->AuthorityElements), c.masks);
    }
}

TEST_F(TKvAuditTest, ReReadKeepsTheMasksItsTextDoesNotMention) {
    TAuthorityElements first = NewKvAuthorityElements();
    first[8]->Set_Ops(3);
    first[14]->Set_Ops(5);
    const TGUID iid = AddUser(u"张三"_qs, AuthorityElementsToTagText(first));
    const Ref<TKvAudit> user = Read(iid);
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->QueryIsDirty());

    // ToString gives the GUID in braces; mid(1, 36) takes the 36 characters between them and the
    // pattern puts the braces back. One arg call fills both places of %1, the opening and the
    // closing tag.
    const QString onlyOrder = QStringLiteral("<{%1}>1</{%1}>").arg(OrderItem.ToString().mid(1, 36));
    Conn.Run(QStringLiteral("update Audit set AuthorityXML=%1,ModifiedTime=now() where IID=%2;")
                 .arg(S(onlyOrder), G(iid)));
    EXPECT_TRUE(user->QueryIsDirty());
    ASSERT_EQ(user->Refresh(), S_OK);
    EXPECT_FALSE(user->QueryIsDirty());
    // The order mask went from 3 to 1, so bit 0 stays and bit 1 is gone. An item that the text
    // does name is replaced, not merged with its old mask.
    EXPECT_TRUE(user->HasPower(OrderItem, 0));
    EXPECT_FALSE(user->HasPower(OrderItem, 1));
    EXPECT_EQ(user->AuthorityElements[14]->Get_Ops(), 5) << "not mentioned: kept";
    EXPECT_TRUE(user->HasPower(WareItem, 2));
}

TEST_F(TKvAuditTest, NickNameFallsBackToTheLoginName) {
    EXPECT_EQ(Read(AddUser(u"lisi"_qs, QString()))->Get_NikeName(), u"lisi"_qs);
    EXPECT_EQ(Read(AddUser(u"wangwu"_qs, QString(), u"王五"_qs))->Get_NikeName(), u"王五"_qs);
}

TEST_F(TKvAuditTest, LinkManIsAskedOnlyWhenItsGuidChanges) {
    const Ref<TKvAudit> user = Read(AddUser(u"lisi"_qs, QString()));
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->Get_LinkManElement());
    const TGUID a = CreateRandomGUID(), b = CreateRandomGUID();
    // Set on the record directly, without a Refresh, so the getter itself has to notice that the
    // GUID differs from the one it last looked up.
    user->Detail.LinkMan_IID = a;
    EXPECT_EQ(Supports<IUniqueObject>(user->Get_LinkManElement())->IID(), a);
    EXPECT_EQ(Supports<IUniqueObject>(user->Get_LinkManElement())->IID(), a);
    user->Detail.LinkMan_IID = b;
    EXPECT_EQ(Supports<IUniqueObject>(user->Get_LinkManElement())->IID(), b);
    // Four calls leave three lookups: the new user's GUID_NULL, then a once although it was asked
    // for twice, then b.
    EXPECT_EQ(Book.LinkMenAsked, (QList<TGUID>{GUID_NULL, a, b}));
}

TEST_F(TKvAuditTest, PasswordChangesOnlyWithTheRightOldPassword) {
    // Read in the past, so that the change's now() is seen by the change test.
    Conn.Run(QStringLiteral("update Audit set ModifiedTime=#2015-07-05 08:00:00# where IID=%1;")
                 .arg(G(AdministratorIID)));
    const Ref<TKvAudit> admin = LoginUser(u"Administrator"_qs, QString());
    ASSERT_TRUE(admin);
    const QString emptyDigest = MD5Str(QString());
    TScriptedUIService ui;

    // The quote in the new password would break any SQL text that took the password in unescaped.
    EXPECT_EQ(admin->ChangePassword(u"wrong"_qs, u"new'pass"_qs), S_FALSE);
    EXPECT_EQ(StoredDigest(AdministratorIID), emptyDigest);
    // The time is compared too: a refused change must not touch ModifiedTime, or other records of
    // this user would count as out of date.
    EXPECT_EQ(Conn.Count(u"Audit"_qs, QStringLiteral("IID=%1 and ModifiedTime=%2")
                                          .arg(G(AdministratorIID), D(admin->Detail.ModifiedTime))),
              1)
        << "a refused change leaves the row as it was";

    EXPECT_EQ(admin->ChangePassword(QString(), u"new'pass"_qs), S_OK);
    EXPECT_EQ(StoredDigest(AdministratorIID), MD5Str(u"new'pass"_qs));
    EXPECT_EQ(admin->Detail.MD5PassWrd, emptyDigest) << "the record keeps what it read";
    EXPECT_TRUE(admin->QueryIsDirty());
    EXPECT_FALSE(LoginUser(u"Administrator"_qs, QString()));
    EXPECT_TRUE(LoginUser(u"Administrator"_qs, u"new'pass"_qs));

    // Back to an empty password, through the dialog.
    KvAuditSlots().ChangePassDialog = [](QString& oldPassWord, QString& newPassWord) {
        oldPassWord = u"new'pass"_qs;
        newPassWord.clear();
        return true;
    };
    // The record was not refreshed and still holds the digest of the empty password, yet the old
    // password "new'pass" is accepted. This shows that the check runs against the row and not
    // against Detail.MD5PassWrd.
    EXPECT_EQ(admin->ChangePassword(), S_OK);
    EXPECT_TRUE(LoginUser(u"Administrator"_qs, QString()));

    QStringList shown;
    for (const TScriptedUIService::TShown& box : ui.ShownOf(TUIKind::Info)) {
        EXPECT_EQ(box.Caption, u"修改密码"_qs);
        shown << box.Text;
    }
    // One box for each of the three attempts, in order: refused, changed, changed. The logins in
    // between, the failed one included, add no Info box.
    EXPECT_EQ(shown,
              (QStringList{u"原有密码错误,密码修改操作取消"_qs, u"密码修改成功"_qs, u"密码修改成功"_qs}));
}

TEST_F(TKvAuditTest, CancelledOrMissingDialogChangesNothingSilently) {
    const Ref<TKvAudit> admin = LoginUser(u"Administrator"_qs, QString());
    ASSERT_TRUE(admin);
    TScriptedUIService ui;
    // No dialog is set at this point, which holds because the fixture clears the slot after each
    // test.
    EXPECT_EQ(admin->ChangePassword(), S_FALSE);
    // The handler fills in the right old password and a new one before it returns false, so only
    // its return value can stop the change.
    KvAuditSlots().ChangePassDialog = [](QString& oldPassWord, QString& newPassWord) {
        oldPassWord.clear();
        newPassWord = u"x"_qs;
        return false;
    };
    EXPECT_EQ(admin->ChangePassword(), S_FALSE);
    // Looks at boxes of every kind, not just Info, so a warning or an error would fail the test as
    // well.
    EXPECT_TRUE(ui.Shown.isEmpty());
    EXPECT_EQ(StoredDigest(AdministratorIID), MD5Str(QString()));
}
