// What the server sends back and what it is told of a failure, tried through the real protocol
// as a hostile program drives it: rows of megabytes, written in a statement or stored once and
// joined, are answered in bounded blocks by a zezer-bookd whose peak memory stays within the
// call's bounds; a user's reads of long statements or of rows of many values, read slowly, hold
// no more of the server's resident memory than his share; a call's temporary files stay within
// its open files; a row larger than a message, or a statement longer than the server takes, is
// refused with a Chinese cause while the server goes on; and a failure of the book's file tells
// the program a Chinese cause without the server's paths.
#include "bookserver/Bookd.Replies.h"

#include "BookdProcess.h"
#include "TestServer.h"
#include "accountbook/DataConn.Ado.Jet4.h"
#include "accountbook/DbError.h"
#include "accountbook/SqliteMemory.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "bookserver/Bookd.UserHoldings.h"
#include "core/Guid.h"
#include "TestLoads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace kv;
using namespace kv::test;

namespace {

constexpr int64_t MB = 1 << 20;

// A figure of the process's memory in bytes (Field: "VmHWM:", the most it has held since it
// started; "VmRSS:", what it holds now); 0 when unknown.
int64_t MemoryOf(pid_t pid, const char* Field) {
    return ProcessStatusBytes(pid, Field);
}

int64_t PeakMemory(pid_t pid) {
    return MemoryOf(pid, "VmHWM:");
}

// SQLite's temporary files that the process holds open (deleted once opened, they stay open).
int TemporaryFilesOf(pid_t pid) {
    const QDir fds(u"/proc/%1/fd"_qs.arg(pid));
    int files = 0;
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        files += QFileInfo(QFile::symLinkTarget(fds.filePath(fd))).fileName().startsWith(u"etilqs_"_qs);
    return files;
}

// A book with the clerk, served by a zezer-bookd of its own whose memory and open files a test
// reads (Pid); NumberRows: with the number rows put in first.
struct TClerksBookd {
    THostedBooks Books;
    TBookdProcess Server;
    pid_t Pid = 0;

    explicit TClerksBookd(bool NumberRows)
        : Server([&] {
              AddClerk(Books);
              Books.Stop();
              if (NumberRows) AddNumberRows(Books.BookFile(u"账套"_qs));
              return TBookdProcess(QStringLiteral(ZEZER_BOOKD), Books.Dir.path());
          }()) {
        if (Server.Port > 0) Pid = Server.Server.Pid();
    }
};

// The six-fold join of DbValue with itself, whose rows are Value.
QString SixFold(const QString& Value, const QString& Where = {}) {
    return u"select %1 as v from %2DbValue a, DbValue b, DbValue c, DbValue d, DbValue e, DbValue f%3"_qs.arg(
        Value, Where.isEmpty() ? QString() : u"LNewLog l, "_qs, Where);
}

} // namespace

