// What the Jet layer costs: the same statements on the same book file, once through TSqliteDb
// (translation, typed values) and once through SQLite's C API directly. The raw side is the
// yardstick, so this file alone outside the layer speaks to SQLite itself.
#include "RatioReporter.h"
#include "accountbook/AccountBookSchema.h"
#include "accountbook/JetTranslator.h"
#include "accountbook/SqliteDb.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

using namespace kv;

namespace {

// Row r goes to voucher r % VoucherRows, so these two counts give each seeded voucher 100 stock
// rows.
constexpr int StockRows = 100000;
constexpr int VoucherRows = 1000;

// A fixed, readable identity: kind fills the first group and n the last, both in hex, so Guid(3,
// 255) is {00000003-0000-4000-8000-0000000000FF}. Each sort of record here has a kind of its own,
// which keeps equal numbers from colliding.
QString Guid(int kind, int n) {
    return QString::asprintf("{%08X-0000-4000-8000-%012X}", kind, n);
}

// The book file shared by all benchmarks: 1000 in-store vouchers and 100,000 stock rows.
struct TBenchBook {
    // Declared first, so it goes last: the folder is removed only after the destructor has closed
    // Raw and Db has been released.
    QTemporaryDir Dir{QDir::currentPath() + QStringLiteral("/bench-XXXXXX")};
    QString Path = Dir.filePath(QStringLiteral("bench.wdb"));
    std::unique_ptr<TSqliteDb> Db;
    sqlite3* Raw = nullptr;
    // Counts the postings of both sides together. Layer and raw write to the same file, so a
    // counter for each would repeat identities and voucher numbers.
    int Serial = 0;

