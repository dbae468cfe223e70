// What reading a hosted book costs: 100,000 rows read through the hosted data connection from
// zezer-bookd on a loopback port, beside the same read through the local connection on a copy
// of the book, the yardstick. The hosted read should stay within 1.5 times the local one. The
// ratio is taken in turns (the median of many rounds, each reading both ways): a processor of
// a virtual machine runs the same read at speeds that differ by half from minute to minute, so
// that two reads timed apart compare the machine's moments, not the reads.
#include "RatioReporter.h"
#include "accountbook/AccountBookSchema.h"
#include "accountbook/DataConn.Ado.Jet4.h"
#include "accountbook/Dbx.AccountBook.Info.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/SqliteMemory.h"
#include "accountbook/vl.UncInfoBuilder.JLD.h"
#include "bookserver/Bookd.Server.h"
#include "core/EMBMD5.h"
#include "core/KvProgConst.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace kv;

namespace {

constexpr int Rows = 100000;
const QString ReadSql = QStringLiteral(
    "select IID,WareIID,Amount,PerPrice,StoreRoomIID,VrDate,VIID From RWareIn order by IID;");

// The book of 100,000 stock rows, served from its folder, and a connection of each kind.
struct TBench {
    QTemporaryDir Dir{QDir::currentPath() + QStringLiteral("/bench-XXXXXX")};
    // The local copy's folder, beside the served one: the server opens every book of its folder.
    QTemporaryDir LocalDir{QDir::currentPath() + QStringLiteral("/bench-local-XXXXXX")};
    std::unique_ptr<TBookServer> Server;
    Ref<ISqlDataConn> Hosted;
    Ref<ISqlDataConn> Local;

    TBench() {
        const QString file = Dir.filePath(QStringLiteral("bench.wdb"));
        {
            auto db = CreateAccountBook(file);
            QStringList batch;
            for (int r = 0; r < Rows; ++r)
                batch << QStringLiteral("insert into RWareIn(IID,WareIID,Amount,PerPrice,StoreRoomIID,VrDate,VIID) "
                                        "values ('%1','%2',%3,5.5,'{E2D6A86B-9268-4283-8444-693EAF3FA825}',"
                                        "'2015-07-05 00:00:00','%2')")
                             .arg(QString::asprintf("{%08X-0000-4000-8000-000000000001}", r),
                                  QString::asprintf("{%08X-0000-4000-8000-000000000002}", r % 500))
                             .arg(r % 7 + 1);
            db->ExecuteStatements(batch);
        }
        // The local read goes to a copy outside the served folder: a file that the server holds
        // in write-ahead mode is the server's alone.
        const QString copy = LocalDir.filePath(QStringLiteral("local.wdb"));
        QFile::copy(file, copy);
        TBookServerOptions options;
        options.BookFolder = Dir.path();
        Server = std::make_unique<TBookServer>(options);
        Server->Start();
        const QString port = QString::number(Server->Port());
        TJLDUncInfoBuilder builder{KvProgConst().Program_Name, QStringLiteral("JLD:127.0.0.1,") + port + "|bench",
                                   QString(), QStringLiteral("127.0.0.1"), port, QStringLiteral("bench")};
        Ref<IAccountBookInfoElement> info;
        builder.TryToInfoElement(nullptr, info);
        QString session;
        const QString digest = MD5Str(QString());
        if (info && info->TryOpenSession(QStringLiteral("Administrator"), digest, session))
            Supports<ISqlAccountBookInfoElement>(info)->CreateSqlDataConn(session, QStringLiteral("Administrator"),
                                                                          Hosted, digest);
        Local = TAdoJetDataConnBuilder{QString(), std::shared_ptr<TSqliteDb>(OpenAccountBook(copy)),
                                       QStringLiteral("JET4:") + copy}
                    .Build();
    }
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

// One read of the rows; false when it failed.
bool ReadOnce(ISqlDataConn* conn) {
    int64_t sum = 0;
    const HRESULT hr = conn->ExecuteQuerySql(QStringLiteral("读取"), QString(), nullptr,
                                             [&](const QList<Variant>& values, int) { sum += values[2].ToInt64(); },
                                             ReadSql);
    benchmark::DoNotOptimize(sum);
    return hr == S_OK;
}

void Read(benchmark::State& state, ISqlDataConn* conn) {
    if (!conn) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state)
        if (!ReadOnce(conn)) state.SkipWithError("read failed");
    state.SetItemsProcessed(state.iterations() * Rows);
}

void BM_HostedRead(benchmark::State& state) {
    Read(state, Bench().Hosted.get());
}

void BM_LocalRead(benchmark::State& state) {
    Read(state, Bench().Local.get());
}

// The milliseconds of one read; a failed read ends the run.
double ReadMs(ISqlDataConn* conn) {
    return kv::bench::MsOfPass([conn] { return ReadOnce(conn); }, "a read failed");
}

} // namespace

BENCHMARK(BM_HostedRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalRead)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    TSqliteMemory::Install(); // as zezer-bookd: before SQLite's first use
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Bench(); // the rows are written and the server started before any timing
    // Each side alone, for its figures; the ratio is the one in turns that follows.
    kv::bench::TRatioReporter reporter({});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (Bench().Hosted && Bench().Local)
        kv::bench::PrintRatioInTurns(
            "hosted read of 100,000 rows (yardstick: the local read)", [] { return ReadMs(Bench().Hosted.get()); },
            [] { return ReadMs(Bench().Local.get()); }, 1.5, 31);
    else
        std::printf("no ratio: the hosted read (no connection)\n");
    Bench().Hosted.reset();
    Bench().Local.reset();
    Bench().Server->Shutdown();
    benchmark::Shutdown();
    return 0;
}
