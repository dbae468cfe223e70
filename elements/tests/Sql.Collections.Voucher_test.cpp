// Voucher lists on a real book with vouchers in several months: the queries and captions the
// builder's lists give for a business date, what they read, identity, the column keys, where
// they link, and the navigation bar of a month list.
#include "elements/Sql.Collections.Voucher.h"

#include "TestVoucher.h"
#include "core/UIService.h"
#include "core/Velm.DateRange.h"
#include "core/tests/TestShots.h"
#include "elements/Sql.VrCollections.Builder.h"

#include <QAction>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Voucher lists come from one TVrCollectionBuilder, which holds a converter and the book; the
// tests set BusinessDate, ask the builder for a list and compare its queries, caption and
// identity. A where clause is put together in a fixed order: statuses, then the book's extra
// condition or the catalog's, then the dates or the number. Refresh runs the query and turns the
// rows into vouchers, and the navigation bar's shortcuts lead from one list to others.
const QString Fd = QString::fromUtf16(VoucherPremColumnList) + u",Provider_IID,VPeriodIID"_qs;

struct TVrListTest : ::testing::Test {
    TVoucherFile File;
    TVoucherFile::TOpened Program = File.Open();
    Ref<TDbVoucherConvert<TTestInStore>> Convert = MakeRef<TDbVoucherConvert<TTestInStore>>();
    TVrCollectionBuilder Builder;

    TVrListTest() {
        TestApp();
        Convert->Set_AccountBook(Program.Book.get());
        // Built in the constructor body because the converter is given its book first. The random
        // GUID lets the identity test recognise lists that take over the builder's IID.
        Builder = TVrCollectionBuilder{CreateRandomGUID(), Convert, Program.Book};
    }

    // An in-store voucher of that date and status.
    TGUID Add(const QString& SN, const QString& Date, int Status = 0, const TGUID& Period = GUID_NULL) {
        const TGUID iid = AddInStore(*Program.Conn, SN, Status, Period);
        // AddInStore is given no date, so the wanted one is written into the row afterwards, at
        // midnight of the day.
        Program.Conn->ExecuteBatchSql(Format(u"update V_InStoreRoom set VrDate=#%s 00:00:00# where IID=%s;",
                                             {Date, G(iid)}));
        return iid;
    }
    // The numbers the list reads, in its order.
    static QStringList Read(const Ref<IInterface>& List) {
        auto* list = dynamic_cast<TDBSyncList*>(List.get());
        EXPECT_EQ(list->Refresh(), S_OK);
        QStringList sns;
        for (int i = 0; i < list->GetElements()->Count(); ++i)
            sns << dynamic_cast<TTestInStore*>(list->GetElements()->Get(i).get())->GetSN();
        return sns;
    }
    static TExtRangeVoucherCollection* AsList(const Ref<IInterface>& List) {
        return dynamic_cast<TExtRangeVoucherCollection*>(List.get());
    }
};

// Where is placed without brackets of its own, so the caller passes the whole condition.
// EstablishTime decides the order of vouchers that share a date; the blank before the comma
// belongs to the exact text.
QString Row(const QString& Where) {
    return u"select "_qs + Fd + u" From V_InStoreRoom Where "_qs + Where + u" order by VrDate desc ,EstablishTime desc;"_qs;
}
QString Cnt(const QString& Where) { return u"select Count(1) From V_InStoreRoom Where "_qs + Where + u";"_qs; }

// Leaves out -1, the drafts, and -2, so neither shows up in lists that start with this condition.
const QString Normal = u"(status in (0,-3,-4,1))"_qs;

} // namespace

