// The tab control: layout along the strip, tab shapes, painting, hover, selection with its
// veto, mouse and accelerator keys.
#include "Core.UI/uTabs.h"

#include "Core.UI/Velm.Canvas.helper.h"

#include "Core.UI/Velm.RgnPart.h"
#include "core/UIService.h"

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QShortcutEvent>
#include <QToolTip>

#include <algorithm>

namespace kv {

namespace {

// Period of the timer that looks at the pointer again while a tab is hot; see HoverTick.
constexpr int HoverInterval = 60; // ms
constexpr int BadgeSize = 14;

// Reads the application palette at the moment of the call. Colours stored from it in a constructor
// stay as they were then, while those asked for during painting follow the current palette.
QColor SysColor(QPalette::ColorRole role, QPalette::ColorGroup group = QPalette::Active) {
    return QApplication::palette().color(group, role);
}

QColor BtnShadowColor() {
    return SysColor(QPalette::Dark);
}

// Points of a tab's shape over (a, b, c, d): b the outer edge, d the edge toward the card.
QList<QPoint> TabShapePoints(TRzTabStyle style, int k, int a, int b, int c, int d) {
    // The points run from the card edge at the start of the tab, over the outer edge, back to the
    // card edge at its end, so the outline stays open toward the card. A value outside the enum
    // gives an empty list.
    switch (style) {
    case tsSingleSlant:
        // Only the far end slants, by as much as the tab is thick: for (0, 0, 100, 20) the points
        // are (0,20), (0,2), (2,0), (80,0), (100,20).
        return {{a, d}, {a, b + 2}, {a + 2, b}, {c + b - d, b}, {c, d}};
    case tsDoubleSlant:
        // Both ends slant at 45 degrees: for (0, 0, 100, 20) the outer edge runs from 20 to 80. A
        // tab shorter than twice its thickness would make these two points cross.
        return {{a, d}, {a + d - b, b}, {c + b - d, b}, {c, d}};
    case tsCutCorner:
        return {{a, d}, {a, b}, {c - k, b}, {c, b + k}, {c, d}};
    case tsRoundCorners:
        return {{a, d}, {a, b + 2}, {a + 2, b}, {c - 2, b}, {c, b + 2}, {c, d}};
    }
    return {};
}

// Must agree with the lists in TabShapePoints: ShapeOf throws when the counts differ, so a new
// style needs an entry in both.
int ShapePointCount(TRzTabStyle style) {
    switch (style) {
    case tsSingleSlant:
    case tsCutCorner:
        return 5;
    case tsDoubleSlant:
        return 4;
    case tsRoundCorners:
        return 6;
    }
    return 0;
}

// Gives the caption as it appears on screen, for measuring: "&File" becomes "File", "A&&B" becomes
// "A&B", and a lone ampersand at the end is dropped.
QString StripAccelerators(const QString& line) {
    QString out;
    for (int i = 0; i < line.size(); ++i) {
        if (line[i] == u'&' && i + 1 < line.size())
            ++i;
        else if (line[i] == u'&')
            continue;
        out += line[i];
    }
    return out;
}

} // namespace

// ---- TRzTabCollectionItem ----

void TRzTabCollectionItem::SetCaption(const QString& value) {
    if (value == FCaption) return;
    FCaption = value;
    // A caption decides both the tab's length and its accelerator key, so a repaint alone would
    // not do.
    FControl->TabsChanged();
}

void TRzTabCollectionItem::SetNoticeNum(int value) {
    if (value == FNoticeNum) return;
    FNoticeNum = value;
    // The badge is drawn inside the tab's text rectangle and has no part in the tab's size, so no
    // new layout is needed.
    FControl->update();
}

void TRzTabCollectionItem::SetEnabled(bool value) {
    if (value == FEnabled) return;
    FEnabled = value;
    // The size stays the same, but TabsChanged also moves the selection away when the selected tab
    // has just been disabled.
    FControl->TabsChanged();
}

void TRzTabCollectionItem::SetHint(const QString& value) {
    if (value == FHint) return;
    FHint = value;
    FControl->TabsChanged();
}

void TRzTabCollectionItem::SetVisible(bool value) {
    if (value == FVisible) return;
    FVisible = value;
    FControl->TabsChanged();
}

// ---- TRzTabCollection ----

TRzTabCollectionItem* TRzTabCollection::Add() {
    // The collection owns the item; the caller gets a plain pointer that dangles once Clear has
    // destroyed the items. The item holds the control so that its setters can report changes.
    FItems.push_back(std::make_unique<TRzTabCollectionItem>(FControl));
    FControl->TabsChanged();
    return FItems.back().get();
}

void TRzTabCollection::Clear() {
    FItems.clear();
    // The indexes must be reset before TabsChanged, which lays out and checks the selection with
    // them. With FTabIndex at -1 no replacement is looked for, so clearing emits neither
    // OnChanging nor OnChange.
    FControl->FTabIndex = -1;
    FControl->FHotIndex = -1;
    FControl->FFirstInView = 0;
    FControl->TabsChanged();
}

// ---- TRzTextColors ----

TRzTextColors::TRzTextColors(TvlCustomTabControl* control)
    : FControl(control), FDisabledHighlight(SysColor(QPalette::Light)), FDisabledShadow(BtnShadowColor()),
      FSelected(SysColor(QPalette::ButtonText)), FUnselected(SysColor(QPalette::ButtonText)) {}

void TRzTextColors::Changed() {
    // Text colours matter to painting alone, so the layout stays valid.
    FControl->update();
}

void TRzTextColors::SetDisabledHighlight(const QColor& value) {
    FDisabledHighlight = value;
    Changed();
}

void TRzTextColors::SetDisabledShadow(const QColor& value) {
    FDisabledShadow = value;
    Changed();
}

void TRzTextColors::SetSelected(const QColor& value) {
    FSelected = value;
    Changed();
}

void TRzTextColors::SetUnselected(const QColor& value) {
    FUnselected = value;
    Changed();
}

// ---- TRzTabRegionCache ----

void TRzTabRegionCache::SetCapacity(int value) {
    // -1 means no limit. Zero is refused along with anything below -1, and a smaller capacity
    // takes effect at once through Trim.
    if (value == 0 || value < -1)
        throw Exception(QStringLiteral("Capacity must be -1 (to cache all regions) or > 0"));
    FCapacity = value;
    Trim();
}

bool TRzTabRegionCache::Find(const QRect& rect, QPainterPath& region) {
    // A linear search that moves the entry it finds to the front, so the list stays ordered by
    // last use and Trim drops the one unused for longest. On a miss the region argument is left
    // untouched.
    for (int i = 0; i < FItems.size(); ++i) {
        if (FItems[i].Rect != rect) continue;
        if (i > 0) FItems.move(i, 0);
        region = FItems[0].Region;
        return true;
    }
    return false;
}

void TRzTabRegionCache::Add(const QRect& rect, const QPainterPath& region) {
    // Does not look for an entry with the same rectangle; RegionOf calls Find first and adds only
    // after a miss.
    FItems.prepend(TItem{rect, region});
    Trim();
}

void TRzTabRegionCache::Trim() {
    if (FCapacity < 0) return;
    while (FItems.size() > FCapacity)
        FItems.removeLast();
}

// ---- TvlCustomTabControl: settings ----

TvlCustomTabControl::TvlCustomTabControl(QWidget* parent)
    : QWidget(parent), FHotTrackColor(SysColor(QPalette::Highlight)) {
    resize(300, 100);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is held, and hover would not
    // work.
    setMouseTracking(true);
    FHoverTimer.setInterval(HoverInterval);
    connect(&FHoverTimer, &QTimer::timeout, this, &TvlCustomTabControl::HoverTick);
}

TvlCustomTabControl::~TvlCustomTabControl() {
    FHoverTimer.stop();
}

void TvlCustomTabControl::SetTabStyle(TRzTabStyle value) {
    if (value == FTabStyle) return;
    FTabStyle = value;
    InvalidateLayout();
}

void TvlCustomTabControl::SetCutCornerSize(int value) {
    // Negative sizes are ignored without an error, here and in the setters of width, height and
    // margin.
    if (value < 0 || value == FCutCornerSize) return;
    FCutCornerSize = value;
    InvalidateLayout();
}

void TvlCustomTabControl::SetTabOrientation(TRzTabOrientation value) {
    if (value == FTabOrientation) return;
    FTabOrientation = value;
    InvalidateLayout();
}

void TvlCustomTabControl::SetTabSequence(TRzTabSequence value) {
    if (value == FTabSequence) return;
    FTabSequence = value;
    InvalidateLayout();
}

void TvlCustomTabControl::SetTabWidth(int value) {
    if (value < 0 || value == FTabWidth) return;
    FTabWidth = value;
    InvalidateLayout();
}

void TvlCustomTabControl::SetTabHeight(int value) {
    if (value < 0 || value == FTabHeight) return;
    FTabHeight = value;
    InvalidateLayout();
}

void TvlCustomTabControl::SetMargin(int value) {
    if (value < 0 || value == FMargin) return;
    FMargin = value;
    InvalidateLayout();
}

void TvlCustomTabControl::SetRowOverlap(int value) {
    if (value < 0) return;
    FRowOverlap = value;
}

void TvlCustomTabControl::SetShowCard(bool value) {
    if (value == FShowCard) return;
    FShowCard = value;
    InvalidateLayout();
}

void TvlCustomTabControl::SetHotTrack(bool value) {
    FHotTrack = value;
    update();
}

void TvlCustomTabControl::SetHotTrackColor(const QColor& value) {
    FHotTrackColor = value;
    update();
}

void TvlCustomTabControl::SetTabHints(bool value) {
    FTabHints = value;
}

int TvlCustomTabControl::FixedDimension() {
    // Runs a pending layout first, because Layout may replace the stored thickness.
    EnsureLayout();
    return FFixedDimension;
}

void TvlCustomTabControl::SetFixedDimension(int value) {
    if (value < 0) return;
    FFixedDimension = value;
    InvalidateLayout();
}

void TvlCustomTabControl::Loaded() {
    FLoading = false;
    FSavedHint = toolTip();
    int wanted = FTabIndexDefault;
    // SetTabIndex returns early for the index already selected, so the selection is emptied first.
    // The wanted tab then passes the same checks and emits the same signals as a later selection.
    FTabIndex = -1;
    SetTabIndex(wanted);
}

// ---- Selection ----

bool TvlCustomTabControl::Selectable(int index) const {
    // The range checks come first because they guard the element access that follows.
    return index >= 0 && index < FTabs.Count() && FTabs[index]->Visible() && FTabs[index]->Enabled();
}

bool TvlCustomTabControl::CanChange(int index) {
    // A slot vetoes by setting allow to false; without a slot the change goes ahead. The slot must
    // be connected directly, since the answer is read as soon as emit returns.
    bool allow = true;
    emit OnChanging(index, allow);
    return allow;
}

void TvlCustomTabControl::Change() {
    emit OnChange();
}

void TvlCustomTabControl::SetTabIndex(int value) {
    // While loading, the index is stored unchecked and without signals, as the tabs may not have
    // been added yet.
    if (FLoading) {
        FTabIndex = value;
        return;
    }
    // An index outside the tabs empties the selection. This path asks for no permission and emits
    // no OnChange.
    if (value < 0 || value >= FTabs.Count()) {
        FTabIndex = -1;
        update();
        return;
    }
    // The order matters: OnChanging goes out only for a different tab that could really be
    // selected.
    if (value == FTabIndex || !Selectable(value) || !CanChange(value)) return;
    // The index must be set before ScrollToSelected, which reads it, and OnChange comes last so
    // that its handlers find the control in its new state.
    FTabIndex = value;
    ScrollToSelected();
    update();
    Change();
}

void TvlCustomTabControl::ReselectIfUnselectable() {
    // Has work to do only when the selected tab exists but has become hidden or disabled.
    if (FLoading || FTabIndex < 0 || FTabIndex >= FTabs.Count() || Selectable(FTabIndex)) return;
    int chosen = -1;
    // Looks after the selected tab first, then back toward the start: with tab 2 of five selected
    // the order is 3, 4, 1, 0. Each selectable candidate is offered to OnChanging until one is
    // allowed.
    for (int i = FTabIndex + 1; i < FTabs.Count() && chosen < 0; ++i)
        if (Selectable(i) && CanChange(i)) chosen = i;
    for (int i = FTabIndex - 1; i >= 0 && chosen < 0; --i)
        if (Selectable(i) && CanChange(i)) chosen = i;
    // When no tab can take over, the selection stays where it was, even though that tab is hidden
    // or disabled.
    if (chosen < 0) return;
    FTabIndex = chosen;
    ScrollToSelected();
    update();
    Change();
}

// ---- Layout ----

void TvlCustomTabControl::TabsChanged() {
    // Layout comes first because a reselection scrolls by the new positions. The shortcuts are
    // rebuilt last, as they depend on the captions and on the order of the tabs.
    InvalidateLayout();
    ReselectIfUnselectable();
    UpdateShortcuts();
}

void TvlCustomTabControl::InvalidateLayout() {
    FLayoutStale = true;
    update();
    // The card follows at once: children must not wait for a paint.
    if (!FInPaint) EnsureLayout();
}

void TvlCustomTabControl::EnsureLayout() {
    // Methods that read tab rectangles, run positions or the thickness call this first; it costs
    // next to nothing while the layout is fresh.
    if (FLayoutStale) Layout();
}

QSize TvlCustomTabControl::TabExtent(const TRzTabCollectionItem& item) const {
    // Measured in bold because the selected tab is drawn bold; this way a tab keeps its size when
    // it is selected or left. The result's width is the length along the strip and its height the
    // thickness, for vertical strips too.
    QFont bold = font();
    bold.setBold(true);
    QFontMetrics fm(bold);
    int along = 0, across = 0;
    for (const QString& line : item.Caption().split(QStringLiteral("\r\n"))) {
        along = std::max(along, fm.horizontalAdvance(StripAccelerators(line)));
        across += fm.height();
    }
    // Keeps a tab with an empty or very short caption wide enough to see and hit.
    along = std::max(along, fm.horizontalAdvance(FTabStyle == tsRoundCorners ? QStringLiteral("AAA")
                                                                             : QStringLiteral("A")));
    across = std::max(across, fm.height());
    switch (FTabStyle) {
    case tsSingleSlant:
        // Room for the slants, taken from the text height before the padding below is added. With
        // text 16 pixels high a single slant adds 8 + 12 = 20 and a double slant 16 + 12 = 28.
        along += across / 2 + 12;
        break;
    case tsDoubleSlant:
        along += across + 12;
        break;
    case tsCutCorner:
        along += 2 * (FCutCornerSize + 5);
        break;
    case tsRoundCorners:
        along += 12;
        break;
    }
    across += 10;
    // Fixed sizes are horizontal and vertical: across a vertical strip lies the width.
    const int fixedAlong = Vertical() ? FTabHeight : FTabWidth;
    const int fixedAcross = Vertical() ? FTabWidth : FTabHeight;
    // A fixed size above zero replaces the measured one; zero keeps the measurement.
    if (fixedAlong > 0) along = fixedAlong;
    if (fixedAcross > 0) across = fixedAcross;
    return QSize(along, across);
}

void TvlCustomTabControl::Layout() {
    // Must be cleared before anything else: DisplayRect, called further down, calls EnsureLayout
    // and would otherwise start the layout again without end.
    FLayoutStale = false;
    // Regions are keyed by rectangle alone, so after a change of style, orientation or corner size
    // an old entry could return the wrong shape.
    FRegionCache.Clear();
    const int n = FTabs.Count();
    FAlong.assign(size_t(n), 0);
    FRunStart.assign(size_t(n), 0);

    int thickness = 0;
    bool anyVisible = false;
    for (int i = 0; i < n; ++i) {
        if (!FTabs[i]->Visible()) continue;
        QSize e = TabExtent(*FTabs[i]);
        FAlong[size_t(i)] = e.width();
        thickness = std::max(thickness, e.height());
        anyVisible = true;
    }
    // With no visible tab the previous thickness stays, so the card keeps its place.
    if (anyVisible) FFixedDimension = thickness;
    const int thick = FFixedDimension;

    // Limits one tab to what the strip can show: a strip of 300 with no margin allows 296, or 292
    // for round corners. When the strip is too short to leave anything, the limit is not applied.
    const int maxLen = StripLength() - 2 * FMargin - (FTabStyle == tsRoundCorners ? 8 : 4);
    // How far neighbours overlap. For a tab 80 long and 20 thick the next one starts at 82 without
    // a slant (a gap of 2), at 71 with a single slant and at 61 with a double slant, so that the
    // slants interlock.
    int s = -1;
    if (FTabStyle == tsSingleSlant) s = thick / 2;
    if (FTabStyle == tsDoubleSlant) s = thick;
    int run = 0;
    for (int i = 0; i < n; ++i) {
        if (!FTabs[i]->Visible()) continue;
        if (maxLen > 0) FAlong[size_t(i)] = std::min(FAlong[size_t(i)], maxLen);
        FRunStart[size_t(i)] = run;
        run += FAlong[size_t(i)] - s + 1;
    }

    // The first tab in view is a visible one, the first of all when every tab fits; the tabs
    // from it that fit are in view.
    const int available = StripLength() - 2 * FMargin;
    // Ends up as the far end of the last visible tab, counted from the start of the run.
    int needed = 0;
    for (int i = 0; i < n; ++i)
        if (FTabs[i]->Visible()) needed = FRunStart[size_t(i)] + FAlong[size_t(i)];
    if (needed <= available) FFirstInView = 0;
    FFirstInView = std::clamp(FFirstInView, 0, std::max(0, n - 1));
    // Skips hidden tabs forward; when none is left, the block below walks back to the last visible
    // tab before that. Without any visible tab, or without tabs, the index ends at 0.
    while (FFirstInView < n && !FTabs[FFirstInView]->Visible())
        ++FFirstInView;
    if (FFirstInView >= n) {
        do
            --FFirstInView;
        while (FFirstInView > 0 && !FTabs[FFirstInView]->Visible());
        FFirstInView = std::max(0, FFirstInView);
    }
    // Round corners start 2 pixels later, because TabDrawRect enlarges the selected tab by that
    // much on each side.
    const int lead = FMargin + (FTabStyle == tsRoundCorners ? 2 : 0);
    const int offset = FFirstInView < n ? FRunStart[size_t(FFirstInView)] : 0;
    // On a left-hand strip the standard sequence runs from the bottom up, matching text that reads
    // upward; on the other three sides it runs from the left or the top.
    const bool forward = FTabOrientation == toTop || FTabOrientation == toBottom || FTabOrientation == toRight
                             ? FTabSequence == tsStandard
                             : FTabSequence == tsReverse;
    const int outer = FTabStyle == tsRoundCorners ? 2 : 0;
    for (int i = 0; i < n; ++i) {
        TRzTabCollectionItem& item = *FTabs[i];
        const int len = FAlong[size_t(i)];
        const int start = FRunStart[size_t(i)] - offset;
        // The first tab in view is shown even if it does not fit; a later one must fit whole. With
        // 300 available, a tab starting at 250 with length 60 would end at 310 and is left out.
        item.FInView = item.Visible() && i >= FFirstInView && (i == FFirstInView || start + len <= available);
        if (!item.FInView) {
            item.FRect = QRect();
            continue;
        }
        const int p = lead + start;
        // The reverse direction mirrors the position: on a strip of 300, a tab of length 80 at 10
        // goes to 210.
        const int pos = forward ? p : StripLength() - p - len;
        switch (FTabOrientation) {
        case toTop:
            item.FRect = QRect(pos, outer, len, thick - outer);
            break;
        case toBottom:
            item.FRect = QRect(pos, height() - thick, len, thick - outer);
            break;
        case toLeft:
            item.FRect = QRect(outer, pos, thick - outer, len);
            break;
        case toRight:
            item.FRect = QRect(width() - thick, pos, thick - outer, len);
            break;
        }
    }

    // Children are moved only when the card really changed. During a paint the move is queued, so
    // that child geometry does not change in the middle of painting.
    QRect display = DisplayRect();
    if (display != FLastDisplayRect) {
        FLastDisplayRect = display;
        if (FInPaint)
            QMetaObject::invokeMethod(this, &TvlCustomTabControl::AlignChildren, Qt::QueuedConnection);
        else
            AlignChildren();
    }
}

QRect TvlCustomTabControl::DisplayRect() {
    EnsureLayout();
    // Without a card the pages get a single pixel just outside the control, which takes them out
    // of view.
    if (!FShowCard) return QRect(-2, -2, 1, 1);
    if (FTabs.Count() == 0) return rect();
    const int thick = FFixedDimension;
    // The card reaches one pixel past the right and bottom edges: a 300 by 100 control with a top
    // strip of 24 gives (0, 24) with size 301 by 77.
    const int w = width() + 1, h = height() + 1;
    switch (FTabOrientation) {
    case toTop:
        return QRect(0, thick, w, h - thick);
    case toBottom:
        return QRect(0, 0, w, h - thick);
    case toLeft:
        return QRect(thick, 0, w - thick, h);
    case toRight:
        return QRect(0, 0, w - thick, h);
    }
    return rect();
}

void TvlCustomTabControl::AlignChildren() {
    // Gives every direct child widget that is not a window the whole card, so pages lie on top of
    // each other; which one shows is not decided here. The card is computed anew because a queued
    // call may arrive after further changes.
    const QRect display = DisplayRect();
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow()) widget->setGeometry(display);
    }
}

