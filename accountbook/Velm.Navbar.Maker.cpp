// The navigation-bar maker and the records of each kind of view.
#include "accountbook/Velm.Navbar.Maker.h"

#include "accountbook/Velm.AccountBook.h"
#include "core/SysUtils.h"
#include "core/Velm.DateRange.h"

#include <algorithm>

namespace kv {

namespace {

// The previous or next period link: the period function bound to the neighbour; left out when
// the record has no period function.
template <class F, class... A> void AddPeriodLink(TNavbarMaker& Maker, const QString& Caption, const F& Func, A... Args) {
    // Args are the neighbour's numbers, worked out now; Func itself runs only when the link is
    // followed. An empty Func is never bound, as calling an empty std::function throws.
    TLinkValue link;
    link.FLable = Caption;
    if (Func) link.AssignFunc(Func, Args...);
    Maker.AddLinkIf(link, bool(Func));
}

// The holder of the book and the view that the map and analysis links share.
struct TMapPivotSource {
    Ref<ISqlAccountBookElement> AccountBook;
    Ref<IViewElement> ViewElement;
};

} // namespace

TLinkValue MakeLink(const QString& Caption, std::function<Ref<IInterface>()> Func) {
    TLinkValue link;
    link.FLable = Caption;
    link.AssignFunc(std::move(Func));
    return link;
}

void MapPivotLinks(ISqlAccountBookElement* AccountBook, IViewElement* ViewElement, IInterface* FirstRow,
                   TLinkValue& Map, TLinkValue& Pivot) {
    // Both are cleared before the first return, so a caller's old links do not survive an empty
    // list or a row that supports neither view.
    Map.Clear();
    Pivot.Clear();
    if (!FirstRow) return;
    // One shared record serves both links, so the book and the view stay referenced as long as
    // either link, or a copy of it, still exists.
    const auto source = std::make_shared<TMapPivotSource>(TMapPivotSource{AccountBook, ViewElement});
    // Each view is offered once its maker is registered with the books.
    if (Supports<IMapValueRow>(FirstRow) && AccountBookSlots().NewMapView)
        Map = MakeLink(u"地图"_qs, [source]() -> Ref<IInterface> {
            return source->AccountBook->CreateMapView(source->ViewElement.get());
        });
    // Tested apart from the map, so a row may yield both links, one or none.
    if (Supports<IPivotValueRow>(FirstRow) && AccountBookSlots().NewPivotView)
        Pivot = MakeLink(u"分析"_qs, [source]() -> Ref<IInterface> {
            return source->AccountBook->CreatePivotView(source->ViewElement.get());
        });
}

void TNavbarMaker::AddLink(const TLinkValue& Link) {
    // An unassigned link is dropped without notice. The records rely on this: they pass every
    // optional link and the missing ones simply do not appear. Append and AddText make no such
    // test.
    if (Link.IsAssigned()) Links << Link;
}

void TNavbarMaker::AddLinkIf(const TLinkValue& Link, bool Flag) {
    if (Flag) AddLink(Link);
}

void TNavbarMaker::AddLinkCaptioned(const TLinkValue& Link, const QString& Caption) {
    if (!Link.IsAssigned()) return;
    // The caption is filled in on a copy, because Link is usually a field of a record whose Make
    // is const.
    TLinkValue copy = Link;
    if (copy.FLable.isEmpty()) copy.FLable = Caption;
    Links << copy;
}

void TNavbarMaker::AddText(const QString& Text) {
    TLinkValue text;
    text.FLable = Text;
    Links << text;
}

void TNavbarMaker::AddDisabledText(const QString& Text) {
    // The index must be taken before AddText appends: with three entries present it is 3, the
    // place the new step gets. Taken afterwards it would mark the entry that follows.
    DisabledAt << int(Links.size());
    AddText(Text);
}

void TNavbarMaker::AddCauseChain(const Ref<IInterface>& Element) {
    Ref<IInterface> e = Element;
    int i = 0;
    // Walks from each filter step to the element it was applied to, until one is not an
    // ICauseElement; a chain that looped back would never end. With five steps, the first three
    // become links, the other two are only walked through, and the starting view is added last,
    // four entries in all.
    while (const Ref<ICauseElement> cause = Supports<ICauseElement>(e)) {
        if (i < 3) {
            TLinkValue link;
            link.FLable = cause->Get_FilterStr();
            link.Assign(e);
            Append(link);
        }
        e = cause->Get_NavtiveElement();
        ++i;
    }
    // Here e is the element where the chain stopped. When Element is no filter step at all, that
    // is Element itself; when it is not a view, nothing is added.
    if (const Ref<IViewElement> view = Supports<IViewElement>(e)) {
        TLinkValue link;
        link.FLable = view->Caption();
        link.Assign(e);
        Append(link);
    }
}

void TNavbarMaker::AddGroupLinks(int Count, const TGroupNameFunc& Names, const TGroupChartFunc& Charts) {
    // No group has index -1, so none is turned into text.
    AddGroupLinksExcept(Count, Names, -1, Charts);
}

void TNavbarMaker::AddGroupLinksExcept(int Count, const TGroupNameFunc& Names, int Index,
                                       const TGroupChartFunc& Charts) {
    // n is the last index shown. Count 3 gives n = 2; Count 8 gives n = 5, so groups 6 and 7 are
    // left out; Count 0 gives n = -1 and the loop does not run.
    const int n = std::min(5, Count - 1);
    for (int i = 0; i <= n; ++i) {
        const QString name = Names ? Names(i) : QString();
        const QString caption = i == n ? name + u"图"_qs : name;
        // The open group keeps its place in the row, and the "图" ending if it is the last, but
        // cannot be followed.
        if (i == Index) {
            AddText(caption);
            continue;
        }
        TLinkValue link;
        link.FLable = caption;
        // Without Charts the link stays unassigned and AddLink drops it, so only the open group's
        // text can remain.
        if (Charts) link.AssignFunc(Charts, i);
        AddLink(link);
    }
}

void TNavbarMaker::Add(ISqlAccountBookElement* AccountBook, IViewElement* ViewElement, IInterface* FirstRow) {
    TLinkValue map, pivot;
    MapPivotLinks(AccountBook, ViewElement, FirstRow, map, pivot);
    AddLink(map);
    AddLink(pivot);
}

int TNavbarMaker::BuildTo(IInterfaceList* List) const {
    for (int i = 0; i < Links.size(); ++i) {
        const TLinkValue& link = Links[i];
        const TShortCutBuilder builder{link.FLable, link};
        // An assigned target is tested first, so an entry listed in DisabledAt that has since been
        // given a target becomes a shortcut. DisabledAt holds positions: inserting or removing
        // earlier entries of Links would make it point at the wrong ones.
        if (link.IsAssigned())
            List->Add(builder.MakeShortCut());
        else if (DisabledAt.contains(i))
            List->Add(Ref<IInterface>(MakeRef<TDisabledTextElement>(link.FLable)));
        else
            List->Add(builder.MakeText());
    }
    return 1;
}

int TAllRowsNavBarMaker::Make(IInterfaceList* List) const {
    TNavbarMaker m;
    m.AddLinkCaptioned(VHomePage, u"主页"_qs);
    m.AddLinkCaptioned(VMap, u"地图"_qs);
    m.AddLinkCaptioned(VPivot, u"分析"_qs);
    // Always present, since it names the page itself; the links around it depend on their targets.
    m.AddText(AllRowsTxt.isEmpty() ? u"所有明细"_qs : AllRowsTxt);
    m.AddLinkCaptioned(VChart, u"透视"_qs);
    return m.BuildTo(List);
}

int TYearNavBarMaker::Make(IInterfaceList* List) const {
    TNavbarMaker m;
    m.AddLinkCaptioned(VhomePage, u"主页"_qs);
    m.AddLinkCaptioned(VMap, u"地图"_qs);
    m.AddLinkCaptioned(VPivot, u"分析"_qs);
    // The two period links enclose the year's title and its chart link: "<" before them, ">"
    // after.
    AddPeriodLink(m, u"<"_qs, SpecalYearFunc, Year - 1);
    m.AddText(Format(u"%d年 明细", {Year}));
    m.AddLinkCaptioned(VChart, u"透视"_qs);
    AddPeriodLink(m, u">"_qs, SpecalYearFunc, Year + 1);
    return m.BuildTo(List);
}

int TMonthNavBarMaker::Make(IInterfaceList* List) const {
    TNavbarMaker m;
    DateRange::TMonth month;
    month.Init(Year, Month);
    // The neighbours carry their own year, because the month before January or after December lies
    // in another one.
    const DateRange::TMonth prior = month.Prior(), next = month.Next();
    m.AddLinkCaptioned(VHomePage, u"主页"_qs);
    m.AddLinkCaptioned(VMap, u"地图"_qs);
    m.AddLinkCaptioned(VPivot, u"分析"_qs);
    AddPeriodLink(m, u"<"_qs, SpecalMonthFunc, prior.Year, prior.Month);
    // The width in %2d pads a one-digit month with a space, so March 2024 reads "2024年 3月明细".
    m.AddText(Format(u"%d年%2d月明细", {Year, Month}));
    m.AddLinkCaptioned(VChart, u"透视"_qs);
    AddPeriodLink(m, u">"_qs, SpecalMonthFunc, next.Year, next.Month);
    return m.BuildTo(List);
}

int TWeekNavBarMaker::Make(IInterfaceList* List) const {
    TNavbarMaker m;
    DateRange::TWeek week;
    week.Init(Year, Week);
    m.AddLinkCaptioned(VHomePage, u"主页"_qs);
    m.AddLinkCaptioned(VMap, u"地图"_qs);
    m.AddLinkCaptioned(VPivot, u"分析"_qs);
    // The neighbouring week is worked out only when there is a function to bind it to. Its own
    // year is passed on, since the week before week 1 belongs to the previous ISO week-year.
    if (SpecalWeekFunc) {
        const DateRange::TWeek prior = week.Prior();
        AddPeriodLink(m, u"<"_qs, SpecalWeekFunc, prior.Year, prior.Week);
    }
    m.AddText(Format(u"%d年%2d周明细", {Year, Week}));
    if (VChart.IsAssigned()) {
        TLinkValue chart = VChart;
        // Unlike AddLinkCaptioned, this replaces any caption the chart link already has.
        chart.FLable = u"透视"_qs;
        m.AddLink(chart);
    }
    if (SpecalWeekFunc) {
        const DateRange::TWeek next = week.Next();
        AddPeriodLink(m, u">"_qs, SpecalWeekFunc, next.Year, next.Week);
    }
    return m.BuildTo(List);
}

int TDayNavBarMaker::Make(IInterfaceList* List) const {
    TNavbarMaker m;
    DateRange::TDay day;
    day.FromDate(Day);
    m.AddLinkCaptioned(VHomePage, u"主页"_qs);
    m.AddLinkCaptioned(VMap, u"地图"_qs);
    m.AddLinkCaptioned(VPivot, u"分析"_qs);
    // The neighbouring days are turned back into TDateTime with AsDate, the type TDayFunc takes.
    AddPeriodLink(m, u"<"_qs, SpecalDayFunc, day.Prior().AsDate());
    m.AddText(day.LongCaption());
    m.AddLinkCaptioned(VMonthChart, u"透视"_qs);
    AddPeriodLink(m, u">"_qs, SpecalDayFunc, day.Next().AsDate());
    return m.BuildTo(List);
}

int THistroyChartNavBarMaker::Make(IInterfaceList* List) const {
    TNavbarMaker m;
    m.AddLinkCaptioned(VHomePage, u"主页"_qs);
    m.AddLinkCaptioned(VList, u"所有明细"_qs);
    // This chart is not bound to one period, so the bar has no "<" or ">"; the page's own title
    // stands between the list link and the group links.
    m.AddText(u"历年透视"_qs);
    m.AddGroupLinks(GroupCount, GroupName, ChartFuncs);
    return m.BuildTo(List);
}

int TYearChartNavBarMaker::Make(IInterfaceList* List) const {
    TNavbarMaker m;
    m.AddLinkCaptioned(VParentChart, u"上级"_qs);
    AddPeriodLink(m, u"<"_qs, SpecalYearFunc, Year - 1);
    // The period shows only in this caption, so the bar does not name the year when VList is
    // unassigned or has a caption of its own.
    m.AddLinkCaptioned(VList, Format(u"%d年 明细", {Year}));
    m.AddText(u"透视"_qs);
    m.AddGroupLinks(GroupCount, GroupName, ChartFuncs);
    AddPeriodLink(m, u">"_qs, SpecalYearFunc, Year + 1);
    return m.BuildTo(List);
}

int TMonthChartNavBarMaker::Make(IInterfaceList* List) const {
    TNavbarMaker m;
    DateRange::TMonth month;
    month.Init(Year, Month);
    const DateRange::TMonth prior = month.Prior(), next = month.Next();
    m.AddLinkCaptioned(VParentChart, u"上级"_qs);
    AddPeriodLink(m, u"<"_qs, SpecalMonthFunc, prior.Year, prior.Month);
    m.AddLinkCaptioned(VList, Format(u"%d年%2d月明细", {Year, Month}));
    m.AddText(u"透视"_qs);
    // The group links come between the page's title and ">", so the period links enclose the whole
    // row.
    m.AddGroupLinks(GroupCount, GroupName, ChartFuncs);
    AddPeriodLink(m, u">"_qs, SpecalMonthFunc, next.Year, next.Month);
    return m.BuildTo(List);
}

int TWeekChartNavBarMaker::Make(IInterfaceList* List) const {
    TNavbarMaker m;
    DateRange::TWeek week;
    week.Init(Year, Week);
    m.AddLinkCaptioned(VParentChart, u"上级"_qs);
    if (SpecalWeekFunc) {
        const DateRange::TWeek prior = week.Prior();
        AddPeriodLink(m, u"<"_qs, SpecalWeekFunc, prior.Year, prior.Week);
    }
    m.AddLinkCaptioned(VList, Format(u"%d年%2d周明细", {Year, Week}));
    // The weekly chart has no group links; its title is followed directly by ">".
    m.AddText(u"透视"_qs);
    if (SpecalWeekFunc) {
        const DateRange::TWeek next = week.Next();
        AddPeriodLink(m, u">"_qs, SpecalWeekFunc, next.Year, next.Week);
    }
    return m.BuildTo(List);
}

int TDbMarshalChartNavBarMaker::Make(IInterfaceList* List) const {
    TNavbarMaker m;
    m.AddLinkCaptioned(VList, u"明细"_qs);
    // The group at GroupIndex is the open page and becomes text. An index beyond the groups shown
    // leaves them all as links.
    m.AddGroupLinksExcept(GroupCount, GroupName, GroupIndex, ChartFuncs);
    return m.BuildTo(List);
}

int TMapNavbarMaker::Make(IInterfaceList* List) const {
    TNavbarMaker m;
    // The open page is plain text in the place its link has on the other bars, so "地图" stays
    // before "分析" on both pages.
    m.AddText(u"地图"_qs);
    m.AddLinkCaptioned(Pivot, u"分析"_qs);
    m.AddCauseChain(Source);
    return m.BuildTo(List);
}

int TPiVotNavbarMaker::Make(IInterfaceList* List) const {
    TNavbarMaker m;
    m.AddLinkCaptioned(Map, u"地图"_qs);
    m.AddText(u"分析"_qs);
    m.AddCauseChain(Source);
    return m.BuildTo(List);
}

int TCollNavBarmaker::Make(IInterfaceList* List) const {
    TNavbarMaker m;
    m.AddLinkCaptioned(Map, u"地图"_qs);
    m.AddLinkCaptioned(Pivot, u"分析"_qs);
    // Added even when ThisText is empty. It stands for this list itself; the chain after it starts
    // at NavtiveElement.
    m.AddText(ThisText);
    m.AddCauseChain(NavtiveElement);
    return m.BuildTo(List);
}

} // namespace kv
