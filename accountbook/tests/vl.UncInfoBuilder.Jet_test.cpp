// Opening a local account book for a "JET4:" address: a book opens under its task; a missing
// file, a foreign file and a database that is no book are refused with their reason, and
// neither created nor changed.
#include "accountbook/vl.UncInfoBuilder.Jet.h"

#include "TestConn.h"
#include "accountbook/SqliteDb.h"
#include "core/KvProgConst.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

using namespace kv;
using namespace kv::test;

// Both tests hand TryToInfoElement a fresh TBookFile and a recording callback, then judge the
// result by the returned element, ErrorText and the recorded calls. The first follows success
// onward, from the info element through its SQL interface to a connection. The second runs a table
// of spoiled files and compares the disk before and after each attempt.
TEST(TJetUncInfoBuilder, OpensABookUnderItsTask) {
    TestApp();
    TBookFile book;
    const QString unc = u"JET4:"_qs + book.FileName;
    TJetUncInfoBuilder builder;
    Ref<IAccountBookInfoElement> info;
    auto cb = MakeRef<TRecordingCB>();
    // Fatal on failure, since the checks below dereference info; the builder's own reason is
    // printed with it.
    ASSERT_TRUE(builder.TryToInfoElement(unc, book.FileName, info, cb.get()))
        << builder.ErrorText.toStdString();
    ASSERT_TRUE(info);
    EXPECT_TRUE(builder.ErrorText.isEmpty());
    // Only the first and last calls are pinned, so progress reported between them may change
    // freely.
    EXPECT_EQ(cb->Calls.first(), u"Begin 账套"_qs);
    EXPECT_EQ(cb->Calls.last(), u"End"_qs);
    EXPECT_EQ(info->Caption(), PlaceholderCompanyName());
    EXPECT_EQ(info->Get_AccountBookTypeIID(), KvProgConst().AccountBook_TypeIID);
    EXPECT_EQ(info->Get_UNC(), unc);
    QStringList users;
    EXPECT_EQ(info->Get_UserList(users), S_OK);
    EXPECT_EQ(users, QStringList{u"Administrator"_qs});

    Ref<ISqlDataConn> conn;
    // The connection comes from a second interface of the same element; the assertion below stops
    // the test before a null one is used.
    const Ref<ISqlAccountBookInfoElement> sqlInfo = Supports<ISqlAccountBookInfoElement>(info);
    ASSERT_TRUE(sqlInfo);
    sqlInfo->CreateSqlDataConn(QString(), u"Administrator"_qs, conn, QString());
    ASSERT_TRUE(conn);
    EXPECT_TRUE(conn->ConnectOK());
    EXPECT_EQ(conn->Get_UNC(), unc);
}

namespace {

struct TRefusalCase {
    const char* name;
    // Runs on a book that TBookFile has already made, so a case states only what it spoils.
    std::function<void(const TBookFile&)> prepare;
    // A fragment of ErrorText, matched with contains; the file name is checked separately.
    QString reason;
    // False means the refusal comes before the callback receives any call; true means a task was
    // begun and must still finish with End.
    bool taskBegun;
};

} // namespace

TEST(TJetUncInfoBuilder, RefusesWhatIsNoBookAndLeavesItAsItWas) {
    TestApp();
    const TRefusalCase cases[] = {
        {"missing file", [](const TBookFile& b) { QFile::remove(b.FileName); }, u"该帐套文件不存在"_qs,
         false},
        {"text file", [](const TBookFile& b) { b.Replace("这不是账套\n"); },
         u"该文件不是帐套文件或帐套文件版本不正确"_qs, true},
        {"SQLite database of another program",
         [](const TBookFile& b) {
             QFile::remove(b.FileName);
             TSqliteDb db(b.FileName, TSqliteDb::TOpenMode::CreateNew);
             db.ExecuteSqliteScript(u"CREATE TABLE Notes (Body TEXT); INSERT INTO Notes VALUES ('x');"_qs);
         },
         u"该文件不是帐套文件或帐套文件版本不正确"_qs, true},
        {"book without its type row",
         [](const TBookFile& b) {
             // Only the type row goes, so the file stays a SQLite database and the refusal must
             // come from the book check itself.
             auto db = OpenAccountBook(b.FileName);
             db->ExecuteEffect(u"delete From DbValue where FdName='AccountBookType';"_qs);
         },
         u"该文件不是帐套文件或帐套文件版本不正确"_qs, true},
        // Each name would keep a log of its own.
        {"book with a second name",
         [](const TBookFile& b) {
             // A hard link gives the same file a second directory entry, hence the count of 2 in
             // the expected reason.
             ASSERT_EQ(::link(QFile::encodeName(b.FileName).constData(),
                              QFile::encodeName(b.Dir.filePath(u"另一个名称.wdb"_qs)).constData()),
                       0);
         },
         u"有2个名称(硬链接)，不能打开"_qs, true},
    };
    for (const TRefusalCase& row : cases) {
        SCOPED_TRACE(row.name);
        TBookFile book;
        row.prepare(book);
        // The state is taken after prepare, so the missing file starts as absent and must stay
        // absent.
        const bool existed = QFile::exists(book.FileName);
        const QByteArray before = book.Bytes();
        // The name list also reveals a file left beside the book, which comparing the book's bytes
        // would miss.
        const QStringList filesBefore = QDir(book.Dir.path()).entryList(QDir::Files);

        TJetUncInfoBuilder builder;
        Ref<IAccountBookInfoElement> info;
        auto cb = MakeRef<TRecordingCB>();
        EXPECT_FALSE(builder.TryToInfoElement(u"JET4:"_qs + book.FileName, book.FileName, info, cb.get()));
        EXPECT_FALSE(info);
        EXPECT_TRUE(builder.ErrorText.contains(row.reason)) << builder.ErrorText.toStdString();
        EXPECT_TRUE(builder.ErrorText.contains(book.FileName)) << builder.ErrorText.toStdString();
        EXPECT_EQ(!cb->Calls.isEmpty(), row.taskBegun);
        if (row.taskBegun) {
            EXPECT_EQ(cb->Calls.last(), u"End"_qs);
        }
        EXPECT_EQ(QFile::exists(book.FileName), existed);
        EXPECT_EQ(book.Bytes(), before);
        EXPECT_EQ(QDir(book.Dir.path()).entryList(QDir::Files), filesBefore);
    }
}