int TvlCustomTabControl::FirstInView() {
    EnsureLayout();
    return FFirstInView;
}

void TvlCustomTabControl::ScrollToSelected() {
    EnsureLayout();
    const int sel = FTabIndex;
    if (sel < 0 || sel >= FTabs.Count() || !FTabs[sel]->Visible()) return;
    const int available = StripLength() - 2 * FMargin;
    // A tab before the view becomes the first one shown. Otherwise the view moves on just far
    // enough: with starts 0, 100 and 200, lengths of 98 and 210 available, selecting tab 2 (end
    // 298) makes tab 1 the first, as 298 - 100 = 198 fits.
    if (sel < FFirstInView) {
        FFirstInView = sel;
    } else {
        const int end = FRunStart[size_t(sel)] + FAlong[size_t(sel)];
        while (FFirstInView < sel &&
               (!FTabs[FFirstInView]->Visible() || end - FRunStart[size_t(FFirstInView)] > available))
            ++FFirstInView;
    }
    // The tab rectangles are relative to the first tab in view, so they must be computed again.
    FLayoutStale = true;
    if (!FInPaint) EnsureLayout();
}

// ---- Shapes ----

QRect TvlCustomTabControl::TabDrawRect(int index) const {
    QRect r = FTabs[index]->FRect;
    // The selected round tab grows by 2 pixels on every side but the one toward the card. It then
    // overlaps its neighbours, which is why it is painted last and hit-tested first.
    if (FTabStyle != tsRoundCorners || index != FTabIndex) return r;
    switch (FTabOrientation) {
    case toTop:
        return r.adjusted(-2, -2, 2, 0);
    case toBottom:
        return r.adjusted(-2, 0, 2, 2);
    case toLeft:
        return r.adjusted(-2, -2, 0, 2);
    case toRight:
        return r.adjusted(0, -2, 2, 2);
    }
    return r;
}

