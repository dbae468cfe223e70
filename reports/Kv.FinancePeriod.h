// Finance periods: one settled month of the account book (a row of P_FinancePeriod) as an
// element, its neighbours by cut-off time, its captions and link, and the month-closing log
// with the years it lists. Periods are only read here; the month settlement writes them.
#pragma once

#include "elements/Sql.DbFillAbleEment.h"
#include "elements/Sql.DbSimpleFolder.h"
#include "elements/Sql.DbSynax.h"
#include "elements/Velm.Element.def.h"
#include "product/Kv.AccountBook.DataStruct.h"

#include <QList>
#include <QString>

#include <functional>

namespace kv {

class ISqlDataConn;
struct TNavbarMaker;

// One settled month. Invariants:
//  1. Periods are ordered by EstablishTime (the cut-off of the settlement); the previous and
//     the next period compare strictly, so two periods with equal cut-offs are neither's
//     neighbour.
//  2. The element keeps the row as read; later settlements and the reversal do not change it.
class TFinancePeriodElement : public TDbKeySimpleFillAbleElement,
                              public virtual IPeriodElement,
                              public virtual ITypedElement {
public:
    static constexpr TGUID TypeIID = TGUID::FromLiteral("{48B807E9-F468-4248-8695-CB0E620BCA8D}");
    TKvDataView::FinancePeriod detail;

    // The period of that GUID bound to the book and read; null for GUID_NULL and when there
    // is no such row.
    static Ref<TFinancePeriodElement> CreatePeriodElement(ISqlAccountBookElement* Book, const TGUID& IID);

    TGUID IID() override { return detail.IID; }
    QString TypeName() override { return u"帐期"_qs; }

    // IPeriodElement
    Ref<IPeriodElement> Get_PriorPeriod() override;
    Ref<IPeriodElement> Get_NextPeriod() override;
    QString Get_UserName() override { return detail.UserName; }
    QString Get_LinkHtml() override;
    // " 5年 3月" for March 2005: year modulo 100 and month, each padded to two places.
    QString Get_ShortCaption() override;
    // "2005年 3月".
    QString Get_YMCaption() override;
    Ref<IMonth> Get_Month() override;
    TDateTime Get_EstablishTime() override { return detail.EstablishTime; }
    TDateTime Get_CloseTime() override { return detail.EstablishTime; }
    Currency Get_DepotAmount() override { return detail.DepotAmount; }

    // ITypedElement
    TGUID Get_TypeIID() override { return TypeIID; }
    int Get_TypeKind() override { return 0; }

protected:
    QString ReadSql() override;
    void Set_Value(int Index, const Variant& Value) override { detail.SetValue(Index, Value); }
    void SetKeyIID(const TGUID& IID) override { detail.IID = IID; }

private:
    // The period the one-GUID query names, through the book's period cache where it has one.
    Ref<IPeriodElement> PeriodOfQuery(const QString& SqlStr);
};

// The period of that GUID as the book gives it (its cache when it is the product's book, else
// read anew); null for GUID_NULL and when there is none.
Ref<IPeriodElement> GetPeriodElement(ISqlAccountBookElement* Book, const TGUID& IID);
// The GUID of the latest period (greatest cut-off); GUID_NULL without periods. Raises.
TGUID Query_CurrentPeriodIID(ISqlDataConn* Conn);
// The latest period of the book; null without periods.
Ref<IPeriodElement> Get_CurrentPeriodElement(ISqlAccountBookElement* Book);

// The GUID of the period whose month (YM) holds Date; GUID_NULL when that month is open.
// Raises.
TGUID Query_PeriodIIDOfDate(ISqlDataConn* Conn, TDateTime Date);
// The period of Date's month as the book gives it; null when that month is open.
Ref<IPeriodElement> GetPeriodElementOfDate(ISqlAccountBookElement* Book, TDateTime Date);

// The "<" or ">" of a period report's bar: a link that makes the report of Period when it is
// followed; without Period a link to Otherwise's report when one is given, else the caption
// greyed out.
void AddPeriodStep(TNavbarMaker& Maker, const QString& Caption, const Ref<IPeriodElement>& Period,
                   std::function<Ref<IInterface>(IPeriodElement*)> Build, std::function<Ref<IInterface>()> Otherwise = {});

// The years of the month-closing log, newest first: those of the settled months, or, without
// any, the year of the first stock-in row (the current year without stock rows). A read that
// fails keeps the years read so far.
QList<int> ReadFinanceYears(ISqlDataConn* Conn, IProgressTaskCallback* PtaskCB);

// Gives the product's account book its finance periods, its year lists and the month-closing
// log as a top element. Called once at start-up.
void RegisterFinancePeriods();

// "月度结帐日志": the catalog of the month-closing log, one year list per year that
// ReadFinanceYears gives, newest first.
class TFinancePeriodManager : public TDbCatalogManager, public virtual ISyntax, public virtual IHrefElement {
public:
    static constexpr TGUID ClassIID = TGUID::FromLiteral("{458C9069-BF3E-483B-A596-6C7826142D47}");
    static constexpr TGUID TypeIID = TGUID::FromLiteral("{8A403864-F514-4D6F-B478-1C657F62AEB7}");

    TFinancePeriodManager();

    TGUID Get_TypeIID() override { return TypeIID; }
    QString Caption() override { return u"月度结帐日志"_qs; }
    QString Href() override { return TDbCatalogManager::Href(); }
    QString imgsrc() override { return {}; }
    QString Get_HrefText() override { return {}; }

    // ISyntax
    Ref<IInterface> GetAttrbute(const QString& s) override { return QueryElementByRef(s); }
    uint32_t Get_LastTouchTickCount() override { return LastTouchTickCount(); }

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

} // namespace kv
