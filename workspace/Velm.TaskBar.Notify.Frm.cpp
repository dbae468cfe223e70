// The notice bar: its sheet, panel and view, and the links it hands to the main window.
#include "workspace/Velm.TaskBar.Notify.Frm.h"

#include "core/velm.Notify.h"
#include "workspace/Velm.NotifyView.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace kv {

// Shows the notice centre's cards on a panel that can be lent to the main window, and passes the
// link of a clicked card to the callback given with that window. FAccountBookWindow also marks the
// view as connected: SetAccountBookWindow connects it, and disConnectUI and the destructor
// disconnect only while it is set.
TFrmTaskPanel_Notify::TFrmTaskPanel_Notify(QWidget* parent)
    : QWidget(parent), PageControl1(new QTabWidget(this)), TabSheet1(new QWidget),
      PlNotify(new QWidget(TabSheet1)), NotifyView1(new TNotifyView(PlNotify)) {
    auto* frameLayout = new QVBoxLayout(this);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(PageControl1);
    PageControl1->addTab(TabSheet1, QStringLiteral("反馈"));
    auto* sheetLayout = new QVBoxLayout(TabSheet1);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    sheetLayout->addWidget(PlNotify);
    auto* panelLayout = new QVBoxLayout(PlNotify);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(NotifyView1);
    NotifyView1->OnItemClick = [this](QObject* Sender, int Index, const Ref<IInterface>& Link, int paStatus) {
        NotifyView1ItemClick(Sender, Index, Link, paStatus);
    };
}

void TFrmTaskPanel_Notify::SetAccountBookWindow(IInterface* Window, TTouchUnknown TouchUnknown) {
    if (!Window) {
        disConnectUI();
        return;
    }
    FAccountBookWindow = Window;
    FTouchUnknown = std::move(TouchUnknown);
    TNotifyCenter::ConnectView(NotifyView1); // the view gets every notice, newest first
}

TFrmTaskPanel_Notify::~TFrmTaskPanel_Notify() {
    // Unlike disConnectUI, this leaves the notices in the centre. It runs before the base class
    // deletes the child widgets.
    if (FAccountBookWindow) TNotifyCenter::DisconnectView();
}

int TFrmTaskPanel_Notify::disConnectUI() {
    // A second call finds no window and leaves the centre alone, but still puts the panel back.
    if (FAccountBookWindow) {
        TNotifyCenter::DisconnectView();
        TNotifyCenter::Clear(); // the notices belong to the login that ends
    }
    // Adding the panel to the sheet's layout also makes TabSheet1 its parent again.
    if (PlNotify->parentWidget() != TabSheet1) TabSheet1->layout()->addWidget(PlNotify);
    PlNotify->show();
    FAccountBookWindow = nullptr;
    FTouchUnknown = nullptr;
    return 0;
}

void TFrmTaskPanel_Notify::NotifyView1ItemClick(QObject*, int, const Ref<IInterface>& Link, int) {
    // A card without a link, or a click after disConnectUI, does nothing.
    if (Link && FAccountBookWindow && FTouchUnknown) FTouchUnknown(Link.get());
}

} // namespace kv
