// What opening and scrolling a list of 100,000 rows costs in the cell view and the grid view:
// the list's cellset is shown and its first screen painted, then the view is scrolled one
// page and painted again. The yardstick is a plain QTableView over a model of prepared texts
// doing the same. Prints the ratio of each to its yardstick and how many values a paint reads.
#include "bench/RatioReporter.h"
#include "core/tests/TestApp.h"
#include "views/Velm.GridView.h"
#include "views/tests/TestViews.h"
#include "views/uCellView.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <vector>

using namespace kv;
using namespace kv::test;

namespace {

// The open benchmarks build, fill and paint a new widget in each iteration, while the scroll
// benchmarks fill one widget before the loop and time only its moves and paints. They share one
// list, one raw model and one canvas, each made at first use. main asks for the list and the model
// before running anything, so building their rows falls in no timing. The read counts come last,
// as differences of the Reads counter that the list's shape keeps.
constexpr int Rows = 100000;
constexpr int Width = 1000;
constexpr int Height = 700;

struct TList {
    std::shared_ptr<TViewRowShape> Shape;
    Ref<TCellList> List;
    Ref<ICellSet> Cells;
    TList() {
        // The shape comes back beside the list because PrintReads needs its Reads counter.
        List = MakeCountedList(Rows, &Shape);
        Cells = Supports<ICellSet>(List);
    }
};

TList& List() {
    static TList* list = new TList; // kept to the end, as Qt's globals
    return *list;
}

QImage& Canvas() {
    // One image of the widgets' own size serves each paint, so allocating it is not charged to
    // each iteration.
    static QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    return image;
}

// The yardstick's model: the same cells as prepared texts.
class TRawModel : public QAbstractTableModel {
public:
    TRawModel() {
        // Formatting is paid here, not while painting: row 3 becomes 名3, 4.50 and 3.
        for (int r = 0; r < Rows; ++r)
            FTexts.push_back({u"名"_qs + QString::number(r), QString::number(r * 1.5, 'f', 2), QString::number(r)});
    }
    int rowCount(const QModelIndex& = {}) const override { return Rows; }
    int columnCount(const QModelIndex& = {}) const override { return 3; }
    QVariant data(const QModelIndex& index, int role) const override {
        // For other roles, such as font or colour, an invalid QVariant leaves the view its
        // defaults.
        if (role != Qt::DisplayRole) return {};
        // QString is implicitly shared, so handing out a cell copies no characters.
        return FTexts[size_t(index.row())][size_t(index.column())];
    }

private:
    std::vector<std::array<QString, 3>> FTexts;
};

TRawModel& RawModel() {
    static TRawModel* model = new TRawModel;
    return *model;
}

// The widget has no parent, so the caller must delete it. It is shown while still empty; loading
// the data is the caller's next step.
template <class V>
V* NewView() {
    auto* view = new V;
    view->resize(Width, Height);
    view->show();
    return view;
}

void BM_CellViewOpen(benchmark::State& state) {
    for (auto _ : state) {
        auto* view = NewView<TCellView>();
        view->Load_Cellset(List().Cells, nullptr);
        // render paints at once, without waiting for the event loop to deliver a paint event.
        view->render(&Canvas());
        // Destroying the widget is no part of opening it, so the clock stands still meanwhile.
        state.PauseTiming();
        delete view;
        state.ResumeTiming();
    }
}

void BM_GridViewOpen(benchmark::State& state) {
    for (auto _ : state) {
        auto* view = NewView<TGridViewer>();
        view->SetCellset(List().Cells);
        view->render(&Canvas());
        state.PauseTiming();
        delete view;
        state.ResumeTiming();
    }
}

void BM_RawOpen(benchmark::State& state) {
    for (auto _ : state) {
        auto* view = NewView<QTableView>();
        // The view does not take ownership of the model, so deleting the view leaves it for the
        // next iteration.
        view->setModel(&RawModel());
        // Otherwise the yardstick would paint row numbers too.
        view->verticalHeader()->hide();
        view->render(&Canvas());
        state.PauseTiming();
        delete view;
        state.ResumeTiming();
    }
}

void BM_CellViewScroll(benchmark::State& state) {
    auto* view = NewView<TCellView>();
    view->Load_Cellset(List().Cells, nullptr);
    int top = 0;
    for (auto _ : state) {
        // Steps of 20 run 20, 40 up to 99940, then wrap to 0, so each iteration really moves the
        // view.
        top = (top + 20) % (Rows - 40);
        view->verticalScrollBar()->setValue(top);
        view->render(&Canvas());
    }
    delete view;
}

void BM_GridViewScroll(benchmark::State& state) {
    auto* view = NewView<TGridViewer>();
    view->SetCellset(List().Cells);
    int top = 1;
    for (auto _ : state) {
        // Top rows count from 1 here: 1 gives 21, and so on to 99961, which wraps to 21. The
        // remainder is taken before adding, so the result is never 0.
        top = top % (Rows - 40) + 20;
        view->SetTopRow(top);
        view->render(&Canvas());
    }
    delete view;
}

void BM_RawScroll(benchmark::State& state) {
    auto* view = NewView<QTableView>();
    view->setModel(&RawModel());
    view->verticalHeader()->hide();
    int top = 0;
    for (auto _ : state) {
        top = (top + 20) % (Rows - 40);
        view->verticalScrollBar()->setValue(top);
        view->render(&Canvas());
    }
    delete view;
}

void PrintReads() {
    auto* cells = NewView<TCellView>();
    cells->Load_Cellset(List().Cells, nullptr);
    auto* grid = NewView<TGridViewer>();
    grid->SetCellset(List().Cells);
    for (bool end : {false, true}) {
        cells->verticalScrollBar()->setValue(end ? Rows - 40 : 0);
        grid->SetTopRow(end ? Rows - 40 : 1);
        // Taken after both views have moved, so reads made by the scrolling itself stay out. Both
        // views raise the same counter, hence the fresh start before the grid's paint.
        int64_t before = List().Shape->Reads;
        cells->render(&Canvas());
        const int64_t cellReads = List().Shape->Reads - before;
        before = List().Shape->Reads;
        grid->render(&Canvas());
        const int64_t gridReads = List().Shape->Reads - before;
        std::printf("%s of 100,000 rows: one paint reads %lld values in the cell view, %lld in the grid view\n",
                    end ? "At the end" : "At the top", (long long)cellReads, (long long)gridReads);
    }
    delete cells;
    delete grid;
}

} // namespace

BENCHMARK(BM_CellViewOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridViewOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellViewScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridViewScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawScroll)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    TestApp();
    // Lives until main returns, so it spans the benchmarks and PrintReads alike.
    TCellsetHelpersScope helpers;
    List();
    RawModel();
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so anything left is a mistake and ends the run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Each pair names the measured benchmark, then its yardstick. These are the registered
    // function names as text, so renaming a function means changing it here too.
    kv::bench::TRatioReporter reporter({{"BM_CellViewOpen", "BM_RawOpen"},
                                        {"BM_GridViewOpen", "BM_RawOpen"},
                                        {"BM_CellViewScroll", "BM_RawScroll"},
                                        {"BM_GridViewScroll", "BM_RawScroll"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintReads();
    benchmark::Shutdown();
    return 0;
}
