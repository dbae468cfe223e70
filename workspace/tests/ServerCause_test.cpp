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

// The provider's page and two of its commands, each confirmed: "禁用(&S)", one statement, and
// "编辑(&E)", a phone number typed into the dialog and saved, one batch. The server runs it, the
// book's trigger refuses it with its text, and the window's box says the write failed, why, and
// the trigger's words; the book is as it was.
TEST(TServerCause, AWriteTheServedBookRefusesNamesTheBooksReasonInTheCommandsBox) {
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

    const QString cause = u"\n原因: 写入的数据违反帐套的约束(例如记录重复)"_qs;
    struct TCommand {
        QString Item;
        std::function<void()> Answer; // the user's answers before the box
        TUIKind Kind;
        QString Caption, Text;
    } const commands[] = {
        {u"禁用(&S)"_qs, [&] { ui.AnswerQuestion(true); }, // "确认要禁用东风配件"
         TUIKind::Error, u"禁用中断"_qs, u"账套写入失败,禁用未完成,未作任何改动"_qs + cause},
        {u"编辑(&E)"_qs,
         [&] {
             ui.AnswerDialog([&](QDialog& d) {
                 ShowActive(&d);
                 auto* f = FrameIn<TFrmProvider>(d);
                 ASSERT_TRUE(f);
                 TypeInto(f->EPhone, u"010-88886666"_qs);
                 ClickOk(d);
             });
             ui.AnswerQuestion(false); // not back to the dialog
         },
         TUIKind::YesNo, u"保存"_qs, u"信息东风配件 保存失败,是否返回编辑界面"_qs + cause},
    };
    for (const TCommand& command : commands) {
        SCOPED_TRACE(command.Item.toStdString());
        command.Answer();
        const qsizetype shown = ui.Shown.size();
        road.RunContextCommand(command.Item);
        EXPECT_EQ(ui.Unused(), 0);
        ASSERT_GT(ui.Shown.size(), shown);
        const TScriptedUIService::TShown& box = ui.Shown.last();
        EXPECT_EQ(box.Kind, command.Kind);
        EXPECT_EQ(box.Caption, command.Caption);
        EXPECT_EQ(box.Text, command.Text);
        // The book's own words, under "显示详细信息".
        EXPECT_TRUE(box.Details.contains(reason)) << box.Details.toStdString();
        EXPECT_EQ(StoredProvider(bookFile, u"东风配件"_qs), before);
        road.Snap(road.Window.get(), "refused");
    }
    // The page still offers "禁用": the element was not taken as disabled.
    ui.AnswerQuestion(false);
    road.RunContextCommand(u"禁用(&S)"_qs);
    EXPECT_EQ(ui.Unused(), 0);
}
