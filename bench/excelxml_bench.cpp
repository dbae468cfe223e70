// What the SpreadsheetML export costs: 100,000 list rows (a text, a money and a number column)
// written as a workbook, against the yardstick of the same cells read through the list and
// written to a file as plain lines. Prints the ratio (target at most 1.5).
#include "bench/RatioReporter.h"
#include "core/velm.ECS.h"
#include "elements/tests/TestCellset.h"
#include "views/Velm.ExcelXML.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kv;
using namespace kv::test;

namespace {

constexpr int Rows = 100000;

class TStyledRow : public TCellRow {
public:
    using TCellRow::TCellRow;
    uint32_t ColumnStyle(int Index) override {
        return Index == 0 ? ecsText : Index == 1 ? uint32_t(ecsCurrency | ecsSum) : uint32_t(ecsNumber);
    }
};

Ref<TCellList> NewList() {
    const Ref<TCellList> list = MakeRef<TCellList>();
    for (int r = 0; r < Rows; ++r)
        list->AddRow(MakeRef<TStyledRow>(QList<Variant>{Variant(QStringLiteral("配件%1 刹车片").arg(r)),
                                                        Variant(Currency::FromDouble(r * 1.25)), Variant(r % 977)}));
    return list;
}

QTemporaryDir& Dir() {
    static QTemporaryDir dir;
    return dir;
}

void BM_ListToExcelXML(benchmark::State& state) {
    TCellsetHelpersScope helpers;
    const Ref<TCellList> list = NewList();
    const Ref<ICellSet> cells = Supports<ICellSet>(list);
    const QString fileName = Dir().filePath(QStringLiteral("list.xml"));
    for (auto _ : state)
        if (TExcelXML::SaveAsExcelXMLFile(fileName, cells.get(), nullptr, 65535) != S_OK) state.SkipWithError("export failed");
}

// The yardstick: every cell read through the same list and written as a line of texts.
void BM_RawLines(benchmark::State& state) {
    TCellsetHelpersScope helpers;
    const Ref<TCellList> list = NewList();
    const Ref<ICellSet> cells = Supports<ICellSet>(list);
    cells->GetColumnsAble()->IniTCellColumns();
    const int columns = cells->GetColumnsAble()->Get_VisibleCount();
    const QString fileName = Dir().filePath(QStringLiteral("list.txt"));
    for (auto _ : state) {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) state.SkipWithError("no file");
        QString pending; // turned into UTF-8 some 64K characters at a time, as the export does
        for (int r = 0; r < Rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                pending += cells->CellSet_Get_CellValue(c, r).ToString();
                pending += u'\t';
                benchmark::DoNotOptimize(cells->Cellset_Get_CellStyle(c, r));
            }
            pending += u'\n';
            if (pending.size() >= 1 << 16) {
                file.write(pending.toUtf8());
                pending.resize(0);
            }
        }
        file.write(pending.toUtf8());
    }
}

} // namespace

BENCHMARK(BM_RawLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListToExcelXML)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kv::bench::TRatioReporter reporter({{"BM_ListToExcelXML", "BM_RawLines"}}, 1.5);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
