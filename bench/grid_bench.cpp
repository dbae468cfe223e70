// What a paint of a grid over 100,000 rows costs: one full paint of the line grid and of the
// editable grid at the top and at the end, each reading its cells from a counting source and
// drawing them through the cell renderer, against the yardstick of painting the same visible
// cells' texts straight onto an image with QPainter. The counts show that a paint reads only
// the visible cells wherever it stands.
#include "Core.UI/tests/GridFixtures.h"

#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace kv;

namespace {

constexpr int32_t DataRows = 99'999; // with the header row, 100,000 rows
constexpr int Width = 1200;
constexpr int Height = 800;
constexpr int Columns = 13;

// Made once and never deleted: Qt's own globals go first at exit.
template <class G>
G& Grid() {
    static G* grid = [] {
        auto g = MakeGrid<G>(Width, Height);
        g->Source.Rows = DataRows;
        g->SetColCount(Columns);
        g->SetDefaultColWidth(90);
        g->SetShowFoot(true);
        g->show();
        QCoreApplication::processEvents();
        return g.release();
    }();
    return *grid;
}

QImage& Canvas() {
    static QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    return image;
}

// One full paint of the grid (every part) onto an image; the cells read.
template <class G>
int64_t PaintOnce(G& grid) {
    grid.Source.Reads = 0;
    grid.render(&Canvas());
    return grid.Source.Reads;
}

// The yardstick: the visible scrolling cells' texts and the header, painted directly.
void RawPaint(const TVelmGridCore& grid, const TCountingSource& source) {
    QPainter p(&Canvas());
    p.setFont(grid.font());
    p.fillRect(Canvas().rect(), Qt::white);
    for (int32_t col = 0; col < grid.ColCount(); ++col)
        p.drawText(grid.CellRect(col, 0), Qt::AlignCenter, QStringLiteral("列%1").arg(col));
    const int32_t last = grid.TopRow() + grid.VisibleRowCount() - 1;
    for (int32_t row = grid.TopRow(); row <= last; ++row) {
        p.drawText(grid.CellRect(0, row), Qt::AlignCenter, QString::number(row));
        for (int32_t col = grid.FixedCols(); col < grid.ColCount(); ++col) {
            const QRect r = grid.CellRect(col, row);
            if (r.isEmpty()) continue;
            const TCellRender cell = source.Cell(col, row);
            p.drawText(r.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, cell.Text());
        }
    }
}

void ScrollTo(TVelmGridCore& grid, bool end) {
    grid.FocusCell(1, end ? DataRows : 1, true);
}

template <class G>
void BM_GridPaint(benchmark::State& state) {
    G& grid = Grid<G>();
    ScrollTo(grid, state.range(0) != 0);
    int64_t reads = 0;
    for (auto _ : state) reads = PaintOnce(grid);
    state.counters["cells_read"] = double(reads);
    state.counters["top_row"] = grid.TopRow();
}

void BM_RawPaint(benchmark::State& state) {
    TTestLineGrid& grid = Grid<TTestLineGrid>();
    ScrollTo(grid, state.range(0) != 0);
    for (auto _ : state) RawPaint(grid, grid.Source);
}

// Milliseconds per call of `f`, over enough calls to be steady.
template <class F>
double MsPerCall(F f) {
    constexpr int Calls = 200;
    f();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < Calls; ++i) f();
    return double(t.nsecsElapsed()) / 1e6 / Calls;
}

// The grid's two scroll bars painted alone, where the grid paints them: the share of a grid
// paint that the yardstick has no part of.
void PaintScrollBars(TVelmGridCore& grid) {
    for (QScrollBar* bar : {grid.verticalScrollBar(), grid.horizontalScrollBar()})
        if (bar->isVisible()) bar->render(&Canvas(), bar->mapTo(&grid, QPoint()));
}

void PrintSummary() {
    TTestLineGrid& line = Grid<TTestLineGrid>();
    TTestEditGrid& edit = Grid<TTestEditGrid>();
    std::printf("\nOne paint of %d x %d pixels over 100,000 rows (a display frame is 16.7 ms):\n", Width, Height);
    for (bool end : {false, true}) {
        ScrollTo(line, end);
        ScrollTo(edit, end);
        // Whole rows and columns shown, and one more of each partly shown.
        const int64_t bound = int64_t(line.VisibleRowCount() + 1) * (line.VisibleColCount() + 1);
        const int64_t lineReads = PaintOnce(line);
        const int64_t editReads = PaintOnce(edit);
        const double raw = MsPerCall([&] { RawPaint(line, line.Source); });
        const double lineMs = MsPerCall([&] { PaintOnce(line); });
        const double editMs = MsPerCall([&] { PaintOnce(edit); });
        std::printf("  %s (top row %d): cells shown at most %lld, read by the line grid %lld, by the editable grid %lld\n",
                    end ? "at the end" : "at the top", line.TopRow(), (long long)bound, (long long)lineReads,
                    (long long)editReads);
        const double bars = MsPerCall([&] { PaintScrollBars(line); });
        std::printf("    line grid %.3f ms, editable grid %.3f ms, raw QPainter texts %.3f ms: %.2fx and %.2fx the raw\n",
                    lineMs, editMs, raw, lineMs / raw, editMs / raw);
        std::printf("    of which the scroll bars (Qt's style, its large fills handed to Qt's thread pool) %.3f ms;\n"
                    "    without them %.2fx and %.2fx the raw\n",
                    bars, (lineMs - bars) / raw, (editMs - bars) / raw);
    }
    std::fflush(stdout);
}

} // namespace

BENCHMARK(BM_GridPaint<TTestLineGrid>)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridPaint<TTestEditGrid>)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    TestApp();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    PrintSummary();
    benchmark::Shutdown();
    return 0;
}
