// What the grid view and the cell view of a cellset share: column widths remembered per
// column layout, the measured width of a column from a sample of its rows, and the value
// filters the context menu offers for a clicked cell. Nothing here keeps row data: a width
// reads at most 31 rows, a menu reads the one clicked cell.
#pragma once

#include "core/TextMeasurer.h"
#include "core/uBaseClass.h"
#include "core/uTypedef.h"
#include "core/uinterface.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QFontMetrics;
class QObject;
class QPoint;
class QWidget;

namespace kv {

// Widths of the visible columns of one column layout, under its save key.
struct TLVWidthParam {
    QString UniqueString;
    QList<int> ColumnWiths;
};

// The remembered widths of a view, one entry per layout key, kept for the view's life.
class TLVWidthParams {
public:
    // The entry of the key; null when none.
    TLVWidthParam* Find(const QString& key) const;
    // The entry of the key, appended when none; it takes the widths.
    TLVWidthParam* Store(const QString& key, const QList<int>& widths);

private:
    std::vector<std::unique_ptr<TLVWidthParam>> FItems;
};

// The width of visible column `column` measured from the first min(30, rows - 1) + 1 rows:
// the widest row's text, at least the caption's width and the width of the largest amount
// (at least 1000) or number (at least 100) seen, plus 14. A row that raises counts its message.
int MeasureCellsetColumn(ICellSet* cells, int column, const ITextMeasurer& measurer);

// The style and value of a cell; a cell that raises gives its message with ecsText.
void ReadCellSafe(ICellSet* cells, int column, int row, Variant& value, uint32_t& style);
// A face of a cellset: its own, else that of the list it lives in (silk, sum).
template <class I> Ref<I> CellsetFace(ICellSet* cells) {
    if (!cells) return {};
    if (Ref<I> face = Supports<I>(cells)) return face;
    if (auto* helper = dynamic_cast<TAggregatedObject*>(cells)) return Supports<I>(helper->Controller());
    return {};
}
inline Ref<IUISilk> CellsetSilk(ICellSet* cells) {
    return CellsetFace<IUISilk>(cells);
}

// The style of a cell; ecsText when reading raises.
uint32_t CellStyleSafe(ICellSet* cells, int column, int row);

// Turns a condition typed into the menu's edit field into a filter; filled by the filter
// language at start-up. Answers false when the text is no condition (the filter stays).
using TFilterTextParser = std::function<bool(const QString& Text, uint32_t Style, TCellsetFilterData& Filter)>;
TFilterTextParser& FilterTextParserSlot();

// The value-filter items of a clicked cell. The filter's ColumnIndex, FilterValue, ECSStyle
// and (for a multi-line cell) RichValue are set before; each item completes `filter` (held
// by pointer: it must outlive the items, which `guard` ensures by owning them through its
// children) and calls `run`.
struct TCellFilterMenu {
    // The grid view offers ">=" and "<=" the value; the cell view ">", "<" the value, ">=0"
    // and "<=0".
    enum class TNumberItems { Grid, List };
    static QList<QAction*> Build(TNumberItems kind, TCellsetFilterData* filter, const QString& caption,
                                 QObject* guard, std::function<void()> run);
};

// The hint of a comment cell as the hint box shows it: at most 48 widths of "A" wide.
QString CommentHintText(const QString& text, const QFontMetrics& metrics);
// How long a comment hint stays.
inline constexpr int CommentHintHideMs = 100000;

// Shows the items as a pop-up menu of `owner`; items without a parent go with it. The menu
// lives on after it closes, while the command chosen in it runs (a command that shows progress
// lets events through, which must not delete the menu and the item under it), and goes when
// the next pop-up menu shows or with its owner.
void PopupContextMenu(QWidget* owner, const QList<QAction*>& items, QPoint global);
// Whether the items offer something a user can choose: a shown item that is no separator (an
// item whose command does not exist is built hidden). A menu without one is not opened.
bool HasOfferedItems(const QList<QAction*>& items);

// The filter's result, when there is one, opens through the window's route.
void OpenFilterResult(IViewWindow* window, const Ref<IInterface>& result);

} // namespace kv
