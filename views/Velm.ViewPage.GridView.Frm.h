// The grid-view page (view kind 2): a cellset in the line grid with its foot band, sizable rows
// and columns and link cells. Lists filtered from a grid come back to this page. A double
// click on the row numbers, like the best-width command, brings every row back to 24 pixels.
// The grid offers its own context menu.
#pragma once

#include "views/Velm.ViewPage.h"

namespace kv {

class TGridViewer;

class TFrmViewPage_GridView : public TViewPageFrame {
    Q_OBJECT
public:
    TFrmViewPage_GridView(QWidget* AOwner, IViewWindow* ViewWindow);

    // IViewPage
    void Clear() override;
    void SetNavtiveElement(IInterface* Element) override;
    HRESULT LoadData(const Variant& Data, IProgressTaskCallback* Callback) override;
    // ICmdTarget: BestColumnWidth only.
    bool QueryCmdEnabled(const TGUID& Cmd) override;
    HRESULT ExecuteCmd(const TGUID& Cmd) override;

    TGridViewer* EGridView;

    static constexpr int BestRowHeight = 24;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPoint FMousePos{-1, -1}; // client point of the last press or release
};

} // namespace kv
