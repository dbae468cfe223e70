// The progress window: a small borderless, translucent window with the task names, the
// bar, the remaining-time estimate and the stop button. The window callback owns its use;
// the window only draws what it is given and records that the user pressed stop. Shown, it
// takes the keyboard focus (on its stop, so that Alt+T works at once, also over a modal
// dialog); hidden, it gives the focus back to the control and window that had it.
#pragma once

#include "core/velm.Progress.types.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>

class QLabel;
class QToolButton;

namespace kv {

class TFmProgress : public QDialog {
    Q_OBJECT
public:
    // Posted to the window after its drawer changed; the window shows the drawer then.
    static constexpr QEvent::Type WM_SHOWPROGRESS = QEvent::Type(QEvent::User + 2);

    explicit TFmProgress(QWidget* parent = nullptr);

    TProgressDrawer ADrawer;
    bool bViewed = false; // ADrawer holds something to show

    bool GetStoped() const { return FStoped; }
    void SetStoped(bool value) { FStoped = value; }
    // Opacity as 0..255.
    int AlphaBlendValue() const;
    void SetAlphaBlendValue(int value);

    QLabel* LTaskName;
    QLabel* Image1;
    QLabel* LTime;
    QToolButton* Estop;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void ShowDrawer();

    bool FStoped = false;
    // Where the keyboard focus was when the window showed: the active window and its control
    // (none when the window callback disabled that window and so took the focus from it).
    QPointer<QWidget> FActiveBefore;
    QPointer<QWidget> FFocusBefore;
};

} // namespace kv
