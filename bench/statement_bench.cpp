// What a provider's account statement costs: 20,000 purchases and 20,000 payments over a year
// read through the account book's connection into the statement's rows, put in date order with
// their balances, the list's total (the status bar's) and the first screen of cells made, against the yardstick of the statement's
// two queries, translated once and stepped by SQLite's C API on the same file, merged and
// balanced in plain C++. Prints the ratio of the statement to the yardstick, and last the
// median ratio of the two timed in turns against the target.
#include "accountbook/AccountBookSchema.h"
#include "accountbook/JetTranslator.h"
#include "accountbook/velm.SqlMaker.h"
#include "bench/RatioReporter.h"
#include "elements/tests/TestBook.h"
#include "product/Kv.AccountBook.Buff.h"
#include "reports/B.Provider.CA.h"
#include "reports/Kv.Rpt.Builder.h"
#include "reports/tests/TestReports.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <vector>

using namespace kv;

namespace {

constexpr int Vouchers = 20000; // of each kind
constexpr int ScreenRows = 40;
const TGUID ProviderIID = TGUID::FromLiteral("{5A0C6E1B-7D3F-4B2A-9C8E-1F2D3C4B5A69}");

struct TBench {
    QTemporaryDir Dir;
    QString File = Dir.filePath(QStringLiteral("statement.wdb"));

    TBench() {
        const QString numbers = QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < %1) ")
                                    .arg(Vouchers);
        const QString provider = ProviderIID.ToString();
        CreateAccountBook(File)->ExecuteSqliteScript(
            numbers +
            QStringLiteral("INSERT INTO V_InStoreRoom (IID, SN, Status, VrDate, EstablishTime, Provider_IID, WareAmount, "
                           "CatalogIID) SELECT printf('{%08X-0000-0000-0000-000000000001}', n), 'RK' || n, 0, "
                           "datetime('2015-01-01', '+' || (n % 365) || ' days'), datetime('2015-01-01', '+' || n || "
                           "' minutes'), '%1', n % 100 + 1, '{876300FE-615E-491B-ABA7-C73306ECF289}' FROM c;")
                .arg(provider) +
            numbers +
            QStringLiteral("INSERT INTO V_WarePayMoney (IID, SN, Status, VrDate, EstablishTime, Provider_IID, Amount) "
                           "SELECT printf('{%08X-0000-0000-0000-000000000002}', n), 'FK' || n, 0, "
                           "datetime('2015-01-01', '+' || (n * 7 % 365) || ' days'), datetime('2015-01-01', '+' || n || "
                           "' minutes'), '%1', n % 50 + 1 FROM c;")
                .arg(provider));
    }
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

// The statement read, its total and its first screen made, on the book given; false when it
// failed.
bool ReadStatement(test::TTestBook* Book, test::TFakePartner* Provider) {
    const Ref<IInterface> made = TRptBuilder{{}, Ref<ISqlAccountBookElement>(Book)}.Build_ProviderCA(Provider);
    auto* statement = dynamic_cast<TProviderCACollection*>(made.get());
    if (statement->Synchronization(0, nullptr) != 0) return false;
    const Ref<IInterfaceList> rows = statement->GetElements();
    if (rows->Count() != 2 * Vouchers + 1) return false;
    benchmark::DoNotOptimize(Supports<ISumAble>(made)->GetSum());
    for (int r = 0; r < ScreenRows; ++r) {
        const Ref<IPriorityListItem> row = Supports<IPriorityListItem>(rows->Get(r));
        for (int c = 0; c < 9; ++c) {
            benchmark::DoNotOptimize(row->Values(c));
            benchmark::DoNotOptimize(row->ColumnStyle(c));
        }
    }
    return true;
}

struct TStatementSide {
    Ref<test::TTestBook> Book = test::TTestBook::Open(Bench().File);
    Ref<test::TFakePartner> Provider = [] {
        const Ref<test::TFakePartner> provider = MakeRef<test::TFakePartner>();
        provider->FIID = ProviderIID;
        provider->Name = QStringLiteral("华达配件");
        return provider;
    }();
    bool Pass() { return ReadStatement(Book.get(), Provider.get()); }
};

void BM_ProviderStatement(benchmark::State& state) {
    TStatementSide side;
    kv::bench::RunPasses(state, side, "read failed");
}

// The yardstick: the two queries stepped with every column read, then merged by day (the
// purchases first) and balanced.
struct TRawStatementSide {
    struct TQuery {
        QByteArray Sql;
        int DateColumn, AmountColumn;
    };
    std::vector<TQuery> Queries;
    sqlite3* Db = nullptr;

