// The progress callback that shows a progress window while a task is open and keeps the
// user's input away from every other window of the program meanwhile. Windows come from a
// process-wide pool of idle progress windows and go back to it; they are never freed before
// the application quits.
#pragma once

#include "core/velm.Progress.types.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace kv {

class TFmProgress;

// Invariants:
//  1. While a task is open the callback holds one progress window, taken from the pool, and
//     every other window that was visible and enabled at the first BeginStepTask is disabled.
//  2. While a modal dialog runs, the progress window belongs to the topmost one (it is the
//     window's parent), so the dialog's modality does not keep the user from its stop; the
//     progress window itself stays enabled.
//  3. When the last task ends (or the callback dies with tasks open) exactly those windows
//     are enabled again, each with the focus on the control that had it before, and the
//     progress window is hidden, belongs to no dialog, and is returned to the pool.
class TWindowPTaskCB : public TCustomPTaskCB {
public:
    TWindowPTaskCB() = default;
    ~TWindowPTaskCB() override;

    // The window's stop flag; false while no window is held.
    bool QueryStoped() override;
    TFmProgress* Window() const; // null while no task is open

protected:
    void BeginDisplay() override;
    void TaskBegun() override;
    void Display(const TProgressDrawer& drawer) override;
    void EndDisplay() override;

private:
    QPointer<TFmProgress> fmp;
    struct TDisabledWindow {
        QPointer<QWidget> Window;
        QPointer<QWidget> Focus; // the window's focused control; disabling the window drops it
    };
    std::vector<TDisabledWindow> WindowList; // the windows this callback disabled
};

} // namespace kv
