// Finance periods: the element of one settled month and the years of the month-closing log.
#include "reports/Kv.FinancePeriod.h"

#include "accountbook/DataConn.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/DateUtils.h"
#include "core/SysUtils.h"
#include "core/Velm.DateRange.h"
#include "core/uCommClass.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "reports/Kv.Rpt.Builder.h"

namespace kv {

namespace {

// Turns rows of P_FinancePeriod into period elements and lists the years of the closing log. The
// lookups by neighbour, by latest cut-off and by date first query only a GUID; GetPeriodElement
// then turns it into an element, through the book where it is the product's own, else by
// CreatePeriodElement. GUID_NULL stands for "no such period" along that path and comes out as a
// null element. RegisterFinancePeriods hands the book the factories for periods, year lists and
// the log, whose manager builds one list per year.
const QString PeriodTbName = QString::fromUtf16(FinancePeriodTbName);

QString GuidLiteral(ISqlDataConn* Conn, const TGUID& IID) {
    return Conn->Get_SqlMaker()->GUIDToSql(IID);
}

} // namespace

Ref<TFinancePeriodElement> TFinancePeriodElement::CreatePeriodElement(ISqlAccountBookElement* Book,
                                                                     const TGUID& IID) {
    if (IID == GUID_NULL) return {};
    const Ref<TFinancePeriodElement> period = MakeRef<TFinancePeriodElement>();
    // The book and the key must be in place before the read: ReadSql takes its connection from the
    // one and its condition from the other.
    period->Set_AccountBook(Book);
    period->SetUniqueIID(IID);
    // Any answer but S_OK gives null, so a caller never holds a period whose row was not read.
    if (period->Synchronization(0, nullptr) != S_OK) return {};
    return period;
}

QString TFinancePeriodElement::ReadSql() {
    // The order of the column list matters: Set_Value passes each value on to detail by its index
    // alone.
    return TVelmSqlMaker::SelectOneRowSql(QString::fromUtf16(FinancePeriodFdList), PeriodTbName,
                                          u"IID="_qs + GuidLiteral(Get_SqlDataConn().get(), detail.IID));
}

Ref<IPeriodElement> TFinancePeriodElement::PeriodOfQuery(const QString& SqlStr) {
    // The query's %0:s becomes this period's GUID as an SQL literal. Without a matching row the
    // answer is GUID_NULL, which GetPeriodElement turns into null.
    const TGUID iid = TSqlVar{Get_SqlDataConn(), Format(SqlStr, {GuidLiteral(Get_SqlDataConn().get(), detail.IID)})}
                          .Query_GUIDValue();
    return GetPeriodElement(Get_AccountBook().get(), iid);
}

Ref<IPeriodElement> TFinancePeriodElement::Get_PriorPeriod() {
    // Descending order makes "top 1" the nearest earlier cut-off: with cut-offs on 31 January, 28
    // February and 31 March, March gets February and not January. The inner select reads the
    // cut-off from the table, so a period whose row has since been deleted compares with NULL and
    // has no neighbour.
    return PeriodOfQuery(u"select top 1 IID From P_FinancePeriod where EstablishTime<(select top 1 EstablishTime "
                         u"From P_FinancePeriod where IID=%0:s) order by EstablishTime desc;"_qs);
}

Ref<IPeriodElement> TFinancePeriodElement::Get_NextPeriod() {
    // Ascending here, for the nearest later cut-off; the latest period finds none.
    return PeriodOfQuery(u"select top 1 IID From P_FinancePeriod where EstablishTime>(select top 1 EstablishTime "
                         u"From P_FinancePeriod where IID=%0:s) order by EstablishTime asc;"_qs);
}

QString TFinancePeriodElement::Get_LinkHtml() {
    // The settling user's name is the user's own text: escaped, quotes included, in the attribute.
    return Format(u"<A style=\"COLOR: Green\" title=\"结帐:%0:s\">帐期:%1:s</A>",
                  {detail.UserName.toHtmlEscaped(), Get_YMCaption().toHtmlEscaped()});
}

QString TFinancePeriodElement::Get_ShortCaption() {
    return Format(u"%2d年%2d月", {YearOf(detail.YM) % 100, MonthOf(detail.YM)});
}

QString TFinancePeriodElement::Get_YMCaption() {
    return Format(u"%d年%2d月", {YearOf(detail.YM), MonthOf(detail.YM)});
}

Ref<IMonth> TFinancePeriodElement::Get_Month() {
    // Taken from YM and not from the cut-off, which the settlement receives as a separate value.
    return MakeRef<TMonth>(YearOf(detail.YM), MonthOf(detail.YM));
}

Ref<IPeriodElement> GetPeriodElement(ISqlAccountBookElement* Book, const TGUID& IID) {
    if (IID == GUID_NULL) return {};
    if (const Ref<IKvAccountBookElement> kv = Supports<IKvAccountBookElement>(Book))
        return kv->GetPeriodElement(IID);
    // Without the product's book there is no cache: each call reads the row again and gives a new
    // element.
    return TFinancePeriodElement::CreatePeriodElement(Book, IID);
}

TGUID Query_CurrentPeriodIID(ISqlDataConn* Conn) {
    // "Latest" goes by cut-off, as for the neighbours, and not by YM.
    return TSqlVar{Conn, u"select top 1 IID From P_FinancePeriod order by EstablishTime desc;"_qs}.Query_GUIDValue();
}

Ref<IPeriodElement> Get_CurrentPeriodElement(ISqlAccountBookElement* Book) {
    return GetPeriodElement(Book, Query_CurrentPeriodIID(Book->Get_SqlDataConn().get()));
}

TGUID Query_PeriodIIDOfDate(ISqlDataConn* Conn, TDateTime Date) {
    DateRange::TMonth month;
    // The date is widened to its whole month and matched against YM; the cut-off plays no part.
    // With March settled up to 25 March, 28 March still finds March's period.
    month.FromDate(Date);
    const QString where = Conn->Get_SqlMaker()->BetweenSql(u"YM"_qs, month.GetRange());
    return TSqlVar{Conn, TVelmSqlMaker::SelectTop1ValueSql(u"IID"_qs, PeriodTbName, u"YM desc"_qs, where)}
        .Query_GUIDValue();
}

Ref<IPeriodElement> GetPeriodElementOfDate(ISqlAccountBookElement* Book, TDateTime Date) {
    if (const Ref<IKvAccountBookElement> kv = Supports<IKvAccountBookElement>(Book))
        return kv->GetPeriodElementOfDate(Date);
    return GetPeriodElement(Book, Query_PeriodIIDOfDate(Book->Get_SqlDataConn().get(), Date));
}

QList<int> ReadFinanceYears(ISqlDataConn* Conn, IProgressTaskCallback* PtaskCB) {
    QList<int> years;
    TSqlReader{u"初始化结帐年度"_qs, PtaskCB, QString(),
               u"select DISTINCT Year(YM) From P_FinancePeriod order by Year(YM) desc;"_qs, Conn,
               [&](const QList<Variant>& Values, int) {
                   // A Null year is skipped, as it would otherwise enter the list as a number.
                   if (!Values.isEmpty() && !Values[0].IsNull()) years << Values[0].ToInt();
               }}
        .Execute();
    // Also reached when the read failed before its first row, so the log has at least one year to
    // show.
    if (years.isEmpty()) {
        const TDateTime first =
            TSqlVar{Conn, u"select Min(VrDate) From RWareIn;"_qs}.Query_DateTimeValue(Date());
        // Min over an empty table is NULL, and the default, today, then gives the year. A first
        // stock-in row of 3 November 2004 gives 2004.
        years << YearOf(first);
    }
    return years;
}

TFinancePeriodManager::TFinancePeriodManager() {
    // The same GUID under which RegisterFinancePeriods registers the log with the book.
    SetUniqueIID(ClassIID);
}

HRESULT TFinancePeriodManager::ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) {
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    // The progress of the book's window, which shows the reading while a page waits for it.
    Ref<IProgressTaskCallback> callback = Supports<IProgressTaskCallback>(book->Get_AccountBookWindow());
    if (!callback) callback = PtaskCB;
    for (const int year : ReadFinanceYears(Get_SqlDataConn().get(), callback.get())) {
        TRptBuilder builder{{}, book};
        builder.NewUnqueIID();
        // A year for which the builder gives no list is left out; the other years still appear and
        // the result stays S_OK.
        if (const Ref<IInterface> list = builder.Build_YearPeriodList(year)) List->Add(list);
    }
    return S_OK;
}

