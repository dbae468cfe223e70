// The receivables that the closing of one finance period stored: per customer the opening
// balance, the sales out-store and the money received up to the period's closing date, and the
// two amounts' difference. The period row here is shared with the payable list.
#pragma once

#include "reports/Rpt.ReceiveAbleList.RealTime.h"

#include <array>

namespace kv {

struct TRptBuilder;

// One partner's balance row of a period list, over the real-time row of its kind (partner
// lookup, name and phone). Columns: 0 name (links the partner), 1 phone, 2 path, 3 opening,
// 4 vouchers, 5 money, 6 vouchers less money (without the opening balance), 7 the period.
template <class TPartnerRow> class TPeriodBalanceRow : public TPartnerRow {
public:
    Ref<IPeriodElement> FFinancePeriodElement;

    int ColumnCount() override { return 8; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override { return Index == 1 ? -1 : 0; }
    uint32_t ColumnStyle(int Index) override;
    Variant RichValue(int Index) override;

protected:
    virtual const std::array<const char16_t*, 8>& PeriodCaptions() = 0;
    // Whether column 4 or 5 opens the partner's vouchers of the period, and that list.
    virtual bool HasPeriodLink(int) { return false; }
    virtual Variant PeriodLink(int, IInterface*) { return {}; }
};

class TPeriodReceiveAbleCustElement : public TPeriodBalanceRow<TReceiveAbleCustElement> {
protected:
    const std::array<const char16_t*, 8>& PeriodCaptions() override;
    bool HasPeriodLink(int Column) override;
    Variant PeriodLink(int Column, IInterface* Partner) override;
};

// The common part of the two period balance lists: the period, the grid and the bar.
class TPeriodBalanceList : public TDbReadAbleCollection, public virtual IViewElement2 {
public:
    Ref<IPeriodElement> PeriodElement;

    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"台帐"_qs; }
    int ViewBy() override { return 2; }
    // "<", the period's caption and the bar word, ">" (after the latest: the real-time list).
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    QString PeriodCaption();
    // The period's GUID literal; raises without a period.
    QString PeriodSql();
    virtual QString BarWord() = 0;
    virtual Ref<IInterface> BuildOf(TRptBuilder& Builder, IPeriodElement* Period) = 0;
    virtual Ref<IInterface> BuildRealTime(TRptBuilder& Builder) = 0;
    // Binds the row to the list's book and period and loads its values.
    template <class R> Ref<IInterface> NewRow(const QList<Variant>& ArrList) {
        const Ref<R> row = MakeRef<R>();
        row->Set_AccountBook(Get_AccountBook().get());
        row->FFinancePeriodElement = PeriodElement;
        row->LoadBalance(ArrList);
        return row;
    }
};

// "客户应收账款分析(以销售出库为基准) (<period>)".
class TPeriodReceiveAble : public TPeriodBalanceList, public virtual IHrefElement {
public:
    QString Caption() override;
    QString imgsrc() override { return TDbReadAbleCollection::imgsrc(); }
    QString Href() override;
    QString Get_HrefText() override { return {}; }
    QString ReadSql() override;

protected:
    QString BarWord() override { return u"应收"_qs; }
    Ref<IInterface> BuildOf(TRptBuilder& Builder, IPeriodElement* Period) override;
    Ref<IInterface> BuildRealTime(TRptBuilder& Builder) override;
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int) override {
        return NewRow<TPeriodReceiveAbleCustElement>(ArrList);
    }
};

} // namespace kv
