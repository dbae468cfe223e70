// The table of users against a hostile client, through the real protocol on loopback: a login
// record among 20,000 users with notes of a few KB costs what it costs among five; every value
// a statement sets has its column's form (the user's name at most 50 characters, without
// invisible characters at its ends; the digest text; the range setting an integer; the link
// man a GUID's text; the notes counted in bytes; dates the calendar has); a user made enabled
// bears no enabled user's name, in a book whose twins were written before it was served; a
// password change takes only a digest of the program's form; and a call whose answer the server
// cannot hold in memory answers its cause and leaves it in the server's log.
#include "bookserver/Bookd.ServedBook.h"

#include "TestServer.h"
#include "accountbook/DbError.h"
#include "accountbook/Kv.Authority.h"
#include "accountbook/tests/TestUsersCost.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <optional>

using namespace kv;
using namespace kv::test;

namespace {

// The table of users as stored, each value with its type, read beside the server.
QString UsersState(const QString& FileName) {
    TSqliteDb db(FileName, TSqliteDb::TOpenMode::OpenExisting);
    QString state;
    TSqliteCursor rows = db.Query(u"select rowid, * From Audit order by rowid;"_qs);
    while (rows.Next()) {
        for (int i = 0; i < rows.ColumnCount(); ++i)
            state += rows.IsNull(i) ? u"<null>|"_qs : rows.ToString(i) + u'|';
        state += u'\n';
    }
    return state;
}

TGUID IIDOf(const QString& FileName, const QString& UserName) {
    return TSqliteDb(FileName, TSqliteDb::TOpenMode::OpenExisting)
        .OneValue(u"select IID from Audit where UserName=%1 collate binary"_qs.arg(S(UserName)))
        .ToGUID();
}

// A statement through ExecuteEffectSql: nullopt when it ran, else the refusal's text.
std::optional<QString> Refusal(const TSession& Session, const QString& Sql) {
    try {
        if (Session.Effect(Sql) == S_OK) return std::nullopt;
        return QString();
    } catch (const ESqlError& e) {
        return e.Message();
    }
}

} // namespace

// The program's login record (the log row and the user's own login time) among 20,000 users
// whose notes made the check of the table read hundreds of megabytes costs the server about what
// it costs among five, and its memory stays small.
TEST(THostileUsers, ALoginRecordAmongManyLargeUsersCostsWhatItCostsAmongFive) {
    ASSERT_TRUE(ResetPeakMemory());
    const auto cost = [](int Users) {
        THostedBooks books;
        AddClerk(books);
        books.Stop();
        AddLargeUsers(*OpenAccountBook(books.BookFile(u"账套"_qs)), Users);
        const QString clerkIID = G(IIDOf(books.BookFile(u"账套"_qs), u"clerk"_qs));
        books.Start();
        const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs);
        EXPECT_TRUE(clerk);
        return CostOf(
            [&] {
                EXPECT_EQ(clerk.Batch(u"insert into LLoginLog(IID,UserIID,UserName,[Action]) values (%1,%2,'clerk','登录');"
                                      "\r\r\nupdate Audit set LastOnLineTime=Now() where IID=%2"_qs.arg(G(CreateRandomGUID()),
                                                                                                     clerkIID)),
                          S_OK);
            },
            CLOCK_PROCESS_CPUTIME_ID);
    };
    const TCost few = cost(0), many = cost(20000);
    EXPECT_LT(many.CpuMs, 5 * few.CpuMs + 10) << "among 20,000: " << many.CpuMs << " ms, among five: " << few.CpuMs << " ms";
    EXPECT_LT(many.PeakBytes, 32 * 1024 * 1024) << "among five: " << few.PeakBytes << " bytes";
}

