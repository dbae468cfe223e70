// The attachment picture page against an attachment store in memory: the cache, fetching
// anew, failed fetches, hostile names and pictures, a ware without a picture, the element's menu
// and the printed page.
#include "views/Velm.ViewPage.AnnexImage.Frm.h"

#include "core/UIService.h"
#include "core/tests/TestShots.h"
#include "core/velm.HoldMenu.h"
#include "core/velm.Silk.h"
#include "views/tests/TestAnnex.h"
#include "views/tests/TestPages.h"
#include "views/tests/TestPrinter.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QDir>
#include <QDirIterator>
#include <QMovie>
#include <QPainter>
#include <QPicture>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The picture of a ware as the page sees it: a view element of kind 11 whose data is itself,
// with views that connect to it and a menu of one item.
class TFakePicture : public TLifeObject,
                     public virtual IViewElement,
                     public virtual IAnnexImage,
                     public virtual IContextMenuAble {
public:
    // The store the page fetches from. It is null until SetUp assigns it.
    Ref<IAnnexConn> Conn;
    QString Name;
    int MenuRuns = 0;
    // Keeps the views connected to this element; the reload test reaches the page through it.
    TSilkElement Silk{static_cast<IViewElement*>(this)};

    // Answers for IUISilk alone and leaves Out untouched otherwise. Out then points at a member,
    // which lives no longer than this element.
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override {
        if (IID != IUISilk::InterfaceIID) return S_FALSE;
        Out = Ref<IInterface>(static_cast<IUISilk*>(&Silk));
        return S_OK;
    }
    TGUID IID() override { return GUID_NULL; }
    QString Caption() override { return u"刹车片图"_qs; }
    QString Hint() override { return {}; }
    QString TypeName() override { return u"附图"_qs; }
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return {}; }
    int ViewBy() override { return vkAnnexImage; }
    Variant Data() override { return Variant(Ref<IInterface>(static_cast<IViewElement*>(this))); }
    Ref<IAnnexConn> Get_AnnexConn() override { return Conn; }
    QString Get_AnnexName() override { return Name; }
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID&) override {
        // The item is added to the list the caller passes. Its text, with the "(&R)", is what the
        // menu test chooses it by, and each run is counted in MenuRuns.
        Items << TMenuMaker{u"刷新(&R)"_qs, [this](QObject*) { ++MenuRuns; }}.Build();
        return S_OK;
    }
};

// The rectangle of everything drawn on the page, played on an image at its resolution.
QRect InkBox(const TWmfPage& Page) {
    QImage image(Page.Picture->boundingRect().size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the scan below takes everything that is not white
    // for ink.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter canvas(&image);
        PlayPage(canvas, Page);
    }
    // Starts as a null rectangle, which a union ignores, so a blank page returns a null one. Inked
    // pixels at (3,4) and (10,6) would give left 3, top 4, width 8 and height 3.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) box |= QRect(x, y, 1, 1);
    return box;
}

// Googletest builds a new fixture for each test, so the store, the element and the page start
// fresh every time.
struct AnnexPageTest : ::testing::Test, TPageFixture {
    Ref<TFakeAnnexConn> Conn = MakeRef<TFakeAnnexConn>();
    Ref<TFakePicture> Element = MakeRef<TFakePicture>();
    TFrmViewPage_AnnexImage* Page = nullptr;

    void SetUp() override {
        Element->Conn = Conn;
        Page = Make<TFrmViewPage_AnnexImage>(vkAnnexImage);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use Page
        // without checking it.
        ASSERT_TRUE(Page);
        Host->show();
    }
    // Brings the page to a ware as navigation would: the name first, then the element, then its
    // data. Calling it again on the same page shows the next ware over the last one, which several
    // tests rely on.
    HRESULT Show(const QString& Name) {
        Element->Name = Name;
        Page->SetNavtiveElement(static_cast<IViewElement*>(Element.get()));
        return Page->LoadData(Element->Data(), nullptr);
    }
    QStringList FilesUnder(const QString& Folder) const {
        QStringList files;
        // Hidden files and subfolders are included, so a leftover temporary file would show up
        // too. The paths are relative to the folder and compare directly with stored names.
        QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) files << QDir(Folder).relativeFilePath(it.next());
        return files;
    }
};

