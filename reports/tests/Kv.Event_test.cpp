// The month settlement on a real book: moving average prices, receivables and stamped rows up to
// the cutoff, a failed settlement that changes nothing, the reversal, the upgrade of an older
// book (by the program on a local book, by the server on a hosted one; one whose reads fail
// writes nothing), a hosted book settled under the server's write limit, and the statements
// that empty a copy of a book.
#include "reports/Kv.Event.h"

#include "bookserver/tests/BookdProcess.h"
#include "core/UIService.h"
#include "elements/tests/TestLosingConn.h"
#include "reports/Kv.FinancePeriod.h"
#include "bookserver/tests/TestServer.h"
#include "reports/tests/TestPeriods.h"

#include <QFileInfo>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

TDateTime EndOf(int Y, int M) {
    return EncodeDateTime(Y, M, DaysInAMonth(Y, M), 23, 59, 59, 0);
}

double Num(const TPeriodBook& b, const QString& SqliteText) {
    return b.Value(SqliteText).ToDouble();
}

// Settles January and February of a ware with 10 at 5.00 and then 10 more bought for 70.00.
struct TTwoMonths {
    TPeriodBook& b;
    QString ware = b.Ware(9);
    QString soldOnly = b.Ware(3.5);
    QString janIn = b.StockRow(true, ware, 10, 5, u"2015-01-10 00:00:00"_qs);
    QString out = b.StockRow(false, soldOnly, 2, 8, u"2015-01-11 00:00:00"_qs);
    QString febIn = b.StockRow(true, ware, 10, 7, u"2015-02-10 00:00:00"_qs);
    QString marIn = b.StockRow(true, ware, 1, 100, u"2015-03-01 00:00:00"_qs);
    QString jan = {}, feb = {};

    void Settle(TKvEvent& e) {
        ASSERT_EQ(e.DoMonthSettle(2015, 1, EndOf(2015, 1)), 0);
        jan = b.LatestPeriod();
        ASSERT_EQ(e.DoMonthSettle(2015, 2, EndOf(2015, 2)), 0);
        feb = b.LatestPeriod();
    }
    double Price(const QString& Ware, const QString& Period) const {
        return Num(b, Format(u"select PeriodPrice from P_PeriodPrice where WareIID='%s' and PeriodIID='%s'",
                             {Ware, Period}));
    }
};

TEST(TKvEvent, SettlesMovingAveragePricesAndStampsRowsUpToTheCutoff) {
    TPeriodBook b;
    TScriptedUIService ui;
    TKvEvent e{b.Book};
    TTwoMonths m{b};
    m.Settle(e);

    EXPECT_DOUBLE_EQ(m.Price(m.ware, m.jan), 5.0);
    EXPECT_DOUBLE_EQ(m.Price(m.ware, m.feb), 6.0);
    // A ware with stock-outs only is valued at its purchase price.
    EXPECT_DOUBLE_EQ(m.Price(m.soldOnly, m.jan), 3.5);
    EXPECT_DOUBLE_EQ(Num(b, u"select Number from P_PeriodPrice where PeriodIID='"_qs + m.feb + u"' and WareIID='"_qs +
                                m.ware + u"'"_qs),
                     20.0);

    EXPECT_EQ(b.PeriodOf(u"RWareIn"_qs, m.janIn), m.jan);
    EXPECT_EQ(b.PeriodOf(u"RWareOut"_qs, m.out), m.jan);
    EXPECT_EQ(b.PeriodOf(u"RWareIn"_qs, m.febIn), m.feb);
    EXPECT_EQ(b.PeriodOf(u"RWareIn"_qs, m.marIn), QString());
    EXPECT_DOUBLE_EQ(Num(b, u"select PeriodPrice from RWareIn where IID='"_qs + m.febIn + u"'"_qs), 6.0);
    EXPECT_DOUBLE_EQ(Num(b, u"select PeriodPrice from RWareOut where IID='"_qs + m.out + u"'"_qs), 3.5);
    EXPECT_TRUE(b.Value(u"select PeriodPrice from RWareIn where IID='"_qs + m.marIn + u"'"_qs).IsNull());

    // The period row and its statistics; the closing stock is 20 at 6.00 and -2 at 3.50.
    const QList<Variant> row = [&] {
        QList<Variant> v;
        b.Book->Get_SqlDataConn()->ExecuteColArrySql(
            u"select YM, EstablishTime, UserName, UserIID, DepotAmount, DepotNum, SalePeriodPriceAmount "
            u"From P_FinancePeriod where IID='"_qs + m.feb + u"';"_qs, v);
        return v;
    }();
    ASSERT_EQ(row.size(), 7);
    EXPECT_EQ(row[0].ToDateTime(), EncodeDate(2015, 2, 1));
    EXPECT_EQ(row[1].ToDateTime(), EndOf(2015, 2));
    EXPECT_EQ(row[2].ToString(), u"张三"_qs);
    EXPECT_EQ(row[3].ToGUID(), b.User->UserIID);
    EXPECT_EQ(row[4].ToCurrency(), Currency(113));
    EXPECT_EQ(row[5].ToCurrency(), Currency(18));
    EXPECT_EQ(row[6].ToCurrency(), Currency(0));
    ASSERT_EQ(ui.ShownOf(TUIKind::Info).size(), 2);
    EXPECT_EQ(ui.ShownOf(TUIKind::Info)[0].Caption, u"结帐成功"_qs);
}

