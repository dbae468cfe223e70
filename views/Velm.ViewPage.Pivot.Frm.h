// The pivot page (view kind 10): the analysis of a list in the grid of the grid-view page,
// each grouping under its title row, the count of a group a link to its rows. The page prints
// the analysis as a list's pages under the analysis's title, on a paper and with print
// options of its own.
#pragma once

#include "core/uUIdef.h"
#include "elements/Velm.CellsetOp.h"
#include "views/Velm.ViewPage.GridView.Frm.h"

namespace kv {

class TFrmViewPage_Pivot : public TFrmViewPage_GridView, public virtual IPaperWMF {
    Q_OBJECT
public:
    TFrmViewPage_Pivot(QWidget* AOwner, IViewWindow* ViewWindow);

    // IViewPage
    void Clear() override;
    // The element's caption becomes the title; another element leaves the title as it was.
    void SetNavtiveElement(IInterface* Element) override;
    // Data holding a cellset: its rows analysed and the result shown; 1 for other data.
    HRESULT LoadData(const Variant& Data, IProgressTaskCallback* Callback) override;

    // IPaperWMF
    QString Get_PrintTitle() override { return FCaption; }
    int PageSetup() override;
    bool ToWMF(TWmfPages& Pages, IProgressTaskCallback* Callback) override;

    // The paper and the print options of a list, each made once.
    TPrintPaperInfo& PrintPagedetail() { return FSetup.Paper(); }
    TPrintLayer::Cellset& PrintLayerdetail() { return FSetup.Layer(); }
    Ref<IInterface> NavtiveElement() const { return FNavtiveElement; }

private:
    Ref<IInterface> FNavtiveElement;
    QString FCaption;
    TListPrintSetup FSetup;
};

} // namespace kv
