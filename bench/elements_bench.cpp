// What reading a list costs: 100,000 stock rows read into a list collection (through the data
// connection, the progress worker and the row-to-element step, then re-read keeping its
// element objects), against the yardstick of the same query through SQLite's C API building
// the same row objects by hand. Prints the ratio of each list read to the yardstick.
// What the re-read costs beyond the yardstick: each row's values made as variants into the one
// list that the connection refills row after row (GUIDs parsed from the stored bytes, each
// cell taken from SQLite once), and the reuse step's reference counting.
// Amounts take Currency's whole-product shortcut, and the element's interfaces are found
// without walking its class graph per row.
#include "accountbook/AccountBookSchema.h"
#include "accountbook/DataConn.Ado.Jet4.h"
#include "accountbook/SqliteDb.h"
#include "bench/RatioReporter.h"
#include "core/uCommFunc.h"
#include "elements/Sql.DbCollection.h"
#include "elements/Sql.DbFillAbleEment.h"
#include "elements/tests/TestBook.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace kv;

namespace {

constexpr int Rows = 100000;

QString Guid(int kind, int n) {
    return QString::asprintf("{%08X-0000-4000-8000-%012X}", kind, n);
}

// One stock row: its key, ware and amounts.
class TStockRow : public TDbKeySimpleFillAbleElement {
public:
    TGUID FIID;
    TGUID Ware;
    double Amount = 0;
    double PerPrice = 0;

    TGUID IID() override { return FIID; }

protected:
    QString ReadSql() override { return {}; }
    void SetKeyIID(const TGUID& Value) override { FIID = Value; }
    void Set_Value(int Index, const Variant& Value) override {
        switch (Index) {
        case 0: TVarOp{Value}.AsGUID(FIID); break;
        case 1: TVarOp{Value}.AsGUID(Ware); break;
        case 2: Amount = Value.ToDouble(); break;
        case 3: PerPrice = Value.ToDouble(); break;
        default: break;
        }
    }
};

const char StockSql[] = "select IID,WareIID,Amount,PerPrice from RWareIn";

class TStockList : public TDBReadAbleCollection<TStockRow> {
protected:
    QString ReadSql() override { return QString::fromLatin1(StockSql); }
};

// The book file with 100,000 stock rows, opened through our connection and raw.
struct TBench {
    QTemporaryDir Dir{QDir::currentPath() + QStringLiteral("/bench-XXXXXX")};
    QString Path = Dir.filePath(QStringLiteral("bench.wdb"));
    std::shared_ptr<TSqliteDb> Db;
    Ref<ISqlDataConn> Conn;
    sqlite3* Raw = nullptr;

    TBench() {
        Db = std::shared_ptr<TSqliteDb>(CreateAccountBook(Path));
        QStringList batch;
        for (int r = 0; r < Rows; ++r)
            batch << QStringLiteral(
                         "insert into RWareIn(IID,WareIID,Amount,PerPrice,StoreRoomIID,VrDate,VIID) values "
                         "('%1','%2',%3,5.5,'{E2D6A86B-9268-4283-8444-693EAF3FA825}','2015-07-05 00:00:00','%4')")
                         .arg(Guid(3, r), Guid(4, r % 500))
                         .arg(r % 7 + 1)
                         .arg(Guid(1, r % 1000));
        Db->ExecuteStatements(batch);
        Conn = TAdoJetDataConnBuilder{QString(), Db, QStringLiteral("JET4:") + Path}.Build();
        sqlite3_open_v2(Path.toUtf8().constData(), &Raw, SQLITE_OPEN_READONLY, nullptr);
    }
    ~TBench() { sqlite3_close(Raw); }
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

// The account book the list reads: the test book over the bench's connection.
Ref<ISqlAccountBookElement> BenchBook() {
    static Ref<ISqlAccountBookElement> book = MakeRef<kv::test::TTestBook>(Bench().Conn);
    return book;
}

// A fresh list read once.
void BM_ListRead(benchmark::State& state) {
    for (auto _ : state) {
        const Ref<TStockList> list = MakeRef<TStockList>();
        list->Set_AccountBook(BenchBook().get());
        if (list->Refresh() != S_OK || list->GetElements()->Count() != Rows) state.SkipWithError("list not read");
    }
}

// A compacted list read again: every row refills the element of the previous read.
void BM_ListReRead(benchmark::State& state) {
    const Ref<TStockList> list = MakeRef<TStockList>();
    list->SetCompacted(true);
    list->Set_AccountBook(BenchBook().get());
    list->Refresh();
    for (auto _ : state)
        if (list->Refresh() != S_OK || list->GetElements()->Count() != Rows) state.SkipWithError("list not read");
}

// The yardstick: the query through SQLite and the same row objects built by hand.
void BM_RawRead(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<Ref<TStockRow>> rows;
        rows.reserve(Rows);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(Bench().Raw, StockSql, -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const Ref<TStockRow> row = MakeRef<TStockRow>();
            const auto text = [stmt](int i) {
                return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                         sqlite3_column_bytes(stmt, i));
            };
            row->FIID = TGUID::TryParse(text(0)).value_or(GUID_NULL);
            row->Ware = TGUID::TryParse(text(1)).value_or(GUID_NULL);
            row->Amount = sqlite3_column_double(stmt, 2);
            row->PerPrice = sqlite3_column_double(stmt, 3);
            rows.push_back(row);
        }
        sqlite3_finalize(stmt);
        if (rows.size() != size_t(Rows)) state.SkipWithError("raw read incomplete");
    }
}

} // namespace

BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListReRead)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Bench(); // the rows are written before any timing starts
    kv::bench::TRatioReporter reporter({{"BM_ListRead", "BM_RawRead"}, {"BM_ListReRead", "BM_RawRead"}}, 2);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
