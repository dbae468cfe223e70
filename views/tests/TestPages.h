// The host of the view-page tests: a main window with a route, an account book that the test
// chooses, and counters of what the pages ask of it; a notebook page to dock into; the
// factory's pages made and docked as the window makes them.
#pragma once

#include "views/Velm.ViewPage.Factory.h"
#include "views/tests/TestViews.h"

#include "Core.UI/tests/GridFixtures.h"
#include "accountbook/tests/TestAccountBook.h"

#include <QWidget>

namespace kv::test {

class TPageWindow : public TRecordingWindow, public virtual IAccountBookWindow {
public:
    Ref<IInterface> Book;
    int Refreshes = 0;
    int ViewCurrents = 0;
    QList<Ref<IInterface>> Touched;

    Ref<IInterface> Get_ActiveAccountBookElement() override { return Book; }
    void RefreshView() override { ++Refreshes; }
    int ViewCurrent() override {
        ++ViewCurrents;
        return 0;
    }
    int TouchUnknown(IInterface* Obj) override {
        Touched << Ref<IInterface>(Obj);
        return Obj ? 0 : 1;
    }
};

struct TPageFixture {
    TProgramScope Program;
    TCellsetHelpersScope Helpers;
    Ref<TPageWindow> Window = MakeRef<TPageWindow>();
    Ref<IViewPageFactory> Factory = MakeRef<TViewPageFactory>();
    std::unique_ptr<QWidget> Host = std::make_unique<QWidget>();

    QList<Ref<IInterface>> Pushed; // what went onto the window's route, in order

    TPageFixture() {
        TestApp();
        Host->resize(640, 360);
        Window->Route->SetOnCurrentChanged([this](IRoute* route) { Pushed << route->Current(); });
    }
    // The page of the kind, made by the factory and docked into the host.
    template <class P> P* Make(int ViewBy) {
        const Ref<IViewPage> page = Factory->CreateViewPage(Host.get(), Window.get(), ViewBy);
        if (!page) return nullptr;
        page->DockTo(Host.get());
        return dynamic_cast<P*>(page.get());
    }
};

} // namespace kv::test
