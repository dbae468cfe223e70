// The outline tables: every outline's shape (vertex count, bounds, frame, simplicity, its own
// centre held by it alone), a province's parts covering the area of their bounds together, the regions as unions of their provinces, and the codes and code
// lists where the tables differ from a plain one-code-per-part list.
#include "chinamap/Map.RgnData.h"

#include "Core.UI/Velm.RgnPart.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>

using namespace kv;

namespace {

// Checks the outline tables as bare numbers and polygons, with no map control involved. Each table
// is wrapped in a TTableCase, whose three functions give its count, codes and points by index, so
// one set of checks serves them all. CheckOutlines compares index by index, which means the
// expected rows must stand in the table's own order; CheckCover paints bounds and outlines on two
// rasters and compares the pixels. Cross, OnSegment and SegmentsMeet are the integer geometry
// under IsSimple. The last tests look at Taiwan, the regions and the code lists directly.
struct TBounds {
    int L, T, R, B;
    // All four edges belong to the bounds, so R and B are the last columns and rows allowed, not
    // one past them.
    bool Holds(QPoint p) const { return p.x() >= L && p.x() <= R && p.y() >= T && p.y() <= B; }
};

struct TRowCase {
    int Code;
    TBounds Bounds;
};

// Rows[i] is compared with Code(i) and Points(i), so a row moved here without the same move in the
// table fails.
struct TTableCase {
    const char* Name;
    TBounds Frame;
    QList<TRowCase> Rows;
    std::function<int()> Count;
    std::function<int(int)> Code;
    std::function<QList<QPoint>(int)> Points;
};

template <class T>
TTableCase TableCase(const char* name, TBounds frame, QList<TRowCase> rows) {
    // T must have static GetRgnCount, GetRgnCode and GetRgnPloyPoints of these shapes. TCnRgnData
    // keeps its count and codes as plain data, so its case is written out by hand.
    return {name, frame, rows, &T::GetRgnCount, &T::GetRgnCode, &T::GetRgnPloyPoints};
}

long long Cross(QPoint o, QPoint a, QPoint b) {
    // Twice the signed area of the triangle o, a, b: zero when the three lie on one line,
    // otherwise its sign tells the side of b. With o (0,0), a (4,0), b (0,3) it is 4*3 - 0*0 = 12;
    // swapping a and b gives -12.
    return (long long)(a.x() - o.x()) * (b.y() - o.y()) - (long long)(a.y() - o.y()) * (b.x() - o.x());
}

bool OnSegment(QPoint a, QPoint b, QPoint p) {
    // A zero cross product puts p on the endless line, and the box test keeps it between the ends,
    // both included. For a (0,0) and b (4,4), the point (2,2) is on the segment, while (5,5) is in
    // line but beyond b.
    return Cross(a, b, p) == 0 && std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x()) &&
           std::min(a.y(), b.y()) <= p.y() && p.y() <= std::max(a.y(), b.y());
}

// Closed segments meet (touching counts).
bool SegmentsMeet(QPoint a, QPoint b, QPoint c, QPoint d) {
    const long long d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
    // A true crossing: the ends of each segment lie strictly on opposite sides of the other. A
    // zero in any of the four fails this test and is left to the next step.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    // Catches what the strict signs miss: an end touching the other segment, and overlaps along
    // one line, where all four products are zero.
    return OnSegment(c, d, a) || OnSegment(c, d, b) || OnSegment(a, b, c) || OnSegment(a, b, d);
}

// No two edges meet but neighbours at their shared vertex, and neighbours do not fold back.
bool IsSimple(const QList<QPoint>& pts) {
    const int n = int(pts.size());
    for (int i = 0; i < n; ++i) {
        // The modulo closes the polygon, so the last edge runs from pts[n - 1] back to pts[0].
        const QPoint a = pts[i], b = pts[(i + 1) % n];
        // An edge of no length is refused, which also means a list must not repeat its first point
        // at the end.
        if (a == b)
            return false;
        for (int j = i + 1; j < n; ++j) {
            const QPoint c = pts[j], d = pts[(j + 1) % n];
            if (j == i + 1) {
                // Neighbours share b and c, so SegmentsMeet would be true for each such pair. The
                // question is whether a far end lies back on the other edge: a (0,0), b (4,0), d
                // (2,0) folds back and fails.
                if (OnSegment(a, b, d) || OnSegment(c, d, a))
                    return false;
            } else if ((i == 0 && j == n - 1)) {
                // The first and last edges are neighbours too, but here the shared vertex is a and
                // d, so the far ends to test are c and b.
                if (OnSegment(a, b, c) || OnSegment(c, d, b))
                    return false;
            } else if (SegmentsMeet(a, b, c, d)) {
                return false;
            }
        }
    }
    return true;
}

