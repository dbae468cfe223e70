// The navigator bar.
#include "workspace/Velm.TaskBar.Navagator.h"

#include "core/velm.MsgBox.h"
#include "workspace/Velm.TaskBar.Navagator.Frm.h"
#include "workspace/uFolderView.h"

namespace kv {

// Presents the navigator frame as a task bar: it owns the frame, lends the frame's tree to a page
// of the panel and forwards locating and disconnecting.
TTaskBar_Navagator::TTaskBar_Navagator(int Index, IInterface* Window)
    : TTaskBar(Index, u"导航"_qs), FFrame(std::make_unique<TFrmTaskPanel_Navagator>()) {
    FFrame->SetAccountBookWindow(Window);
}

TTaskBar_Navagator::~TTaskBar_Navagator() = default;

HRESULT TTaskBar_Navagator::LocateCurrent() {
    FFrame->LocTVSeleted();
    return 0;
}

bool TTaskBar_Navagator::ShowIn(QWidget* Parent) {
    // A tree already in Parent is left as built. Otherwise init_Bar goes first, because
    // LocTVSeleted searches the nodes it makes.
    if (FFrame->TViewByNavigator->parentWidget() != Parent) {
        ShowOnlyChild(Parent, FFrame->TViewByNavigator);
        FFrame->init_Bar();
        FFrame->LocTVSeleted();
    }
    return true;
}

HRESULT TTaskBar_Navagator::DisConnect() {
    return FFrame->disConnectUI();
}

} // namespace kv