TEST(TKvEvent, SettlesReceivablesOfPostedVouchersInsideTheCutoff) {
    TPeriodBook b;
    TScriptedUIService ui;
    const QString cust = b.Customer(100);
    const QString sale = b.Sale(cust, 500, u"2015-01-05 00:00:00"_qs);
    const QString draft = b.Sale(cust, 1000, u"2015-01-06 00:00:00"_qs, -1);
    const QString later = b.Sale(cust, 30, u"2015-02-01 00:00:00"_qs);
    b.Receipt(cust, 200, u"2015-01-20 00:00:00"_qs);
    TKvEvent e{b.Book};
    ASSERT_EQ(e.DoMonthSettle(2015, 1, EndOf(2015, 1)), 0);
    const QString period = b.LatestPeriod();

    const QString where = u"CustIID='"_qs + cust + u"' and PeriodIID='"_qs + period + u"'"_qs;
    EXPECT_DOUBLE_EQ(Num(b, u"select InitReceiveAble from P_PeriodCustReceiveAble where "_qs + where), 100);
    EXPECT_DOUBLE_EQ(Num(b, u"select InitReceiveAble+OutStoreRoomAmount-SaleReceivedAmount "
                            u"from P_PeriodCustReceiveAble where "_qs + where),
                     400);
    EXPECT_DOUBLE_EQ(Num(b, u"select CustReceiveAbleAmount from P_FinancePeriod"_qs), 400);
    EXPECT_DOUBLE_EQ(Num(b, u"select SaleAmount from P_FinancePeriod"_qs), 500);
    EXPECT_DOUBLE_EQ(Num(b, u"select ReceiveAmount from P_FinancePeriod"_qs), 200);
    EXPECT_EQ(b.PeriodOf(u"V_OutStoreRoom"_qs, sale), period);
    EXPECT_EQ(b.PeriodOf(u"V_OutStoreRoom"_qs, draft), QString());
    EXPECT_EQ(b.PeriodOf(u"V_OutStoreRoom"_qs, later), QString());
}

// The tables a settlement writes, as text, to compare a book before and after.
QString Snapshot(const TPeriodBook& b) {
    QString s;
    for (const char* t : {"P_FinancePeriod", "P_PeriodPrice", "P_PeriodWareStorage", "P_PeriodCustReceiveAble",
                          "P_PeriodProviderPayAble"})
        s += QString::number(b.Count(QLatin1String(t))) + u' ';
    for (const char* t : {"RWareIn", "RWareOut"})
        s += b.Value(Format(u"select group_concat(ifnull(VPeriodIID,'-') || ifnull(PeriodPrice,'-'), ',') from %s",
                            {QString::fromLatin1(t)}))
                 .ToString() +
             u' ';
    for (const char* t : {"V_OutStoreRoom", "V_WareReceiveMoney"})
        s += b.Value(Format(u"select group_concat(ifnull(VPeriodIID,'-'), ',') from %s", {QString::fromLatin1(t)}))
                 .ToString() +
             u' ';
    return s;
}

TEST(TKvEvent, FailedSettlementLeavesTheBookUnchangedAndSaysSo) {
    TPeriodBook b;
    TScriptedUIService ui;
    const QString ware = b.Ware(1);
    b.StockRow(true, ware, 10, 5, u"2015-01-10 00:00:00"_qs);
    b.StockRow(false, ware, 3, 9, u"2015-01-12 00:00:00"_qs);
    b.Sale(b.Customer(100), 27, u"2015-01-12 00:00:00"_qs);
    b.Sql(u"CREATE TRIGGER NoPrices BEFORE UPDATE OF PeriodPrice ON RWareIn BEGIN SELECT RAISE(ABORT, 'no'); END;"_qs);
    const QString before = Snapshot(b);

    TKvEvent e{b.Book};
    EXPECT_NE(e.DoMonthSettle(2015, 1, EndOf(2015, 1)), 0);
    EXPECT_EQ(Snapshot(b), before);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Info).isEmpty());
}

