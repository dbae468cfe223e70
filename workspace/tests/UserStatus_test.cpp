// Users of a book written by other means, whose status is not set, a text (a letter or "0"), a
// blob "0" or another number, as the administrator meets them in the window, on the book file and
// on the same file served by zezer-bookd: "用户与密码" shows each of them, grey as disabled, and
// only the users of status 0 log in; "启用" among the commands of the user's page sets the integer
// 0 and lets him log in. "禁用" of a user whom another program disabled meanwhile says so in its
// box and reads him again.
#include "bookserver/tests/OldStatusRows.h"
#include "core/velm.ECS.h"
#include "workspace/tests/TestRoad.h"
#include "workspace/tests/TestProduct.h"

#include <gtest/gtest.h>

#include <optional>

using namespace kv;
using namespace kv::test;

namespace {

// The old book's users, and one whose status is a text of a letter.
const QList<TOldStatusRow> Rows = [] {
    QList<TOldStatusRow> rows(std::begin(OldStatusRows), std::end(OldStatusRows));
    rows.append({"the text x", u"xman"_qs, u"'x'"_qs, u"text x"_qs, false});
    return rows;
}();

struct TOldBook {
    bool Hosted;
    TRoad Road{u"UserStatus"_qs};
    QString BookFile = Road.Dir.filePath(u"账套.wdb"_qs);
    std::optional<TBookdProcess> Server;

    explicit TOldBook(bool hosted) : Hosted(hosted) {
        CreateAccountBook(BookFile);
        // Before the book is served or opened.
        WriteOldStatusRows(BookFile);
        const TOldStatusRow& x = Rows.last();
        OpenAccountBook(BookFile)->ExecuteSqliteScript(
            u"insert into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) values (%1,%2,%3,%3,%4,'');"_qs.arg(
                S(CreateRandomGUID().ToString()), x.Status, S(x.User), S(MD5Str(u"pw"_qs))));
        if (Hosted) Server.emplace(QStringLiteral(ZEZER_BOOKD), Road.Dir.path());
    }
    QString Address() const {
        return Hosted ? u"JLD:127.0.0.1,%1|账套"_qs.arg(Server->Port) : u"JET4:"_qs + BookFile;
    }
    // The program's own login check of the user with the password "pw": the server's for a
    // hosted book, the local book's otherwise.
    bool LogsIn(const QString& User) {
        if (Hosted) return bool(HostedSqlConn(Server->Port, u"账套"_qs, User, u"pw"_qs));
        const Ref<IVelmAccountBookElement> book = Supports<IVelmAccountBookElement>(Road.Window->ActiveBook());
        Ref<IAccountElement> account;
        return book && book->LoginUser(User, u"pw"_qs, account) == S_OK && account;
    }
    void OpenUsers() { Road.OpenList(u"用户与密码"_qs, u"系统管理"_qs); }
    // The program started on the book, the administrator logged in and the list of users
    // opened; false when the book was not served or opened.
    bool Start(TScriptedUIService& Ui) {
        if (Hosted && Server->Port <= 0) return false;
        Road.Start(Ui, Address());
        if (!Road.Window->ActiveBook()) return false;
        OpenUsers();
        return true;
    }
    // Whether the list of users the window shows has the user's row grey, as disabled.
    bool ShownDisabled(const QString& User) {
        const Ref<ICellSet> cells = Road.ShownList() ? Road.ShownList()->GetCellset() : Ref<ICellSet>();
        const int row = Road.ShownRowOf(User);
        return cells && row >= 0 && (cells->Cellset_Get_CellStyle(0, row) & ecsColorGray) != 0;
    }
    // The user's page, opened from the list by a double click on his row.
    void OpenUser(const QString& User) {
        OpenUsers();
        Road.OpenListRow(User);
        EXPECT_EQ(Road.ShownCaption(), User);
    }
};

} // namespace

TEST(UserStatus, AnOldBooksUsersShowDisabledAndEnableOnTheirPageLetsThemLogIn) {
    for (const bool hosted : {false, true}) {
        SCOPED_TRACE(hosted ? "hosted" : "local");
        TOldBook book(hosted);
        TScriptedUIService ui;
        ASSERT_TRUE(book.Start(ui));
        book.Road.Snap(book.Road.Window.get(), hosted ? "hosted-old-users" : "local-old-users");
        for (const TOldStatusRow& row : Rows) {
            SCOPED_TRACE(row.Name);
            EXPECT_EQ(StoredStatus(book.BookFile, row.User), row.Stored);
            ASSERT_TRUE(book.Road.ListShows(row.User)) << "the list shows every user";
            EXPECT_EQ(book.LogsIn(row.User), row.LogsIn);
            EXPECT_EQ(book.ShownDisabled(row.User), !row.LogsIn);
        }
        for (const TOldStatusRow& row : Rows) {
            if (row.LogsIn) continue;
            SCOPED_TRACE(row.Name);
            book.OpenUser(row.User);
            ui.AnswerQuestion(true); // "确认要启用…"
            book.Road.RunContextCommand(u"启用(&S)"_qs);
            EXPECT_EQ(ui.Unused(), 0);
            EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());
            EXPECT_EQ(StoredStatus(book.BookFile, row.User), u"integer 0"_qs);
            EXPECT_TRUE(book.LogsIn(row.User));
        }
        book.OpenUsers();
        for (const TOldStatusRow& row : Rows) EXPECT_FALSE(book.ShownDisabled(row.User)) << row.Name;
        book.Road.Snap(book.Road.Window.get(), hosted ? "hosted-enabled-users" : "local-enabled-users");
    }
}

TEST(UserStatus, DisableOfAUserDisabledMeanwhileSaysSoAndReadsHimAgain) {
    for (const bool hosted : {false, true}) {
        SCOPED_TRACE(hosted ? "hosted" : "local");
        TOldBook book(hosted);
        TScriptedUIService ui;
        ASSERT_TRUE(book.Start(ui));
        ASSERT_FALSE(book.ShownDisabled(u"zeroman"_qs));
        book.OpenUser(u"zeroman"_qs);
        // Another program disables him.
        TSqliteDb(book.BookFile, TSqliteDb::TOpenMode::OpenExisting)
            .ExecuteSqliteScript(u"update Audit set Status=-1 where UserName='zeroman';"_qs);
        ui.AnswerQuestion(true); // "确认要禁用zeroman"
        book.Road.RunContextCommand(u"禁用(&S)"_qs);
        EXPECT_EQ(ui.Unused(), 0);
        const auto errors = ui.ShownOf(TUIKind::Error);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0].Caption, u"禁用中断"_qs);
        EXPECT_EQ(errors[0].Text, u"zeroman在此期间已被更改或删除,禁用未完成,已重新读取"_qs);
        EXPECT_EQ(StoredStatus(book.BookFile, u"zeroman"_qs), u"integer -1"_qs);
        // Read again: his page now offers "启用", which enables him.
        ui.AnswerQuestion(true);
        book.Road.RunContextCommand(u"启用(&S)"_qs);
        EXPECT_EQ(ui.Unused(), 0);
        EXPECT_EQ(ui.ShownOf(TUIKind::Error).size(), 1);
        EXPECT_EQ(StoredStatus(book.BookFile, u"zeroman"_qs), u"integer 0"_qs);
    }
}
