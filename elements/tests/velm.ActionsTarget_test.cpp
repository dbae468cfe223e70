// Command tables: lookups by GUID where the first line wins, commands and questions that a
// table does not hold, and the batch calling order with a cancelled parameter check.
#include "elements/velm.ActionsTarget.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

const TGUID CmdA = TGUID::FromLiteral("{11111111-0000-0000-0000-000000000001}");
const TGUID CmdB = TGUID::FromLiteral("{11111111-0000-0000-0000-000000000002}");

} // namespace

TEST(TActionsTarget, EmptyTableOffersAndRunsNothing) {
    const Ref<IActionsTarget> table = TCmdTargetBuilder{}.Build();
    QList<TGUID> ids{CmdA};
    EXPECT_FALSE(table->GetCmdIIDs(ids));
    EXPECT_TRUE(ids.isEmpty());
    QString title = u"未动"_qs;
    int32_t catalog = 7;
    EXPECT_FALSE(table->GetCmdInfo(CmdA, title, catalog));
    EXPECT_EQ(title, u"未动"_qs);
    EXPECT_EQ(catalog, 7);
    Ref<IInterface> param;
    EXPECT_FALSE(table->BeginBatch(CmdA, nullptr, param));
    EXPECT_EQ(table->ExecuteCmd(CmdA, nullptr, nullptr), S_FALSE);
    EXPECT_EQ(table->EndBatch(nullptr), S_OK);
}

TEST(TActionsTarget, FirstLineOfAGuidIsTheOneDescribedAndRun) {
    QStringList ran;
    TCmdTargetBuilder builder;
    EXPECT_TRUE(builder.AddLine({CmdA,
                                 u"复核"_qs,
                                 30,
                                 30,
                                 [&](IInterface*, IProgressTaskCallback*) {
                                     ran << u"first"_qs;
                                     return S_OK;
                                 },
                                 {}}));
    builder.AddLine({CmdA, u"另一个"_qs, 40, 40,
                     [&](IInterface*, IProgressTaskCallback*) {
                         ran << u"second"_qs;
                         return E_FAIL;
                     },
                     [](IInterfaceList*, Ref<IInterface>&) { return true; }});
    builder.AddLine({CmdB, u"删除"_qs, 40, 40, {}, {}});
    const Ref<IActionsTarget> table = builder.Build();
    builder.FCmdLines.clear(); // the table keeps its own copy

    QList<TGUID> ids;
    ASSERT_TRUE(table->GetCmdIIDs(ids));
    EXPECT_EQ(ids, (QList<TGUID>{CmdA, CmdA, CmdB}));
    QString title;
    int32_t catalog = 0;
    ASSERT_TRUE(table->GetCmdInfo(CmdA, title, catalog));
    EXPECT_EQ(title, u"复核"_qs);
    EXPECT_EQ(catalog, 30);
    EXPECT_EQ(table->ExecuteCmd(CmdA, nullptr, nullptr), S_OK);
    EXPECT_EQ(ran, QStringList{u"first"_qs});

    // The first line has no parameter check, so the batch does not begin; a line without a
    // function runs nothing.
    Ref<IInterface> param;
    EXPECT_FALSE(table->BeginBatch(CmdA, nullptr, param));
    EXPECT_TRUE(table->QueryCmdEnabled(CmdB));
    EXPECT_EQ(table->ExecuteCmd(CmdB, nullptr, nullptr), S_FALSE);
    EXPECT_FALSE(table->QueryCmdEnabled(TGUID::FromLiteral("{11111111-0000-0000-0000-000000000003}")));
}
