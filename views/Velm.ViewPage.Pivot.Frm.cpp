// The pivot page: loading the analysis into the grid, and its own paper and printed pages.
#include "views/Velm.ViewPage.Pivot.Frm.h"

#include "core/SysUtils.h"
#include "core/Velm.Prog.h"
#include "views/Velm.GridView.h"
#include "views/Velm.Pivot.h"
#include "views/uFrmCellsetPrintLayer.h"

namespace kv {

// Analyses the rows of a list and shows the outcome in the grid inherited from the grid-view page.
// LoadData passes the source cellset through TPivotViewBuilder and puts the cellset it builds into
// EGridView, which ToWMF later turns into pages. SetNavtiveElement empties the grid, so it has to
// come before LoadData. PageSetup and ToWMF share FSetup, so the paper set in the dialog is the
// one printed on.
TFrmViewPage_Pivot::TFrmViewPage_Pivot(QWidget* AOwner, IViewWindow* ViewWindow) :
    TFrmViewPage_GridView(AOwner, ViewWindow) {
    setObjectName(u"FrmViewPage_Pivot"_qs);
}

void TFrmViewPage_Pivot::Clear() {
    FNavtiveElement = nullptr;
    EGridView->SetCellset(nullptr);
}

void TFrmViewPage_Pivot::SetNavtiveElement(IInterface* Element) {
    EGridView->SetCellset(nullptr);
    FNavtiveElement = Ref<IInterface>(Element);
    if (const Ref<IElement> element = Supports<IElement>(Element)) FCaption = element->Caption();
}

HRESULT TFrmViewPage_Pivot::LoadData(const Variant& Data, IProgressTaskCallback* Callback) {
    const Ref<ICellSet> source = Data.AsInterface<ICellSet>();
    if (!source) return S_FALSE;
    TPivotViewBuilder builder;
    builder.InitBy(source->Get_Elements().get(), Callback);
    const Ref<ICellSet> result = builder.BuildCellset(Ref<IInterface>(source));
    EGridView->SetCellset(result);
    EGridView->update();
    // The builder's result may be null; the status line then still reports 0 rows.
    const Ref<IInterfaceList> rows = result ? result->Get_Elements() : Ref<IInterfaceList>();
    if (ViewWindow()) ViewWindow()->ShowStatusSummary(Format(u"共 %0:d 条"_qs, {rows ? rows->Count() : 0}));
    return S_OK;
}

int TFrmViewPage_Pivot::PageSetup() {
    IProgram* program = GetProgram();
    return program ? program->PageSetupDialog(PrintPagedetail()) : E_NOTIMPL;
}

bool TFrmViewPage_Pivot::ToWMF(TWmfPages& Pages, IProgressTaskCallback* Callback) {
    // The grid's analysed cellset is printed, not the source list.
    return CellsetPagesToWMF({EGridView->Cellset(), FCaption, PrintPagedetail(), PrintLayerdetail(), FNavtiveElement},
                             Pages, Callback);
}

} // namespace kv
