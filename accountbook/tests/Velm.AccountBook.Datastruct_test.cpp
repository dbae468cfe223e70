// The shared row headers: each column of a header list lands in the field of its name, Null
// and bad texts give zero values, and an index outside the list changes nothing.
#include "accountbook/Velm.AccountBook.Datastruct.h"

#include "core/Variant.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace kv;

namespace {

const TGUID A = TGUID::FromLiteral("{00000000-0000-0000-0000-00000000000A}");
const TGUID B = TGUID::FromLiteral("{00000000-0000-0000-0000-00000000000B}");

} // namespace

TEST(TVelmDataView, VoucherHeaderTakesItsColumnsInListOrder) {
    ASSERT_EQ(QString::fromUtf16(VoucherPremColumnList).split(u',').size(), VoucherPremColumnCount);
    TVelmDataView::VoucherPrem p;
    const Variant row[] = {A.ToString(),     int64_t(-1),        u"注释 '"_qs,       u"RK-1"_qs,
                           TDateTime(42000), TDateTime(42001.5), TDateTime(42002.25)};
    for (int i = 0; i < 7; ++i)
        VoucherPremSetValue(p, i, row[i]);
    VoucherPremSetValue(p, 7, B.ToString());
    VoucherPremSetValue(p, -1, B.ToString());
    EXPECT_EQ(p.IID, A);
    EXPECT_EQ(p.Status, -1);
    EXPECT_EQ(p.Comments, u"注释 '"_qs);
    EXPECT_EQ(p.SN, u"RK-1"_qs);
    EXPECT_EQ(p.VrDate, TDateTime(42000));
    EXPECT_EQ(p.EstablishTime, TDateTime(42001.5));
    EXPECT_EQ(p.ModifiedTime, TDateTime(42002.25));
    VoucherPremSetValue(p, 1, Variant::Null());
    VoucherPremSetValue(p, 0, u"no guid"_qs);
    EXPECT_EQ(p.Status, 0);
    EXPECT_EQ(p.IID, GUID_NULL);
}

TEST(TVelmDataView, BaseHeadersTakeTheirColumnsInListOrder) {
    ASSERT_EQ(QString::fromUtf16(PathBaseElementPremColumnList).split(u',').size(),
              PathBaseElementPremColumnCount);
    ASSERT_EQ(QString::fromUtf16(BaseElementPremColumnList).split(u',').size(), BaseElementPremColumnCount);
    TVelmDataView::PathBaseElementPrem p;
    const Variant row[] = {A,           B,         int64_t(2), u"c"_qs, TDateTime(42000), TDateTime(42001),
                           int64_t(-1), int64_t(5)};
    for (int i = 0; i < 8; ++i)
        PathBaseElementPremSetValue(p, i, row[i]);
    PathBaseElementPremSetValue(p, 8, int64_t(9));
    EXPECT_EQ(p.IID, A);
    EXPECT_EQ(p.PathIID, B);
    EXPECT_EQ(p.Status, 2);
    EXPECT_EQ(p.Comments, u"c"_qs);
    EXPECT_EQ(p.EstablishTime, TDateTime(42000));
    EXPECT_EQ(p.ModifiedTime, TDateTime(42001));
    EXPECT_TRUE(p.Internal);
    EXPECT_EQ(p.Frequency, 5);

    TVelmDataView::BaseElementPrem f;
    const Variant flat[] = {A,          int64_t(2), u"c"_qs, TDateTime(42000), TDateTime(42001),
                            int64_t(0), int64_t(5)};
    for (int i = 0; i < 7; ++i)
        BaseElementPremSetValue(f, i, flat[i]);
    BaseElementPremSetValue(f, 7, int64_t(9));
    EXPECT_EQ(f.IID, A);
    EXPECT_EQ(f.Status, 2);
    EXPECT_EQ(f.Comments, u"c"_qs);
    EXPECT_EQ(f.EstablishTime, TDateTime(42000));
    EXPECT_EQ(f.ModifiedTime, TDateTime(42001));
    EXPECT_FALSE(f.Internal);
    EXPECT_EQ(f.Frequency, 5);
}
