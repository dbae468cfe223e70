// The progress callback that draws into a control of a page or dialog: an image laid over
// the control's whole client area while a task is open. The stop question goes to a function
// of the owner. The image is the callback's; the control stays its owner's.
#pragma once

#include "core/velm.Progress.types.h"

#include <QPointer>

#include <functional>

class QLabel;
class QWidget;

namespace kv {

class TCtrlPTaskCB : public TCustomPTaskCB {
public:
    using TStopedFun = std::function<bool()>;
    // An empty stop function never stops.
    TCtrlPTaskCB(QWidget* parentControl, TStopedFun stopedFun);
    ~TCtrlPTaskCB() override;

    bool QueryStoped() override { return FStopedFun && FStopedFun(); }
    QLabel* Image() const { return fmp; } // null while no task is open

protected:
    void BeginDisplay() override;
    void Display(const TProgressDrawer& drawer) override;
    void EndDisplay() override;

private:
    QPointer<QWidget> FParentControl;
    TStopedFun FStopedFun;
    QPointer<QLabel> fmp;
};

} // namespace kv
