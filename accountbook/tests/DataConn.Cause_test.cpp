// The cause of a connection's failure: what is read out of each kind of failure (the local
// book's SQLite code, the hosted book's statement text, the server's status) and how a
// message that reports a failed write says it.
#include "accountbook/DataConn.Cause.h"

#include "TestConn.h"
#include "accountbook/DbError.h"
#include "accountbook/velm.DbxConn.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "core/UIService.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kv;
using namespace kv::test;

namespace {

using TOrigin = TDataConnFailure::TOrigin;

struct TFailureCase {
    const char* name;
    std::exception_ptr error;
    TOrigin origin;
    int code;
    QString phrase;
};

class TFailingConn : public TTestConn {
public:
    TDataConnFailure Failure;
    TDataConnFailure Get_LastFailure() override { return Failure; }
};

} // namespace

TEST(TDataConnCause, EachKindOfFailureGivesItsCodeAndPhrase) {
    const TFailureCase cases[] = {
        {"busy local book", std::make_exception_ptr(ESqlError(u"SQLite error 5: database is locked"_qs, 5)),
         TOrigin::Database, 5, u"帐套文件被其他程序锁定,请稍后再试"_qs},
        // The hosted book's server sends its statement's failure as text only.
        {"constraint on a hosted book",
         std::make_exception_ptr(ESqlError(u"SQLite error 2067: UNIQUE constraint failed: DbValue.IID"_qs, 0)),
         TOrigin::Database, 2067, u"写入的数据违反帐套的约束(例如记录重复)"_qs},
        {"read-only file", std::make_exception_ptr(ESqlError(u"readonly"_qs, 8)), TOrigin::Database, 8,
         u"帐套文件是只读的,不能写入"_qs},
        {"disk full", std::make_exception_ptr(EDatabaseIOError(u"full"_qs, 13)), TOrigin::Database, 13,
         u"磁盘已满,帐套不能写入"_qs},
        {"untranslatable text", std::make_exception_ptr(ETranslateError(u"x"_qs, u"select"_qs)), TOrigin::Database,
         0, u"帐套执行语句出错"_qs},
        {"server gone", std::make_exception_ptr(EDbxLinkError(u"ExecuteBatchSql: failed to connect"_qs, false, 14)),
         TOrigin::Server, 14, u"与服务器的连接中断"_qs},
        {"server silent", std::make_exception_ptr(EDbxLinkError(u"Deadline Exceeded"_qs, false, 4)), TOrigin::Server,
         4, u"与服务器的连接中断"_qs},
        {"session unknown", std::make_exception_ptr(EDbxLinkError(u"no session"_qs, true, 16)), TOrigin::Server, 16,
         u"服务器上的会话已失效(服务器可能已重启),请重新登录"_qs},
        {"account refused", std::make_exception_ptr(EDbxLinkError(u"refused"_qs, false, 7)), TOrigin::Server, 7,
         u"服务器拒绝了访问"_qs},
        {"the program's own", std::make_exception_ptr(Exception(u"网络连接错误"_qs)), TOrigin::Other, 0,
         u"网络连接错误"_qs},
        // English of no connection is never the cause line: it goes to the details.
        {"a foreign exception", std::make_exception_ptr(std::runtime_error("bad")), TOrigin::Other, 0,
         u"操作未能完成"_qs},
        {"a command ended", std::make_exception_ptr(EAbort()), TOrigin::Other, 0, u"操作未能完成"_qs},
        {"not an exception", std::make_exception_ptr(42), TOrigin::Other, 0, u"未知错误"_qs},
        {"nothing", nullptr, TOrigin::None, 0, QString()},
    };
    for (const TFailureCase& row : cases) {
        SCOPED_TRACE(row.name);
        const TDataConnFailure failure = FailureOf(row.error);
        EXPECT_EQ(failure.Origin, row.origin);
        EXPECT_EQ(failure.Code, row.code);
        EXPECT_EQ(FailureCausePhrase(failure), row.phrase);
    }
}

TEST(TDataConnCause, AMessageNamesTheCauseAndKeepsTheRawTextForTheDetails) {
    const auto conn = MakeRef<TFailingConn>();
    EXPECT_EQ(WithFailureCause(u"保存失败"_qs, conn.get()), u"保存失败"_qs);
    EXPECT_EQ(WithFailureCause(u"保存失败"_qs, nullptr), u"保存失败"_qs);

    conn->Failure = {TOrigin::Database, 5, u"SQLite error 5: database is locked"_qs};
    // The raw text is the box's details, not its text.
    EXPECT_EQ(SplitDetails(WithFailureCause(u"保存失败"_qs, conn.get())),
              std::make_pair(u"保存失败\n原因: 帐套文件被其他程序锁定,请稍后再试"_qs,
                             u"详情: SQLite error 5: database is locked"_qs));
    // A failure of another kind is its own text when it is Chinese, its first line the cause.
    conn->Failure = {TOrigin::Other, 0, u"网络连接错误"_qs};
    EXPECT_EQ(WithFailureCause(u"保存失败"_qs, conn.get()), u"保存失败\n原因: 网络连接错误"_qs);
    conn->Failure = {TOrigin::Other, 0, u"服务器的回答不完整\nUploadAnnex: no head"_qs};
    EXPECT_EQ(SplitDetails(WithFailureCause(u"保存失败"_qs, conn.get())),
              std::make_pair(u"保存失败\n原因: 服务器的回答不完整"_qs, u"详情: UploadAnnex: no head"_qs));
    conn->Failure = FailureOf(std::make_exception_ptr(EAbort()));
    EXPECT_EQ(SplitDetails(WithFailureCause(u"保存失败"_qs, conn.get())),
              std::make_pair(u"保存失败\n原因: 操作未能完成"_qs, u"详情: Operation aborted"_qs));
}