TEST_F(AnnexPageTest, ShowsFromTheCacheAndFetchesAnewOnReload) {
    const QString name = u"{6B1C0E5A-1D2B-4C3D-9E8F-001122334455}.jpg"_qs;
    Conn->Files[name] = ImageBytes(FilledImage(40, 30), "JPEG");
    ASSERT_EQ(Show(name), S_OK);
    EXPECT_EQ(Page->Picture().Image.size(), QSize(40, 30));
    ASSERT_EQ(Show(name), S_OK);
    EXPECT_EQ(Conn->Fetched.size(), 1) << "the second showing reads the cache";
    Host->grab().save(ShotPath(u"annex-image-page.png"_qs));
    // One file under exactly the stored name, braces included, and nothing beside it.
    EXPECT_EQ(FilesUnder(Page->CacheFolder()), QStringList{name});

    // A new picture on the server under the same name shows only after a reload.
    Conn->Files[name] = ImageBytes(FilledImage(20, 10), "JPEG");
    // The store now holds 20 x 10, but the page must still show 40 x 30: a cached name is not
    // checked against the server.
    ASSERT_EQ(Show(name), S_OK);
    EXPECT_EQ(Page->Picture().Image.size(), QSize(40, 30));
    // Walks the connected views as a change of the element would; those that are no INativeViewer
    // are passed over.
    Element->Silk.DoForInUI([](IViewer* Viewer) {
        if (const Ref<INativeViewer> native = Supports<INativeViewer>(Viewer)) native->ReLoadNavtive();
    });
    EXPECT_EQ(Conn->Fetched.size(), 2);
    EXPECT_EQ(Page->Picture().Image.size(), QSize(20, 10));
    ASSERT_EQ(Show(name), S_OK);
    // Still two fetches: the reload replaced the cached file and did not merely go round it.
    EXPECT_EQ(Conn->Fetched.size(), 2);
    EXPECT_EQ(Page->Picture().Image.size(), QSize(20, 10)) << "the cache holds the fresh picture";
}

// A camera's photo above Qt's own limit for one image shows, read scaled down.
TEST_F(AnnexPageTest, ShowsACameraPhoto) {
    const QString name = u"{6B1C0E5A-1D2B-4C3D-9E8F-00112233AABB}.jpg"_qs;
    Conn->Files[name] = LargePhoto(9000, 6000);
    ASSERT_EQ(Show(name), S_OK);
    EXPECT_TRUE(Page->ErrorText().isEmpty()) << Page->ErrorText().toStdString();
    // Size tells the photo's own measure, while Image may hold fewer pixels.
    EXPECT_EQ(Page->Picture().Size, QSize(9000, 6000));
    EXPECT_FALSE(Page->Picture().Image.isNull());
    Host->grab().save(ShotPath(u"annex-image-camera.png"_qs));
}

TEST_F(AnnexPageTest, AFailedFetchLeavesNoCacheFile) {
    const QString name = u"{11111111-2222-3333-4444-555555555555}.bmp"_qs;
    Conn->Files[name] = ImageBytes(FilledImage(40, 30), "BMP");
    Conn->FailFetch = true;
    EXPECT_EQ(Show(name), E_FAIL);
    EXPECT_FALSE(Page->ErrorText().isEmpty());
    EXPECT_FALSE(Page->Picture().HasGraphic());
    // A file left here would be taken for the cached picture at the next showing, and the store
    // would not be asked again.
    EXPECT_EQ(FilesUnder(Page->CacheFolder()), QStringList());
    Conn->FailFetch = false;
    EXPECT_EQ(Show(name), S_OK);
    // The store counts the failed attempt as well: one failed and one successful fetch make two.
    EXPECT_EQ(Conn->Fetched.size(), 2);
    EXPECT_TRUE(Page->ErrorText().isEmpty());
    EXPECT_EQ(Page->Picture().Image.size(), QSize(40, 30));
}