void CheckOutlines(const TTableCase& table) {
    SCOPED_TRACE(table.Name);
    // A wrong count must stop this table, because the loops below index by the expected rows. The
    // caller still goes on to the next table.
    ASSERT_EQ(table.Count(), table.Rows.size());
    QList<QList<QPoint>> outlines;
    for (int i = 0; i < table.Rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.Code(i), table.Rows[i].Code);
        const QList<QPoint> pts = table.Points(i);
        EXPECT_GE(pts.size(), 4);
        EXPECT_LE(pts.size(), 68);
        for (QPoint p : pts) {
            // The bounds are an outer limit only: an outline that shrank inside them would still
            // pass here, and for the prefecture tables CheckCover is what notices it.
            EXPECT_TRUE(table.Rows[i].Bounds.Holds(p)) << p.x() << "," << p.y();
            EXPECT_TRUE(table.Frame.Holds(p)) << p.x() << "," << p.y();
        }
        EXPECT_TRUE(IsSimple(pts));
        EXPECT_TRUE(TPolygonPart::PtInPoly(TPolygonPart::CenterOfPoly(pts), pts));
        outlines.append(pts);
    }
    // A second pass, since all outlines must be gathered first. Both orders of a pair are tested,
    // because one part holding another's centre says nothing about the reverse.
    for (int i = 0; i < outlines.size(); ++i) {
        for (int j = 0; j < outlines.size(); ++j) {
            if (i != j) {
                EXPECT_FALSE(TPolygonPart::PtInPoly(TPolygonPart::CenterOfPoly(outlines[j]), outlines[i]))
                    << "part " << i << " holds the centre of part " << j;
            }
        }
    }
}

// A province's parts together cover the area of their bounds (no part is a strip of its
// bounds, no blank between them): at least 95 % of it, counted on a raster of the frame.
void CheckCover(const TTableCase& table) {
    SCOPED_TRACE(table.Name);
    // The frame's edges are inclusive, so a right edge of 500 needs 501 columns to have a pixel of
    // its own.
    QImage bounds(table.Frame.R + 1, table.Frame.B + 1, QImage::Format_Grayscale8);
    // One byte per pixel lets the count below index a scan line directly by x.
    QImage parts(bounds.size(), QImage::Format_Grayscale8);
    bounds.fill(0);
    parts.fill(0);
    {
        // Both painters live in this block, so that painting has ended before the scan lines are
        // read.
        QPainter pb(&bounds), pp(&parts);
        // Without a pen the outline's stroke adds no pixels that would pass for covered area.
        pp.setPen(Qt::NoPen);
        pp.setBrush(Qt::white);
        for (int i = 0; i < table.Rows.size(); ++i) {
            const TBounds& b = table.Rows[i].Bounds;
            // A QRect made from two corner points includes both, matching the bounds: from 300 to
            // 494 it is 195 pixels wide. Overlapping boxes merge on the raster and count once.
            pb.fillRect(QRect(QPoint(b.L, b.T), QPoint(b.R, b.B)), Qt::white);
            pp.drawPolygon(QPolygon(table.Points(i)));
        }
    }
    qint64 inBounds = 0, covered = 0;
    for (int y = 0; y < bounds.height(); ++y) {
        const uchar* b = bounds.constScanLine(y);
        const uchar* p = parts.constScanLine(y);
        for (int x = 0; x < bounds.width(); ++x) {
            inBounds += b[x] != 0;
            // Counted only where the pixel is also within some part's bounds, so the share cannot
            // exceed 1 and paint outside the boxes cannot make up for a gap.
            covered += b[x] != 0 && p[x] != 0;
        }
    }
    // Guards the division below against a table with no area.
    ASSERT_GT(inBounds, 0);
    EXPECT_GE(double(covered) / double(inBounds), 0.95);
}

// Answers -1 outside the array, as GetRgnCode does in the other tables, instead of reading past
// its ends.
int RegionCode(int index) { return index >= 0 && index < TCnRgnData::RgnCount ? TCnRgnData::CnRgnIDs[index] : -1; }

} // namespace

