// Progress records, the bar drawer, the elapsed-time text and the task stack of callbacks.
#include "core/velm.Progress.types.h"

#include "core/SysUtils.h"
#include "core/Variant.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kv {

namespace {

// Colours of the bar, $00FFEEDD and $00FFAE5E in the blue-green-red notation.
const QColor BarLight(0xDD, 0xEE, 0xFF);
const QColor BarDark(0x5E, 0xAE, 0xFF);

// Counts the TProgressPump objects alive on this thread. Being thread_local, it needs no lock, and
// a pump on one thread does not mark another.
thread_local int GPumpDepth = 0;

} // namespace

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    int64_t product = int64_t(a) * b;
    int64_t quotient = product / c;
    int64_t rest = product % c;
    // The doubled remainder is compared by size only, so halves move away from zero: 5 × 1 / 2
    // gives quotient 2, rest 1, result 3. The sign comes from the product and c, because the
    // quotient may be 0 and carry none: -1 × 1 / 2 must become -1.
    if (2 * std::llabs(rest) >= std::llabs(int64_t(c))) quotient += ((product < 0) != (c < 0)) ? -1 : 1;
    if (quotient > std::numeric_limits<int>::max() || quotient < std::numeric_limits<int>::min()) return -1;
    return int(quotient);
}

int RoundPercent(int64_t part, int64_t whole) {
    if (whole <= 0) return 100;
    // With the default rounding mode nearbyint sends halves to the even number: 1 of 8 is 12.5 and
    // gives 12, 3 of 8 is 37.5 and gives 38. The result is not clamped, so a part above the whole
    // exceeds 100.
    return int(std::nearbyint(double(part) * 100.0 / double(whole)));
}

QString MSecToTimeText(uint32_t ms) {
    uint32_t s = ms / 1000;
    if (s < 60) return Format(u"%-2d秒", {s});
    uint32_t m = ms / 60000;
    if (s < 3600) return Format(u"%-2d分钟", {m});
    uint32_t h = ms / 3600000;
    // All units are truncated, not rounded. 3660000 ms gives h = 1 and m = 61, so 61 % 60 leaves 1
    // minute beside the hour; 3659000 ms has m = 60 and shows the hour alone.
    if (m % 60 != 0) return Format(u"%-2d小时%2d分钟", {h, m % 60});
    return Format(u"%-2d小时", {h});
}

int MarqueePercent(uint32_t elapsedMs, int cycleSec) {
    if (cycleSec <= 0) return 0;
    uint32_t cycle = uint32_t(cycleSec) * 1000u;
    // The remainder restarts the crossing each cycle: 5000 ms in a 4 s cycle leaves 1000 of 4000,
    // which is 25.
    return RoundPercent(elapsedMs % cycle, cycle);
}

