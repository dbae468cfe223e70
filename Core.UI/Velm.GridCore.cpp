// The grid core: layout, parts in the viewport margins, painting, scrolling, sizing, keys.
#include "Core.UI/Velm.GridCore.h"
#include "core/Velm.PaintReport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComplex>
#include <QWheelEvent>

#include <algorithm>

namespace kv {

namespace {

// Shows a scrollable grid whose fixed cells and foot band are child widgets in the viewport
// margins, listed in FParts in the order of this enum. The scroll corner FTopLeft, the current
// cell FCurrent and the pixel offset FColOffset are the shared state. CalcDrawInfo lays out both
// axes from them afresh for painting, hit testing and scrolling. Viewport and parts paint the same
// picture, shifted by PartOrigin, and send the mouse through PartMouse in common client
// coordinates. After a layout change UpdateMargins has to place the parts before UpdateScrollRange
// measures what fits.
enum TPartKind { pkCorner, pkHeader, pkRowNumbers, pkFoot };

// The application's style for the grid's scroll bars, painting a tall bar in bands of a few
// dozen lines: Qt's raster engine hands each fill over more lines than that to its thread
// pool, and for a bar's narrow fills the hand-over and the wait cost more than the fill, most
// of all on a busy machine. Each band is the whole bar drawn on an image of the band's lines
// (the style sets clips of its own, so a clip would not hold it), then copied in place: the
// bar's fills are opaque, so the picture is the same.
class TBandedScrollBarStyle : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        constexpr int Band = 90; // lines; the pool takes fills of 96 lines and more
        const QRect r = option->rect;
        // Short bars, other paint engines and scaled or rotated painters go straight to the base
        // style. With nothing more than a translation, an image can be copied back pixel for
        // pixel.
        if (control != CC_ScrollBar || r.height() <= Band || !painter->paintEngine() ||
            painter->paintEngine()->type() != QPaintEngine::Raster ||
            painter->deviceTransform().type() > QTransform::TxTranslate) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // The image gets the device's pixel ratio, so that on a scaled screen the band is as sharp
        // as direct drawing.
        const qreal ratio = painter->device()->devicePixelRatioF();
        for (int top = r.top(); top <= r.bottom(); top += Band) {
            // The last band takes what is left: a bar of 200 lines is drawn as 90, 90 and 20.
            const int lines = std::min(Band, r.bottom() + 1 - top);
            QImage band(QSize(r.width(), lines) * ratio, QImage::Format_ARGB32_Premultiplied);
            band.setDevicePixelRatio(ratio);
            // Pixels the style leaves out stay transparent, so whatever lies under the bar still
            // shows there.
            band.fill(Qt::transparent);
            {
                // This painter ends with the block, so the band is complete before it is copied.
                QPainter p(&band);
                p.setLayoutDirection(painter->layoutDirection());
                p.setFont(painter->font());
                p.setRenderHints(painter->renderHints());
                // Moves line `top` of the bar to row 0 of the image. The option keeps the full
                // rectangle, so the style computes the same slider and buttons for every band.
                p.translate(-r.left(), -top);
                QProxyStyle::drawComplexControl(control, option, &p, widget);
            }
            painter->drawImage(QPoint(r.left(), top), band);
        }
    }
};

} // namespace

