// The notice view: the notices as cards one under the other in a scrolling list, each card
// drawing itself. The view lays the cards out, scrolls by keys, wheel and scroll bar, tracks
// the card under the mouse and turns clicks into following a link, closing a card or running
// a card's action. It shows notices; it never changes the notice centre.
#pragma once

#include "core/uBaseClass.h"
#include "core/uUIdef.h"
#include "core/uWmfView.h"

#include <QList>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <vector>

class QScrollBar;

namespace kv {

// Sender, the card's index, the link under the point (may be null) and the card's status there.
using TItemClickEvent =
    std::function<void(QObject* Sender, int Index, const Ref<IInterface>& Link, int paStatus)>;

// Content geometry: the first card's top is 24 pixels below the top; each card spans the full
// width and is as high as it says for that width; one pixel separates cards; the content ends
// one pixel below the last card. Client y = content y - TopY().
// Invariants:
//  1. The card tops and the scroll sizes are recomputed whenever the cards or the size change,
//     never while painting.
//  2. The scroll bar shows only while the content is taller than the view; the cards leave
//     its width free.
//  3. A card's status at a point is asked in the card's own coordinates, as it was drawn.
// Scroll codes of VScroll: 0 line up, 1 line down, 2 page up, 3 page down, 5 thumb track,
// 6 top, 7 bottom; others are ignored.
class TNotifyView : public QWidget, public TUncountedObject, public virtual INotifyView {
public:
    static constexpr int ListTop = 24;

    explicit TNotifyView(QWidget* parent = nullptr);
    ~TNotifyView() override;

    void Add(const Ref<INotifyItem>& item) override;
    void Insert(const Ref<INotifyItem>& item) override; // as the first card
    void Remove(const Ref<INotifyItem>& item) override;
    void LoadItems(const QList<Ref<INotifyItem>>& items) override; // and back to the top

    void Delete(int Index);
    const QList<Ref<INotifyItem>>& Items() const { return FItems; }
    TItemClickEvent OnItemClick;

    // The first card whose bottom lies below the view's top (the last card when none, -1
    // without cards). Setting a card's index scrolls it to where the first card stands
    // unscrolled; other values are ignored.
    int TopLeftPageindex() const;
    void SetTopLeftPageindex(int Index);

    void VScroll(int Code, int ThumbPos = 0);
    int TopY() const { return FTopLeft.y(); }
    int ItemTop(int Index) const { return FTops[size_t(Index)]; } // in content coordinates
    int ContentHeight() const;
    int ScrollBarWidth() const { return FScrollWidth; }
    int HoverIndex() const { return FHoverIndex; }
    QScrollBar* VertScrollBar() const { return FBar; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void InvalidWithScroll();
    void UpdateScrollInfo();
    void Relayout(); // card tops and heights for the current width
    void PlaceScrollBar();
    int ItemAt(const QPoint& client) const; // -1 over no card
    QRect ItemRect(int Index) const;        // in content coordinates
    bool TakeFocusForClick();
    void Click();
    void OnBarAction(int action);

    QList<Ref<INotifyItem>> FItems;
    std::vector<int> FTops;
    std::vector<int> FHeights;
    QPoint FHitTest;
    int FHoverIndex = -1;
    TScrollPage FVert;
    QPoint FTopLeft;
    int FScrollWidth = 0;
    bool FPressed = false;
    QScrollBar* FBar;
};

} // namespace kv
