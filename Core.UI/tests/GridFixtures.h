// Grids for tests: a line grid and an editable grid whose cells come from a counting source
// of any number of rows and are drawn through the cell renderer, and a window that is shown
// and active before the test drives it.
#pragma once

#include "Core.UI/Velm.Grids.h"
#include "Core.UI/Velm.LineGrid.h"
#include "Core.UI/velm.Render.h"
#include "core/tests/TestApp.h"

#include <QPainter>
#include <QTest>

#include <map>
#include <memory>

namespace kv {

// Rows of cells whose every read is counted; row r, column c holds "r:c", a money column
// holds r x 1.5.
struct TCountingSource {
    int32_t Rows = 100; // data rows, the header row not counted
    mutable int64_t Reads = 0;
    mutable int32_t LastRowRead = -1;
    std::map<std::pair<int32_t, int32_t>, QString> Edits;

    TCellRender Cell(int32_t col, int32_t row) const {
        ++Reads;
        LastRowRead = std::max(LastRowRead, row);
        TCellRender r;
        if (col == 2) {
            r.nStyle = ecsCurrency | ecsAlignRight;
            r.v = Variant(row * 1.5);
        } else {
            auto edit = Edits.find({col, row});
            r.nStyle = ecsText;
            r.v = Variant(edit != Edits.end() ? edit->second : QStringLiteral("%1:%2").arg(row).arg(col));
        }
        return r;
    }
};

// Draws header captions, row numbers and the source's cells; rows past the data stay empty.
inline void DrawTestCell(QPainter& canvas, const TCountingSource& source, int32_t col, int32_t row, const QRect& rect,
                         TGridDrawState state) {
    if (state & gdFixed) {
        canvas.fillRect(rect, ToQColor(clBtnFace));
        QRect text = rect.adjusted(3, 0, -3, 0);
        const QString caption = row == 0 ? (col == 0 ? QString() : QStringLiteral("列%1").arg(col)) : QString::number(row);
        DrawTextFlags(canvas, text, caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        return;
    }
    if (row > source.Rows) {
        canvas.fillRect(rect, Qt::white);
        return;
    }
    TCellRender r = source.Cell(col, row);
    r.CellRect = rect;
    r.Selected = state & gdSelected;
    r.DrawBackground(canvas);
    r.DrawGrid(canvas);
}

class TTestLineGrid : public TVelmLineGrid {
public:
    TCountingSource Source;
    int32_t Get_RowCount() const override { return Source.Rows + 1; }

protected:
    void DrawCell(int32_t col, int32_t row, const QRect& rect, TGridDrawState state) override {
        DrawTestCell(*Canvas(), Source, col, row, rect, state);
    }
};

class TTestEditGrid : public TVelmDrawGrid {
public:
    TCountingSource Source;
    std::vector<std::tuple<int32_t, int32_t, QString>> Written;

    TTestEditGrid() {
        OnDrawCell = [this](int32_t col, int32_t row, const QRect& rect, TGridDrawState state) {
            DrawTestCell(*Canvas(), Source, col, row, rect, state);
        };
        OnGetEditText = [this](int32_t col, int32_t row, QString& value) {
            value = FormatECSValue(Source.Cell(col, row).nStyle, Source.Cell(col, row).v);
        };
        OnSetEditText = [this](int32_t col, int32_t row, const QString& value) {
            Written.emplace_back(col, row, value);
            Source.Edits[{col, row}] = value;
        };
    }
    int32_t Get_RowCount() const override { return Source.Rows + 1; }
};

// Shows the widget and waits, asking again, until its window is active.
inline void ShowActive(QWidget* w) {
    TestApp();
    w->show();
    for (int i = 0; i < 20 && !w->isActiveWindow(); ++i) {
        w->activateWindow();
        (void)QTest::qWaitForWindowActive(w, 100);
    }
    QWidget* focus = QApplication::focusWidget();
    if (focus != w && !w->isAncestorOf(focus)) w->setFocus();
    QCoreApplication::processEvents();
}

// Grids made with the application running and deleted at the end of the test.
template <class G>
std::unique_ptr<G> MakeGrid(int width, int height) {
    TestApp();
    auto grid = std::make_unique<G>();
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(13);
    grid->setFont(font);
    grid->resize(width, height);
    return grid;
}

} // namespace kv

namespace kv {

// Where a client point of the grid lies on the widget that shows it, in that widget's terms.
struct TGridSpot {
    QWidget* Widget;
    QPoint Local;
};

inline TGridSpot SpotAt(TVelmGridCore& grid, QPoint client) {
    const QPoint onGrid = grid.ClientToWidget(client);
    QWidget* w = grid.childAt(onGrid);
    if (!w) w = &grid;
    return {w, w->mapFrom(&grid, onGrid)};
}

inline void ClickAt(TVelmGridCore& grid, QPoint client, Qt::KeyboardModifiers mods = {}) {
    const TGridSpot s = SpotAt(grid, client);
    QTest::mouseClick(s.Widget, Qt::LeftButton, mods, s.Local);
}

// Presses at `from`, moves to `to` and releases there, all sent to the pressed part.
inline void DragAt(TVelmGridCore& grid, QPoint from, QPoint to) {
    const TGridSpot s = SpotAt(grid, from);
    const QPoint target = s.Local + (to - from);
    QTest::mousePress(s.Widget, Qt::LeftButton, {}, s.Local);
    QTest::mouseMove(s.Widget, target);
    QTest::mouseRelease(s.Widget, Qt::LeftButton, {}, target);
}

} // namespace kv
