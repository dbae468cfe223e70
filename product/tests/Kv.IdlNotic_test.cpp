// The reminders of a login on a fake clock and a fake book: the month-closing reminder's
// road from the days since the last settlement to its notice, and the negative-stock
// reminder with the register of wares seen below zero.
#include "product/Kv.IdlNotic.h"

#include "core/DateUtils.h"
#include "core/Velm.ShortCutElement.h"
#include "core/tests/FakeClock.h"
#include "core/velm.Notify.h"
#include "product/B.Ware.NoticeList.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// The facts a test gives; records the views it builds.
class TFakeBook : public TLifeObject, public virtual IKvIdleNoticeBook {
public:
    int Periods = 1;
    // The age of a settlement counts from the month after this one: from July 1 to August 10 are
    // the 40 days of the first rows below.
    TDateTime LastSettledYM = EncodeDate(2026, 6, 1);
    TDateTime FirstOut = EncodeDate(2026, 1, 5);
    // The only date of 2025 here, which is how the test tells that a book never settled opens its
    // period list at the first stock receipt.
    TDateTime FirstIn = EncodeDate(2025, 12, 1);
    int Unsettled = 0;
    // Records the start date the job asked for, so a test can check the range and not just the
    // count.
    TDateTime UnsettledFrom;
    bool HasPeriod = true;
    Currency Stock;
    Currency Cost;
    // Stays 0 until a period list is asked for.
    int ListYear = 0;
    // Two separate objects, so that a notice's link shows which of the lists it opens.
    Ref<IInterface> PeriodList = MakeRef<TLifeObject>();
    Ref<IInterface> NegativeList = MakeRef<TLifeObject>();

    int Query_PeriodCount() override { return Periods; }
    TDateTime Query_LastSettledYM() override { return LastSettledYM; }
    TDateTime Query_FirstOutStoreDate() override { return FirstOut; }
    TDateTime Query_FirstInStoreDate() override { return FirstIn; }
    int Query_UnsettledOutStoreCount(TDateTime From) override {
        UnsettledFrom = From;
        return Unsettled;
    }
    bool Query_LastPeriodStock(Currency& DepotAmount, Currency& OutStoreCost) override {
        DepotAmount = Stock;
        OutStoreCost = Cost;
        return HasPeriod;
    }
    Ref<IInterface> Build_YearPeriodList(int Year) override {
        ListYear = Year;
        return PeriodList;
    }
    Ref<IInterface> Build_NegativeWare() override { return NegativeList; }
};

// The notify center is shared by the whole program. Clearing at both ends keeps the notices of one
// case out of the next, also when a case leaves early by continue or a failed ASSERT.
struct TNoticeScope {
    TNoticeScope() { TNotifyCenter::Clear(); }
    ~TNoticeScope() { TNotifyCenter::Clear(); }
};

QList<TMSNMSG> Notices() {
    QList<TMSNMSG> msgs;
    for (const Ref<INotifyItem>& item : TNotifyCenter::ToArray(TDateTime()))
        msgs << dynamic_cast<TMSNNotifyItem*>(item.get())->MSG();
    return msgs;
}

// Runs steps, a millisecond apart, until the job ends.
void RunToEnd(IIdleAdviseSink* job, test::TFakeClock& clock) {
    // The limit of 20 steps turns a job that never ends into a failed check instead of a hang.
    for (int i = 0; i < 20 && !job->IsDisabled(); ++i) {
        job->RunStep();
        clock.Now += 1;
    }
    EXPECT_TRUE(job->IsDisabled());
}

const QString Settle = QStringLiteral("月结账提醒");

} // namespace

