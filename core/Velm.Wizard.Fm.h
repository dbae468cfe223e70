// The wizard window: a welcome page drawn from the context's title and text, then the
// context's steps, each lending its panel to the step page. It runs the steps' work and never
// closes under it. The context decides the steps; the window decides only the buttons.
#pragma once

#include "core/Interface.h"
#include "core/uUIdef.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QTabWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace kv {

// States and moves (page 0 welcome, page 1 step):
//   page 0 --Next--> Start; page 1 with the step shown
//   page 1 --Next, a pending NextProc--> the proc runs; the step is shown again
//   page 1 --Next on the finished step--> a pending NextProc runs; closed with OK
//   page 1 --Back, a pending PriorProc--> the proc runs; the step is shown again
//   page 1 --Back, none--> page 0
//   any    --Cancel, confirmed--> the context's Cancel; closed with Cancel once no work runs
// Invariants:
//  1. A proc is taken out of its field before it runs: Next or Back starts it at most once.
//  2. While a proc runs, Next and Back are disabled and the window does not close.
//  3. Next is enabled on page 0 with a context, on page 1 with a pending NextProc or on the
//     finished step; Back on page 1 only.
//  4. A proc that raises shows its error and leaves the step as the context has it, asked
//     again for its procs; no automatic Next follows it.
//  5. The step panel is detached before the window closes, whichever way it closes.
class TFmWizard : public QDialog {
public:
    explicit TFmWizard(QWidget* parent = nullptr);
    ~TFmWizard() override;

    void Init(IWizContext* context);

    void AcNextExecute();
    void AcBackExecute();
    // The cancel question; on OK the context stops and the window closes (once no proc runs).
    void AcCancelExecute();
    bool IsWorking() const { return FWorking; }

    QStackedWidget* NbWizard;
    QLabel* LTitleWelCome;
    QLabel* LInfoWelCome;
    QLabel* LPageTitle;
    QWidget* plContentStep;
    QPushButton* BtBack;
    QPushButton* BtNext;
    QPushButton* BtCancel;

    Ref<IWizContext> WizContext;
    TWizProc PriorProc;
    TWizProc NextProc;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowStep();         // title, panel, procs and Next caption from the context
    bool RunProc(TWizProc proc); // true when it ran to its end
    // A cancel confirmed meanwhile closes the window; else the step shows again and, when
    // autoNext allows, Next is pressed by itself if the context asks for it.
    void AfterStep(bool autoNext);
    void CloseCancelled();
    void DetachStep();
    void UpdateButtons();

    bool FWorking = false;
    bool FCancelled = false;
    bool FStepAttached = false;
};

// The panels of a wizard context's steps, each parked on a tab sheet of its own while its
// step does not show. A context keeps one and lends the wizard window one panel at a time.
class TWizStepPages : public QTabWidget {
public:
    explicit TWizStepPages(QWidget* parent = nullptr);
    ~TWizStepPages() override;

    // A new empty panel on a new tab sheet; answers the panel.
    QWidget* AddPage(const QString& caption, const QString& panelName);
    QWidget* Panel(int index) const;
    // Every panel goes home, then panel `index` becomes the host's only child.
    void Attach(QWidget* host, int index);
    // Every panel goes home to its tab sheet.
    void DetachAll();

private:
    QList<QPointer<QWidget>> FPanels;
};

} // namespace kv
