// The demand curve of a ware ("需求曲线"): its issued quantity per month as chart points (one
// grouped query), and the list of one month's issues with the months before and after. Months
// without issues have no point. Reads only.
#pragma once

#include "elements/Sql.Collections.Marshal.h"
#include "elements/Sql.DbChartSeries.h"

namespace kv {

// One month of the curve: year, month and the quantity issued.
class TWareIoMonthValueElement : public TSimpleDbELement,
                                 public virtual IMutiChartListItem,
                                 public virtual IPriorityListItem {
public:
    struct TDetail {
        int32_t Y = 0;
        int32_t M = 0;
        int32_t OValue = 0;
    } Detail;
    Ref<IWareElement> WareElement;

    // A new GUID at every call.
    TGUID IID() override;
    int ColumnCount() override { return 3; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override { return Index >= 0 && Index < 3 ? 0 : -1; }
    uint32_t ColumnStyle(int Index) override;

    // "<Y>年<M>月"; one series "出库量" whose point opens the month's issue list.
    QString Get_Label() override;
    int Get_SeriesCount() override { return 1; }
    double Get_Value(int Series) override { return Series == 0 ? Detail.OValue : 0; }
    QString Get_SeriesTitle(int Series) override { return Series == 0 ? u"出库量"_qs : QString(); }
    QString Get_SeriesHint(int) override { return {}; }
    Ref<IInterface> Get_LinkElement(int Series) override;

    Ref<IMonth> Month();

private:
    Ref<IMonth> FMonth;
};

// "<ware name> 月度出库图表": the chart page's points, oldest month first.
class TWareDemandCurveChart : public TDbReadAbleCollection, public virtual IViewElement2 {
public:
    Ref<IWareElement> WareElement;

    QString Caption() override;
    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"图表"_qs; }
    int ViewBy() override { return 5; }
    Variant Data() override;
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    QString ReadSql() override;
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) override;
};

// "<ware> <month>出库清单": the ware's out-store lines of one month, newest first.
class TWareMonthOutWare : public TMarshalCollection, public virtual IViewElement2 {
public:
    Ref<IWareElement> WareElement;
    Ref<IMonth> Month;

    QString Caption() override;
    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"出库清单"_qs; }
    // "<" the month before, "<month> 明细", ">" the month after.
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    QString ReadSql() override;
    QString CntSql() override;
    Ref<IMarshalConvert> CreateMarshalConvert() override;

private:
    QStringList Wheres();
};

} // namespace kv