void AddPeriodStep(TNavbarMaker& Maker, const QString& Caption, const Ref<IPeriodElement>& Period,
                   std::function<Ref<IInterface>(IPeriodElement*)> Build, std::function<Ref<IInterface>()> Otherwise) {
    // The link holds its own reference to the period, so the element lives as long as the link can
    // be followed. Build runs only then, not while the bar is made.
    if (Period)
        Maker.AddLink(MakeLink(Caption, [Period, Build = std::move(Build)] { return Build(Period.get()); }));
    else if (Otherwise)
        Maker.AddLink(MakeLink(Caption, std::move(Otherwise)));
    else
        Maker.AddDisabledText(Caption);
}

void RegisterFinancePeriods() {
    TKvAccountBookSlots& book = KvAccountBookSlots();
    book.FinancePeriodByIID = [](IKvAccountBookElement* Book, const TGUID& IID) {
        // Creates the element directly: GetPeriodElement would hand the request back to the book
        // that is asking.
        return Ref<IPeriodElement>(TFinancePeriodElement::CreatePeriodElement(Book, IID));
    };
    book.NewYearPeriodList = [](IKvAccountBookElement* Book, int Year) {
        TRptBuilder builder{{}, Ref<ISqlAccountBookElement>(Supports<ISqlAccountBookElement>(Book))};
        builder.NewUnqueIID();
        return builder.Build_YearPeriodList(Year);
    };
    TKvBookKind log;
    log.NewManager = [](IKvAccountBookElement* Book) {
        const Ref<TFinancePeriodManager> manager = MakeRef<TFinancePeriodManager>();
        // The manager needs its book before it is first read, since ReadList takes the book, its
        // window and the connection from it.
        manager->Set_AccountBook(Supports<ISqlAccountBookElement>(Book).get());
        // The cast names one base through which the manager is handed out as IInterface.
        return Ref<IInterface>(static_cast<ISyntax*>(manager.get()));
    };
    RegisterKvBookKind(TFinancePeriodManager::ClassIID, std::move(log));
}

} // namespace kv
