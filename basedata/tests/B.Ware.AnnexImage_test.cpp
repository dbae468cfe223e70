// The ware's picture on a book with an attachment store: its row value, its bar and the
// "图" links, the upload from the page's menu and the refresh, both reaching the page.
#include "basedata/B.Ware.AnnexImage.h"

#include "basedata/tests/TestWareBook.h"
#include "bookserver/tests/BookdProcess.h"
#include "bookserver/tests/StalledServer.h"
#include "accountbook/vl.UncInfoBuilder.JLD.h"
#include "core/EMBMD5.h"
#include "core/KvProgConst.h"
#include "core/tests/TestShots.h"
#include "core/velm.Silk.h"
#include "views/Velm.ImageFileUpload.Frm.h"
#include "views/Velm.ViewPage.AnnexImage.Frm.h"
#include "views/Velm.ViewPage.Factory.h"
#include "views/tests/TestAnnex.h"
#include "views/tests/TestViews.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QScopeGuard>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest/QTest>

using namespace kv;
using namespace kv::test;

namespace {

// The book's connection with an attachment store, as a hosted book's has.
class THostedBookConn : public TBookConn, public virtual IAnnexConn {
public:
    using TBookConn::TBookConn;
    // The tests reach into this fake directly: they seed Files by name, set FailUpload to make an
    // upload fail, and read Fetched to see which names were downloaded and in what order.
    Ref<TFakeAnnexConn> Store = MakeRef<TFakeAnnexConn>();
    // The attachment calls go on to Store unchanged, so what a test sets on the fake is what the
    // page and the upload dialog meet through the book's connection.
    HRESULT UploadAnnex(QIODevice& Stream, const QString& FileName, IProgressTaskCallback* Callback) override {
        return Store->UploadAnnex(Stream, FileName, Callback);
    }
    HRESULT DownloadAnnex(QIODevice& Target, const QString& FileName, IProgressTaskCallback* Callback) override {
        return Store->DownloadAnnex(Target, FileName, Callback);
    }
    int64_t MaxUploadBytes() override { return Store->MaxUploadBytes(); }
};

// A test starts on the plain local book and turns it into a hosted one by giving Book another
// connection. The upload runs synchronously through the page's context menu, so a test can check
// the page, the element and the row as soon as UploadFromPage returns.
class WareAnnexImageTest : public TWareTestBase {
protected:
    // Opened on the same book file as the base's own connection, so a ware added before GoHosted
    // is still there after the switch.
    Ref<THostedBookConn> Hosted = MakeRef<THostedBookConn>(File.FileName);
    Ref<TRecordingWindow> Window = MakeRef<TRecordingWindow>();
    std::unique_ptr<QWidget> Host = std::make_unique<QWidget>();
    TScriptedUIService Ui;

