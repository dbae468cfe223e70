// What printing a list of 1,000 vouchers to a PDF file costs: the list (number, date, provider,
// amount, lines) laid out by the page drawer and printed through the printer layer to a PDF
// printer. The yardstick writes the same cell texts to a PDF printer in a plain QPainter loop
// with rows of one height. Prints the ratio (target: at most 4).
#include "bench/BenchFixture.h"
#include "bench/RatioReporter.h"
#include "core/Velm.Fonts.h"
#include "core/tests/TestApp.h"
#include "core/velm.ECS.h"
#include "elements/Velm.CellsetOp.h"
#include "views/Velm.Printer.h"
#include "views/tests/TestViews.h"
#include "views/uFrmCellsetPrintLayer.h"

#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kv;
using namespace kv::test;

namespace {

constexpr int Vouchers = 1000;
constexpr uint32_t Styles[] = {ecsText, ecsText, ecsText, ecsCurrency | ecsAlignRight, ecsNumber | ecsAlignRight};

struct TList {
    QTemporaryDir Dir;
    std::shared_ptr<TViewRowShape> Shape;
    Ref<TCellList> List;
    TList() {
        QList<QList<Variant>> rows;
        for (int i = 0; i < Vouchers; ++i)
            rows.append({Variant(QString::asprintf("B-%06d", i + 1)),
                         Variant(QDate(2026, 3, 1).addDays(i % 31).toString(u"yyyy-MM-dd"_qs)),
                         Variant(u"供货商"_qs + QString::number(i % 50)), Variant(Currency::FromDouble(100 + i % 900 + 0.5)),
                         Variant(1 + i % 20)});
        List = MakeViewList(rows, {std::begin(Styles), std::end(Styles)}, &Shape);
    }
    std::unique_ptr<QPrinter> PdfPrinter(const char* Name) const {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(Dir.filePath(QString::fromLatin1(Name)));
        return printer;
    }
};

kv::bench::TFixture<TList> List; // ended by main

void BM_PrintListToPdf(benchmark::State& state) {
    for (auto _ : state) {
        const std::unique_ptr<QPrinter> printer = List().PdfPrinter("list.pdf");
        PrintPaperWMF(*printer, Supports<IPaperWMF>(List().List).get(), nullptr);
    }
}

// The same texts, read from the list, written to a PDF printer: five columns, one row height,
// a new page when full.
void BM_RawPdf(benchmark::State& state) {
    const Ref<ICellSet> cells = Supports<ICellSet>(List().List);
    for (auto _ : state) {
        const std::unique_ptr<QPrinter> printer = List().PdfPrinter("raw.pdf");
        QPainter canvas(printer.get());
        QFont font = ProgramFont(u"SimSun"_qs);
        font.setPointSize(11);
        canvas.setFont(font);
        const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
        const int rowHeight = canvas.fontMetrics().height(), width = page.width() / 5;
        int y = 0;
        for (int r = 0; r < Vouchers; ++r) {
            if (y + rowHeight > page.height()) {
                printer->newPage();
                y = 0;
            }
            for (int c = 0; c < 5; ++c) {
                canvas.drawText(QRect(c * width, y, width, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                FormatECSValue(Styles[c], cells->CellSet_Get_CellValue(c, r)));
                canvas.drawLine(c * width, y, (c + 1) * width, y);
            }
            y += rowHeight;
        }
        canvas.end();
    }
}

} // namespace

BENCHMARK(BM_PrintListToPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPdf)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    TestApp();
    TCellsetHelpersScope helpers;
    RegisterCellsetPrinting();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    List();
    kv::bench::TRatioReporter reporter({{"BM_PrintListToPdf", "BM_RawPdf"}}, 4);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    List.End(); // its folder of PDF files goes with it
    benchmark::Shutdown();
    return 0;
}
