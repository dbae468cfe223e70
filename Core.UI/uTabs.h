// The tab control: an owner-drawn strip of tabs (slanted, cut-corner or rounded polygons filled
// with a gradient and clipped to their shape) with an optional card below for child controls.
// It tracks the tab under the mouse, shows notice badges, keeps the selected tab in view and
// lets its owner veto a change of the selected tab. The main window's task-bar strip is one.
#pragma once

#include "core/Exception.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPolygon>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace kv {

class TvlCustomTabControl;

enum TRzTabStyle { tsSingleSlant, tsDoubleSlant, tsCutCorner, tsRoundCorners };
enum TRzTabOrientation { toTop, toLeft, toBottom, toRight };
enum TRzTabSequence { tsStandard, tsReverse };

// One tab. Changing its caption, state, hint or visibility lays the control out again.
class TRzTabCollectionItem {
public:
    explicit TRzTabCollectionItem(TvlCustomTabControl* control) : FControl(control) {}

    // Lines separated by CR LF; "&" marks the accelerator, "&&" is a literal "&".
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    // The count of the tab's badge; 0 shows none.
    int NoticeNum() const { return FNoticeNum; }
    void SetNoticeNum(int value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);

    int Tag = 0;
    void* Data = nullptr;

    // The tab's rectangle in client coordinates from the last layout; meaningful while InView.
    QRect TabRect() const { return FRect; }
    bool InView() const { return FInView; }

private:
    friend class TvlCustomTabControl;
    TvlCustomTabControl* FControl;
    QString FCaption;
    int FNoticeNum = 0;
    bool FEnabled = true;
    QString FHint;
    bool FVisible = true;
    QRect FRect;
    bool FInView = false;
};

class TRzTabCollection {
public:
    explicit TRzTabCollection(TvlCustomTabControl* control) : FControl(control) {}
    TRzTabCollectionItem* Add();
    // Removes every tab; the selected index becomes -1 without change events.
    void Clear();
    int Count() const { return int(FItems.size()); }
    TRzTabCollectionItem* Items(int index) const { return FItems[size_t(index)].get(); }
    TRzTabCollectionItem* operator[](int index) const { return Items(index); }

private:
    TvlCustomTabControl* FControl;
    std::vector<std::unique_ptr<TRzTabCollectionItem>> FItems;
};

// Caption colours; a change repaints the control. DisabledHighlight is kept but not drawn.
class TRzTextColors {
public:
    explicit TRzTextColors(TvlCustomTabControl* control);
    QColor DisabledHighlight() const { return FDisabledHighlight; }
    QColor DisabledShadow() const { return FDisabledShadow; }
    QColor Selected() const { return FSelected; }
    QColor Unselected() const { return FUnselected; }
    void SetDisabledHighlight(const QColor& value);
    void SetDisabledShadow(const QColor& value);
    void SetSelected(const QColor& value);
    void SetUnselected(const QColor& value);

private:
    void Changed();
    TvlCustomTabControl* FControl;
    QColor FDisabledHighlight;
    QColor FDisabledShadow;
    QColor FSelected;
    QColor FUnselected;
};

// Shapes of tabs kept by their rectangle, the most recently used first.
class TRzTabRegionCache {
public:
    // -1 keeps every shape; otherwise at most this many (the oldest go).
    int Capacity() const { return FCapacity; }
    // Raises Exception for 0 and for values below -1.
    void SetCapacity(int value);
    // The shape kept for the rectangle, moved to the front; false when none is kept.
    bool Find(const QRect& rect, QPainterPath& region);
    void Add(const QRect& rect, const QPainterPath& region);
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }

private:
    struct TItem {
        QRect Rect;
        QPainterPath Region;
    };
    void Trim();
    int FCapacity = 1;
    QList<TItem> FItems;
};

// Invariants:
//  1. TabIndex is -1 or the index of a tab; a change to another tab happens only for a visible,
//     enabled tab that OnChanging does not veto, and raises OnChange once.
//  2. The selected tab, when there is one, lies in view after every change of the selection.
//  3. The layout is recomputed lazily: every setting, tab change, font change or resize marks
//     it stale, and painting, hit tests and DisplayRect bring it up to date first.
//  4. A hover change repaints only the old and the new hot tab.
class TvlCustomTabControl : public QWidget {
    Q_OBJECT
public:
    explicit TvlCustomTabControl(QWidget* parent = nullptr);
    ~TvlCustomTabControl() override;

    TRzTabCollection& Tabs() { return FTabs; }
    TRzTextColors& TextColors() { return FTextColors; }
    TRzTabRegionCache& RegionCache() { return FRegionCache; }

    int TabIndex() const { return FTabIndex; }
    void SetTabIndex(int value);
    int TabIndexDefault() const { return FTabIndexDefault; }
    void SetTabIndexDefault(int value) { FTabIndexDefault = value; }