    void SetUp() override {
        // The maker reads Book when it is called, not when it is set. It captures the fixture,
        // which is why TearDown must clear it: the makers outlive the test, and a later call would
        // reach a destroyed object.
        WarePageMakers().Picture = [this](IWareElement* Ware) { return TWareAnnexImage::Build(Book.get(), Ware); };
    }
    void TearDown() override { WarePageMakers() = {}; }
    void GoHosted() { Book->Init_DataConn(Hosted.get(), nullptr); }
    // Reads the column from the database and not from the element, so a test can tell a name that
    // was really written from one only held in memory.
    QString ImgURL(const TGUID& Ware) {
        return Hosted->Value(Format(u"select ImgURL from EWare where IID=%s;", {G(Ware)})).ToString();
    }
    // A 4000 x 3000 photo written into Dir; its path.
    static QString WritePhoto(const QTemporaryDir& Dir) {
        const QString photo = Dir.filePath(u"photo.jpg"_qs);
        // The file closes as the function returns, so the photo is complete on disk before the
        // caller hands its path to the dialog.
        QFile out(photo);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(ImageBytes(FilledImage(4000, 3000, Qt::blue), "JPEG"));
        return photo;
    }
    // The page's "上传图片(&U)" with the upload dialog answered as the user does: the photo
    // chosen, the size tab (the third unless told), OK.
    void UploadFromPage(TFrmViewPage_AnnexImage* Page, const QString& Photo, int Tab = 2) {
        // The answer is queued before the menu is opened, because the dialog runs inside the right
        // click below. The captured references stay valid for the same reason: the callback is run
        // before this function returns.
        Ui.AnswerDialog([&](QDialog& d) {
            auto* frm = dynamic_cast<TFrmImageFileUpload*>(d.findChild<QWidget*>(u"FrmImageFileUpload"_qs));
            // A failed ASSERT leaves only this callback, not the test; the checks after the upload
            // still run.
            ASSERT_TRUE(frm);
            // Stands in for the system's file chooser, which a test could not answer. Photo is
            // captured by value because the frame keeps the function.
            frm->OpenPictureDialog = [Photo](const QString&) { return Photo; };
            QTest::mouseClick(d.findChild<QPushButton*>(u"BSelect"_qs), Qt::LeftButton);
            QTabBar* tabs = d.findChild<QTabBar*>(u"TabControl1"_qs);
            // Tab counts from 0, so the default 2 is the third tab and 0 the first. The click
            // lands on the tab itself, so the frame reacts as it does to a user.
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(Tab).center());
            QTest::mouseClick(d.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton);
        });
        RightClickChoose(Page, u"上传图片(&U)"_qs);
    }
    // The picture page showing the element, as the main window shows it.
    TFrmViewPage_AnnexImage* ShowOnPage(const Ref<IInterface>& Element) {
        const Ref<IViewPage> page = MakeRef<TViewPageFactory>()->CreateViewPage(Host.get(), Window.get(), vkAnnexImage);
        page->DockTo(Host.get());
        Host->resize(500, 400);
        Host->show();
        const Ref<IViewElement> view = Supports<IViewElement>(Element);
        // The element reads its row first; without this the page would be given data from before
        // the picture's name was known.
        view->GetSynchronizationAble()->Synchronization(0, nullptr);
        page->SetNavtiveElement(Element.get());
        page->LoadData(view->Data(), nullptr);
        // The pointer holds no reference and is null if the factory made another kind of page, so
        // check it before use and keep it within the test, while Host exists.
        return dynamic_cast<TFrmViewPage_AnnexImage*>(page.get());
    }
    void RightClickChoose(TFrmViewPage_AnnexImage* Page, const QString& Item) {
        // The choice must be queued first: sendEvent returns only after the menu, and whatever
        // dialog the chosen item opened, has finished.
        Ui.ChooseMenuItem(Item);
        const QPoint at(10, 10);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, Page->ImgViewer->mapToGlobal(at));
        QApplication::sendEvent(Page->ImgViewer, &event);
    }
};

QStringList BarOf(IViewElement2* Element) {
    const Ref<IInterfaceList> links = MakeRef<TInterfaceList>();
    // EXPECT and not ASSERT, since ASSERT needs a function returning void.
    EXPECT_EQ(Element->Init_NavBars(links.get()), 1);
    QStringList captions;
    for (int i = 0; i < links->Count(); ++i) captions << Supports<IElement>(links->Get(i))->Caption();
    return captions;
}

TEST_F(WareAnnexImageTest, PictureLinksOnlyOnABookWithAnAttachmentStore) {
    const Ref<TAdvWareElement> ware = AddWare(u"W-1"_qs, u"水泵"_qs);
    EXPECT_FALSE(BarOf(ware.get()).contains(u"图"_qs)) << "a local book keeps no pictures";
    GoHosted();
    // Only the first two links are compared, because a ware's own bar may go on with others; the
    // picture's bar below must be exactly these two.
    EXPECT_EQ(BarOf(ware.get()).mid(0, 2), (QStringList{u"水泵"_qs, u"图"_qs}));

    const Ref<IInterface> picture = WarePageMakers().Picture(ware.get());
    const Ref<IViewElement2> view = Supports<IViewElement2>(picture);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Caption(), ware->Caption() + u"图"_qs);
    EXPECT_EQ(view->TypeName(), u"附图"_qs);
    EXPECT_EQ(view->ViewBy(), vkAnnexImage);
    EXPECT_EQ(view->IID(), ware->IID());
    EXPECT_EQ(BarOf(view.get()), (QStringList{ware->Caption(), u"图"_qs}));
}

