// The status that lets a user log in to a served book, as a local book's login compares it
// ("status=0"): users of a book written by other means, whose status is not set, a text or a
// blob "0" or another number, are refused through the program's own hosted login; the check of
// the table of users counts a user enabled the same way.
#include "TestServer.h"
#include "accountbook/DbError.h"
#include "bookserver/tests/OldStatusRows.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

TEST(TBookUserStatus, OnlyAStatusEqualToZeroLogsIn) {
    THostedBooks books;
    books.Stop();
    WriteOldStatusRows(books.BookFile(u"账套"_qs));
    books.Start();
    for (const TOldStatusRow& row : OldStatusRows) {
        SCOPED_TRACE(row.Name);
        ASSERT_EQ(StoredStatus(books.BookFile(u"账套"_qs), row.User), row.Stored);
        EXPECT_EQ(bool(books.Connect(row.User, u"pw"_qs)), row.LogsIn);
    }
}

// The check of the table of users counts a user enabled as the login does: "realman", whose
// real 0.0 logs in, keeps his disabled twin "REALMAN" disabled, also against the Administrator.
TEST(TBookUserStatus, ADisabledTwinOfAUserWhoseRealZeroLogsInIsNotEnabled) {
    THostedBooks books;
    books.Stop();
    const QString file = books.BookFile(u"账套"_qs);
    WriteOldStatusRows(file);
    const TGUID twinIID = CreateRandomGUID();
    const QString twin = S(twinIID.ToString());
    OpenAccountBook(file)->ExecuteSqliteScript(
        u"insert into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) values (%1,-1,'REALMAN','REALMAN',%2,'');"_qs
            .arg(twin, S(MD5Str(u"pw"_qs))));
    books.Start();
    const TSession admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(admin);
    QString refusal = u"stored"_qs;
    try {
        if (admin.Effect(u"update Audit set Status=0 where IID=%1"_qs.arg(G(twinIID))) != S_OK) refusal = u"refused without a cause"_qs;
    } catch (const ESqlError& e) {
        refusal = e.Message();
    }
    EXPECT_TRUE(refusal.contains(UserTableRefusal(TUserTableRule::NameUsed, u"REALMAN"_qs))) << refusal.toStdString();
    EXPECT_EQ(TSqliteDb(file, TSqliteDb::TOpenMode::OpenExisting)
                  .OneValue(u"select typeof(Status)||' '||Status from Audit where IID=%1"_qs.arg(twin))
                  .ToString(),
              u"integer -1"_qs);
    EXPECT_TRUE(books.Connect(u"realman"_qs, u"pw"_qs));
}
