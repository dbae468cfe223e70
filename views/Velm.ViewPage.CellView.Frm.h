// The cell-view page (view kind 1): the page on which most lists appear (voucher lists,
// base-data folders, report rows). It shows a cellset in the cell view, opens the element
// behind a row on double click or Enter, follows link cells on a click, lets the user drag
// the selected rows out, and answers the window's commands. The list offers its own context
// menu. It is the page that answers IViewPage2.
#pragma once

#include "views/Velm.ViewPage.h"

#include <functional>

namespace kv {

class TCellView;

class TFrmViewPage_CellView : public TViewPageFrame, public virtual IViewPage2 {
    Q_OBJECT
public:
    TFrmViewPage_CellView(QWidget* AOwner, IViewWindow* ViewWindow);

    // IViewPage
    void Clear() override;
    void SetNavtiveElement(IInterface* Element) override;
    bool DockTo(QWidget* Parent) override;
    HRESULT LoadData(const Variant& Data, IProgressTaskCallback* Callback) override;
    // IViewPage2
    Ref<IInterface> Get_IndexRow() override;
    Ref<IInterfaceList> Get_Rows() override;
    Ref<IInterfaceList> Get_SelectedRangeList() override;
    // ICmdTarget: SelectAll, Copy, BestColumnWidth and Refresh.
    bool QueryCmdEnabled(const TGUID& Cmd) override;
    HRESULT ExecuteCmd(const TGUID& Cmd) override;

    TCellView* LView;

    // Drags the selected-range list out of the list and answers the drop's action
    // (Qt::IgnoreAction when cancelled); the clipboard unit's drag unless replaced.
    std::function<Qt::DropAction(IInterface* Range, QWidget* Source)> DoDragDrop;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Opens the element behind the focused row (double click, Enter).
    void OpenIndexRow();
    void DragRows();
};

} // namespace kv
