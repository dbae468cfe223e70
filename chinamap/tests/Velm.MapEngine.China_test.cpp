// The map's parts and levels: code prefixes, the values asked at each use, Taiwan, drawing
// with and without a colour, and the engines with their parents and deeper maps.
#include "chinamap/Velm.MapEngine.China.h"

#include "core/tests/TestApp.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace kv;

namespace {

// Exercises map parts and engines by direct calls and by painting on images, without the page or
// its control. The part tests give a TMapPartBuilder functions that capture local variables, so
// that a changed variable shows whether a part asks again or keeps its value. The engine test
// starts at the province map, goes down through each part's Query_LinkMapEngine and up through
// Get_ParentEngine, and finds parts by their caption. Parts and PartNamed fetch the list from the
// engine on each call.
QList<Ref<IRgnPart>> Parts(const Ref<IMapEngine>& engine) {
    QList<Ref<IRgnPart>> parts;
    engine->Get_Rgns(parts);
    return parts;
}

Ref<IRgnPart> PartNamed(const Ref<IMapEngine>& engine, const QString& name) {
    for (const Ref<IRgnPart>& part : Parts(engine))
        if (part->Caption() == name)
            return part;
    // An empty Ref for an unknown caption; the engine test calls straight through the result, so
    // the names it uses must exist.
    return {};
}

} // namespace

TEST(MapPartTest, IDCardIsLocalMatchesWholeCodePrefixes) {
    struct Case {
        QList<int> Codes;
        const char* Text;
        bool Local;
    };
    // A text is local when it begins with one whole code of the list: "139" begins with 13, while
    // "1" is shorter than any code and "141" begins with none. An empty list matches nothing.
    const Case cases[] = {
        {{13, 11, 12}, "110101197001010011", true}, {{13, 11, 12}, "12", true}, {{13, 11, 12}, "139", true},
        {{13, 11, 12}, "1", false},                 {{13, 11, 12}, "", false},  {{13, 11, 12}, "141", false},
        {{429004}, "4290041980", true},              {{429004}, "429", false},  {{429004}, "429005", false},
        {{}, "11", false},                           {{5101}, "510104", true},  {{5101}, "5102", false},
    };
    for (const Case& c : cases) {
        TMapPartBuilder builder;
        builder.IDCards = c.Codes;
        // The last argument is the highest point index, 3 for these four corners.
        const Ref<ICnMapPart> part = Supports<ICnMapPart>(builder.BuildMapPart({{0, 0}, {9, 0}, {9, 9}, {0, 9}}, 3));
        ASSERT_TRUE(part);
        EXPECT_EQ(part->IDCardIsLocal(QString::fromUtf8(c.Text)), c.Local) << c.Text;
    }
}

// The colour, hint and link come from the functions at every call, with the part itself; the
// deeper map is built once.
TEST(MapPartTest, ValuesAreAskedAtEachUseAndTheDeeperMapIsKept) {
    TestApp();
    TColor colour = 0x0000FF;
    IRgnPart* asked = nullptr;
    int engines = 0;
    TMapPartBuilder builder;
    builder.RegionName = u"甲"_qs;
    // Records the part it was handed, so that the test can check it is the very part being drawn.
    builder.VColor = [&](IRgnPart* p) { asked = p; return colour; };
    builder.VHint = [&](IRgnPart*) { return QString::number(colour, 16); };
    // White stands for no link here, so one change of colour shows both the hint and the link
    // being asked again.
    builder.VLink = [&](IRgnPart*) { return colour == 0xFFFFFF ? Ref<IInterface>() : Ref<IInterface>(MakeRef<TMapEngine>()); };
    builder.VEngine.AssignFunc([&] { ++engines; return Ref<IMapEngine>(MakeRef<TMapEngine>()); });
    const Ref<IRgnPart> part = builder.BuildMapPart({{0, 0}, {20, 0}, {20, 20}, {0, 20}, {99, 99}}, 3);

    QImage image(30, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        part->DrawRgn(painter, false);
    }
    // 0x0000FF comes out red: the low byte of a TColor is the red one, unlike the usual RGB order.
    EXPECT_EQ(image.pixelColor(15, 4), QColor(Qt::red));
    EXPECT_EQ(asked, part.get());
    EXPECT_EQ(part->Hint(), u"ff"_qs);
    EXPECT_EQ(part->Query_paStatus_ByClientPt({}), 2);
    EXPECT_TRUE(part->Query_Element_ByClientPt({}));
    colour = 0xFFFFFF;
    EXPECT_EQ(part->Hint(), u"ffffff"_qs);
    EXPECT_FALSE(part->Query_Element_ByClientPt({}));
    EXPECT_EQ(dynamic_cast<TPolygonPart*>(part.get())->PolyPoints.size(), 4); // the fifth point is beyond High

    const Ref<IMapPart> map = Supports<IMapPart>(part);
    EXPECT_EQ(map->Query_LinkMapEngine().get(), map->Query_LinkMapEngine().get());
    // Two queries, one build: the engine made at the first query is the one handed out again.
    EXPECT_EQ(engines, 1);
}

