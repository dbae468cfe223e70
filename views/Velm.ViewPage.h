// What every view page shares: the frame that holds the page's main control, the window that
// hosts it, the click guard, docking into the window, the link-cell rule of the list pages,
// opening an element on the window's route and the element context menu.
//
// Design:
//  1. The click guard (SmartBarRunCtr) is held while a click, double click or link is handled,
//     so a modal loop started by the handler cannot run the handler again; DockTo clears it.
//  2. A link cell: style bit ecsHref (0x8000) with a view element as target only navigates;
//     otherwise bit ecsButton (0x0200) with an action runs it, and a result of 0 refreshes
//     the window's view.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "core/uBaseClass.h"
#include "core/velm.Progress.types.h"
#include "views/Velm.ViewPage.def.h"

#include <QFrame>

#include <functional>

class QMenu;

namespace kv {

class TViewPageFrame : public QFrame, public TUncountedObject, public virtual IViewPage, public virtual ICmdTarget {
    Q_OBJECT
public:
    TViewPageFrame(QWidget* AOwner, IViewWindow* ViewWindow);
    ~TViewPageFrame() override;

    // IViewPage, the shared part.
    bool Focused() override;
    bool IsBusy() override { return SmartBarRunCtr.FRuning; }
    bool DockTo(QWidget* Parent) override;
    bool Deactivate() override { return true; }

    IViewWindow* ViewWindow() const { return FViewWindow.get(); }
    QWidget* MainControl() const { return FMainControl; }
    // The connected account book of the hosting window; null when the window has none.
    Ref<IVelmAccountBookElement> ActiveAccountBook() const;
    // The window's program; without one, the process's program object.
    Ref<IProgram> WindowProgram() const;

    TRunOneOnTime SmartBarRunCtr;
    QMenu* PpmVIewElement;

protected:
    // Places the control into the frame, filling it.
    void SetMainControl(QWidget* Control);
    // Runs Handler under the click guard (errors shown by the error box); false, with nothing
    // run, when the guard is held. The variant of Guarded for a page's click, double click and
    // link handlers; which guard to use when is in HACKING.md ("Errors").
    bool RunGuarded(const std::function<void()>& Handler);
    // The window's route goes to Element; false when there is no window or route.
    bool GoTo(IInterface* Element);
    // The link-cell rule (header comment, design 2) for a link found under the mouse.
    void OpenLinkCell(const Ref<IInterface>& Target, uint32_t Style);
    // Empties PpmVIewElement and fills it with the items that the route's current element
    // offers for HTML pages; false when it offers none.
    bool InitElementMenu();
    Ref<IProgressTaskCallback> WindowCallback() const;

private:
    Ref<IViewWindow> FViewWindow;
    QWidget* FMainControl = nullptr;
};

} // namespace kv
