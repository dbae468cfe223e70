// What a hosted book costs the shop: a 20-line purchase posted to a book served by zezer-bookd
// over loopback beside the same post to a local book (target: at most 2 times), the same post
// over TLS beside the plain one (target: at most 1.5 times), and eight programs posting at once
// to one hosted book beside one local writer posting as many vouchers (target: at most 3
// times). The eight are this program started eight times as clients: each logs in, waits for
// the word, posts its vouchers and ends; only the posting is timed. Last, posting to a hosted
// book of 2,000 users beside posting to one of 5, in turns; and the program's login record on a
// hosted book of 20,000 users with notes of 4 KB beside one of 5.
#include "bench/PurchasePosting.h"
#include "accountbook/velm.DbxConn.h"
#include "bench/BenchFixture.h"
#include "bench/RatioReporter.h"
#include "accountbook/tests/TestUsersCost.h"
#include "bookserver/tests/TestCertificate.h"
#include "workspace/tests/TestProduct.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <unistd.h>
#include <memory>

using namespace kv;
using namespace kv::test;
using kv::bench::TPurchasePosting;

namespace {

constexpr int Clients = 8;
constexpr int PostsEach = 10;

// The served book with the purchase's base data, the administrator logged in over loopback;
// a second book of its own served over TLS with a certificate made for the run, its address
// marked for TLS with that certificate, logged in the same way; and a local book with the same
// base data.
struct THostedBench {
    TServedScope Served;
    Ref<TKv13AccountBookElement> Hosted = LogIn(Served, Served.UNC());
    std::unique_ptr<TPurchasePosting> HostedPurchase;
    QTemporaryDir TlsDir;
    TTestCertificate Cert{TlsDir.path(), u"server"_qs};
    std::unique_ptr<TBookdProcess> TlsServed = ServeTls();
    Ref<TKv13AccountBookElement> HostedTls = LogIn(Served, TlsUNC());
    std::unique_ptr<TPurchasePosting> HostedTlsPurchase;
    std::unique_ptr<TLoggedInBook> Local = std::make_unique<TLoggedInBook>();
    std::unique_ptr<TPurchasePosting> LocalPurchase;

    THostedBench() {
        if (Hosted) HostedPurchase = std::make_unique<TPurchasePosting>(*Hosted, true);
        if (HostedTls) HostedTlsPurchase = std::make_unique<TPurchasePosting>(*HostedTls, true);
        LocalPurchase = std::make_unique<TPurchasePosting>(*Local->Book, true);
    }

    std::unique_ptr<TBookdProcess> ServeTls() {
        CreateAccountBook(TlsDir.filePath(u"账套.wdb"_qs));
        return std::make_unique<TBookdProcess>(
            QStringLiteral(ZEZER_BOOKD), TlsDir.path(), 0,
            QStringList{u"--tls-cert"_qs, Cert.CertFile, u"--tls-key"_qs, Cert.KeyFile});
    }
    // The TLS book's address, marked for TLS with the certificate.
    QString TlsUNC() {
        const QString unc = u"JLD:127.0.0.1,%1|账套"_qs.arg(TlsServed->Port);
        SetHostedTls(unc, {true, Cert.CertFile});
        return unc;
    }
};

kv::bench::TFixture<THostedBench> Bench; // ended by main

void Post(benchmark::State& state, TPurchasePosting* Purchase, const QString& Prefix) {
    if (!Purchase) return state.SkipWithError("the book did not open");
    for (auto _ : state)
        if (Purchase->NewVoucher(Prefix)->Synchronization(1, nullptr) != S_OK) state.SkipWithError("posting failed");
}

void BM_PostHosted(benchmark::State& state) { Post(state, Bench().HostedPurchase.get(), u"H"_qs); }
void BM_PostHostedTls(benchmark::State& state) { Post(state, Bench().HostedTlsPurchase.get(), u"T"_qs); }
void BM_PostLocal(benchmark::State& state) { Post(state, Bench().LocalPurchase.get(), u"L"_qs); }

// Eight client programs post PostsEach vouchers each at once; timed from the word to the end
// of the last.
void BM_EightHostedClients(benchmark::State& state) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ZEZER_BENCH_CLIENT_UNC"_qs, Bench().Served.UNC());
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<QProcess>> clients;
        static int round = 0;
        ++round;
        for (int c = 0; c < Clients; ++c) {
            auto client = std::make_unique<QProcess>();
            env.insert(u"ZEZER_BENCH_CLIENT_PREFIX"_qs, u"R%1C%2"_qs.arg(round).arg(c));
            client->setProcessEnvironment(env);
            client->setProgram(QCoreApplication::applicationFilePath());
            client->start();
            clients.push_back(std::move(client));
        }
        // Each client says "ready" once logged in.
        for (auto& client : clients)
            if (!client->waitForReadyRead(30000)) state.SkipWithError("a client did not log in");
        state.ResumeTiming();
        for (auto& client : clients) client->write("go\n");
        for (auto& client : clients)
            if (!client->waitForFinished(120000) || client->exitCode() != 0) state.SkipWithError("a client failed");
        state.PauseTiming();
        for (auto& client : clients)
            if (client->state() != QProcess::NotRunning) {
                client->kill();
                client->waitForFinished(5000);
            }
        state.ResumeTiming();
    }
}

// One local writer posting as many vouchers as the eight clients together.
void BM_OneLocalWriter(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < Clients * PostsEach; ++i)
            if (Bench().LocalPurchase->NewVoucher(u"W"_qs)->Synchronization(1, nullptr) != S_OK)
                state.SkipWithError("posting failed");
}

