// The account-book schema: a new book, its seed rows and defaults, refused files, and the month
// settlement with its reversal run through the saved queries on a small book.
#include "TestConn.h"
#include "TestOldBook.h"
#include "TestSupport.h"
#include "accountbook/AccountBookSchema.h"
#include "accountbook/DbError.h"
#include "accountbook/SqliteDb.h"
#include "core/KvProgConst.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iterator>

using namespace kv;
using namespace kv::test;

namespace {

QStringList Column(TSqliteDb& db, const QString& sql) {
    QStringList values;
    TSqliteCursor cursor = db.Query(sql);
    while (cursor.Next())
        values << cursor.Value(0).ToString();
    return values;
}

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(AccountBookSchema, NewBookHasEveryTableAndView) {
    auto db = CreateAccountBook(QStringLiteral(":memory:"));
    EXPECT_EQ(db->IntegrityCheck(), QStringLiteral("ok"));
    const QStringList tables{"Audit",
                             "CFlow",
                             "DbValue",
                             "EAccountHeading",
                             "ECapitalAccount",
                             "ECapitalAccount_Folder",
                             "EChargeHeadingFolder",
                             "ECust",
                             "ECustFolder",
                             "EIncomeHeardingFolder",
                             "ELinkMan",
                             "ELinkMan_Folder",
                             "EProvider",
                             "EProviderFolder",
                             "EStoreRoom",
                             "EStoreRoomFolder",
                             "EWare",
                             "EWareFolder",
                             "LAttachmentLog",
                             "LFlowLog",
                             "LInvalidLog",
                             "LLoginLog",
                             "LNewLog",
                             "LRecheckLog",
                             "LReqReplyLog",
                             "LVReplyLog",
                             "P_FinancePeriod",
                             "P_PeriodCustReceiveAble",
                             "P_PeriodPrice",
                             "P_PeriodProviderPayAble",
                             "P_PeriodWareStorage",
                             "RWareIn",
                             "RWareOut",
                             "RWorkFlowLog",
                             "V_CommJournalAccount",
                             "V_InInVoice",
                             "V_InStoreRoom",
                             "V_MoveWare",
                             "V_Order",
                             "V_OutInVoice",
                             "V_OutStoreRoom",
                             "V_Quotation",
                             "V_WarePayMoney",
                             "V_WareReceiveMoney"};
    EXPECT_EQ(Column(*db, QStringLiteral("select name from sqlite_master where type='table' order by name")),
              tables);
    const QStringList views = Column(*db, QStringLiteral("select name from sqlite_master where type='view'"));
    for (const char* name : {"Fn_AllInStoreRoom",
                             "Fn_OrderInStoreRoom",
                             "Fn_AllOutStoreRoom",
                             "Fn_SaleOutStoreRoom",
                             "Fn_AllWarePayMoney",
                             "Fn_AllWareReceiveMoney",
                             "RWareIn_ByIn",
                             "RWareIn_ByIn_NoPeriod",
                             "RWareIn_ByInventory",
                             "RWareIn_ByInitStock",
                             "RWareIn_ByMove",
                             "RWareOut_ByOut",
                             "RWareOut_BySale",
                             "RWareIODetail",
                             "R_WareStorageByAll",
                             "R_WareStorageByStoreRoom",
                             "Fn_ProviderPayAbleInfo",
                             "Fn_CustReceiveAbleInfo",
                             "R_ProviderPayAble",
                             "R_CustReceiveAble",
                             "Fn_WareMoveInperPriceInfo",
                             "Fn_WareMoveInperPrice",
                             "pMark_RWareIO",
                             "pMark_RWareIn_ByIn_NoPeriod",
                             "pMark_Fn_AllWareReceiveMoney",
                             "pMark_Fn_OrderInStoreRoom",
                             "pMark_Fn_AllWarePayMoney",
                             "pMark_Fn_SaleOutStoreRoom",
                             "pMark_R_WareStorageByAll",
                             "pMark_Fn_ProviderPayAbleInfo",
                             "pMark_Fn_CustReceiveAbleInfo",
                             "pMark_R_WareStorageByStoreRoom",
                             "pMark_Fn_WareMoveInperPriceInfo",
                             "pMark_R_ProviderPayAble",
                             "pMark_R_CustReceiveAble",
                             "pMark_Fn_WareMoveInperPrice",
                             "pMark_R_WareStorageByAllWithMoveInperPrice"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(views.contains(QLatin1String(name)));
    }
    // Every view compiles against the tables (a view is only checked when it is used).
    for (const QString& view : views) {
        SCOPED_TRACE(view.toStdString());
        EXPECT_NO_THROW(db->Query(QStringLiteral("select * from %1").arg(view)).Next());
    }
}

TEST(AccountBookSchema, WareKeepsItsPictureName) {
    auto db = CreateAccountBook(QStringLiteral(":memory:"));
    const TGUID ware = TBookWriter(*db).AddWare(QStringLiteral("刹车片"), QStringLiteral("4"));
    const QString where = QStringLiteral(" where IID=%1;").arg(G(ware));
    EXPECT_TRUE(db->OneValue(QStringLiteral("select ImgURL From EWare") + where).IsNull());
    EXPECT_EQ(db->ExecuteEffect(QStringLiteral("update EWare set ImgURL='{6B1C}.jpg'") + where), 1);
    EXPECT_EQ(db->OneValue(QStringLiteral("select ImgURL From EWare") + where),
              Variant(QStringLiteral("{6B1C}.jpg")));
}

TEST(AccountBookSchema, SeedRows) {
    auto db = CreateAccountBook(QStringLiteral(":memory:"));
    auto value = [&](const char* sql) { return db->OneValue(QString::fromUtf8(sql)); };
    EXPECT_EQ(value("select IIDValue From DbValue Where IID={guid {A588053F-4C4D-4494-BDCD-F2959C497D78}};"),
              Variant(KvProgConst().AccountBook_TypeIID));
    EXPECT_EQ(value("select StrValue From DbValue Where IID={guid {B79A5687-4689-4283-A571-A08B73391C2A}};"),
              Variant(u"13.40"));
    EXPECT_EQ(value("select CurrValue From DbValue Where IID={guid {B79A5687-4689-4283-A571-A08B73391C2A}};"),
              Variant(Currency::FromRaw(134000)));
    EXPECT_EQ(value("select IIDValue From DbValue Where IID={guid {B79A5687-4689-4283-A571-A08B73391C2A}};"),
              Variant::Null());
    const Variant book =
        value("select IIDValue From DbValue Where IID={guid {44C7E98F-D097-4E9C-9867-E3E38FD59CE0}};");
    EXPECT_EQ(book.VarType(), TVarType::GUID);
    EXPECT_FALSE(book.ToGUID().IsNull());
    EXPECT_EQ(value("select StrValue From DbValue Where IID={guid {44C7E98F-D097-4E9C-9867-E3E38FD59CE0}};"),
              Variant(PlaceholderCompanyName()));
    // The built-in administrator logs in with the empty password.
    const QString emptyMd5 =
        QString::fromLatin1(QCryptographicHash::hash({}, QCryptographicHash::Md5).toHex());
    EXPECT_EQ(value("select Count(1) From Audit Where (UserName='administrator') and (Status=0) and "
                    "(IID={guid {FE1EAC36-498F-4F8C-BF06-47A5D6746E51}})")
                  .ToInt(),
              1);
    EXPECT_EQ(value("select MD5PassWrd From Audit"), Variant(emptyMd5));
    EXPECT_TRUE(value("select AuthorityXML From Audit")
                    .ToString()
                    .contains(QLatin1String("<{C6C32A03-EA36-4382-A774-CB1975CA4CED}>63</")));
    EXPECT_EQ(value("select Count(1) From EStoreRoom Where IID={guid {E2D6A86B-9268-4283-8444-693EAF3FA825}}")
                  .ToInt(),
              1);
    EXPECT_EQ(
        value("select Count(1) From ECapitalAccount Where IID={guid {65C5916A-8FB6-4FB6-948B-AD293E31F3D7}}")
            .ToInt(),
        1);
    for (const char* folder : {"EWareFolder", "ECustFolder", "EProviderFolder", "ELinkMan_Folder",
                               "EIncomeHeardingFolder", "EChargeHeadingFolder"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(db->OneValue(QStringLiteral("select Count(1) From %1 Where PathIID=%2")
                                   .arg(QLatin1String(folder), G(GUID_NULL)))
                      .ToInt(),
                  1);
    }
}

TEST(AccountBookSchema, DefaultsFillWhatTheInsertsLeaveOut) {
    auto db = CreateAccountBook(QStringLiteral(":memory:"));
    const TDateTime before = TDateTime(Now().Value - OneSecond);
    db->ExecuteBatch(JoinSqls({
        "insert into LNewLog(VIID,UserName,UserIID) values ({guid "
        "{00000000-0000-0000-0000-000000000001}},'u',"
        "{guid {00000000-0000-0000-0000-000000000002}});",
        "insert into "
        "V_Order(IID,Comments,SN,VrDate,Provider_IID,Linkman_Name,Linkman_Phone,Address,Zip,EMail,Plandate,"
        "ToStation,TranportStyle,WareSetXML,WareSetSummary,WareAmount,WareNumber) values ({guid "
        "{00000000-0000-0000-0000-000000000003}},'','201507-001',#2015-07-01#,{guid "
        "{00000000-0000-0000-0000-000000000000}},'','','','','',#2015-07-02#,'','','','',0,0);",
        "insert into EWareFolder(IID,PathIID,FolderName,Comments) values ({guid "
        "{00000000-0000-0000-0000-000000000004}},{guid {406664D3-0A68-4747-8341-D719F84F29E9}},'f','');",
    }));
    const TDateTime after = TDateTime(Now().Value + OneSecond);
    const TDateTime logged = db->OneValue(QStringLiteral("select EstablishTime From LNewLog")).ToDateTime();
    EXPECT_GE(logged, before);
    EXPECT_LE(logged, after);
    QList<Variant> order;
    ASSERT_TRUE(db->FirstRow(
        QStringLiteral("select Status,WaresetLineCnt,EstablishTime,ModifiedTime From V_Order"), order));
    EXPECT_EQ(order[0], Variant(int64_t(0)));
    EXPECT_EQ(order[1], Variant(int64_t(0)));
    EXPECT_EQ(order[2].VarType(), TVarType::Date);
    EXPECT_EQ(order[2], order[3]);
    QList<Variant> folder;
    ASSERT_TRUE(db->FirstRow(QStringLiteral("select Internal,Frequency,EstablishTime From EWareFolder Where "
                                            "IID={guid {00000000-0000-0000-0000-000000000004}}"),
                             folder));
    EXPECT_EQ(folder[0], Variant(false));
    EXPECT_EQ(folder[1], Variant(int64_t(0)));
    EXPECT_EQ(folder[2].VarType(), TVarType::Date);
}

TEST(AccountBookSchema, BookFileIsCreatedOnceAndOpened) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kv13Data.wdb"));
    {
        auto db = CreateAccountBook(path);
        db->ExecuteEffect(QStringLiteral("update DbValue set StrValue='账套一' where IID={guid "
                                         "{44C7E98F-D097-4E9C-9867-E3E38FD59CE0}};"));
    }
    // A closed book is one self-contained file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Kv13Data.wdb")});
    const QByteArray bytes = FileBytes(path);
    EXPECT_THROW(CreateAccountBook(path), EDatabaseError);
    EXPECT_EQ(FileBytes(path), bytes);
    auto db = OpenAccountBook(path);
    EXPECT_EQ(db->OneValue(QStringLiteral("select StrValue From DbValue Where FdName='accountbook'")),
              Variant(u"账套一"));
    EXPECT_EQ(db->IntegrityCheck(), QStringLiteral("ok"));
}

TEST(AccountBookSchema, CreationKilledMidwayLeavesNoBrokenBook) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kv13Data.wdb"));
    // Killed as soon as the creation has put anything on disk.
    EXPECT_TRUE(KillWhenAFileAppears(dir.path(), {}, [&] { CreateAccountBook(path); }));
    // No file under the book's own name that is not a book: it can be created again.
    if (QFile::exists(path)) {
        EXPECT_NO_THROW(OpenAccountBook(path));
    }
    EXPECT_NO_THROW(CreateAccountBook(path));
    EXPECT_NO_THROW(OpenAccountBook(path));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Kv13Data.wdb")});
}

// A table's index that cannot be made because the book is busy is no repeated number: the
// failure goes on, and the book does not open without the guard of its numbers.
TEST(AccountBookSchema, ANumberIndexTheBusyBookRefusesIsNoRepeat) {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"busy.wdb"_qs);
    CreateAccountBook(file)->ExecuteSqliteScript(u"DROP INDEX V_InStoreRoom_SNUnique;"_qs);
    TSqliteDb db(file, TSqliteDb::TOpenMode::OpenExisting);
    // Another connection writes: the book reads, but takes no other writer.
    TSqliteDb writer(file, TSqliteDb::TOpenMode::OpenExisting);
    writer.ExecuteSqliteScript(u"BEGIN IMMEDIATE;"_qs);
    try {
        const QStringList repeats = AddVoucherNumberIndexes(db);
        ADD_FAILURE() << "a busy book answered " << repeats.join(u", "_qs).toStdString();
    } catch (const ESqlError& e) {
        EXPECT_EQ(e.SqliteCode() & 0xff, 5) << e.Message().toStdString();
    }
    writer.ExecuteSqliteScript(u"ROLLBACK;"_qs);
    EXPECT_TRUE(AddVoucherNumberIndexes(db).isEmpty());
    EXPECT_EQ(db.OneValue(u"select count(*) from sqlite_master where name='V_InStoreRoom_SNUnique';"_qs).ToInt(), 1);
}

