// Navigation bars: the entries of each kind of view in order with their captions, the
// neighbouring periods the arrows lead to, group links, the cause chain and the map and
// analysis links of a list.
#include "accountbook/Velm.Navbar.Maker.h"

#include "accountbook/Velm.AccountBook.h"
#include "core/SysUtils.h"
#include "core/uBaseClass.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// A target element that only has a caption.
class TTarget : public TInterfacedElement, public virtual IElement {
public:
    explicit TTarget(QString Text) : FText(std::move(Text)) {}
    TGUID IID() override { return GUID_NULL; }
    QString Caption() override { return FText; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }

private:
    QString FText;
};

Ref<IInterface> Target(const QString& Text) { return MakeRef<TTarget>(Text); }

// The assigned target is what makes a maker show the entry; a TLinkValue left at its default adds
// none. With an empty caption the maker supplies its own, such as 主页 or 地图.
TLinkValue Link(const QString& Caption = {}) {
    TLinkValue l;
    l.FLable = Caption;
    l.Assign(Target(u"t"_qs));
    return l;
}

// Collects what one maker builds and turns it into a string, so a test can compare captions, order
// and kind of entry in one go.
struct TBar {
    Ref<IInterfaceList> List = MakeRef<TInterfaceList>();

    // "[caption]" for a link, "caption" for a text, joined by "|".
    QString Text() const {
        QStringList out;
        for (int i = 0; i < List->Count(); ++i) {
            const Ref<IElement> e = Supports<IElement>(List->Get(i));
            // An entry is a link if it supports IShortCutElement; otherwise it is plain text.
            out << (Supports<IShortCutElement>(e) ? u"["_qs + e->Caption() + u"]"_qs : e->Caption());
        }
        return out.join(u'|');
    }
    // The caption of the target of entry Index, followed now.
    QString Follow(int Index) const {
        // The target is asked for only now, so the caption shows what the link leads to and not
        // what the bar displays. Index must name a link, as a text entry has no IShortCutElement
        // to call.
        const Ref<IElement> e = Supports<IElement>(Supports<IShortCutElement>(List->Get(Index))->QueryLinkElement());
        return e ? e->Caption() : u"(null)"_qs;
    }
};

// The target's caption is the argument itself, so following an arrow reveals which year the maker
// passed.
TYearFunc YearTarget() {
    return [](int y) { return Target(QString::number(y)); };
}
// The same for two arguments: year 2015 and month 12 give "2015-12".
TYearMonthFunc PairTarget() {
    return [](int a, int b) { return Target(QString::number(a) + u"-"_qs + QString::number(b)); };
}

// A filter step with its source.
class TCause : public TTarget, public virtual ICauseElement {
public:
    // The filter text doubles as the caption, and Source is the step or view this one was filtered
    // from. Nesting these objects forms the chain.
    TCause(QString Filter, Ref<IInterface> Source) : TTarget(Filter), FSource(std::move(Source)) {}
    QString Get_FilterStr() override { return Caption(); }
    Ref<IInterface> Get_NavtiveElement() override { return FSource; }

private:
    Ref<IInterface> FSource;
};

// The view at the far end of a cause chain. It has no source of its own, so the walk stops here.
class TView : public TTarget, public virtual IViewElement {
public:
    using TTarget::TTarget;
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return {}; }
    int ViewBy() override { return 1; }
    Variant Data() override { return {}; }
};

} // namespace

