// The rights frame: the account or accounts being edited above the rights grid, in which each
// rights item is one row and each of its operations a check cell. Also the rights grid that the
// new-account frame shows. The frame only holds the controls; its contexts fill and read them.
#pragma once

#include <QWidget>

class QLabel;
class QTabWidget;

namespace kv {

class TAdvDrawGrid;

// The rights grid: 8 columns (the row numbers, the item, six operations), editing allowed, a
// cell editor with check boxes in the grid's font.
TAdvDrawGrid* NewRightsGrid(QWidget* Parent);

class TFrmAccountChangePower : public QWidget {
public:
    explicit TFrmAccountChangePower(QWidget* Parent = nullptr);

    QWidget* Panel1;
    QLabel* LAccountName;      // the account or accounts being edited
    QTabWidget* PageControl1;  // one page "功能列表"
    TAdvDrawGrid* DrawGrid1;
};

} // namespace kv