TEST(AccountBookSchema, ForeignFilesAreRefusedUnchanged) {
    QTemporaryDir dir;
    auto sqliteFile = [&](const char* name, const char* script) {
        const QString path = dir.filePath(QLatin1String(name));
        TSqliteDb db(path, TSqliteDb::TOpenMode::CreateNew);
        db.ExecuteSqliteScript(QString::fromUtf8(script));
        return path;
    };
    auto plainFile = [&](const char* name, const QByteArray& content) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    };
    const QString files[] = {
        plainFile("text.wdb", QByteArray("Standard Jet DB, or any other text").repeated(40)),
        plainFile("short.wdb", QByteArray("x")),
        plainFile("empty.wdb", QByteArray()),
        sqliteFile("other.db", "CREATE TABLE t (a)"),
        sqliteFile("notype.db", "CREATE TABLE DbValue (IID TEXT, IIDValue TEXT)"),
        sqliteFile("othertype.db",
                   "CREATE TABLE DbValue (IID TEXT, IIDValue TEXT); INSERT INTO DbValue VALUES "
                   "('{A588053F-4C4D-4494-BDCD-F2959C497D78}', '{00000000-0000-0000-0000-00000000000A}')"),
        sqliteFile("wal.db", "PRAGMA journal_mode=WAL; CREATE TABLE t (a)"),
    };
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray before = FileBytes(path);
        try {
            OpenAccountBook(path);
            ADD_FAILURE() << "opened";
        } catch (const ENotAccountBook& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("该文件不是帐套文件或帐套文件版本不正确")))
                << e.what();
        }
        EXPECT_EQ(FileBytes(path), before);
    }
    // Nothing was created beside them (no journal, no WAL files).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), int(std::size(files)));
    EXPECT_THROW(OpenAccountBook(dir.filePath(QStringLiteral("missing.wdb"))), EDatabaseIOError);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.wdb"))));
}