TEST(TNavbarMaker, KindsShowTheirEntriesInOrder) {
    // Each case sets only some fields of a maker. A field left unset must leave no gap or empty
    // entry in the expected text.
    struct TCase {
        const char* Name;
        std::function<int(IInterfaceList*)> Make;
        QString Expected;
    };
    const TCase cases[] = {
        {"all rows, nothing given", [](IInterfaceList* l) { return TAllRowsNavBarMaker{}.Make(l); }, u"所有明细"_qs},
        {"all rows, every link",
         [](IInterfaceList* l) {
             // The order in the bar is the maker's, not that of these assignments. AllRowsTxt
             // replaces the default 所有明细, 自定 is kept as the link's own caption, and the chart
             // without a caption becomes 透视.
             TAllRowsNavBarMaker m;
             m.VHomePage = Link();
             m.VMap = Link();
             m.VPivot = Link(u"自定"_qs);
             m.AllRowsTxt = u"入库明细"_qs;
             m.VChart = Link();
             return m.Make(l);
         },
         u"[主页]|[地图]|[自定]|入库明细|[透视]"_qs},
        {"year with function",
         [](IInterfaceList* l) {
             // The arrows depend on SpecalYearFunc: with it they enclose the year text, without
             // it, as in the next case, they are missing.
             TYearNavBarMaker m;
             m.Year = 2016;
             m.VhomePage = Link();
             m.SpecalYearFunc = YearTarget();
             return m.Make(l);
         },
         u"[主页]|[<]|2016年 明细|[>]"_qs},
        {"year without function",
         [](IInterfaceList* l) {
             TYearNavBarMaker m;
             m.Year = 2016;
             m.VChart = Link();
             return m.Make(l);
         },
         u"2016年 明细|[透视]"_qs},
        {"month keeps the chart's own caption",
         [](IInterfaceList* l) {
             // The chart link stands between the text and the right arrow and keeps its own
             // caption 日图.
             TMonthNavBarMaker m;
             m.Year = 2016;
             m.Month = 1;
             m.VChart = Link(u"日图"_qs);
             m.SpecalMonthFunc = PairTarget();
             return m.Make(l);
         },
         u"[<]|2016年 1月明细|[日图]|[>]"_qs},
        {"week always captions the chart 透视",
         [](IInterfaceList* l) {
             // Here the link's caption 周图 is replaced by 透视, unlike in the month bar. No week
             // function is set, so there are no arrows.
             TWeekNavBarMaker m;
             m.Year = 2015;
             m.Week = 53;
             m.VChart = Link(u"周图"_qs);
             return m.Make(l);
         },
         u"2015年53周明细|[透视]"_qs},
        {"day",
         [](IInterfaceList* l) {
             TDayNavBarMaker m;
             m.Day = EncodeDate(2015, 7, 20);
             m.VMonthChart = Link();
             m.SpecalDayFunc = [](TDateTime d) { return Target(FormatDateTime(u"yyyy-mm-dd", d)); };
             return m.Make(l);
         },
         u"[<]|2015年 7月 20 日|[透视]|[>]"_qs},
        {"marshal chart shows the open group as text",
         [](IInterfaceList* l) {
             // Groups count from 0, so index 2 of 3 is the last one. Being the open group it is
             // plain text, while the other two stay links.
             TDbMarshalChartNavBarMaker m;
             m.VList = Link();
             m.GroupIndex = 2;
             m.GroupCount = 3;
             m.GroupName = [](int i) { return u"组"_qs + QString::number(i); };
             m.ChartFuncs = [](int i) { return Target(QString::number(i)); };
             return m.Make(l);
         },
         u"[明细]|[组0]|[组1]|组2图"_qs},
        {"history chart", [](IInterfaceList* l) {
             // The list link without a caption reads 所有明细 here but 明细 in the marshal chart: the
             // default caption belongs to the maker, not to the link.
             THistroyChartNavBarMaker m;
             m.VHomePage = Link();
             m.VList = Link();
             return m.Make(l);
         },
         u"[主页]|[所有明细]|历年透视"_qs},
        {"map", [](IInterfaceList* l) { return TMapNavbarMaker{Link(), {}}.Make(l); }, u"地图|[分析]"_qs},
        {"pivot", [](IInterfaceList* l) { return TPiVotNavbarMaker{{}, {}}.Make(l); }, u"分析"_qs},
        {"filtered collection", [](IInterfaceList* l) { return TCollNavBarmaker{Link(), {}, u"筛选"_qs, {}}.Make(l); },
         u"[地图]|筛选"_qs},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBar bar;
        EXPECT_EQ(c.Make(bar.List.get()), 1);
        EXPECT_EQ(bar.Text(), c.Expected);
    }
}

TEST(TNavbarMaker, ArrowsLeadToTheNeighbouringPeriods) {
    TBar year;
    TYearNavBarMaker y;
    y.Year = 2016;
    y.SpecalYearFunc = YearTarget();
    y.Make(year.List.get());
    // With no home page or chart given, the bar is arrow, text, arrow, so entries 0 and 2 are the
    // arrows. The same holds for the month, week and day below.
    EXPECT_EQ(year.Follow(0), u"2015"_qs);
    EXPECT_EQ(year.Follow(2), u"2017"_qs);

    TBar month;
    TMonthNavBarMaker m;
    m.Year = 2016;
    // January is chosen so that the step back has to cross the year: 2016-1 leads to 2015-12 and
    // not to month 0.
    m.Month = 1;
    m.SpecalMonthFunc = PairTarget();
    m.Make(month.List.get());
    EXPECT_EQ(month.Follow(0), u"2015-12"_qs);
    EXPECT_EQ(month.Follow(2), u"2016-2"_qs);

    TBar week;
    TWeekNavBarMaker w;
    w.Year = 2015;
    // 2015 has 53 ISO weeks, so the week after this one is the first of 2016 and not a week 54.
    w.Week = 53;
    w.SpecalWeekFunc = PairTarget();
    w.Make(week.List.get());
    EXPECT_EQ(week.Text(), u"[<]|2015年53周明细|[>]"_qs);
    EXPECT_EQ(week.Follow(0), u"2015-52"_qs);
    EXPECT_EQ(week.Follow(2), u"2016-1"_qs);

    TBar day;
    TDayNavBarMaker d;
    // The day before 1 March 2016 is 29 February, a leap day. The format below includes the time
    // to show that the step is exactly one day and stays at midnight.
    d.Day = EncodeDate(2016, 3, 1);
    d.SpecalDayFunc = [](TDateTime v) { return Target(FormatDateTime(u"yyyy-mm-dd hh:nn", v)); };
    d.Make(day.List.get());
    EXPECT_EQ(day.Follow(0), u"2016-02-29 00:00"_qs);
    EXPECT_EQ(day.Follow(2), u"2016-03-02 00:00"_qs);
}

