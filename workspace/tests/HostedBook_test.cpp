// A book served by zezer-bookd and used by several programs at once, each logged in through the
// program's driver with the address "JLD:127.0.0.1,<port>|账套": a purchase posted in one shows
// in another, eight programs posting purchases at once store each voucher once, each under
// a number of its own, a user disabled by another program is asked to log in again, and the
// stock report shows a ware as another program stored it.
#include "TestProduct.h"
#include "accountbook/DataConn.Dbx.h"
#include "core/EMBMD5.h"
#include "core/SysUtils.h"
#include "workspace/Velm.FmMain.h"
#include "elements/Sql.Voucher.Func.h"
#include "product/Kv.WareSet.h"
#include "product/Kv.def.h"
#include "vouchers/Vr.InStoreRoom.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

constexpr int Programs = 8;
constexpr int PurchasesEach = 4;

// Posts a purchase of one ware through the element stack, numbered as its frame numbers it; a
// number that another program took meanwhile is refused whole, and the next free one is taken.
// Answers the number stored, or an empty text.
QString PostPurchase(TKv13AccountBookElement& book, const TGUID& ware, const TGUID& provider) {
    const Ref<ISqlDataConn> conn = book.Get_SqlDataConn();
    const Ref<IInterface> rowset = book.NewWareRowset(QString(), IInStoreRoomElement::InterfaceIID);
    auto* set = dynamic_cast<TWareSet*>(rowset.get());
    const Ref<TWareRow> row = set->NewEmptyRow();
    set->Get_Elements()->Add(Ref<IInterface>(static_cast<IWareRow*>(row.get())));
    row->Set_WareElement(book.GetWareElement(ware).get());
    row->Set_Number(Currency(2));
    row->Set_PerPrice(Currency(15));
    for (int attempt = 0; attempt < 50; ++attempt) {
        const Ref<TInStoreRoomElement> v = MakeRef<TInStoreRoomElement>();
        v->Set_AccountBook(&book);
        v->Clear();
        v->SetVrStatus(0);
        v->PremDetail.VrDate = Date();
        v->PremDetail.SN = TDBVoucherFunc{u"V_InStoreRoom"_qs, conn}.CreateAutSN(GUID_NULL, Date());
        TKvDataView::InstoreRoom& d = v->Detail;
        d.Provider_IID = provider;
        d.StoreRoomIID = BuiltInStoreRoomIID;
        d.CatalogIID = CatalogCreditPurchaseIID;
        d.WareSetXML = set->XmlText();
        d.WareSetSummary = set->Hint();
        d.WareAmountbeforeDiscount = set->GetSum();
        d.WareAmount = set->GetSum();
        d.WaresetLineCnt = 1;
        if (v->Synchronization(1, nullptr) == S_OK) return v->PremDetail.SN;
        // Refused as a whole: the other program's voucher holds the number now.
        if (!TDBVoucherFunc{u"V_InStoreRoom"_qs, conn}.QueryIsSnDuplited(v->PremDetail.SN, v->IID())) return {};
    }
    return {};
}

int Count(ISqlDataConn& conn, const QString& sql) {
    Variant v;
    return conn.ExecuteValueSql(sql, v) == S_OK ? v.ToInt() : -1;
}

} // namespace

// One program of the test below, started by it as a process of its own.
TEST(THostedBook, PostingProgram) {
    const QString unc = qEnvironmentVariable("ZEZER_TEST_POSTING_UNC");
    if (unc.isEmpty()) GTEST_SKIP() << "run by THostedBook.PurchasePostedInOneProgramShowsInAnother";
    TProductScope scope;
    const Ref<TKv13AccountBookElement> book = LogIn(scope, unc);
    ASSERT_TRUE(book);
    const TGUID ware = TGUID::Parse(qEnvironmentVariable("ZEZER_TEST_POSTING_WARE"));
    const TGUID provider = TGUID::Parse(qEnvironmentVariable("ZEZER_TEST_POSTING_PROVIDER"));
    for (int i = 0; i < PurchasesEach; ++i)
        EXPECT_FALSE(PostPurchase(*book, ware, provider).isEmpty());
    book->Logout();
}