TEST(TBookReplies, RowsOfMegabytesGoOutInBoundedBlocksAndTheServerLivesWithinItsBounds) {
    TClerksBookd served(false);
    TBookdProcess& server = served.Server;
    ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
    const pid_t pid = served.Pid;
    const TSession clerk(server.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(clerk);
    const int values = clerk.Value(u"select count(*) from DbValue"_qs).ToInt();
    ASSERT_GT(values, 1);
    int joined = 1;
    for (int i = 0; i < 6; ++i)
        joined *= values;
    const struct {
        const char* name;
        int valueBytes;
        bool stored;   // stored once in LNewLog and joined; else written in the statement
        int readRows;  // the rows read before the program lets go; all when 0
    } forms[] = {
        {"rows of 1 MB written in the statement, read whole", int(MB), false, 0},
        {"rows of 8.5 MB written in the statement", int(8.5 * MB), false, 24},
        {"rows of 8.5 MB of a value stored once", int(8.5 * MB), true, 24},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        const QString value(form.valueBytes, QLatin1Char('b'));
        QString sql;
        if (form.stored) {
            ASSERT_EQ(clerk.Batch(u"delete from LNewLog where UserName like 'bbbbbbbb%';\r\r\n"
                                  u"insert into LNewLog(UserName) values ('%1');"_qs.arg(value)),
                      S_OK);
            sql = SixFold(u"l.UserName"_qs, u" where l.UserName like 'bbbbbbbb%'"_qs);
        } else {
            sql = SixFold(u"'%1'"_qs.arg(value));
        }
        // What the server holds beside the call's budget (SQLite's memory and the blocks it
        // encodes, twice): its copies of the statement, a few times its size, and a value read
        // from SQLite (UTF-16).
        const int64_t before = PeakMemory(pid);
        ASSERT_GT(before, 0);
        const int64_t bound = TSqliteMemory::CallBudget + 8 * int64_t(sql.toUtf8().size()) + 2 * form.valueBytes;
        int rows = 0;
        const QString failed = CallFailure([&] {
            auto reader = clerk.Proxy().ExecuteQuerySql(clerk.Id, sql);
            QList<Variant> row;
            while ((form.readRows == 0 || rows < form.readRows) && reader->Next(row)) {
                ASSERT_EQ(row.size(), 1);
                ASSERT_EQ(row[0].ToString().size(), form.valueBytes);
                ++rows;
            }
        });
        EXPECT_EQ(failed, QString());
        EXPECT_EQ(rows, form.readRows == 0 ? joined : form.readRows);
        EXPECT_TRUE(server.Server.Running()) << server.Server.Output().toStdString();
        ASSERT_TRUE(clerk.Alive());
        const int64_t growth = PeakMemory(pid) - before;
        // Under a sanitizer the rows and the server's life are checked, not its size.
        if (!Sanitized) {
            EXPECT_LE(growth, bound) << "the server grew by " << growth / MB << " MB";
        }
    }
    // Everyone's calls go on.
    const TSession admin(server.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin.Value(u"select count(*) from DbValue"_qs).ToInt(), values);
}

TEST(TBookReplies, WhatAUsersSlowReadsHoldInTheServersMemoryStaysWithinHisShare) {
    // A million rows: far more than the server sends before the program reads on.
    const QString numbers = NumbersSql(2, NumberRows);
    const struct {
        const char* name;
        QString sql;
    } forms[] = {
        {"a statement of 16 MB", u"select x from %1 where x <> '%2'"_qs.arg(numbers, QString(16000000, QLatin1Char('q')))},
        {"rows of 1,999 nulls", u"select %1 from %2"_qs.arg(QStringList(1999, u"null"_qs).join(u','), numbers)},
    };
    // What a call holds beside what counts to its user: its thread, gRPC's buffers of the
    // stream, a row read out of SQLite.
    constexpr int64_t BesidePerRead = 4 * MB;
    constexpr int MostReads = 40;
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        TClerksBookd served(true);
        TBookdProcess& server = served.Server;
        ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
        const pid_t pid = served.Pid;
        std::vector<std::unique_ptr<TSession>> sessions;
        std::vector<std::unique_ptr<TDbxRowReader>> reads;
        const int64_t before = MemoryOf(pid, "VmRSS:");
        ASSERT_GT(before, 0);
        int64_t most = 0;
        const auto measure = [&] { most = std::max(most, MemoryOf(pid, "VmRSS:")); };
        // The clerk's reads, each read no further than its first row, until the server refuses one.
        QString refused;
        while (refused.isEmpty() && int(reads.size()) < MostReads) {
            if (reads.size() % TCallLimits::ProgramCalls == 0) {
                sessions.push_back(std::make_unique<TSession>(server.Port, u"clerk"_qs, u"pw"_qs));
                ASSERT_TRUE(*sessions.back());
            }
            const TSession& session = *sessions.back();
            refused = CallFailure([&] {
                auto read = session.Proxy().ExecuteQuerySql(session.Id, form.sql);
                QList<Variant> row;
                if (read->Next(row)) reads.push_back(std::move(read));
            });
            measure();
        }
        // The server encodes on while the program does not read: measured for a while after.
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            measure();
        }
        EXPECT_GT(reads.size(), 0u) << refused.toStdString();
        // Under a sanitizer the reads and the Administrator are checked, not the server's size.
        const int64_t bound = TSqliteMemory::UserShare + int64_t(reads.size()) * BesidePerRead;
        if (!Sanitized) {
            EXPECT_LE(most - before, bound) << "the server grew by " << (most - before) / MB << " MB with "
                                            << reads.size() << " reads; " << refused.toStdString();
        }
        // The Administrator is served beside them.
        const TSession admin(server.Port, u"Administrator"_qs, QString());
        ASSERT_TRUE(admin);
        EXPECT_EQ(admin.Value(u"select count(*) from Audit"_qs).ToInt(), 2);
        reads.clear();
        EXPECT_TRUE(server.Server.Running()) << server.Server.Output().toStdString();
    }
}