QPolygon TvlCustomTabControl::ShapeOf(int index, bool inclusive) const {
    const QRect r = TabDrawRect(index);
    // Inclusive points lie on the tab's last pixels, as a drawn line needs; otherwise they lie on
    // the outer bounds, as a filled area needs. For x = 10 and width 80 the right side is 89 or
    // 90.
    const int e = inclusive ? 1 : 0;
    const int x0 = r.x(), y0 = r.y(), x1 = r.x() + r.width() - e, y1 = r.y() + r.height() - e;
    const bool vertical = Vertical();
    const int along = vertical ? y1 - y0 : x1 - x0;
    const int across = vertical ? x1 - x0 : y1 - y0;
    // The shape is built once in the tab's own directions, starting at zero, and turned to the
    // strip's side below, so a style needs no code for each orientation.
    QList<QPoint> points = TabShapePoints(FTabStyle, FCutCornerSize, 0, 0, along, across);
    if (points.size() != ShapePointCount(FTabStyle))
        throw Exception(QStringLiteral("Incorrect number of points in tab shape"));
    QPolygon polygon;
    for (QPoint p : points) {
        const int u = p.x(), v = p.y(); // u along the tab, v from its outer edge toward the card
        switch (FTabOrientation) {
        case toTop:
            polygon << QPoint(x0 + u, y0 + v);
            break;
        case toBottom:
            polygon << QPoint(x0 + u, y1 - v);
            break;
        case toLeft:
            // On the left the tab's own direction runs upward, so a single slant lies at the top
            // end; on the right it runs downward.
            polygon << QPoint(x0 + v, y1 - u);
            break;
        case toRight:
            polygon << QPoint(x1 - v, y0 + u);
            break;
        }
    }
    return polygon;
}

