// Grid records.
#include "Core.UI/Velm.Griddef.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(TGridRect, CornersReadTheFields) {
    // Four different values, in the order column, row, column, row, expose any swapped field.
    TGridRect r{1, 2, 3, 4};
    EXPECT_EQ(r.TopLeft(), (TGridCoord{1, 2}));
    EXPECT_EQ(r.BottomRight(), (TGridCoord{3, 4}));
}
