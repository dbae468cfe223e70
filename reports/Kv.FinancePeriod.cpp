// Finance periods: the element of one settled month and the years of the month-closing log.
#include "reports/Kv.FinancePeriod.h"

#include "accountbook/DataConn.h"
#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/DateUtils.h"
#include "core/SysUtils.h"
#include "core/uCommClass.h"

namespace kv {

namespace {

const QString PeriodTbName = QString::fromUtf16(FinancePeriodTbName);

QString GuidLiteral(ISqlDataConn* Conn, const TGUID& IID) {
    return Conn->Get_SqlMaker()->GUIDToSql(IID);
}

} // namespace

Ref<TFinancePeriodElement> TFinancePeriodElement::CreatePeriodElement(ISqlAccountBookElement* Book,
                                                                     const TGUID& IID) {
    if (IID == GUID_NULL) return {};
    const Ref<TFinancePeriodElement> period = MakeRef<TFinancePeriodElement>();
    period->Set_AccountBook(Book);
    period->SetUniqueIID(IID);
    if (period->Synchronization(0, nullptr) != S_OK) return {};
    return period;
}

QString TFinancePeriodElement::ReadSql() {
    return TVelmSqlMaker::SelectOneRowSql(QString::fromUtf16(FinancePeriodFdList), PeriodTbName,
                                          u"IID="_qs + GuidLiteral(Get_SqlDataConn().get(), detail.IID));
}

Ref<IPeriodElement> TFinancePeriodElement::PeriodOfQuery(const QString& SqlStr) {
    const TGUID iid = TSqlVar{Get_SqlDataConn(), Format(SqlStr, {GuidLiteral(Get_SqlDataConn().get(), detail.IID)})}
                          .Query_GUIDValue();
    return GetPeriodElement(Get_AccountBook().get(), iid);
}

Ref<IPeriodElement> TFinancePeriodElement::Get_PriorPeriod() {
    return PeriodOfQuery(u"select top 1 IID From P_FinancePeriod where EstablishTime<(select top 1 EstablishTime "
                         u"From P_FinancePeriod where IID=%0:s) order by EstablishTime desc;"_qs);
}

Ref<IPeriodElement> TFinancePeriodElement::Get_NextPeriod() {
    return PeriodOfQuery(u"select top 1 IID From P_FinancePeriod where EstablishTime>(select top 1 EstablishTime "
                         u"From P_FinancePeriod where IID=%0:s) order by EstablishTime asc;"_qs);
}

QString TFinancePeriodElement::Get_LinkHtml() {
    return Format(u"<A style=\"COLOR: Green\" title=\"结帐:%0:s\">帐期:%1:s</A>", {detail.UserName, Get_YMCaption()});
}

QString TFinancePeriodElement::Get_ShortCaption() {
    return Format(u"%2d年%2d月", {YearOf(detail.YM) % 100, MonthOf(detail.YM)});
}

QString TFinancePeriodElement::Get_YMCaption() {
    return Format(u"%d年%2d月", {YearOf(detail.YM), MonthOf(detail.YM)});
}

Ref<IMonth> TFinancePeriodElement::Get_Month() {
    return MakeRef<TMonth>(YearOf(detail.YM), MonthOf(detail.YM));
}

Ref<IPeriodElement> GetPeriodElement(ISqlAccountBookElement* Book, const TGUID& IID) {
    if (IID == GUID_NULL) return {};
    if (const Ref<IKvAccountBookElement> kv = Supports<IKvAccountBookElement>(Book))
        return kv->GetPeriodElement(IID);
    return TFinancePeriodElement::CreatePeriodElement(Book, IID);
}

TGUID Query_CurrentPeriodIID(ISqlDataConn* Conn) {
    return TSqlVar{Conn, u"select top 1 IID From P_FinancePeriod order by EstablishTime desc;"_qs}.Query_GUIDValue();
}

Ref<IPeriodElement> Get_CurrentPeriodElement(ISqlAccountBookElement* Book) {
    return GetPeriodElement(Book, Query_CurrentPeriodIID(Book->Get_SqlDataConn().get()));
}

QList<int> ReadFinanceYears(ISqlDataConn* Conn, IProgressTaskCallback* PtaskCB) {
    QList<int> years;
    TSqlReader{u"初始化结帐年度"_qs, PtaskCB, QString(),
               u"select DISTINCT Year(YM) From P_FinancePeriod order by Year(YM) desc;"_qs, Conn,
               [&](const QList<Variant>& Values, int) {
                   if (!Values.isEmpty() && !Values[0].IsNull()) years << Values[0].ToInt();
               }}
        .Execute();
    if (years.isEmpty()) {
        const TDateTime first =
            TSqlVar{Conn, u"select Min(VrDate) From RWareIn;"_qs}.Query_DateTimeValue(Date());
        years << YearOf(first);
    }
    return years;
}

} // namespace kv