// A hosted book's settlement is one batch that holds the book's writer lock throughout: it
// settles under a write limit just above what it needs, and one far below ends it with the
// server's message and leaves the book as it was.
TEST(TKvEvent, SettlesAHostedBookUnderAWriteLimitJustAboveItsNeed) {
    TPeriodBook b;
    TTwoMonths m{b};
    // Enough rows that each statement runs long enough to be asked whether it must stop.
    b.Sql(Format(u"WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000) "
                 u"INSERT INTO RWareIn (IID, WareIID, Amount, PerPrice, StoreRoomIID, VrDate, VTypeIID, CatalogIID) "
                 u"SELECT printf('{%%08X-0000-4000-8000-00000000000A}', i), '%s', 1, 5, '%s', '2015-01-15 00:00:00', "
                 u"'%s', '%s' FROM c;",
                 {m.ware, BuiltInStoreRoomIID.ToString(), InStoreType, CreditPurchase}));
    THostedBooks books;
    books.Stop();
    for (const QString& name : {u"need"_qs, u"tight"_qs, u"short"_qs})
        ASSERT_TRUE(QFile::copy(b.File.FileName, books.BookFile(name)));
    TScriptedUIService ui;
    QString failure;
    // The settlement's result on the served copy; Took its time.
    auto settle = [&](const QString& name, int writeMs, qint64& took) {
        TBookServerOptions options;
        options.WriteMs = writeMs;
        books.Stop();
        books.Start(options);
        const Ref<ISqlDataConn> conn = books.Connect(u"Administrator"_qs, QString(), name);
        if (!conn) return -1;
        const Ref<TTestBook> hosted = MakeRef<TTestBook>(conn);
        hosted->Account = b.User;
        QElapsedTimer clock;
        clock.start();
        const int result = TKvEvent{hosted}.DoMonthSettle(2015, 1, EndOf(2015, 1));
        took = clock.elapsed();
        failure = conn->Get_LastFailure().Message;
        return result;
    };
    qint64 need = 0, took = 0;
    ASSERT_EQ(settle(u"need"_qs, 10 * 60 * 1000, need), 0);
    // A few times the need: room for a busier machine than the one that measured it.
    EXPECT_EQ(settle(u"tight"_qs, int(4 * need + 1000), took), 0) << failure.toStdString();
    EXPECT_NE(settle(u"short"_qs, 1, took), 0);
    EXPECT_TRUE(failure.contains(u"写入占用账套超过"_qs)) << failure.toStdString();
    books.Stop();
    const auto stamped = [&](const QString& name) {
        auto db = OpenAccountBook(books.BookFile(name));
        return db->OneValue(u"select count(*) from P_FinancePeriod"_qs).ToString() + u' ' +
               db->OneValue(u"select count(*) from RWareIn where VPeriodIID is not null"_qs).ToString();
    };
    EXPECT_EQ(stamped(u"need"_qs), u"1 3001"_qs);
    EXPECT_EQ(stamped(u"tight"_qs), u"1 3001"_qs);
    EXPECT_EQ(stamped(u"short"_qs), u"0 0"_qs);
}

TEST(TKvEvent, ReversalRemovesTheLatestPeriodEachTime) {
    TPeriodBook b;
    TScriptedUIService ui;
    TKvEvent e{b.Book};
    TTwoMonths m{b};
    m.Settle(e);

    ASSERT_EQ(e.CancelLastSettle(), 0);
    EXPECT_EQ(b.LatestPeriod(), m.jan);
    EXPECT_EQ(b.PeriodOf(u"RWareIn"_qs, m.febIn), QString());
    EXPECT_EQ(b.PeriodOf(u"RWareIn"_qs, m.janIn), m.jan);
    EXPECT_EQ(b.Count(u"P_PeriodPrice"_qs, u"PeriodIID='"_qs + m.feb + u"'"_qs), 0);
    EXPECT_GT(b.Count(u"P_PeriodPrice"_qs, u"PeriodIID='"_qs + m.jan + u"'"_qs), 0);

    // February settles again to the same price once reversed.
    ASSERT_EQ(e.DoMonthSettle(2015, 2, EndOf(2015, 2)), 0);
    EXPECT_DOUBLE_EQ(m.Price(m.ware, b.LatestPeriod()), 6.0);

    ASSERT_EQ(e.CancelLastSettle(), 0);
    ASSERT_EQ(e.CancelLastSettle(), 0);
    EXPECT_EQ(b.Count(u"P_FinancePeriod"_qs), 0);
    for (const char* t : {"P_PeriodPrice", "P_PeriodWareStorage", "P_PeriodCustReceiveAble", "P_PeriodProviderPayAble"})
        EXPECT_EQ(b.Count(QLatin1String(t)), 0) << t;
    EXPECT_EQ(b.Count(u"RWareIn"_qs, u"VPeriodIID is not null"_qs), 0);
    EXPECT_EQ(e.CancelLastSettle(), 1);
}

