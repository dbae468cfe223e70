// The main window's status bar: its five panels (0 hints, status text and progress; 1 the user
// or the connection's state; 2 the summary; 3 the best column width; 4 the business date) with
// their icons, and the progress of the window's long operations, nested, shown in panel 0 with
// the stop flag that the window's stop command sets.
#pragma once

#include "core/uBaseClass.h"
#include "core/uinterface.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QStatusBar;

namespace kv {

class TImageList;

// Invariants:
//  1. A task runs exactly while the task list is not empty; the innermost task is the last.
//  2. Panel 0 shows hints only while no task runs.
class TFmMainStatusBar : public QObject, public TUncountedObject, public virtual IProgressTaskCallback {
public:
    // Adds the panels to Bar. TasksChanged runs after a task begins or ends; DoubleClicked gets
    // the panel of a double click on panel 1, 3 or 4.
    TFmMainStatusBar(QStatusBar* Bar, std::function<void()> TasksChanged,
                     std::function<void(int)> DoubleClicked);
    ~TFmMainStatusBar() override;

    QLabel* Panel(int Index) const { return FPanels[size_t(Index)]; }
    // The index in the status icons of the icon a panel shows; -1 for none.
    int Icon(int Panel) const { return FPanelIcon[size_t(Panel)]; }
    void SetIcon(int Panel, int Index);
    // The status icons: 0 connected, 2 not logged in, 3 connection lost, 4 and 5 the best
    // column width active and inactive.
    TImageList* Images() const { return FImages.get(); }
    // A hint of a command in panel 0, the long part after its first "|"; nothing while a task
    // runs.
    void ShowHint(const QString& Tip);

    // IProgressTaskCallback
    int BeginTask(const QString& name) override { return BeginStepTask(name, 1); }
    int BeginStepTask(const QString& name, int stepCount) override;
    int ShowPosition(const QString& text, uint32_t elapsedMs, int percent) override;
    int ShowMarquee(const QString& text, uint32_t elapsedMs) override;
    int ShowText(const QString& text) override;
    bool QueryStoped() override { return FStoped; }
    bool IsReady() override { return true; }
    void EndTask() override;
    // Asks the running tasks to stop; at rest the flag stays set.
    void Stop() { FStoped = true; }
    bool Running() const { return !FTaskList.empty(); }
    // All running task names, outermost first, joined by "|".
    QString TaskNames() const;
    int TaskStepIndex() const { return FTaskList.empty() ? 0 : FTaskList.back().StepIndex; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TTaskInfo {
        QString TaskName;
        qint64 StartTick;
        int StepCount;
        int StepIndex;
    };
    void RepaintProgress(const QString& Info, uint32_t ElapsedMs, int Percent, bool Marquee);

    std::function<void()> FTasksChanged;
    std::function<void(int)> FDoubleClicked;
    std::unique_ptr<TImageList> FImages;
    QLabel* FPanels[5] = {};
    int FPanelIcon[5] = {-1, -1, -1, -1, -1};
    std::vector<TTaskInfo> FTaskList;
    bool FStoped = true;
};

} // namespace kv