// A book with a second name (a hard link): the refusal names the name to keep, the one whose log
// holds the last commits (any when none has a log), says how many names are in other folders,
// and the book kept under that name, the other names and their logs removed, opens with every
// commit. The crash image is a book written in WAL mode, copied with its log before any
// checkpoint, as a kill leaves it.
TEST(AccountBookSchema, ABookWithASecondNameIsRefusedNamingTheNameWhoseLogHoldsTheLastCommits) {
    QTemporaryDir live;
    const QString liveBook = live.filePath(u"live.wdb"_qs);
    CreateAccountBook(liveBook);
    constexpr int Saved = 5;
    QByteArray crashed, log, clean;
    {
        auto db = OpenAccountBook(liveBook, TBookJournal::WriteAhead);
        db->ExecuteSqliteScript(u"PRAGMA wal_autocheckpoint=0"_qs);
        for (int i = 0; i < Saved; ++i)
            db->ExecuteEffect(u"insert into DbValue(IID,FdName) values ('%1','saved')"_qs.arg(CreateRandomGUID().ToString()));
        crashed = FileBytes(liveBook);
        log = FileBytes(liveBook + u"-wal"_qs);
    }
    clean = FileBytes(liveBook); // closed: the log went into the file
    ASSERT_GT(log.size(), 0);
    const struct {
        const char* Name;
        const char* LogBeside; // the name whose log holds the commits; none: a clean book
        const char* Opened;
        bool LinkElsewhere;
        const char* Keep;
        QStringList Others;
    } rows[] = {
        {"the log beside the first name, opened by it", "账套.wdb", "账套.wdb", false, "账套.wdb", {u"链接.wdb"_qs}},
        {"the log beside the first name, opened by the link", "账套.wdb", "链接.wdb", false, "账套.wdb", {u"链接.wdb"_qs}},
        {"the log beside the link", "链接.wdb", "账套.wdb", false, "链接.wdb", {u"账套.wdb"_qs}},
        {"no log: the name opened", nullptr, "链接.wdb", false, "链接.wdb", {u"账套.wdb"_qs}},
        {"the link in another folder", "账套.wdb", "账套.wdb", true, "账套.wdb", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        QTemporaryDir folder, elsewhere;
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        const QString first = folder.filePath(u"账套.wdb"_qs);
        const QString link = (row.LinkElsewhere ? elsewhere : folder).filePath(u"链接.wdb"_qs);
        write(first, row.LogBeside ? crashed : clean);
        ASSERT_EQ(::link(QFile::encodeName(first).constData(), QFile::encodeName(link).constData()), 0);
        // The log beside its name; an empty one beside each other name in the folder, as a
        // connection that wrote nothing leaves it.
        for (const QString& name : QDir(folder.path()).entryList(QDir::Files))
            write(folder.filePath(name + u"-wal"_qs), row.LogBeside && name == QString::fromUtf8(row.LogBeside) ? log : QByteArray());

        const QString opened = folder.filePath(QString::fromUtf8(row.Opened));
        TLinkedBookNames found;
        try {
            CheckAccountBookHasOneName(opened);
            ADD_FAILURE() << "not refused";
            continue;
        } catch (const ELinkedAccountBook& e) {
            EXPECT_EQ(e.Names(), 2);
            found = e.Found();
            EXPECT_TRUE(e.Message().startsWith(u"帐套文件%1有2个名称(硬链接)，不能打开"_qs.arg(opened))) << e.what();
            EXPECT_TRUE(e.Message().contains(LinkedBookAdvice(found))) << e.what();
        }
        EXPECT_EQ(found.Folder, folder.path());
        EXPECT_EQ(found.Keep, QString::fromUtf8(row.Keep));
        EXPECT_EQ(found.KeepHasLog, row.LogBeside != nullptr);
        EXPECT_EQ(found.Others, row.Others);
        EXPECT_EQ(found.Elsewhere, row.LinkElsewhere ? 1 : 0);
        const QString advice = LinkedBookAdvice(found);
        EXPECT_TRUE(advice.startsWith(u"保留名称“%1”"_qs.arg(QString::fromUtf8(row.Keep)))) << advice.toStdString();
        EXPECT_EQ(advice.contains(u"另有1个名称在其他文件夹中"_qs), row.LinkElsewhere) << advice.toStdString();

        // As advised: the other names go with their logs, and the kept name holds every commit.
        for (const QString& other : found.Others)
            for (const QString& suffix : {QString(), u"-wal"_qs, u"-shm"_qs})
                QFile::remove(folder.filePath(other + suffix));
        if (row.LinkElsewhere) {
            ASSERT_TRUE(QFile::remove(link));
        }
        const QString kept = folder.filePath(found.Keep);
        ASSERT_NO_THROW(CheckAccountBookHasOneName(kept));
        auto db = OpenAccountBook(kept);
        EXPECT_EQ(db->OneValue(u"select count(*) from DbValue where FdName='saved'"_qs).ToInt(), Saved);
        EXPECT_EQ(db->IntegrityCheck(), u"ok"_qs);
    }
}

// --- Month settlement ----------------------------------------------------------------------------

namespace {

// The settlement's statements as the month-settlement code writes them.
QString SettleBatch1(const QString& T, const QString& G, const QString& ym) {
    QStringList s;
    for (const char* table : {"V_InstoreRoom         ", "V_OutStoreRoom       ", "V_MoveWare               ",
                              "V_WarePayMoney       ", "V_WareReceiveMoney "})
        s << QStringLiteral("update %1set pMark=(Vrdate<=%2) where status>=0").arg(QLatin1String(table), T);
    s << QStringLiteral("update RWareIn                     set pMark=(Vrdate<=%1) ").arg(T)
      << QStringLiteral("update RWareOut                   set pMark=(Vrdate<=%1) ").arg(T)
      << QStringLiteral(
             "INSERT INTO P_PeriodPrice ( WareIID,Frequency, [Number], PeriodPrice, PeriodIID )\r\nSELECT "
             "pMark_R_WareStorageByAllWithMoveInperPrice.WareIID,pMark_R_WareStorageByAllWithMoveInperPrice."
             "Frequency, pMark_R_WareStorageByAllWithMoveInperPrice.Amount, "
             "pMark_R_WareStorageByAllWithMoveInperPrice.MoveInperPrice, %1 as PeriodIID\r\nFROM "
             "pMark_R_WareStorageByAllWithMoveInperPrice;")
             .arg(G)
      << QStringLiteral(
             "INSERT INTO P_PeriodWareStorage ( WareIID, StoreRoomIID, [Number], Frequency, PeriodIID )\r\n"
             "SELECT pMark_R_WareStorageByStoreRoom.WareIID, pMark_R_WareStorageByStoreRoom.StoreRoomIID, "
             "pMark_R_WareStorageByStoreRoom.Amount, 0 AS Frequency, %1 as PeriodIID\r\nFROM "
             "pMark_R_WareStorageByStoreRoom;")
             .arg(G)
      << QStringLiteral(
             "INSERT INTO P_PeriodCustReceiveAble ( CustIID,Frequency,InitReceiveAble, QuotationAmount, "
             "OutStoreRoomAmount, SaleReceivedAmount, PeriodIID )\r\nSELECT "
             "pMark_R_CustReceiveAble.Cust_IID, "
             "pMark_R_CustReceiveAble.Frequency, pMark_R_CustReceiveAble.InitReceiveAble, "
             "pMark_R_CustReceiveAble.QuotationAmount, pMark_R_CustReceiveAble.OutStoreRoomAmount, "
             "pMark_R_CustReceiveAble.SaleReceivedAmount, %1\r\nFROM pMark_R_CustReceiveAble;")
             .arg(G)
      << QStringLiteral(
             "INSERT INTO P_PeriodProviderPayAble ( Provider_IID, Frequency, EstablishTime, "
             "OrderInStoreRoomAmount, OrderPayAmount, InitPayAble, PeriodIID )\r\n SELECT Provider_IID, "
             "Frequency, EstablishTime, OrderInStoreRoomAmount, OrderPayAmount, InitPayAble, %1\r\n FROM "
             "pMark_R_ProviderPayAble;")
             .arg(G)
      << QStringLiteral(
             "insert into P_FinancePeriod(IID,Caption,Comments,YM,UserName,UserIID,EstablishTime) values "
             "(%1,'','',%2,'系统管理员',{guid {FE1EAC36-498F-4F8C-BF06-47A5D6746E51}},%3);")
             .arg(G, ym, T);
    for (const char* table : {"V_InstoreRoom         ", "V_OutStoreRoom       ", "V_MoveWare               ",
                              "V_WarePayMoney       ", "V_WareReceiveMoney "})
        s << QStringLiteral(
                 "update %1set VPeriodIID=%2 where status>=0 and (VPeriodIID is NULL) and (pMark = True)")
                 .arg(QLatin1String(table), G);
    s << QStringLiteral(
             "update RWareIn                     set VPeriodIID=%1 where (VPeriodIID is NULL) and (pMark = "
             "True)")
             .arg(G)
      << QStringLiteral(
             "update RWareOut                   set VPeriodIID=%1 where (VPeriodIID is NULL) and (pMark = "
             "True)")
             .arg(G);
    return JoinSqls(s);
}

QString SettleBatch2(const QString& G) {
    return JoinSqls({
        QStringLiteral(
            "UPDATE RWareOut INNER JOIN P_PeriodPrice ON (RWareOut.VPeriodIID = P_PeriodPrice.PeriodIID) "
            "AND (RWareOut.WareIID = P_PeriodPrice.WareIID)\r\n SET RWareOut.PeriodPrice = "
            "[P_PeriodPrice].[periodPrice] where RWareOut.VPeriodIID=%1;")
            .arg(G),
        QStringLiteral(
            "UPDATE RWareIn INNER JOIN P_PeriodPrice ON (RWareIn.VPeriodIID = P_PeriodPrice.PeriodIID) AND "
            "(RWareIn.WareIID = P_PeriodPrice.WareIID)\r\n SET RWareIn.PeriodPrice = "
            "[P_PeriodPrice].[periodPrice] where RWareIn.VPeriodIID=%1;")
            .arg(G),
    });
}

// The nine statistics of the period row, read as money (NULL gives 0) and written back.
QList<Currency> SettleStatistics(TSqliteDb& db, const QString& G) {
    const char* const queries[] = {
        "(select sum(PeriodPrice*Number) From P_PeriodPrice where PeriodIID=%1)",
        "(select sum(Number) From P_PeriodPrice where PeriodIID=%1)",
        "select sum(WareAmountbeforeDiscount) From Fn_AllInstoreRoom where VPeriodIID=%1",
        "select sum(WareNumber) From Fn_AllInstoreRoom where VPeriodIID=%1",
        "select sum(Amount) From V_WareReceiveMoney where VPeriodIID=%1",
        "select sum(Amount) From V_WarePayMoney where VPeriodIID=%1",
        "(select sum(InitReceiveAble+OutStoreRoomAmount-SaleReceivedAmount) From P_PeriodCustReceiveAble "
        "where "
        "PeriodIID=%1)",
        "select sum(WareAmount) From Fn_SaleOutStoreRoom where VPeriodIID=%1",
        "select sum(PeriodPrice*Amount) From RWareOut_BySale where VPeriodIID=%1",
    };
    QList<Currency> values;
    QStringList texts;
    for (const char* q : queries) {
        Variant v = db.OneValue(QString::fromUtf8(q).arg(G));
        values << (v.IsNull() ? Currency() : v.ToCurrency());
        texts << CurrToStr(values.last());
    }
    db.ExecuteBatch(
        JoinSqls({QStringLiteral("update P_FinancePeriod set DepotAmount=%2,DepotNum=%3,InAmount=%4,"
                                 "InNum=%5,ReceiveAmount=%6,PayAmount=%7,CustReceiveAbleAmount=%8,"
                                 "SaleAmount=%9,SalePeriodPriceAmount=%10 where IID=%1;")
                      .arg(G, texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6], texts[7])
                      .arg(texts[8])}));
    return values;
}

TGUID Settle(TSqliteDb& db, int y, int m, TDateTime cutOff) {
    const TGUID period = CreateRandomGUID();
    db.ExecuteBatch(SettleBatch1(D(cutOff), G(period), D(EncodeDate(y, m, 1))));
    db.ExecuteBatch(SettleBatch2(G(period)));
    SettleStatistics(db, G(period));
    return period;
}

void Reverse(TSqliteDb& db, const TGUID& period) {
    QStringList s;
    for (const char* table : {"V_InstoreRoom         ", "V_OutStoreRoom       ", "V_MoveWare               ",
                              "V_WarePayMoney       ", "V_WareReceiveMoney "})
        s << QStringLiteral("update %1set VPeriodIID = NULL where status>=0 and VPeriodIID=%2")
                 .arg(QLatin1String(table), G(period));
    s << QStringLiteral("update RWareIn                     set VPeriodIID = NULL   where VPeriodIID =%1")
             .arg(G(period))
      << QStringLiteral("update RWareOut                   set VPeriodIID = NULL   where VPeriodIID =%1")
             .arg(G(period));
    for (const char* table :
         {"P_PeriodPrice", "P_PeriodWareStorage", "P_PeriodCustReceiveAble", "P_PeriodProviderPayAble"})
        s << QStringLiteral("delete From %1 where PeriodIID=%2;").arg(QLatin1String(table), G(period));
    s << QStringLiteral("delete From P_FinancePeriod where IID=%1;").arg(G(period));
    EXPECT_EQ(db.ExecuteBatch(JoinSqls(s)), 12);
}

// Replaces the settlement's queries by the Jet texts of the book upgrade to 13.40, translated:
// the three replaced queries (Drop View, Create PROCEDURE) and the fifteen pMark_ queries.
void UseUpgradeQueryTexts(TSqliteDb& db) {
    const char* const pMarkViews[] = {"pMark_R_WareStorageByAllWithMoveInperPrice",
                                      "pMark_Fn_WareMoveInperPrice",
                                      "pMark_R_CustReceiveAble",
                                      "pMark_R_ProviderPayAble",
                                      "pMark_Fn_WareMoveInperPriceInfo",
                                      "pMark_R_WareStorageByStoreRoom",
                                      "pMark_Fn_CustReceiveAbleInfo",
                                      "pMark_Fn_ProviderPayAbleInfo",
                                      "pMark_R_WareStorageByAll",
                                      "pMark_Fn_SaleOutStoreRoom",
                                      "pMark_Fn_AllWarePayMoney",
                                      "pMark_Fn_OrderInStoreRoom",
                                      "pMark_Fn_AllWareReceiveMoney",
                                      "pMark_RWareIn_ByIn_NoPeriod",
                                      "pMark_RWareIO"};
    QString drop;
    for (const char* v : pMarkViews)
        drop += QStringLiteral("DROP VIEW %1;").arg(QLatin1String(v));
    db.ExecuteSqliteScript(drop);
    const QString mark = QStringLiteral("pMark_");
    auto proc = [](const char* name, const QString& sql) {
        return QStringLiteral("Create PROCEDURE %1 as (%2)").arg(QLatin1String(name), sql);
    };
    const QString movePrice = QStringLiteral(
        "SELECT %1Fn_WareMoveInperPriceInfo.WareIID, %1Fn_WareMoveInperPriceInfo.Frequency, "
        "IIf(IsNull([LastPeriodPrice]),IIf(IIf(IsNull([NewInNumber]),0,[NewInNumber])=0,[InPrice],"
        "IIf(IsNull([NewInSum]),0,[NewInSum])/IIf(IsNull([NewInNumber]),0,[NewInNumber])),IIf(IIf("
        "IsNull([NewInNumber]),0,[NewInNumber])=0,[LastPeriodPrice],IIf(IIf(IsNull([PeriodNumber]),0,"
        "[PeriodNumber])+IIf(IsNull([NewInNumber]),0,[NewInNumber])=0,[NewInSum]/[NewInNumber],(["
        "LastPeriodPrice]*[PeriodNumber]+[NewInSum])/(IIf(IsNull([PeriodNumber]),0,[PeriodNumber])+IIf("
        "IsNull([NewInNumber]),0,[NewInNumber]))))) AS MoveInperPrice%2 FROM "
        "%1Fn_WareMoveInperPriceInfo;");
    QStringList partA{
        QStringLiteral("Drop View Fn_ProviderPayAbleInfo"),
        proc("Fn_ProviderPayAbleInfo",
             QStringLiteral("SELECT EProvider.IID AS Provider_IID, EProvider.PathIID, EProvider.Frequency, "
                            "EProvider.EstablishTime, (select Sum(WareAmount) From Fn_OrderInStoreRoom where "
                            "Provider_IID=EProvider.IID) AS OrderInStoreRoomAmount, (select Sum(Amount) From "
                            "Fn_AllWarePayMoney where Provider_IID=EProvider.IID) AS OrderPayAmount, "
                            "EProvider.InitPayAble FROM EProvider;")),
        QStringLiteral("Drop View Fn_CustReceiveAbleInfo"),
        proc("Fn_CustReceiveAbleInfo",
             QStringLiteral(
                 "SELECT ECust.IID AS Cust_IID, ECust.PathIID, ECust.Frequency, ECust.EstablishTime, 0 AS "
                 "QuotationAmount, (select Sum(WareAmount) From Fn_SaleOutStoreRoom where "
                 "Cust_IID=ECust.IID) AS OutStoreRoomAmount, (select Sum(Amount) From "
                 "Fn_AllWareReceiveMoney where Cust_IID=ECust.IID) AS SaleReceivedAmount, "
                 "ECust.InitReceiveAble FROM ECust;")),
        QStringLiteral("Drop View Fn_WareMoveInperPrice"),
        proc("Fn_WareMoveInperPrice", movePrice.arg(QString(), QString())),
    };
    QStringList partC{
        proc("pMark_RWareIO",
             "SELECT RWareIn.WareIID, RWareIn.Amount,RWareIn.StoreRoomIID,RWareIn.EstablishTime \r\n "
             "FROM RWareIn where pMark=True\r\n UNION ALL SELECT RWareOut.WareIID, "
             "0-RWareOut.Amount,RWareOut.StoreRoomIID,RWareOut.EstablishTime\r\n FROM RWareOut where "
             "pMark=True;"),
        proc("pMark_RWareIn_ByIn_NoPeriod",
             "SELECT RWareIn_ByIn.*\r\n FROM RWareIn_ByIn\r\n WHERE "
             "(((RWareIn_ByIn.VPeriodIID) Is Null) AND ((RWareIn_ByIn.pMark)=True));"),
        proc("pMark_Fn_AllWareReceiveMoney",
             "SELECT V_WareReceiveMoney.*, V_WareReceiveMoney.pMark\r\n FROM V_WareReceiveMoney\r\n WHERE "
             "(((V_WareReceiveMoney.pMark)=True) AND ((V_WareReceiveMoney.Status)=0 Or "
             "(V_WareReceiveMoney.Status)=1));"),
        proc(
            "pMark_Fn_OrderInStoreRoom",
            "SELECT Fn_AllInStoreRoom.*, Fn_AllInStoreRoom.pMark\r\n FROM Fn_AllInStoreRoom\r\n WHERE "
            "(((Fn_AllInStoreRoom.pMark)=True) AND ((Fn_AllInStoreRoom.CatalogIID)='{876300FE-615E-491B-ABA7-"
            "C73306ECF289}' Or (Fn_AllInStoreRoom.CatalogIID)='{C4A2567A-5F44-46D1-B8C7-469E92925435}'));"),
        proc("pMark_Fn_AllWarePayMoney",
             "SELECT V_WarePayMoney.*, V_WarePayMoney.pMark\r\n FROM V_WarePayMoney\r\n WHERE "
             "(((V_WarePayMoney.pMark)=True) AND ((V_WarePayMoney.Status)=0 Or (V_WarePayMoney.Status)=1));"),
        proc("pMark_Fn_SaleOutStoreRoom",
             "SELECT Fn_AllOutStoreRoom.*, Fn_AllOutStoreRoom.pMark\r\n FROM Fn_AllOutStoreRoom\r\n WHERE "
             "(((Fn_AllOutStoreRoom.pMark)=True) AND "
             "((Fn_AllOutStoreRoom.CatalogIID)='{300AA32E-A8B0-498C-885B-"
             "5022BA52927E}' Or (Fn_AllOutStoreRoom.CatalogIID)='{FA7C0096-3B02-4457-B0C3-799D0D128972}'));"),
        proc("pMark_R_WareStorageByAll",
             "SELECT pMark_RWareIO.WareIID, Sum(pMark_RWareIO.Amount) AS Amount\r\n FROM "
             "pMark_RWareIO\r\n GROUP BY pMark_RWareIO.WareIID;"),
        proc("pMark_Fn_ProviderPayAbleInfo",
             "SELECT EProvider.IID AS Provider_IID, EProvider.PathIID, EProvider.Frequency, "
             "EProvider.EstablishTime, "
             "(select Sum(WareAmount) From pMark_Fn_OrderInStoreRoom where Provider_IID=EProvider.IID) AS "
             "OrderInStoreRoomAmount, (select Sum(Amount) From pMark_Fn_AllWarePayMoney where "
             "Provider_IID=EProvider.IID) AS OrderPayAmount, EProvider.InitPayAble\r\n FROM EProvider;"),
        proc("pMark_Fn_CustReceiveAbleInfo", "SELECT ECust.IID AS Cust_IID, ECust.PathIID, ECust.Frequency, "
                                             "ECust.EstablishTime, 0 AS QuotationAmount, "
                                             "(select Sum(WareAmount) From pMark_Fn_SaleOutStoreRoom where "
                                             "Cust_IID=ECust.IID) AS OutStoreRoomAmount, "
                                             "(select Sum(Amount) From pMark_Fn_AllWareReceiveMoney where "
                                             "Cust_IID=ECust.IID) AS SaleReceivedAmount, "
                                             "ECust.InitReceiveAble\r\n FROM ECust;"),
        proc("pMark_R_WareStorageByStoreRoom",
             "SELECT pMark_RWareIO.WareIID, pMark_RWareIO.StoreRoomIID, Sum(pMark_RWareIO.Amount) AS "
             "Amount\r\n FROM "
             "pMark_RWareIO\r\n GROUP BY pMark_RWareIO.WareIID, pMark_RWareIO.StoreRoomIID;"),
        proc("pMark_Fn_WareMoveInperPriceInfo",
             "SELECT EWare.IID AS WareIID, EWare.Frequency, EWare.InPrice, (Select top 1 PeriodPrice From "
             "P_PeriodPrice where WareIID=EWare.IID order by EstablishTime Desc) AS LastPeriodPrice, (Select "
             "top 1 "
             "Number From P_PeriodPrice where WareIID=EWare.IID order by EstablishTime Desc) AS "
             "PeriodNumber, (Select "
             "sum(Amount) From pMark_RWareIn_ByIn_NoPeriod where WareIID=Eware.IID) AS NewInNumber, (Select "
             "sum(Amount*PerPrice) From pMark_RWareIn_ByIn_NoPeriod where WareIID=Eware.IID) AS NewInSum\r\n "
             "FROM "
             "EWare;"),
        proc("pMark_R_ProviderPayAble",
             "SELECT pMark_Fn_ProviderPayAbleInfo.Provider_IID, pMark_Fn_ProviderPayAbleInfo.PathIID, "
             "pMark_Fn_ProviderPayAbleInfo.Frequency, pMark_Fn_ProviderPayAbleInfo.EstablishTime, "
             "IIf(IsNull([OrderInStoreRoomAmount]),0,[OrderInStoreRoomAmount]) AS OrderInStoreRoomAmount, "
             "IIf(IsNull([OrderPayAmount]),0,[OrderPayAmount]) AS OrderPayAmount, "
             "pMark_Fn_ProviderPayAbleInfo.InitPayAble\r\n FROM pMark_Fn_ProviderPayAbleInfo;"),
        proc("pMark_R_CustReceiveAble",
             "SELECT pMark_Fn_CustReceiveAbleInfo.Cust_IID, pMark_Fn_CustReceiveAbleInfo.PathIID, "
             "pMark_Fn_CustReceiveAbleInfo.Frequency, pMark_Fn_CustReceiveAbleInfo.EstablishTime, "
             "IIf(IsNull([QuotationAmount]),0,[QuotationAmount]) AS QuotationAmount, "
             "IIf(IsNull([OutStoreRoomAmount]),0,[OutStoreRoomAmount]) AS OutStoreRoomAmount, "
             "IIf(IsNull([SaleReceivedAmount]),0,[SaleReceivedAmount]) AS SaleReceivedAmount, "
             "IIf(IsNull([InitReceiveAble]),0,[InitReceiveAble]) AS InitReceiveAble\r\n FROM "
             "pMark_Fn_CustReceiveAbleInfo;"),
        proc("pMark_Fn_WareMoveInperPrice", movePrice.arg(mark, QStringLiteral("\r\n"))),
        proc("pMark_R_WareStorageByAllWithMoveInperPrice",
             "SELECT [pMark_R_WareStorageByAll].WareIID, [pMark_R_WareStorageByAll].Amount, "
             "pMark_Fn_WareMoveInperPrice.MoveInperPrice, pMark_Fn_WareMoveInperPrice.Frequency\r\n FROM "
             "pMark_R_WareStorageByAll INNER JOIN pMark_Fn_WareMoveInperPrice ON "
             "[pMark_R_WareStorageByAll].WareIID=pMark_Fn_WareMoveInperPrice.WareIID;"),
    };
    EXPECT_EQ(db.ExecuteBatch(JoinSqls(partA) + JoinSqls(partC)), 21);
}

Currency PeriodPrice(TSqliteDb& db, const TGUID& period, const TGUID& ware) {
    return db
        .OneValue(QStringLiteral("select PeriodPrice From P_PeriodPrice where PeriodIID=%1 and WareIID=%2;")
                      .arg(G(period), G(ware)))
        .ToCurrency();
}

class MonthSettlement : public testing::TestWithParam<bool> {};

} // namespace