TEST(RgnDataTest, EveryOutlineIsASimplePolygonInItsBoundsHoldingOnlyItsOwnCentreAndAProvinceIsCovered) {
    const QList<TTableCase> tables = {
    {"TCnRgnData", {3, 1, 703, 514},
     {{1, {265, 4, 601, 306}}, {2, {524, 1, 703, 243}}, {3, {460, 248, 564, 447}}, {4, {358, 280, 500, 514}},
      {5, {276, 307, 420, 478}}, {6, {3, 79, 431, 407}}},
     [] { return TCnRgnData::RgnCount; }, RegionCode, &TCnRgnData::GetRgnPloyPoints},
    TableCase<TCnProvinceData>("TCnProvinceData", {3, 1, 703, 514}, {{13, {457, 186, 531, 281}}, {14, {421, 215, 470, 306}}, {15, {265, 4, 601, 261}}, {21, {524, 176, 596, 243}}, {22, {550, 131, 660, 213}}, {23, {548, 1, 703, 174}}, {32, {487, 297, 559, 357}}, {33, {512, 350, 564, 404}}, {34, {475, 300, 528, 374}}, {35, {484, 389, 538, 447}}, {36, {460, 364, 518, 432}}, {37, {480, 248, 563, 300}}, {41, {421, 280, 487, 347}}, {42, {399, 321, 487, 385}}, {43, {405, 365, 467, 433}}, {44, {414, 425, 500, 483}}, {45, {358, 414, 441, 474}}, {46, {403, 479, 428, 514}}, {50, {366, 336, 420, 385}}, {51, {276, 307, 400, 416}}, {52, {349, 379, 413, 436}}, {53, {276, 337, 375, 478}}, {54, {58, 283, 292, 407}}, {61, {366, 236, 431, 342}}, {62, {219, 185, 402, 330}}, {63, {185, 237, 340, 342}}, {64, {356, 231, 391, 292}}, {65, {3, 79, 265, 308}}}),
    TableCase<THuNanRgnData>("THuNanRgnData", {63, 24, 500, 566}, {{1, {300, 172, 494, 242}}, {2, {399, 240, 485, 412}}, {3, {311, 240, 405, 288}}, {4, {272, 287, 420, 414}}, {5, {127, 266, 316, 407}}, {6, {334, 43, 500, 180}}, {7, {176, 24, 334, 192}}, {8, {106, 52, 248, 144}}, {9, {208, 77, 367, 232}}, {10, {332, 347, 485, 510}}, {11, {213, 340, 343, 566}}, {12, {66, 128, 228, 441}}, {13, {206, 227, 356, 306}}, {31, {63, 65, 163, 254}}}),
    TableCase<TSanXIRgnData>("TSanXIRgnData", {166, 23, 439, 503}, {{1, {270, 327, 378, 393}}, {3, {204, 311, 288, 395}}, {4, {268, 274, 341, 358}}, {5, {333, 250, 408, 355}}, {2, {322, 281, 358, 320}}, {6, {265, 153, 408, 286}}, {8, {247, 23, 428, 197}}, {9, {291, 381, 398, 503}}, {7, {166, 390, 297, 486}}, {10, {318, 342, 439, 424}}}),
    TableCase<TGanSURgnData>("TGanSURgnData", {13, 35, 623, 448}, {{1, {395, 261, 470, 316}}, {9, {13, 35, 266, 244}}, {3, {324, 179, 370, 226}}, {5, {484, 321, 558, 367}}, {2, {195, 158, 216, 176}}, {6, {338, 137, 425, 278}}, {7, {183, 157, 356, 248}}, {4, {419, 225, 506, 316}}, {8, {505, 284, 592, 323}}, {10, {529, 215, 623, 294}}, {11, {433, 289, 515, 387}}, {12, {469, 360, 565, 445}}, {29, {404, 297, 452, 347}}, {30, {348, 331, 506, 448}}}),
    TableCase<THuBeiRgnData>("THuBeiRgnData", {9, 14, 720, 494}, {{1, {497, 230, 619, 385}}, {6, {228, 88, 437, 246}}, {3, {112, 14, 304, 212}}, {9, {460, 180, 572, 340}}, {10, {271, 310, 516, 446}}, {2, {558, 199, 720, 411}}, {5, {183, 206, 344, 392}}, {7, {568, 313, 619, 378}}, {8, {325, 205, 477, 341}}, {11, {558, 199, 720, 411}}, {12, {482, 360, 610, 494}}, {13, {406, 105, 527, 231}}, {28, {9, 237, 212, 486}}, {2401, {427, 326, 507, 378}}, {2405, {387, 321, 436, 380}}, {2404, {393, 283, 471, 337}}, {26, {151, 173, 245, 238}}}),
    TableCase<TNeiMengRgnData>("TNeiMengRgnData", {5, 1, 674, 459}, {{1, {301, 354, 337, 408}}, {2, {271, 309, 322, 378}}, {3, {194, 369, 210, 406}}, {4, {449, 260, 552, 383}}, {5, {519, 246, 616, 357}}, {6, {186, 353, 313, 459}}, {7, {448, 1, 674, 200}}, {8, {176, 301, 280, 369}}, {9, {308, 293, 388, 394}}, {22, {527, 192, 618, 298}}, {25, {327, 209, 535, 363}}, {29, {5, 219, 205, 439}}}),
    TableCase<TSiChuanRgnData>("TSiChuanRgnData", {13, 13, 532, 486}, {{1, {280, 176, 367, 249}}, {3, {337, 277, 395, 312}}, {4, {197, 401, 247, 486}}, {5, {391, 286, 450, 379}}, {6, {310, 158, 378, 220}}, {7, {311, 88, 398, 206}}, {8, {349, 83, 436, 158}}, {9, {367, 182, 420, 238}}, {10, {340, 251, 400, 294}}, {11, {282, 259, 340, 342}}, {13, {389, 140, 461, 216}}, {14, {282, 235, 348, 290}}, {15, {316, 299, 392, 377}}, {16, {415, 194, 483, 239}}, {17, {415, 101, 532, 239}}, {18, {233, 211, 298, 324}}, {19, {431, 88, 491, 167}}, {20, {332, 216, 412, 267}}, {32, {163, 13, 328, 223}}, {33, {13, 34, 260, 379}}, {34, {152, 300, 325, 486}}}),
    TableCase<TNingXiaRgnData>("TNingXiaRgnData", {9, 7, 317, 482}, {{1, {150, 68, 226, 154}}, {2, {164, 7, 253, 95}}, {3, {128, 136, 317, 327}}, {4, {108, 336, 254, 482}}, {5, {9, 200, 209, 372}}}),
    TableCase<TQingHaiRgnData>("TQingHaiRgnData", {24, 22, 671, 479}, {{1, {574, 167, 622, 236}}, {3, {608, 185, 671, 283}}, {4, {459, 65, 650, 205}}, {5, {555, 236, 647, 359}}, {2, {480, 176, 608, 328}}, {6, {375, 264, 590, 446}}, {8, {24, 160, 405, 479}}, {9, {97, 22, 516, 277}}}),
    };
    for (const TTableCase& table : tables)
        CheckOutlines(table);
    // The first two tables, regions and provinces, are left out; the eight prefecture tables
    // remain.
    for (const TTableCase& table : tables.mid(2))
        CheckCover(table);
}

