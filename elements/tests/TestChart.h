// Reading a chart as the window does and clicking its points, for the chart tests.
#pragma once

#include "elements/Sql.DbChartSeries.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace kv::test {

// The chart read afresh: "label=value" of series 0 per point, in order.
inline QStringList ChartPoints(const Ref<IInterface>& Chart) {
    EXPECT_EQ(Supports<ISynchronizationAble>(Chart)->Synchronization(0, nullptr), S_OK);
    QStringList out;
    const Ref<IInterfaceList> points = Supports<IChartSeriesElement>(Chart)->Get_Elements();
    for (int i = 0; i < points->Count(); ++i) {
        const Ref<IMutiChartListItem> p = Supports<IMutiChartListItem>(points->Get(i));
        out << p->Get_Label() + u"="_qs + QString::number(p->Get_Value(0));
    }
    return out;
}

// What a click on point Point of the chart as last read opens.
inline Ref<IInterface> ClickPoint(const Ref<IInterface>& Chart, int Point) {
    const Ref<IInterfaceList> points = Supports<IChartSeriesElement>(Chart)->Get_Elements();
    EXPECT_GT(points->Count(), Point);
    return Point < points->Count() ? Supports<IMutiChartListItem>(points->Get(Point))->Get_LinkElement(0)
                                   : Ref<IInterface>();
}

} // namespace kv::test