// A client program: logs in to the hosted book, says "ready", waits for the word, posts.
int RunClient(const QString& Unc) {
    TProductScope scope;
    const Ref<TKv13AccountBookElement> book = LogIn(scope, Unc);
    if (!book) return 1;
    TPurchasePosting purchase(*book, false);
    std::printf("ready\n");
    std::fflush(stdout);
    char word[16] = {};
    if (!std::fgets(word, sizeof word, stdin)) return 1;
    const QString prefix = qEnvironmentVariable("ZEZER_BENCH_CLIENT_PREFIX");
    int failed = 0;
    for (int i = 0; i < PostsEach; ++i)
        if (purchase.NewVoucher(prefix)->Synchronization(1, nullptr) != S_OK) ++failed;
    book->Logout();
    return failed ? 1 : 0;
}

// One purchase posted to the hosted book after its file was made to hold Count users (written
// through a raw handle beside the server and checkpointed, untimed), in milliseconds: a post
// writes no user, so the server's check reads none of them.
double PostHostedAmongUsersMs(int Count) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(Bench().Served.BookFile.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(raw, 5000);
    for (const QByteArray& sql : TPurchasePosting::UsersSql(Count))
        if (sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "raw statement failed: %s\n", sqlite3_errmsg(raw));
    sqlite3_wal_checkpoint_v2(raw, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_close(raw);
    const auto v = Bench().HostedPurchase->NewVoucher(u"U"_qs);
    HRESULT result = S_OK;
    const double ms = kv::bench::MsOf([&] { result = v->Synchronization(1, nullptr); });
    if (result != S_OK) std::fprintf(stderr, "posting failed\n");
    return ms;
}

// The program's login record (its row of the login log and the user's own login time) on the
// hosted book after its file was made to hold Count users in all, with notes of 4 KB each
// (written through a raw handle beside the server, untimed): the median of Calls records, in
// milliseconds. The check of the table of users reads only the row the record changes.
double LoginRecordAmongUsersMs(int Count, int Calls) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(Bench().Served.BookFile.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(raw, 5000);
    for (const QString& sql : {u"delete from Audit where UserName like 'user-%'"_qs, LargeUsersSql(Count - 1)})
        if (sqlite3_exec(raw, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "raw statement failed: %s\n", sqlite3_errmsg(raw));
    sqlite3_wal_checkpoint_v2(raw, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_close(raw);
    // The system writes the users to the disk now, not beside the records' own writes.
    ::sync();
    const Ref<ISqlDataConn> conn = Bench().Hosted->Get_SqlDataConn();
    std::vector<double> ms;
    for (int i = 0; i < Calls; ++i) {
        const QString sql = u"insert into LLoginLog(IID,UserIID,UserName,[Action]) values ('%1','%2','Administrator','登录');"
                            "\r\r\nupdate Audit set LastOnLineTime=Now() where IID='%2'"_qs.arg(CreateRandomGUID().ToString(),
                                                                                         AdministratorIID.ToString());
        HRESULT result = S_OK;
        ms.push_back(kv::bench::MsOf([&] { result = conn->ExecuteBatchSql(sql); }));
        if (result != S_OK) std::fprintf(stderr, "the login record failed\n");
    }
    return kv::bench::Median(ms);
}

} // namespace

BENCHMARK(BM_PostHosted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostHostedTls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostLocal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EightHostedClients)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_OneLocalWriter)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
    if (const QString unc = qEnvironmentVariable("ZEZER_BENCH_CLIENT_UNC"); !unc.isEmpty()) return RunClient(unc);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Bench();
    kv::bench::TRatioReporter posts({{"BM_PostHosted", "BM_PostLocal"}}, 2);
    benchmark::RunSpecifiedBenchmarks(&posts);
    if (posts.TimeOf("BM_PostHostedTls") > 0 && posts.TimeOf("BM_PostHosted") > 0)
        std::printf("BM_PostHostedTls / BM_PostHosted = %.2f (target at most 1.5)\n",
                    posts.TimeOf("BM_PostHostedTls") / posts.TimeOf("BM_PostHosted"));
    if (posts.TimeOf("BM_EightHostedClients") > 0 && posts.TimeOf("BM_OneLocalWriter") > 0)
        std::printf("BM_EightHostedClients / BM_OneLocalWriter = %.2f (target at most 3)\n",
                    posts.TimeOf("BM_EightHostedClients") / posts.TimeOf("BM_OneLocalWriter"));
    if (Bench().HostedPurchase)
        kv::bench::PrintRatioInTurns(
            "hosted posting on a book of 2,000 users (yardstick: of 5)", [] { return PostHostedAmongUsersMs(2000); },
            [] { return PostHostedAmongUsersMs(5); }, 1.05, 51);
    if (Bench().Hosted) {
        // The yardstick before and after, so that a machine that grew busier in between shows.
        const double before = LoginRecordAmongUsersMs(5, 51), many = LoginRecordAmongUsersMs(20000, 51),
                     after = LoginRecordAmongUsersMs(5, 51), few = (before + after) / 2;
        std::printf("hosted login record on a book of 20,000 users with notes of 4 KB (yardstick: of 5, before and "
                    "after): %.3f ms against the yardstick's %.3f ms (%.3f and %.3f), ratio %.2f (target at most 1.5; "
                    "medians of 51 calls)\n",
                    many, few, before, after, few > 0 ? many / few : 0);
    }
    if (Bench().Hosted) Bench().Hosted->Logout();
    if (Bench().HostedTls) Bench().HostedTls->Logout();
    Bench.End(); // the servers end, and the books' folders go
    benchmark::Shutdown();
    return 0;
}
