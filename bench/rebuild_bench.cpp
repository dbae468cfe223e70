// What rebuilding a book costs: a book of 20,000 wares, 10,000 purchase vouchers and 100,000
// stock rows rebuilt into a new file keeping wares and capital accounts, through the account
// book's rebuild (online copy, the clear batch in Jet text, the final copy). The yardstick does
// the same work with SQLite's C API: the backup into a temporary file, the same statements in
// SQLite's text in one transaction, and the file copy. Prints the ratio of the two.
#include "bench/BenchFixture.h"
#include "bench/RatioReporter.h"
#include "accountbook/JetTranslator.h"
#include "core/UIService.h"
#include "reports/Kv.Event.h"
#include "workspace/Kv.AccountBook.h"
#include "workspace/tests/TestProduct.h"
#include "workspace/uFmNewAccountBookWizard.h"

#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

using namespace kv;
using namespace kv::test;

namespace {

constexpr int Wares = 20000;
constexpr int Vouchers = 10000;
constexpr int StockRows = 100000;
constexpr int Keep = KeepWares | KeepCapitalAccounts;

QString Guid(int n, int kind) {
    return QString::asprintf("'{%08X-0000-4000-8000-%012X}'", n, kind);
}

struct TRebuildBench : TLoggedInBook {
    QList<QByteArray> ClearStatements; // the clear batch in SQLite's text
    int Serial = 0;

    TRebuildBench() {
        QStringList rows;
        for (int i = 0; i < Wares; ++i)
            rows << QStringLiteral("insert into EWare(IID,PathIID,Status,SerialCode,WareName) values (%1,%2,0,'W%3','配件%3');")
                        .arg(Guid(i, 1), G(KvWareTypeIID))
                        .arg(i);
        for (int i = 0; i < Vouchers; ++i)
            rows << QStringLiteral("insert into V_InStoreRoom(IID,SN) values (%1,'B-%2');").arg(Guid(i, 2)).arg(i);
        for (int i = 0; i < StockRows; ++i)
            rows << QStringLiteral("insert into RWareIn(IID,WareIID,VIID,Amount,PerPrice) values (%1,%2,%3,2,5.5);")
                        .arg(Guid(i, 3), Guid(i % Wares, 1), Guid(i % Vouchers, 2));
        Exec(Book->Get_SqlDataConn()->Get_SqlMaker()->JoinSqls(rows));
        const Ref<ISqlDataConn> conn = Book->Get_SqlDataConn();
        for (const QString& jet : TJetTranslator::SplitBatch(TKvReBuild{conn}.ClearAllDataSql(Keep)))
            ClearStatements << TJetTranslator::Translate(jet).toUtf8();
    }
    QString NextTarget() { return Dir.filePath(QStringLiteral("rebuilt-%1.wdb").arg(++Serial)); }
};

kv::bench::TFixture<TRebuildBench> Bench; // ended by main

void BM_RebuildThroughBook(benchmark::State& state) {
    for (auto _ : state) {
        const QString target = Bench().NextTarget();
        if (Bench().Book->BuildRebuiltFile(Bench().BookFile, target, Keep) != S_OK) state.SkipWithError("rebuild failed");
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
}

bool RawRebuild(const QString& source, const QString& copy, const QString& target) {
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    bool done = sqlite3_open_v2(source.toUtf8().constData(), &from, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                sqlite3_open_v2(copy.toUtf8().constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                nullptr) == SQLITE_OK;
    if (done) {
        sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
        done = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        sqlite3_backup_finish(backup);
    }
    done = done && sqlite3_exec(to, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const QByteArray& sql : Bench().ClearStatements)
        done = done && sqlite3_exec(to, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    done = done && sqlite3_exec(to, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(from);
    sqlite3_close(to);
    return done && QFile::copy(copy, target);
}

void BM_RebuildRaw(benchmark::State& state) {
    const QString copy = Bench().Dir.filePath(QStringLiteral("raw-copy.wdb"));
    for (auto _ : state) {
        const QString target = Bench().NextTarget();
        if (!RawRebuild(Bench().BookFile, copy, target)) state.SkipWithError("raw rebuild failed");
        state.PauseTiming();
        QFile::remove(copy);
        QFile::remove(target);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_RebuildThroughBook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildRaw)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Bench();
    kv::bench::TRatioReporter reporter({{"BM_RebuildThroughBook", "BM_RebuildRaw"}}, 1.3);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Bench.End(); // its book's folder goes with it
    benchmark::Shutdown();
    return 0;
}
