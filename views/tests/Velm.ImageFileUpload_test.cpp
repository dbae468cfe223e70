// The picture upload dialog worked as a user works it: choosing a file, a size tab, OK, and
// what reaches the attachment store; the OK check on missing and hostile files and on a file
// beyond the store's cap.
#include "views/Velm.ImageFileUpload.Context.h"
#include "views/Velm.ImageFileUpload.Frm.h"

#include "core/UIService.h"
#include "core/tests/TestShots.h"
#include "core/velm.Editor.h"
#include "views/tests/TestAnnex.h"
#include "views/tests/TestPages.h"

#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The tighter side decides and fractions are cut off: on tab 3, 801 x 10 shrinks to 800 wide and
// 10 x 800 / 801 = 9.98 high, which gives 9. A picture that already fits keeps its size, as 600 x
// 400 and 800 x 600 do.
TEST(ImageFileUpload, FitKeepsTheRatioAndNeverEnlarges) {
    const struct {
        QSize size;
        int tab;
        QSize fitted;
    } rows[] = {{{4000, 3000}, 2, {1024, 768}}, {{4000, 3000}, 1, {1365, 1024}}, {{3000, 4000}, 2, {576, 768}},
                {{600, 400}, 3, {600, 400}},    {{800, 600}, 3, {800, 600}},     {{801, 10}, 3, {800, 9}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tab);
        EXPECT_EQ(TFrmImageFileUpload::FitSize(row.size, TFrmImageFileUpload::TabLimit(row.tab)), row.fitted);
    }
}

// Ui works the dialog in the user's place, Files holds the pictures to choose from and Conn stands
// for the store, keeping what it was sent for the checks. Conn lives as long as the test, so the
// uploads of several contexts add up in it.
struct UploadTest : ::testing::Test, TPageFixture {
    QTemporaryDir Files;
    Ref<TFakeAnnexConn> Conn = MakeRef<TFakeAnnexConn>();
    TScriptedUIService Ui;

    // The local QFile closes on return, which writes out the bytes before the caller uses the
    // path.
    QString Write(const QString& Name, const QByteArray& Bytes) {
        QFile file(Files.filePath(Name));
        file.open(QIODevice::WriteOnly);
        file.write(Bytes);
        return file.fileName();
    }
    // Runs the dialog: the file chosen through "选择(&S)...", the tab clicked, OK pressed;
    // Check sees the frame before OK. Answers whether the dialog ended with OK.
    bool Upload(const Ref<TImageFileUploadContext>& Context, const QString& File, int Tab,
                const std::function<void(TFrmImageFileUpload&)>& Check = {}) {
        // DoTask below runs the dialog to its end, so the answer has to be set first. It may
        // capture by reference because it runs before Upload returns.
        Ui.AnswerDialog([&](QDialog& d) {
            TFrmImageFileUpload& frm = *Context->Frm();
            // Replaces the file dialog: the click on BSelect gets the path at once and no window
            // waits for a user.
            frm.OpenPictureDialog = [File](const QString&) { return File; };
            QTest::mouseClick(d.findChild<QPushButton*>(u"BSelect"_qs), Qt::LeftButton);
            QTabBar* tabs = d.findChild<QTabBar*>(u"TabControl1"_qs);
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(Tab).center());
            EXPECT_EQ(tabs->currentIndex(), Tab);
            // Comes after the tab click, so that Check sees the size information for that tab.
            if (Check) Check(frm);
            QTest::mouseClick(d.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton);
        });
        return TEditEngine::DoTask(Context);
    }
};

// A braced GUID in capitals, a dot and the extension, which the tests read as captured(1).
const QRegularExpression GuidName(u"^\\{[0-9A-F-]{36}\\}\\.(\\w+)$"_qs);

TEST_F(UploadTest, ALargePhotoGoesUpShrunkAsJpeg) {
    const QString file = Write(u"photo.jpg"_qs, ImageBytes(FilledImage(4000, 3000, Qt::blue), "JPEG"));
    const Ref<TImageFileUploadContext> context = MakeRef<TImageFileUploadContext>(Conn);
    ASSERT_TRUE(Upload(context, file, 2, [](TFrmImageFileUpload& frm) {
        EXPECT_EQ(frm.EFileName->text(), u"photo.jpg"_qs);
        EXPECT_TRUE(frm.EImageInfo->text().startsWith(u"容量:"_qs));
        EXPECT_TRUE(frm.EImageInfo->text().endsWith(u"KB,长:4000 宽:3000 "_qs)) << frm.EImageInfo->text().toStdString();
        EXPECT_TRUE(frm.LCompressInfo->text().startsWith(u"压缩容量:"_qs));
        EXPECT_TRUE(frm.LCompressInfo->text().endsWith(u",长:1024 宽:768 "_qs));
        frm.window()->grab().save(ShotPath(u"image-upload.png"_qs));
    }));
    ASSERT_EQ(Conn->Uploaded.size(), 1);
    const QRegularExpressionMatch name = GuidName.match(context->ImageURL);
    ASSERT_TRUE(name.hasMatch()) << context->ImageURL.toStdString();
    EXPECT_EQ(name.captured(1), u"jpg"_qs);
    QImage up;
    ASSERT_TRUE(up.loadFromData(Conn->Files[context->ImageURL], "JPEG"));
    EXPECT_EQ(up.size(), QSize(1024, 768));
}