TEST(THostedBook, PurchasePostedInOneProgramShowsInAnother) {
    TServedScope served;
    ASSERT_GT(served.Port, 0);
    const Ref<TKv13AccountBookElement> mine = LogIn(served, served.UNC());
    ASSERT_TRUE(mine);
    const Ref<ISqlDataConn> conn = mine->Get_SqlDataConn();
    const TGUID ware = CreateRandomGUID(), provider = CreateRandomGUID();
    const Ref<ISqlMaker> maker = conn->Get_SqlMaker();
    ASSERT_EQ(conn->ExecuteBatchSql(maker->JoinSqls(
                  {Format(u"insert into EWare(IID,PathIID,Status,SerialCode,WareName,unitName,InPrice) values "
                          u"(%s,%s,0,'W1','刹车片','件',15);",
                          {maker->GUIDToSql(ware), maker->GUIDToSql(KvWareTypeIID)}),
                   Format(u"insert into EProvider(IID,PathIID,Status,SerialCode,ProviderName) values "
                          u"(%s,%s,0,'P1','东风配件');",
                          {maker->GUIDToSql(provider), maker->GUIDToSql(KvProviderTypeIID)})})),
              S_OK);
    const QString sn = PostPurchase(*mine, ware, provider);
    ASSERT_FALSE(sn.isEmpty());

    // A second program, logged in on its own session.
    TProductScope other;
    const Ref<TKv13AccountBookElement> theirs = LogIn(other, served.UNC());
    ASSERT_TRUE(theirs);
    EXPECT_EQ(Count(*theirs->Get_SqlDataConn(),
                    Format(u"select Count(1) From V_InStoreRoom Where SN=%s and Status=0;", {maker->StrToSql(sn)})),
              1);
    EXPECT_EQ(Count(*theirs->Get_SqlDataConn(), u"select Count(1) From RWareIn;"_qs), 1);
    theirs->Logout();

    // Eight programs post at once.
    const QList<QPair<QString, QString>> env = {{u"ZEZER_TEST_POSTING_UNC"_qs, served.UNC()},
                                                {u"ZEZER_TEST_POSTING_WARE"_qs, ware.ToString()},
                                                {u"ZEZER_TEST_POSTING_PROVIDER"_qs, provider.ToString()}};
    TChildProgram programs[Programs];
    for (TChildProgram& program : programs)
        EXPECT_TRUE(program.Start(QCoreApplication::applicationFilePath(),
                                  {u"--gtest_filter=THostedBook.PostingProgram"_qs}, env));
    for (TChildProgram& program : programs) {
        EXPECT_TRUE(program.WaitForFinished(120000));
        EXPECT_EQ(program.ExitCode(), 0) << program.Output().toStdString();
    }
    const int stored = Count(*conn, u"select Count(1) From V_InStoreRoom;"_qs);
    EXPECT_EQ(stored, 1 + Programs * PurchasesEach);
    EXPECT_EQ(Count(*conn, u"select Count(1) From (select distinct SN From V_InStoreRoom);"_qs), stored);
    EXPECT_EQ(Count(*conn, u"select Count(1) From RWareIn;"_qs), stored) << "each voucher's stock row once";
    mine->Logout();
}

TEST(THostedBook, UserDisabledByAnotherProgramIsAskedToLogInAgainAndKeepsHisPages) {
    TServedScope served;
    ASSERT_GT(served.Port, 0);
    const Ref<TKv13AccountBookElement> admin = LogIn(served, served.UNC());
    ASSERT_TRUE(admin);
    const Ref<ISqlDataConn> adminConn = admin->Get_SqlDataConn();
    const QString clerkIID = adminConn->Get_SqlMaker()->GUIDToSql(CreateRandomGUID());
    ASSERT_EQ(adminConn->ExecuteBatchSql(Format(u"insert into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) "
                                                u"values (%s,0,'clerk','clerk','%s','');",
                                                {clerkIID, MD5Str(u"pw"_qs)})),
              S_OK);

    TProductScope clerkProgram;
    TScriptedUIService ui;
    GetProgram()->Get_Option()->Set_LoginUserName(u"clerk"_qs);
    TypePassword(ui, u"pw"_qs);
    TFmMain window;
    ASSERT_EQ(window.OpenUNC(served.UNC()), 0);
    const Ref<ISqlDataConn> conn = window.ActiveBook()->Get_SqlDataConn();
    dynamic_cast<TDbxConn&>(*conn).SetReconnectInterval(50);

    // Disabled by the administrator's program: the clerk's next call ends his session, and the
    // reconnect is refused.
    const QString setStatus = u"update Audit set Status=%1 where IID=%2;"_qs;
    ASSERT_EQ(adminConn->ExecuteBatchSql(setStatus.arg(-1).arg(clerkIID)), S_OK);
    bool answered = false;
    ui.AnswerDialog([&](QDialog& dialog) {
        auto& form = dynamic_cast<TFmJetJLDLogin&>(dialog);
        EXPECT_EQ(form.EUserName->currentText(), u"clerk"_qs);
        EXPECT_FALSE(form.EUserName->isEnabled());
        // Enabled again meanwhile; the clerk types his password.
        EXPECT_EQ(adminConn->ExecuteBatchSql(setStatus.arg(0).arg(clerkIID)), S_OK);
        form.EPassWrd->setText(u"pw"_qs);
        form.BtOk->click();
        answered = true;
    });
    Variant v;
    EXPECT_NE(conn->ExecuteValueSql(u"select count(*) from Audit"_qs, v), S_OK);
    QElapsedTimer clock;
    clock.start();
    while (!answered && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(answered);
    const auto warnings = ui.ShownOf(TUIKind::Warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].Text.contains(u"已被禁用、删除或密码已更改"_qs)) << warnings[0].Text.toStdString();
    // The same window, book and data connection go on.
    QCoreApplication::processEvents();
    EXPECT_TRUE(conn->ConnectOK());
    EXPECT_EQ(conn->ExecuteValueSql(u"select count(*) from Audit"_qs, v), S_OK);
    EXPECT_EQ(v.ToInt(), 2);
    EXPECT_EQ(window.StatusPanel(1)->text(), u"clerk"_qs);
    window.Disconnect();
    admin->Logout();
}

