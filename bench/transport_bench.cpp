// What the server's transport costs a call: the median round trip of 2,000 Noop calls of a
// logged-in session through the program's own client, against zezer-bookd's server and against
// gRPC's own server serving the same services over the same server state (bench/GrpcYardstick),
// both started in this process over a fresh book; the same over TLS (a test certificate), and
// ours over TLS against ours over plain TCP. Ours should stay within 1.1 times gRPC's own
// server, and over TLS within 1.5 times plain. Each side is timed in turns with its yardstick,
// one call of each a round, every other round in the reverse order.
#include "bench/BenchFixture.h"
#include "bench/GrpcYardstick.h"
#include "bench/RatioReporter.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/SqliteMemory.h"
#include "accountbook/velm.DbxConn.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "bookserver/Bookd.Server.h"
#include "bookserver/tests/TestCertificate.h"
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

constexpr int RoundTrips = 2000;
const QString BookName = QStringLiteral("bench");

// A session of the Administrator on a server at Port, through the program's client.
struct TNoopSide {
    TDbxConnectionPtr Conn;
    QString Session;

    TNoopSide(int Port, const TUncTls& Tls) {
        Conn = TCLDConnBuilder{KvProgConst().Program_Name, QStringLiteral("127.0.0.1"), QString::number(Port), Tls}
                   .ConnectSession(BookName, QStringLiteral("Administrator"), Session, MD5Str(QString()));
    }
    // One round trip; false when it failed.
    bool Pass() const {
        try {
            return Conn && TDbxSqlSVRProxy(Conn).Noop(Session) == 0;
        } catch (const Exception& e) {
            std::fprintf(stderr, "Noop failed: %s\n", qPrintable(e.Message()));
            return false;
        }
    }
};

// A folder with a fresh book, served by zezer-bookd's server and by gRPC's own server over the
// same state; a logged-in side on each.
struct TServed {
    QTemporaryDir Dir{QDir::currentPath() + QStringLiteral("/bench-XXXXXX")};
    std::unique_ptr<TBookServer> Server;
    std::unique_ptr<bench::TGrpcYardstick> Grpc;
    std::unique_ptr<TNoopSide> Ours;
    std::unique_ptr<TNoopSide> Theirs;

    // Over TLS when Cert is given.
    explicit TServed(const test::TTestCertificate* Cert = nullptr) {
        CreateAccountBook(Dir.filePath(BookName + QStringLiteral(".wdb")));
        TBookServerOptions options;
        options.BookFolder = Dir.path();
        TUncTls tls;
        QByteArray certPem, keyPem;
        if (Cert) {
            options.TlsCertFile = Cert->CertFile;
            options.TlsKeyFile = Cert->KeyFile;
            tls = {true, Cert->CertFile};
            certPem = Bytes(Cert->CertFile);
            keyPem = Bytes(Cert->KeyFile);
        }
        Server = std::make_unique<TBookServer>(options);
        Server->Start();
        Grpc = std::make_unique<bench::TGrpcYardstick>(Server->State(), certPem, keyPem);
        Ours = std::make_unique<TNoopSide>(Server->Port(), tls);
        Theirs = std::make_unique<TNoopSide>(Grpc->Port(), tls);
    }
    ~TServed() {
        Ours.reset();
        Theirs.reset();
        Grpc.reset(); // before the state it serves
        Server->Shutdown();
    }
    bool Ready() const { return Ours->Conn && Theirs->Conn; }

    static QByteArray Bytes(const QString& fileName) {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

struct TBench {
    QTemporaryDir CertDir;
    test::TTestCertificate Cert{CertDir.path(), QStringLiteral("bench")};
    TServed Plain;
    TServed Tls{&Cert};
};

kv::bench::TFixture<TBench> Bench;

void BM_NoopOurs(benchmark::State& state) {
    kv::bench::RunPasses(state, *Bench().Plain.Ours, "Noop failed");
}
void BM_NoopGrpc(benchmark::State& state) {
    kv::bench::RunPasses(state, *Bench().Plain.Theirs, "Noop failed");
}
void BM_NoopOursTls(benchmark::State& state) {
    kv::bench::RunPasses(state, *Bench().Tls.Ours, "Noop failed");
}
void BM_NoopGrpcTls(benchmark::State& state) {
    kv::bench::RunPasses(state, *Bench().Tls.Theirs, "Noop failed");
}

// The milliseconds of one round trip; a failed one ends the run.
kv::bench::TTimedStep NoopMs(const TNoopSide& Side) {
    return [&Side] { return kv::bench::MsOfPass([&Side] { return Side.Pass(); }, "Noop failed"); };
}

} // namespace

BENCHMARK(BM_NoopOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoopGrpc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoopOursTls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoopGrpcTls)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    TSqliteMemory::Install(); // as zezer-bookd: before SQLite's first use
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The servers started and the sessions opened before any timing.
    if (!Bench().Plain.Ready() || !Bench().Tls.Ready()) {
        std::printf("no ratio: a login failed\n");
        Bench.End();
        return 1;
    }
    // Each side alone, for its figures; the ratios are those in turns that follow.
    kv::bench::TRatioReporter reporter({{"BM_NoopOurs", "BM_NoopGrpc"}, {"BM_NoopOursTls", "BM_NoopGrpcTls"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    kv::bench::PrintRatioInTurns("Noop round trip (yardstick: gRPC's own server)", NoopMs(*Bench().Plain.Ours),
                                 NoopMs(*Bench().Plain.Theirs), 1.1, RoundTrips);
    kv::bench::PrintRatioInTurns("Noop round trip over TLS (yardstick: gRPC's own server over TLS)",
                                 NoopMs(*Bench().Tls.Ours), NoopMs(*Bench().Tls.Theirs), 1.1, RoundTrips);
    kv::bench::PrintRatioInTurns("Noop round trip over TLS (yardstick: ours over plain TCP)",
                                 NoopMs(*Bench().Tls.Ours), NoopMs(*Bench().Plain.Ours), 1.5, RoundTrips);
    Bench.End();
    benchmark::Shutdown();
    return 0;
}
