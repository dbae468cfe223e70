// What laying a list of 10,000 rows out into printed pages costs: the list's pages through the
// page drawer (title, table page by page with its widths, sums and row counts, footers). The
// yardstick draws the same cell texts into pictures of the same page size in a plain QPainter
// loop with rows of one height. Prints the ratio (target: at most 4).
#include "bench/RatioReporter.h"
#include "core/Velm.Fonts.h"
#include "core/tests/TestApp.h"
#include "core/velm.ECS.h"
#include "core/velm.Progress.types.h"
#include "elements/Velm.CellsetOp.h"
#include "views/Velm.WmfDrawer.h"
#include "views/tests/TestViews.h"
#include "views/uFrmCellsetPrintLayer.h"

#include <QPainter>
#include <QPicture>

#include <benchmark/benchmark.h>

#include <vector>

using namespace kv;
using namespace kv::test;

namespace {

constexpr int Rows = 10000;

struct TList {
    std::shared_ptr<TViewRowShape> Shape;
    Ref<TCellList> List;
    Ref<IPaperWMF> Paper;
    TList() {
        List = MakeCountedList(Rows, &Shape);
        Paper = Supports<IPaperWMF>(List);
    }
};

TList& List() {
    static TList* list = new TList; // kept to the end, as Qt's globals
    return *list;
}

int PageCount = 0;

void BM_ListPages(benchmark::State& state) {
    for (auto _ : state) {
        TWmfPages pages;
        List().Paper->ToWMF(pages, nullptr);
        PageCount = int(pages.size());
        benchmark::DoNotOptimize(pages);
    }
}

// The same texts as the list's cells, read from the list, into A4 pictures at the page
// resolution: three columns and a row number, one row height, a page break when full.
void BM_RawPages(benchmark::State& state) {
    const Ref<ICellSet> cells = Supports<ICellSet>(List().List);
    const int dpi = PageDpi();
    const int height = MulDiv(29700, dpi, 2540), margin = MulDiv(1500, dpi, 2540);
    for (auto _ : state) {
        std::vector<std::unique_ptr<QPicture>> pages;
        QFont font = ProgramFont(u"SimSun"_qs);
        font.setPixelSize(qRound(11 * dpi / 72.0));
        std::unique_ptr<QPainter> canvas;
        int y = height;
        int rowHeight = 0;
        for (int r = 0; r < Rows; ++r) {
            if (y + rowHeight > height - margin) {
                if (canvas) canvas->end();
                pages.push_back(std::make_unique<QPicture>());
                canvas = std::make_unique<QPainter>(pages.back().get());
                canvas->setFont(font);
                rowHeight = canvas->fontMetrics().height();
                y = margin;
            }
            const QString texts[] = {QString::number(r + 1), cells->CellSet_Get_CellValue(0, r).ToString(),
                                     FormatECSValue(ecsCurrency, cells->CellSet_Get_CellValue(1, r)),
                                     FormatECSValue(ecsNumber, cells->CellSet_Get_CellValue(2, r))};
            int x = margin;
            for (const QString& text : texts) {
                canvas->drawText(QRect(x, y, 150, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
                canvas->drawLine(x, y, x + 150, y);
                x += 150;
            }
            y += rowHeight;
        }
        if (canvas) canvas->end();
        benchmark::DoNotOptimize(pages);
    }
}

} // namespace

BENCHMARK(BM_ListPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPages)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    TestApp();
    TCellsetHelpersScope helpers;
    RegisterCellsetPrinting();
    List();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kv::bench::TRatioReporter reporter({{"BM_ListPages", "BM_RawPages"}}, 4);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("pages of the list: %d\n", PageCount);
    benchmark::Shutdown();
    return 0;
}