    TRzTabStyle TabStyle() const { return FTabStyle; }
    void SetTabStyle(TRzTabStyle value);
    int CutCornerSize() const { return FCutCornerSize; }
    void SetCutCornerSize(int value);
    TRzTabOrientation TabOrientation() const { return FTabOrientation; }
    void SetTabOrientation(TRzTabOrientation value);
    TRzTabSequence TabSequence() const { return FTabSequence; }
    void SetTabSequence(TRzTabSequence value);
    // Horizontal and vertical size of every tab; 0 sizes tabs by their captions.
    int TabWidth() const { return FTabWidth; }
    void SetTabWidth(int value);
    int TabHeight() const { return FTabHeight; }
    void SetTabHeight(int value);
    // Free space before the first tab.
    int Margin() const { return FMargin; }
    void SetMargin(int value);
    int RowOverlap() const { return FRowOverlap; }
    void SetRowOverlap(int value);
    bool ShowCard() const { return FShowCard; }
    void SetShowCard(bool value);
    bool HotTrack() const { return FHotTrack; }
    void SetHotTrack(bool value);
    QColor HotTrackColor() const { return FHotTrackColor; }
    void SetHotTrackColor(const QColor& value);
    bool TabHints() const { return FTabHints; }
    void SetTabHints(bool value);
    bool AlignTabs() const { return FAlignTabs; }
    void SetAlignTabs(bool value) { FAlignTabs = value; }
    // The strip's thickness: the largest tab extent across the strip after a layout.
    int FixedDimension();
    void SetFixedDimension(int value);

    // The visible tab in view whose shape holds the client point; the selected tab is asked
    // first. -1 for none.
    int TabAtPos(int X, int Y);
    // The card's rectangle, where child controls are placed.
    QRect DisplayRect();
    // The first tab in view (a collection index).
    int FirstInView();
    int HotIndex() const { return FHotIndex; }
    // The shape of the tab at index as drawn; empty for a tab that is not in view.
    QPolygon TabPolygon(int index);
    // Raises OnChange.
    void Change();

    // While loading, TabIndex is only stored; Loaded remembers the control's hint and selects
    // TabIndexDefault.
    void BeginLoading() { FLoading = true; }
    void Loaded();

signals:
    void OnChanging(int NewIndex, bool& AllowChange);
    void OnChange();
    // A left click on a tab, the selected one included, or its accelerator.
    void OnTabClick();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    friend class TRzTabCollectionItem;
    friend class TRzTabCollection;

    // A tab's caption, state or visibility changed (or tabs were added or cleared).
    void TabsChanged();
    void InvalidateLayout();
    void EnsureLayout();
    void Layout();
    void AlignChildren();
    void UpdateShortcuts();
    // Moves the selection off a tab that cannot be selected any more.
    void ReselectIfUnselectable();
    bool CanChange(int index);
    void ScrollToSelected();
    bool Selectable(int index) const;
    bool Vertical() const { return FTabOrientation == toLeft || FTabOrientation == toRight; }
    int StripLength() const { return Vertical() ? height() : width(); }
    // Extent of the caption along and across the strip, padded by the style, before fixed sizes.
    QSize TabExtent(const TRzTabCollectionItem& item) const;
    QRect TabDrawRect(int index) const;
    // The tab's shape over the rectangle; inclusive gives the outline's pixels, otherwise the
    // clip area with exclusive right and bottom edges.
    QPolygon ShapeOf(int index, bool inclusive) const;
    QPainterPath RegionOf(int index);
    QRect TextRectOf(int index) const;
    void PaintStrip(QPainter& canvas, const QRect& area);
    void DrawTab(QPainter& canvas, int index);
    void RepaintTab(int index);
    void EndHotState(bool restoreHint);
    void SaveHint();
    void HoverTick();

    TRzTabCollection FTabs{this};
    TRzTextColors FTextColors{this};
    TRzTabRegionCache FRegionCache;
    int FTabIndex = -1;
    int FTabIndexDefault = 0;
    TRzTabStyle FTabStyle = tsSingleSlant;
    int FCutCornerSize = 6;
    TRzTabOrientation FTabOrientation = toTop;
    TRzTabSequence FTabSequence = tsStandard;
    int FTabWidth = 0;
    int FTabHeight = 0;
    int FMargin = 0;
    int FRowOverlap = 5;
    bool FShowCard = true;
    bool FHotTrack = true;
    QColor FHotTrackColor;
    bool FTabHints = false;
    bool FAlignTabs = false;
    int FFixedDimension = 0;

    bool FLoading = false;
    bool FLayoutStale = true;
    bool FInPaint = false;
    int FFirstInView = 0;
    int FHotIndex = -1;
    QString FSavedHint;
    bool FHintSaved = false;
    QRect FLastDisplayRect;
    QTimer FHoverTimer;
    QList<int> FShortcutIds;    // one per tab with an accelerator
    QList<int> FShortcutTabs;   // the tab of each shortcut
    std::vector<int> FAlong;    // each tab's length along the strip (invisible tabs: 0)
    std::vector<int> FRunStart; // each tab's start along the run before scrolling
};

// The tab control as forms use it.
class TVelmTabControl : public TvlCustomTabControl {
    Q_OBJECT
public:
    using TvlCustomTabControl::TvlCustomTabControl;
};

} // namespace kv
