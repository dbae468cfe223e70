// The map chart page: loading a list onto the current level, the wheel between levels, the
// click that opens a part's rows, and the page's registration with the view-page factory.
#include "chinamap/Velm.ViewPage.MapChart.Frm.h"

#include "Core.UI/uRgnControl.h"
#include "chinamap/Velm.MapEngine.China.h"
#include "core/UIService.h"
#include "elements/Sql.MapViewElement.h"
#include "views/Velm.ViewPage.Factory.h"

#include <QPointer>
#include <QVBoxLayout>

namespace kv {

// Sets up the map page and keeps its one piece of state, FMapSet, which the parts' colour, hint
// and link functions read through the page at each call. SetNavtiveElement drops the set and
// builds the province map if the control has no engine yet; LoadData then groups the rows by the
// control's current parts and puts a new set in place. A change of engine asks the view window to
// show its current list again, so that the rows can be grouped by the new parts. A click hands the
// element under the cursor to the window.
TFrmViewPage_MapChart::TFrmViewPage_MapChart(QWidget* AOwner, IViewWindow* ViewWindow) :
    TViewPageFrame(AOwner, ViewWindow), PlMap(new QFrame(this)), RgnMap(new TRgnControl(PlMap)) {
    setObjectName(u"FrmViewPage_MapChart"_qs);
    PlMap->setObjectName(u"PlMap"_qs);
    PlMap->setFrameShape(QFrame::NoFrame);
    PlMap->setAutoFillBackground(true);
    PlMap->setBackgroundRole(QPalette::Base);
    RgnMap->setObjectName(u"RgnMap"_qs);
    RgnMap->SetZoomByWheel(true);
    QPalette palette = RgnMap->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    RgnMap->setPalette(palette);
    auto* layout = new QVBoxLayout(PlMap);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RgnMap);
    SetMainControl(PlMap);
    connect(RgnMap, &TRgnHost::OnClick, this, [this] { RgnMapClick(); });
    connect(RgnMap, &TRgnControl::OnEngineChange, this, Guarded([this] {
                if (this->ViewWindow()) this->ViewWindow()->ViewCurrent();
            }));
}

void TFrmViewPage_MapChart::Clear() {
    // The engine stays, so the level shown is kept while its parts fall back to white.
    FMapSet = nullptr;
    RgnMap->update();
}

void TFrmViewPage_MapChart::SetNavtiveElement(IInterface*) {
    FMapSet = nullptr;
    if (!RgnMap->MapEngine()) Init_CnMap();
    RgnMap->update();
}

void TFrmViewPage_MapChart::Init_CnMap() {
    // The parts ask the page's current map set at every call; the page outlives its parts.
    QPointer<TFrmViewPage_MapChart> page(this);
    TCnMapBuilder builder;
    // The QPointer is copied into each function and turns null when the page is destroyed, so a
    // null page and a missing set end alike: white, an empty hint, no link.
    builder.GetColor = [page](IRgnPart* part) {
        return page && page->FMapSet ? page->FMapSet->GetColor(part) : clWhite;
    };
    builder.GetHint = [page](IRgnPart* part) {
        return page && page->FMapSet ? page->FMapSet->GetHint(part) : QString();
    };
    builder.GetLinkElement = [page](IRgnPart* part) {
        return page && page->FMapSet ? page->FMapSet->GetLinkElement(part) : Ref<IInterface>();
    };
    RgnMap->SetMapEngine(builder.Build_Map_China_ByProvince());
}

HRESULT TFrmViewPage_MapChart::LoadData(const Variant& Data, IProgressTaskCallback* Callback) {
    const Ref<ICellSet> cells = Data.AsInterface<ICellSet>();
    if (!cells) return S_FALSE;
    // InitBy reads RgnMap->Rgns, so an engine must be in place before the rows are grouped.
    if (!RgnMap->MapEngine()) Init_CnMap();
    const Ref<IInterfaceList> rows = cells->Get_Elements();
    TMapSetBuilder builder;
    builder.InitBy(rows.get(), RgnMap->Rgns, Callback);
    // The old set is replaced after InitBy has run, so an exception there leaves the earlier set
    // showing.
    FMapSet = builder.NewMapset(cells);
    RgnMap->update();
    return S_OK;
}

bool TFrmViewPage_MapChart::QueryCmdEnabled(const TGUID& Cmd) {
    return Cmd == CmdCopy || Cmd == CmdRefresh;
}

HRESULT TFrmViewPage_MapChart::ExecuteCmd(const TGUID& Cmd) {
    if (Cmd == CmdCopy) {
        RgnMap->CopyToCLipBoard();
        return S_FALSE;
    }
    if (Cmd == CmdRefresh) {
        // Refresh repaints from the set already held; the rows are not read again.
        RgnMap->update();
        return S_OK;
    }
    return S_FALSE;
}

void TFrmViewPage_MapChart::RgnMapClick() {
    if (RgnMap->MovedAfterMouseDown() || RgnMap->isBlank()) return;
    RunGuarded([this] {
        const QPoint at = RgnMap->HitTest();
        const int status = RgnMap->Query_paStatus_ByPt(at);
        // A province reports 2 and passes; Taiwan reports 0 and ends here, before the window is
        // asked.
        if (status < 2 || status > 4) return;
        const Ref<IInterface> element = RgnMap->Query_Element_ByPt(at);
        // The element may be null, as on a click before the first load, and is passed on all the
        // same.
        if (ViewWindow()) ViewWindow()->TouchUnknown(element.get());
    });
}

void RegisterChinaMap() {
    RegisterViewPageCreator(9, [](QWidget* AOwner, IViewWindow* ViewWindow) {
        return Ref<IViewPage>(new TFrmViewPage_MapChart(AOwner, ViewWindow));
    });
    RegisterMapView();
}

} // namespace kv
