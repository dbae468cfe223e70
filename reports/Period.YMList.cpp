// The year list of month closings and its month rows.
#include "reports/Period.YMList.h"

#include "accountbook/Ado.AccountBook.Info.h"
#include "accountbook/DataConn.Cause.h"
#include "accountbook/Kv.Power.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "core/DateUtils.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "Core.UI/Velm.ActionEvent.h"
#include "core/Velm.Prog.h"
#include "core/velm.Progress.types.h"
#include "product/Kv.Func.h"
#include "reports/Kv.Event.h"
#include "reports/Kv.FinancePeriod.h"
#include "reports/Kv.Rpt.Builder.h"

#include <QList>

namespace kv {

namespace {

// Style words that ColumnStyle hands out per column. TextStyle is the fallback for a cell that
// offers nothing to follow, so a cell looks active only while RichValue has a target for it.
constexpr uint32_t TextStyle = 0x10000000;
constexpr uint32_t LinkStyle = 0x10008000;
constexpr uint32_t ActionStyle = 0x18000200;
constexpr uint32_t DateStyle = 0x80000000;

// The day alone when the date lies in the row's month, else month/day.
QString DayText(int Y, int M, TDateTime Value) {
    // For the row 2024/3, 2024-03-05 gives "5日" and 2024-02-28 gives "2/28". The year is never
    // written, so a span of January 2024 that begins in the year before shows just "12/31".
    if (YearOf(Value) == Y && MonthOf(Value) == M) return Format(u"%d日", {DayOf(Value)});
    return Format(u"%d/%d", {MonthOf(Value), DayOf(Value)});
}

// The book's version text, read from the book itself (its information element, or the
// version row of a local book).
QString VersionText(ISqlAccountBookElement* Book) {
    // Nothing is kept between calls: DoSettle asks again after an upgrade and must see the new
    // version, not the one read before it.
    Ref<IAccountBookInfoElement> info = Book->Get_AccountBookInfoElement();
    if (!info) info = MakeRef<TAdoAccountBookInfo>(Book->Get_SqlDataConn());
    return info->Get_AccountBookVersion();
}

// A text that is no number raises instead of counting as version 0, which would otherwise look
// like an old book and offer an upgrade. Within DoSettle the exception ends in the error box of
// TrySettle.
Currency VersionOf(const QString& Text) {
    Currency value;
    if (!TryStrToCurr(Text, value)) throw EConvertError(Format(u"'%s' is not a valid floating point value", {Text}));
    return value;
}

} // namespace

// ---- TPeriodItem

QString TPeriodItem::Caption() {
    return Format(u"%4d年 %2d月", {detail.Y, detail.M});
}

// Needs the account book, Y and M set beforehand. The period that holds the first day of the month
// decides the row's kind: when one is found, PeriodIID is filled and IsSettled turns true;
// otherwise PeriodIID stays GUID_NULL and the span is the calendar month. An open row gets no
// prior period here; TPeriodItemBuilder::Build adds it afterwards.
void TPeriodItem::Init_ByYm() {
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    const TDateTime first = EncodeDate(detail.Y, detail.M, 1);
    if (const Ref<IPeriodElement> period = GetPeriodElementOfDate(book.get(), first)) {
        IBuff.PeriodElement = period;
        detail.EstablishTime = period->Get_CloseTime();
        detail.ToDate = period->Get_EstablishTime();
        detail.PeriodIID = period->IID();
        detail.UserName = period->Get_UserName();
        IBuff.PriorPeriodElement = period->Get_PriorPeriod();
        if (IBuff.PriorPeriodElement) {
            detail.PriorPeriodIID = IBuff.PriorPeriodElement->IID();
            detail.FromDate = IBuff.PriorPeriodElement->Get_EstablishTime();
        }
        // A missing next period leaves NextPeriodIID at GUID_NULL, which is what IsReverseAble
        // takes as the mark of the latest settled month.
        IBuff.NextPeriodElement = period->Get_NextPeriod();
        if (IBuff.NextPeriodElement) detail.NextPeriodIID = IBuff.NextPeriodElement->IID();
    } else {
        detail.FromDate = first;
        detail.ToDate = EndOfTheMonth(first);
    }
}

// Tests run from the cheapest to the widest. A prior period, set by the builder, means the month
// before is settled, so this one may follow. Without it the latest period decides: after December
// 2023 the list of 2024 starts with no prior period, yet January 2024 is still found as the latest
// month plus one. With no period at all, just the month of the first stock-in qualifies.
QString TPeriodItem::SettleCaption() {
    if (IsSettled()) return {};
    if (detail.PriorPeriodIID != GUID_NULL) return u"月结"_qs;
    const Ref<IPeriodElement>& last = detail.LastPeriodElement;
    if (!last)
        return YearOf(detail.MinWareIOVrDate) == detail.Y && MonthOf(detail.MinWareIOVrDate) == detail.M ? u"初结"_qs
                                                                                                          : QString();
    const Ref<IMonth> next = last->Get_Month()->IncMonth(1);
    return next->Get_Year() == detail.Y && next->Get_Month() == detail.M ? u"月结"_qs : QString();
}

// The one slot shared by all rows, made at the first call. ColumnStyle and RichValue look at it on
// each request, so a maker set later takes effect without rebuilding rows.
TMonthReportMaker& MonthReportSlot() {
    static TMonthReportMaker slot;
    return slot;
}

Ref<IPeriodElement> TPeriodItem::Get_PeriodElement() {
    // The IID is compared as well as the pointer, because detail is public and may have been given
    // another period since the element was cached. RichValue calls this for settled rows, where
    // PeriodIID is not GUID_NULL.
    if (!IBuff.PeriodElement || IBuff.PeriodElement->IID() != detail.PeriodIID)
        IBuff.PeriodElement = GetPeriodElement(Get_AccountBook().get(), detail.PeriodIID);
    return IBuff.PeriodElement;
}

QString TPeriodItem::Columns(int Index) {
    static const QString captions[] = {u"账期月度"_qs, u"时间跨度"_qs, u"月报"_qs,
                                       u"操作"_qs,     u"结账人"_qs,   u"结账时间"_qs};
    return Index >= 0 && Index < 6 ? captions[Index] : QString();
}

// Column 2 shares SettleCaption with ColumnStyle and RichValue, so text, look and action of the
// cell follow the same condition.
Variant TPeriodItem::Values(int Index) {
    const int Y = detail.Y, M = detail.M;
    switch (Index) {
    case 0: return Caption();
    case 1:
        if (!IsSettled()) {
            // FromDate is the 1st itself here, not the end of an earlier period, so adding a day
            // as below would wrongly start the span on the 2nd. May without a prior period gives
            // "1日->31日".
            if (detail.PriorPeriodIID == GUID_NULL) return Format(u"1日->%d日", {DaysInAMonth(Y, M)});
            return Format(u"%s->%d日", {DayText(Y, M, IncDay(detail.FromDate)), DaysInAMonth(Y, M)});
        }
        // The first period has no predecessor and Init_ByYm leaves FromDate unset, hence the fixed
        // word in place of a start day.
        if (detail.PriorPeriodIID == GUID_NULL) return Format(u"期初->%d日", {DayOf(detail.ToDate)});
        // A span begins the day after the prior period ended: for 2024/3, an end on 2024-02-28 and
        // a ToDate of 2024-03-31 give "2/29->31日".
        return Format(u"%s->%s", {DayText(Y, M, IncDay(detail.FromDate)), DayText(Y, M, detail.ToDate)});
    case 2: return IsSettled() ? u"月报"_qs : SettleCaption();
    case 3: return IsReverseAble() ? u"反结"_qs : QString();
    case 4: return IsSettled() ? detail.UserName : QString();
    // The time of day is cut off to suit DateStyle, which ColumnStyle gives this cell under the
    // same condition; an open month yields an empty text instead of a zero date.
    case 5: return IsSettled() ? Variant(DateOf(detail.EstablishTime)) : Variant(QString());
    default: return {};
    }
}

// Its conditions must stay equal to those of RichValue: a link or action style on a cell whose
// RichValue is empty would invite a click that leads nowhere.
uint32_t TPeriodItem::ColumnStyle(int Index) {
    switch (Index) {
    case 2:
        if (IsSettled()) return MonthReportSlot() ? LinkStyle : TextStyle;
        return SettleCaption().isEmpty() ? TextStyle : ActionStyle;
    case 3: return IsReverseAble() ? ActionStyle : TextStyle;
    case 5: return IsSettled() ? DateStyle : TextStyle;
    default: return TextStyle;
    }
}

Variant TPeriodItem::RichValue(int Index) {
    // The action lambdas copy this reference, so the row lives on while an action event is held,
    // even after a re-read has replaced it in the list.
    const Ref<TPeriodItem> self(this);
    switch (Index) {
    case 0: return u"年度"_qs;
    case 1: return u"月度"_qs;
    case 2:
        if (IsSettled()) return MonthReportSlot() ? Variant(MonthReportSlot()(Get_PeriodElement().get())) : Variant();
        if (SettleCaption().isEmpty()) return {};
        // The event is built at each request and merely wraps the call; rights, version and the
        // state of the book are checked when it runs, not when the cell is drawn.
        return Variant(TActBuilder::Build_ActionEvent([self] { return self->SettleAction(); }));
    case 3:
        if (!IsReverseAble()) return {};
        return Variant(TActBuilder::Build_ActionEvent([self] { return self->ReverseAction(); }));
    case 4: return u"结账人"_qs;
    case 5: return u"结账时间"_qs;
    default: return {};
    }
}

HRESULT TPeriodItem::SettleAction() {
    const HRESULT hr = TrySettle();
    // Compared with S_OK because S_FALSE, the user's stop, is a success code too and would pass a
    // SUCCEEDED test. Neither a stop nor a failure refreshes the lists.
    if (hr != S_OK) return hr;
    // A row that has no silk yet belongs to no list, so there is nothing to refresh. Otherwise the
    // lists that ReadList registered as teams are told to re-read, which makes new rows and leaves
    // this one as it was.
    if (TSilkElement* silk = FSilkELement.Peek()) silk->RefreshTeamsUI();
    return S_OK;
}

HRESULT TPeriodItem::ReverseAction() {
    const HRESULT hr = TryReverse();
    if (hr != S_OK) return hr;
    if (TSilkElement* silk = FSilkELement.Peek()) silk->RefreshTeamsUI();
    return S_OK;
}

HRESULT TPeriodItem::TrySettle() {
    // RunCaught turns an exception of DoSettle into the error box and E_FAIL, so refusals can
    // simply be raised there. A plain false becomes S_FALSE without a further box.
    return RunCaught(u"月结账中断"_qs, false, [this] { return DoSettle() ? S_OK : S_FALSE; });
}

HRESULT TPeriodItem::TryReverse() {
    return RunCaught(u"反结账中断"_qs, false, [this] { return DoReverse() ? S_OK : S_FALSE; });
}

// The steps go from refusal to change: the right is checked first, then the version, and the
// settlement starts only after both. Leaving at any earlier step makes no period.
bool TPeriodItem::DoSettle() {
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    const TKvPower power{book};
    if (!power.CanMonthSettle()) power.RaiseNoRight(u"月结账"_qs);
    const Ref<ISqlDataConn> conn = book->Get_SqlDataConn();
    QString version = VersionText(book.get());
    TDataConnFailure upgradeFailure;
    if (VersionOf(version) < SettleAbleVersion) {
        if (!UIService().MessageBox(
                TUIKind::OkCancel, u"帐套升级提示"_qs,
                Format(u"帐套版本 %s 过低！\r\n系统将升级该帐套至13.40,以继续进行月度结账", {version})))
            return false;
        // The failure is picked up at once, before the version is read again, so that the final
        // message can name the cause of the upgrade and not of a later command.
        if (TKvEvent{book}.UpgradeTo1340(VersionOf(version)) != 0) upgradeFailure = conn->Get_LastFailure();
        version = VersionText(book.get());
    }
    // The version read back decides, not the result of the upgrade. A book that reached the needed
    // version is settled; one still below it falls through to the error box.
    if (VersionOf(version) >= SettleAbleVersion) {
        const int result = TKvEvent{book}.MonthSettle(detail.Y, detail.M);
        if (result == 1) return false; // the wizard was cancelled
        // The batch rolled back: the month stays open, and the user is told so and why.
        if (result != 0)
            throw Exception(WithFailureCause(u"结帐数据未能写入帐套,帐套未作改动,该月度仍未结帐。"_qs, conn.get()));
        return true;
    }
    UIService().MessageBox(
        TUIKind::Error, u"结账提示"_qs,
        WithFailureCause(Format(u"帐套版本 %s 升级失败 ，不支持月度结账，操作终止！", {version}), upgradeFailure));
    return false;
}

// The right comes before the question, so a user without it is never asked to confirm. A refusal
// raises and is boxed by TryReverse, while a failed reversal shows its own box and returns false,
// so the lists are not re-read.
bool TPeriodItem::DoReverse() {
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    const TKvPower power{book};
    if (!power.CanMonthUnsettle()) power.RaiseNoRight(u"反结账"_qs);
    if (!UIService().MessageBox(TUIKind::OkCancel, u"确认反结帐"_qs, Format(u"确实要反结帐 %s吗!", {Caption()})))
        return false;
    // The row may be older than the book: a month settled since is never reversed from a row
    // that did not show it.
    const bool latest = Query_CurrentPeriodIID(book->Get_SqlDataConn().get()) == detail.PeriodIID;
    // CancelLastSettle takes no month and reverses whatever period is last, so the comparison must
    // come first and stop the call. It is made after the question because the book may change
    // while the box is open.
    if (latest && TKvEvent{book}.CancelLastSettle() == 0) {
        UIService().MessageBox(TUIKind::Info, u"反结帐成功"_qs, u"反结帐成功"_qs);
        return true;
    }
    UIService().MessageBox(TUIKind::Warning, u"反结帐失败"_qs,
                           WithFailureCause(u"反结帐失败"_qs, book->Get_SqlDataConn().get()));
    return false;
}

HRESULT TPeriodItem::QueryInterface(const TGUID& Iid, Ref<IInterface>& Out) {
    // The row itself implements no silk interface; asking through the silk member is what lets
    // ReadList obtain ITeamSilk from a row.
    return FSilkELement.QueryInterface(static_cast<IRichListItem*>(this), Iid, Out);
}

// ---- TPeriodItemBuilder

Ref<TPeriodItem> TPeriodItemBuilder::Build(int M) {
    // Call it in month order on one builder, since each row depends on the one before. Book, Y and
    // M must be set before Init_ByYm reads them.
    const Ref<TPeriodItem> row = MakeRef<TPeriodItem>();
    row->Set_AccountBook(AccountBook.get());
    row->detail.Y = Y;
    row->detail.M = M;
    row->detail.LastPeriodElement = Get_CurrentPeriodElement(AccountBook.get());
    row->detail.MinWareIOVrDate = MinWareIOVrDate;
    row->Init_ByYm();
    // A settled row already took its prior period from the book. With March settled and April
    // open, April receives March here and offers "月结".
    if (!row->IsSettled()) {
        row->IBuff.PriorPeriodElement = FPriorPeriodElement;
        if (FPriorPeriodElement) {
            row->detail.PriorPeriodIID = FPriorPeriodElement->IID();
            row->detail.FromDate = FPriorPeriodElement->Get_CloseTime();
        }
    }
    // Null after an open month, which breaks the chain on purpose: May, built after an open April,
    // gets no prior period and so no settle action.
    FPriorPeriodElement = row->IBuff.PeriodElement;
    return row;
}

// ---- TYearPeriodList

QString TYearPeriodList::Caption() {
    return Format(u"%d 年 结账日志", {FYear});
}

QString TYearPeriodList::imgsrc() {
    IProgram* prog = GetProgram();
    // Without a running program the library name is empty and the path still has its form.
    return Format(u"res://%s/FOLDER_Report.BMP", {prog ? prog->Get_UIDLLName() : QString()});
}

QString TYearPeriodList::Href() {
    return Format(u"%s.folders[%s]", {TFinancePeriodManager::ClassIID.ToString(), IID().ToString()});
}

int TYearPeriodList::Init_NavBars(IInterfaceList* Navlinks) {
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    // Book and year are captured by value, so a link can be followed after this list is gone.
    // NewUnqueIID runs before the build to give the other year's list an IID of its own.
    const auto yearList = [book](int Year) {
        return [book, Year] {
            TRptBuilder builder{{}, book};
            builder.NewUnqueIID();
            return builder.Build_YearPeriodList(Year);
        };
    };
    TNavbarMaker maker;
    maker.AddLink(MakeLink(u"<"_qs, yearList(FYear - 1)));
    maker.AddText(Format(u"%d年 结账日志", {FYear}));
    maker.AddLink(MakeLink(u">"_qs, yearList(FYear + 1)));
    return maker.BuildTo(Navlinks);
}

// Matches by pointer, so the element must be passed as the interface stored in the list. The
// references in kept hold the remaining rows alive across Clear, and their order is preserved.
void TYearPeriodList::RemoveElement(IInterface* Element) {
    const Ref<IInterfaceList> rows = GetElements();
    QList<Ref<IInterface>> kept;
    for (int i = 0; i < rows->Count(); ++i)
        if (Ref<IInterface> row = rows->Get(i); row.get() != Element) kept << row;
    rows->Clear();
    for (const Ref<IInterface>& row : kept) rows->Add(row);
}

void TYearPeriodList::RefreshUI() {
    // No progress callback is given; ReadList tests for null before it reports.
    Synchronization(0, nullptr);
}

HRESULT TYearPeriodList::ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) {
    // The flag keeps later reads from connecting the same viewer again. When no silk is available
    // it stays false and the next read tries once more.
    if (!FViewing) {
        if (const Ref<IUISilk> silk = Supports<IUISilk>(static_cast<IViewElement2*>(this))) {
            silk->ConnectView(this);
            FViewing = true;
        }
    }
    TTaskScope task(PtaskCB, Caption());
    TTimeTriger timer;
    timer.Init(0);
    // The row is tied to this list before it is added, so an action on it can reach the list.
    // Progress counts 13 steps, though the last row is often absent: step 12 reports 92 and only
    // step 13 reports 100.
    const auto add = [&](const Ref<TPeriodItem>& Row, int Step) {
        if (const Ref<ITeamSilk> silk = Supports<ITeamSilk>(static_cast<IRichListItem*>(Row.get())))
            silk->RegTeam(this);
        List->Add(Ref<IInterface>(static_cast<IRichListItem*>(Row.get())));
        if (PtaskCB)
            PtaskCB->ShowPosition(Format(u"%s %d/%d", {u"读取"_qs, Step, 13}), timer.ElapsedMS(), Step * 100 / 13);
    };
    try {
        const Ref<ISqlAccountBookElement> book = Get_AccountBook();
        TKvFunc func{book};
        TPeriodItemBuilder builder;
        builder.AccountBook = book;
        builder.Y = FYear;
        builder.PeriodCnt = func.Query_PeriodCount();
        builder.MinWareIOVrDate = func.Query_FirstInStoreDate();
        builder.LastPeriodElement = Get_CurrentPeriodElement(book.get());
        for (int M = 1; M <= 12; ++M)
            add(builder.Build(M), M);
        // January of the next year is then the month to settle, and the loop above cannot show it.
        // The same builder goes on with Y raised by one, so December's period becomes the prior
        // period and the row offers "月结".
        if (const Ref<IPeriodElement>& last = builder.LastPeriodElement) {
            const Ref<IMonth> month = last->Get_Month();
            if (month->Get_Year() == FYear && month->Get_Month() == 12) {
                builder.Y = FYear + 1;
                add(builder.Build(1), 13);
            }
        }
    } catch (const Exception&) {
        // The caller learns of the failure by the code alone; rows added before it remain in List.
        return E_FAIL;
    }
    return S_OK;
}

} // namespace kv