    TRawStatementSide();
    ~TRawStatementSide() { sqlite3_close(Db); }
    bool Pass();
};

TRawStatementSide::TRawStatementSide() {
    const Ref<test::TTestBook> book = test::TTestBook::Open(Bench().File);
    const QStringList wheres{TVelmSqlMaker::WhereSql(QStringLiteral("Provider_IID"),
                                                     book->Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(ProviderIID)),
                             TVrSqlMaker::SubWhere_NormalStatusVr()};
    const auto query = [&](const QString& Columns, const QString& Table, const QString& Amount) {
        return TQuery{TJetTranslator::Translate(TVrSqlMaker::SelectVrRowSql(Columns, Table, wheres)).toUtf8(),
                      int(Columns.split(QLatin1Char(',')).indexOf(QStringLiteral("VrDate"))),
                      int(Columns.split(QLatin1Char(',')).indexOf(Amount))};
    };
    Queries = {
        query(TInStoreRoomBuff::ColumnList(), QStringLiteral("Fn_OrderInStoreRoom"), QStringLiteral("WareAmount")),
        query(TWarePayMoneyBuff::ColumnList(), QStringLiteral("V_WarePayMoney"), QStringLiteral("Amount"))};
    sqlite3_open(QFile::encodeName(Bench().File).constData(), &Db);
}

bool TRawStatementSide::Pass() {
    struct TRow {
        std::string Day;
        double Amount;
    };
    std::vector<TRow> read[2];
    for (int k = 0; k < 2; ++k) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(Db, Queries[size_t(k)].Sql.constData(), -1, &stmt, nullptr);
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) benchmark::DoNotOptimize(sqlite3_column_value(stmt, c));
            const char* date = reinterpret_cast<const char*>(sqlite3_column_text(stmt, Queries[size_t(k)].DateColumn));
            read[k].push_back({std::string(date ? date : "", 10), sqlite3_column_double(stmt, Queries[size_t(k)].AmountColumn)});
        }
        sqlite3_finalize(stmt);
        std::reverse(read[k].begin(), read[k].end());
    }
    std::vector<double> balances{0};
    size_t d = 0, c = 0;
    while (d < read[0].size() || c < read[1].size()) {
        const bool debit = c == read[1].size() || (d < read[0].size() && read[0][d].Day <= read[1][c].Day);
        balances.push_back(balances.back() + (debit ? read[0][d++].Amount : -read[1][c++].Amount));
    }
    benchmark::DoNotOptimize(balances.back());
    return balances.size() == 2 * Vouchers + 1;
}

void BM_RawStatement(benchmark::State& state) {
    TRawStatementSide side;
    kv::bench::RunPasses(state, side, "wrong row count");
}

} // namespace

BENCHMARK(BM_RawStatement)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProviderStatement)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Bench(); // the vouchers are written before any timing starts
    kv::bench::TRatioReporter reporter({{"BM_ProviderStatement", "BM_RawStatement"}}, 1.5);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    TStatementSide ours;
    TRawStatementSide raw;
    bench::PrintRatioInTurns(
        "a provider's statement of 40,000 vouchers", [&] { return bench::MsOf([&] { ours.Pass(); }); },
        [&] { return bench::MsOf([&] { raw.Pass(); }); }, 1.5, 11);
    benchmark::Shutdown();
    return 0;
}