// Each form a value of the table of users must have, sent by a user who holds the right to set
// it, is refused out of form and stored in form; a disabled twin of an enabled user (written into
// the book before it was served) is not enabled, and of two disabled twins one may be.
TEST(THostileUsers, EveryValueSetHasItsFormAndNoTwoEnabledUsersShareAName) {
    THostedBooks books;
    AddUsers(books, {{u"clerk"_qs, MD5Str(u"pw"_qs), NoRights},
                     {u"adder"_qs, MD5Str(u"pw"_qs), AccountsRights(1 | 2)},
                     {u"manager"_qs, MD5Str(u"pw"_qs), AccountsRights(1 | 4)},
                     {u"resetter"_qs, MD5Str(u"pw"_qs), AccountsRights(1 | 8)}});
    const QString file = books.BookFile(u"账套"_qs);
    books.Stop();
    {
        auto db = OpenAccountBook(file);
        for (const auto& [name, status] : {std::pair(u"Bob"_qs, 0), std::pair(u"ＢＯＢ"_qs, -1), std::pair(u"ann"_qs, -1),
                                            std::pair(u"ANN"_qs, -1)})
            db->ExecuteEffect(u"insert into Audit(IID,Status,UserName,MD5PassWrd,AuthorityXML) values (%1,%2,%3,%4,'')"_qs.arg(
                G(CreateRandomGUID()), QString::number(status), S(name), S(MD5Str(u"pw"_qs))));
    }
    books.Start();
    const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs), adder(books.Port, u"adder"_qs, u"pw"_qs),
        manager(books.Port, u"manager"_qs, u"pw"_qs), resetter(books.Port, u"resetter"_qs, u"pw"_qs);
    ASSERT_TRUE(clerk && adder && manager && resetter);
    const QString someIID = G(CreateRandomGUID()), link = CreateRandomGUID().ToString();
    const auto shape = [](const QString& name, const char* column) {
        return UserTableRefusal(TUserTableRule::ValueShape, name, QString::fromLatin1(column));
    };
    const auto setClerk = [](const QString& values) { return u"update Audit set %1 where UserName='clerk'"_qs.arg(values); };
    const auto newUser = [&](const QString& name, const QString& nikeName) {
        return u"insert into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) values (%1,0,%2,%3,%4,'')"_qs.arg(
            someIID, S(name), S(nikeName), S(MD5Str(u"pw"_qs)));
    };
    const auto enable = [&](const QString& name) { return u"update Audit set Status=0 where IID=%1"_qs.arg(G(IIDOf(file, name))); };
    const QString clerkName = u"clerk"_qs;
    const struct {
        const char* Name;
        const TSession& User;
        QString Sql;
        QString Refused;     // empty: stored
        QString Stored = {}; // what "select <Check> from Audit where UserName='clerk'" answers once stored
        QString Check = {};
    } rows[] = {
        // The user's name beside the login name: at most 50 characters.
        {"a NikeName of 51 characters", manager, setClerk(u"NikeName='%1'"_qs.arg(QString(51, u'名'))),
         shape(clerkName, "NikeName")},
        {"a new user's NikeName of 51 characters", adder, newUser(u"newbie"_qs, QString(51, u'n')), shape(u"newbie"_qs, "NikeName")},
        {"a NikeName of 50 characters", manager, setClerk(u"NikeName='%1'"_qs.arg(QString(50, u'名'))), {}, u"50"_qs,
         u"length(NikeName)"_qs},
        // The range setting is an integer.
        {"a range setting of text", manager, setClerk(u"ARangeSet='all'"_qs), shape(clerkName, "ARangeSet")},
        {"a range setting of a fraction", manager, setClerk(u"ARangeSet=1.5"_qs), shape(clerkName, "ARangeSet")},
        {"a range setting of a blob", manager, setClerk(u"ARangeSet=x'01'"_qs), shape(clerkName, "ARangeSet")},
        {"a range setting of an integer", manager, setClerk(u"ARangeSet=3"_qs), {}, u"integer:3"_qs,
         u"typeof(ARangeSet)||':'||ARangeSet"_qs},
        // The link man is a GUID's text in the program's form.
        {"a link man in lower case", manager, setClerk(u"LinkMan_IID='%1'"_qs.arg(link.toLower())), shape(clerkName, "LinkMan_IID")},
        {"a link man as a blob", manager, setClerk(u"LinkMan_IID=cast('%1' as blob)"_qs.arg(link)), shape(clerkName, "LinkMan_IID")},
        {"a link man without braces", manager, setClerk(u"LinkMan_IID='%1'"_qs.arg(link.mid(1, 36))),
         shape(clerkName, "LinkMan_IID")},
        {"a link man", manager, setClerk(u"LinkMan_IID='%1'"_qs.arg(link)), {}, link, u"LinkMan_IID"_qs},
        // The notes hold at most 64 KiB, counted in bytes of UTF-8, not in characters.
        {"notes of 21,846 Chinese characters (65,538 bytes)", manager, setClerk(u"Comments='%1'"_qs.arg(QString(21846, u'注'))),
         shape(clerkName, "Comments")},
        {"notes of 65,537 letters", manager, setClerk(u"Comments='%1'"_qs.arg(QString(65537, u'x'))), shape(clerkName, "Comments")},
        {"notes of 21,845 Chinese characters (65,535 bytes)", manager,
         setClerk(u"Comments='%1'"_qs.arg(QString(21845, u'注'))), {}, u"21845"_qs, u"length(Comments)"_qs},
        {"notes of 65,536 letters", manager, setClerk(u"Comments='%1'"_qs.arg(QString(65536, u'x'))), {}, u"65536"_qs,
         u"length(Comments)"_qs},
        // Dates the calendar has.
        {"the 31st of February", clerk, setClerk(u"ModifiedTime='2026-02-31 23:59:59'"_qs), shape(clerkName, "ModifiedTime")},
        {"the 29th of February of 2100", clerk, setClerk(u"ModifiedTime='2100-02-29 00:00:00'"_qs),
         shape(clerkName, "ModifiedTime")},
        {"the 29th of February of 2028", clerk, setClerk(u"ModifiedTime='2028-02-29 00:00:00'"_qs), {},
         u"2028-02-29 00:00:00"_qs, u"ModifiedTime||''"_qs},
        // Names that show as another one, or as none.
        {"a name ending in a Hangul filler", adder, newUser(u"Administrator\u3164"_qs, u"x"_qs),
         shape(u"Administrator\u3164"_qs, "UserName")},
        {"a name of a Hangul filler", adder, newUser(u"\u3164"_qs, u"x"_qs), shape(u"\u3164"_qs, "UserName")},
        {"a name of a blank Braille pattern", adder, newUser(u"\u2800\u2800"_qs, u"x"_qs), shape(u"\u2800\u2800"_qs, "UserName")},
        {"a name beginning with a Hangul choseong filler", adder, newUser(u"\u115Fclerk"_qs, u"x"_qs),
         shape(u"\u115Fclerk"_qs, "UserName")},
        {"a name ending in a half-width Hangul filler", adder, newUser(u"clerk\uFFA0"_qs, u"x"_qs),
         shape(u"clerk\uFFA0"_qs, "UserName")},
        {"a name ending in a Hangul jungseong filler", adder, newUser(u"clerk\u1160"_qs, u"x"_qs),
         shape(u"clerk\u1160"_qs, "UserName")},
        // Twins: an enabled user's disabled twin stays disabled; two disabled ones take turns.
        {"a disabled twin of an enabled user enabled", manager, enable(u"ＢＯＢ"_qs),
         UserTableRefusal(TUserTableRule::NameUsed, u"ＢＯＢ"_qs)},
        {"one of two disabled twins enabled", manager, enable(u"ANN"_qs), {}, u"0"_qs,
         u"(select Status from Audit where UserName='ANN' collate binary)"_qs},
        {"the other one then", manager, enable(u"ann"_qs), UserTableRefusal(TUserTableRule::NameUsed, u"ann"_qs)},
        // The digest is text (last: a new one ends the clerk's session).
        {"a digest stored as a blob", resetter, setClerk(u"MD5PassWrd=cast('%1' as blob)"_qs.arg(MD5Str(u"new"_qs))),
         shape(clerkName, "MD5PassWrd")},
        {"a digest stored as text", resetter, setClerk(u"MD5PassWrd='%1'"_qs.arg(MD5Str(u"new"_qs))), {}, u"text"_qs,
         u"typeof(MD5PassWrd)"_qs},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString before = UsersState(file);
        const std::optional<QString> refused = Refusal(row.User, row.Sql);
        if (row.Refused.isEmpty()) {
            EXPECT_FALSE(refused) << refused->toStdString();
            EXPECT_EQ(TSqliteDb(file, TSqliteDb::TOpenMode::OpenExisting)
                          .OneValue(u"select %1 from Audit where UserName='clerk'"_qs.arg(row.Check))
                          .ToString(),
                      row.Stored);
            continue;
        }
        EXPECT_TRUE(refused) << "stored";
        if (!refused) continue;
        EXPECT_TRUE(refused->contains(row.Refused)) << refused->toStdString();
        EXPECT_EQ(UsersState(file), before);
    }
    // Bob still logs in alone; of the twins, ANN.
    EXPECT_TRUE(TSession(books.Port, u"Bob"_qs, u"pw"_qs));
    EXPECT_TRUE(TSession(books.Port, u"ANN"_qs, u"pw"_qs));
    EXPECT_TRUE(TSession(books.Port, u"clerk"_qs, u"new"_qs));
}

