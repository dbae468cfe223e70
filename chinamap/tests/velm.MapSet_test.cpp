// The map set: the colour scale as a table, grouping rows by the province map's parts (the
// first matching part wins, rows of no part kept apart, a stop keeps what is grouped), and a
// part's colour, hint and list.
#include "chinamap/velm.MapSet.h"

#include "chinamap/Velm.MapEngine.China.h"
#include "core/tests/RecordingTaskCB.h"
#include "chinamap/tests/TestMapRows.h"
#include "core/tests/TestApp.h"
#include "elements/Velm.ListItemCollection.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

QList<Ref<IRgnPart>> ProvinceParts() {
    QList<Ref<IRgnPart>> parts;
    TCnMapBuilder().Build_Map_China_ByProvince()->Get_Rgns(parts);
    return parts;
}

int IndexOf(const QList<Ref<IRgnPart>>& parts, const QString& name) {
    for (int i = 0; i < parts.size(); ++i)
        if (parts[i]->Caption() == name)
            return i;
    return -1;
}

} // namespace

TEST(MapSetTest, ScaleRunsFromRedAtTheTopToYellowAtTheLowEnd) {
    struct Case {
        double Low, High, Count;
        int Step;
        TColor Colour;
    };
    const Case cases[] = {
        {0, 100, 55, 5, 0x0080FF}, {0, 100, 100, 0, 0x0000FF}, {0, 100, 1, 10, 0x00FFFF},
        {0, 100, 91, 1, 0x001AFF}, {0, 100, 70, 3, 0x004DFF},  {0, 100, 11, 9, 0x00E6FF},
        {5, 10, 2, 10, 0x00FFFF},  // below the low end: held to yellow, no wrap past it
        {7, 7, 7, 0, 0x0000FF},    // equal ends: red
    };
    for (const Case& c : cases) {
        const TValueStepColor scale{0x0000FF, 0x00FFFF, c.Low, c.High};
        EXPECT_EQ(scale.Step(c.Count), c.Step) << c.Count;
        EXPECT_EQ(scale.Color(c.Count), c.Colour) << c.Count;
    }
}

TEST(MapSetTest, RowsGoToTheFirstMatchingPartOfTheLevel) {
    TestApp();
    const QList<Ref<IRgnPart>> parts = ProvinceParts();
    const Ref<TInterfaceList> rows =
        CodeRows({u"510104199001010011"_qs, u"510211"_qs, u"5112"_qs, u"110101"_qs, u"710000"_qs, u"810000"_qs,
              QString(), u"510107"_qs, u""_qs});
    TMapSetBuilder builder;
    EXPECT_EQ(builder.InitBy(rows.get(), parts, nullptr), 0);
    ASSERT_EQ(builder.Catalogs.size(), 29);
    auto count = [&](const QString& name) { return builder.Catalogs[size_t(IndexOf(parts, name))].RowCount(); };
    EXPECT_EQ(count(u"四川"_qs), 2);
    EXPECT_EQ(count(u"重庆"_qs), 2); // 5102 and 5112 are Chongqing's
    EXPECT_EQ(count(u"河北"_qs), 1); // Beijing counts with Hebei
    EXPECT_EQ(count(u"台湾"_qs), 0);
    EXPECT_EQ(builder.UnUsedRows.size(), 4); // 71, 81, the row without a code, the empty code

    const Ref<IMapSet> set = builder.NewMapset(Ref<IInterface>());
    IRgnPart* sichuan = parts[IndexOf(parts, u"四川"_qs)].get();
    EXPECT_EQ(set->GetHint(sichuan), u"四川: 2条"_qs);
    EXPECT_EQ(set->GetHint(parts[IndexOf(parts, u"广东"_qs)].get()), u"广东: 0条"_qs);
    // The low end is 0: Taiwan, the last part, has no rows; the top is 2.
    EXPECT_EQ(set->GetColor(sichuan), 0x0000FFu);
    EXPECT_EQ(set->GetColor(parts[IndexOf(parts, u"河北"_qs)].get()), 0x0080FFu);
    EXPECT_EQ(set->GetColor(parts[IndexOf(parts, u"广东"_qs)].get()), clWhite);
    EXPECT_EQ(set->GetOtherColor(), 0x0000FFu); // 4 rows beyond the top stay red
    const Ref<IRgnPart> stranger = ProvinceParts().first();
    EXPECT_EQ(set->GetColor(stranger.get()), clWhite);
    EXPECT_TRUE(set->GetHint(stranger.get()).isEmpty());
    EXPECT_FALSE(set->GetLinkElement(stranger.get()));

    auto* list = dynamic_cast<TFilterByCellViewCollection*>(set->GetLinkElement(sichuan).get());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->FilterStr, u"=四川"_qs);
    auto* empty = dynamic_cast<TFilterByCellViewCollection*>(set->GetLinkElement(parts[IndexOf(parts, u"广东"_qs)].get()).get());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->FilterStr, u"=广东"_qs);
    auto* other = dynamic_cast<TFilterByCellViewCollection*>(set->GetOtherLinkElement().get());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->FilterStr, u"其它地区"_qs);
}

TEST(MapSetTest, AStopKeepsTheRowsGroupedSoFar) {
    TestApp();
    const QList<Ref<IRgnPart>> parts = ProvinceParts();
    QStringList codes;
    for (int i = 0; i < 50; ++i)
        codes << u"4201"_qs;
    const Ref<TInterfaceList> rows = CodeRows(codes);
    const Ref<TRecordingTaskCB> cb = MakeRef<TRecordingTaskCB>();
    cb->StopWhen = [&] { return cb->StopQueries >= 3; };
    TMapSetBuilder builder;
    EXPECT_EQ(builder.InitBy(rows.get(), parts, cb.get()), 1);
    const int grouped = builder.Catalogs[size_t(IndexOf(parts, u"湖北"_qs))].RowCount();
    EXPECT_GT(grouped, 0);
    EXPECT_LT(grouped, 50);
    EXPECT_TRUE(builder.UnUsedRows.isEmpty());
    EXPECT_TRUE(cb->Tasks.contains(u"地图图表"_qs));
}