TEST_P(MonthSettlement, MovingAveragePriceAndPeriodFigures) {
    auto db = CreateAccountBook(QStringLiteral(":memory:"));
    if (GetParam()) UseUpgradeQueryTexts(*db);
    TBookWriter w(*db);
    const TGUID a = w.AddWare(QStringLiteral("刹车片"), QStringLiteral("4"));
    const TGUID b = w.AddWare(QStringLiteral("机油滤清器"), QStringLiteral("9"));
    const TGUID c = w.AddWare(QStringLiteral("火花塞"), QStringLiteral("3"));   // no stock rows
    const TGUID d = w.AddWare(QStringLiteral("雨刮片"), QStringLiteral("2.5")); // sold, never bought
    const TGUID cust = w.AddCust(QStringLiteral("客户甲"), QStringLiteral("100"));
    const TGUID prov = w.AddProvider(QStringLiteral("供货商乙"), QStringLiteral("50"));

    // July: 10 of A and 10 of B at 5.00; 3 of B and 1 of D sold on credit for 500.00; 200.00
    // received, 30.00 paid. A draft and a voucher of August are not part of July.
    w.InStore(EncodeDate(2015, 7, 5), 0, prov, CreditPurchaseIID, QStringLiteral("100"),
              {{a, "10", "5"}, {b, "10", "5"}});
    w.InStore(EncodeDate(2015, 7, 6), -1, prov, CreditPurchaseIID, QStringLiteral("1000"),
              {{a, "100", "10"}});
    w.OutStore(EncodeDateTime(2015, 7, 31, 23, 59, 59, 0), 0, cust, CreditSaleIID, QStringLiteral("500"),
               {{b, "3", "100"}, {d, "1", "200"}});
    w.Money(true, EncodeDate(2015, 7, 20), 0, cust, QStringLiteral("200"));
    w.Money(false, EncodeDate(2015, 7, 21), 0, prov, QStringLiteral("30"));
    // August: 10 of A and 10 of B bought for 70.00 each.
    const TGUID august = w.InStore(EncodeDateTime(2015, 8, 1, 0, 0, 0, 0), 0, prov, CreditPurchaseIID,
                                   QStringLiteral("140"), {{a, "10", "7"}, {b, "10", "7"}});

    auto number = [&](const QString& sql) { return db->OneValue(sql).ToDouble(); };
    auto openRowsOf = [&](const TGUID& voucher) {
        return number(QStringLiteral("select Count(1) From RWareIn where VIID=%1 and VPeriodIID is NULL")
                          .arg(G(voucher)));
    };

    const TGUID july = Settle(*db, 2015, 7, EncodeDateTime(2015, 7, 31, 23, 59, 59, 0));
    // First settlement: the average of the receipts inside the cut-off, else the ware's InPrice.
    EXPECT_EQ(PeriodPrice(*db, july, a), Currency(5));
    EXPECT_EQ(PeriodPrice(*db, july, b), Currency(5));
    EXPECT_EQ(PeriodPrice(*db, july, d), Currency::FromRaw(25000));
    EXPECT_EQ(number(QStringLiteral("select Count(1) From P_PeriodPrice where WareIID=%1").arg(G(c))), 0);
    EXPECT_EQ(
        number(QStringLiteral("select [Number] From P_PeriodWareStorage where PeriodIID=%1 and WareIID=%2")
                   .arg(G(july), G(b))),
        7);
    // Receivable 100 + 500 - 200; payable 50 + 100 - 30.
    EXPECT_EQ(number(QStringLiteral("select InitReceiveAble+OutStoreRoomAmount-SaleReceivedAmount From "
                                    "P_PeriodCustReceiveAble where PeriodIID=%1 and CustIID=%2")
                         .arg(G(july), G(cust))),
              400);
    EXPECT_EQ(number(QStringLiteral("select InitPayAble+OrderInStoreRoomAmount-OrderPayAmount From "
                                    "P_PeriodProviderPayAble where PeriodIID=%1 and Provider_IID=%2")
                         .arg(G(july), G(prov))),
              120);
    QList<Variant> stats;
    ASSERT_TRUE(db->FirstRow(QStringLiteral("select DepotAmount,DepotNum,InAmount,ReceiveAmount,PayAmount,"
                                            "CustReceiveAbleAmount,SaleAmount,SalePeriodPriceAmount From "
                                            "P_FinancePeriod where IID=%1")
                                 .arg(G(july)),
                             stats));
    EXPECT_EQ(stats, (QList<Variant>{Currency::FromRaw(825000), Currency(16), Currency(100), Currency(200),
                                     Currency(30), Currency(400), Currency(500), Currency::FromRaw(175000)}));
    // Stamps: posted vouchers and stock rows up to the cut-off; not the draft, not August.
    EXPECT_EQ(number(QStringLiteral("select Count(1) From V_InStoreRoom where VPeriodIID=%1").arg(G(july))),
              1);
    EXPECT_EQ(openRowsOf(august), 2);
    EXPECT_EQ(
        number(
            QStringLiteral("select Sum(PeriodPrice*Amount) From RWareOut where VPeriodIID=%1").arg(G(july))),
        17.5);

    const TGUID aug = Settle(*db, 2015, 8, EncodeDateTime(2015, 8, 31, 23, 59, 59, 0));
    // 10 at 5.00 and 10 bought for 70.00: 6.00. 7 at 5.00 and 10 for 70.00: 105 / 17.
    EXPECT_EQ(PeriodPrice(*db, aug, a), Currency(6));
    EXPECT_EQ(PeriodPrice(*db, aug, b), Currency::FromDouble(105.0 / 17));
    // No new receipts: the earlier price stays.
    EXPECT_EQ(PeriodPrice(*db, aug, d), Currency::FromRaw(25000));
    EXPECT_EQ(openRowsOf(august), 0);

    // September, within the same second: the newest price is August's, not July's.
    const TGUID sep = Settle(*db, 2015, 9, EncodeDateTime(2015, 9, 30, 23, 59, 59, 0));
    EXPECT_EQ(PeriodPrice(*db, sep, a), Currency(6));
    EXPECT_EQ(PeriodPrice(*db, sep, b), Currency::FromDouble(105.0 / 17));

    // Reversing September and August releases their vouchers and makes July the newest price.
    Reverse(*db, sep);
    Reverse(*db, aug);
    EXPECT_EQ(openRowsOf(august), 2);
    EXPECT_EQ(
        number(QStringLiteral("select MoveInperPrice From Fn_WareMoveInperPrice where WareIID=%1").arg(G(a))),
        6);
    Reverse(*db, july);
    EXPECT_EQ(number(QStringLiteral("select Count(1) From P_FinancePeriod")), 0);
    EXPECT_EQ(number(QStringLiteral("select Count(1) From RWareIn where VPeriodIID is not NULL")), 0);
}