TEST_F(TVrListTest, BusinessDatesGiveTheRangesAndCaptionsOfEachList) {
    struct TCase {
        const char* Name;
        TDateTime BusinessDate;
        // A function and not a finished list, because the loop has to set the business date before
        // the list is made.
        std::function<Ref<IInterface>(const TVrCollectionBuilder&)> Make;
        QString Where;
        QString Caption;
    };
    // Week captions take the year the week belongs to, not that of the date: 2014-12-31 lies in
    // 2015年01周 and 2016-01-01 in 2015年53周. For number searches the second argument chooses between
    // like with % on both sides and an equals sign; O'1 becomes O''1 in the query while the
    // caption keeps it as typed. Those searches carry no status condition.
    const TCase cases[] = {
        {"all", EncodeDate(2015, 7, 20), [](auto& b) { return b.CreateAllRow(false); }, Normal, u"所有入库单"_qs},
        {"drafts", EncodeDate(2015, 7, 20), [](auto& b) { return b.CreateDraft(false); }, u"(status =-1)"_qs,
         u"所有入库草稿"_qs},
        {"this week across the year end", EncodeDate(2014, 12, 31), [](auto& b) { return b.CreateThisWeek(false); },
         Normal + u" and (VrDate between #2014-12-29 00:00:00# and #2015-01-04 23:59:59.999#)"_qs, u"2015年01周入库单"_qs},
        {"this week in week 53", EncodeDate(2016, 1, 1), [](auto& b) { return b.CreateThisWeek(false); },
         Normal + u" and (VrDate between #2015-12-28 00:00:00# and #2016-01-03 23:59:59.999#)"_qs, u"2015年53周入库单"_qs},
        {"this week on a Sunday", EncodeDate(2015, 7, 19), [](auto& b) { return b.CreateThisWeek(false); },
         Normal + u" and (VrDate between #2015-07-13 00:00:00# and #2015-07-19 23:59:59.999#)"_qs, u"2015年29周入库单"_qs},
        {"last month in January", EncodeDate(2015, 1, 15), [](auto& b) { return b.CreatePriorMonth(false); },
         Normal + u" and (VrDate between #2014-12-01 00:00:00# and #2014-12-31 23:59:59.999#)"_qs, u"2014年12月入库单"_qs},
        {"last month in March", EncodeDate(2015, 3, 31), [](auto& b) { return b.CreatePriorMonth(false); },
         Normal + u" and (VrDate between #2015-02-01 00:00:00# and #2015-02-28 23:59:59.999#)"_qs, u"2015年02月入库单"_qs},
        {"this month, leap February", EncodeDate(2016, 2, 10), [](auto& b) { return b.CreateThisMonth(false); },
         Normal + u" and (VrDate between #2016-02-01 00:00:00# and #2016-02-29 23:59:59.999#)"_qs, u"2016年02月入库单"_qs},
        {"this year", EncodeDate(2015, 7, 20), [](auto& b) { return b.CreateThisYear(false); },
         Normal + u" and (VrDate between #2015-01-01 00:00:00# and #2015-12-31 23:59:59.999#)"_qs, u"2015年入库单"_qs},
        {"a chosen year", EncodeDate(2015, 7, 20), [](auto& b) { return b.CreateYearRange(2013, false); },
         Normal + u" and (VrDate between #2013-01-01 00:00:00# and #2013-12-31 23:59:59.999#)"_qs, u"2013年入库单"_qs},
        {"today far from the computer's date", EncodeDate(2015, 7, 20), [](auto& b) { return b.CreateToday(false); },
         Normal + u" and (VrDate between #2015-07-20 00:00:00# and #2015-07-20 23:59:59.999#)"_qs,
         u"2015年 7月 20 日入库单"_qs},
        {"number, part match, quote doubled", EncodeDate(2015, 7, 20),
         [](auto& b) { return b.CreateBySN(u"O'1"_qs, true, false); }, u"(SN like '%O''1%')"_qs, u"O'1 入库单"_qs},
        {"number, whole", EncodeDate(2015, 7, 20), [](auto& b) { return b.CreateBySN(u"A1"_qs, false, true); },
         u"(SN='A1')"_qs, u"A1 入库单"_qs},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Program.Book->BusinessDate = c.BusinessDate;
        const Ref<IInterface> list = c.Make(Builder);
        EXPECT_EQ(AsList(list)->ReadSql(), Row(c.Where));
        EXPECT_EQ(AsList(list)->CntSql(), Cnt(c.Where));
        EXPECT_EQ(AsList(list)->Caption(), c.Caption);
        EXPECT_EQ(AsList(list)->Get_AccountBook().get(), Program.Book.get());
    }
}

