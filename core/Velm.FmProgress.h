// The progress window: a small borderless, translucent window with the task names, the
// bar, the remaining-time estimate and the stop button. The window callback owns its use;
// the window only draws what it is given and records that the user pressed stop.
#pragma once

#include "core/velm.Progress.types.h"

#include <QDialog>
#include <QEvent>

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

private:
    void ShowDrawer();

    bool FStoped = false;
};

} // namespace kv