QPolygon TvlCustomTabControl::TabPolygon(int index) {
    EnsureLayout();
    if (index < 0 || index >= FTabs.Count() || !FTabs[index]->FInView) return {};
    return ShapeOf(index, false);
}

QPainterPath TvlCustomTabControl::RegionOf(int index) {
    // The key is the drawn rectangle, so a round tab that becomes selected gets an entry of its
    // own.
    const QRect key = TabDrawRect(index);
    QPainterPath region;
    if (FRegionCache.Find(key, region)) return region;
    region.addPolygon(ShapeOf(index, false));
    region.closeSubpath();
    FRegionCache.Add(key, region);
    return region;
}

int TvlCustomTabControl::TabAtPos(int X, int Y) {
    EnsureLayout();
    // Tests the pixel's centre, which keeps whole coordinates from falling exactly on the border
    // between two shapes.
    const QPointF centre(X + 0.5, Y + 0.5);
    auto hit = [&](int i) { return FTabs[i]->FInView && RegionOf(i).contains(centre); };
    // The selected tab is drawn over its neighbours, so it wins where shapes overlap; among the
    // others the lowest index wins.
    if (FTabIndex >= 0 && FTabIndex < FTabs.Count() && hit(FTabIndex)) return FTabIndex;
    for (int i = FFirstInView; i < FTabs.Count(); ++i)
        if (i != FTabIndex && hit(i)) return i;
    return -1;
}