TEST(RgnDataTest, TaiwanLiesInItsBoundsBesideFujian) {
    // The second argument is the index of the last point, not the number of points, hence the
    // minus one.
    const QList<QPoint> taiwan = TRgnData::Build_RgnPoint(rgndata::TaiwanPoints, rgndata::TaiwanPointCount - 1);
    EXPECT_GE(taiwan.size(), 4);
    EXPECT_LE(taiwan.size(), 11);
    for (QPoint p : taiwan)
        EXPECT_TRUE((TBounds{532, 426, 554, 468}.Holds(p)));
    EXPECT_TRUE(IsSimple(taiwan));
    EXPECT_TRUE(TPolygonPart::PtInPoly(TPolygonPart::CenterOfPoly(taiwan), taiwan));
    // The province table has no row for Taiwan, so CheckOutlines never compares the two and it is
    // done here.
    for (int i = 0; i < TCnProvinceData::GetRgnCount(); ++i)
        EXPECT_FALSE(TPolygonPart::PtInPoly(TPolygonPart::CenterOfPoly(taiwan), TCnProvinceData::GetRgnPloyPoints(i)));
}

// A region is drawn over its provinces: each province's centre lies in its region (Tibet in
// the north-west), and in no other.
TEST(RgnDataTest, EveryProvinceLiesInItsRegion) {
    for (int i = 0; i < TCnProvinceData::GetRgnCount(); ++i) {
        const int code = TCnProvinceData::GetRgnCode(i);
        // The first digit of a province code is its region: 42 gives 4. Code 54 would give 5 but
        // is drawn in region 6.
        const int region = code == 54 ? 6 : code / 10;
        const QPoint centre = TPolygonPart::CenterOfPoly(TCnProvinceData::GetRgnPloyPoints(i));
        // One comparison serves both directions: the centre must be inside for the matching region
        // and outside for the other five.
        for (int r = 0; r < TCnRgnData::RgnCount; ++r)
            EXPECT_EQ(TPolygonPart::PtInPoly(centre, TCnRgnData::GetRgnPloyPoints(r)), TCnRgnData::CnRgnIDs[r] == region)
                << TCnProvinceData::GetRgnName(i).toStdString() << " in region " << TCnRgnData::CnRgnIDs[r];
    }
}