INSTANTIATE_TEST_SUITE_P(AccountBookSchema, MonthSettlement, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "UpgradeQueryTexts" : "SchemaViews";
                         });

// Sums and prices that the views compute are exact to four places, so that what the settlement
// stores, compares and sums agrees with the lists: 136 / 21 is stored as 6.4762, and 0.3 in
// with 0.1 + 0.2 out is no stock at all rather than a tiny negative one.
TEST(AccountBookSchema, ComputedFiguresAreRoundedToFourPlaces) {
    auto db = CreateAccountBook(QStringLiteral(":memory:"));
    TBookWriter w(*db);
    const TGUID a = w.AddWare(QStringLiteral("刹车片"), QStringLiteral("0"));
    const TGUID n = w.AddWare(QStringLiteral("机油"), QStringLiteral("0"));
    const TGUID cust = w.AddCust(QStringLiteral("客户甲"), QStringLiteral("0"));
    const TGUID prov = w.AddProvider(QStringLiteral("供货商乙"), QStringLiteral("0"));
    w.InStore(EncodeDate(2015, 7, 5), 0, prov, CreditPurchaseIID, QStringLiteral("136.3"),
              {{a, "1", "10"}, {a, "20", "6.3"}, {n, "0.3", "1"}});
    w.OutStore(EncodeDate(2015, 7, 6), 0, cust, CreditSaleIID, QStringLiteral("0.3"),
               {{n, "0.1", "1"}, {n, "0.2", "1"}});
    for (const char* amount : {"0.1", "0.2"}) {
        w.Money(true, EncodeDate(2015, 7, 7), 0, cust, QString::fromLatin1(amount));
        w.Money(false, EncodeDate(2015, 7, 7), 0, prov, QString::fromLatin1(amount));
    }
    // Each query answers 1 when the raw REAL figure is exactly the four-place one.
    const QString openAverage = QStringLiteral("select MoveInperPrice = 6.4762 From Fn_WareMoveInperPrice "
                                               "where WareIID=%1")
                                    .arg(G(a));
    EXPECT_EQ(db->OneValue(openAverage).ToInt64(), 1);
    const TGUID july = Settle(*db, 2015, 7, EncodeDateTime(2015, 7, 31, 23, 59, 59, 0));
    struct Row {
        const char* name;
        QString sql;
    } rows[] = {
        {"moving average after the period", openAverage},
        {"period price",
         QStringLiteral("select PeriodPrice = 6.4762 From P_PeriodPrice where PeriodIID=%1 and "
                        "WareIID=%2")
             .arg(G(july), G(a))},
        {"stock rows take the period price",
         QStringLiteral("select Count(1) = 2 From RWareIn where PeriodPrice = 6.4762 and WareIID=%1")
             .arg(G(a))},
        {"the period's stock value is the sum of its list",
         QStringLiteral("select DepotAmount = 136.0002 From P_FinancePeriod where IID=%1").arg(G(july))},
        {"no stock is zero",
         QStringLiteral("select Amount = 0 From R_WareStorageByAll where WareIID=%1").arg(G(n))},
        {"nothing negative by store room",
         QStringLiteral("select Count(1) = 0 From R_WareStorageByStoreRoom where Amount<0")},
        {"nothing negative in the period",
         QStringLiteral("select Count(1) = 0 From P_PeriodWareStorage where [Number]<0")},
        {"nothing negative in the period prices",
         QStringLiteral("select Count(1) = 0 From P_PeriodPrice where [Number]<0")},
        {"payments",
         QStringLiteral("select OrderPayAmount = 0.3 From R_ProviderPayAble where Provider_IID=%1")
             .arg(G(prov))},
        {"payments in the period",
         QStringLiteral("select OrderPayAmount = 0.3 From P_PeriodProviderPayAble where Provider_IID=%1")
             .arg(G(prov))},
        {"receipts",
         QStringLiteral("select SaleReceivedAmount = 0.3 From R_CustReceiveAble where Cust_IID=%1")
             .arg(G(cust))},
        {"receipts in the period",
         QStringLiteral("select SaleReceivedAmount = 0.3 From P_PeriodCustReceiveAble where CustIID=%1")
             .arg(G(cust))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(db->OneValue(row.sql).ToInt64(), 1) << row.sql.toStdString();
    }
    // The negative-stock list.
    EXPECT_TRUE(
        Column(*db, QStringLiteral("select WareIID From R_WareStorageByAll Where Amount<0")).isEmpty());
}

namespace {

// Every table, index and view of a book with its text, and the columns of every table.
QStringList SchemaOf(TSqliteDb& db) {
    QStringList schema = Column(
        db,
        u"select type || ' ' || name || ': ' || ifnull(sql, '') From sqlite_master order by type, name;"_qs);
    schema << Column(
        db,
        u"select m.name || '.' || c.name || ' ' || c.type || ' ' || ifnull(c.dflt_value, '') "
        "From sqlite_master m, pragma_table_info(m.name) c where m.type='table' order by m.name, c.cid;"_qs);
    return schema;
}

QString VersionOf(TSqliteDb& db) {
    return db.OneValue(u"select StrValue From DbValue where IID=%1;"_qs.arg(G(AccountBookVersionRowIID)))
        .ToString();
}

} // namespace

TEST(AccountBookSchema, UpgradeMakesOnlyWhatTheBookLacksAndSoRunsAgain) {
    QTemporaryDir dir;
    const QString upgraded = dir.filePath(u"upgraded.wdb"_qs), stepByStep = dir.filePath(u"steps.wdb"_qs);
    for (const QString& file : {upgraded, stepByStep}) {
        CreateAccountBook(file);
        MakeOld(file);
    }
    auto db = OpenAccountBook(upgraded);
    // The book ends as the upgrade's every step makes a book of 13.20.
    {
        auto steps = OpenAccountBook(stepByStep);
        steps->ExecuteStatements(UpgradeTo1340Sql(false));
    }
    auto steps = OpenAccountBook(stepByStep);
    EXPECT_EQ(UpgradeAccountBook(*db), u"13.20"_qs);
    EXPECT_EQ(VersionOf(*db), u"13.40"_qs);
    EXPECT_EQ(SchemaOf(*db), SchemaOf(*steps));

    // Its version row set back: the upgrade runs again, makes nothing twice and ends the same.
    const auto setBack = [&] {
        db->ExecuteEffect(
            u"update DbValue set StrValue='13.20' where IID=%1"_qs.arg(G(AccountBookVersionRowIID)));
    };
    setBack();
    EXPECT_EQ(UpgradeAccountBook(*db), u"13.20"_qs);
    EXPECT_EQ(VersionOf(*db), u"13.40"_qs);
    EXPECT_EQ(SchemaOf(*db), SchemaOf(*steps));
    EXPECT_EQ(UpgradeAccountBook(*db), QString()) << "at 13.40 nothing runs";

    // A mark column of another make is no mark of 13.40: the upgrade fails whole and the book
    // stays as it was.
    db.reset();
    MakeOld(upgraded);
    db = OpenAccountBook(upgraded);
    db->ExecuteSqliteScript(u"ALTER TABLE RWareIn ADD COLUMN pMark;"_qs);
    const QStringList broken = SchemaOf(*db);
    EXPECT_THROW(UpgradeAccountBook(*db), ESqlError);
    EXPECT_EQ(VersionOf(*db), u"13.20"_qs);
    EXPECT_EQ(SchemaOf(*db), broken);
}
