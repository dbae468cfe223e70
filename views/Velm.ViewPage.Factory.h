// The view-page factory: one page class per view kind. This library makes the HTML (0), cell
// view (1), grid (2), web (3), bar chart (5), pie (6), relation-diagram (7), pivot (10) and
// attachment picture (11) pages; a library above it that brings the page of another kind
// registers a creator for that kind at start-up. A kind without a page (4, 8, any unknown
// code, or a kind whose creator is not registered) yields no page.
#pragma once

#include "core/uBaseClass.h"
#include "views/Velm.ViewPage.def.h"

#include <functional>

namespace kv {

// Makes the page of one kind, owned by AOwner, with ViewWindow stored as its window.
using TViewPageCreator = std::function<Ref<IViewPage>(QWidget* AOwner, IViewWindow* ViewWindow)>;

// Registers (or, with an empty creator, removes) the creator of a view kind; answers the one
// registered before. The kinds this library makes cannot be replaced.
TViewPageCreator RegisterViewPageCreator(int ViewBy, TViewPageCreator Creator);

class TViewPageFactory : public TLifeObject, public virtual IViewPageFactory {
public:
    Ref<IViewPage> CreateViewPage(QWidget* AOwner, IViewWindow* ViewWindow, int ViewBy) override;
};

} // namespace kv