TEST_F(TVrListTest, ListsReadTheirVouchersNewestFirstAndKeepThemOnReRead) {
    Add(u"201506-001"_qs, u"2015-06-10"_qs);
    Add(u"201507-001"_qs, u"2015-07-05"_qs);
    Add(u"201507-002"_qs, u"2015-07-20"_qs, 1);
    Add(u"201507-D01"_qs, u"2015-07-21"_qs, -1);
    Add(u"201507-X01"_qs, u"2015-07-22"_qs, -2);
    Add(u"O'1-9"_qs, u"2015-07-23"_qs, -1);
    // -4 is among the normal statuses, so this voucher counts; dated after the business date, it
    // still heads the list of all vouchers.
    Add(u"201508-001"_qs, u"2015-08-01"_qs, -4);
    Program.Book->BusinessDate = EncodeDate(2015, 7, 25);

    // Of the seven vouchers the two drafts and the one at -2 drop out; the rest come by date,
    // newest first.
    EXPECT_EQ(Read(Builder.CreateAllRow(false)),
              QStringList({u"201508-001"_qs, u"201507-002"_qs, u"201507-001"_qs, u"201506-001"_qs}));
    EXPECT_EQ(Read(Builder.CreateDraft(false)), QStringList({u"O'1-9"_qs, u"201507-D01"_qs}));
    EXPECT_EQ(Read(Builder.CreateThisMonth(false)), QStringList({u"201507-002"_qs, u"201507-001"_qs}));
    EXPECT_EQ(Read(Builder.CreatePriorMonth(false)), QStringList({u"201506-001"_qs}));
    EXPECT_EQ(Read(Builder.CreateToday(false)), QStringList());
    // The search finds drafts and voided vouchers too.
    EXPECT_EQ(Read(Builder.CreateBySN(u"O'1"_qs, true, false)), QStringList({u"O'1-9"_qs}));
    EXPECT_EQ(Read(Builder.CreateBySN(u"201507-X"_qs, true, false)), QStringList({u"201507-X01"_qs}));
    EXPECT_EQ(Read(Builder.CreateBySN(u"201507"_qs, false, false)), QStringList());

    const Ref<IInterface> month = Builder.CreateThisMonth(false);
    Read(month);
    // Holding the first element keeps its address from being reused, so equal pointers after the
    // second read mean that the list kept the object. The element lists of the date-range builder
    // make new ones instead.
    const Ref<IInterface> first = AsList(month)->GetElements()->Get(0);
    Read(month);
    EXPECT_EQ(AsList(month)->GetElements()->Get(0).get(), first.get());
}

