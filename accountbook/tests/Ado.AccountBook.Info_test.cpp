// The information element of a local book: identity rows, Null rows, the user list with its
// order and status filter, and reads on a failed connection.
#include "accountbook/Ado.AccountBook.Info.h"

#include "TestConn.h"
#include "TestSupport.h"
#include "accountbook/DataConn.Ado.Jet4.h"
#include "accountbook/SqliteDb.h"
#include "core/KvProgConst.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Each test gets its own in-memory book with one connection and one information element on top of
// it. SetUp and the tests change rows by SQL through that connection, then ask the element, which
// has to give the current contents although it was built before the rows were written. Members are
// initialised in the order they are declared, so Conn must stay above Info.
class TAdoAccountBookInfoTest : public testing::Test {
protected:
    void SetUp() override {
        Exec(QStringLiteral("update DbValue set StrValue='配件公司',NumValue=7 where IID=%1;")
                 .arg(G(AccountBookIdentityRowIID)));
        const struct {
            const char* name;
            // Goes into the statement as bare SQL text, so "NULL" stores a real Null and not a
            // four-letter string.
            const char* status;
        } users[] = {{"张三", "0"}, {"dave", "1"}, {"Carol", "NULL"}, {"eve", "-1"}, {"bob", "0"}};
        for (const auto& user : users)
            Exec(
                QStringLiteral("insert into Audit(IID,UserName,Status) values (%1,%2,%3);")
                    .arg(G(CreateRandomGUID()), S(QString::fromUtf8(user.name)), QLatin1String(user.status)));
    }
    // ASSERT_EQ leaves only this helper: a failed statement marks the test as failed, but a test
    // body that called it runs on.
    void Exec(const QString& sql) {
        int affected = 0;
        ASSERT_EQ(Conn->ExecuteEffectSql(sql, affected), S_OK) << sql.toStdString();
    }

    Ref<ISqlDataConn> Conn =
        TAdoJetDataConnBuilder{QString(),
                               std::shared_ptr<TSqliteDb>(CreateAccountBook(QStringLiteral(":memory:"))),
                               QStringLiteral("JET4:/books/配件.wdb")}
            .Build();
    Ref<TAdoAccountBookInfo> Info = MakeRef<TAdoAccountBookInfo>(Conn);
};

} // namespace

TEST_F(TAdoAccountBookInfoTest, AnswersTheIdentityRows) {
    Variant bookIID;
    ASSERT_EQ(
        Conn->ExecuteValueSql(
            QStringLiteral("select IIDValue From DbValue Where IID=%1").arg(G(AccountBookIdentityRowIID)),
            bookIID),
        S_OK);
    EXPECT_EQ(Info->Get_AccountBookIID(), bookIID.ToGUID());
    // Without this check, two empty GUIDs would satisfy the comparison above.
    EXPECT_NE(Info->Get_AccountBookIID(), GUID_NULL);
    EXPECT_EQ(Info->Get_AccountBookTypeIID(), KvProgConst().AccountBook_TypeIID);
    EXPECT_TRUE(Info->Query_IsOvAcountBookType());
    EXPECT_EQ(Info->Get_AccountBookName(), u"配件公司"_qs);
    EXPECT_EQ(Info->Caption(), u"配件公司"_qs);
    EXPECT_EQ(Info->Get_AccountBookVersion(), NewAccountBookVersion());
    EXPECT_EQ(Info->Get_AccountBookNum(), 7);
    EXPECT_EQ(Info->TypeName(), u"帐套信息"_qs);
    EXPECT_EQ(Info->Hint(), QString());
    EXPECT_EQ(Info->Get_AccountBookInformation(), QString());
    EXPECT_EQ(Info->IID(), GUID_NULL);
    EXPECT_EQ(Info->Get_UNC(), u"JET4:/books/配件.wdb"_qs);

    // Starts non-empty, so the check for an empty session shows that the call cleared it.
    QString session = u"old"_qs;
    EXPECT_TRUE(Info->TryOpenSession(u"Administrator"_qs, u"d41d8cd98f00b204e9800998ecf8427e"_qs, session));
    EXPECT_TRUE(session.isEmpty());
    Ref<ISqlDataConn> handed;
    Info->CreateSqlDataConn(session, u"Administrator"_qs, handed, QString());
    EXPECT_EQ(handed, Conn);
    EXPECT_TRUE(Supports<ISqlAccountBookInfoElement>(Info));
}

// Three kinds of absence are covered: Null text and number, a row that is gone, and a Null GUID.
// Each getter answers its type's empty value instead of raising.
TEST_F(TAdoAccountBookInfoTest, NullRowsReadAsEmptyValues) {
    Exec(QStringLiteral("update DbValue set StrValue=NULL,NumValue=NULL where IID=%1;")
             .arg(G(AccountBookIdentityRowIID)));
    Exec(QStringLiteral("delete From DbValue where IID=%1;").arg(G(AccountBookVersionRowIID)));
    Exec(QStringLiteral("update DbValue set IIDValue=NULL where IID=%1;").arg(G(AccountBookTypeRowIID)));
    EXPECT_EQ(Info->Get_AccountBookName(), QString());
    EXPECT_EQ(Info->Get_AccountBookVersion(), QString());
    EXPECT_EQ(Info->Get_AccountBookNum(), 0);
    EXPECT_EQ(Info->Get_AccountBookTypeIID(), GUID_NULL);
    EXPECT_FALSE(Info->Query_IsOvAcountBookType());
}

// Administrator comes with the new book, not from SetUp. Of the five users added, dave, Carol and
// eve drop out; 张三 was inserted first but is expected last, so insertion order would fail.
TEST_F(TAdoAccountBookInfoTest, UserListHoldsTheActiveUsersInNameOrder) {
    QStringList users{u"left over"_qs};
    EXPECT_EQ(Info->Get_UserList(users), S_OK);
    // Names compare without regard to case; the list offers those the login lets in: status 1,
    // -1 and none stay out.
    EXPECT_EQ(users, (QStringList{u"Administrator"_qs, u"bob"_qs, u"张三"_qs}));
}

// The list call reports failure by its result code and empties the caller's list. The getters
// return the value itself, so they raise; an empty name would look like the Null row tested above.
TEST_F(TAdoAccountBookInfoTest, ReadsOnAClosedConnectionFail) {
    Conn->Disconnect();
    QStringList users{u"left over"_qs};
    EXPECT_EQ(Info->Get_UserList(users), E_FAIL);
    EXPECT_TRUE(users.isEmpty());
    EXPECT_THROW(Info->Get_AccountBookName(), Exception);
    EXPECT_THROW(Info->Get_AccountBookTypeIID(), Exception);
}
