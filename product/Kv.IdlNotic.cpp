// The month-closing and negative-stock reminders.
#include "product/Kv.IdlNotic.h"

#include "accountbook/velm.DbxWait.h"
#include "core/DateUtils.h"
#include "core/SysUtils.h"
#include "core/Velm.WebConn.h"
#include "core/velm.Notify.h"
#include "product/B.Ware.NoticeList.h"
#include "product/Velm.IdlNotic.h"

namespace kv {

namespace {

// The help page on month settlement, on the configured service only.
constexpr QStringView MonthSettleHelpPath = u"/help/monthsettle.htm";

// Link is what the notice opens and may be empty, as in the stock warnings; it is taken by value
// and moved into the message.
void PostNotice(const QString& Title, const QString& Content, const QString& ContentURL,
                Ref<IInterface> Link) {
    TMSNMSG msg;
    msg.Flag = 1;
    msg.Title = Title;
    msg.Content = Content;
    msg.ContentURL = ContentURL;
    msg.Link = std::move(Link);
    TNotifyCenter::Add(msg);
}

// Steps 0 and 1 of both reminders: the wait starts, then lasts until the delay has passed.
int WaitStep(int step, uint32_t& sleepTickCount, uint32_t delay) {
    // Step 0 notes the start and always moves on to step 1, so even a zero delay takes a second
    // call.
    if (step == 0) {
        sleepTickCount = GetTickCount();
        return 1;
    }
    // The unsigned difference stays right when the 32-bit tick counter wraps: a start at
    // 4294967000 and a reading of 704 give 1000 ms. The comparison is strict, so a delay of 0 ends
    // only once the counter has moved.
    return GetTickCount() - sleepTickCount > delay ? 2 : 1;
}

} // namespace

// ---- TIdleKvHelp

TIdleKvHelp::TIdleKvHelp(IInterface* Book) : TIdleAdviseSink(Book), FDelay(uint32_t(Random(5) + 1) * 60000) {}

QString TIdleKvHelp::Get_StepCaption() {
    return NoticeStepCaption(CurrStep());
}

// The result is the next step to run: the same number waits, -1 ends the reminder. The book is
// asked for again at each call, so nothing of it is held between steps.
int TIdleKvHelp::DoStep(int step) {
    const TDbxUnaskedCalls unasked; // an idle job's calls: nobody asked for them
    const Ref<IKvIdleNoticeBook> book = Supports<IKvIdleNoticeBook>(Controller());
    if (!book && step >= 2) return -1; // a book without the facts: nothing to remind of
    switch (step) {
    case 0:
    case 1:
        return WaitStep(step, FSleepTickCount, FDelay);
    case 2:
        // Kept in a member because SettleNotice, reached in a later call, picks its year by it.
        FHasPeriods = book->Query_PeriodCount() > 0;
        return FHasPeriods ? 3 : 4;
    case 3: {
        // Counted from the first day of the month after the last closed one. With January closed
        // and a 28-day February, March 10 gives 37 and goes to step 5, March 20 gives 47 and goes
        // to step 6, February 10 gives 9 and goes to the stock check, and February 20 gives 19 and
        // ends. The tests run from the largest limit down, so their order matters.
        const int d = DaysBetween(IncMonth(book->Query_LastSettledYM(), 1), NowSource());
        if (d > 45) return 6;
        if (d > 31) return 5;
        if (d > 15) return -1;
        if (d > 1) return 7;
        return -1;
    }
    case 4:
        // Without any out-store voucher the query answers the current time, the difference is 0
        // and the reminder ends.
        return DaysBetween(book->Query_FirstOutStoreDate(), NowSource()) > 31 ? 6 : -1;
    case 5:
    case 6: {
        // The first day of the previous month: on March 10 this is February 1. The count has no
        // upper limit, so unsettled vouchers of the current month are included.
        const TDateTime from = StartOfTheMonth(IncMonth(NowSource(), -1));
        const int n = book->Query_UnsettledOutStoreCount(from);
        if (step == 5) {
            if (n > 90)
                SettleNotice(u"一个月很快过去了,辛苦一个月，快来给上月打个总结，看看上月经营成效。"_qs);
            else if (n > 30)
                SettleNotice(u"上月业绩不错哦，快来给上月打个总结，看看上月经营成效"_qs);
            else if (n > 10)
                SettleNotice(u"一个月很快过去了,辛苦一个月，快来给上月打个总结，看看上月经营成效"_qs);
        } else {
            // The longer overdue case asks for less: 6 to 10 vouchers bring a notice here but none
            // in step 5. Below the lowest limit the reminder ends silently.
            if (n > 90)
                SettleNotice(u"忙的够呛，有付出就有收获，快来看看经营成效。"_qs);
            else if (n > 30)
                SettleNotice(u"业绩不错哦，快来给打个总结。"_qs);
            else if (n > 5)
                SettleNotice(u"辛苦了这么久，快来给打个总结"_qs);
        }
        return -1;
    }
    case 7: {
        Currency stock, cost;
        if (!book->Query_LastPeriodStock(stock, cost)) return -1;
        if (!(stock > Currency(100000))) return -1;
        // The larger factor must be tested first, as stock above 12 times the cost is also above 6
        // times. A stock of 300000 against a cost of 20000 passes 240000 and gets the stronger
        // warning; against 40000 it passes only the sixfold 240000 and gets the milder one.
        if (stock > cost * 12)
            PostNotice(u"库存呆滞品警告"_qs,
                       u"库存不合理，呆滞品明显偏高，极大影响经营效率，赶快想办法清理。"_qs, QString(), {});
        else if (stock > cost * 6)
            PostNotice(u"库存不合理"_qs, u"库存不太合理，呆滞品有些偏高，影响经营效率，想办法清理。"_qs,
                       QString(), {});
        return -1;
    }
    default:
        return -1;
    }
}

// Called only from steps 5 and 6, where DoStep has already ended for a controller without the book
// interface. The linked list shows the year of the last closed month, or of the first stock-in row
// when no period is closed.
void TIdleKvHelp::SettleNotice(const QString& Content) {
    const Ref<IKvIdleNoticeBook> book = Supports<IKvIdleNoticeBook>(Controller());
    const int year = YearOf(FHasPeriods ? book->Query_LastSettledYM() : book->Query_FirstInStoreDate());
    PostNotice(u"月结账提醒"_qs, Content, MakerWebURL(MonthSettleHelpPath), book->Build_YearPeriodList(year));
}

// ---- TIdleWareHelp

int TIdleWareHelp::DoStep(int step) {
    const TDbxUnaskedCalls unasked; // an idle job's calls: nobody asked for them
    const Ref<IKvIdleNoticeBook> book = Supports<IKvIdleNoticeBook>(Controller());
    if (!book && step >= 2) return -1;
    switch (step) {
    case 0:
    case 1:
        return WaitStep(step, FSleepTickCount, FDelay);
    case 2:
        WareElement = TNoticeList::TakeNext();
        // An empty queue repeats this step, so the job goes on polling until a ware turns up.
        return WareElement ? 3 : 2;
    case 3: {
        Ref<IElement> ware = Supports<IElement>(WareElement);
        // A queued object that is no element is dropped, and the job starts over from the wait to
        // take the next one.
        if (!ware) return 0;
        PostNotice(
            u"负库存提醒"_qs,
            Format(u"%s 出现负数库存,不应该哦。\r\n可能原因\r\n1.没有及时入库。\r\n2.出库时配件选择错误。\r\n"
                   u"3.帐实不符。\r\n对症处理：\r\n1.及时补入库。\r\n2.查看配件往来，调整有误出库。\r\n"
                   u"3.盘盈盘亏，保持帐实一致。",
                   {ware->Caption()}),
            QString(), book->Build_NegativeWare());
        return -1;
    }
    default:
        return -1;
    }
}

} // namespace kv