// The real-time stock report of the served book, in a program whose voucher line has looked a
// ware up: after another program renamed the ware and set its retail price through its own
// session, the report's row shows the ware as stored.
TEST(THostedBook, TheStockReportShowsAWareAnotherProgramChanged) {
    TServedScope served;
    ASSERT_GT(served.Port, 0);
    const Ref<TKv13AccountBookElement> mine = LogIn(served, served.UNC());
    ASSERT_TRUE(mine);
    const Ref<ISqlDataConn> conn = mine->Get_SqlDataConn();
    const Ref<ISqlMaker> maker = conn->Get_SqlMaker();
    const TGUID ware = CreateRandomGUID();
    ASSERT_EQ(conn->ExecuteBatchSql(maker->JoinSqls(
                  {Format(u"insert into EWare(IID,PathIID,Status,SerialCode,WareName,unitName,InPrice,OutPrice) values "
                          u"(%s,%s,0,'W1','刹车片','件',4,8);",
                          {maker->GUIDToSql(ware), maker->GUIDToSql(KvWareTypeIID)}),
                   Format(u"insert into RWareIn(IID,WareIID,Amount,PerPrice,StoreRoomIID,VrDate,VTypeIID) values "
                          u"(%s,%s,5,2,%s,'2015-06-01 10:00:00','{C6C32A03-EA36-4382-A774-CB1975CA4CED}');",
                          {maker->GUIDToSql(CreateRandomGUID()), maker->GUIDToSql(ware),
                           maker->GUIDToSql(BuiltInStoreRoomIID)})})),
              S_OK);
    // The report's one row, read anew: name, stock, retail price and its total.
    const auto shown = [&]() -> QString {
        const Ref<IInterface> report = mine->QuerySyntaxObject(
            u"{9DE2F942-884A-4E94-8F48-1894F10FEFBB}.folders[{2988930C-BBDE-4B46-B2EB-764F9C512BCA}]"_qs);
        const Ref<ISynchronizationAble> sync = Supports<ISynchronizationAble>(report);
        const Ref<ICollection> list = Supports<ICollection>(report);
        if (!sync || !list || sync->Synchronization(0, nullptr) != 0) return u"not read"_qs;
        const Ref<IInterfaceList> rows = list->Get_Elements();
        if (rows->Count() != 1) return u"rows: %1"_qs.arg(rows->Count());
        const Ref<IPriorityListItem> row = Supports<IPriorityListItem>(rows->Get(0));
        QStringList values;
        for (const int column : {2, 9, 17, 18})
            values << row->Values(column).ToString();
        return values.join(u' ');
    };
    ASSERT_TRUE(mine->GetWareElement(ware)); // a voucher's line
    EXPECT_EQ(shown(), u"刹车片 5 8 40"_qs);

    TProductScope other;
    const Ref<TKv13AccountBookElement> theirs = LogIn(other, served.UNC());
    ASSERT_TRUE(theirs);
    ASSERT_EQ(theirs->Get_SqlDataConn()->ExecuteBatchSql(
                  Format(u"update EWare set WareName='刹车片(陶瓷)',OutPrice=9,ModifiedTime=now() where IID=%s;",
                         {maker->GUIDToSql(ware)})),
              S_OK);
    theirs->Logout();
    EXPECT_EQ(shown(), u"刹车片(陶瓷) 5 9 45"_qs);
    mine->Logout();
}
