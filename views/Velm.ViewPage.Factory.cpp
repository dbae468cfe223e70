// The view-page factory: the creators registered by view kind and the pages this library makes.
#include "views/Velm.ViewPage.Factory.h"

#include "views/Velm.GridView.h"
#include "views/Velm.ViewPage.AnnexImage.Frm.h"
#include "views/Velm.ViewPage.CellView.Frm.h"
#include "views/Velm.ViewPage.Chart.Frm.h"
#include "views/Velm.ViewPage.Clue.Frm.h"
#include "views/Velm.ViewPage.GridView.Frm.h"
#include "views/Velm.ViewPage.Html.Frm.h"
#include "views/Velm.ViewPage.Pivot.Frm.h"
#include "views/Velm.ViewPage.WebPage.Frm.h"
#include "views/uCellView.h"

#include <QMap>

namespace kv {
namespace {

// Builds the page for a view kind, from a switch for the built-in kinds and from a map of
// registered creators for the rest. The map is a function-local static, so it exists even when a
// registration runs during static initialisation. Registration turns built-in kinds away, because
// the switch would never reach a creator stored for them. Cell, grid and pivot pages also get the
// window passed to their inner view before they are handed out.
QMap<int, TViewPageCreator>& Creators() {
    static QMap<int, TViewPageCreator> creators;
    return creators;
}

// Must name the same kinds as the cases in CreateViewPage: a kind with a case there but left out
// here would accept a creator that is never called.
bool IsOwnKind(int ViewBy) {
    return ViewBy == vkHtml || ViewBy == vkCellView || ViewBy == vkGridView || ViewBy == vkChart ||
           ViewBy == vkPie || ViewBy == vkWebPage || ViewBy == vkClue || ViewBy == vkPivot || ViewBy == vkAnnexImage;
}

} // namespace

TViewPageCreator RegisterViewPageCreator(int ViewBy, TViewPageCreator Creator) {
    if (IsOwnKind(ViewBy)) return {};
    // Taking the old entry out first covers removal as well: with an empty Creator nothing is put
    // back.
    TViewPageCreator before = Creators().take(ViewBy);
    if (Creator) Creators().insert(ViewBy, std::move(Creator));
    return before;
}

Ref<IViewPage> TViewPageFactory::CreateViewPage(QWidget* AOwner, IViewWindow* ViewWindow, int ViewBy) {
    switch (ViewBy) {
    case vkHtml:
        return Ref<IViewPage>(new TFrmViewPage_Html(AOwner, ViewWindow));
    case vkCellView: {
        auto* page = new TFrmViewPage_CellView(AOwner, ViewWindow);
        page->LView->SetOwnerWindow(Ref<IViewWindow>(ViewWindow)); // also the window's program
        if (const Ref<IProgram> program = page->LView->OwnerProgram())
            page->LView->SetImageListManager(program->Get_ImageListManager());
        return Ref<IViewPage>(page);
    }
    case vkGridView: {
        auto* page = new TFrmViewPage_GridView(AOwner, ViewWindow);
        page->EGridView->SetOwnerWindow(Ref<IViewWindow>(ViewWindow));
        return Ref<IViewPage>(page);
    }
    case vkChart:
    case vkPie:
        return Ref<IViewPage>(new TFrmViewPage_Chart(AOwner, ViewWindow, ViewBy == vkPie));
    case vkWebPage:
        return Ref<IViewPage>(new TFrmViewPage_WebPage(AOwner, ViewWindow));
    case vkClue:
        return Ref<IViewPage>(new TFrmViewPage_Clue(AOwner, ViewWindow));
    case vkPivot: {
        auto* page = new TFrmViewPage_Pivot(AOwner, ViewWindow);
        page->EGridView->SetOwnerWindow(Ref<IViewWindow>(ViewWindow));
        return Ref<IViewPage>(static_cast<IViewPage*>(page));
    }
    case vkAnnexImage:
        return Ref<IViewPage>(new TFrmViewPage_AnnexImage(AOwner, ViewWindow));
    default: {
        // An unregistered kind yields an empty creator here, which becomes a null page.
        const TViewPageCreator creator = Creators().value(ViewBy);
        return creator ? creator(AOwner, ViewWindow) : Ref<IViewPage>();
    }
    }
}

} // namespace kv