QRect TvlCustomTabControl::TextRectOf(int index) const {
    QRect r = TabDrawRect(index);
    const int k = FCutCornerSize;
    if (FTabStyle == tsCutCorner) {
        switch (FTabOrientation) {
        case toTop:
            // With a corner size of 5 the text keeps 9 pixels from both ends, 5 from the outer
            // edge and 2 from the card.
            return r.adjusted(k + 3, 1 + 3, -(k + 3), -1).adjusted(1, 1, -1, -1);
        case toBottom:
            return r.adjusted(k + 3, 1, -(k + 3), -(1 + 3)).translated(0, 1).adjusted(1, 1, -1, -1);
        case toLeft:
            return r.adjusted(1 + k + 5, 4, -1, -4).adjusted(1, 1, -1, -1);
        case toRight:
            return r.adjusted(1, 4, -(1 + k + 5), -4).translated(1, 0).adjusted(1, 1, -1, -1);
        }
    }
    // Slanted and rounded tabs: inside the slant or the rounding.
    const int thick = Vertical() ? r.width() : r.height();
    // A slanted tab 24 thick keeps 14 pixels free at both ends, about the middle of a full slant.
    const int inset = FTabStyle == tsRoundCorners ? 4 : thick / 2 + 2;
    return Vertical() ? r.adjusted(2, inset, -2, -inset) : r.adjusted(inset, 2, -inset, -2);
}