TEST_F(WareAnnexImageTest, UploadWritesTheNameAndThePageShowsTheShrunkPicture) {
    GoHosted();
    const Ref<TAdvWareElement> ware = AddWare(u"W-2"_qs, u"刹车片"_qs);
    Run(Format(u"update EWare set ImgURL='old.bmp' where IID=%s;", {G(ware->IID())}));
    // The key must equal ImgURL, as the page asks the store by that name. The odd size 30 x 20
    // tells the old picture from an uploaded one.
    Hosted->Store->Files[u"old.bmp"_qs] = ImageBytes(FilledImage(30, 20), "BMP");
    const Ref<IInterface> picture = WarePageMakers().Picture(ware.get());
    TFrmViewPage_AnnexImage* page = ShowOnPage(picture);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Picture().Image.size(), QSize(30, 20));

    QTemporaryDir dir;
    const QString photo = WritePhoto(dir);
    // The failing upload comes first, while the row still holds old.bmp, so a name or picture
    // changed by mistake would show.
    auto upload = [&](bool Fails) {
        Hosted->Store->FailUpload = Fails;
        UploadFromPage(page, photo);
    };
    upload(true);
    EXPECT_EQ(ImgURL(ware->IID()), u"old.bmp"_qs) << "a failed upload keeps the old picture";
    EXPECT_EQ(Supports<IAnnexImage>(picture)->Get_AnnexName(), u"old.bmp"_qs);

    upload(false);
    const QString name = ImgURL(ware->IID());
    // The user's file name photo.jpg is not kept: the stored name is a new one that opens with a
    // brace.
    EXPECT_TRUE(name.endsWith(u".jpg"_qs) && name.startsWith(u"{"_qs)) << name.toStdString();
    EXPECT_EQ(Supports<IAnnexImage>(picture)->Get_AnnexName(), name);
    // 4000 x 3000 divided by 3.90625 gives 1024 x 768, so the proportions are kept.
    EXPECT_EQ(page->Picture().Image.size(), QSize(1024, 768)) << "the page reloads after the upload";
}

// Another user deletes the ware while the page shows its picture: the upload's write changes no
// row, the box says so, and the page reads the row again and shows no picture.
TEST_F(WareAnnexImageTest, AnUploadForAWareDeletedMeanwhileSaysSoAndReadsItAgain) {
    GoHosted();
    const Ref<TAdvWareElement> ware = AddWare(u"W-4"_qs, u"雨刮器"_qs);
    Run(Format(u"update EWare set ImgURL='old.bmp' where IID=%s;", {G(ware->IID())}));
    Hosted->Store->Files[u"old.bmp"_qs] = ImageBytes(FilledImage(30, 20), "BMP");
    const Ref<IInterface> picture = WarePageMakers().Picture(ware.get());
    TFrmViewPage_AnnexImage* page = ShowOnPage(picture);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->Picture().Image.size(), QSize(30, 20));

    // Deleted only after the page has loaded, so the element still holds old.bmp when the upload
    // starts.
    Run(Format(u"delete from EWare where IID=%s;", {G(ware->IID())}));
    QTemporaryDir dir;
    UploadFromPage(page, WritePhoto(dir));
    // Nothing left over means that both the menu choice and the dialog's answer were used, so the
    // error came after OK and not before the dialog opened.
    EXPECT_EQ(Ui.Unused(), 0);
    const auto errors = Ui.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].Caption, u"上传图片中断"_qs);
    EXPECT_EQ(errors[0].Text, ware->Caption() + u"在此期间已被更改或删除,上传图片未完成,已重新读取"_qs);
    EXPECT_TRUE(Supports<IAnnexImage>(picture)->Get_AnnexName().isEmpty());
    EXPECT_TRUE(page->Picture().Image.isNull()) << "the page shows the row as it is now";
}

TEST_F(WareAnnexImageTest, RefreshReadsTheRowAgainAndThePageFetchesAnew) {
    GoHosted();
    const Ref<TAdvWareElement> ware = AddWare(u"W-3"_qs, u"滤清器"_qs);
    Run(Format(u"update EWare set ImgURL='a.bmp' where IID=%s;", {G(ware->IID())}));
    Hosted->Store->Files[u"a.bmp"_qs] = ImageBytes(FilledImage(10, 10), "BMP");
    Hosted->Store->Files[u"b.bmp"_qs] = ImageBytes(FilledImage(12, 12), "BMP");
    const Ref<IInterface> picture = WarePageMakers().Picture(ware.get());
    TFrmViewPage_AnnexImage* page = ShowOnPage(picture);
    EXPECT_EQ(Hosted->Store->Fetched, QStringList{u"a.bmp"_qs});

    RightClickChoose(page, u"刷新(&R)"_qs);
    // The name is unchanged, yet it is fetched a second time: a refresh does not settle for the
    // copy already held.
    EXPECT_EQ(Hosted->Store->Fetched, (QStringList{u"a.bmp"_qs, u"a.bmp"_qs})) << "a refresh fetches anew";

    // Another user gave the ware a new picture.
    Run(Format(u"update EWare set ImgURL='b.bmp' where IID=%s;", {G(ware->IID())}));
    RightClickChoose(page, u"刷新(&R)"_qs);
    EXPECT_EQ(Hosted->Store->Fetched.last(), u"b.bmp"_qs);
    EXPECT_EQ(page->Picture().Image.size(), QSize(12, 12));
}

} // namespace

