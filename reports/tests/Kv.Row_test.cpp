// The report rows' ware-row base beside the ware lines of the vouchers: both classes are named
// TWareRow, and in one program each must keep its own type, or a voucher's lines are neither
// read from nor written to their text.
#include "reports/Kv.Row.h"

#include "core/SysUtils.h"
#include "product/Kv.WareCellset.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(KvRowTWareRow, WareLinesStillReadAndWriteTheirText) {
    const TGUID ware = CreateRandomGUID();
    const QString xml =
        Format(u"<Wareset><WareRow WareIID=\"%s\" Number=\"2\" PerPrice=\"3\"/></Wareset>"_qs, {ware.ToString()});
    const Ref<TWareRowset> set = NewWareRowset(nullptr, xml, GUID_NULL);
    ASSERT_EQ(set->Get_Elements()->Count(), 1);
    const Ref<IWareRow> line = Supports<IWareRow>(set->Get_Elements()->Get(0));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->Get_WareIID(), ware);
    EXPECT_EQ(line->Get_Number(), Currency(2));
    EXPECT_TRUE(set->XmlText().contains(ware.ToString())) << set->XmlText().toStdString();
}