TEST(TKvEvent, UpgradesAnOlderBookThatThenSettles) {
    TPeriodBook b;
    TScriptedUIService ui;
    b.MakeOld();
    TKvEvent e{b.Book};
    EXPECT_NE(e.DoMonthSettle(2015, 1, EndOf(2015, 1)), 0);

    ASSERT_EQ(e.UpgradeTo1340(Currency::FromRaw(132000)), 0);
    EXPECT_EQ(b.Value(u"select StrValue from DbValue where IID='{B79A5687-4689-4283-A571-A08B73391C2A}'"_qs).ToString(),
              u"13.40"_qs);
    EXPECT_EQ(b.Count(u"pragma_table_info('EWare')"_qs, u"name='ImgURL'"_qs), 1);
    // The re-created queries are the book's own, which round what they compute.
    EXPECT_EQ(b.Value(u"select sql from sqlite_master where name='pMark_Fn_WareMoveInperPrice'"_qs).ToString(),
              u"CREATE VIEW pMark_Fn_WareMoveInperPrice AS "_qs + AccountBookViewSql(u"pMark_Fn_WareMoveInperPrice"_qs));

    TTwoMonths m{b};
    m.Settle(e);
    EXPECT_DOUBLE_EQ(m.Price(m.ware, m.feb), 6.0);

    // At 13.40 nothing runs; a book whose version row was set back is upgraded again, making
    // nothing twice.
    EXPECT_EQ(e.UpgradeTo1340(Currency::FromRaw(134000)), 1);
    b.Sql(u"UPDATE DbValue SET StrValue='13.39' WHERE IID='{B79A5687-4689-4283-A571-A08B73391C2A}';"_qs);
    EXPECT_EQ(e.UpgradeTo1340(Currency::FromRaw(133900)), 0);
    EXPECT_EQ(b.Value(u"select StrValue from DbValue where IID='{B79A5687-4689-4283-A571-A08B73391C2A}'"_qs).ToString(),
              u"13.40"_qs);
    // A mark column of another make fails the upgrade whole, and the book keeps its version.
    b.MakeOld();
    b.Sql(u"ALTER TABLE RWareIn ADD COLUMN pMark;"_qs);
    EXPECT_NE(e.UpgradeTo1340(Currency::FromRaw(132000)), 0);
    EXPECT_EQ(b.Value(u"select StrValue from DbValue where IID='{B79A5687-4689-4283-A571-A08B73391C2A}'"_qs).ToString(),
              u"13.20"_qs);
}

// Regression: a read of what the book has that failed was taken for a part it lacks, and the
// upgrade's batch went out on that guess. Now the upgrade ends before it writes, with the cause.
TEST(TKvEvent, AnUpgradeWhoseReadsFailWritesNothing) {
    TPeriodBook b;
    b.MakeOld();
    const Ref<TLosingConn> conn = MakeRef<TLosingConn>(b.Book->Get_SqlDataConn());
    conn->ReadsFail = true;
    b.Book->Init_DataConn(conn.get(), nullptr);
    TKvEvent e{b.Book};
    try {
        e.UpgradeTo1340(Currency::FromRaw(132000));
        ADD_FAILURE() << "the upgrade went on";
    } catch (const Exception& E) {
        EXPECT_TRUE(E.Message().startsWith(u"帐套升级未能读取帐套的结构,帐套未作改动。"_qs)) << E.Message().toStdString();
    }
    EXPECT_EQ(conn->Batches, 0);
    EXPECT_EQ(b.Value(u"select StrValue from DbValue where IID='{B79A5687-4689-4283-A571-A08B73391C2A}'"_qs).ToString(),
              u"13.20"_qs);
}