// ---- Painting ----

void TvlCustomTabControl::paintEvent(QPaintEvent* e) {
    // While this is set, a layout that turns out to be needed neither moves children directly nor
    // runs again from within InvalidateLayout.
    FInPaint = true;
    QPainter canvas(this);
    Guard([&] { PaintStrip(canvas, e->rect()); });
    FInPaint = false;
}

void TvlCustomTabControl::PaintStrip(QPainter& canvas, const QRect& area) {
    EnsureLayout();
    canvas.fillRect(area, palette().window());
    canvas.setBackgroundMode(Qt::TransparentMode);
    const bool selectedShown = FTabIndex >= 0 && FTabIndex < FTabs.Count() && FTabs[FTabIndex]->FInView;
    // Painting goes from back to front: the other tabs, then the card's edge, then the selected
    // tab over both.
    for (int i = FFirstInView; i < FTabs.Count(); ++i)
        if (FTabs[i]->FInView && i != FTabIndex) DrawTab(canvas, i);
    if (FTabOrientation == toTop && FTabs.Count() > 0) {
        canvas.setPen(BtnShadowColor());
        // The edge leaves a gap under the selected tab, which so appears joined to the card: for a
        // tab at x = 50 with width 80 the lines run from 0 to 50 and from 129 to the right end.
        if (selectedShown) {
            const QRect s = TabDrawRect(FTabIndex);
            const int y = s.y() + s.height() - 1;
            canvas.drawLine(0, y, s.x(), y);
            canvas.drawLine(s.x() + s.width() - 1, y, width(), y);
        } else {
            canvas.drawLine(0, FFixedDimension - 1, width(), FFixedDimension - 1);
        }
    }
    if (selectedShown) DrawTab(canvas, FTabIndex);
}

