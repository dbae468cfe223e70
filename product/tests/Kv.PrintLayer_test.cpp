// The voucher print options: defaults, sizes by layout, the title line, the XML form written
// and read back, and stored texts of every form earlier versions wrote, bad ones included.
#include "product/Kv.PrintLayer.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

TEST(TPrintLayer, DefaultsAndTextsThatAreNoLayout) {
    TPrintLayerOutStoreroom layer;
    // Values other than the defaults, so that Init is seen to set them back.
    layer.bPrintAD = false;
    layer.LayerIndex = 4;
    layer.Init();
    // An empty text, one that is no XML and an unclosed element: none of them may change an
    // option.
    for (const QString& text : {QString(), u"not xml"_qs, u"<a>"_qs}) {
        layer.ReadXml(text);
        EXPECT_TRUE(layer.bTitle_CompanyName && layer.bTitle_VrStatus && layer.bPrintLogo && layer.bPrintEmployee &&
                    layer.bPrintComments && layer.bPrintPageNum && layer.bCompactPageFoot && layer.bPrintAddress &&
                    layer.bPrintAD);
        EXPECT_EQ(layer.LayerIndex, 2);
    }
    EXPECT_EQ(layer.FootLineCount(), 2);
    // The address and the AD make up the two foot lines. The page number is still switched on here
    // and adds none.
    layer.bPrintAddress = layer.bPrintAD = false;
    EXPECT_EQ(layer.FootLineCount(), 0);
    EXPECT_FALSE(layer.HasFoot()) << "the compact footer does not count";
}

TEST(TPrintLayer, SizesByLayout) {
    // From layout 0 to 4 the font shrinks by one per step, from 13 to 9. An index outside that
    // range is reported as invalid but still gets the sizes of layout 2, so printing has usable
    // figures.
    const struct {
        int Index, Font;
        double Factor;
        bool Valid;
    } rows[] = {{0, 13, 1.25, true}, {1, 12, 1.25, true}, {2, 11, 1.25, true}, {3, 10, 1.2, true},
                {4, 9, 1.1, true},   {7, 11, 1.25, false}, {-1, 11, 1.25, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Index);
        TPrintLayerCardVoucher layer;
        layer.LayerIndex = row.Index;
        EXPECT_EQ(layer.FontSize(), row.Font);
        EXPECT_DOUBLE_EQ(layer.RowHeightFactor(), row.Factor);
        EXPECT_EQ(layer.IsLayerIndexValid(), row.Valid);
    }
}

TEST(TPrintLayer, TitleText) {
    // With the status option on, -1 appends the draft word and both -5 and -2 the voided word, so
    // a voided draft reads as voided. 0 and -6 append nothing. The company name goes in front, by
    // its own option.
    const struct {
        const char* name;
        bool company, status;
        int vrStatus;
        QString expected;
    } rows[] = {
        {"draft", true, true, -1, u"长江汽配配件入库单草稿"_qs},
        {"voided", false, true, -5, u"配件入库单废单"_qs},
        {"voided draft", false, true, -2, u"配件入库单废单"_qs},
        {"posted", true, true, 0, u"长江汽配配件入库单"_qs},
        {"red", false, true, -6, u"配件入库单"_qs},
        {"status left out", false, false, -1, u"配件入库单"_qs},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TPrintLayerCardVoucher layer;
        layer.bTitle_CompanyName = row.company;
        layer.bTitle_VrStatus = row.status;
        EXPECT_EQ(layer.TitleText(u"配件入库单"_qs, row.vrStatus, u"长江汽配"_qs), row.expected);
    }
}

