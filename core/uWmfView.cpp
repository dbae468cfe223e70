// Scroll arithmetic of page-scrolling controls and the scroll bar that shows it.
#include "core/uWmfView.h"

#include "core/velm.Progress.types.h"

#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// The part of a line that two pages overlap by.
int Overlap(int viewSize) {
    // Lines beyond three, capped at 0.65: a view of 150 gives 0.125 and 6 pixels, a view of 600
    // gives 31.2, rounded up to 32.
    const double lines = double(viewSize) / TScrollPage::LineSize - 3;
    return int(std::ceil(TScrollPage::LineSize * std::min(0.65, lines)));
}

} // namespace

int TScrollPage::LineDown(int y) const {
    return LineSize < MaxPos() - y ? y + LineSize : MaxPos();
}

int TScrollPage::LineUp(int y) const {
    return LineSize < y ? y - LineSize : 0;
}

int TScrollPage::PageDown(int y) const {
    // Catching the last page first keeps both returns below from passing MaxPos.
    if (ViewSize >= MaxPos() - y) return MaxPos();
    // Up to 144 pixels Overlap would be zero or negative, and a negative one would skip content,
    // so the step is the whole view.
    if (3 * LineSize >= ViewSize) return y + ViewSize;
    return y + ViewSize - Overlap(ViewSize);
}

int TScrollPage::PageUp(int y) const {
    if (ViewSize >= y) return 0;
    if (3 * LineSize >= ViewSize) return y - ViewSize;
    return y + Overlap(ViewSize) - ViewSize;
}

int TScrollPage::BarToPos(int b) const {
    return BarSize > 0 ? MulDiv(AllSize, b, BarSize) : 0;
}

int TScrollPage::PosToBar(int y) const {
    return AllSize > 0 ? MulDiv(BarSize, y, AllSize) : 0;
}

int TScrollPage::BarPage() const {
    return AllSize > 0 ? MulDiv(BarSize, ViewSize, AllSize) : 0;
}

void TScrollPage::UpdateScrollBar(QScrollBar* bar, int y) const {
    if (!NeedScroll()) {
        HideVertScrollBar(bar);
        return;
    }
    // Keeps the bar's valueChanged handlers from taking this update for a user's scroll.
    const QSignalBlocker quiet(bar);
    // Very tall content can bring BarPage to 0; the page stays at least 1.
    const int page = std::max(1, BarPage());
    // The range must precede setValue, which clamps to it. With BarSize 500, ViewSize 600 and
    // AllSize 5000, page is 60 and the maximum 441.
    bar->setRange(0, std::max(0, BarSize - page + 1));
    bar->setPageStep(page);
    bar->setSingleStep(std::max(1, PosToBar(LineSize)));
    bar->setValue(PosToBar(y));
    bar->show();
}

void TScrollPage::SetScrollPos(QScrollBar* bar, int y) const {
    if (NeedScroll()) SetBarPos(bar, PosToBar(y));
}

void TScrollPage::SetBarPos(QScrollBar* bar, int b) const {
    if (!NeedScroll()) return;
    const QSignalBlocker quiet(bar);
    // With tracking off this moves only the slider, so setValue follows to bring the value along.
    bar->setSliderPosition(b);
    bar->setValue(b);
}

void HideVertScrollBar(QScrollBar* bar) {
    const QSignalBlocker quiet(bar);
    bar->setRange(0, 0);
    bar->setValue(0);
    bar->hide();
}

} // namespace kv
