// The navigation bar above a view page: TNavbarMaker collects its entries (links made only when
// followed, plain captions and greyed steps) and turns them into shortcut and text elements;
// one small record per kind of view (all rows, a year, month, week or day, the period and group
// charts, the map and analysis views, a filtered list) fixes which entries appear, in which order
// and with which captions, so that all views of one kind look alike. The records make no element
// themselves.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "core/Velm.ShortCutElement.h"

#include <QList>
#include <QString>

#include <functional>

namespace kv {

using TGroupNameFunc = std::function<QString(int Index)>;
using TGroupChartFunc = std::function<Ref<IInterface>(int Index)>;
using TYearFunc = std::function<Ref<IInterface>(int Year)>;
using TYearMonthFunc = std::function<Ref<IInterface>(int Year, int Month)>;
using TYearWeekFunc = std::function<Ref<IInterface>(int Year, int Week)>;
using TDayFunc = std::function<Ref<IInterface>(TDateTime Day)>;

// The caption of a step that has no target now (the "<" before the first closed month): shown
// like a link that cannot be followed, never like the page's own title.
class TDisabledTextElement : public TTextElement {
public:
    using TTextElement::TTextElement;
};

// The entries of one bar in the order shown. An entry has a target when it is assigned.
struct TNavbarMaker {
    QList<TLinkValue> Links;
    // Indices into Links of the steps added by AddDisabledText.
    QList<int> DisabledAt;

    void Append(const TLinkValue& Link) { Links << Link; }
    void AddLink(const TLinkValue& Link);
    void AddLinkIf(const TLinkValue& Link, bool Flag);
    // The link's own caption when it has one, else Caption.
    void AddLinkCaptioned(const TLinkValue& Link, const QString& Caption);
    void AddText(const QString& Text);
    // A step with no target now, shown greyed out.
    void AddDisabledText(const QString& Text);
    // The nearest three filter steps that led to the element, nearest first, then the view the
    // chain started from.
    void AddCauseChain(const Ref<IInterface>& Element);
    // Links to the charts of groups 0 to min(5, Count - 1); the last one shown ends in "图".
    // Without Names the captions are empty.
    void AddGroupLinks(int Count, const TGroupNameFunc& Names, const TGroupChartFunc& Charts);
    // The same with the group Index (the chart that is open) as a text.
    void AddGroupLinksExcept(int Count, const TGroupNameFunc& Names, int Index, const TGroupChartFunc& Charts);
    // "地图" and "分析" of a list whose first row is FirstRow, when that row is placed on the map
    // or analysed; the views are made by the book when followed.
    void Add(ISqlAccountBookElement* AccountBook, IViewElement* ViewElement, IInterface* FirstRow);
    // A shortcut element per entry with a target, a disabled text element per disabled step, a
    // text element per other entry; always 1.
    int BuildTo(IInterfaceList* List) const;
};

// A link with a caption and a target made when followed.
TLinkValue MakeLink(const QString& Caption, std::function<Ref<IInterface>()> Func);
// The "地图" and "分析" links of a list whose first row is FirstRow (null for an empty list):
// each is set when the row is placed on the map or analysed and the books have that view's
// maker (AccountBookSlots().NewMapView / NewPivotView), else cleared. Both targets hold
// the book and the view, and are made when followed.
void MapPivotLinks(ISqlAccountBookElement* AccountBook, IViewElement* ViewElement, IInterface* FirstRow,
                   TLinkValue& Map, TLinkValue& Pivot);

struct TAllRowsNavBarMaker {
    TLinkValue VHomePage, VMap, VPivot;
    QString AllRowsTxt;
    TLinkValue VChart;
    int GroupCount = 0;
    TGroupNameFunc GroupName;
    TGroupChartFunc ChartFuncs;
    int Make(IInterfaceList* List) const;
};

struct TYearNavBarMaker {
    int Year = 0;
    TLinkValue VhomePage;
    TYearFunc SpecalYearFunc;
    TLinkValue VChart, VMap, VPivot;
    int GroupCount = 0;
    TGroupNameFunc GroupName;
    TGroupChartFunc ChartFuncs;
    int Make(IInterfaceList* List) const;
};

struct TMonthNavBarMaker {
    TLinkValue VHomePage, VChart, VMap, VPivot;
    int Year = 0, Month = 0;
    TYearMonthFunc SpecalMonthFunc;
    int GroupCount = 0;
    TGroupNameFunc GroupName;
    TGroupChartFunc ChartFuncs;
    int Make(IInterfaceList* List) const;
};

// Year and Week are an ISO week-year and week.
struct TWeekNavBarMaker {
    int Year = 0, Week = 0;
    TLinkValue VHomePage, VChart, VMap, VPivot;
    TYearWeekFunc SpecalWeekFunc;
    int Make(IInterfaceList* List) const;
};

struct TDayNavBarMaker {
    TDateTime Day;
    TLinkValue VHomePage, VMonthChart, VMap, VPivot;
    TDayFunc SpecalDayFunc;
    int Make(IInterfaceList* List) const;
};

struct THistroyChartNavBarMaker {
    TLinkValue VHomePage;
    QString AllRowsTxt;
    TLinkValue VList;
    int GroupCount = 0;
    TGroupNameFunc GroupName;
    TGroupChartFunc ChartFuncs;
    int Make(IInterfaceList* List) const;
};

struct TYearChartNavBarMaker {
    int Year = 0;
    TYearFunc SpecalYearFunc;
    TLinkValue VParentChart, VList;
    int GroupCount = 0;
    TGroupNameFunc GroupName;
    TGroupChartFunc ChartFuncs;
    int Make(IInterfaceList* List) const;
};

struct TMonthChartNavBarMaker {
    int Year = 0, Month = 0;
    TYearMonthFunc SpecalMonthFunc;
    TLinkValue VParentChart, VList;
    int GroupCount = 0;
    TGroupNameFunc GroupName;
    TGroupChartFunc ChartFuncs;
    int Make(IInterfaceList* List) const;
};

struct TWeekChartNavBarMaker {
    int Year = 0, Week = 0;
    TYearWeekFunc SpecalWeekFunc;
    TLinkValue VParentChart, VList;
    int Make(IInterfaceList* List) const;
};

struct TDbMarshalChartNavBarMaker {
    TLinkValue VList;
    int GroupIndex = 0, GroupCount = 0;
    TGroupNameFunc GroupName;
    TGroupChartFunc ChartFuncs;
    int Make(IInterfaceList* List) const;
};

struct TMapNavbarMaker {
    TLinkValue Pivot;
    Ref<IInterface> Source;
    int Make(IInterfaceList* List) const;
};

struct TPiVotNavbarMaker {
    TLinkValue Map;
    Ref<IInterface> Source;
    int Make(IInterfaceList* List) const;
};

struct TCollNavBarmaker {
    TLinkValue Map, Pivot;
    QString ThisText;
    Ref<IInterface> NavtiveElement;
    int Make(IInterfaceList* List) const;
};

} // namespace kv