#ifdef ZEZER_BOOKD // where the target names the server program
namespace {

// The test's book served by zezer-bookd on a loopback port; the server goes with the scope
// however the test ends.
struct TServedBookScope : TBookdProcess {
    // Folder is the one holding the test's book file, so the server and the fixture work on the
    // same book.
    explicit TServedBookScope(const QString& Folder, const QStringList& Options = {})
        : TBookdProcess(QStringLiteral(ZEZER_BOOKD), Folder, 0, Options) {}
    // The administrator's data connection to the book "账套", as the driver opens it.
    Ref<ISqlDataConn> Connect() const {
        const QString unc = u"JLD:127.0.0.1,%1|账套"_qs.arg(Port);
        TJLDUncInfoBuilder builder{KvProgConst().Program_Name, unc, QString(), u"127.0.0.1"_qs,
                                   QString::number(Port), u"账套"_qs};
        Ref<IAccountBookInfoElement> info;
        builder.TryToInfoElement(nullptr, info);
        // Each failed step gives an empty reference, which the callers catch with ASSERT_TRUE
        // before the book uses it.
        if (!info) return {};
        QString session;
        const QString digest = MD5Str(QString());
        if (!info->TryOpenSession(u"Administrator"_qs, digest, session)) return {};
        Ref<ISqlDataConn> conn;
        // The session must be open first, since the connection is made from it, with the same user
        // and digest.
        Supports<ISqlAccountBookInfoElement>(info)->CreateSqlDataConn(session, u"Administrator"_qs, conn, digest);
        return conn;
    }
};

TEST_F(WareAnnexImageTest, AServedBookShowsAnUploadedPhotoThenFromTheCacheWithoutAFetch) {
    TServedBookScope served(QFileInfo(File.FileName).path());
    ASSERT_GT(served.Port, 0) << served.Server.Output().toStdString();
    const Ref<ISqlDataConn> hosted = served.Connect();
    ASSERT_TRUE(hosted);
    ASSERT_TRUE(Supports<IAnnexConn>(hosted));
    Book->Init_DataConn(hosted.get(), nullptr);
    const Ref<TAdvWareElement> ware = AddWare(u"W-9"_qs, u"大灯"_qs);

    // The ware's "图" opens the picture page, empty yet.
    const int at = BarOf(ware.get()).indexOf(u"图"_qs);
    // indexOf gives -1 when the link is missing, which would then be used as an index into the
    // bar.
    ASSERT_GE(at, 0);
    const Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
    ware->Init_NavBars(bar.get());
    // The page is reached through the link's own element and not through the maker, so the link is
    // tested too.
    const Ref<IInterface> picture = Supports<IShortCutElement>(bar->Get(at))->QueryLinkElement();
    TFrmViewPage_AnnexImage* page = ShowOnPage(picture);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->Picture().HasGraphic());

    QTemporaryDir dir;
    const QString photo = WritePhoto(dir);
    UploadFromPage(page, photo);
    const QString name = Supports<IAnnexImage>(picture)->Get_AnnexName();
    ASSERT_TRUE(name.endsWith(u".jpg"_qs)) << name.toStdString();
    EXPECT_EQ(page->Picture().Image.size(), QSize(1024, 768));
    EXPECT_TRUE(QFileInfo::exists(QDir(page->CacheFolder()).filePath(name)));

    // Shown again: from "AnnexBuff", even with the server gone.
    served.Server.Terminate();
    // Without waiting for the exit, a server still closing down could answer, and the picture
    // would not prove that the cache was used.
    ASSERT_TRUE(served.Server.WaitForFinished(60000));
    const Ref<IInterface> again = TWareAnnexImage::Build(Book.get(), ware.get());
    page->SetNavtiveElement(again.get());
    // Set by hand because reading the row would need the server that has just gone; the name is
    // what finds the cached file.
    dynamic_cast<TWareAnnexImage*>(Supports<IViewElement>(again).get())->FImgURL = name;
    EXPECT_EQ(page->LoadData(Supports<IViewElement>(again)->Data(), nullptr), S_OK);
    EXPECT_EQ(page->Picture().Image.size(), QSize(1024, 768));
}

