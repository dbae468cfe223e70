// The rights frame's controls and the rights grid.
#include "basedata/Kv.Account.ChangePower.Frm.h"

#include "Core.UI/Velm.GridEdit.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kv {

// Builds the rights grid and the frame around it: a panel holding the account label above a tab
// control, whose one page contains the grid. The grid is made by a free function, so it can be
// placed on another parent as well. The constructor fills in no rights; it only creates and lays
// out the controls.
TAdvDrawGrid* NewRightsGrid(QWidget* Parent) {
    auto* grid = new TAdvDrawGrid(Parent);
    grid->setObjectName(u"DrawGrid1"_qs);
    grid->SetDefaultRowHeight(20);
    grid->SetOptions(TVelmCustomGrid::goFixedVertLine | TVelmCustomGrid::goFixedHorzLine | TVelmCustomGrid::goVertLine |
                     TVelmCustomGrid::goHorzLine | TVelmCustomGrid::goEditing);
    grid->SetColCount(8);
    // The widths add up to 536, which is below the panel's minimum width of 560.
    const int widths[8] = {15, 96, 73, 65, 70, 69, 69, 79};
    for (int c = 0; c < 8; ++c) grid->SetColWidths(c, widths[c]);
    grid->OnCreateEditorEvent = [](TAdvDrawGrid* Grid) {
        auto* editor = new TAdvInplaceEdit(Grid);
        editor->setFont(Grid->font());
        return editor;
    };
    return grid;
}

TFrmAccountChangePower::TFrmAccountChangePower(QWidget* Parent) : QWidget(Parent) {
    setObjectName(u"FrmAccountChangePower"_qs);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(u"Panel1"_qs);
    outer->addWidget(Panel1);
    auto* layout = new QVBoxLayout(Panel1);
    LAccountName = new QLabel(Panel1);
    LAccountName->setObjectName(u"LAccountName"_qs);
    layout->addWidget(LAccountName);
    PageControl1 = new QTabWidget(Panel1);
    PageControl1->setObjectName(u"PageControl1"_qs);
    // The page is created without a parent because addTab takes it over, together with the grid
    // placed on it.
    auto* page = new QWidget;
    page->setObjectName(u"TabSheet1"_qs);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    DrawGrid1 = NewRightsGrid(page);
    pageLayout->addWidget(DrawGrid1);
    PageControl1->addTab(page, u"功能列表"_qs);
    // The stretch of 1 gives the tab control the spare height, so the label keeps its own size
    // when the frame grows.
    layout->addWidget(PageControl1, 1);
    Panel1->setMinimumSize(560, 420);
}

} // namespace kv
