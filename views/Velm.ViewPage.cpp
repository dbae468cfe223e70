// The view-page frame: the main control, docking, the click guard, the link-cell rule, going
// to an element and the element context menu.
#include "views/Velm.ViewPage.h"

#include "Core.UI/Velm.ActionEvent.h"
#include "core/UIService.h"
#include "core/Velm.Prog.h"
#include "core/velm.ECS.h"
#include "core/velm.HoldMenu.h"
#include "views/Velm.ViewParams.h"

#include <QLayout>
#include <QMenu>
#include <QVBoxLayout>

namespace kv {

// Gives the view pages their common frame: one main control filling the layout, a click guard, and
// ways to reach the hosting window's route, account book, program and progress display. A derived
// page calls SetMainControl once its control exists and wraps its link handlers in RunGuarded.
// GoTo pushes an element on the window's route, and OpenLinkCell builds on it.
TViewPageFrame::TViewPageFrame(QWidget* AOwner, IViewWindow* ViewWindow)
    : QFrame(AOwner), PpmVIewElement(new QMenu(this)), FViewWindow(ViewWindow) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

TViewPageFrame::~TViewPageFrame() = default;

void TViewPageFrame::SetMainControl(QWidget* Control) {
    FMainControl = Control;
    layout()->addWidget(Control);
}

bool TViewPageFrame::Focused() {
    return FMainControl && FMainControl->hasFocus();
}

bool TViewPageFrame::DockTo(QWidget* Parent) {
    // Comes before the test of Parent, so DockTo(nullptr) still frees the guard.
    SmartBarRunCtr.Init();
    if (!Parent) return true;
    if (!Parent->layout()) {
        auto* layout = new QVBoxLayout(Parent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    // Every other child leaves the host's layout and is hidden; its owner keeps it.
    for (QWidget* child : Parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == this) continue;
        Parent->layout()->removeWidget(child);
        child->hide();
    }
    // Setting a parent hides a widget in Qt, hence the show() below; skipping it when the parent
    // is unchanged avoids a needless hide.
    if (parentWidget() != Parent) setParent(Parent);
    if (Parent->layout()->indexOf(this) < 0) Parent->layout()->addWidget(this);
    show();
    return true;
}

Ref<IVelmAccountBookElement> TViewPageFrame::ActiveAccountBook() const {
    const Ref<IAccountBookWindow> window = Supports<IAccountBookWindow>(FViewWindow.get());
    return window ? Supports<IVelmAccountBookElement>(window->Get_ActiveAccountBookElement().get())
                  : Ref<IVelmAccountBookElement>();
}

bool TViewPageFrame::RunGuarded(const std::function<void()>& Handler) {
    if (!SmartBarRunCtr.TryEnter()) return false;
    // The destructor frees the guard however this scope is left; a guard left held would block
    // later clicks until the next DockTo.
    struct TLeave {
        TRunOneOnTime& Guard;
        ~TLeave() { Guard.Leave(); }
    } leave{SmartBarRunCtr};
    Guard(Handler);
    // True says that the handler was run, not that it succeeded.
    return true;
}

bool TViewPageFrame::GoTo(IInterface* Element) {
    const Ref<IRoute> route = FViewWindow ? FViewWindow->Get_Route() : Ref<IRoute>();
    if (!route || !Element) return false;
    route->Push(Ref<IInterface>(Element));
    return true;
}

void TViewPageFrame::OpenLinkCell(const Ref<IInterface>& Target, uint32_t Style) {
    // A link whose target is not a view element falls through to the button test. With both bits
    // set (0x8200) a view element is opened, while a target that is just an action is run.
    if ((Style & ecsHref) && Supports<IViewElement>(Target.get())) {
        GoTo(Target.get());
        return;
    }
    if (Style & ecsButton)
        if (const Ref<IActionEvent> action = Supports<IActionEvent>(Target.get()))
            if (action->DoAction() == S_OK && FViewWindow) FViewWindow->RefreshView();
}

bool TViewPageFrame::InitElementMenu() {
    const Ref<IRoute> route = FViewWindow ? FViewWindow->Get_Route() : Ref<IRoute>();
    const Ref<IContextMenuAble> able = Supports<IContextMenuAble>(route ? route->Current().get() : nullptr);
    QList<QAction*> items;
    if (able && able->InitContextMenu(items, IHtmlAble::InterfaceIID) != S_OK) {
        // Items may have been added before the call answered something else; they are deleted here
        // so that no partial menu is shown.
        qDeleteAll(items);
        items.clear();
    }
    // Done for an empty list too, so the items of the element shown before do not linger.
    RefillMenu(PpmVIewElement, items);
    return HasOfferedItems(items);
}

Ref<IProgressTaskCallback> TViewPageFrame::WindowCallback() const {
    return FViewWindow ? FViewWindow->Get_ProgressTaskCallback() : Ref<IProgressTaskCallback>();
}

Ref<IProgram> TViewPageFrame::WindowProgram() const {
    Ref<IProgram> program = FViewWindow ? FViewWindow->Get_OwnerProgram() : Ref<IProgram>();
    return program ? program : Ref<IProgram>(GetProgram());
}

} // namespace kv