TEST(MapPartTest, APartWithoutColourUsesThePaintersBrush) {
    TestApp();
    TMapPartBuilder builder;
    const Ref<IRgnPart> part = builder.BuildMapPart({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, 3);
    QImage image(30, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.setBrush(Qt::green);
        part->DrawRgn(painter, false);
    }
    EXPECT_EQ(image.pixelColor(15, 4), QColor(Qt::green));
    // With no functions set the status is 0, against 2 for the part above that had them all.
    EXPECT_EQ(part->Query_paStatus_ByClientPt({}), 0);
    EXPECT_TRUE(part->Hint().isEmpty());
}

TEST(MapEngineTest, LevelsAndTheirDeeperMaps) {
    TestApp();
    int colours = 0;
    TCnMapBuilder builder;
    builder.GetColor = [&](IRgnPart*) { ++colours; return TColor(0x00FFFF); };
    builder.GetHint = [](IRgnPart* p) { return p->Caption() + u"!"_qs; };
    builder.GetLinkElement = [](IRgnPart*) { return Ref<IInterface>(MakeRef<TMapEngine>()); };

    const Ref<IMapEngine> provinces = builder.Build_Map_China_ByProvince();
    EXPECT_EQ(provinces->Get_EngineName(), u"中国省级行政区划图"_qs);
    const QList<Ref<IRgnPart>> parts = Parts(provinces);
    // The 28 provinces of the table and Taiwan, which is added last.
    ASSERT_EQ(parts.size(), 29);
    EXPECT_EQ(parts.last()->Caption(), u"台湾"_qs);
    EXPECT_EQ(Parts(provinces).first().get(), parts.first().get()); // the parts are kept

    const Ref<ICnMapPart> taiwan = Supports<ICnMapPart>(parts.last());
    // Taiwan gets no link, no deeper map and no rows, not even for a code of its own, although the
    // builder's functions are set. Its hint is still asked.
    EXPECT_EQ(taiwan->Query_paStatus_ByClientPt({}), 0);
    EXPECT_FALSE(taiwan->Query_Element_ByClientPt({}));
    EXPECT_FALSE(taiwan->Query_LinkMapEngine());
    EXPECT_FALSE(taiwan->IDCardIsLocal(u"710000"_qs));
    EXPECT_EQ(taiwan->Hint(), u"台湾!"_qs);
    EXPECT_EQ(parts.first()->Query_paStatus_ByClientPt({}), 2);

    struct Deeper {
        const char* Part;
        const char* Engine; // empty: none
        int Count;
    };
    // The counts are the row counts of the prefecture tables, so an outline added there changes
    // the number here too.
    const Deeper deeper[] = {
        {"内蒙", "中国内蒙古行政区划图", 12}, {"湖北", "中国湖北行政区划图", 17}, {"湖南", "中国湖南行政区划图", 14},
        {"四川", "中国四川行政区划图", 21},   {"陕西", "中国陕西行政区划图", 10}, {"甘肃", "中国甘肃行政区划图", 14},
        {"青海", "中国青海行政区划图", 8},    {"宁夏", "中国宁夏行政区划图", 5},  {"广东", "", 0},
        {"重庆", "", 0},                      {"台湾", "", 0},
    };
    for (const Deeper& d : deeper) {
        const Ref<IMapEngine> next = Supports<IMapPart>(PartNamed(provinces, QString::fromUtf8(d.Part)))->Query_LinkMapEngine();
        SCOPED_TRACE(d.Part);
        if (!*d.Engine) {
            EXPECT_FALSE(next);
            // The checks below call through next, which is empty for these parts.
            continue;
        }
        ASSERT_TRUE(next);
        EXPECT_EQ(next->Get_EngineName(), QString::fromUtf8(d.Engine));
        const QList<Ref<IRgnPart>> prefectures = Parts(next);
        EXPECT_EQ(prefectures.size(), d.Count);
        // Prefectures are the deepest level, so zooming in ends there.
        EXPECT_FALSE(Supports<IMapPart>(prefectures.first())->Query_LinkMapEngine());
        EXPECT_EQ(next->Get_ParentEngine()->Get_EngineName(), u"中国省级行政区划图"_qs);
        EXPECT_NE(next->Get_ParentEngine().get(), provinces.get()); // a level reached anew is new
    }

    const Ref<IMapEngine> regions = provinces->Get_ParentEngine();
    // Asking twice gives the same parent object, so the region map is kept by the province map.
    EXPECT_EQ(regions.get(), provinces->Get_ParentEngine().get());
    EXPECT_EQ(regions->Get_EngineName(), u"中国区级行政区划图"_qs);
    EXPECT_FALSE(regions->Get_ParentEngine());
    const QList<Ref<IRgnPart>> regionParts = Parts(regions);
    ASSERT_EQ(regionParts.size(), 7);
    EXPECT_EQ(regionParts.last()->Caption(), u"台湾"_qs);
    // Stops before the seventh part, Taiwan, which has no map below it.
    for (int i = 0; i < 6; ++i) {
        const Ref<IMapEngine> all = Supports<IMapPart>(regionParts[i])->Query_LinkMapEngine();
        ASSERT_TRUE(all);
        // Each region opens the whole province map of 29 parts, not just its own provinces.
        EXPECT_EQ(Parts(all).size(), 29);
    }
    EXPECT_TRUE(Supports<ICnMapPart>(regionParts[4])->IDCardIsLocal(u"510104"_qs));

    // The image is never filled, since only the number of colour requests matters here and not the
    // pixels.
    QImage image(720, 520, QImage::Format_RGB32);
    QPainter painter(&image);
    for (const Ref<IRgnPart>& part : parts)
        part->DrawRgn(painter, false);
    // Counted from the start of the test: drawing asks once per part, Taiwan included, and none of
    // the earlier calls asked for a colour.
    EXPECT_EQ(colours, 29);

    // Starts as a full list, to show that an engine without parts empties it as well as returning
    // false.
    QList<Ref<IRgnPart>> none = parts;
    EXPECT_FALSE(MakeRef<TMapEngine>()->Get_Rgns(none));
    EXPECT_TRUE(none.isEmpty());
}
