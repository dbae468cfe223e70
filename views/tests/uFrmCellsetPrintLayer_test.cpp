// The printed pages of lists: one page or many with their marks and row counts, a stop that
// keeps the pages drawn, a paper too small for a row, landscape paper, and the option page
// whose "应用" draws the open preview again.
#include "views/uFrmCellsetPrintLayer.h"

#include "Core.UI/tests/GridFixtures.h"
#include "accountbook/tests/TestAccountBook.h"
#include "core/tests/TestShots.h"
#include "core/velm.Progress.types.h"
#include "elements/Velm.CellsetOp.h"
#include "views/Velm.PrintLayer.Frm.h"
#include "views/Velm.Printer.h"
#include "views/Velm.Viewer.PrintPreView.h"
#include "views/Velm.WmfDrawer.h"
#include "views/tests/TestPrinter.h"
#include "views/tests/TestViews.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QPainter>
#include <QPicture>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The members are built before the constructor body registers the printing, and the destructor
// body empties the slots while they are still alive. A new member that the registration needs
// therefore belongs among them.
struct CellsetPrintTest : ::testing::Test {
    TProgramScope Program;
    TCellsetHelpersScope Helpers;
    TPdfPrinterScope Pdf;
    std::shared_ptr<TViewRowShape> Shape;

    CellsetPrintTest() { RegisterCellsetPrinting(); }
    ~CellsetPrintTest() override { CellsetPrintSlots() = {}; }

    Ref<IPaperWMF2> Paper(const Ref<TCellList>& List) { return Supports<IPaperWMF2>(List); }
    // This is a reference into the list's own printing object, so options changed through it take
    // effect at the next ToWMF. A list of another class makes the cast throw.
    TCellsetOP& Op(const Ref<TCellList>& List) { return dynamic_cast<TCellsetOP&>(*Paper(List)); }
    TWmfPages Pages(const Ref<TCellList>& List, IProgressTaskCallback* Callback = nullptr) {
        TWmfPages pages;
        Paper(List)->ToWMF(pages, Callback);
        return pages;
    }
    static QImage PageImage(const TWmfPage& Page) {
        QImage image(Page.Picture->boundingRect().size(), QImage::Format_RGB32);
        // A new QImage holds undefined pixels; without the white fill MarkInk could count them as
        // ink.
        image.fill(Qt::white);
        QPainter canvas(&image);
        PlayPage(canvas, Page);
        return image;
    }
    // The dark pixels in the page's top-left corner, where the page-number mark goes.
    static int MarkInk(const TWmfPage& Page) {
        const QImage image = PageImage(Page);
        // 15 mm in pixels, from hundredths of a millimetre and 2540 of them to the inch. At 96
        // dpi, 1500 * 96 / 2540 rounds to 57, so x runs from 57 to 113 and y from 10 to 56.
        const int mm15 = MulDiv(1500, Page.Dpi, 2540);
        int ink = 0;
        for (int y = 10; y < mm15; ++y)
            for (int x = mm15; x < 2 * mm15; ++x) ink += qGray(image.pixel(x, y)) < 128;
        return ink;
    }
};

TEST_F(CellsetPrintTest, OnePageOrManyWithTheirRowCountsAndMarks) {
    // Names are numbered from 0, so a list of 3 ends with 名2 and the list of 120 below ends with
    // 名119.
    const Ref<TCellList> few = MakeCountedList(3, &Shape);
    ASSERT_TRUE(Paper(few)) << "a list prints once the page drawer is in place";
    TWmfPages pages = Pages(few);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(MarkInk(pages[0]), 0) << "one page is not stamped";
    PrintPaperWMF(*NewPrinter(), Paper(few).get(), nullptr);
    const QStringList text = Pdf.PageTexts(1);
    EXPECT_TRUE(Pdf.Reads(text, u"名2"_qs)) << text.join(u' ').toStdString();
    EXPECT_TRUE(Pdf.Reads(text, u"3行"_qs));

    const Ref<TCellList> many = MakeCountedList(120, &Shape);
    pages = Pages(many);
    ASSERT_GE(pages.size(), 2);
    PageImage(pages[1]).save(ShotPath(u"list-print-page.png"_qs));
    // The test asks for more than 10 dark pixels and not an exact number, because the amount
    // depends on the font that draws the mark.
    for (const TWmfPage& page : pages) EXPECT_GT(MarkInk(page), 10) << "every page of many is stamped";
    PrintPaperWMF(*NewPrinter(), Paper(many).get(), nullptr);
    const QStringList texts = Pdf.PageTexts(2);
    ASSERT_EQ(texts.size(), pages.size());
    // Passing a list of one page ties the text to that page: the total has to be found on the
    // first page and again on the last.
    EXPECT_TRUE(Pdf.Reads({texts.first()}, u"/120行"_qs));
    EXPECT_TRUE(Pdf.Reads({texts.last()}, u"/120行"_qs));
    EXPECT_TRUE(Pdf.Reads({texts.last()}, u"名119"_qs));
}