    TBenchBook() {
        Db = CreateAccountBook(Path);
        QStringList batch;
        for (int v = 0; v < VoucherRows; ++v)
            batch << QStringLiteral(
                         "insert into V_InStoreRoom(IID,Comments,SN,VrDate,Status,Provider_IID,"
                         "StoreRoomIID,WareAmount,CatalogIID) values ('%1','','201507-%2','2015-07-05 "
                         "00:00:00',0,'%3','{E2D6A86B-9268-4283-8444-693EAF3FA825}',100,'%3')")
                         .arg(Guid(1, v))
                         .arg(v)
                         .arg(Guid(2, 0));
        // Row 1234, for example, is 3 pieces (1234 % 7 + 1) of ware 234 on voucher 234. Every
        // seeded row lies in the one store room that StockSum asks for.
        for (int r = 0; r < StockRows; ++r)
            batch << QStringLiteral(
                         "insert into RWareIn(IID,WareIID,Amount,PerPrice,StoreRoomIID,VrDate,VIID) values "
                         "('%1','%2',%3,5.5,'{E2D6A86B-9268-4283-8444-693EAF3FA825}','2015-07-05 "
                         "00:00:00','%4')")
                         .arg(Guid(3, r), Guid(4, r % 500))
                         .arg(r % 7 + 1)
                         .arg(Guid(1, r % VoucherRows));
        Db->ExecuteStatements(batch);
        // Opened without the create flag, so the book must already have been made through Db.
        sqlite3_open_v2(Path.toUtf8().constData(), &Raw, SQLITE_OPEN_READWRITE, nullptr);
        // Two connections share the file; a raw statement that meets the other's lock waits as
        // long as the layer's own timeout instead of failing at once.
        sqlite3_busy_timeout(Raw, TSqliteDb::BusyTimeoutMs);
        // The setting belongs to the connection, not to the file, so this handle needs it itself;
        // raw commits then pay for the sync to disk.
        sqlite3_exec(Raw, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    }
    ~TBenchBook() { sqlite3_close(Raw); }

    // One posting: the voucher row and 20 stock rows, as Jet (the program's text) or as the
    // SQLite text the translator makes of it.
    QStringList Posting(bool jet) {
        // The two texts differ only in how identities and dates are written: {guid {...}} and
        // #...# for Jet, plain quoted strings for SQLite.
        auto guid = [&](const QString& g) {
            return jet ? QStringLiteral("{guid %1}").arg(g) : QLatin1Char('\'') + g + QLatin1Char('\'');
        };
        const QString date =
            jet ? QStringLiteral("#2015-07-05 00:00:00#") : QStringLiteral("'2015-07-05 00:00:00'");
        // Every call takes a new serial, so a posting's text can be executed only once; a
        // benchmark that executes postings needs a new one for each pass.
        const QString voucher = Guid(5, ++Serial);
        const QString sn = QStringLiteral("'201508-%1'").arg(Serial, 6, 10, QLatin1Char('0')); // unique per voucher
        QStringList s{
            QStringLiteral(
                "insert into V_InStoreRoom(IID,Comments,SN,VrDate,Status,Provider_IID,StoreRoomIID,"
                "EmployeeName,WareSetXML,WareSetSummary,WareAmount,WareAmountbeforeDiscount,"
                "WareNumber,WaresetLineCnt,FirstPayed,CatalogIID,VSourceSN,VSourceIID) values "
                "(%1,'',%6,%2,0,%3,%4,'张三','<Wares/>','刹车片 等',200,200,20,20,0,%3,'',%5);")
                .arg(guid(voucher), date, guid(Guid(2, 0)), guid(Guid(6, 0)), guid(Guid(0, 0)), sn)};
        // The line identities take 20 numbers per serial: serial 1 uses 20 to 39, serial 2 uses 40
        // to 59. The store room is Guid(6, 0), not the seeded one, so posted lines never enter
        // StockSum's total.
        for (int line = 0; line < 20; ++line)
            s << QStringLiteral(
                     "insert into RWareIn(IID,WareIID,Frequency,Amount,PerPrice,StoreRoomIID,OrganIID,"
                     "OrganType,CatalogIID,VrDate,Comments,VIID,VTypeIID,VDiscount,VSN,VSummyXML,VHref) "
                     "values "
                     "(%1,%2,0,1,10,%3,%4,2,%4,%5,'',%6,%7,1,%8,'','');")
                     .arg(guid(Guid(7, Serial * 20 + line)), guid(Guid(4, line)), guid(Guid(6, 0)),
                          guid(Guid(2, 0)), date, guid(voucher), guid(Guid(8, 0)), sn);
        return s;
    }
};

TBenchBook& Book() {
    static TBenchBook book;
    return book;
}

// Runs a single statement, since sqlite3_prepare_v2 compiles only the first one in a text; rows
// are stepped over and dropped.
void RawExec(const QByteArray& sql) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(Book().Raw, sql.constData(), int(sql.size()), &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
    }
    sqlite3_finalize(stmt);
}

void BM_PostingLayer(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Built while the clock stands, so the layer is timed on one finished text of 21
        // statements, not on composing it.
        const QString batch = Book().Posting(true).join(QStringLiteral("\r\r\n")) + QStringLiteral("\r\r\n");
        state.ResumeTiming();
        Book().Db->ExecuteBatch(batch);
    }
}

void BM_PostingRaw(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QList<QByteArray> statements;
        for (const QString& s : Book().Posting(false))
            statements << s.toUtf8();
        state.ResumeTiming();
        // One transaction around all 21 statements, so there is one commit; without it each insert
        // would commit, and sync, by itself. IMMEDIATE takes the write lock here rather than at
        // the first insert.
        RawExec("BEGIN IMMEDIATE");
        for (const QByteArray& s : statements)
            RawExec(s);
        RawExec("COMMIT");
    }
}

// Filled with the identities of seeded vouchers (kind 1), so each lookup finds its row.
const QString SelectByIID = QStringLiteral(
    "select top 1 "
    "IID,Status,Comments,SN,VrDate,EstablishTime,ModifiedTime,Provider_IID,StoreRoomIID,WareAmount,"
    "CatalogIID From V_InStoreRoom Where IID={guid %1};");

