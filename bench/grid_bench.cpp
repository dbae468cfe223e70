// What a paint of a grid over 100,000 rows costs: one full paint of the line grid and of the
// editable grid at the top and at the end, each reading its cells from a counting source and
// drawing them through the cell renderer, against the yardstick of painting the same visible
// cells' texts straight onto an image with QPainter. The counts show that a paint reads only
// the visible cells wherever it stands.
#include "Core.UI/tests/GridFixtures.h"
#include "bench/RatioReporter.h"

#include <QImage>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <vector>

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

// The grid's two scroll bars painted alone, where the grid paints them: the share of a grid
// paint that the yardstick has no part of.
void PaintScrollBars(TVelmGridCore& grid) {
    for (QScrollBar* bar : {grid.verticalScrollBar(), grid.horizontalScrollBar()})
        if (bar->isVisible()) bar->render(&Canvas(), bar->mapTo(&grid, QPoint()));
}

void PrintSummary() {
    TTestLineGrid& line = Grid<TTestLineGrid>();
    TTestEditGrid& edit = Grid<TTestEditGrid>();
    std::printf("\nOne paint of %d x %d pixels over 100,000 rows (a display frame is 16.7 ms), medians of rounds\n"
                "that time the raw yardstick and the grids in turns:\n",
                Width, Height);
    for (bool end : {false, true}) {
        ScrollTo(line, end);
        ScrollTo(edit, end);
        // Whole rows and columns shown, and one more of each partly shown.
        const int64_t bound = int64_t(line.VisibleRowCount() + 1) * (line.VisibleColCount() + 1);
        const int64_t lineReads = PaintOnce(line);
        const int64_t editReads = PaintOnce(edit);
        const auto timed = [](const std::function<void()>& f) { return [f] { return bench::MsOf(f); }; };
        const bench::TTurns t = bench::MsPerCallInTurns(
            {timed([&] { RawPaint(line, line.Source); }), timed([&] { PaintOnce(line); }),
             timed([&] { PaintOnce(edit); }), timed([&] { PaintScrollBars(line); })},
            21, 10);
        const double raw = t.Ms[0], lineMs = t.Ms[1], editMs = t.Ms[2], bars = t.Ms[3];
        std::printf("  %s (top row %d): cells shown at most %lld, read by the line grid %lld, by the editable grid %lld\n",
                    end ? "at the end" : "at the top", line.TopRow(), (long long)bound, (long long)lineReads,
                    (long long)editReads);
        std::printf("    line grid %.3f ms, editable grid %.3f ms, raw QPainter texts %.3f ms: %.2fx and %.2fx the raw\n"
                    "    (target at most 2x)\n",
                    lineMs, editMs, raw, t.Ratio[1], t.Ratio[2]);
        std::printf("    of which the scroll bars (Qt's style) %.3f ms; without them %.2fx and %.2fx the raw\n", bars,
                    t.Ratio[1] - t.Ratio[3], t.Ratio[2] - t.Ratio[3]);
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