// A part of the grid in the viewport margins: it paints its slice and passes the mouse on.
class TGridPart : public QWidget {
public:
    TGridPart(TVelmGridCore* grid) : QWidget(grid), FGrid(grid) {
        // Moves without a pressed button are needed too, as the sizing cursor is chosen while the
        // pointer hovers over the header and the row numbers.
        setMouseTracking(true);
        // Qt does not erase the widget before painting, so PaintGrid has to cover the whole slice.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* event) override { FGrid->PartPaint(this, event); }
    void mousePressEvent(QMouseEvent* event) override { FGrid->PartMouse(this, event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { FGrid->PartMouse(this, event); }
    void mouseMoveEvent(QMouseEvent* event) override { FGrid->PartMouse(this, event); }
    void mouseReleaseEvent(QMouseEvent* event) override { FGrid->PartMouse(this, event); }

private:
    TVelmGridCore* FGrid;
};

TVelmGridCore::TVelmGridCore(QWidget* parent) : QAbstractScrollArea(parent) {
    // The parts have the grid as their Qt parent and are deleted with it, so the destructor has
    // nothing to do.
    for (QWidget*& part : FParts) part = new TGridPart(this);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (auto [bar, orientation] : {std::pair{horizontalScrollBar(), Qt::Horizontal}, {verticalScrollBar(), Qt::Vertical}}) {
        bar->setRange(0, 0);
        // The bars serve only as a source of requests. The grid works out the new corner itself,
        // and UpdateScrollPos then places the slider to match.
        connect(bar, &QScrollBar::actionTriggered, this, [this, bar, orientation](int action) {
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub: ScrollRequest(orientation, TGridScrollRequest::LineUp, 0); break;
            case QAbstractSlider::SliderSingleStepAdd: ScrollRequest(orientation, TGridScrollRequest::LineDown, 0); break;
            case QAbstractSlider::SliderPageStepSub: ScrollRequest(orientation, TGridScrollRequest::PageUp, 0); break;
            case QAbstractSlider::SliderPageStepAdd: ScrollRequest(orientation, TGridScrollRequest::PageDown, 0); break;
            case QAbstractSlider::SliderToMinimum: ScrollRequest(orientation, TGridScrollRequest::Top, 0); break;
            case QAbstractSlider::SliderToMaximum: ScrollRequest(orientation, TGridScrollRequest::Bottom, 0); break;
            case QAbstractSlider::SliderMove:
                // Live scrolling during a drag is optional; without the option only the release
                // scrolls. FPlacingBars filters out moves caused by UpdateScrollPos, which would
                // otherwise come back as requests.
                if (HasCoreOption(coThumbTracking) && !FPlacingBars)
                    ScrollRequest(orientation, TGridScrollRequest::Thumb, bar->sliderPosition());
                return;
            default: return;
            }
        });
        // UpdateScrollPos leaves a bar alone while its slider is held. On release the slider can
        // snap to the position that belongs to the corner cell reached.
        connect(bar, &QScrollBar::sliderReleased, this, [this, bar, orientation] {
            ScrollRequest(orientation, TGridScrollRequest::Thumb, bar->sliderPosition());
            UpdateScrollPos();
        });
    }
    auto* barStyle = new TBandedScrollBarStyle;
    // setStyle does not take ownership, so the grid is made the owner. Only the vertical bar gets
    // this style, because the bands split a bar by its height.
    barStyle->setParent(this);
    verticalScrollBar()->setStyle(barStyle);
    resize(320, 120);
}

TVelmGridCore::~TVelmGridCore() = default;

// ---- properties ---------------------------------------------------------------------------

void TVelmGridCore::SetCol(int32_t value) {
    // Goes through FocusCell, so SelectCell may refuse the move and the cell is scrolled into
    // view.
    if (value != FCurrent.X) FocusCell(value, FCurrent.Y, true);
}

void TVelmGridCore::SetRow(int32_t value) {
    if (value != FCurrent.Y) FocusCell(FCurrent.X, value, true);
}

// Neither this nor MoveTopLeft checks the range. The caller has to pass an existing column that is
// not a fixed one.
void TVelmGridCore::SetLeftCol(int32_t value) {
    if (value != FTopLeft.X) MoveTopLeft(value, FTopLeft.Y);
}

void TVelmGridCore::SetTopRow(int32_t value) {
    if (value != FTopLeft.Y) MoveTopLeft(FTopLeft.X, value);
}

// The width list stays empty until a single column gets its own width. Until then, and for an
// index outside the list, the default applies.
int TVelmGridCore::ColWidths(int32_t index) const {
    if (!FColWidths.isEmpty() && index >= 0 && index < FColCount && index < FColWidths.size()) return FColWidths[index];
    return FDefaultColWidth;
}

void TVelmGridCore::SetColWidths(int32_t index, int value) {
    if (index < 0 || index >= FColCount) RaiseGridError(SGridIndexOutOfRange);
    // The first individual width creates the list with the default for all columns, so that the
    // others keep their size.
    if (FColWidths.isEmpty()) ResizeGridList(FColWidths, FColCount, FDefaultColWidth);
    if (value == FColWidths[index]) return;
    FColWidths[index] = value;
    // The fixed columns determine the left viewport margin, so a change there has to move the
    // parts as well.
    if (index < FFixedCols) UpdateMargins();
    UpdateAllParts();
    ColWidthsChanged();
}

void TVelmGridCore::SetDefaultColWidth(int value) {
    // Emptying the list drops all individual widths, and every column follows the new default.
    FColWidths.clear();
    FDefaultColWidth = value;
    UpdateMargins();
    ColWidthsChanged();
    UpdateAllParts();
}

void TVelmGridCore::SetDefaultRowHeight(int value) {
    FDefaultRowHeight = std::max(1, value); // a row of no height would make the row axis endless
    RowHeightsChanged();
    UpdateAllParts();
}

// Puts corner and current cell on the first cell that is not fixed. The fields are set directly:
// SelectCell is not asked and TopLeftChanged is not called.
void TVelmGridCore::Initialize() {
    FTopLeft = {FFixedCols, FFixedRows};
    FCurrent = FTopLeft;
}

void TVelmGridCore::SetFixedCols(int32_t value) {
    if (value < 0) RaiseGridError(SGridIndexOutOfRange);
    // At least one column has to remain that can scroll. With 5 columns, 4 fixed ones are the
    // most.
    if (value >= FColCount) RaiseGridError(SFixedColTooBig);
    FFixedCols = value;
    // Has to follow the new count, because the corner must not lie inside the fixed columns when
    // the axis is laid out for the margins.
    Initialize();
    UpdateMargins();
    InvalidateGrid();
}

void TVelmGridCore::SetFixedRows(int32_t value) {
    if (value < 0) RaiseGridError(SGridIndexOutOfRange);
    if (value >= Get_RowCount()) RaiseGridError(SFixedRowTooBig);
    FFixedRows = value;
    Initialize();
    UpdateMargins();
    InvalidateGrid();
}

void TVelmGridCore::SetFixedColor(TColor value) {
    if (value == FFixedColor) return;
    FFixedColor = value;
    UpdateAllParts();
}

void TVelmGridCore::SetColor(TColor value) {
    if (value == FColor) return;
    FColor = value;
    UpdateAllParts();
}

void TVelmGridCore::SetGridLineWidth(int value) {
    if (value == FGridLineWidth) return;
    FGridLineWidth = std::max(0, value);
    UpdateMargins();
    InvalidateGrid();
}

void TVelmGridCore::SetScrollBars(TScrollStyle value) {
    if (value == FScrollBars) return;
    FScrollBars = value;
    ApplyScrollBarPolicy();
    UpdateScrollRange();
}

// An as-needed bar appears once its range is not empty. UpdateScrollPage hides a bar by giving it
// the range 0 to 0.
void TVelmGridCore::ApplyScrollBarPolicy() {
    const bool horz = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
    const bool vert = FScrollBars == ssVertical || FScrollBars == ssBoth;
    setHorizontalScrollBarPolicy(horz ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vert ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TVelmGridCore::SetBorderStyle(TBorderStyle value) {
    if (value == FBorderStyle) return;
    FBorderStyle = value;
    setFrameStyle(value == bsSingle ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
    UpdateMargins();
}

void TVelmGridCore::SetShowFoot(bool value) {
    if (value == FShowFoot) return;
    FShowFoot = value;
    UpdateMargins();
    InvalidateGrid();
}

void TVelmGridCore::SetColCount(int32_t value) {
    if (value == FColCount) return;
    if (value <= 0) value = 1;
    // Keeps one scrolling column: with 3 fixed columns and a new count of 3, 2 stay fixed. This
    // path also resets corner and current cell through Initialize.
    if (FFixedCols >= value) SetFixedCols(value - 1);
    const int32_t oldCols = FColCount;
    try {
        ApplyColCount(value);
    } catch (...) {
        // The hooks called on the way may raise. The old count is then applied again, so that
        // count, margins and scroll range agree before the exception goes on.
        ApplyColCount(oldCols);
        UpdateAllParts();
        throw;
    }
}

void TVelmGridCore::ApplyColCount(int32_t value) {
    const int32_t oldCols = FColCount;
    const int32_t oldRows = Get_RowCount();
    // Once the width list is in use it has to be as long as the column count.
    if (!FColWidths.isEmpty()) ResizeGridList(FColWidths, value, FDefaultColWidth);
    FColCount = value;
    FFixedCols = std::min(FFixedCols, value - 1);
    // Pulls the current cell back into the new range: at column 9, cutting to 6 columns gives
    // column 5. With no data rows the first row after the fixed ones is used.
    const TGridCoord cut{std::min(FCurrent.X, FColCount - 1), std::min(FCurrent.Y, std::max(FFixedRows, oldRows - 1))};
    if (!(cut == FCurrent)) MoveCurrent(cut.X, cut.Y, true, true);
    UpdateMargins();
    UpdateAllParts();
    UpdateScrollRange();
    // Called last and with the old counts, so that an override finds the finished layout and can
    // still tell what changed.
    SizeChanged(oldCols, oldRows);
}

int32_t TVelmGridCore::VisibleColCount() const {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    // Counts whole columns only: with first column 2 and last whole column 6 the result is 5.
    return info.Horz.LastFullVisibleCell - FTopLeft.X + 1;
}

int32_t TVelmGridCore::VisibleRowCount() const {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    return info.Vert.LastFullVisibleCell - FTopLeft.Y + 1;
}

int32_t TVelmGridCore::Get_PageColCount() const {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    // Measured in columns of default width over the full extent, fixed part included. A default
    // width of 0 gives 0 instead of a division by zero.
    return FDefaultColWidth > 0 ? info.Horz.GridExtent / FDefaultColWidth : 0;
}

int32_t TVelmGridCore::Get_PageRowCount() const {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    // The divisor is at least 1 because SetDefaultRowHeight enforces it.
    return info.Vert.GridExtent / FDefaultRowHeight;
}

int TVelmGridCore::GridWidth() const {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    return info.Horz.GridBoundary;
}

int TVelmGridCore::GridHeight() const {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    return info.Vert.GridBoundary;
}

int TVelmGridCore::LetterHeight() const {
    if (FMeasurer) return FMeasurer->TextHeight();
    return TFontMeasurer(fontMetrics()).TextHeight();
}

TColor TVelmGridCore::FootTextColor() const {
    return clBlack; // the info-text colour
}

// ---- layout -------------------------------------------------------------------------------

TGridAxisDrawInfo TVelmGridCore::HorzAxis(int extent) const {
    TGridAxisDrawInfo a;
    // One line width serves fixed and data cells alike. If only one of the two options is on, the
    // other cells keep the gap and PaintLines fills it in the off colour.
    a.EffectiveLineWidth = HasCoreOption(coFixedVertLine) || HasCoreOption(coVertLine) ? FGridLineWidth : 0;
    a.FixedCellCount = FFixedCols;
    a.FirstGridCell = FTopLeft.X;
    a.GridCellCount = FColCount;
    a.GridExtent = extent;
    // The callback reads widths live from this grid, while the boundaries are computed once by
    // CalcAxis. An axis must therefore be built again after a width change and must not outlive
    // the grid.
    a.GetExtent = [this](int32_t i) { return ColWidths(i); };
    CalcAxis(a);
    return a;
}

TGridAxisDrawInfo TVelmGridCore::VertAxis(int extent) const {
    TGridAxisDrawInfo a;
    a.EffectiveLineWidth = HasCoreOption(coFixedHorzLine) || HasCoreOption(coHorzLine) ? FGridLineWidth : 0;
    a.FixedCellCount = FFixedRows;
    a.FirstGridCell = FTopLeft.Y;
    // The row axis does not stop at the row count, so empty rows are laid out down to the bottom.
    // Code that wants real rows has to compare with Get_RowCount itself.
    a.GridCellCount = GridUnboundedCells;
    a.GridExtent = extent;
    a.GetExtent = [this](int32_t i) { return RowExtent(i); };
    CalcAxis(a);
    return a;
}

// The client area is the viewport plus its margins. Its origin is the corner of the fixed cells,
// and layout, mouse and painting all count from there.
QSize TVelmGridCore::ClientSize() const {
    const QMargins m = viewportMargins();
    return viewport()->size() + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// Takes off the frame: with the viewport at (51, 21) and margins of 50 and 20, widget point (61,
// 31) becomes client point (60, 30).
QPoint TVelmGridCore::WidgetToClient(QPoint p) const {
    const QMargins m = viewportMargins();
    return p - viewport()->geometry().topLeft() + QPoint(m.left(), m.top());
}

QRect TVelmGridCore::ClientToViewport(const QRect& rect) const {
    return rect.translated(-PartOrigin(viewport()));
}

void TVelmGridCore::CalcDrawInfo(TGridDrawInfo& info) const {
    const QSize size = ClientSize();
    // With a pixel offset the axis is laid out that much wider: width 300 and offset 40 give an
    // extent of 340, of which 40 to 340 is on screen. Axis x is thus client x plus FColOffset.
    info.Horz = HorzAxis(size.width() + FColOffset);
    info.Vert = VertAxis(size.height() - (FShowFoot ? FDefaultFootHeight : 0));
}

bool TVelmGridCore::CalcFootRect(QRect& rect) const {
    if (!FShowFoot) return false;
    const QSize size = ClientSize();
    rect = QRect(0, size.height() - FDefaultFootHeight, size.width(), FDefaultFootHeight);
    return true;
}

namespace {

// The span of cells lo..hi on an axis as far as it is shown: start and end pixel, or false.
bool AxisSpan(const TGridAxisDrawInfo& axis, int32_t lo, int32_t hi, int& start, int& end) {
    if (lo < 0 || hi < lo) return false;
    // Cells scrolled out behind the fixed ones are skipped. With 1 fixed cell and first cell 5,
    // the span 3 to 8 starts at 5.
    if (lo >= axis.FixedCellCount && lo < axis.FirstGridCell) lo = axis.FirstGridCell;
    // An end in the hidden range falls back to the last fixed cell: 0 to 3 becomes 0 to 0. The
    // wholly hidden span 2 to 3 ends up reversed and is rejected below.
    if (hi >= axis.FixedCellCount && hi < axis.FirstGridCell) hi = axis.FixedCellCount - 1;
    // One cell past the last whole one is kept, since it may be partly visible. Its end is then
    // cut at the grid's boundary.
    hi = std::min(hi, axis.LastFullVisibleCell + 1);
    if (hi < lo) return false;
    start = AxisCellStart(axis, lo);
    const int hiStart = AxisCellStart(axis, hi);
    if (start < 0 || hiStart < 0) return false;
    end = std::min(hiStart + axis.GetExtent(hi), axis.GridBoundary);
    return end > start;
}

} // namespace

QRect TVelmGridCore::BoxRect(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom) const {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    int left, right, top, bottom;
    // The two corners may be given in either order.
    if (!AxisSpan(info.Horz, std::min(ALeft, ARight), std::max(ALeft, ARight), left, right) ||
        !AxisSpan(info.Vert, std::min(ATop, ABottom), std::max(ATop, ABottom), top, bottom))
        return QRect();
    if (FColOffset != 0) {
        // Turns axis positions into client positions and cuts off what has moved out on the left.
        // A span that is completely gone gives an empty rectangle.
        left = std::max(0, left - FColOffset);
        right -= FColOffset;
        if (right <= left) return QRect();
    }
    // The span's ends are exclusive and QRect's corner points inclusive, hence the minus 1: 10 to
    // 60 becomes a width of 50.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect TVelmGridCore::CellRect(int32_t ACol, int32_t ARow) const {
    return BoxRect(ACol, ARow, ACol, ARow);
}

TGridCoord TVelmGridCore::MouseCoord(int X, int Y) const {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    // A pointer left of the client area must stay negative. Adding an offset of 40 to -5 would
    // wrongly hit a cell at 35.
    TGridCoord c{AxisCellAt(info.Horz, X < 0 ? X : X + FColOffset), AxisCellAt(info.Vert, Y, FDefaultRowHeight)};
    // If one coordinate misses, both become -1, so callers may test either.
    if (c.X < 0 || c.Y < 0) c = {-1, -1};
    return c;
}

bool TVelmGridCore::MouseToCell(int X, int Y, int32_t& ACol, int32_t& ARow) const {
    const TGridCoord c = MouseCoord(X, Y);
    ACol = c.X;
    ARow = c.Y;
    return c.X >= 0 && c.Y >= 0;
}

TGridCoord TVelmGridCore::CalcMaxTopLeft(TGridCoord coord) const {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    // For each axis, the first cell from which the given cell is still shown whole. Given the last
    // cell, it is the farthest corner scrolling may reach.
    return {AxisMaxFirstCell(info.Horz, coord.X), AxisMaxFirstCell(info.Vert, coord.Y)};
}

// ---- parts --------------------------------------------------------------------------------

void TVelmGridCore::UpdateMargins() {
    // Only FixedBoundary is read from these two axes, so an extent of 0 is enough.
    const TGridAxisDrawInfo h = HorzAxis(0);
    const TGridAxisDrawInfo v = VertAxis(0);
    const int foot = FShowFoot ? FDefaultFootHeight : 0;
    setViewportMargins(h.FixedBoundary, v.FixedBoundary, 0, foot);
    // Read after the margins are set, because that call moves and resizes the viewport.
    const QRect vp = viewport()->geometry();
    const QPoint o = vp.topLeft() - QPoint(h.FixedBoundary, v.FixedBoundary);
    // The order has to match TPartKind, since FParts is indexed by it: corner, header, row
    // numbers, foot.
    const QRect rects[] = {
        QRect(o, QSize(h.FixedBoundary, v.FixedBoundary)),
        QRect(vp.left(), o.y(), vp.width(), v.FixedBoundary),
        QRect(o.x(), vp.top(), h.FixedBoundary, vp.height()),
        QRect(o.x(), vp.bottom() + 1, vp.width() + h.FixedBoundary, foot),
    };
    for (int i = 0; i < int(FParts.size()); ++i) {
        FParts[i]->setGeometry(rects[i]);
        // A part without area is hidden, such as the foot when it is off, and InvalidateClientRect
        // then passes it over.
        FParts[i]->setVisible(!rects[i].isEmpty());
    }
}

void TVelmGridCore::UpdateAllParts() {
    viewport()->update();
    for (QWidget* part : FParts) part->update();
}

// Gives the client position of a widget's own (0, 0). For the header that is (left margin, 0), for
// the viewport (left margin, top margin).
QPoint TVelmGridCore::PartOrigin(const QWidget* part) const {
    const QMargins m = viewportMargins();
    if (part == viewport()) return QPoint(m.left(), m.top());
    return part->geometry().topLeft() - viewport()->geometry().topLeft() + QPoint(m.left(), m.top());
}

void TVelmGridCore::InvalidateClientRect(const QRect& rect) {
    if (rect.isEmpty()) return;
    // A rectangle may cross several widgets. Each one gets only its own slice, translated into its
    // own coordinates.
    auto touch = [&](QWidget* w) {
        const QRect r = rect.translated(-PartOrigin(w)) & w->rect();
        if (!r.isEmpty()) w->update(r);
    };
    touch(viewport());
    for (QWidget* part : FParts)
        if (part->isVisible()) touch(part);
}

void TVelmGridCore::InvalidateCell(int32_t ACol, int32_t ARow) {
    InvalidateRect({ACol, ARow, ACol, ARow});
}

void TVelmGridCore::InvalidateCol(int32_t ACol) {
    // Reaches over the unbounded row axis; BoxRect cuts the span down to what is shown.
    InvalidateRect({ACol, 0, ACol, GridUnboundedCells - 1});
}

void TVelmGridCore::InvalidateRow(int32_t ARow) {
    InvalidateRect({0, ARow, FColCount - 1, ARow});
}

void TVelmGridCore::InvalidateRect(const TGridRect& rect) {
    InvalidateClientRect(BoxRect(rect.Left, rect.Top, rect.Right, rect.Bottom));
}

void TVelmGridCore::InvalidateGrid() {
    UpdateAllParts();
    UpdateScrollRange();
}

void TVelmGridCore::InvalidateFoot() {
    if (FShowFoot) FParts[pkFoot]->update();
}

void TVelmGridCore::SetPartsCursor(Qt::CursorShape shape) {
    // The cursor is changed only here for all of them together, so the viewport's shape stands for
    // the parts' too.
    if (viewport()->cursor().shape() == shape) return;
    viewport()->setCursor(shape);
    for (QWidget* part : FParts) part->setCursor(shape);
}

// ---- painting -----------------------------------------------------------------------------

void TVelmGridCore::paintEvent(QPaintEvent* event) {
    PartPaint(viewport(), event);
}

void TVelmGridCore::PartPaint(QWidget* part, QPaintEvent* event) {
    const QPoint origin = PartOrigin(part);
    QPainter canvas(part);
    // Shifts the painter so that the drawing code can use axis coordinates in any widget. With a
    // left margin of 50, x = 50 lands at 0 in the header.
    const QPoint shift = origin + QPoint(FColOffset, 0);
    canvas.translate(-shift);
    const QRect clip = event->rect().translated(shift);
    canvas.setClipRect(clip);
    canvas.setFont(font());
    // FCanvas is valid only while PaintGrid runs. The line, focus, foot and overlay routines use
    // it without a check, so they must not be called outside painting.
    FCanvas = &canvas;
    // An exception must not leave a Qt event handler. Catching it here also lets FCanvas be
    // cleared below.
    try {
        PaintGrid(canvas, clip);
    } catch (...) {
        // Painting reads only what was read before it; a failure here is a fault, reported.
        ReportPaintFailure(this, std::current_exception());
    }
    FCanvas = nullptr;
}

void TVelmGridCore::PaintLines(const TGridDrawInfo& info, int32_t firstCol, int32_t firstRow, const QRect& b,
                               bool horzOn, bool vertOn, TColor onColor, TColor offColor) {
    const TGridAxisDrawInfo& H = info.Horz;
    const TGridAxisDrawInfo& V = info.Vert;
    QPainter& p = *FCanvas;
    // The starting cell tells which region is meant: fixed cells run to the last fixed one,
    // scrolling cells to the last whole one on screen.
    const int32_t lastCol = firstCol < FFixedCols ? FFixedCols - 1 : H.LastFullVisibleCell;
    const int32_t lastRow = firstRow < FFixedRows ? FFixedRows - 1 : V.LastFullVisibleCell;
    if (H.EffectiveLineWidth > 0) {
        // Lines that are switched off are still painted, in the ground colour. The gaps between
        // cells are covered by nothing else, and Qt does not clear them.
        const QColor color = ToQColor(vertOn ? onColor : offColor);
        int x = b.left();
        for (int32_t col = firstCol; col <= lastCol && col < FColCount && x < b.right() + 1; ++col) {
            const int w = ColWidths(col);
            if (w > 0) p.fillRect(QRect(x + w, b.top(), H.EffectiveLineWidth, b.height()), color);
            // The same step as in PaintRegion and PaintFoot. All of them have to advance alike,
            // also over columns of width 0, or lines and cells drift apart.
            x += w + H.EffectiveLineWidth;
        }
    }
    if (V.EffectiveLineWidth > 0) {
        const QColor color = ToQColor(horzOn ? onColor : offColor);
        int y = b.top();
        for (int32_t row = firstRow; row <= lastRow && y < b.bottom() + 1; ++row) {
            const int h = RowExtent(row);
            p.fillRect(QRect(b.left(), y + h, b.width(), V.EffectiveLineWidth), color);
            y += h + V.EffectiveLineWidth;
        }
    }
}

void TVelmGridCore::PaintRegion(const TGridDrawInfo& info, const QRect& clip, int32_t firstCol, int32_t firstRow,
                                const QRect& b, TGridDrawState state) {
    const bool skipUnderFoot = FShowFoot && SkipsRowUnderFoot();
    const int regionBottom = b.bottom() + 1;
    const int regionRight = b.right() + 1;
    int y = b.top();
    // The loop ends by height alone, so rows past the row count are drawn too. An empty region has
    // bottom() + 1 equal to its top and draws nothing.
    for (int32_t row = firstRow; y < regionBottom; ++row) {
        const int h = RowExtent(row);
        // A row the foot would cut is left out: with the region ending at 200, a row from 190 to
        // 210 stops the loop. PaintGrid has already filled that strip.
        if (skipUnderFoot && y + h > regionBottom) break;
        // Rows outside the clip are not drawn but still counted, as the positions below depend on
        // their height.
        if (y + h > clip.top() && y < clip.bottom() + 1) {
            int x = b.left();
            for (int32_t col = firstCol; x < regionRight && col < FColCount; ++col) {
                const int w = ColWidths(col);
                const QRect cell(x, y, w, h);
                if (w > 0 && cell.intersects(clip)) PaintCell(col, row, cell, state);
                x += w + info.Horz.EffectiveLineWidth;
            }
        }
        y += h + info.Vert.EffectiveLineWidth;
    }
}

void TVelmGridCore::PaintCell(int32_t ACol, int32_t ARow, const QRect& rect, TGridDrawState state) {
    // Focus is shown only while the grid is the active control; the current cell itself stays
    // marked in FCurrent.
    if (ACol == FCurrent.X && ARow == FCurrent.Y && IsActiveControl()) state |= gdFocused;
    if (IsCellSelected(ACol, ARow)) state |= gdSelected;
    DrawCell(ACol, ARow, rect, state);
    // Comes after DrawCell, whose background would otherwise cover the frame.
    if (state & gdFocused) DrawFocusRect(rect);
}

void TVelmGridCore::DrawFocusRect(const QRect& rect) {
    TPainterStateSaver saver(*FCanvas);
    FCanvas->setPen(QPen(Qt::black, 1, Qt::DotLine));
    FCanvas->setBrush(Qt::NoBrush);
    // A pen of width 1 draws the right and bottom edges one pixel beyond the rectangle's size.
    // Taking off 1 keeps the frame of a 50 by 20 cell within its 50 by 20 pixels.
    FCanvas->drawRect(rect.adjusted(0, 0, -1, -1));
}

// Paints from back to front: empty strips, lines, cells, foot, overlay. Together the steps have to
// cover each widget completely, because the background is not erased beforehand.
void TVelmGridCore::PaintGrid(QPainter& canvas, const QRect& clip) {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    const TGridAxisDrawInfo& H = info.Horz;
    const TGridAxisDrawInfo& V = info.Vert;
    const QColor color = ToQColor(FColor);
    // The strips past the last cells, and under a row the foot band would cut.
    if (H.GridBoundary < H.GridExtent)
        canvas.fillRect(QRect(H.GridBoundary, 0, H.GridExtent - H.GridBoundary, V.GridBoundary), color);
    if (V.GridBoundary < V.GridExtent)
        canvas.fillRect(QRect(0, V.GridBoundary, H.GridExtent, V.GridExtent - V.GridBoundary), color);
    if (FShowFoot && SkipsRowUnderFoot() && V.FullVisBoundary < V.GridExtent)
        canvas.fillRect(QRect(0, V.FullVisBoundary, H.GridExtent, V.GridExtent - V.FullVisBoundary), color);

    // The rectangles are built from inclusive corner points. With no fixed columns the right edge
    // is -1, the width is 0 and the region draws nothing.
    const QRect corner(QPoint(0, 0), QPoint(H.FixedBoundary - 1, V.FixedBoundary - 1));
    const QRect header(QPoint(H.FixedBoundary, 0), QPoint(H.GridBoundary - 1, V.FixedBoundary - 1));
    const QRect rowNumbers(QPoint(0, V.FixedBoundary), QPoint(H.FixedBoundary - 1, V.GridBoundary - 1));
    const QRect cells(QPoint(H.FixedBoundary, V.FixedBoundary), QPoint(H.GridBoundary - 1, V.GridBoundary - 1));
    if (H.EffectiveLineWidth > 0 || V.EffectiveLineWidth > 0) {
        // Silver lines would vanish on a silver ground, so a darker grey is taken there.
        // ColorToRGB comes first because FColor may be a system colour.
        const TColor dataLine = ColorToRGB(FColor) == clSilver ? 0x808080 : clSilver;
        PaintLines(info, 0, 0, corner, true, true, FixedLineColor, FFixedColor);
        PaintLines(info, FTopLeft.X, 0, header, true, true, FixedLineColor, FFixedColor);
        PaintLines(info, 0, FTopLeft.Y, rowNumbers, true, true, FixedLineColor, FFixedColor);
        PaintLines(info, FTopLeft.X, FTopLeft.Y, cells, HasCoreOption(coHorzLine), HasCoreOption(coVertLine), dataLine,
                   FColor);
    }
    PaintRegion(info, clip, 0, 0, corner, gdFixed);
    PaintRegion(info, clip, FTopLeft.X, 0, header, gdFixed);
    PaintRegion(info, clip, 0, FTopLeft.Y, rowNumbers, gdFixed);
    PaintRegion(info, clip, FTopLeft.X, FTopLeft.Y, cells, {});
    if (FShowFoot) PaintFoot(info, clip);
    PaintOverlay(info);
}

void TVelmGridCore::PaintFoot(const TGridDrawInfo& info, const QRect& clip) {
    QRect foot;
    if (!CalcFootRect(foot)) return;
    // The painter is shifted by the pixel offset. Moving the band along by the same amount keeps
    // it in place on screen while its cells scroll.
    foot.translate(FColOffset, 0);
    if (!foot.intersects(clip)) return;
    QPainter& p = *FCanvas;
    TPainterStateSaver saver(p);
    const QColor line = ToQColor(FootLineColor());
    p.fillRect(foot, ToQColor(FootFillColor()));
    p.fillRect(QRect(foot.left(), foot.top(), foot.width(), 1), line);
    p.setPen(ToQColor(FootTextColor()));
    // Starts with the first scrolled column and steps like the grid above, so that each foot cell
    // stands under its column. Nothing is drawn under the fixed columns but the band itself.
    int x = info.Horz.FixedBoundary;
    for (int32_t col = FTopLeft.X; x < info.Horz.GridExtent && col < FColCount; ++col) {
        const int w = ColWidths(col);
        const QRect cell(x, foot.top(), w, foot.height());
        if (w > 0 && cell.intersects(clip)) {
            p.fillRect(QRect(x + w, foot.top(), 1, foot.height()), line);
            DrawFoot(col, cell, gdFixed);
        }
        x += w + info.Horz.EffectiveLineWidth;
    }
}

void TVelmGridCore::PaintOverlay(const TGridDrawInfo& info) {
    // The dotted line exists only during a size drag. FSizingPos is an axis position, so it needs
    // no correction for the pixel offset.
    if (FGridState != gsColSizing && FGridState != gsRowSizing) return;
    TPainterStateSaver saver(*FCanvas);
    FCanvas->setPen(QPen(Qt::black, 1, Qt::DotLine));
    if (FGridState == gsColSizing)
        FCanvas->drawLine(FSizingPos, 0, FSizingPos, info.Vert.GridBoundary);
    else
        FCanvas->drawLine(0, FSizingPos, info.Horz.GridBoundary, FSizingPos);
}

// ---- current cell and scrolling -----------------------------------------------------------

bool TVelmGridCore::SelectCell(int32_t, int32_t) {
    // An override that returns false keeps the current cell where it is, as MoveCurrent asks here
    // before changing anything.
    return true;
}

bool TVelmGridCore::IsCellSelected(int32_t, int32_t) const {
    return false;
}

void TVelmGridCore::FocusCell(int32_t ACol, int32_t ARow, bool MoveAnchor) {
    MoveCurrent(ACol, ARow, MoveAnchor, true);
}

void TVelmGridCore::MoveCurrent(int32_t ACol, int32_t ARow, bool MoveAnchor, bool Show) {
    Q_UNUSED(MoveAnchor);
    // Only columns have an upper limit here. The row axis is open-ended, so a caller that wants
    // real rows has to limit the row.
    if (ACol < 0 || ARow < 0 || ACol >= FColCount || !SelectCell(ACol, ARow)) return;
    const TGridCoord old = FCurrent;
    FCurrent = {ACol, ARow};
    // Scrolls before the repaints below, so that their rectangles are computed with the new
    // corner.
    if (Show) ClampInView(FCurrent);
    InvalidateCell(old.X, old.Y);
    // Row 0 of the column and column 0 of the row are repainted as well, because header and row
    // number may mark the current position.
    if (old.X != ACol) InvalidateCell(old.X, 0);
    if (old.Y != ARow) InvalidateCell(0, old.Y);
    InvalidateCell(ACol, ARow);
    if (old.X != ACol) InvalidateCell(ACol, 0);
    if (old.Y != ARow) InvalidateCell(0, ARow);
}

void TVelmGridCore::ClampInView(TGridCoord coord) {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    const auto& H = info.Horz;
    const auto& V = info.Vert;
    TGridCoord tl = FTopLeft;
    // Fixed cells are in view at any scroll position, so a coordinate inside them leaves that axis
    // alone.
    if (coord.X >= FFixedCols) {
        // Scrolls as little as needed. With corner 3 and last whole column 8, column 2 becomes the
        // corner itself, while column 10 is brought in as the last whole column on the right.
        if (coord.X < FTopLeft.X) tl.X = coord.X;
        else if (coord.X > H.LastFullVisibleCell) tl.X = AxisMaxFirstCell(H, coord.X);
    }
    if (coord.Y >= FFixedRows) {
        if (coord.Y < FTopLeft.Y) tl.Y = coord.Y;
        else if (coord.Y > V.LastFullVisibleCell) tl.Y = AxisMaxFirstCell(V, coord.Y);
    }
    MoveTopLeft(tl.X, tl.Y);
}

void TVelmGridCore::MoveTopLeft(int32_t ALeft, int32_t ATop) {
    if (ALeft == FTopLeft.X && ATop == FTopLeft.Y) return;
    const TGridCoord old = FTopLeft;
    FTopLeft = {ALeft, ATop};
    // The pixels move before anything else may move the corner again: a move made in
    // between would otherwise be scrolled twice, once by itself and once in this distance.
    ScrollContent(old);
    UpdateScrollPos();
    // Runs last, when corner, pixels and sliders agree, so an override may move the corner again.
    TopLeftChanged();
}

void TVelmGridCore::ScrollContent(TGridCoord old) {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    const auto& H = info.Horz;
    const auto& V = info.Vert;
    // The length of the scrolling cells on screen. A longer move shares no pixels with the old
    // picture: with a limit of 400, a move of 300 is scrolled and one of 500 is repainted.
    const int limitX = H.GridBoundary - H.FixedBoundary;
    const int limitY = V.GridBoundary - V.FixedBoundary;
    const int dx = AxisScrollDistance(H, old.X, FTopLeft.X, limitX);
    const int dy = AxisScrollDistance(V, old.Y, FTopLeft.Y, limitY);
    if (std::abs(dx) > limitX || std::abs(dy) > limitY || !isVisible()) {
        UpdateAllParts();
        return;
    }
    // With the foot band, rows move only down to the last whole row; the strip under it stays.
    QRect moving = viewport()->rect();
    // Turns the client position into a viewport one by taking off the fixed rows, then makes it
    // the inclusive bottom that QRect expects.
    if (FShowFoot) moving.setBottom(V.FullVisBoundary - V.FixedBoundary - 1);
    // Existing pixels are moved and Qt repaints only the strip laid bare. This form with a
    // rectangle does not move child widgets of the viewport.
    viewport()->scroll(dx, dy, moving);
    if (dy != 0) {
        QWidget* numbers = FParts[pkRowNumbers];
        // Uses the same height as the viewport's moving area, so that row numbers and rows stay
        // level.
        numbers->scroll(0, dy, QRect(0, 0, numbers->width(), moving.height()));
    }
    if (dx != 0) {
        FParts[pkHeader]->scroll(dx, 0);
        InvalidateFoot();
    }
}

void TVelmGridCore::UpdateScrollRange() {
    // Setting a range can show or hide a bar, which resizes the viewport and leads back here. The
    // flag stops that recursion.
    if (FUpdatingRange) return;
    FUpdatingRange = true;
    const bool horzAllowed = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
    const bool vertAllowed = FScrollBars == ssVertical || FScrollBars == ssBoth;
    const int foot = FShowFoot ? FDefaultFootHeight : 0;
    const int32_t lastRow = std::max(FFixedRows, Get_RowCount() - 1);
    const int32_t lastCol = FColCount - 1;
    // The farthest corner for an assumed client size. It can be asked with and without the room a
    // bar would take, before any bar is changed.
    auto maxTopLeft = [&](int w, int h) {
        return TGridCoord{std::max(FFixedCols, AxisMaxFirstCell(HorzAxis(w), lastCol)),
                          std::max(FFixedRows, AxisMaxFirstCell(VertAxis(h - foot), lastRow))};
    };
    const QSize client = ClientSize();
    const int barW = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    const int barH = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, horizontalScrollBar());
    // The full size: the client with the bars now shown given back.
    const int fullW = client.width() + (verticalScrollBar()->isVisibleTo(this) ? barW : 0);
    const int fullH = client.height() + (horizontalScrollBar()->isVisibleTo(this) ? barH : 0);
    const bool pixels = ScrollsByPixels();
    auto wantH = [&](int w, int h) {
        // By pixels, a bar is needed when column 0 is wider than the view; by cells, when the
        // farthest corner lies beyond the fixed columns.
        return horzAllowed && (pixels ? ColWidths(0) > w : FFixedCols < maxTopLeft(w, h).X);
    };
    bool needH = wantH(fullW, fullH);
    const bool needV = vertAllowed && FFixedRows < maxTopLeft(fullW, fullH - (needH ? barH : 0)).Y;
    // Each bar takes room from the other direction. Columns that just fit into 300 may not fit
    // into the 284 left beside a vertical bar of 16, so the width is tested again. The vertical
    // answer is already yes and needs no second test.
    if (needV && !needH) needH = wantH(fullW - barW, fullH);
    FHorzScrollable = needH;
    FVertScrollable = needV;
    const TGridCoord maxTL = maxTopLeft(fullW - (needV ? barW : 0), fullH - (needH ? barH : 0));
    UpdateScrollPage();
    TGridCoord tl = FTopLeft;
    // After the grid has grown or lost cells the old corner may lie too far out. It is pulled back
    // so that no needless blank space is left after the last cell.
    if (tl.X > maxTL.X) tl.X = maxTL.X;
    if (tl.Y > maxTL.Y) tl.Y = maxTL.Y;
    if (!(tl == FTopLeft)) MoveTopLeft(tl.X, tl.Y);
    else UpdateScrollPos();
    FUpdatingRange = false;
}

void TVelmGridCore::UpdateScrollPage() {
    if (ScrollsByPixels()) {
        const int visible = ClientSize().width();
        // The range is the hidden part of the column: 500 wide in a view of 300 gives 0 to 200.
        const int most = FHorzScrollable ? std::max(0, ColWidths(0) - visible) : 0;
        FnpageWidth = 0;
        horizontalScrollBar()->setRange(0, most);
        horizontalScrollBar()->setPageStep(visible);
        horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0'))));
        // A wider view shortens the range, so an offset beyond the new end has to follow it.
        if (FColOffset > most) SetColOffset(most);
    } else {
        horizontalScrollBar()->setSingleStep(1);
        // Scrolling by cells uses no offset; one left over from pixel mode would shift the whole
        // picture.
        if (FColOffset != 0) SetColOffset(0);
    }
    // A page of the whole range would leave no position to scroll to.
    const int horzPage = FHorzScrollable ? std::min(GridScrollPage(VisibleColCount(), FColCount), GridScrollRange - 1) : 0;
    const int vertPage =
        FVertScrollable ? std::min(GridScrollPage(VisibleRowCount(), Get_RowCount()), GridScrollRange - 1) : 0;
    // Kept for GridScrollPosition and GridScrollTarget, which convert between cells and slider
    // positions and need the same page as the bar.
    FnpageWidth = horzPage;
    FnpageHeight = vertPage;
    if (!ScrollsByPixels()) {
        // The bar's maximum plus its page makes up GridScrollRange, so the slider's length shows
        // the visible share. The range 0 to 0 hides the bar.
        horizontalScrollBar()->setRange(0, FHorzScrollable ? GridScrollRange - horzPage : 0);
        horizontalScrollBar()->setPageStep(horzPage);
    }
    verticalScrollBar()->setRange(0, FVertScrollable ? GridScrollRange - vertPage : 0);
    verticalScrollBar()->setPageStep(vertPage);
}

void TVelmGridCore::UpdateScrollPos() {
    if (FScrollBars == ssNone) return;
    const TGridCoord maxTL = CalcMaxTopLeft({FColCount - 1, std::max(FFixedRows, Get_RowCount() - 1)});
    // Placing the slider triggers its move action: the grid placing it is no request to scroll.
    const QScopedValueRollback placing(FPlacingBars, true);
    auto place = [](QScrollBar* bar, int pos) {
        // A slider in the user's hand is left alone, or it would jump under the pointer during a
        // drag.
        if (!bar->isSliderDown() && bar->sliderPosition() != pos) bar->setSliderPosition(pos);
    };
    place(horizontalScrollBar(),
          ScrollsByPixels() ? FColOffset : GridScrollPosition(FTopLeft.X, FFixedCols, maxTL.X, FnpageWidth));
    place(verticalScrollBar(), GridScrollPosition(FTopLeft.Y, FFixedRows, maxTL.Y, FnpageHeight));
}

void TVelmGridCore::ScrollRequest(Qt::Orientation orientation, TGridScrollRequest request, int position) {
    // Working a scroll bar gives the grid the focus, provided it is one that can be reached by
    // Tab.
    if (isVisible() && (focusPolicy() & Qt::TabFocus) && !hasFocus()) setFocus(Qt::OtherFocusReason);
    if (orientation == Qt::Horizontal && ScrollsByPixels()) {
        QScrollBar* bar = horizontalScrollBar();
        int offset = FColOffset;
        switch (request) {
        case TGridScrollRequest::LineUp: offset -= bar->singleStep(); break;
        case TGridScrollRequest::LineDown: offset += bar->singleStep(); break;
        case TGridScrollRequest::PageUp: offset -= bar->pageStep(); break;
        case TGridScrollRequest::PageDown: offset += bar->pageStep(); break;
        case TGridScrollRequest::Thumb: offset = position; break;
        case TGridScrollRequest::Top: offset = 0; break;
        case TGridScrollRequest::Bottom: offset = bar->maximum(); break;
        }
        // Steps may overshoot at either end and are cut to the bar's range.
        SetColOffset(std::clamp(offset, 0, bar->maximum()));
        UpdateScrollPos();
        return;
    }
    TGridDrawInfo info;
    CalcDrawInfo(info);
    const TGridCoord maxTL = CalcMaxTopLeft({FColCount - 1, std::max(FFixedRows, Get_RowCount() - 1)});
    if (orientation == Qt::Vertical) {
        // Besides the limits it is given the first cell of a page that ends at the present corner,
        // and the last whole cell now shown.
        const int32_t target =
            GridScrollTarget(request, FTopLeft.Y, FFixedRows, maxTL.Y, AxisMaxFirstCell(info.Vert, FTopLeft.Y),
                             info.Vert.LastFullVisibleCell, position, FnpageHeight);
        MoveTopLeft(FTopLeft.X, target);
    } else {
        const int32_t target =
            GridScrollTarget(request, FTopLeft.X, FFixedCols, maxTL.X, AxisMaxFirstCell(info.Horz, FTopLeft.X),
                             info.Horz.LastFullVisibleCell, position, FnpageWidth);
        MoveTopLeft(target, FTopLeft.Y);
    }
    // Needed even when the corner did not move: the bar has already shifted its slider for the
    // action, and this puts it back to the real position.
    UpdateScrollPos();
}

// The value is not limited here, callers do that. The whole grid is repainted, and TopLeftChanged
// is called since the content has moved although the corner cell is the same.
void TVelmGridCore::SetColOffset(int value) {
    if (value == FColOffset) return;
    FColOffset = value;
    UpdateAllParts();
    TopLeftChanged();
}

void TVelmGridCore::scrollContentsBy(int, int) {
    // The grid moves its content itself when the top-left corner moves.
}

void TVelmGridCore::ColWidthsChanged() {
    // Keeps the bars in step with the widths; an override has to call this or update the range
    // itself.
    UpdateScrollRange();
}

void TVelmGridCore::RowHeightsChanged() {
    UpdateScrollRange();
}

void TVelmGridCore::SizeChanged(int32_t, int32_t) {}

void TVelmGridCore::TopLeftChanged() {}

void TVelmGridCore::ColumnMoved(int32_t, int32_t) {}

bool TVelmGridCore::CanGridAcceptKey(int, Qt::KeyboardModifiers) {
    return true;
}

// The column keeps its width on the way, and the current cell stays with its column without asking
// SelectCell.
void TVelmGridCore::MoveColumn(int32_t FromIndex, int32_t ToIndex) {
    if (FromIndex == ToIndex) return;
    if (FromIndex < 0 || ToIndex < 0 || FromIndex >= FColCount || ToIndex >= FColCount)
        RaiseGridError(SGridIndexOutOfRange);
    if (!FColWidths.isEmpty()) FColWidths.move(FromIndex, ToIndex);
    // Moving column 1 to 4 shifts a current column 3 to 2; moving 4 to 1 shifts a current column 2
    // to 3. A current column outside the moved stretch keeps its index.
    if (FCurrent.X == FromIndex)
        FCurrent.X = ToIndex;
    else if (FromIndex < FCurrent.X && FCurrent.X <= ToIndex)
        --FCurrent.X;
    else if (ToIndex <= FCurrent.X && FCurrent.X < FromIndex)
        ++FCurrent.X;
    // With one end among the fixed columns, their total width may have changed.
    if (std::min(FromIndex, ToIndex) < FFixedCols) UpdateMargins();
    UpdateAllParts();
    ColumnMoved(FromIndex, ToIndex);
}

// Moves the column to the end and then cuts the last one, so the rest keep their order and widths.
// A wrong index raises in MoveColumn, and a single remaining column stays because SetColCount
// allows no fewer than 1.
void TVelmGridCore::DeleteColumn(int32_t ACol) {
    MoveColumn(ACol, FColCount - 1);
    SetColCount(FColCount - 1);
}

bool TVelmGridCore::IsActiveControl() const {
    const QWidget* focus = QApplication::focusWidget();
    // Focus in a child of the grid, such as an editor, counts as the grid's own.
    if (!focus || (focus != this && !isAncestorOf(focus))) return false;
    return isActiveWindow();
}

// ---- keys ---------------------------------------------------------------------------------

void TVelmGridCore::PrepareNavigation(TGridNavigation& g) const {
    // Collects a snapshot for GridKeyMove, which decides from it without touching the grid. That
    // lets event() ask whether a key would be handled and change nothing.
    TGridDrawInfo info;
    CalcDrawInfo(info);
    g.Current = FCurrent;
    g.TopLeft = FTopLeft;
    g.ColCount = FColCount;
    g.RowCount = Get_RowCount();
    g.FixedCols = FFixedCols;
    g.FixedRows = FFixedRows;
    // Never less than the fixed counts, so a grid without data rows still has a valid corner.
    g.MaxTopLeft = {std::max(FFixedCols, AxisMaxFirstCell(info.Horz, FColCount - 1)),
                    std::max(FFixedRows, AxisMaxFirstCell(info.Vert, std::max(FFixedRows, g.RowCount - 1)))};
    g.LastFullVisibleCol = info.Horz.LastFullVisibleCell;
    g.LastFullVisibleRow = info.Vert.LastFullVisibleCell;
    g.PageRowCount = info.Vert.GridExtent / FDefaultRowHeight;
}

void TVelmGridCore::KeyDown(QKeyEvent* event) {
    TGridNavigation g;
    PrepareNavigation(g);
    const TGridKeyMove m = GridKeyMove(g, event->key(), event->modifiers());
    if (!m.Handled) {
        // An ignored key travels on to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
    if (m.OpenEditor) OpenEditorByKey();
    // The corner moves before the current cell. For a page key the new cell is then normally in
    // view already and FocusCell need not scroll a second time.
    if (!(m.TopLeft == FTopLeft)) MoveTopLeft(m.TopLeft.X, m.TopLeft.Y);
    // With Shift held the anchor stays, which an override can use to extend a selection.
    if (!(m.Current == FCurrent)) FocusCell(m.Current.X, m.Current.Y, !(event->modifiers() & Qt::ShiftModifier));
}

void TVelmGridCore::keyPressEvent(QKeyEvent* event) {
    if (!CanGridAcceptKey(event->key(), event->modifiers())) {
        event->ignore();
        return;
    }
    KeyDown(event);
}

bool ForwardPartContextMenu(QAbstractScrollArea* Area, QEvent* Event, std::initializer_list<const QWidget*> Parts) {
    if (Event->type() != QEvent::ContextMenu) return false;
    auto* menu = static_cast<QContextMenuEvent*>(Event);
    // A menu asked for by key has no pointer position to redirect.
    if (menu->reason() == QContextMenuEvent::Keyboard) return false;
    const QWidget* under = Area->childAt(menu->pos());
    const bool onPart = under && std::any_of(Parts.begin(), Parts.end(), [under](const QWidget* part) {
                            // A widget inside a part counts as the part.
                            return part && part->isVisible() && (part == under || part->isAncestorOf(under));
                        });
    if (!onPart) return false;
    QWidget* view = Area->viewport();
    // The position is recomputed for the viewport and may be negative: 10 pixels above it, on the
    // header, gives y = -10. The global position stays the same.
    QContextMenuEvent forwarded(menu->reason(), view->mapFromGlobal(menu->globalPos()), menu->globalPos(),
                                menu->modifiers());
    QApplication::sendEvent(view, &forwarded);
    // The viewport's answer is handed back, so an unwanted event can still go on to the parent.
    menu->setAccepted(forwarded.isAccepted());
    return true;
}

bool TVelmGridCore::event(QEvent* e) {
    if (ForwardPartContextMenu(this, e, {FParts[0], FParts[1], FParts[2], FParts[3]})) return true;
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // Tab has to be caught before the base class, which would use it to move the focus. With
        // Alt or Ctrl it is left to the base class.
        if (tab && HasCoreOption(coTabs) && !(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
            // Accepting the override makes Qt deliver the key as a normal key press instead of
            // triggering a shortcut.
            if (e->type() == QEvent::ShortcutOverride) {
                e->accept();
                return true;
            }
            keyPressEvent(key);
            return true;
        }
        if (e->type() == QEvent::ShortcutOverride) {
            TGridNavigation g;
            PrepareNavigation(g);
            // Claims from the shortcuts just those keys that would move or edit in the grid now. A
            // Tab that gets this far is meant for moving the focus.
            if (!tab && GridKeyMove(g, key->key(), key->modifiers()).Handled) {
                e->accept();
                return true;
            }
        }
    }
    return QAbstractScrollArea::event(e);
}

// ---- mouse --------------------------------------------------------------------------------

bool TVelmGridCore::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::Resize) {
        const bool r = QAbstractScrollArea::viewportEvent(e);
        // The parts are placed by the viewport's geometry, so they have to follow when it changes,
        // also when a bar appears or goes.
        UpdateMargins();
        UpdateScrollRange();
        return r;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void TVelmGridCore::PartMouse(QWidget* part, QMouseEvent* e) {
    // Maps the pointer into client coordinates, so one set of handlers serves viewport and parts.
    // During a drag the widget that was pressed keeps the mouse, and positions outside it still
    // map correctly.
    const QPoint client = e->position().toPoint() + PartOrigin(part);
    switch (e->type()) {
    case QEvent::MouseButtonPress: MouseDown(e, client, false); break;
    case QEvent::MouseButtonDblClick: MouseDown(e, client, true); break;
    case QEvent::MouseMove:
        FHitTest = client;
        MouseMove(e, client);
        break;
    case QEvent::MouseButtonRelease: MouseUp(e, client); break;
    default: break;
    }
}

void TVelmGridCore::mousePressEvent(QMouseEvent* e) {
    PartMouse(viewport(), e);
}

void TVelmGridCore::mouseDoubleClickEvent(QMouseEvent* e) {
    PartMouse(viewport(), e);
}

void TVelmGridCore::mouseMoveEvent(QMouseEvent* e) {
    PartMouse(viewport(), e);
}

void TVelmGridCore::mouseReleaseEvent(QMouseEvent* e) {
    PartMouse(viewport(), e);
}

void TVelmGridCore::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    // A purely horizontal wheel movement is left to the base class.
    if (delta == 0) return QAbstractScrollArea::wheelEvent(e);
    if (delta < 0 ? DoMouseWheelDown() : DoMouseWheelUp()) e->accept();
}

bool TVelmGridCore::DoMouseWheelDown() {
    // The wheel moves the current cell by one row instead of scrolling. At the last row nothing
    // happens, yet the result is true, so the event is still accepted.
    if (FCurrent.Y < Get_RowCount() - 1) SetRow(FCurrent.Y + 1);
    return true;
}

bool TVelmGridCore::DoMouseWheelUp() {
    if (FCurrent.Y > FFixedRows) SetRow(FCurrent.Y - 1);
    return true;
}

void TVelmGridCore::CalcSizingState(int X, int Y, TGridState& State, int32_t& Index, int& SizingPos,
                                    int& SizingOfs) {
    // State and Index are set in every case, but the position and offset only on a hit. Callers
    // therefore start those two at 0.
    State = gsNormal;
    Index = -1;
    const bool colSizing = HasCoreOption(coColSizing);
    const bool rowSizing = HasCoreOption(coRowSizing);
    if (!colSizing && !rowSizing) return;
    // The full client size here: the foot band is not taken off.
    const QSize size = ClientSize();
    const TGridAxisDrawInfo H = HorzAxis(size.width() + FColOffset);
    const TGridAxisDrawInfo V = VertAxis(size.height());
    X += FColOffset;
    auto test = [&](const TGridAxisDrawInfo& axis, int p, TGridState state) {
        const int lw = axis.EffectiveLineWidth;
        const int range = lw >= 7 ? lw : 7;
        const int back = lw < 7 ? (7 - lw) >> 1 : 0;
        int line = axis.FixedBoundary;
        for (int32_t i = axis.FirstGridCell; i < axis.GridCellCount; ++i) {
            line += axis.GetExtent(i);
            if (line > axis.GridBoundary) break;
            if (line - back <= p && p <= line - back + range) {
                State = state;
                SizingPos = line;
                // The distance from pointer to line is kept through the drag, so the line does not
                // jump: pressed at 98 for a line at 100, a pointer at 118 puts it at 120.
                SizingOfs = line - p;
                Index = i;
                return;
            }
            line += lw;
        }
        // When the cells reach the edge of the view, the last one may be cut and its own line out
        // of sight. The edge itself then serves as the handle for that cell.
        if (axis.GridBoundary == axis.GridExtent && axis.GridExtent - back <= p && p <= axis.GridExtent) {
            State = state;
            SizingPos = axis.GridExtent;
            SizingOfs = axis.GridExtent - p;
            Index = axis.LastFullVisibleCell + 1;
        }
    };
    // Columns are sized only in the fixed rows and right of the fixed columns; rows only in the
    // fixed columns and below the fixed rows.
    if (X > H.FixedBoundary && colSizing) {
        if (Y < V.FixedBoundary) test(H, X, gsColSizing);
    } else if (Y > V.FixedBoundary && rowSizing) {
        if (X < H.FixedBoundary) test(V, Y, gsRowSizing);
    }
}

void TVelmGridCore::SetSizingLine(int pos) {
    const QSize size = ClientSize();
    auto strip = [&](int at) {
        // A strip of 3 pixels around the line. The column position is an axis one, so the offset
        // comes off: 140 with offset 40 invalidates 99 to 101.
        return FGridState == gsColSizing ? QRect(at - FColOffset - 1, 0, 3, size.height())
                                         : QRect(0, at - 1, size.width(), 3);
    };
    // Both the old and the new place have to be repainted, the first to remove the line and the
    // second to show it.
    InvalidateClientRect(strip(FSizingPos));
    FSizingPos = pos;
    InvalidateClientRect(strip(FSizingPos));
}

bool TVelmGridCore::TryStartSizing(QPoint client) {
    TGridState state;
    int32_t index;
    int pos = 0, ofs = 0;
    CalcSizingState(client.x(), client.y(), state, index, pos, ofs);
    if (state == gsNormal) return false;
    // Has to be set before SetSizingLine, which picks a vertical or horizontal strip by the state.
    FGridState = state;
    FSizingIndex = index;
    FSizingOfs = ofs;
    FSizingPos = pos;
    SetSizingLine(pos);
    return true;
}

void TVelmGridCore::MouseMove(QMouseEvent*, QPoint client) {
    if (FGridState == gsColSizing || FGridState == gsRowSizing) {
        SetSizingLine((FGridState == gsRowSizing ? client.y() : client.x() + FColOffset) + FSizingOfs);
        return;
    }
    // During other kinds of drag the cursor stays as it is.
    if (FGridState != gsNormal) return;
    TGridState state;
    int32_t index;
    int pos = 0, ofs = 0;
    CalcSizingState(client.x(), client.y(), state, index, pos, ofs);
    SetPartsCursor(state == gsColSizing   ? Qt::SplitHCursor
                   : state == gsRowSizing ? Qt::SplitVCursor
                                          : Qt::ArrowCursor);
}

void TVelmGridCore::EndSizing() {
    const TGridState state = FGridState;
    SetSizingLine(FSizingPos); // repainted without the line once the state is normal
    FGridState = gsNormal;
    const QSize size = ClientSize();
    const TGridAxisDrawInfo axis =
        state == gsColSizing ? HorzAxis(size.width() + FColOffset) : VertAxis(size.height());
    int start = axis.FixedBoundary;
    for (int32_t i = axis.FirstGridCell; i < FSizingIndex; ++i) start += axis.GetExtent(i) + axis.EffectiveLineWidth;
    // With the cell starting at 150 and the line dropped at 230 the new size is 80. A drag to 1
    // pixel or less changes nothing.
    const int extent = FSizingPos - start;
    if (extent <= 1) return;
    if (state == gsColSizing) {
        // The handle at the edge of the view may give an index past the last column.
        if (FSizingIndex < FColCount) SetColWidths(FSizingIndex, extent);
    } else {
        const int h = std::max(1, LetterHeight());
        // Dragging one row line sets the height of all default rows, limited to one to four letter
        // heights: with letters of 14 a drag to 70 gives 56.
        SetDefaultRowHeight(std::clamp(extent, h, 4 * h));
    }
}

void TVelmGridCore::CancelMode() {
    // Must come while the state is still sizing, since that decides which strip is repainted. No
    // size is changed.
    if (FGridState == gsColSizing || FGridState == gsRowSizing) SetSizingLine(FSizingPos);
    FGridState = gsNormal;
}

// ---- window -------------------------------------------------------------------------------

void TVelmGridCore::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // A drag ends when the grid loses the mouse to another window.
    const QWidget* focus = QApplication::focusWidget();
    // Focus going to a child of the grid does not end the drag.
    if (FGridState != gsNormal && !(focus && isAncestorOf(focus))) CancelMode();
}

void TVelmGridCore::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateMargins();
    UpdateScrollRange();
}

void TVelmGridCore::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // Sizes may become final only with the first show, so the need for bars is worked out again.
    UpdateScrollRange();
}

} // namespace kv