// What a hosted book's server answers, as the program's boxes say it: the server's own Chinese
// reason is the cause line; SQLite's or the wire's English comes only after a Chinese line,
// in the details; a call left unanswered or a link that broke names the server.
TEST(TDataConnCause, AServersStatusIsSaidByItsOwnReasonOrAfterAChineseLine) {
    const QString busy = u"服务器正在发送本帐套的另一个下载，60秒内未能结束，请稍后再试"_qs;
    struct TRow {
        const char* name;
        int code;
        QString message;
        QString phrase;
        QString details; // empty: none
    } const rows[] = {
        {"a download refused", 3, busy, busy, QString()},
        {"a statement stopped by the server", 3, u"语句运行超过3秒，已被服务器中止"_qs,
         u"语句运行超过3秒，已被服务器中止"_qs, QString()},
        {"a refusal with its statement", 3, u"用户clerk没有\"修改权限\"\nSQL: update Audit set …"_qs,
         u"用户clerk没有\"修改权限\""_qs, u"详情: SQL: update Audit set …"_qs},
        {"SQLite's constraint", 3, u"SQLite error 2067: UNIQUE constraint failed: EWare.IID"_qs,
         u"写入的数据违反帐套的约束(例如记录重复)"_qs, u"详情: SQLite error 2067: UNIQUE constraint failed: EWare.IID"_qs},
        {"an English statement failure", 3, u"no head"_qs, u"帐套执行语句出错"_qs, u"详情: no head"_qs},
        {"English naming a Chinese table", 3, u"no such table: 账套"_qs, u"帐套执行语句出错"_qs,
         u"详情: no such table: 账套"_qs},
        {"a lost transport", 14, u"failed to connect to all addresses"_qs, u"与帐套服务器 db.shop,7650 的连接中断"_qs,
         u"详情: ExecuteBatchSql: failed to connect to all addresses"_qs},
        {"an unanswered call", 4, u"Deadline Exceeded"_qs, u"帐套服务器 db.shop,7650 没有应答"_qs,
         u"详情: ExecuteBatchSql: Deadline Exceeded"_qs},
        {"a cancelled call", 1, u"CANCELLED"_qs, u"与帐套服务器 db.shop,7650 的连接中断"_qs,
         u"详情: ExecuteBatchSql: CANCELLED"_qs},
        {"the file service's refusal", 7, u"transport account refused"_qs, u"服务器拒绝了访问"_qs,
         u"详情: ExecuteBatchSql: transport account refused"_qs},
        {"the server's wait after failed logins", 7, DbxLoginWaitText(5000), DbxLoginWaitText(5000), QString()},
        {"a session the server knows no more", 16, u"unknown or ended session"_qs, DbxNoSessionText(), QString()},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::exception_ptr raised;
        try {
            RaiseDbxStatus(row.code, row.message.toStdString(), "ExecuteBatchSql", u"db.shop,7650"_qs);
        } catch (...) {
            raised = std::current_exception();
        }
        ASSERT_TRUE(raised);
        // A box that shows the error itself opens with the Chinese line.
        const QString shown = ExceptionMessage(raised, QString());
        EXPECT_EQ(shown.section(u'\n', 0, 0), row.phrase);
        const auto [text, details] = SplitDetails(WithFailureCause(u"保存失败"_qs, FailureOf(raised)));
        EXPECT_EQ(text, u"保存失败\n原因: "_qs + row.phrase);
        EXPECT_EQ(details, row.details);
    }
}

// A failed result that names its cause keeps it as a failed statement's cause; a server that
// names none is said so.
TEST(TDataConnCause, AFailedResultKeepsTheCauseItsServerNamed) {
    const TDataConnFailure collision =
        FailedResultOf(u"SQLite error 2067: UNIQUE constraint failed: V_InStoreRoom.SN\nSQL: insert into V_InStoreRoom…"_qs);
    EXPECT_EQ(collision.Origin, TOrigin::Database);
    EXPECT_EQ(collision.Code, 2067);
    EXPECT_EQ(SplitDetails(WithFailureCause(u"保存失败"_qs, collision)),
              std::make_pair(u"保存失败\n原因: 写入的数据违反帐套的约束(例如记录重复)"_qs,
                             u"详情: SQLite error 2067: UNIQUE constraint failed: V_InStoreRoom.SN\n"
                             u"SQL: insert into V_InStoreRoom…"_qs));
    EXPECT_EQ(WithFailureCause(u"保存失败"_qs, FailedResultOf(QString())),
              u"保存失败\n原因: 服务器未能执行该语句,未说明原因"_qs);
}