void ProcessOneMessage() {
    if (!QCoreApplication::instance()) return;
    // Must be constructed before the events are dispatched, so that their handlers find IsActive
    // true.
    TProgressPump pump;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TProgressPump::TProgressPump() {
    ++GPumpDepth;
}

TProgressPump::~TProgressPump() {
    --GPumpDepth;
}

bool TProgressPump::IsActive() {
    return GPumpDepth > 0;
}

void TTickTriger::Init(uint32_t intervalMs) {
    // Both start from one reading, but only FTick moves with a trigger; ElapsedMS therefore keeps
    // counting from Init.
    FInitTick = FTick = GetTickCount();
    Finterval = intervalMs;
}

bool TTickTriger::Triggered() {
    uint32_t now = GetTickCount();
    // The unsigned difference survives the wrap of the tick counter: from 4294967290 to 20 it is
    // 26.
    if (uint32_t(now - FTick) <= Finterval) return false;
    // The next interval starts now, not at the missed deadline, so a late call brings one trigger
    // and no burst.
    FTick = now;
    return true;
}

uint32_t TTickTriger::ElapsedMS() const {
    return GetTickCount() - FInitTick;
}

void TTimeTriger::Init(uint32_t intervalMs) {
    TTickTriger::Init(intervalMs);
    FTrigCnt = 0;
}

bool TTimeTriger::Triggered() {
    if (!TTickTriger::Triggered()) return false;
    ++FTrigCnt;
    return true;
}

void TTimeTriger::ElapsedSecMs(uint32_t& sec, uint32_t& ms) const {
    uint32_t elapsed = ElapsedMS();
    sec = elapsed / 1000;
    ms = elapsed % 1000;
}

QString TProgressPostion::Text(const QString& prefix) const {
    return Format(u"%s %d/%d", {prefix, Postion, Max});
}

QRect TProgressDrawer::BarRect(const QRect& rect) const {
    int span = std::max(0, rect.width() - 2);
    int left = 0;
    int right;
    if (bMarquee) {
        // The right edge follows the time and the block trails it by a third of the width, at most
        // 160 pixels. For a width of 302 at 2000 ms, span is 300, right 150 and left 50. Percent
        // plays no part here.
        right = MulDiv(span, MarqueePercent(tickCnt, 4), 100);
        left = std::max(0, right - std::min(160, rect.width() / 3));
    } else {
        // The clamp absorbs a Percent outside 0 to 100 and the -1 that MulDiv answers on overflow.
        right = std::clamp(MulDiv(span, Percent, 100), 0, span);
    }
    return QRect(rect.left() + left, rect.top(), right - left, rect.height());
}

void TProgressDrawer::Draw(const QRect& rect, QPainter& canvas, int flags) const {
    const QPalette palette = QGuiApplication::palette();
    // Pen and brush are changed below; save and restore give the caller its painter state back.
    // Later steps paint over earlier ones, so the text comes last.
    canvas.save();
    canvas.fillRect(rect, palette.color(QPalette::Button));

    QRect bar = BarRect(rect);
    if (bar.width() > 0) {
        QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
        gradient.setColorAt(0, BarLight);
        gradient.setColorAt(1, BarDark);
        canvas.fillRect(bar, gradient);
    }
    // A task begun with one step already stands at 100, so the thin bar shows only for an
    // outermost task with steps left.
    if ((flags & dfStepBar) && StepPercent < 100) {
        int width = std::clamp(MulDiv(std::max(0, rect.width() - 2), StepPercent, 100), 0, rect.width());
        canvas.fillRect(QRect(rect.left(), rect.top(), width, 3), BarDark);
    }
    if (flags & dfFrame) {
        canvas.setPen(palette.color((flags & dfActiveBorder) ? QPalette::Highlight : QPalette::Shadow));
        canvas.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past the rectangle's right and bottom, so the size
        // is reduced to keep the frame inside rect.
        canvas.drawRoundedRect(rect.adjusted(0, 0, -1, -1), 3, 3);
    }
    canvas.setPen(palette.color(QPalette::ButtonText));
    QString text = (flags & dfTaskName) ? TaskName + u'\t' + Info : Info;
    canvas.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextExpandTabs, text);
    canvas.restore();
}

void TProgressDrawer::DrawToBitmap(int width, int height, int flags, QImage& bitmap) const {
    // A QImage without width or height is null and cannot be painted on, hence at least one pixel
    // each way.
    bitmap = QImage(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&bitmap);
    Draw(bitmap.rect(), canvas, flags);
}

int TCustomPTaskCB::BeginStepTask(const QString& name, int stepCount) {
    if (FTaskList.empty()) BeginDisplay();
    // StepIndex starts at 1, the step now running, so a task of four steps shows 25 during its
    // first.
    FTaskList.push_back(TTaskInfo{name, GetTickCount(), stepCount, 1});
    TaskBegun();
    return S_OK;
}

int TCustomPTaskCB::ShowPosition(const QString& text, uint32_t elapsedMs, int percent) {
    return Show(text, elapsedMs, percent, false);
}

int TCustomPTaskCB::ShowMarquee(const QString& text, uint32_t elapsedMs) {
    return Show(text, elapsedMs, MarqueePercent(elapsedMs, 4), true);
}

int TCustomPTaskCB::ShowText(const QString& text) {
    // back() on an empty vector is undefined, so this test cannot be left to Show.
    if (FTaskList.empty()) return S_FALSE;
    return ShowMarquee(text, GetTickCount() - FTaskList.back().StartTick);
}

void TCustomPTaskCB::EndTask() {
    if (FTaskList.empty()) return;
    FTaskList.pop_back();
    // The finished task counts as one step of its parent: a parent of three steps goes from 33 to
    // 67 when its first child ends.
    if (!FTaskList.empty())
        ++FTaskList.back().StepIndex;
    else
        EndDisplay();
}

int TCustomPTaskCB::Show(const QString& text, uint32_t elapsedMs, int percent, bool marquee) {
    if (FTaskList.empty()) return S_FALSE;
    TProgressDrawer drawer;
    QStringList names;
    for (const TTaskInfo& task : FTaskList)
        names << task.TaskName;
    drawer.TaskName = names.join(u'|');
    drawer.Info = text;
    // The step bar follows the outermost task, while the names list the whole stack from outermost
    // to innermost.
    drawer.StepPercent = FTaskList.front().Percent();
    drawer.Percent = percent;
    drawer.tickCnt = elapsedMs;
    drawer.bMarquee = marquee;
    Display(drawer);
    return S_OK;
}

} // namespace kv
