// A write that the served book refuses with a reason of its own, as the user meets it in the main
// window on a book served by zezer-bookd: the box of the command names the refusal and carries the
// book's own text, and the book is as it was.
#include "accountbook/tests/TestSupport.h"
#include "product/Kv.def.h"
#include "workspace/tests/TestRoad.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The provider's row as stored, every column, read through a handle of its own.
QString StoredProvider(const QString& BookFile, const QString& Name) {
    const auto db = std::make_unique<TSqliteDb>(BookFile, TSqliteDb::TOpenMode::OpenExisting);
    return db
        ->OneValue(u"select Status||'|'||ModifiedTime||'|'||SerialCode||'|'||ProviderName from EProvider "
                   "where ProviderName=%1"_qs.arg(S(Name)))
        .ToString();
}

} // namespace

// The provider's page, "上下文命令" > "禁用(&S)", confirmed: the server runs the statement, the
// book's trigger refuses it with its text, and the window's box says the write failed, why, and
// the trigger's words.
TEST(TServerCause, AStatementTheServedBookRefusesNamesTheBooksReasonInTheCommandsBox) {
    const QString reason = u"该供货商正在对账,资料已锁定"_qs;
    TRoad road(u"ServerCause"_qs);
    const QString bookFile = road.Dir.filePath(u"账套.wdb"_qs);
    ASSERT_TRUE(CreateAccountBook(bookFile));
    // Written into the book before it is served.
    OpenAccountBook(bookFile)->ExecuteSqliteScript(
        u"insert into EProvider(IID,PathIID,Status,SerialCode,ProviderName) values (%1,%2,0,'DF','东风配件');"
        "create trigger ProviderLocked before update on EProvider begin select raise(abort,'%3'); end;"_qs.arg(
            S(CreateRandomGUID().ToString()), S(KvProviderTypeIID.ToString()), reason));
    const QString before = StoredProvider(bookFile, u"东风配件"_qs);
    ASSERT_TRUE(before.startsWith(u"0|"_qs)) << before.toStdString();

    TBookdProcess server(QStringLiteral(ZEZER_BOOKD), road.Dir.path());
    ASSERT_GT(server.Port, 0);
    TScriptedUIService ui;
    road.Start(ui, u"JLD:127.0.0.1,%1|账套"_qs.arg(server.Port));
    ASSERT_TRUE(road.Window->ActiveBook());
    road.ClickTab(u"导航"_qs);
    road.OpenList(u"供货商"_qs, u"组织机构"_qs);
    road.OpenListRow(u"东风配件"_qs);
    ASSERT_EQ(road.ShownCaption(), u"东风配件"_qs);

    ui.AnswerQuestion(true); // "确认要禁用东风配件"
    road.RunContextCommand(u"禁用(&S)"_qs);
    EXPECT_EQ(ui.Unused(), 0);
    const auto errors = ui.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].Caption, u"禁用中断"_qs);
    EXPECT_EQ(errors[0].Text, u"账套写入失败,禁用未完成,未作任何改动\n原因: 写入的数据违反帐套的约束(例如记录重复)"_qs);
    // The book's own words, under "显示详细信息".
    EXPECT_TRUE(errors[0].Details.contains(reason)) << errors[0].Details.toStdString();
    road.Snap(road.Window.get(), "refused-disable");

    EXPECT_EQ(StoredProvider(bookFile, u"东风配件"_qs), before);
    // The page still offers "禁用": the element was not taken as disabled.
    ui.AnswerQuestion(false);
    road.RunContextCommand(u"禁用(&S)"_qs);
    EXPECT_EQ(ui.Unused(), 0);
}