void TvlCustomTabControl::DrawTab(QPainter& canvas, int index) {
    const TRzTabCollectionItem& item = *FTabs[index];
    const QRect r = TabDrawRect(index);
    canvas.save();
    // Keeps the gradient, badge and text inside the tab's shape, since the rectangles of slanted
    // neighbours overlap.
    canvas.setClipPath(RegionOf(index), Qt::IntersectClip);
    if (!Vertical()) FillVerticalGradient(canvas, r, Qt::white, palette().color(QPalette::Button));

    const QRect text = TextRectOf(index);
    if (item.NoticeNum() != 0)
        TCanvasHelper::DrawCountBadge(canvas, QRect(text.x() + text.width() - BadgeSize, text.y(), BadgeSize, BadgeSize),
                       item.NoticeNum());
    // The first match wins: a disabled tab keeps its colour under the pointer, and the hot colour
    // goes before the selected one.
    QColor color = !item.Enabled()                     ? FTextColors.DisabledShadow()
                   : (FHotTrack && index == FHotIndex) ? FHotTrackColor
                   : index == FTabIndex                ? FTextColors.Selected()
                                                       : FTextColors.Unselected();
    QFont font = canvas.font();
    font.setBold(index == FTabIndex);
    canvas.setFont(font);
    canvas.setPen(color);
    const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    if (!Vertical()) {
        canvas.drawText(text, flags, item.Caption());
    } else {
        // Rotated a quarter turn, reading upward.
        canvas.translate(text.center().x() + 1, text.center().y() + 1);
        // The origin now lies at the middle of the text area, so the text is drawn in a rectangle
        // centred on it with width and height swapped.
        canvas.rotate(-90);
        canvas.drawText(QRect(-text.height() / 2, -text.width() / 2, text.height(), text.width()), flags,
                        item.Caption());
    }
    canvas.restore();

    // Drawn after the restore, because the clip to the shape could cut off pixels of the outline.
    if (FTabOrientation == toTop) {
        canvas.save();
        canvas.setPen(BtnShadowColor());
        canvas.drawPolyline(ShapeOf(index, true));
        canvas.restore();
    }
}

void TvlCustomTabControl::RepaintTab(int index) {
    // Accepts -1, so callers can pass an old hot index without checking it.
    if (index < 0 || index >= FTabs.Count() || !FTabs[index]->FInView) return;
    update(TabDrawRect(index).adjusted(-1, -1, 1, 1));
}

// ---- Hover ----

void TvlCustomTabControl::SaveHint() {
    // Saves once until the hint is restored; a second save would take a tab's hint for the
    // control's own.
    if (FHintSaved) return;
    FSavedHint = toolTip();
    FHintSaved = true;
}

void TvlCustomTabControl::EndHotState(bool restoreHint) {
    FHoverTimer.stop();
    if (FHotIndex >= 0) {
        int old = FHotIndex;
        FHotIndex = -1;
        if (FHotTrack) RepaintTab(old);
    }
    if (!FTabHints) return;
    // True gives the control its own hint back. False is for the empty part of the strip, where no
    // hint may show: the own hint is put aside and the tooltip emptied.
    if (restoreHint) {
        if (FHintSaved) setToolTip(FSavedHint);
        FHintSaved = false;
    } else {
        SaveHint();
        setToolTip(QString());
    }
}