// The Jet texts of the select by IID, one per voucher.
QStringList SelectTexts() {
    QStringList texts;
    for (int v = 0; v < VoucherRows; ++v)
        texts << SelectByIID.arg(Guid(1, v));
    return texts;
}

void BM_SelectByIIDLayer(benchmark::State& state) {
    const QStringList texts = SelectTexts();
    int n = 0;
    for (auto _ : state) {
        QList<Variant> row;
        // The index starts at 1 and wraps to 0 at 1000, so a text comes back only after all the
        // others have been used.
        Book().Db->FirstRow(texts[++n % VoucherRows], row);
        benchmark::DoNotOptimize(row);
    }
}

void BM_SelectByIIDRaw(benchmark::State& state) {
    QList<QByteArray> texts;
    // Translated before the loop, so the yardstick carries none of the translator's cost;
    // compiling the statement stays inside the timing.
    for (const QString& jet : SelectTexts())
        texts << TJetTranslator::Translate(jet).toUtf8();
    int n = 0;
    for (auto _ : state) {
        const QByteArray& sql = texts[++n % VoucherRows];
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(Book().Raw, sql.constData(), int(sql.size()), &stmt, nullptr);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            // Reads every column and makes a QString of each text, so that the yardstick too pays
            // for fetching values; the rest, NULL included, are read as doubles.
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                if (sqlite3_column_type(stmt, i) == SQLITE_TEXT)
                    benchmark::DoNotOptimize(
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                          sqlite3_column_bytes(stmt, i)));
                else
                    benchmark::DoNotOptimize(sqlite3_column_double(stmt, i));
            }
        }
        sqlite3_finalize(stmt);
    }
}

const QString StockSum = QStringLiteral("select Sum(Amount*PerPrice) From RWareIn Where StoreRoomIID={guid "
                                        "{E2D6A86B-9268-4283-8444-693EAF3FA825}};");

void BM_StockSumLayer(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Book().Db->OneValue(StockSum));
}

void BM_StockSumRaw(benchmark::State& state) {
    // Translated once, outside the timing; each pass still prepares, sums and finalizes afresh.
    const QByteArray sql = TJetTranslator::Translate(StockSum).toUtf8();
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(Book().Raw, sql.constData(), int(sql.size()), &stmt, nullptr);
        if (sqlite3_step(stmt) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_double(stmt, 0));
        sqlite3_finalize(stmt);
    }
}

// The translator alone, on the texts above.
void BM_TranslatePosting(benchmark::State& state) {
    // One posting serves all passes because it is only translated, never executed; a pass covers
    // its 21 statements.
    const QStringList posting = Book().Posting(true);
    for (auto _ : state)
        for (const QString& s : posting)
            benchmark::DoNotOptimize(TJetTranslator::Translate(s));
}

void BM_TranslateSelectByIID(benchmark::State& state) {
    const QString text = SelectTexts().first();
    for (auto _ : state)
        benchmark::DoNotOptimize(TJetTranslator::Translate(text));
}

} // namespace

// The two translator benchmarks have no raw side, so they appear with their times but in no ratio.
BENCHMARK(BM_TranslatePosting)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TranslateSelectByIID)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PostingLayer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PostingRaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectByIIDLayer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectByIIDRaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StockSumLayer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StockSumRaw)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Takes the library's own flags out of argv first; whatever is left is then reported as
    // unrecognized and ends the program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Book(); // the 100,000 rows are written before any timing starts
    // The names must match the benchmark functions exactly, as the reporter looks times up by
    // them; a name that did not run gives a "no ratio" line. With no target passed, none is
    // printed.
    kv::bench::TRatioReporter reporter({{"BM_PostingLayer", "BM_PostingRaw"},
                                        {"BM_SelectByIIDLayer", "BM_SelectByIIDRaw"},
                                        {"BM_StockSumLayer", "BM_StockSumRaw"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