TEST(RgnDataTest, CodesAndCodeLists) {
    EXPECT_EQ(TCnProvinceData::GetRgnCount(), 28);
    for (auto code : {&TCnProvinceData::GetRgnCode, &THuNanRgnData::GetRgnCode, &THuBeiRgnData::GetRgnCode,
                      &TQingHaiRgnData::GetRgnCode}) {
        EXPECT_EQ(code(-1), -1);
    }
    // 28 is the first index past the end, as the valid ones run from 0 to 27.
    EXPECT_EQ(TCnProvinceData::GetRgnCode(28), -1);
    EXPECT_EQ(THuBeiRgnData::GetRgnCode(17), -1);
    // The entries at 13 to 15 are four-digit codes and not in rising order, so a code cannot be
    // worked out from its index.
    EXPECT_EQ(THuBeiRgnData::GetRgnCode(13), 2401);
    EXPECT_EQ(THuBeiRgnData::GetRgnCode(14), 2405);
    EXPECT_EQ(THuBeiRgnData::GetRgnCode(15), 2404);
    EXPECT_EQ(THuBeiRgnData::GetRgnName(5), u"黄石"_qs);
    // Index 5 and index 9 have the same expected bounds in the table above, so the bounds check
    // alone would not notice one outline used for both.
    EXPECT_NE(THuBeiRgnData::GetRgnPloyPoints(5), THuBeiRgnData::GetRgnPloyPoints(9)); // 黄石 is not under 黄冈
    EXPECT_EQ(TSiChuanRgnData::GetRgnName(0), u"成都"_qs);
    EXPECT_EQ(TCnProvinceData::GetRgnName(28), QString());
    EXPECT_TRUE(TCnProvinceData::GetRgnPloyPoints(28).isEmpty());

    const QList<int> sichuan = TCnProvinceData::Get_IDCards(19);
    ASSERT_EQ(sichuan.size(), 37);
    EXPECT_EQ(sichuan.mid(0, 2), (QList<int>{5101, 5103}));
    EXPECT_EQ(sichuan.mid(35), (QList<int>{5139, 5190}));
    // Index 19 is the province with code 51, yet 51 itself must be absent: it would also match
    // 5102, 5112 and 5123, which the next province list claims for index 18.
    EXPECT_FALSE(sichuan.contains(51));
    EXPECT_FALSE(sichuan.contains(5102));
    EXPECT_EQ(TCnProvinceData::Get_IDCards(18), (QList<int>{50, 5102, 5112, 5123}));
    EXPECT_EQ(TCnProvinceData::Get_IDCards(0), (QList<int>{13, 11, 12}));
    // A list need not begin with the part's own code: index 7 has code 33, and 31 comes before it.
    EXPECT_EQ(TCnProvinceData::Get_IDCards(7), (QList<int>{31, 33}));
    EXPECT_EQ(TCnProvinceData::Get_IDCards(27), (QList<int>{65, 66}));
    // Outside its range the province table gives a list holding -1, while the Hubei table below
    // gives an empty one.
    EXPECT_EQ(TCnProvinceData::Get_IDCards(28), QList<int>{-1});
    EXPECT_EQ(TCnProvinceData::Get_IDCards(-1), QList<int>{-1});
    EXPECT_TRUE(THuBeiRgnData::Get_IDCards(17).isEmpty());
    // Prefixes of different lengths stand in one list: a four-digit one beside six-digit ones.
    EXPECT_EQ(TNingXiaRgnData::Get_IDCards(2), (QList<int>{6403, 642101, 642102, 642121, 642122, 642126, 642127}));
    EXPECT_EQ(TCnRgnData::Get_IDCards(5), QList<int>{5});
    // The region table hands its argument back without a range check, so 9 gives 9 although there
    // are six regions.
    EXPECT_EQ(TCnRgnData::Get_IDCards(9), QList<int>{9});
}
