// Drawing progress into an image laid over the owner's control.
#include "core/Velm.PTaskCB.Ctrl.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

namespace kv {

TCtrlPTaskCB::TCtrlPTaskCB(QWidget* parentControl, TStopedFun stopedFun)
    : FParentControl(parentControl), FStopedFun(std::move(stopedFun)) {}

TCtrlPTaskCB::~TCtrlPTaskCB() {
    // Inside a destructor the virtual call resolves to this class's EndDisplay, which removes an
    // image left by a task still open.
    EndDisplay();
}

void TCtrlPTaskCB::BeginDisplay() {
    if (!FParentControl) return;
    fmp = new QLabel(FParentControl);
    fmp->setGeometry(FParentControl->rect());
    fmp->show();
}

void TCtrlPTaskCB::Display(const TProgressDrawer& drawer) {
    if (fmp && FParentControl) {
        fmp->setGeometry(FParentControl->rect()); // follows the control's size
        QImage bitmap;
        drawer.DrawToBitmap(
            fmp->width(), fmp->height(),
            TProgressDrawer::dfTaskName | TProgressDrawer::dfFrame | TProgressDrawer::dfActiveBorder, bitmap);
        fmp->setPixmap(QPixmap::fromImage(bitmap));
        // Paints at once instead of waiting for the event loop, to which a long operation may not
        // return for a while.
        fmp->repaint();
    }
    ProcessOneMessage();
}

void TCtrlPTaskCB::EndDisplay() {
    // A label that died with its control, or was deleted before, reads as null here, so calling
    // this twice does nothing.
    delete fmp.data();
}

} // namespace kv