TEST(TKvEvent, OlderHostedBookIsUpgradedByTheServerThenSettlesAndReverses) {
    TPeriodBook b;
    TScriptedUIService ui;
    TTwoMonths m{b};
    b.MakeOld();
    b.Book->Init_DataConn(nullptr, nullptr); // the file is the server's now
    TBookdProcess server(QStringLiteral(ZEZER_BOOKD), QFileInfo(b.File.FileName).path());
    ASSERT_GT(server.Port, 0);
    const Ref<ISqlDataConn> conn =
        HostedSqlConn(server.Port, QFileInfo(b.File.FileName).completeBaseName(), u"Administrator"_qs, QString());
    ASSERT_TRUE(conn);
    b.Book->Init_DataConn(conn.get(), nullptr);
    const auto value = [&](const QString& Sql) {
        Variant v;
        EXPECT_EQ(conn->ExecuteValueSql(Sql, v), S_OK) << Sql.toStdString();
        return v;
    };
    EXPECT_EQ(value(u"select StrValue from DbValue where IID='{B79A5687-4689-4283-A571-A08B73391C2A}'"_qs).ToString(),
              u"13.40"_qs);
    EXPECT_TRUE(server.Server.Output().contains("upgraded from version 13.20")) << server.Server.Output().toStdString();

    TKvEvent e{b.Book};
    ASSERT_EQ(e.DoMonthSettle(2015, 1, EndOf(2015, 1)), 0);
    ASSERT_EQ(e.DoMonthSettle(2015, 2, EndOf(2015, 2)), 0);
    EXPECT_EQ(value(u"select count(*) from P_FinancePeriod"_qs).ToInt(), 2);
    EXPECT_DOUBLE_EQ(value(u"select PeriodPrice from P_PeriodPrice where WareIID='%1' and PeriodIID="
                           "(select IID from P_FinancePeriod order by EstablishTime desc limit 1)"_qs.arg(m.ware))
                         .ToDouble(),
                     6.0);
    ASSERT_EQ(e.CancelLastSettle(), 0);
    EXPECT_EQ(value(u"select count(*) from P_FinancePeriod"_qs).ToInt(), 1);
    EXPECT_EQ(value(u"select count(*) from RWareIn where VPeriodIID is not null"_qs).ToInt(), 1);
    b.Book->Init_DataConn(nullptr, nullptr);
}

TEST(TKvReBuild, ClearsDataAndKeepsTheGroupsAskedFor) {
    const struct {
        const char* name;
        int keep;
        int wares, custs, users, rooms;
    } rows[] = {
        {"keep nothing", 0, 0, 0, 1, 1},
        {"keep everything", 0x7F, 1, 1, 2, 2},
        {"keep wares only", 2, 1, 0, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TPeriodBook b;
        TScriptedUIService ui;
        const QString ware = b.Ware(1);
        b.StockRow(true, ware, 1, 1, u"2015-01-10 00:00:00"_qs);
        b.Sale(b.Customer(5), 5, u"2015-01-10 00:00:00"_qs);
        b.Sql(u"insert into Audit (IID, UserName) values ('{11111111-1111-1111-1111-111111111111}', 'u');"
              u"insert into EStoreRoom (IID, PathIID) values ('{22222222-2222-2222-2222-222222222222}', NULL);"
              u"insert into EWareFolder (IID, PathIID) values ('{33333333-3333-3333-3333-333333333333}',"
              u" '{406664D3-0A68-4747-8341-D719F84F29E9}');"_qs);
        TKvEvent{b.Book}.DoMonthSettle(2015, 1, EndOf(2015, 1));
        const int folders = b.Count(u"EWareFolder"_qs);

        const Ref<ISqlDataConn> conn = b.Book->Get_SqlDataConn();
        ASSERT_EQ(conn->ExecuteBatchSql(TKvReBuild{conn}.ClearAllDataSql(row.keep)), S_OK);
        for (const char* t : {"RWareIn", "V_OutStoreRoom", "P_FinancePeriod", "P_PeriodPrice", "LLoginLog"})
            EXPECT_EQ(b.Count(QLatin1String(t)), 0) << t;
        EXPECT_EQ(b.Count(u"EWare"_qs), row.wares);
        EXPECT_EQ(b.Count(u"ECust"_qs), row.custs);
        EXPECT_EQ(b.Count(u"Audit"_qs), row.users);
        EXPECT_EQ(b.Count(u"EStoreRoom"_qs), row.rooms);
        EXPECT_EQ(b.Count(u"EWareFolder"_qs), row.wares ? folders : folders - 1);
        EXPECT_EQ(b.Count(u"Audit"_qs, u"IID='"_qs + AdministratorIID.ToString() + u"'"_qs), 1);
    }
}

} // namespace
} // namespace kv::test