TEST(TNavbarMaker, GroupLinksShowAtMostSixAndTheLastEndsInPicture) {
    const TGroupNameFunc names = [](int i) { return u"g"_qs + QString::number(i); };
    const TGroupChartFunc charts = [](int i) { return Target(u"chart"_qs + QString::number(i)); };
    // Of eight groups the first six are shown, and 图 goes to the last one shown, g5, not to the
    // last that exists. A single group is first and last at once, and no group gives an empty bar.
    struct TCase {
        int Count;
        QString Expected;
    } cases[] = {
        {8, u"[g0]|[g1]|[g2]|[g3]|[g4]|[g5图]"_qs},
        {1, u"[g0图]"_qs},
        {0, QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Count);
        TNavbarMaker m;
        m.AddGroupLinks(c.Count, names, charts);
        TBar bar;
        m.BuildTo(bar.List.get());
        EXPECT_EQ(bar.Text(), c.Expected);
        // Only the case of eight groups has an entry 5 to follow.
        if (c.Count == 8) {
            EXPECT_EQ(bar.Follow(5), u"chart5"_qs);
        }
    }
    TNavbarMaker none;
    // Without a chart function the links would lead nowhere, so none are added, although there are
    // three names.
    none.AddGroupLinks(3, names, nullptr);
    EXPECT_TRUE(none.Links.isEmpty());
}

TEST(TNavbarMaker, CauseChainShowsTheThreeNearestStepsAndTheSourceView) {
    Ref<IInterface> e = MakeRef<TView>(u"入库单列表"_qs);
    // Built from the source outwards: e ends as 筛选5, whose source is 筛选4, and so on down to the
    // view. The nearest step is therefore the last one made.
    for (int i = 1; i <= 5; ++i) e = MakeRef<TCause>(u"筛选"_qs + QString::number(i), e);
    TNavbarMaker m;
    m.AddCauseChain(e);
    TBar bar;
    m.BuildTo(bar.List.get());
    // 筛选2 and 筛选1 are left out, but the walk still passes through them to reach the view at the
    // end.
    EXPECT_EQ(bar.Text(), u"[筛选5]|[筛选4]|[筛选3]|[入库单列表]"_qs);
    EXPECT_EQ(bar.Follow(0), u"筛选5"_qs);
}

TEST(TNavbarMaker, EmptyMakerBuildsNothingAndAnswersOne) {
    TBar bar;
    // The answer 1 is not a count of entries, as the empty bar shows.
    EXPECT_EQ(TNavbarMaker{}.BuildTo(bar.List.get()), 1);
    EXPECT_EQ(bar.List->Count(), 0);
}

namespace {

// A row with an IMapValueRow. That interface sets it apart from the plain target, for which no map
// link is made.
class TMapRow : public TTarget, public virtual IMapValueRow {
public:
    TMapRow() : TTarget(u"row"_qs) {}
    QString Get_IDCard() override { return u"110101"_qs; }
};

} // namespace

TEST(TNavbarMaker, MapAndAnalysisLinksFollowTheFirstRow) {
    TNavbarMaker plain;
    // The temporary row lives until the end of this statement, so the raw pointer is valid during
    // the call to Add.
    plain.Add(nullptr, nullptr, Target(u"row"_qs).get());
    EXPECT_TRUE(plain.Links.isEmpty());

    TNavbarMaker unmade;
    unmade.Add(nullptr, nullptr, MakeRef<TMapRow>().get());
    EXPECT_TRUE(unmade.Links.isEmpty()) << "no map view maker: no link";

    // The slot is shared by the whole program. The function returns no view, which is enough here:
    // only the link's presence is checked, and it is not followed.
    AccountBookSlots().NewMapView = [](ISqlAccountBookElement*, IViewElement*) { return Ref<IViewElement>(); };
    TNavbarMaker map;
    map.Add(nullptr, nullptr, MakeRef<TMapRow>().get());
    // Cleared at once for the sake of later tests. The link survives because Add had already
    // decided on it; BuildTo only writes it out.
    AccountBookSlots().NewMapView = nullptr;
    TBar bar;
    map.BuildTo(bar.List.get());
    EXPECT_EQ(bar.Text(), u"[地图]"_qs);

    // Both links start out assigned, so the checks below prove that MapPivotLinks clears them when
    // there is no row, rather than leaving the old ones in place.
    TLinkValue m = Link(), p = Link();
    MapPivotLinks(nullptr, nullptr, nullptr, m, p);
    EXPECT_FALSE(m.IsAssigned());
    EXPECT_FALSE(p.IsAssigned());
}
