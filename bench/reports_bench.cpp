// What a month settlement costs: a busy year (100,000 vouchers, 1,000,000 stock rows over
// 10,000 wares) settled in one go through the account book's connection, against the
// yardstick of the same statements, translated once, run by SQLite's C API in one transaction;
// and the same settlement on the book served by zezer-bookd (in this process, over loopback,
// with the server's default limits: one batch that holds the book's writer lock throughout)
// against the local one. Each runs once on its own copy of the book. Prints the ratios, and how
// far the default write limit (--write-seconds) stands above the hosted settlement.
#include "accountbook/AccountBookSchema.h"
#include "accountbook/JetTranslator.h"
#include "accountbook/SqliteMemory.h"
#include "bench/BusyYear.h"
#include "bench/RatioReporter.h"
#include "bookserver/tests/TestServer.h"
#include "core/DateTime.h"
#include "core/UIService.h"
#include "elements/tests/TestBook.h"
#include "reports/Kv.Event.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>

using namespace kv;

namespace {

struct TBench {
    QTemporaryDir Dir;
    QString Fixture = Dir.filePath(QStringLiteral("year.wdb"));
    test::THostedBooks Served; // a folder of its own, served with the default options

    TBench() {
        CreateAccountBook(Fixture)->ExecuteSqliteScript(bench::BusyYearSql(bench::RunOnce() ? 10 : 1));
    }
    // A fresh copy of the fixture under that name.
    QString Copy(const QString& Name) const {
        const QString file = Dir.filePath(Name);
        QFile::remove(file);
        QFile::copy(Fixture, file);
        return file;
    }
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

const TDateTime Cutoff = EncodeDateTime(2015, 12, 31, 23, 59, 59, 0);

void BM_MonthSettle(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const Ref<test::TTestBook> book = test::TTestBook::Open(Bench().Copy(QStringLiteral("ours.wdb")));
        TScriptedUIService ui; // takes the success box
        state.ResumeTiming();
        if (TKvEvent{book}.DoMonthSettle(2015, 12, Cutoff) != 0) state.SkipWithError("settlement failed");
    }
}

// The hosted settlement: the book's batch goes to the server, which runs it under the writer
// lock and the default write limit.
void BM_HostedSettle(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString name = QStringLiteral("year%1").arg(state.iterations());
        QFile::copy(Bench().Fixture, Bench().Served.BookFile(name));
        const Ref<ISqlDataConn> conn = Bench().Served.Connect(QStringLiteral("Administrator"), QString(), name);
        if (!conn) {
            state.SkipWithError("no session on the served book");
            break;
        }
        const Ref<test::TTestBook> book = MakeRef<test::TTestBook>(conn);
        TScriptedUIService ui; // takes the success box
        state.ResumeTiming();
        if (TKvEvent{book}.DoMonthSettle(2015, 12, Cutoff) != 0) {
            // The connection's failure says why.
            const QString why = QStringLiteral("settlement failed: ") + conn->Get_LastFailure().Message;
            state.SkipWithError(why.toStdString().c_str());
        }
    }
}

// The yardstick: the settlement's statements as SQLite text, one transaction by hand.
void BM_RawSettle(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = Bench().Copy(QStringLiteral("raw.wdb"));
        QString script = QStringLiteral("BEGIN IMMEDIATE;");
        {
            const Ref<test::TTestBook> book = test::TTestBook::Open(file);
            for (const QString& jet :
                 TJetTranslator::SplitBatch(TKvEvent{book}.MonthSettleSql(2015, 12, Cutoff, CreateRandomGUID())))
                script += TJetTranslator::Translate(jet) + QLatin1Char(';');
        }
        script += QStringLiteral("COMMIT;");
        const QByteArray sql = script.toUtf8();
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &db);
        state.ResumeTiming();
        char* error = nullptr;
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            state.SkipWithError(error);
            sqlite3_free(error);
        }
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_RawSettle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthSettle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostedSettle)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Bench(); // the year is written before any timing starts
    kv::bench::TRatioReporter reporter({{"BM_MonthSettle", "BM_RawSettle"}, {"BM_HostedSettle", "BM_MonthSettle"}}, 2);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const double hosted = reporter.TimeOf("BM_HostedSettle"); hosted > 0)
        std::printf("default write limit %d s / hosted settlement %.1f s = %.2f\n",
                    TBookServerOptions::DefaultWriteMs / 1000, hosted / 1000,
                    TBookServerOptions::DefaultWriteMs / hosted);
    // What the hosted settlement's largest call took of SQLite's memory, beside its budget.
    std::printf("largest SQLite memory of one call of the server %.1f MB (budget %lld MB)\n",
                double(TSqliteMemory::TakeLargestCallPeak()) / (1 << 20),
                static_cast<long long>(TSqliteMemory::CallBudget >> 20));
    benchmark::Shutdown();
    return 0;
}
