// The picture helper: the class table, the stored Base64 text and what decoding refuses.
#include "views/Velm.Picture.Helper.h"

#include "core/tests/TestApp.h"
#include "views/tests/TestAnnex.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

// Checks the picture helper through its free functions and TPicture values, with no page around
// them. Pictures are built in memory and go in through an open QBuffer and an extension, or as
// Base64 text and a class name. What comes out is compared by class name, stored bytes, decoded
// image and size. A kind of file without a class makes the load return false and keep the old
// picture, while contents that do not fit their class raise EInvalidGraphic and empty it. The
// tests that decode or use the clipboard call TestApp() first.
TEST(PictureHelper, ClassTableByExtensionAndName) {
    // The rows mix letter case, so "jpeg" and "JPG" must meet in one class. "jpg." expects no
    // class, which shows that a trailing dot is not trimmed away.
    const struct {
        const char* ext;
        const char* className;
    } rows[] = {{"jpeg", "TJpegImage"}, {"JPG", "TJpegImage"}, {"wmf", "TMetafile"}, {"Emf", "TMetafile"},
                {"ico", "TIcon"},       {"tiff", "TWICImage"}, {"TIF", "TWICImage"}, {"bmp", "TBitmap"},
                {"gif", "TGIFImage"},   {"png", ""},           {"", ""},            {"jpg.", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ext);
        EXPECT_EQ(GraphicClassOfExt(QString::fromLatin1(row.ext)), QString::fromLatin1(row.className));
    }
    // The lookup answers in the table's own spelling, not the caller's, so its result can be
    // compared exactly.
    EXPECT_EQ(GraphicClassOfName(u"tjpegimage"_qs), u"TJpegImage"_qs);
    EXPECT_EQ(GraphicClassOfName(u"TGIFIMAGE"_qs), u"TGIFImage"_qs);
    EXPECT_EQ(GraphicClassOfName(u"TPngImage"_qs), QString());
}

TEST(PictureHelper, Base64LinesOf76WithTheLastFullLineBroken) {
    TestApp();
    // 57 bytes give one full line of 76 characters; 60 bytes give 80 characters.
    const struct {
        int bytes;
        QString text;
    } rows[] = {{57, QString(76, u'A') + u"\r\n"_qs}, {60, QString(76, u'A') + u"\r\n"_qs + QString(4, u'A')}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        // Zero bytes encode as one 'A' for each six bits, and 57 and 60 both divide by 3, so no
        // "=" padding appears. The image stays null: the text has to come from the bytes alone.
        const TPicture picture{u"TBitmap"_qs, QByteArray(row.bytes, '\0'), {}, {}};
        EXPECT_EQ(PictureSaveToBase64(picture), row.text);
    }
    // A picture without bytes gives no text at all, not even a line break.
    EXPECT_EQ(PictureSaveToBase64(TPicture()), QString());

    // A stored picture reads back through its line breaks, by a class name in any case.
    TPicture stored;
    QBuffer source;
    // The data goes in before open(), because QBuffer ignores setData() while it is open.
    source.setData(ImageBytes(FilledImage(40, 30), "BMP"));
    source.open(QIODevice::ReadOnly);
    ASSERT_TRUE(PictureLoadByExt(stored, u"BMP"_qs, source));
    const QString text = PictureSaveToBase64(stored);
    // Guards the round trip: with fewer than two breaks, reading back would not prove that breaks
    // inside the text are skipped.
    ASSERT_GT(text.count(u"\r\n"_qs), 1);
    TPicture back;
    PictureLoadFromBase64(back, u"tbitmap"_qs, text);
    EXPECT_EQ(PictureGraphicClassName(back), u"TBitmap"_qs);
    EXPECT_EQ(back.Bytes, stored.Bytes);
    // The text carries just the encoded bytes, so this size shows that the image was decoded again
    // on reading.
    EXPECT_EQ(back.Image.size(), QSize(40, 30));
    // An unknown class leaves the picture as it was.
    PictureLoadFromBase64(back, u"TPngImage"_qs, text);
    EXPECT_EQ(back.ClassName, u"TBitmap"_qs);
    EXPECT_TRUE(GraphicFromBase64(u"TPngImage"_qs, text).isNull());
    // "@" is not in the Base64 alphabet. Text that yields no picture gives a null image, not an
    // exception.
    EXPECT_TRUE(GraphicFromBase64(u"TJpegImage"_qs, u"@@@"_qs).isNull());
    // The same text decodes under its right class, so the null result for TPngImage above comes
    // from the class name.
    EXPECT_FALSE(GraphicFromBase64(u"TBitmap"_qs, text).isNull());
}