// A password change stores only a digest of the program's form; any other text is refused with
// the rule a statement meets, and the old password still logs in.
TEST(THostileUsers, APasswordChangeTakesOnlyADigestOfTheProgramsForm) {
    THostedBooks books;
    AddClerk(books);
    const QString file = books.BookFile(u"账套"_qs);
    const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(clerk);
    const QString before = UsersState(file);
    for (const QString& digest : {u"zz"_qs, QString(1024 * 1024, u'x'), MD5Str(u"new"_qs).toUpper(), QString(),
                                  MD5Str(u"new"_qs) + u"0"_qs, MD5Str(u"new"_qs).replace(0, 1, u"g"_qs)}) {
        SCOPED_TRACE(digest.left(40).toStdString());
        QString cause;
        EXPECT_EQ(clerk.Proxy().ChangePassword(clerk.Id, MD5Str(u"pw"_qs), QString(), digest, &cause), int(E_FAIL));
        EXPECT_EQ(cause, UserTableColumnRule(u"MD5PassWrd"_qs));
        EXPECT_EQ(UsersState(file), before);
        EXPECT_TRUE(clerk.Alive());
    }
    EXPECT_TRUE(TSession(books.Port, u"clerk"_qs, u"pw"_qs));
    EXPECT_EQ(clerk.Proxy().ChangePassword(clerk.Id, MD5Str(u"pw"_qs), QString(), MD5Str(u"new"_qs)), 0);
    EXPECT_TRUE(TSession(books.Port, u"clerk"_qs, u"new"_qs));
}

