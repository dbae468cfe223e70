// Small records of progress reporting: task entries, time triggers, positions, the drawer
// of a progress bar, the click guard, the elapsed-time text, the message pump of long
// operations and TCustomPTaskCB, the task stack shared by the progress callbacks.
// Drawing happens on the user-interface thread only; the records hold no widget.
#pragma once

#include "core/uBaseClass.h"

#include <QString>

#include <cstdint>
#include <vector>

class QImage;
class QPainter;
class QRect;

namespace kv {

// a × b / c in 64 bits, rounded half away from zero; -1 when c is 0 or the result leaves 32 bits.
int MulDiv(int a, int b, int c);
// part × 100 / whole rounded half to even; 100 when whole ≤ 0.
int RoundPercent(int64_t part, int64_t whole);

// "59秒", "1 分钟", "1 小时", "1 小时 1分钟": whole seconds below a minute, then minutes,
// then hours with the minutes left over.
QString MSecToTimeText(uint32_t ms);
// Where a marquee block stands after elapsedMs when it crosses the bar once per cycleSec.
int MarqueePercent(uint32_t elapsedMs, int cycleSec);

// Dispatches the events waiting in the calling thread's queue and returns at once; does
// nothing without an application object. It runs inside a TProgressPump.
void ProcessOneMessage();

// Marks the calling thread as pumping messages on behalf of a running long operation for the
// scope's lifetime. Code reached from those messages is re-entrant to the long operation:
// the progress worker refuses to start a run there (see velm.ProgressWorker).
class TProgressPump {
public:
    TProgressPump();
    ~TProgressPump();
    TProgressPump(const TProgressPump&) = delete;
    TProgressPump& operator=(const TProgressPump&) = delete;
    static bool IsActive(); // on the calling thread
};

struct TTaskInfo {
    QString TaskName;
    uint32_t StartTick = 0;
    int32_t StepCount = 1;
    int32_t StepIndex = 1;
    int Percent() const { return RoundPercent(StepIndex, StepCount); }
};

// A time limit: Triggered answers true once more than the interval has passed since the
// start or the last trigger. Tick differences are taken modulo 2^32.
struct TTickTriger {
    uint32_t FInitTick = 0;
    uint32_t FTick = 0;
    uint32_t Finterval = 0;
    void Init(uint32_t intervalMs);
    bool Triggered();
    uint32_t ElapsedMS() const;
};

// A TTickTriger that counts its triggers and tells the elapsed time.
struct TTimeTriger : TTickTriger {
    int32_t FTrigCnt = 0;
    void Init(uint32_t intervalMs);
    bool Triggered();
    void ElapsedSecMs(uint32_t& sec, uint32_t& ms) const;
    QString ElapsedText() const { return MSecToTimeText(ElapsedMS()); }
};

struct TProgressPostion {
    int32_t Postion = 0;
    int32_t Max = 0;
    void SetValue(int32_t position, int32_t max) {
        Postion = position;
        Max = max;
    }
    int Percent() const { return RoundPercent(Postion, Max); } // 100 when Max ≤ 0
    QString Text(const QString& prefix) const;                 // "%s %d/%d"
};

// What a progress display shows, and how it draws it.
struct TProgressDrawer {
    enum TDrawFlag {
        dfTaskName = 1,     // text is TaskName, a tab and Info (else Info alone)
        dfFrame = 2,        // a rounded frame
        dfActiveBorder = 4, // the frame in the active-border colour
        dfStepBar = 8,      // a thin bar of StepPercent at the top
    };
    QString TaskName;
    QString Info;
    int32_t StepPercent = 0;
    int32_t Percent = 0;
    uint32_t tickCnt = 0; // elapsed ms
    bool bMarquee = false;

    // The bar's rectangle inside rect: a block crossing every 4 s for a marquee, else the
    // part of the width that Percent gives.
    QRect BarRect(const QRect& rect) const;
    void Draw(const QRect& rect, QPainter& canvas, int flags) const;
    // Sizes the bitmap and draws onto the whole of it.
    void DrawToBitmap(int width, int height, int flags, QImage& bitmap) const;
};

// Keeps a handler from running inside itself: TryEnter answers false while the flag is held.
struct TRunOneOnTime {
    bool FRuning = false;
    void Init() { FRuning = false; }
    bool TryEnter() {
        if (FRuning) return false;
        FRuning = true;
        return true;
    }
    void Leave() { FRuning = false; }
};

// The task stack of a progress callback. Subclasses show the drawer and answer QueryStoped.
// Invariants:
//  1. The display exists exactly while a task is open: BeginDisplay runs before the first
//     task is pushed, EndDisplay after the last one is popped.
//  2. Ending a task advances the step index of the task that becomes the innermost.
//  3. A display call with no open task shows nothing and answers S_FALSE.
class TCustomPTaskCB : public TLifeObject, public virtual IProgressTaskCallback {
public:
    int BeginTask(const QString& name) override { return BeginStepTask(name, 1); }
    int BeginStepTask(const QString& name, int stepCount) override;
    int ShowPosition(const QString& text, uint32_t elapsedMs, int percent) override;
    int ShowMarquee(const QString& text, uint32_t elapsedMs) override;
    int ShowText(const QString& text) override;
    bool IsReady() override { return true; }
    void EndTask() override;

    const std::vector<TTaskInfo>& TaskList() const { return FTaskList; }

protected:
    virtual void BeginDisplay() {}
    virtual void TaskBegun() {} // after every push
    virtual void Display(const TProgressDrawer& drawer) = 0;
    virtual void EndDisplay() {}

private:
    int Show(const QString& text, uint32_t elapsedMs, int percent, bool marquee);

    std::vector<TTaskInfo> FTaskList;
};

} // namespace kv
