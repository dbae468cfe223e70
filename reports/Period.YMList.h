// The year list of month closings: one row per month of a year with its date span, its closing
// user and time, the month's report for a settled month, and the two row actions, settle and
// reverse, that start the month settlement and its reversal. The list shows on the grid page;
// it runs no SQL itself beyond what its rows ask of the book.
#pragma once

#include "core/velm.Silk.h"
#include "elements/Sql.DbListItemCollection.h"
#include "elements/Sql.ElementCommand.h"
#include "elements/Velm.Element.def.h"

#include <QString>

#include <functional>

namespace kv {

// The business report of a settled month, which the month row's "月报" leads to; filled by the
// report pages. While it is empty "月报" is plain text.
using TMonthReportMaker = std::function<Ref<IInterface>(IPeriodElement* Period)>;
TMonthReportMaker& MonthReportSlot();

// One month row. Its IID is the period's (GUID_NULL for an open month).
// Invariants (at reading time, from the periods the book holds):
//  1. Exactly the latest settled month offers "反结".
//  2. At most one open month offers settling: the month after the latest period ("月结"), or,
//     without periods, the month of the first stock-in ("初结").
class TPeriodItem : public TSimpleDbELement, public virtual IRichListItem {
public:
    struct TDetail {
        int Y = 0, M = 0;
        TDateTime FromDate, ToDate;
        TGUID PriorPeriodIID, NextPeriodIID, PeriodIID;
        QString UserName;
        TGUID UserIID; // not filled
        TDateTime EstablishTime;
        Ref<IPeriodElement> LastPeriodElement;
        TDateTime MinWareIOVrDate;
    };
    struct TIBuff {
        Ref<IPeriodElement> PeriodElement, PriorPeriodElement, NextPeriodElement;
    };

    TDetail detail;
    TIBuff IBuff;

    TGUID IID() override { return detail.PeriodIID; }
    // The month, as column 0 shows it.
    QString Caption();
    // Fills the row from its Y and M.
    void Init_ByYm();
    bool IsSettled() const { return detail.PeriodIID != GUID_NULL; }
    // "初结", "月结", or empty when the month cannot be settled from this row.
    QString SettleCaption();
    bool IsReverseAble() const { return IsSettled() && detail.NextPeriodIID == GUID_NULL; }
    // The row's period, read through the book when the cached one is missing or another.
    Ref<IPeriodElement> Get_PeriodElement();

    // IPriorityListItem, IRichListItem
    int ColumnCount() override { return 6; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override { return Index < 4 ? 0 : -1; }
    uint32_t ColumnStyle(int Index) override;
    Variant RichValue(int Index) override;

    // The row actions: 0 when the book changed (then every list holding the row re-reads),
    // 1 when the user stopped, E_FAIL after an error box captioned "月结账中断" or
    // "反结账中断".
    HRESULT SettleAction();
    HRESULT ReverseAction();
    HRESULT TrySettle();
    HRESULT TryReverse();
    // Rights, version and upgrade, the wizard and the settlement: true when a period was made,
    // false when the user stopped; raises on a refusal and when the settlement's batch failed.
    bool DoSettle();
    // Rights, the question and the reversal of the latest period: true when it was reversed.
    bool DoReverse();

    HRESULT QueryInterface(const TGUID& Iid, Ref<IInterface>& Out) override;

private:
    TElementSilk FSilkELement;
};

// Builds the rows of one year; FPriorPeriodElement carries the period of the month built last.
struct TPeriodItemBuilder {
    Ref<IPeriodElement> FPriorPeriodElement, LastPeriodElement;
    Ref<ISqlAccountBookElement> AccountBook;
    int Y = 0, PeriodCnt = 0;
    TDateTime MinWareIOVrDate;

    Ref<TPeriodItem> Build(int M);
};

// "%d 年 结账日志": twelve month rows, and January of the next year when the latest period is
// December of this one. The list re-reads itself before its views redraw (it is the first
// viewer of its own silk), so a row action that changed the book shows at once.
class TYearPeriodList : public TDBListItemGridView,
                        public virtual IViewElement2,
                        public virtual IHrefElement,
                        public virtual ITeam,
                        public virtual IViewer,
                        public TSilkPeer {
public:
    int FYear = 0;

    QString Caption() override;
    QString imgsrc() override;
    QString Href() override;
    QString Get_HrefText() override { return Caption(); }
    // "<" the year before, the caption, ">" the year after; each list made when followed.
    int Init_NavBars(IInterfaceList* Navlinks) override;
    void RemoveElement(IInterface* Element) override;
    void RefreshUI() override;

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;

private:
    bool FViewing = false; // connected to its own silk
};

} // namespace kv
