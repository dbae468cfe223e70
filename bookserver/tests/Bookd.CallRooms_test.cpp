// The rooms of users' calls in zezer-bookd run as a process of its own, worked through the
// program's own calls: users at their share of the calls leave a user who holds none his share,
// and the next a call.
#include "BookdProcess.h"
#include "TestLoads.h"
#include "TestServer.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

using namespace kv;
using namespace kv::test;

namespace {

// Slow calls of one answer, each on a thread of its own: what each answered (a refusal at once;
// an admitted call only when the server ends).
class TSlowCalls {
public:
    ~TSlowCalls() { Server.reset(); } // before the calls' ends are waited for
    std::unique_ptr<TChildProgram> Server; // ended first, so that every call answers
    std::vector<std::future<QString>> Calls;

    void Open(const TSession& session) {
        const QString endless = u"select count(*) from %1"_qs.arg(EndlessSql());
        Calls.push_back(std::async(std::launch::async, [&session, endless] {
            return CallFailure([&] { session.Value(endless); });
        }));
    }
};

// The failure of a call of one answer on the session, made off the test's own thread.
QString Quick(const TSession& session, const QString& sql) {
    return std::async(std::launch::async, [&] { return CallFailure([&] { session.Value(sql); }); }).get();
}

// The failures of the calls from First on that have answered.
std::vector<QString> Answered(std::vector<std::future<QString>>& Calls, size_t First = 0) {
    std::vector<QString> failures;
    for (size_t i = First; i < Calls.size(); ++i)
        if (Calls[i].valid() && Calls[i].wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            failures.push_back(Calls[i].get());
    return failures;
}

} // namespace

// At 1,024 open files the users' calls of one answer are 76. Six users of their own each take all
// the slow calls they may: 8 at first in one session, which its count shows admitted, then 8 more
// in another, of which they are refused all but their share, 76 / 7. A seventh who holds none then
// takes 8 (his share is 76 / 8), and an eighth's call and the Administrator's are answered.
TEST(TBookCallRooms, SixUsersAtTheirShareOfCallsLeaveASeventhHisShareAndAnEighthACall) {
    THostedBooks books;
    books.Stop();
    AddNumberRows(books.BookFile(u"账套"_qs));
    QList<std::tuple<QString, QString, QString>> users;
    for (int u = 0; u < 8; ++u)
        users.append({u"user%1"_qs.arg(u), MD5Str(u"pw"_qs), NoRights});
    AddUsers(books, users);
    books.Stop();
    std::vector<std::unique_ptr<TSession>> sessions; // outlive the calls made on them
    TSlowCalls slow;
    slow.Server = std::make_unique<TChildProgram>();
    const QString prlimit = QStandardPaths::findExecutable(u"prlimit"_qs);
    ASSERT_FALSE(prlimit.isEmpty());
    static const QByteArray Serving = "zezer-bookd: serving ";
    ASSERT_TRUE(slow.Server->Start(prlimit, {u"--nofile=1024:1024"_qs, QStringLiteral(ZEZER_BOOKD), books.Dir.path(),
                                             u"0"_qs, u"--statement-seconds"_qs, u"600"_qs}) &&
                slow.Server->WaitForOutput(Serving, 120000))
        << slow.Server->Output().toStdString();
    const QByteArray out = slow.Server->Output();
    const qsizetype at = out.indexOf(Serving);
    const int port = QString::fromUtf8(out.mid(at, out.indexOf('\n', at) - at)).trimmed().section(u':', -1).toInt();
    ASSERT_GT(port, 0);

    // Two sessions of each user, made off the test's own thread.
    std::async(std::launch::async, [&] {
        for (int u = 0; u < 8; ++u)
            for (int s = 0; s < 2; ++s)
                sessions.push_back(std::make_unique<TSession>(port, u"user%1"_qs.arg(u), u"pw"_qs));
    }).get();
    for (size_t s = 0; s < sessions.size(); ++s)
        ASSERT_TRUE(*sessions[s]) << s;
    const auto session = [&](int u, int s) -> const TSession& { return *sessions[size_t(2 * u + s)]; };
    const QString sessionFull = u"每个会话的上限（8个）"_qs;

    // Nine in one session of each user: the ninth is refused for the session's count once the
    // eight are admitted, which never end.
    std::vector<QString> answered;
    const auto await = [&](size_t first, size_t count) {
        answered.clear();
        EXPECT_TRUE(Await(
            [&] {
                for (const QString& failure : Answered(slow.Calls, first))
                    answered.push_back(failure);
                return answered.size() >= count;
            },
            60000))
            << answered.size() << " of " << count;
    };
    for (int u = 0; u < 6; ++u)
        for (int i = 0; i < 9; ++i)
            slow.Open(session(u, 0));
    await(0, 6);
    for (const QString& failure : answered)
        EXPECT_TRUE(failure.contains(sessionFull)) << failure.toStdString();
    // Eight more in another: each is refused six, for his share.
    size_t first = slow.Calls.size();
    for (int u = 0; u < 6; ++u)
        for (int i = 0; i < 8; ++i)
            slow.Open(session(u, 1));
    await(first, 6 * 6);
    const QString share = u"每个用户的上限（10个）"_qs;
    for (const QString& failure : answered)
        EXPECT_TRUE(failure.contains(share)) << failure.toStdString();
    EXPECT_TRUE(Quick(session(0, 1), u"select 1"_qs).contains(share));

    // The seventh, who holds none, takes eight: the ninth alone is refused.
    first = slow.Calls.size();
    for (int i = 0; i < 9; ++i)
        slow.Open(session(6, 0));
    await(first, 1);
    for (const QString& failure : answered)
        EXPECT_TRUE(failure.contains(sessionFull)) << failure.toStdString();
    // The eighth's call and the Administrator's.
    EXPECT_EQ(Quick(session(7, 0), u"select 1"_qs), QString());
    const std::unique_ptr<TSession> administrator =
        std::async(std::launch::async, [&] { return std::make_unique<TSession>(port, u"Administrator"_qs, QString()); }).get();
    ASSERT_TRUE(*administrator);
    EXPECT_EQ(Quick(*administrator, u"select count(*) from Audit"_qs), QString());
}