void TvlCustomTabControl::mouseMoveEvent(QMouseEvent* e) {
    QWidget::mouseMoveEvent(e);
    if (!FHotTrack && !FTabHints) return;
    const QPoint p = e->position().toPoint();
    const int tab = TabAtPos(p.x(), p.y());
    if (tab >= 0) {
        // Moves within the same tab change nothing.
        if (tab == FHotIndex) return;
        int old = FHotIndex;
        FHotIndex = tab;
        if (FHotTrack) {
            RepaintTab(old);
            RepaintTab(tab);
        }
        if (FTabHints) {
            // Takes down a hint still showing for the place the pointer has just left.
            QToolTip::hideText();
            SaveHint();
            if (!FTabs[tab]->Hint().isEmpty()) setToolTip(FTabs[tab]->Hint());
        }
        FHoverTimer.start();
        return;
    }
    const QRect display = DisplayRect();
    // The strip is whatever part of the control the card does not cover.
    const bool overStrip = rect().contains(p) && !display.contains(p);
    if (FTabHints && (overStrip || FHotIndex >= 0)) QToolTip::hideText();
    EndHotState(!(FTabHints && overStrip));
}

void TvlCustomTabControl::leaveEvent(QEvent* e) {
    EndHotState(true);
    QWidget::leaveEvent(e);
}

void TvlCustomTabControl::HoverTick() {
    // Hover can end without a move or leave event reaching this control, so the timer asks for the
    // real pointer position. It runs from the moment a tab becomes hot until EndHotState stops it.
    const QPoint p = mapFromGlobal(QCursor::pos());
    if (TabAtPos(p.x(), p.y()) < 0) EndHotState(true);
}

// ---- Mouse, keys, focus ----

void TvlCustomTabControl::mousePressEvent(QMouseEvent* e) {
    QWidget::mousePressEvent(e);
    if (e->button() != Qt::LeftButton || !isEnabled()) return;
    const QPoint p = e->position().toPoint();
    const int tab = TabAtPos(p.x(), p.y());
    if (tab < 0 || !FTabs[tab]->Enabled()) return;
    // A click on the tab already selected moves the focus to the control; if the focus is not
    // gained, the click ends here without a signal.
    if (tab == FTabIndex && (focusPolicy() & Qt::TabFocus)) {
        setFocus(Qt::MouseFocusReason);
        if (!hasFocus()) return;
    }
    SetTabIndex(tab);
    // Sent also for a click on the tab already selected, but not when OnChanging refused the
    // change or a handler moved the selection elsewhere.
    if (FTabIndex == tab) emit OnTabClick();
}

void TvlCustomTabControl::UpdateShortcuts() {
    // The old keys must be released first, or they would stay grabbed after their captions have
    // changed.
    for (int id : FShortcutIds)
        releaseShortcut(id);
    FShortcutIds.clear();
    FShortcutTabs.clear();
    for (int i = 0; i < FTabs.Count(); ++i) {
        // "&File" gives Alt+F; a caption without an accelerator gives an empty sequence and is
        // skipped. Hidden and disabled tabs get their key too, as event checks them when the key
        // arrives.
        QKeySequence key = QKeySequence::mnemonic(FTabs[i]->Caption());
        if (key.isEmpty()) continue;
        // The two lists run in parallel: the id at one position belongs to the tab index at the
        // same position.
        FShortcutIds << grabShortcut(key);
        FShortcutTabs << i;
    }
}

bool TvlCustomTabControl::event(QEvent* e) {
    if (e->type() == QEvent::Shortcut) {
        const int at = FShortcutIds.indexOf(static_cast<QShortcutEvent*>(e)->shortcutId());
        // An id that is not in the list belongs to a shortcut grabbed elsewhere and goes to the
        // base class.
        if (at < 0) return QWidget::event(e);
        const int tab = FShortcutTabs[at];
        if (Selectable(tab)) {
            setFocus(Qt::ShortcutFocusReason);
            SetTabIndex(tab);
            if (FTabIndex == tab) emit OnTabClick();
        }
        // The key counts as handled even when its tab is hidden or disabled.
        return true;
    }
    // A page put on the card takes the card's place.
    if (e->type() == QEvent::ChildAdded)
        QMetaObject::invokeMethod(this, &TvlCustomTabControl::AlignChildren, Qt::QueuedConnection);
    return QWidget::event(e);
}

void TvlCustomTabControl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The length of the strip decides which tabs fit, and right, bottom and mirrored positions are
    // measured from the far edge.
    InvalidateLayout();
}

void TvlCustomTabControl::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
}

void TvlCustomTabControl::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

void TvlCustomTabControl::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Tab sizes are measured in the control's font.
    if (e->type() == QEvent::FontChange) InvalidateLayout();
}

} // namespace kv
