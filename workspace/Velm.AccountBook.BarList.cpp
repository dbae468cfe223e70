// The bar list of a login.
#include "workspace/Velm.AccountBook.BarList.h"

namespace kv {

// Gives the task bars their access to the main window and keeps the bars of a login. The helpers
// ask the window for the interface they need and do nothing, or answer null, when it is missing. A
// bar list is usable once its window has been set, since that call makes the bars.
void OpenInWindow(IInterface* Window, IInterface* Element) {
    Ref<IViewWindow> window = Supports<IViewWindow>(Window);
    if (!window || !Element) return;
    if (Ref<IRoute> route = window->Get_Route()) route->Push(Ref<IInterface>(Element));
}

Ref<IProgressTaskCallback> WindowProgress(IInterface* Window) {
    Ref<IViewWindow> window = Supports<IViewWindow>(Window);
    return window ? window->Get_ProgressTaskCallback() : Ref<IProgressTaskCallback>();
}

Ref<IVelmAccountBookElement> WindowAccountBook(IInterface* Window) {
    Ref<IAccountBookWindow> window = Supports<IAccountBookWindow>(Window);
    return window ? Supports<IVelmAccountBookElement>(window->Get_ActiveAccountBookElement())
                  : Ref<IVelmAccountBookElement>();
}

void TBarList::Set_AccountBookWindow(IInterface* Window) {
    // Stored first, because CreateTaskBars reads it through AccountBookWindow.
    FAccountBookWindow = Window;
    FTaskBars = CreateTaskBars();
}

int TBarList::DisConnectAll() {
    for (const Ref<ITaskBar>& bar : FTaskBars) bar->DisConnect();
    return 0;
}

Ref<ITaskBar> TBarList::Get_Item(int Index) {
    return Index >= 0 && Index < FTaskBars.size() ? FTaskBars[Index] : Ref<ITaskBar>();
}

} // namespace kv