TEST_F(TVrListTest, IdentityKeysAndLinks) {
    Program.Book->BusinessDate = EncodeDate(2015, 7, 25);
    // The lists of all vouchers and of drafts both carry the builder's IID, so the IID alone does
    // not tell them apart; a month list gets a new one on each creation.
    EXPECT_EQ(AsList(Builder.CreateAllRow(false))->IID(), Builder.UnqueIID);
    EXPECT_EQ(AsList(Builder.CreateAllRow(false))->IID(), AsList(Builder.CreateAllRow(true))->IID());
    EXPECT_EQ(AsList(Builder.CreateDraft(false))->IID(), Builder.UnqueIID);
    const TGUID a = AsList(Builder.CreateThisMonth(false))->IID(), b = AsList(Builder.CreateThisMonth(false))->IID();
    EXPECT_NE(a, b);
    EXPECT_NE(a, Builder.UnqueIID);

    const QString type = InStoreTypeIID.ToString();
    // The key depends on the voucher type and the kind of list, not on the range: all vouchers and
    // this year share -0, a number search has -1.
    EXPECT_EQ(AsList(Builder.CreateAllRow(false))->Get_ColumnUniqueString(), type + u"-0"_qs);
    EXPECT_EQ(AsList(Builder.CreateThisYear(false))->Get_ColumnUniqueString(), type + u"-0"_qs);
    EXPECT_EQ(AsList(Builder.CreateBySN(u"1"_qs, true, false))->Get_ColumnUniqueString(), type + u"-1"_qs);
    EXPECT_EQ(AsList(Builder.CreateAllRow(false))->Href(), type + u".folders["_qs + Builder.UnqueIID.ToString() + u"]"_qs);
    EXPECT_TRUE(AsList(Builder.CreateDraft(false))->imgsrc().endsWith(u"/FOLDER_Draft.BMP"_qs));
    EXPECT_TRUE(AsList(Builder.CreateAllRow(false))->imgsrc().endsWith(u"/FOLDER.BMP"_qs));
}

// A catalog narrowing the in-store kind to one provider.
struct TCatalogListTest : TVrListTest {
    Ref<TCatalogVoucherConvert> Catalog = MakeRef<TCatalogVoucherConvert>();
    TCatalogListTest() {
        // The catalog wraps the converter that the base fixture has already tied to the book, and
        // the lists keep that converter's type and table.
        Catalog->ParentVoucherConvert = Convert;
        Catalog->ThisCatalogSql = u"Provider_IID is NULL"_qs;
        Catalog->ThisCatalogDesc = u"散户"_qs;
        Catalog->ThisCatalogLinkName = u"供应商"_qs;
        Catalog->ThisCatalogLink = Program.Book->Company;
        Builder.VoucherConvert = Catalog;
    }
};

TEST_F(TCatalogListTest, CatalogNarrowsCaptionsQueriesAndLinks) {
    Program.Book->BusinessDate = EncodeDate(2015, 7, 25);
    const Ref<IInterface> all = Builder.CreateAllRow(false);
    EXPECT_EQ(AsList(all)->Caption(), u"所有 [散户] 入库单"_qs);
    EXPECT_EQ(AsList(all)->ReadSql(), Row(Normal + u" and (Provider_IID is NULL)"_qs));
    EXPECT_EQ(AsList(Builder.CreateDraft(false))->Caption(), u"散户.所有入库草稿"_qs);
    const Ref<IInterface> month = Builder.CreateThisMonth(false);
    EXPECT_EQ(AsList(month)->Caption(), u"2015年07月 [散户] 入库单"_qs);
    // The catalog's condition comes between the statuses and the dates, each in brackets so that
    // an "or" inside one cannot widen the others.
    EXPECT_EQ(AsList(month)->CntSql(),
              Cnt(Normal + u" and (Provider_IID is NULL) and (VrDate between #2015-07-01 00:00:00# and "
                           u"#2015-07-31 23:59:59.999#)"_qs));
    // Without a manager the lists stay under the voucher type; with one they move under it.
    EXPECT_TRUE(AsList(all)->Href().startsWith(InStoreTypeIID.ToString() + u".folders["_qs));
    // Set after the list was made: its link takes the manager from the catalog at the time of the
    // call, so the list moves without being created again.
    Catalog->ThisCatalogManagerIID = CreateRandomGUID();
    EXPECT_TRUE(AsList(all)->Href().startsWith(Catalog->ThisCatalogManagerIID.ToString() + u".folders["_qs));

    Add(u"201507-001"_qs, u"2015-07-05"_qs);
    const Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
    dynamic_cast<IViewElement2*>(all.get())->Init_NavBars(bar.get());
    // A list of all vouchers has no neighbouring ranges, so the bar has just the catalog's link,
    // the details and the chart by year.
    ASSERT_EQ(bar->Count(), 3);
    EXPECT_EQ(Supports<IElement>(bar->Get(0))->Caption(), u"供应商"_qs);
    EXPECT_EQ(Supports<IElement>(bar->Get(1))->Caption(), u"入库明细"_qs);
    EXPECT_EQ(Supports<IElement>(Supports<IShortCutElement>(bar->Get(2))->QueryLinkElement())->Caption(),
              u"散户.入库单 年度计数图表"_qs);
}