TEST_F(AnnexPageTest, HostileNamesAndPicturesShowAnErrorAndWriteNothingOutside) {
    const QByteArray jpeg = ImageBytes(FilledImage(64, 64), "JPEG");
    const struct {
        const char* name;
        QString stored;
        QByteArray bytes;
        HRESULT result;
        // Tells where a row stops. Names with a path in them and the name without an extension
        // must end before the store is asked; the others fail or stay empty after the fetch.
        bool fetched;
    } rows[] = {
        {"parent folder", u"../x.jpg"_qs, jpeg, E_FAIL, false},
        {"sub folder", u"a/x.jpg"_qs, jpeg, E_FAIL, false},
        {"back slashes", u"..\\x.jpg"_qs, jpeg, E_FAIL, false},
        {"absolute", u"/tmp/x.jpg"_qs, jpeg, E_FAIL, false},
        {"no extension", u"picture"_qs, jpeg, S_FALSE, false},
        {"truncated JPEG", u"t.jpg"_qs, jpeg.left(jpeg.size() / 2), E_FAIL, true},
        {"PNG named JPEG", u"p.jpg"_qs, ImageBytes(FilledImage(8, 8), "PNG"), E_FAIL, true},
        {"extension without a class", u"q.png"_qs, ImageBytes(FilledImage(8, 8), "PNG"), S_OK, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Conn->Fetched.clear();
        // The store holds the refused names too, so a fetch would succeed, and the refusal has to
        // come from the page.
        Conn->Files[row.stored] = row.bytes;
        EXPECT_EQ(Show(row.stored), row.result);
        EXPECT_EQ(Conn->Fetched.size(), row.fetched ? 1 : 0);
        EXPECT_FALSE(Page->Picture().HasGraphic());
        // Only E_FAIL comes with an error text. S_FALSE for a name without an extension and S_OK
        // for an extension without a class leave the page empty and silent.
        EXPECT_EQ(Page->ErrorText().isEmpty(), row.result != E_FAIL);
    }
    // Nothing of the refused names reached the disk, in the cache or beside it.
    for (const QString& file : FilesUnder(Program.Dir.path()))
        EXPECT_FALSE(file.endsWith(u"x.jpg"_qs)) << file.toStdString();
    // The three are t.jpg, p.jpg and q.png: a fetched file stays in the cache even when no picture
    // could be made from it.
    EXPECT_EQ(FilesUnder(Page->CacheFolder()).size(), 3);
}

// A ware without a picture, shown after one with a picture: the page is empty, without an
// error and without a fetch, as for a stored name without an extension.
TEST_F(AnnexPageTest, AWareWithoutAPictureShowsAnEmptyPage) {
    Conn->Files[u"w.bmp"_qs] = ImageBytes(FilledImage(40, 30), "BMP");
    ASSERT_EQ(Show(u"w.bmp"_qs), S_OK);
    // Forgets the fetch of the first ware, so the check below counts just the second showing.
    Conn->Fetched.clear();
    EXPECT_EQ(Show(QString()), S_FALSE);
    EXPECT_TRUE(Page->ErrorText().isEmpty()) << Page->ErrorText().toStdString();
    EXPECT_FALSE(Page->Picture().HasGraphic());
    EXPECT_TRUE(Conn->Fetched.isEmpty());
    // Nothing is drawn on the viewer: every pixel is its background.
    const QImage shown = Page->ImgViewer->grab().toImage();
    // A null image has no pixels to count, so without this check the loop would find nothing and
    // pass.
    ASSERT_FALSE(shown.isNull());
    int inked = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            inked += shown.pixel(x, y) != shown.pixel(0, 0);
    EXPECT_EQ(inked, 0);
    Host->grab().save(ShotPath(u"annex-image-none.png"_qs));
}

TEST_F(AnnexPageTest, GifsAnimateAndCopyIsTheOnlyCommand) {
    Conn->Files[u"a.gif"_qs] = TwoFrameGif();
    ASSERT_EQ(Show(u"a.gif"_qs), S_OK);
    // Found among the page's children, so the movie is owned by the page and goes with it.
    auto* movie = Page->findChild<QMovie*>();
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->state(), QMovie::Running);
    // The print commands are off here, although the page can still be printed through ToWMF, as
    // the last test does.
    for (const TGUID& cmd : {CmdSelectAll, CmdPrint, CmdPrintPreview, CmdPageSetup, CmdPaste})
        EXPECT_FALSE(Page->QueryCmdEnabled(cmd));
    EXPECT_EQ(Page->ExecuteCmd(CmdCopy), S_OK);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(1, 1));
    // Running a command that is not enabled is no error; it reports S_FALSE.
    EXPECT_EQ(Page->ExecuteCmd(CmdPrint), S_FALSE);
}