// A camera's photo above Qt's own limit for one image: the preview and its size show, the
// original tab sends the file as it is and a size tab sends it shrunk.
TEST_F(UploadTest, ACameraPhotoShowsAndGoesUp) {
    // At 8000 x 6000 the picture has 48 million pixels, 192 million bytes once decoded at four
    // bytes each.
    const QString file = Write(u"camera.jpg"_qs, LargePhoto(8000, 6000));
    const struct {
        int tab;
        QSize sent;
    } rows[] = {{0, {8000, 6000}}, {1, {1365, 1024}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tab);
        const Ref<TImageFileUploadContext> context = MakeRef<TImageFileUploadContext>(Conn);
        ASSERT_TRUE(Upload(context, file, row.tab, [&](TFrmImageFileUpload& frm) {
            EXPECT_TRUE(frm.EImageInfo->text().endsWith(u",长:8000 宽:6000 "_qs)) << frm.EImageInfo->text().toStdString();
            const QPixmap preview = frm.Image1->pixmap();
            // A failed ASSERT leaves just this lambda; Upload still goes on to press OK.
            ASSERT_FALSE(preview.isNull());
            EXPECT_LE(preview.width(), frm.Image1->width());
            if (row.tab == 0) frm.window()->grab().save(ShotPath(u"image-upload-camera.png"_qs));
        }));
        QBuffer sent(&Conn->Files[context->ImageURL]);
        sent.open(QIODevice::ReadOnly);
        if (row.tab == 0) {
            // LargePhoto has to give the same bytes on each call, as the picture is built afresh
            // for this comparison.
            EXPECT_EQ(sent.data(), LargePhoto(8000, 6000));
        }
        // The reader takes the size from the picture's header, so the large one need not be
        // decoded for this check.
        EXPECT_EQ(QImageReader(&sent).size(), row.sent);
    }
}

TEST_F(UploadTest, APictureInsideTheLimitGoesUpUnchangedWithItsExtension) {
    const struct {
        const char* name;
        QString file;
        QSize size;
        int tab;
        // info is how LCompressInfo has to begin, empty where it must show nothing. ext also tells
        // what went up: bmp for the file's own bytes, jpg for a shrunk copy.
        QString info, ext;
    } rows[] = {
        {"inside the limit", u"small.bmp"_qs, {600, 400}, 3, u"无压缩"_qs, u"bmp"_qs},
        {"original tab", u"big.bmp"_qs, {2000, 1500}, 0, QString(), u"bmp"_qs},
        {"bitmap shrunk", u"big2.bmp"_qs, {2000, 1500}, 4, u"压缩"_qs, u"jpg"_qs},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray bytes = ImageBytes(FilledImage(row.size.width(), row.size.height()), "BMP");
        const QString file = Write(row.file, bytes);
        const Ref<TImageFileUploadContext> context = MakeRef<TImageFileUploadContext>(Conn);
        ASSERT_TRUE(Upload(context, file, row.tab, [&](TFrmImageFileUpload& frm) {
            EXPECT_TRUE(frm.LCompressInfo->text().startsWith(row.info));
            // An empty prefix fits any text, so the check above proves nothing for the original
            // tab; this one does.
            EXPECT_EQ(frm.LCompressInfo->text().isEmpty(), row.info.isEmpty());
        }));
        const QRegularExpressionMatch name = GuidName.match(context->ImageURL);
        ASSERT_TRUE(name.hasMatch());
        EXPECT_EQ(name.captured(1), row.ext);
        if (row.ext == u"bmp"_qs) {
            EXPECT_EQ(Conn->Files[context->ImageURL], bytes);
        }
    }
}