TEST_F(TVrListTest, MonthBarLeadsToTheNeighbouringMonths) {
    // January is chosen so that the step back crosses the year: 2016-01 leads to 2015-12.
    Program.Book->BusinessDate = EncodeDate(2016, 1, 10);
    const Ref<IInterface> month = Builder.CreateThisMonth(false);
    const Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
    EXPECT_EQ(dynamic_cast<IViewElement2*>(month.get())->Init_NavBars(bar.get()), 1);
    QStringList captions;
    for (int i = 0; i < bar->Count(); ++i) captions << Supports<IElement>(bar->Get(i))->Caption();
    EXPECT_EQ(captions, QStringList({u"入库单"_qs, u"<"_qs, u"2016年 1月明细"_qs, u"透视"_qs, u">"_qs}));
    // The index must be that of a shortcut item: 1 and 4 are the arrows, 3 the chart.
    const auto follow = [&](int i) {
        return Supports<IShortCutElement>(bar->Get(i))->QueryLinkElement();
    };
    const Ref<IInterface> prior = follow(1);
    EXPECT_EQ(AsList(prior)->Caption(), u"2015年12月入库单"_qs);
    EXPECT_EQ(AsList(prior)->IID() == GUID_NULL, false);
    EXPECT_EQ(Supports<IElement>(follow(3))->Caption(), u"2016年1月 入库单 计数图表"_qs);
    EXPECT_EQ(AsList(follow(4))->Caption(), u"2016年02月入库单"_qs);
}

TEST_F(TVrListTest, YearViewAsksForAYearAndGivesItsList) {
    TScriptedUIService ui;
    const Ref<IInterface> view = Builder.CreateQueryDateRangeView(false);
    auto* query = dynamic_cast<TQueryDateRangeOvParamVoucherView*>(view.get());
    EXPECT_EQ(query->Caption(), u"X 年入库单"_qs);
    EXPECT_TRUE(query->Href().startsWith(InStoreTypeIID.ToString() + u".FOLDERS["_qs));
    EXPECT_NE(query->IID(), Builder.UnqueIID);

    // The user steps back one year from the preset with the second arrows, then presses OK.
    int preset = 0;
    // Registered before ShowParamDialog is called, as the dialog is answered while that call runs.
    ui.AnswerDialog([&](QDialog& d) {
        // A cast to a reference throws for another dialog class, so a wrong dialog cannot go
        // unnoticed.
        auto& fm = dynamic_cast<TFmSelectYearwithViewType&>(d);
        preset = fm.Get_Year();
        EXPECT_TRUE(fm.ViewChart->isEnabled());
        fm.grab().save(ShotPath(u"FmSelectYearWithViewType.png"_qs));
        fm.YearDown->click();
        fm.BtOK->click();
    });
    ASSERT_EQ(query->ShowParamDialog(), 0);
    DateRange::TYear now;
    now.FromDate(Now());
    // The preset follows the computer's clock: in 2025 it is 2024, and one click on YearDown makes
    // 2023.
    EXPECT_EQ(preset, now.Year - 1);
    Ref<IInterface> result;
    ASSERT_EQ(query->Get_ResultElement(result), S_OK);
    const int year = now.Year - 2;
    EXPECT_EQ(AsList(result)->Caption(), Format(u"%d 年 入库单", {year}));
    EXPECT_EQ(AsList(result)->ReadSql(), Row(Normal + Format(u" and (VrDate between #%d-01-01 00:00:00# and #%d-12-31 23:59:59.999#)",
                                                             {year, year})));

    // Cancelling answers 1 and keeps the previous choice.
    ui.AnswerDialog([](QDialog& d) { dynamic_cast<TFmSelectYearwithViewType&>(d).BtCancel->click(); });
    // The year stays in the view, so Get_ResultElement still gives a list after a cancel; the
    // return value is what tells a cancel from an OK.
    EXPECT_EQ(query->ShowParamDialog(), 1);
    Ref<IInterface> again;
    ASSERT_EQ(query->Get_ResultElement(again), S_OK);
    EXPECT_EQ(AsList(again)->Caption(), Format(u"%d 年 入库单", {year}));
}