// The server refuses the picture (the book's attachments would pass their total): the upload
// dialog says the server's reason, and the ware keeps no picture.
TEST_F(WareAnnexImageTest, AnUploadTheServerRefusesSaysTheServersReason) {
    TServedBookScope served(QFileInfo(File.FileName).path(), {u"--max-annex-mb"_qs, u"1"_qs});
    ASSERT_GT(served.Port, 0) << served.Server.Output().toStdString();
    const Ref<ISqlDataConn> hosted = served.Connect();
    ASSERT_TRUE(hosted);
    Book->Init_DataConn(hosted.get(), nullptr);
    const Ref<TAdvWareElement> ware = AddWare(u"W-8"_qs, u"尾灯"_qs);
    const Ref<IInterface> picture = WarePageMakers().Picture(ware.get());
    TFrmViewPage_AnnexImage* page = ShowOnPage(picture);
    ASSERT_TRUE(page);

    // A bitmap of 3 MB, sent as it is.
    QTemporaryDir dir;
    const QString photo = dir.filePath(u"photo.bmp"_qs);
    {
        // The inner block closes the file, so its last bytes are written before the dialog reads
        // it.
        QFile out(photo);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(ImageBytes(FilledImage(1000, 1000, Qt::red), "BMP"));
    }
    // Tab 0 keeps the bitmap unshrunk: 1000 x 1000 pixels at 3 bytes is about 3 MB, over the 1 MB
    // total. The default tab would shrink it and could slip under the limit.
    UploadFromPage(page, photo, 0);
    const auto errors = Ui.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].Text, u"图片未能上传到服务器\n原因: 本帐套的附件将超过服务器允许的总量1.0 MB"_qs);
    EXPECT_TRUE(errors[0].Details.isEmpty()) << errors[0].Details.toStdString();
    // The scripted service only records a message, so a real box is built from the recorded text
    // for the screenshot.
    QMessageBox box(QMessageBox::Critical, errors[0].Caption, errors[0].Text, QMessageBox::Ok);
    box.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.grab().save(ShotPath(u"upload-refused.png"_qs));
    EXPECT_TRUE(Supports<IAnnexImage>(picture)->Get_AnnexName().isEmpty());
}

// The server stalls as the user presses OK: the upload's own session is not opened within the
// connect limit, and the box says in Chinese which server did not answer, whatever the link's
// other calls ended with meanwhile; the wire's English only in its details.
TEST_F(WareAnnexImageTest, AnUploadToAStalledServerSaysInChineseWhichServerDidNotAnswer) {
    TServedBookScope served(QFileInfo(File.FileName).path());
    ASSERT_GT(served.Port, 0) << served.Server.Output().toStdString();
    const Ref<ISqlDataConn> hosted = served.Connect();
    ASSERT_TRUE(hosted);
    Book->Init_DataConn(hosted.get(), nullptr);
    const Ref<TAdvWareElement> ware = AddWare(u"W-7"_qs, u"雾灯"_qs);
    const Ref<IInterface> picture = WarePageMakers().Picture(ware.get());
    TFrmViewPage_AnnexImage* page = ShowOnPage(picture);
    ASSERT_TRUE(page);
    QTemporaryDir dir;
    const QString photo = WritePhoto(dir);
    // A new link's wait for the server ends soon.
    const int connectMs = TDbxTimeouts::ConnectMs.exchange(3000);
    const auto restore = qScopeGuard([&] { TDbxTimeouts::ConnectMs = connectMs; });
    TStallGuard stall(served.Server);
    Ui.AnswerDialog([&](QDialog& d) {
        auto* frm = dynamic_cast<TFrmImageFileUpload*>(d.findChild<QWidget*>(u"FrmImageFileUpload"_qs));
        ASSERT_TRUE(frm);
        frm->OpenPictureDialog = [photo](const QString&) { return photo; };
        QTest::mouseClick(d.findChild<QPushButton*>(u"BSelect"_qs), Qt::LeftButton);
        // The stall begins after the photo is chosen and just before OK, so the page and the
        // dialog open normally and the upload is what meets the silent server.
        stall.Stall();
        QTest::mouseClick(d.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton);
    });
    RightClickChoose(page, u"上传图片(&U)"_qs);
    stall.Go();
    const auto errors = Ui.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].Caption, u"上传图片"_qs);
    // The text names host and port, so a user with several servers can tell which one was silent.
    EXPECT_EQ(errors[0].Text, u"图片未能上传到服务器\n原因: 帐套服务器 127.0.0.1,%1 没有应答"_qs.arg(served.Port));
    EXPECT_TRUE(errors[0].Details.startsWith(u"详情: UploadAnnex: "_qs)) << errors[0].Details.toStdString();
    QMessageBox box(QMessageBox::Critical, errors[0].Caption, errors[0].Text, QMessageBox::Ok);
    box.setDetailedText(errors[0].Details);
    box.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.grab().save(ShotPath(u"upload-stalled.png"_qs));
    EXPECT_TRUE(Supports<IAnnexImage>(picture)->Get_AnnexName().isEmpty());
}

} // namespace
#endif
