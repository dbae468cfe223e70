// The map chart page as a user works it, offscreen: the province map first, a load colours the
// parts by their rows, a click on a part opens its rows, the wheel moves between levels and the
// page groups the rows again, Taiwan and parts without a deeper map do nothing, Copy.
#include "chinamap/Velm.ViewPage.MapChart.Frm.h"

#include "Core.UI/uRgnControl.h"
#include "accountbook/Velm.AccountBook.h"
#include "chinamap/tests/TestMapRows.h"
#include "core/tests/TestApp.h"
#include "core/tests/TestShots.h"
#include "core/uCommClass.h"
#include "elements/Velm.ListItemCollection.h"
#include "elements/tests/TestCellset.h"
#include "views/Velm.ViewPage.Factory.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>

using namespace kv;

namespace {

// The main window as far as the page sees it: it records what the page opens, and on a level
// change shows the current list again as the main window does.
class TMapWindow : public TLifeObject, public virtual IViewWindow {
public:
    Ref<THistory> Route = MakeRef<THistory>();
    QList<Ref<IInterface>> Touched;
    // The fixture sets this to its Show, which closes the circle from a level change back to a
    // fresh load.
    std::function<void()> OnViewCurrent;
    int ViewCurrents = 0;

    Ref<IRoute> Get_Route() override { return Route; }
    Ref<IRoute> Get_FocusElements() override { return Route; }
    void RefreshView() override {}
    int ViewCurrent() override {
        ++ViewCurrents;
        if (OnViewCurrent) OnViewCurrent();
        return 0;
    }
    int TouchUnknown(IInterface* Obj) override {
        // Null is recorded too, and the Ref keeps a touched element alive until the test looks at
        // it.
        Touched << Ref<IInterface>(Obj);
        return Obj ? 0 : 1;
    }
};

class MapChartPage : public ::testing::Test {
protected:
    MapChartPage() {
        // Must come before the factory is asked for kind 9, which has no creator until then.
        RegisterChinaMap();
        Host.resize(760, 560);
        PageRef = TViewPageFactory().CreateViewPage(&Host, Window.get(), 9);
        Page = dynamic_cast<TFrmViewPage_MapChart*>(PageRef.get());
        PageRef->DockTo(&Host);
        Host.show();
        // The mouse and paint steps below need a window that is really on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Host));
        Window->OnViewCurrent = [this] { Show(); };
        QTest::mouseMove(Page->RgnMap, {755, 5});
    }
    ~MapChartPage() override {
        // The registrations outlive the fixture, so they are taken back here and the next test
        // starts without them.
        RegisterViewPageCreator(9, nullptr);
        AccountBookSlots().NewMapView = nullptr;
    }

    // The main window's part: the element set, then its data loaded.
    void Show() {
        // The order matters: this call drops the old set and makes sure of an engine, and LoadData
        // then groups by its parts.
        PageRef->SetNavtiveElement(nullptr);
        PageRef->LoadData(static_cast<IViewElement*>(Cells.get())->Data(), nullptr);
    }