TEST_F(AnnexPageTest, RightClickOpensTheElementsMenu) {
    Conn->Files[u"m.bmp"_qs] = ImageBytes(FilledImage(10, 10), "BMP");
    ASSERT_EQ(Show(u"m.bmp"_qs), S_OK);
    // Has to exist before the click, because the menu opens and is answered while the event is
    // being handled.
    TScriptedUIService ui;
    ui.ChooseMenuItem(u"刷新(&R)"_qs);
    const QPoint at(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, Page->ImgViewer->mapToGlobal(at));
    // sendEvent returns after the event has been handled, so the counts can be checked at once.
    QApplication::sendEvent(Page->ImgViewer, &event);
    EXPECT_EQ(Element->MenuRuns, 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Menu).size(), 1);
}

TEST_F(AnnexPageTest, PrintsOnePageTopLeftShrunkNeverEnlarged) {
    const struct {
        const char* name;
        QSize size;
    } rows[] = {{"small", {40, 30}}, {"large", {4000, 3000}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QString::fromLatin1(row.name) + u".bmp"_qs;
        Conn->Files[name] = ImageBytes(FilledImage(row.size.width(), row.size.height()), "BMP");
        ASSERT_EQ(Show(name), S_OK);
        // Makes sure the large picture, 12 million pixels, was not scaled down on reading;
        // otherwise the sizes below would measure the wrong thing.
        ASSERT_EQ(Page->Picture().Image.size(), row.size);
        TWmfPages pages;
        ASSERT_TRUE(Page->ToWMF(pages, nullptr));
        ASSERT_EQ(pages.size(), 1);
        int w = 0, h = 0;
        TPagePaper paper;
        // InnerRect also fills w and h with the page's size, which the drawer below needs.
        const QRect inner = paper.InnerRect(w, h);
        TWmfDrawer drawer;
        drawer.BeginPage(w, h);
        // This drawer serves only to ask how large the picture is at the drawer's resolution; its
        // page is thrown away.
        const QSize natural = drawer.PictureSize(Page->Picture().Image);
        drawer.EndPage();
        const QRect drawn = InkBox(pages[0]);
        EXPECT_EQ(drawn.topLeft(), inner.topLeft());
        EXPECT_TRUE(inner.contains(drawn)) << drawn.width() << "x" << drawn.height();
        // The measured sizes choose the case, not the row's name, so the test does not depend on
        // the resolution.
        if (natural.width() <= inner.width() && natural.height() <= inner.height()) {
            EXPECT_EQ(drawn.size(), natural);
        } else {
            // A shrunk picture must fill the inner area in one direction at least, less one unit
            // for rounding; smaller would be shrunk too far. The ratio 4:3 holds for 4000 x 3000.
            EXPECT_TRUE(drawn.width() >= inner.width() - 1 || drawn.height() >= inner.height() - 1);
            EXPECT_NEAR(double(drawn.width()) / drawn.height(), 4.0 / 3.0, 0.01);
        }
    }
    TPdfPrinterScope pdf;
    const std::unique_ptr<QPrinter> printer = NewPrinter();
    // The page still shows the large picture from the last row, so this prints the shrunk case as
    // one page.
    PrintPaperWMF(*printer, Page, nullptr);
    EXPECT_EQ(pdf.PageCount(1), 1);
    EXPECT_EQ(pdf.Info(1, u"Title"_qs), u"图形"_qs);
}

} // namespace