// A statement the server cannot hold in memory (its allocator refuses the text's characters)
// is answered with that cause, not gRPC's "Unexpected error in RPC handling"; the server's log
// says it, and the session and the server go on.
TEST(THostileUsers, ACallThatRunsOutOfMemoryAnswersItsCauseAndIsLogged) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator comes before any other";
#endif
    THostedBooks books;
    AddClerk(books);
    books.Stop();
    // The statement arrives (6 MB of UTF-8); its characters (12 MB) find no memory.
    TBookdProcess server(QStringLiteral(ZEZER_BOOKD), books.Dir.path(), 0, {},
                         {{u"LD_PRELOAD"_qs, QStringLiteral(ZEZER_MALLOC_CAP)}, {u"ZEZER_TEST_MALLOC_CAP"_qs, u"8388608"_qs}});
    ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
    const TSession clerk(server.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(clerk);
    QString said;
    try {
        clerk.Value(u"select count(*) from Audit where UserName<>'%1'"_qs.arg(QString(6 * 1024 * 1024, u'x')));
    } catch (const Exception& e) {
        said = e.Message();
    }
    EXPECT_TRUE(said.contains(u"服务器内存不足"_qs)) << said.toStdString();
    EXPECT_TRUE(server.Server.WaitForOutput("a call failed: std::bad_alloc", 10000)) << server.Server.Output().toStdString();
    EXPECT_EQ(clerk.Value(u"select count(*) from Audit"_qs).ToInt(), 2);
}