TEST(PictureHelper, DecodesEachFormatOfItsClass) {
    TestApp();
    const struct {
        const char* ext;
        QByteArray bytes;
        QSize size;
    } rows[] = {{"jpg", ImageBytes(FilledImage(32, 16), "JPEG"), {32, 16}}, {"bmp", ImageBytes(FilledImage(32, 16), "BMP"), {32, 16}},
                {"ico", ImageBytes(FilledImage(32, 16), "ICO"), {32, 16}},   {"tif", ImageBytes(FilledImage(32, 16), "TIFF"), {32, 16}},
                {"gif", TwoFrameGif(), {1, 1}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ext);
        QBuffer source;
        source.setData(row.bytes);
        // Empty bytes mean that this Qt could not write the format. The test stops here, so that
        // the decoder is not blamed for it.
        ASSERT_FALSE(source.data().isEmpty()) << "no writer";
        source.open(QIODevice::ReadOnly);
        TPicture picture;
        ASSERT_TRUE(PictureLoadByExt(picture, QString::fromLatin1(row.ext), source));
        EXPECT_EQ(picture.Image.size(), row.size);
        // QByteArray makes this a comparison of the texts; two plain char pointers would compare
        // addresses.
        EXPECT_EQ(picture.IsAnimated(), QByteArray(row.ext) == "gif");
    }
    // Without a class the picture stays.
    TPicture picture{u"TBitmap"_qs, "x", FilledImage(2, 2), QSize(2, 2)};
    QBuffer png;
    png.setData(ImageBytes(FilledImage(4, 4), "PNG"));
    png.open(QIODevice::ReadOnly);
    // An extension without a class is answered with false and raises nothing, although the bytes
    // are a valid PNG.
    EXPECT_FALSE(PictureLoadByExt(picture, u"png"_qs, png));
    EXPECT_EQ(picture.ClassName, u"TBitmap"_qs);
}

TEST(PictureHelper, HostileFilesAreRefusedAndLeaveThePictureEmpty) {
    TestApp();
    const QByteArray jpeg = ImageBytes(FilledImage(64, 64), "JPEG");
    const struct {
        const char* name;
        QString ext;
        // The contents decide, not the name: the two misnamed rows hold whole, valid pictures of
        // another format. The bitmap header claims 30000 x 30000, or 900 million pixels, with no
        // pixels to match.
        QByteArray bytes;
    } rows[] = {
        {"truncated JPEG", u"jpg"_qs, jpeg.left(jpeg.size() * 2 / 3)},
        {"huge picture claimed by its header", u"bmp"_qs, BitmapHeader(30000, 30000)},
        {"PNG named as JPEG", u"jpg"_qs, ImageBytes(FilledImage(8, 8), "PNG")},
        {"JPEG named as bitmap", u"bmp"_qs, jpeg},
        {"metafile", u"wmf"_qs, QByteArray("\xD7\xCD\xC6\x9A", 4) + QByteArray(40, '\0')},
        {"empty file", u"gif"_qs, QByteArray()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The picture starts with contents, so finding it empty afterwards is the work of the
        // failed load.
        TPicture picture{u"TBitmap"_qs, "x", FilledImage(2, 2), QSize(2, 2)};
        QBuffer source;
        source.setData(row.bytes);
        source.open(QIODevice::ReadOnly);
        try {
            PictureLoadByExt(picture, row.ext, source);
            // Reached only if nothing was thrown. ADD_FAILURE does not end the test, so the
            // remaining rows still run.
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            // In the program's words, never the decoder's English.
            EXPECT_TRUE(e.Message().startsWith(u"文件不是图形文件: "_qs));
            EXPECT_FALSE(e.Message().contains(QRegularExpression(u"[A-Za-z]{2,}"_qs))) << e.Message().toStdString();
        }
        EXPECT_FALSE(picture.HasGraphic());
        EXPECT_TRUE(picture.Image.isNull());
    }
}

// Photos above Qt's own limit for one image (128 MB) read scaled down: the picture keeps its
// bytes and its size, and its image stays within MaxDecodedPixels, in proportion.
TEST(PictureHelper, LargePhotosReadScaledDown) {
    TestApp();
    // At four bytes a pixel these need 192 MB and 216 MB, both above the limit.
    for (const QSize size : {QSize(8000, 6000), QSize(9000, 6000)}) {
        SCOPED_TRACE(size.width());
        const QByteArray& bytes = LargePhoto(size.width(), size.height());
        QBuffer source;
        source.setData(bytes);
        source.open(QIODevice::ReadOnly);
        TPicture picture;
        ASSERT_TRUE(PictureLoadByExt(picture, u"jpg"_qs, source));
        EXPECT_EQ(picture.Size, size);
        EXPECT_EQ(picture.Bytes, bytes);
        const QSize image = picture.Image.size();
        EXPECT_LE(qint64(image.width()) * image.height(), MaxDecodedPixels);
        // The upper bound alone would accept a thumbnail. 4000 is half the width of the smaller
        // photo.
        EXPECT_GE(image.width(), 4000);
        // The ratios are 1.333 and 1.5; the tolerance covers rounding to whole pixels.
        EXPECT_NEAR(double(image.width()) / image.height(), double(size.width()) / size.height(), 0.01);
        // The colours are the photo's, not a grey fill.
        const QColor corner = picture.Image.pixelColor(image.width() - 1, image.height() - 1);
        EXPECT_GT(corner.red(), 200);
        EXPECT_GT(corner.green(), 200);
    }
}

TEST(PictureHelper, CopiesThePictureToTheClipboard) {
    TestApp();
    // Known text goes in first, so that an untouched clipboard can be told from a cleared one.
    QGuiApplication::clipboard()->setText(u"before"_qs);
    PictureToClipboard(TPicture());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before"_qs);
    PictureToClipboard(TPicture{u"TBitmap"_qs, "x", FilledImage(5, 3), QSize(5, 3)});
    // The bytes "x" are no bitmap, so this size can only come from the picture's decoded image.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(5, 3));
}