TEST(TIdleKvHelp, RemindsBySettlementAgeUnsettledSalesAndStaleStock) {
    struct Row {
        const char* name;
        int periods; // with 0, the first sale was 40 days before now, or 20 with a year of 0
        TDateTime now;
        int unsettled;
        double stock, cost;
        const char* title; // "" for no notice
        const char* content;
        int year; // of the period list the notice opens
    };
    const TDateTime aug10 = EncodeDateTime(2026, 8, 10, 12, 0, 0, 0);
    // The rows sit on both sides of the limits: at 40 days 10 sales give nothing and 11 a notice,
    // at 46 days 5 and 6 do. At 10 days the stock is weighed against the cost of sales: 130000 /
    // 10000 = 13 warns, 6.5 warns more mildly, about 4.3 is silent. The row of 20 days expects
    // nothing although both its sales and its stock are high.
    const Row rows[] = {
        {"40 days, 31 sales", 1, aug10, 31, 0, 0, "月结账提醒",
         "上月业绩不错哦，快来给上月打个总结，看看上月经营成效", 2026},
        {"40 days, 91 sales", 1, aug10, 91, 0, 0, "月结账提醒",
         "一个月很快过去了,辛苦一个月，快来给上月打个总结，看看上月经营成效。", 2026},
        {"40 days, 11 sales", 1, aug10, 11, 0, 0, "月结账提醒",
         "一个月很快过去了,辛苦一个月，快来给上月打个总结，看看上月经营成效", 2026},
        {"40 days, 10 sales", 1, aug10, 10, 0, 0, "", "", 0},
        {"46 days, 6 sales", 1, EncodeDateTime(2026, 8, 16, 12, 0, 0, 0), 6, 0, 0, "月结账提醒",
         "辛苦了这么久，快来给打个总结", 2026},
        {"46 days, 31 sales", 1, EncodeDateTime(2026, 8, 16, 12, 0, 0, 0), 31, 0, 0, "月结账提醒",
         "业绩不错哦，快来给打个总结。", 2026},
        {"46 days, 5 sales", 1, EncodeDateTime(2026, 8, 16, 12, 0, 0, 0), 5, 0, 0, "", "", 0},
        {"20 days", 1, EncodeDateTime(2026, 7, 21, 12, 0, 0, 0), 99, 130000, 1, "", "", 0},
        {"10 days, stock 13 times the sales", 1, EncodeDateTime(2026, 7, 11, 12, 0, 0, 0), 0, 130000, 10000,
         "库存呆滞品警告", "库存不合理，呆滞品明显偏高，极大影响经营效率，赶快想办法清理。", 0},
        {"10 days, stock 6.5 times the sales", 1, EncodeDateTime(2026, 7, 11, 12, 0, 0, 0), 0, 130000, 20000,
         "库存不合理", "库存不太合理，呆滞品有些偏高，影响经营效率，想办法清理。", 0},
        {"10 days, stock 4 times the sales", 1, EncodeDateTime(2026, 7, 11, 12, 0, 0, 0), 0, 130000, 30000,
         "", "", 0},
        {"10 days, stock of 90000.00", 1, EncodeDateTime(2026, 7, 11, 12, 0, 0, 0), 0, 90000, 0, "", "", 0},
        {"never settled, first sale 40 days ago, 91 sales", 0, aug10, 91, 0, 0, "月结账提醒",
         "忙的够呛，有付出就有收获，快来看看经营成效。", 2025},
        {"never settled, first sale 20 days ago", 0, EncodeDateTime(2026, 1, 25, 12, 0, 0, 0), 91, 0, 0, "",
         "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TNoticeScope notices;
        test::TFakeClock clock;
        Ref<TFakeBook> book = MakeRef<TFakeBook>();
        book->Periods = row.periods;
        // The expected year also picks the age of the first sale: 40 days where a notice is due,
        // 20 where the year is 0.
        if (!row.periods) book->FirstOut = TDateTime(row.now.Value - (row.year ? 40 : 20));
        book->Unsettled = row.unsettled;
        book->Stock = Currency::FromDouble(row.stock);
        book->Cost = Currency::FromDouble(row.cost);
        Ref<TIdleKvHelp> job = MakeRef<TIdleKvHelp>(book.get());
        // Two times are at work: this one dates the book's facts, while the fake clock only lets
        // the waiting time pass.
        job->NowSource = [&row] { return row.now; };
        // The first step starts the wait. Its length is drawn by chance, so it is read from the
        // job, and one millisecond more is needed to get past it.
        job->RunStep();
        clock.Now += job->Delay() + 1;
        RunToEnd(job.get(), clock);

        const QList<TMSNMSG> msgs = Notices();
        if (!*row.title) {
            EXPECT_TRUE(msgs.isEmpty());
            continue;
        }
        ASSERT_EQ(msgs.size(), 1);
        EXPECT_EQ(msgs[0].Flag, 1);
        EXPECT_EQ(msgs[0].Title, QString::fromUtf8(row.title));
        EXPECT_EQ(msgs[0].Content, QString::fromUtf8(row.content));
        // Only the settlement notice leads somewhere, to the period list; the stock notices carry
        // neither a link nor an address.
        if (msgs[0].Title == Settle) {
            EXPECT_EQ(msgs[0].Link, book->PeriodList);
            EXPECT_EQ(book->ListYear, row.year);
            // Sales are counted from the first day of the previous month: for August 10 that is
            // July 1.
            EXPECT_EQ(book->UnsettledFrom, StartOfTheMonth(IncMonth(row.now, -1)));
        } else {
            EXPECT_FALSE(msgs[0].Link);
            EXPECT_TRUE(msgs[0].ContentURL.isEmpty());
        }
    }
}

TEST(TIdleKvHelp, WaitsWholeMinutesByChanceAndEndsWithoutTheBooksFacts) {
    TNoticeScope notices;
    test::TFakeClock clock;
    // Returns the highest number of the range, which makes the wait the longest possible: 300000
    // ms, five minutes.
    SetRandomSource([](int range) { return range - 1; });
    Ref<TFakeBook> book = MakeRef<TFakeBook>();
    Ref<TIdleKvHelp> job = MakeRef<TIdleKvHelp>(book.get());
    // Chance can be restored before the first step because the delay is already drawn in the
    // constructor.
    SetRandomSource({});
    EXPECT_EQ(job->Delay(), 300000u);
    job->RunStep();
    clock.Now += 300000;
    // Exactly 300000 ms are not enough, the job is still waiting; the millisecond added below lets
    // it go on to the check.
    job->RunStep();
    EXPECT_EQ(job->Get_StepCaption(), QStringLiteral("设置时延"));
    clock.Now += 1;
    job->RunStep();
    EXPECT_EQ(job->Get_StepCaption(), QStringLiteral("检查"));

    // An object without the book's interface: the job must still run to its end and post nothing.
    Ref<TLifeObject> notABook = MakeRef<TLifeObject>();
    Ref<TIdleKvHelp> orphan = MakeRef<TIdleKvHelp>(notABook.get());
    orphan->RunStep();
    clock.Now += orphan->Delay() + 1;
    RunToEnd(orphan.get(), clock);
    EXPECT_TRUE(Notices().isEmpty());
}

TEST(TIdleWareHelp, PostsOneNoticeForTheFirstWareSeenBelowZero) {
    TNoticeScope notices;
    // The register is shared by the program as well, so wares left by an earlier test would be
    // queued here.
    TNoticeList::Clear();
    test::TFakeClock clock;
    Ref<TFakeBook> book = MakeRef<TFakeBook>();
    Ref<ITextElement> pads = TShortCutBuilder{QStringLiteral("刹车片"), {}}.MakeText();
    Ref<ITextElement> filter = TShortCutBuilder{QStringLiteral("机油滤清器"), {}}.MakeText();

    Ref<TIdleWareHelp> job = MakeRef<TIdleWareHelp>(book.get());
    job->RunStep();
    clock.Now += 1;
    for (int i = 0; i < 3; ++i)
        job->RunStep();
    EXPECT_FALSE(job->IsDisabled()) << "an empty queue keeps the job waiting";
    EXPECT_TRUE(job->Get_StepCaption().isEmpty());

    TNoticeList::Add(pads);
    TNoticeList::Add(filter);
    // The second entry of the same ware must not queue it again: the queue holds the pads and then
    // the filter.
    TNoticeList::Add(pads);
    // The job ends after one notice, although the filter is still queued for a later job.
    RunToEnd(job.get(), clock);
    QList<TMSNMSG> msgs = Notices();
    ASSERT_EQ(msgs.size(), 1);
    EXPECT_EQ(msgs[0].Flag, 1);
    EXPECT_EQ(msgs[0].Title, QStringLiteral("负库存提醒"));
    EXPECT_EQ(
        msgs[0].Content,
        QStringLiteral(
            "刹车片 出现负数库存,不应该哦。\r\n可能原因\r\n1.没有及时入库。\r\n2.出库时配件选择错误。\r\n"
            "3.帐实不符。\r\n对症处理：\r\n1.及时补入库。\r\n2.查看配件往来，调整有误出库。\r\n"
            "3.盘盈盘亏，保持帐实一致。"));
    EXPECT_EQ(msgs[0].Link, book->NegativeList);

    // The next login's job gets the second ware; the first is not queued again.
    Ref<TIdleWareHelp> next = MakeRef<TIdleWareHelp>(book.get());
    RunToEnd(next.get(), clock);
    // The newest notice comes first in the list. That it names the filter shows that the pads were
    // queued only once.
    EXPECT_TRUE(Notices().first().Content.startsWith(QStringLiteral("机油滤清器 ")));
    // A ware already reported stays registered, so adding it again gives the third job nothing to
    // do and it keeps waiting.
    TNoticeList::Add(pads);
    Ref<TIdleWareHelp> third = MakeRef<TIdleWareHelp>(book.get());
    for (int i = 0; i < 5; ++i)
        third->RunStep();
    EXPECT_FALSE(third->IsDisabled());

    // Clearing also forgets which wares were seen: the pads are queued anew, and the job still
    // waiting picks them up.
    TNoticeList::Clear();
    TNoticeList::Add(pads);
    RunToEnd(third.get(), clock);
    EXPECT_EQ(Notices().size(), 3) << "after logout the register starts afresh";
    TNoticeList::Clear(); // the register lives for the program: the next test starts without these wares
}