    Ref<IRgnPart> Part(const QString& name) const {
        // Searches the parts the control holds now, so after a level change the names of the new
        // level apply.
        for (const Ref<IRgnPart>& part : Page->RgnMap->Rgns)
            if (part->Caption() == name)
                return part;
        return {};
    }
    QPoint Centre(const QString& name) const {
        auto* polygon = dynamic_cast<TPolygonPart*>(Part(name).get());
        // Turned into client coordinates at the current zoom and pan, so a centre taken before a
        // zoom is stale after it. A part not found gives (0,0).
        return polygon ? polygon->RgnToClient(polygon->PolyCenter.GetBuffedValue()) : QPoint();
    }
    void Wheel(QPoint p, int notches) {
        // The first move lands one pixel off, so that the second is a real change of position even
        // if the cursor was already at p.
        QTest::mouseMove(Page->RgnMap, p + QPoint(1, 1));
        QTest::mouseMove(Page->RgnMap, p);
        for (int i = 0; i < std::abs(notches); ++i) {
            // One notch is an angle delta of 120, positive to zoom in. The notches share the point
            // p, so the zoom stays aimed at the part.
            QWheelEvent e(p, Page->RgnMap->mapToGlobal(p), QPoint(), QPoint(0, notches > 0 ? 120 : -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(Page->RgnMap, &e);
        }
    }
    void Click(const QString& name) {
        const QPoint p = Centre(name);
        QTest::mouseMove(Page->RgnMap, p);
        QTest::mouseClick(Page->RgnMap, Qt::LeftButton, Qt::NoModifier, p);
    }
    QString FilterOfLastTouched() const {
        // An empty text covers three cases: nothing touched, a null element, and an element of
        // another type.
        auto* list = Window->Touched.isEmpty() ? nullptr
                                               : dynamic_cast<TFilterByCellViewCollection*>(Window->Touched.last().get());
        return list ? list->FilterStr : QString();
    }

    // Members are built in this order and destroyed in reverse, so the application exists before
    // the Host widget and goes after it.
    TTestApp App;
    test::TCellsetHelpersScope Helpers;
    Ref<TMapWindow> Window = MakeRef<TMapWindow>();
    QWidget Host;
    Ref<IViewPage> PageRef;
    TFrmViewPage_MapChart* Page = nullptr;
    Ref<TLIstItemCollection> Cells = [] {
        // One row for Sichuan, three for Hubei, one for Guangdong, and one with code 710000 that
        // falls to no part, since Taiwan takes no codes.
        const Ref<TInterfaceList> rows = test::CodeRows(
            {u"510104199001010011"_qs, u"420102"_qs, u"420103"_qs, u"420502"_qs, u"440301"_qs, u"710000"_qs});
        return NewListItemCollection<TLIstItemCollection>(rows.get(), nullptr);
    }();
};

} // namespace

TEST_F(MapChartPage, BeforeALoadThePartsAreWhiteAndOpenNothing) {
    ASSERT_TRUE(Page);
    PageRef->SetNavtiveElement(nullptr);
    EXPECT_EQ(Page->RgnMap->MapEngine()->Get_EngineName(), u"中国省级行政区划图"_qs);
    ASSERT_EQ(Page->RgnMap->Rgns.size(), 29);
    EXPECT_TRUE(Part(u"四川"_qs)->Hint().isEmpty());
    Click(u"四川"_qs);
    ASSERT_EQ(Window->Touched.size(), 1);
    // The click does reach the window, but with a null element, because no set is there to give a
    // link.
    EXPECT_FALSE(Window->Touched.first());
    EXPECT_EQ(PageRef->LoadData(Variant(), nullptr), S_FALSE);
}

TEST_F(MapChartPage, ALoadColoursThePartsAndAClickOpensAPartsRows) {
    Show();
    EXPECT_EQ(Part(u"四川"_qs)->Hint(), u"四川: 1条"_qs);
    EXPECT_EQ(Part(u"湖北"_qs)->Hint(), u"湖北: 3条"_qs);
    // Hubei has the most rows, three, and gets full red; a province without rows stays white.
    EXPECT_EQ(Page->MapSet()->GetColor(Part(u"湖北"_qs).get()), 0x0000FFu);
    EXPECT_EQ(Page->MapSet()->GetColor(Part(u"河南"_qs).get()), clWhite);
    const QImage shot = Page->RgnMap->grab().toImage();
    shot.save(ShotPath(u"mapchart-provinces.png"_qs));
    EXPECT_EQ(shot.pixelColor(Centre(u"湖北"_qs) + QPoint(0, 8)), QColor(Qt::red));

    Click(u"四川"_qs);
    EXPECT_EQ(FilterOfLastTouched(), u"=四川"_qs);
    Click(u"河南"_qs);
    // A province without rows still opens its list, which is then filtered by its name.
    EXPECT_EQ(FilterOfLastTouched(), u"=河南"_qs);
    const int touched = int(Window->Touched.size());
    // Taiwan's status of 0 ends the click before the window is asked, so the count stays as it
    // was.
    Click(u"台湾"_qs);
    EXPECT_EQ(Window->Touched.size(), touched);

    // A drag pans, and opens nothing.
    const QPoint p = Centre(u"河南"_qs);
    QTest::mousePress(Page->RgnMap, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseMove(Page->RgnMap, p + QPoint(30, 0));
    // Released 30 pixels from the press, so MovedAfterMouseDown holds and the click is dropped.
    QTest::mouseRelease(Page->RgnMap, Qt::LeftButton, Qt::NoModifier, p + QPoint(30, 0));
    EXPECT_EQ(Window->Touched.size(), touched);
}

TEST_F(MapChartPage, TheWheelMovesBetweenLevelsAndTheRowsAreGroupedAgain) {
    Show();
    // Guangdong has no deeper map, so nine notches change the zoom but not the engine, and the
    // window is not asked to show anything again.
    Wheel(Centre(u"广东"_qs), 9);
    EXPECT_EQ(Page->RgnMap->MapEngine()->Get_EngineName(), u"中国省级行政区划图"_qs);
    EXPECT_EQ(Window->ViewCurrents, 0);
    Wheel(Centre(u"台湾"_qs), 9);
    EXPECT_EQ(Window->ViewCurrents, 0);

    Show();
    // Puts the scale back to 1 after the notches above, so that the next nine start from a known
    // zoom.
    Page->RgnMap->Zoom({0, 0}, 1.0);
    Wheel(Centre(u"湖北"_qs), 9);
    EXPECT_EQ(Page->RgnMap->MapEngine()->Get_EngineName(), u"中国湖北行政区划图"_qs);
    ASSERT_EQ(Page->RgnMap->Rgns.size(), 17);
    // One engine change gives one ViewCurrent, which runs Show and groups the rows by the 17 new
    // parts: 420102 and 420103 fall to one prefecture, 420502 to another.
    EXPECT_EQ(Window->ViewCurrents, 1);
    EXPECT_EQ(Part(u"武汉"_qs)->Hint(), u"武汉: 2条"_qs);
    EXPECT_EQ(Part(u"宜昌"_qs)->Hint(), u"宜昌: 1条"_qs);
    Page->RgnMap->grab().save(ShotPath(u"mapchart-hubei.png"_qs));

    Wheel(Centre(u"武汉"_qs), -8);
    EXPECT_EQ(Page->RgnMap->MapEngine()->Get_EngineName(), u"中国省级行政区划图"_qs);
    EXPECT_EQ(Part(u"湖北"_qs)->Hint(), u"湖北: 3条"_qs);
    Wheel(Centre(u"湖北"_qs), -8);
    EXPECT_EQ(Page->RgnMap->MapEngine()->Get_EngineName(), u"中国区级行政区划图"_qs);
    ASSERT_EQ(Page->RgnMap->Rgns.size(), 7);
    // Three rows beginning with 42 and the one beginning with 44 share the first digit 4, which
    // makes four.
    EXPECT_EQ(Part(u"中南"_qs)->Hint(), u"中南: 4条"_qs);
    Page->RgnMap->grab().save(ShotPath(u"mapchart-regions.png"_qs));
    // Three level changes in all: down to Hubei, up to the provinces, up to the regions.
    EXPECT_EQ(Window->ViewCurrents, 3);
}

TEST_F(MapChartPage, CopyPutsTheMapOnTheClipboardAndThePageNeverPrints) {
    Show();
    // Text goes on the clipboard first, so an image found afterwards must come from the copy.
    QGuiApplication::clipboard()->setText(u"before"_qs);
    auto* cmd = dynamic_cast<ICmdTarget*>(Page);
    EXPECT_TRUE(cmd->QueryCmdEnabled(CmdCopy));
    // Copy answers S_FALSE even though the picture is on the clipboard, so the result alone does
    // not tell it from a command the page does not know.
    EXPECT_EQ(cmd->ExecuteCmd(CmdCopy), S_FALSE);
    const QImage image = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 700);
    EXPECT_EQ(image.pixelColor(Centre(u"湖北"_qs) + QPoint(0, 8)), QColor(Qt::red));
    EXPECT_TRUE(cmd->QueryCmdEnabled(CmdRefresh));
    EXPECT_EQ(cmd->ExecuteCmd(CmdRefresh), S_OK);
    for (const TGUID& other : {CmdPrint, CmdPrintPreview, CmdPageSetup, CmdSelectAll}) {
        EXPECT_FALSE(cmd->QueryCmdEnabled(other));
        EXPECT_EQ(cmd->ExecuteCmd(other), S_FALSE);
    }
}