TEST(TBookReplies, TheTemporaryFilesOfACallStayWithinItsOpenFiles) {
    TClerksBookd served(true);
    TBookdProcess& server = served.Server;
    ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
    const pid_t pid = served.Pid;
    const TSession clerk(server.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(clerk);
    // Each IN keeps a table of 100,000 texts of 100 characters for the whole read: beyond what
    // SQLite keeps in memory, it spills into a temporary file of its own.
    const auto spilling = [](int Terms) {
        QStringList terms;
        for (int i = 0; i < Terms; ++i)
            terms << u"n.Frequency || '%1' in (select x || '%1' from %2)"_qs.arg(QString(100, QLatin1Char('t')),
                                                                             NumbersSql(2, 100));
        // A million rows: the read is still under way while the program holds its first rows.
        return u"select n.Frequency from P_PeriodPrice n, P_PeriodPrice m where %1"_qs.arg(terms.join(u" and "_qs));
    };
    const struct {
        const char* name;
        int terms;
        bool refused;
    } forms[] = {
        {"twenty tables", 20, true},
        {"as many as a call may hold", TSqliteMemory::CallTempFiles, false},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        int mostFiles = 0;
        const QString failed = CallFailure([&] {
            auto read = clerk.Proxy().ExecuteQuerySql(clerk.Id, spilling(form.terms));
            QList<Variant> row;
            ASSERT_TRUE(read->Next(row));
            mostFiles = TemporaryFilesOf(pid);
            EXPECT_EQ(row[0].ToInt(), 1);
        });
        EXPECT_LE(mostFiles, TSqliteMemory::CallTempFiles);
        if (form.refused) {
            EXPECT_TRUE(failed.contains(u"临时文件超过服务器允许每次调用的%1个"_qs.arg(TSqliteMemory::CallTempFiles)))
                << failed.toStdString();
        } else {
            EXPECT_EQ(failed, QString());
            EXPECT_GT(mostFiles, 0) << "the tables took no temporary file";
        }
        EXPECT_TRUE(Await([&] { return TemporaryFilesOf(pid) == 0; }, 60000));
        EXPECT_TRUE(clerk.Alive());
    }
    EXPECT_EQ(clerk.Value(u"select count(*) from P_PeriodPrice"_qs).ToInt(), NumberRows);
}

TEST(TBookReplies, AStoredGuidArrivesAsAGuidInWhateverFormItWasStored) {
    THostedBooks books;
    AddClerk(books);
    const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(clerk);
    const TGUID guid = CreateRandomGUID();
    const QString written = guid.ToString();
    const struct {
        const char* name;
        QString stored;
        Variant read;
    } forms[] = {
        {"as the program writes it", written, Variant(guid)},
        {"in lower case", written.toLower(), Variant(guid)},
        {"without braces: a text", written.mid(1, 36), Variant(written.mid(1, 36))},
        {"no hexadecimal digit: a text", u"{G"_qs + written.mid(2), Variant(u"{G"_qs + written.mid(2))},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        ASSERT_EQ(clerk.Batch(u"delete from LNewLog;\r\r\ninsert into LNewLog(VIID,UserName) values ('%1','g');"_qs.arg(form.stored)),
                  S_OK);
        const QList<QList<Variant>> rows = clerk.Rows(u"select VIID from LNewLog"_qs);
        ASSERT_EQ(rows.size(), 1);
        const Variant value = clerk.Value(u"select VIID from LNewLog"_qs);
        for (const Variant& read : {rows[0][0], value}) {
            EXPECT_EQ(read.VarType(), form.read.VarType());
            EXPECT_EQ(read.ToString(), form.read.ToString());
        }
    }
}

TEST(TBookReplies, ARowLargerThanAMessageOrAStatementLongerThanTheServerTakesIsRefusedWithItsCause) {
    THostedBooks books;
    AddClerk(books);
    const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(clerk);
    // One value near the largest a book takes, five times in a row: more than a message.
    const QString value(SessionValueBytes - 1024, QLatin1Char('w'));
    ASSERT_EQ(clerk.Batch(u"insert into LNewLog(UserName) values ('%1');"_qs.arg(value)), S_OK);
    const QString wide =
        u"select l.UserName, l.UserName, l.UserName, l.UserName, l.UserName from LNewLog l where l.UserName like 'wwwwwwww%'"_qs;
    // SQLite holds the row's values while the server encodes them: the call's budget may end it
    // before the message's limit does. Either is a refusal that says so.
    const QStringList rowTooLarge = {ReplyTooLargeText(),
                                     u"超过服务器允许每次调用使用的%1 MB"_qs.arg(TSqliteMemory::CallBudget / MB)};
    const QStringList tooLong = {u"语句长于服务器允许的%1 MB"_qs.arg(SessionStatementBytes / MB)};
    const QString longValue(SessionStatementBytes, QLatin1Char('s'));
    const struct {
        const char* name;
        std::function<void()> call;
        QStringList causes; // one of them
    } rows[] = {
        {"a query's row", [&] { clerk.Rows(wide); }, rowTooLarge},
        {"a row of columns",
         [&] {
             QList<Variant> columns;
             clerk.Proxy().ExecuteColArrySql(clerk.Id, wide, columns);
         },
         rowTooLarge},
        {"a long statement read", [&] { clerk.Rows(u"select '%1' as v"_qs.arg(longValue)); }, tooLong},
        {"a long statement written", [&] { clerk.Batch(u"insert into LNewLog(UserName) values ('%1');"_qs.arg(longValue)); },
         tooLong},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString failed = CallFailure(row.call);
        EXPECT_TRUE(std::any_of(row.causes.begin(), row.causes.end(),
                                [&](const QString& cause) { return failed.contains(cause); }))
            << failed.toStdString();
        EXPECT_TRUE(clerk.Alive());
    }
    // The value itself fits a message: the value reads answer it whole.
    const QString one = u"select l.UserName from LNewLog l where l.UserName like 'wwwwwwww%'"_qs;
    EXPECT_EQ(clerk.Value(one).ToString(), value);
    Variant first;
    EXPECT_EQ(clerk.Proxy().ExecuteValueSql(clerk.Id, one, first), 0);
    EXPECT_EQ(first.ToString(), value);
    EXPECT_EQ(clerk.Value(u"select count(*) from LNewLog where UserName like 'wwwwwwww%'"_qs).ToInt(), 1);
}

TEST(TBookReplies, AFailureOfTheBooksFileTellsTheProgramAChineseCauseWithoutThePath) {
    THostedBooks books;
    AddClerk(books);
    const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(clerk);
    const QString file = books.BookFile(u"账套"_qs);
    const QString moved = books.Dir.filePath(u"moved.bak"_qs);
    ASSERT_TRUE(QFile::rename(file, moved));
    const QString failed = CallFailure([&] { clerk.Batch(u"insert into LNewLog(UserName) values ('x');"_qs); });
    ASSERT_TRUE(QFile::rename(moved, file));
    EXPECT_TRUE(failed.contains(u"服务器读写帐套文件时出错"_qs)) << failed.toStdString();
    EXPECT_FALSE(failed.contains(books.Dir.path())) << failed.toStdString();
    EXPECT_FALSE(failed.contains(u".wdb"_qs)) << failed.toStdString();
}

// A block carries its rows as the bytes protobuf writes for the rows that TReplyValues encodes,
// for every form of a value: each kind with its edges, a GUID in the program's form and in
// others, dates and amounts stored as text, as numbers and beyond their range, text with odd
// characters and of a length that takes two bytes to say, text that is no UTF-8, a blob, nulls.
// A row that would take the block past a message opens the next block whole, and the row after
// it follows it.
TEST(TReplyValues, ABlocksRowsAreTheBytesOfEachRowEncodedAlone) {
    TSqliteDb db(u":memory:"_qs, TSqliteDb::TOpenMode::CreateNew);
    db.ExecuteSqliteScript(
        u"create table t(g GUID_TEXT, d DATETIME_TEXT, c CURRENCY_REAL, b YESNO_INTEGER, n, x TEXT);"
        u"insert into t values ('{E2D6A86B-9268-4283-8444-693EAF3FA825}', '2015-07-05 00:00:00', 5.5, -1, 0, 'text');"
        u"insert into t values ('{e2d6a86b-9268-4283-8444-693eaf3fa825}', '2015-07-05 12:34:56.789', -123456789.1234,"
        u" 0, -9223372036854775808, '');"
        u"insert into t values (null, null, null, null, 1.5e300, '汉字 ' || char(9, 13, 10, 0) || 'x' || char(128512));"
        u"insert into t values ('E2D6A86B-9268-4283-8444-693EAF3FA825', 'no date', 922337203685477.5807, 2, -0.0,"
        u" x'00ff41');"
        u"insert into t values ('{G2D6A86B-9268-4283-8444-693EAF3FA825}', 45000.25, 1e20, 1, 9223372036854775807,"
        u" hex(zeroblob(100)));"
        u"insert into t values ('', '', 0, 1.5, 'text in a plain column', 0.1);"
        // Texts that are no UTF-8 (a longer form, a surrogate's half, beyond U+10FFFF, cut off,
        // a stray byte, after eight bytes of ASCII and after valid characters) and texts that
        // are, with a leading U+FEFF and characters that are no characters.
        u"insert into t values (cast(x'C080' as text), cast(x'EDA080' as text), 0, 0,"
        u" 'abcdefgh汉字ijklmnop' || char(128512), cast(x'EFBBBF41' as text));"
        u"insert into t values (cast(x'E282' as text), char(65279) || '2015-07-05', 0, 0,"
        u" cast(x'6162636465666768FF' as text), char(65535, 1114111, 64976) || cast(x'E0808041' as text));"
        u"insert into t values (char(65279) || '{E2D6A86B-9268-4283-8444-693EAF3FA825}', cast(x'F0808080' as text),"
        u" 0, 0, cast(x'F4908080' as text), '𝄞 ' || char(65279) || cast(x'80' as text));"
        u"insert into t values ('{E2D6A86B-9268-4283-8444-693EAF3FA825}' || cast(x'F5' as text), 'abc', 0, 0,"
        u" cast(x'EDBFBF' as text), 'ok' || cast(x'C2' as text));"_qs);
    const TSqliteCall call(TSqliteMemory::Ceiling);
    TSqliteCursor cursor = db.Query(u"select g, d, c, b, n, x, 1, null, g || '' from t"_qs);
    const int columns = cursor.ColumnCount();
    TReplyValues alone;
    dbx::RowBlock expected;
    TReplyBlock block;
    int rows = 0;
    while (cursor.Next()) {
        alone.Encode(cursor, columns, *expected.add_rows(), 0);
        ASSERT_TRUE(block.Add(cursor, columns));
        ++rows;
    }
    ASSERT_EQ(rows, 10);
    EXPECT_EQ(block.Rows(), rows);
    const std::string sent = block.Message().SerializeAsString();
    EXPECT_EQ(sent, expected.SerializeAsString());
    dbx::RowBlock received;
    ASSERT_TRUE(received.ParseFromString(sent));
    EXPECT_EQ(received.rows_size(), rows);
    block.Sent();
    EXPECT_EQ(block.Rows(), 0);

    // A short row, one that passes a message beside it, and a short one.
    const int64_t longText = (ReplyMessageBytes - 12) / 2 * 2;
    TSqliteCursor sizes = db.Query(
        u"select 'a' union all select hex(zeroblob(%1)) union all select 'b'"_qs.arg(longText / 2));
    std::vector<std::vector<int64_t>> blocks; // the length of each row's text, by block
    const auto send = [&] {
        dbx::RowBlock message;
        ASSERT_TRUE(message.ParseFromString(block.Message().SerializeAsString()));
        blocks.emplace_back();
        for (const dbx::Row& row : message.rows()) {
            ASSERT_EQ(row.values_size(), 1);
            blocks.back().push_back(int64_t(row.values(0).text().size()));
        }
        block.Sent();
    };
    while (sizes.Next()) {
        if (!block.Add(sizes, 1)) send();
        if (block.Full()) send();
    }
    if (block.Rows() > 0) send();
    EXPECT_EQ(blocks, (std::vector<std::vector<int64_t>>{{1}, {longText}, {1}}));
}

// The program reads every form of a value from a hosted book as from the same book on its disk:
// the same kind and the same value to the bit, for each kind with its edges, GUIDs and dates in
// their forms, texts with odd characters (a leading U+FEFF among them), text that is no UTF-8,
// a blob, nulls.
TEST(TBookReplies, EveryFormOfAValueReadsHostedAsItReadsLocally) {
    THostedBooks books;
    books.Stop();
    const QString file = books.BookFile(u"账套"_qs);
    // A stock row's columns of each kind: a GUID, a date, an amount, a truth, a whole number, a
    // memo; OrganType orders the rows.
    const char* const forms[] = {
        "'{E2D6A86B-9268-4283-8444-693EAF3FA825}', '2015-07-05 00:00:00', 5.5, -1, 0, 'text'",
        "'{e2d6a86b-9268-4283-8444-693eaf3fa825}', '2015-07-05 12:34:56.789', -123456789.1234, 0, "
        "-9223372036854775808, ''",
        "null, null, null, null, 1.5e300, '汉字 ' || char(9, 13, 10, 0) || 'x' || char(128512)",
        "'E2D6A86B-9268-4283-8444-693EAF3FA825', 'no date', 922337203685477.5807, 2, -0.0, x'00ff41'",
        "'{G2D6A86B-9268-4283-8444-693EAF3FA825}', 45000.25, 1e20, 1, 9223372036854775807, hex(zeroblob(300))",
        "'', '', 0.00005, 1.5, 'text in a whole number''s column', 0.1",
        "x'7b45', 36526, -0.00005, 'yes', 4.9e-324, null",
        "cast(x'EDA080' as text), char(65279) || 'x', 0, 0, cast(x'C080' as text), "
        "char(65279) || '备注' || char(65535) || cast(x'80' as text)",
        "char(65279) || '{E2D6A86B-9268-4283-8444-693EAF3FA825}', 'abc', 0, 0, char(65279) || 'y', char(65279)",
        // Texts beside a GUID's written form: each character just outside the digits' ranges, a
        // dash out of its place, a character beyond ASCII, a lower-case digit.
        "'{E2D6A86B-9268-4283-8444-693EAF3FA8:5}', null, 0, 0, 0, null",
        "'{E2D6A86B-9268-4283-8444-693EAF3FA8@5}', null, 0, 0, 0, null",
        "'{E2D6A86B-9268-4283-8444-693EAF3FA8/5}', null, 0, 0, 0, null",
        "'{E2D6A86B-9268-4283-8444-693EAF3FA8G5}', null, 0, 0, 0, null",
        "'{E2D6A86B-9268-4283-8444-693EAF3FA8`5}', null, 0, 0, 0, null",
        "'{E2D6A86B-92684-283-8444-693EAF3FA825}', null, 0, 0, 0, null",
        "'{E2D6A86B-9268-4283-8444-693EAF3FA82é}', null, 0, 0, 0, null",
        "'{E2D6A86B-9268-4283-8444-693EAF3FA82' || char(255) || '}', null, 0, 0, 0, null",
        "'{E2D6A86B-9268-4283-8444-693EaF3FA825}', null, 0, 0, 0, null",
        "'{E2D6A86B-9268-4283-8444-693EAF3FA8-5}', null, 0, 0, 0, null",
    };
    QString script;
    for (int k = 0; k < int(std::size(forms)); ++k)
        script += u"insert into RWareIn(IID, OrganType, WareIID, VrDate, Amount, pMark, Frequency, Comments) "
                  u"values ('{00000000-0000-4000-8000-%1}', %2, %3);"_qs.arg(k, 12, 10, QLatin1Char('0')).arg(k).arg(QString::fromUtf8(forms[k]));
    OpenAccountBook(file)->ExecuteSqliteScript(script);
    const QString sql = u"select WareIID, VrDate, Amount, pMark, Frequency, Comments, OrganType from RWareIn order by OrganType"_qs;
    const auto read = [&](ISqlDataConn* conn) {
        QList<QList<Variant>> rows;
        EXPECT_EQ(conn->ExecuteQuerySql(u"读取"_qs, QString(), nullptr,
                                        [&](const QList<Variant>& values, int) { rows << values; }, sql),
                  S_OK);
        return rows;
    };
    books.Start();
    const Ref<ISqlDataConn> hosted = books.Connect();
    ASSERT_TRUE(hosted);
    const QList<QList<Variant>> hostedRows = read(hosted.get());
    books.Stop();
    const Ref<ISqlDataConn> local =
        TAdoJetDataConnBuilder{QString(), std::shared_ptr<TSqliteDb>(OpenAccountBook(file)), u"JET4:"_qs + file}.Build();
    const QList<QList<Variant>> localRows = read(local.get());
    ASSERT_EQ(localRows.size(), qsizetype(std::size(forms)));
    ASSERT_EQ(hostedRows.size(), localRows.size());
    for (qsizetype r = 0; r < localRows.size(); ++r) {
        ASSERT_EQ(hostedRows[r].size(), localRows[r].size());
        for (qsizetype c = 0; c < localRows[r].size(); ++c) {
            SCOPED_TRACE(QString(u"row %1, column %2: %3"_qs).arg(r + 1).arg(c + 1).arg(localRows[r][c].ToString()).toStdString());
            const Variant &got = hostedRows[r][c], &want = localRows[r][c];
            ASSERT_EQ(got.VarType(), want.VarType());
            if (want.VarType() == TVarType::Double || want.VarType() == TVarType::Date) {
                const double a = want.VarType() == TVarType::Date ? double(got.ToDateTime()) : got.ToDouble();
                const double b = want.VarType() == TVarType::Date ? double(want.ToDateTime()) : want.ToDouble();
                EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << a << " against " << b;
            } else {
                EXPECT_TRUE(got == want) << got.ToString().toStdString() << " against " << want.ToString().toStdString();
            }
        }
    }
}
