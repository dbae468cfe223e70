// What the SpreadsheetML export costs: 100,000 list rows (a text, a money and a number column)
// written as a workbook, against the yardstick of the same cells read through the list and
// written to a file as plain lines. Prints the ratio (target at most 1.3), and last the median
// ratio of the two timed in turns.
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

// The list written as a workbook; false when the export failed.
struct TExportSide {
    Ref<TCellList> List = NewList();
    Ref<ICellSet> Cells = Supports<ICellSet>(List);
    QString FileName = Dir().filePath(QStringLiteral("list.xml"));

    bool Pass() { return TExcelXML::SaveAsExcelXMLFile(FileName, Cells.get(), nullptr, 65535) == S_OK; }
};

// The yardstick: every cell read through the same list and written as a line of texts.
struct TRawSide {
    Ref<TCellList> List = NewList();
    Ref<ICellSet> Cells = Supports<ICellSet>(List);
    QString FileName = Dir().filePath(QStringLiteral("list.txt"));

    bool Pass() {
        Cells->GetColumnsAble()->IniTCellColumns();
        const int columns = Cells->GetColumnsAble()->Get_VisibleCount();
        QFile file(FileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        QString pending; // turned into UTF-8 some 64K characters at a time, as the export does
        for (int r = 0; r < Rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                pending += Cells->CellSet_Get_CellValue(c, r).ToString();
                pending += u'\t';
                benchmark::DoNotOptimize(Cells->Cellset_Get_CellStyle(c, r));
            }
            pending += u'\n';
            if (pending.size() >= 1 << 16) {
                file.write(pending.toUtf8());
                pending.resize(0);
            }
        }
        file.write(pending.toUtf8());
        return true;
    }
};

void BM_ListToExcelXML(benchmark::State& state) {
    TCellsetHelpersScope helpers;
    TExportSide side;
    kv::bench::RunPasses(state, side, "export failed");
}

void BM_RawLines(benchmark::State& state) {
    TCellsetHelpersScope helpers;
    TRawSide side;
    kv::bench::RunPasses(state, side, "no file");
}

} // namespace

BENCHMARK(BM_RawLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListToExcelXML)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kv::bench::TRatioReporter reporter({{"BM_ListToExcelXML", "BM_RawLines"}}, 1.3);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    {
        TCellsetHelpersScope helpers;
        TExportSide ours;
        TRawSide raw;
        bench::PrintRatioInTurns(
            "a list of 100,000 rows written as SpreadsheetML", [&] { return bench::MsOf([&] { ours.Pass(); }); },
            [&] { return bench::MsOf([&] { raw.Pass(); }); }, 1.3, 11);
    }
    benchmark::Shutdown();
    return 0;
}