TEST_F(TVrListTest, ExtraConditionOfTheBookNarrowsListsUnlessAllRange) {
    Program.Book->BusinessDate = EncodeDate(2015, 7, 25);
    const QString month = u"(VrDate between #2015-07-01 00:00:00# and #2015-07-31 23:59:59.999#)"_qs;
    // The product's book gives none.
    EXPECT_EQ(AsList(Builder.CreateThisMonth(false))->ReadSql(), Row(Normal + u" and "_qs + month));

    Program.Book->ExtraCondition = u"Provider_IID is NULL"_qs;
    // The book's condition goes between the statuses and the dates.
    EXPECT_EQ(AsList(Builder.CreateThisMonth(false))->ReadSql(),
              Row(Normal + u" and (Provider_IID is NULL) and "_qs + month));
    // With no status condition in a number search, the book's condition comes first.
    EXPECT_EQ(AsList(Builder.CreateBySN(u"7"_qs, true, false))->CntSql(),
              Cnt(u"(Provider_IID is NULL) and (SN like '%7%')"_qs));
    // The counter is compared after the all-range lists have composed their queries: they must not
    // even ask the book for its condition, not merely drop the answer.
    const int asks = Program.Book->ExtraConditionAsks;
    EXPECT_EQ(AsList(Builder.CreateThisMonth(true))->ReadSql(), Row(Normal + u" and "_qs + month));
    EXPECT_EQ(AsList(Builder.CreateDraft(true))->CntSql(), Cnt(u"(status =-1)"_qs));
    EXPECT_EQ(Program.Book->ExtraConditionAsks, asks);
}

TEST_F(TVrListTest, NewItemsOnlyInTheCellViewAndWithTheRight) {
    const Ref<IInterface> all = Builder.CreateAllRow(false);
    QList<QAction*> items;
    AsList(all)->InitContextMenu(items, ICellView::InterfaceIID);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1]->text(), u"新建 入库单 (&N)"_qs);
    // The test owns the actions it got. The list has to be cleared too, as it would otherwise hold
    // freed pointers and not be empty for the next check.
    qDeleteAll(items);
    items.clear();
    AsList(all)->InitContextMenu(items, IHtmlView::InterfaceIID);
    EXPECT_TRUE(items.isEmpty());

    const TVoucherFile::TOpened clerk = File.Open(u"王五"_qs, 0x01);
    // Convert is tied to the first user's book, so the clerk's list needs a converter of its own.
    const Ref<TDbVoucherConvert<TTestInStore>> convert = MakeRef<TDbVoucherConvert<TTestInStore>>();
    convert->Set_AccountBook(clerk.Book.get());
    // The builder is a temporary that is gone after this line, so the list must hold what it needs
    // by itself.
    const Ref<IInterface> list = TVrCollectionBuilder{GUID_NULL, convert, clerk.Book}.CreateAllRow(false);
    AsList(list)->InitContextMenu(items, ICellView::InterfaceIID);
    // Without the right the menu gets no entries at all, not a disabled one.
    EXPECT_TRUE(items.isEmpty());
}