TEST(TPrintLayer, WrittenAndReadBack) {
    TPrintLayerOutStoreroom out;
    out.bTitle_VrStatus = false;
    out.bPrintEmployee = false;
    out.LayerIndex = 4;
    out.bPrintPageNum = false; // page numbers and the compact footer are read independently
    out.bPrintAD = false;
    const QString xml = out.ToXml();
    // Pins the order of the first attributes; the round trip below covers the others.
    EXPECT_TRUE(xml.startsWith(u"<TWaresetVoucherPrintLayer bTitle_CompanyName=\"true\" bTitle_VrStatus=\"false\" "
                               u"bPrintLogo=\"true\" bPrintEmployee=\"false\" LayerIndex=\"4\""_qs))
        << xml.toStdString();
    TPrintLayerOutStoreroom back;
    back.ReadXml(xml);
    // Writing the text again compares all written options at once. The second object starts from
    // the defaults, so each changed option must have come from the text.
    EXPECT_EQ(back.ToXml(), xml);
    EXPECT_TRUE(back.bCompactPageFoot);

    TPrintLayerPageVoucher page;
    page.bCompactPageFoot = false;
    page.LayerIndex = 0;
    TPrintLayerOutStoreroom fromPage;
    // Set against its default, so that a reset to the default would be noticed.
    fromPage.bPrintEmployee = false;
    // The voucher kinds share one root element, which is why the text of one can be read by
    // another.
    fromPage.ReadXml(page.ToXml());
    EXPECT_FALSE(fromPage.bCompactPageFoot);
    EXPECT_TRUE(fromPage.bPrintPageNum);
    EXPECT_EQ(fromPage.LayerIndex, 0);
    EXPECT_FALSE(fromPage.bPrintEmployee) << "a page text has no employee option: it stays";

    TPrintLayerCardVoucher card;
    card.bPrintLogo = false;
    card.LayerIndex = 3;
    // The whole text is compared: a card voucher writes these four attributes and no footer
    // options.
    EXPECT_EQ(card.ToXml(), u"<TWaresetVoucherPrintLayer bTitle_CompanyName=\"true\" bTitle_VrStatus=\"true\" "
                            u"bPrintLogo=\"false\" LayerIndex=\"3\"/>"_qs);
}

// Texts stored by earlier versions, and texts damaged on the way: a value that is no Boolean
// keeps its option instead of stopping every print of that user, and a layout that is no
// number keeps the layout (a 0 would print every voucher in "最大字体").
TEST(TPrintLayer, ReadsEveryStoredForm) {
    // Any integer but 0 counts as true, so -1 switches an option on. Words are read in any case,
    // while "yes" and an empty value leave the option alone.
    const struct {
        const char* name;
        const char16_t* xml;
        bool logo, comments, ad;
        int index;
    } rows[] = {
        {"integers", uR"(<TWaresetVoucherPrintLayer bPrintLogo="0" bPrintComments="-1" bPrintAD="1" LayerIndex="3"/>)",
         false, true, true, 3},
        {"words in any case", uR"(<TWaresetVoucherPrintLayer bPrintLogo="FALSE" bPrintComments="True" bPrintAD="false"/>)",
         false, true, false, 1},
        {"bad Boolean kept", uR"(<TWaresetVoucherPrintLayer bPrintLogo="yes" bPrintComments="" bPrintAD="0"/>)",
         true, false, false, 1},
        {"layout no integer kept", uR"(<TWaresetVoucherPrintLayer LayerIndex="x"/>)", true, false, true, 1},
        {"empty layout kept", uR"(<TWaresetVoucherPrintLayer LayerIndex=""/>)", true, false, true, 1},
        {"attributes further down", uR"(<r><TWaresetVoucherPrintLayer bPrintAD="0" LayerIndex="4"/></r>)",
         true, false, false, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TPrintLayerPageVoucher layer;
        // Both start away from their defaults, true and 2, so a value that was kept can be told
        // from one that was reset: an empty bPrintComments has to leave false, and LayerIndex "x"
        // has to leave 1.
        layer.bPrintComments = false;
        layer.LayerIndex = 1;
        layer.ReadXml(QString::fromUtf16(row.xml));
        EXPECT_EQ(layer.bPrintLogo, row.logo);
        EXPECT_EQ(layer.bPrintComments, row.comments);
        EXPECT_EQ(layer.bPrintAD, row.ad);
        EXPECT_EQ(layer.LayerIndex, row.index);
        EXPECT_TRUE(layer.bTitle_CompanyName) << "absent attributes keep their value";
    }
}

} // namespace