TEST_F(CellsetPrintTest, AStopKeepsThePagesDrawnSoFar) {
    const Ref<TCellList> many = MakeCountedList(200, &Shape);
    const Ref<TRecordingTaskCB> callback = MakeRef<TRecordingTaskCB>();
    int asked = 0;
    // The answers are no, no, yes. The third query stops the drawing, and by then two pages exist,
    // which must be returned and not thrown away.
    callback->StopWhen = [&] { return ++asked > 2; };
    EXPECT_EQ(Pages(many, callback.get()).size(), 2);
    EXPECT_TRUE(callback->Texts.contains(u"打印2页"_qs));
}

TEST_F(CellsetPrintTest, PaperDecidesThePageAndATinyPaperStillEnds) {
    const Ref<TCellList> list = MakeCountedList(4, &Shape);
    // A reference to the list's paper settings; the changes below act on the next call of Pages,
    // with nothing to apply in between.
    TPrintPaperInfo& paper = Op(list).PrintPagedetail();
    paper.Orientation = poLandscape;
    TWmfPages pages = Pages(list);
    ASSERT_EQ(pages.size(), 1);
    // Page sizes are in hundredths of a millimetre, so 297 mm is 29700.
    EXPECT_EQ(pages[0].MMWidth, 29700) << "landscape A4 is 297 x 210 mm";
    EXPECT_EQ(pages[0].MMHeight, 21000);

    paper.Orientation = poPortrait;
    paper.WidthMM = 60;
    paper.HeightMM = 40;
    EXPECT_EQ(Pages(list).size(), 4) << "no room for a row: one row a page, never a loop";
}

TEST_F(CellsetPrintTest, ApplyDrawsTheOpenPreviewAgain) {
    const Ref<TCellList> list = MakeCountedList(150, &Shape);
    const Ref<TRecordingWindow> window = MakeRef<TRecordingWindow>();
    TWMFView view;
    view.resize(600, 500);
    const Ref<TPrintPreViewer> viewer = MakeRef<TPrintPreViewer>(&view, window.get());
    viewer->SetNativeElement(static_cast<IViewElement*>(list.get()));
    viewer->ReLoadNavtive();
    const int before = view.PageCount();
    // At least two pages are needed, or the smaller rows chosen later could not lower the count.
    ASSERT_GE(before, 2);
    EXPECT_EQ(window->Texts.last(), QStringLiteral("共计%1页").arg(before));

    TFrmPrintLayer frame;
    frame.SetSynContext(Paper(list)->Get_LayerContext());
    ShowActive(&frame);
    // The frame creates the option page inside PlDocLayer once it has the list's context, so the
    // page can be looked up only after SetSynContext.
    auto* page = frame.PlDocLayer->findChild<TFrmCellsetPrintLayer*>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->ELayerIndex->button(2)->isChecked()) << "the list's options are shown";
    EXPECT_FALSE(page->EbCompactPageFoot->isChecked());
    QAbstractButton* most = page->ELayerIndex->button(4); // "最大行数"
    QTest::mouseClick(most, Qt::LeftButton, {}, QPoint(5, most->height() / 2));
    QTest::mouseClick(frame.bApply, Qt::LeftButton);
    EXPECT_EQ(Op(list).PrintLayerdetail().LayerIndex, 4);
    // The test does not reload the viewer itself; the new count shows that applying the options
    // reached the open preview.
    EXPECT_LT(view.PageCount(), before) << "smaller rows, fewer pages";
    EXPECT_EQ(window->Texts.last(), QStringLiteral("共计%1页").arg(view.PageCount()));
    frame.grab().save(ShotPath(u"print-layer.png"_qs));

    // "设为默认" keeps nothing for lists: another list starts from the defaults.
    QTest::mouseClick(frame.btn1, Qt::LeftButton);
    EXPECT_EQ(Op(MakeCountedList(2, &Shape)).PrintLayerdetail().LayerIndex, 2);
    // The frame lets go of the list's context and the viewer of its element while list, view and
    // window still exist.
    frame.SetSynContext({});
    viewer->SetNativeElement(nullptr);
}

} // namespace