TEST_F(UploadTest, OkRefusesMissingAndHostileFilesAndAFailedUploadKeepsTheDialog) {
    const QByteArray jpeg = ImageBytes(FilledImage(200, 100), "JPEG");
    // Each file fails in its own way. The half JPEG still has its beginning, so a look at the
    // first bytes is not enough to refuse it; the bitmap header claims 30000 x 30000, which is 900
    // million pixels; and the last is a whole JPEG whose content does not match its extension.
    const struct {
        const char* name;
        QString file;
        QString text;
    } rows[] = {
        {"missing", Files.filePath(u"none.jpg"_qs), u"文件不存在"_qs},
        {"PNG", Write(u"a.png"_qs, ImageBytes(FilledImage(20, 20), "PNG")), u"文件不是图形文件"_qs},
        {"truncated JPEG", Write(u"t.jpg"_qs, jpeg.left(jpeg.size() / 2)), u"文件不是图形文件"_qs},
        {"huge header", Write(u"h.bmp"_qs, BitmapHeader(30000, 30000)), u"文件不是图形文件"_qs},
        {"JPEG named bitmap", Write(u"j.bmp"_qs, jpeg), u"文件不是图形文件"_qs},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Ref<TImageFileUploadContext> context = MakeRef<TImageFileUploadContext>(Conn);
        // Ui collects the balloons of the whole test, so each row counts from what the earlier
        // ones left.
        const int before = Ui.ShownOf(TUIKind::Balloon).size();
        EXPECT_FALSE(Upload(context, row.file, 0));
        const auto balloons = Ui.ShownOf(TUIKind::Balloon);
        ASSERT_EQ(balloons.size(), before + 1);
        EXPECT_EQ(balloons.last().Caption, u"无效文件名"_qs);
        EXPECT_EQ(balloons.last().Text, row.text);
    }
    // Holds for all five rows together: the check on OK comes before anything is sent to the
    // store.
    EXPECT_TRUE(Conn->Uploaded.isEmpty());

    Conn->FailUpload = true;
    const Ref<TImageFileUploadContext> context = MakeRef<TImageFileUploadContext>(Conn);
    EXPECT_FALSE(Upload(context, Write(u"ok.jpg"_qs, jpeg), 0));
    // The store notes the attempt although it fails; the empty ImageURL is what tells the caller
    // that there is no picture.
    EXPECT_EQ(Conn->Uploaded.size(), 1);
    EXPECT_TRUE(context->ImageURL.isEmpty());
}

TEST_F(UploadTest, AFileBeyondTheStoresCapIsRefusedBeforeItGoesUpAndGoesUpShrunk) {
    const QByteArray photo = LargePhoto(4000, 3000);
    const QString file = Write(u"photo.jpg"_qs, photo);
    // One byte under the photo's size, the narrowest case of a file that is too large.
    Conn->MaxUpload = photo.size() - 1;
    const Ref<TImageFileUploadContext> context = MakeRef<TImageFileUploadContext>(Conn);
    // Still -1 at the end, it would show that the dialog was never worked; the count taken after
    // the first OK is checked once the dialog has closed.
    int balloons = -1;
    // Upload presses OK once, but here one dialog needs it twice, so the steps are written out. No
    // tab is clicked before the first OK, which therefore works with the tab the dialog starts on.
    Ui.AnswerDialog([&](QDialog& d) {
        TFrmImageFileUpload& frm = *context->Frm();
        frm.OpenPictureDialog = [file](const QString&) { return file; };
        QTest::mouseClick(d.findChild<QPushButton*>(u"BSelect"_qs), Qt::LeftButton);
        QTest::mouseClick(d.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton);
        // Refused: the dialog stays, nothing went up; the user picks a size and tries again.
        balloons = int(Ui.ShownOf(TUIKind::Balloon).size());
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(Conn->Uploaded.isEmpty());
        d.grab().save(ShotPath(u"image-upload-too-big.png"_qs));
        QTabBar* tabs = d.findChild<QTabBar*>(u"TabControl1"_qs);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
        QTest::mouseClick(d.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton);
    });
    ASSERT_TRUE(TEditEngine::DoTask(context));
    ASSERT_EQ(balloons, 1);
    const auto shown = Ui.ShownOf(TUIKind::Balloon);
    // Still the one balloon from the first OK: the second, with the picture shrunk, raised no
    // other.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().Caption, u"文件太大"_qs);
    EXPECT_TRUE(shown.first().Text.startsWith(u"要上传的图形有 "_qs)) << shown.first().Text.toStdString();
    EXPECT_TRUE(shown.first().Text.contains(u"服务器只接受"_qs));
    ASSERT_EQ(Conn->Uploaded.size(), 1);
    EXPECT_LE(Conn->Files[context->ImageURL].size(), Conn->MaxUpload);
    QBuffer sent(&Conn->Files[context->ImageURL]);
    sent.open(QIODevice::ReadOnly);
    EXPECT_EQ(QImageReader(&sent).size(), QSize(1024, 768));
}

} // namespace
