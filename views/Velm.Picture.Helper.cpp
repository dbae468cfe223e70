// Graphic classes, decoding with its checks, Base64 text and the clipboard.
#include "views/Velm.Picture.Helper.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QIODevice>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Maps extensions and class names to Qt image formats and decodes file bytes under the limits of
// the header. The loads, by extension, class name or Base64, meet in Load, which fills a TPicture
// through Decode; DecodeGraphic calls Decode without a holder. Failures in Decode leave through
// Refuse as EInvalidGraphic. A picture keeps its original bytes beside the decoded image, so
// saving as Base64 does not encode the graphic again.
struct TGraphicClass {
    const char16_t* Name;
    const char* Format; // Qt's image format; null: no decoder
    const char16_t* Exts[2];
};

// A class without a format is still found by both lookups, and Decode refuses it; a null second
// extension is an unused slot that ClassOfExt skips.
const TGraphicClass GraphicClasses[] = {
    {u"TJpegImage", "jpeg", {u"jpeg", u"jpg"}}, {u"TMetafile", nullptr, {u"wmf", u"emf"}},
    {u"TIcon", "ico", {u"ico", nullptr}},       {u"TWICImage", "tiff", {u"tiff", u"tif"}},
    {u"TBitmap", "bmp", {u"bmp", nullptr}},     {u"TGIFImage", "gif", {u"gif", nullptr}},
};

const TGraphicClass* ClassOfName(const QString& ClassName) {
    for (const TGraphicClass& c : GraphicClasses)
        if (ClassName.compare(QStringView(c.Name), Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

const TGraphicClass* ClassOfExt(const QString& Ext) {
    for (const TGraphicClass& c : GraphicClasses)
        for (const char16_t* ext : c.Exts)
            if (ext && Ext.compare(QStringView(ext), Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

[[noreturn]] void Refuse(const QString& Why) {
    throw EInvalidGraphic(u"文件不是图形文件: "_qs + Why);
}

// A JPEG whose end-of-image marker does not follow its first scan was cut short; the decoder
// would fill the missing part with grey and report success.
bool JpegIsWhole(const QByteArray& Bytes) {
    // FF DA starts a scan and FF D9 ends the image. The last end marker is sought, so bytes after
    // it do not make a file count as cut short.
    const qsizetype scan = Bytes.indexOf("\xFF\xDA");
    return scan >= 0 && Bytes.lastIndexOf("\xFF\xD9") > scan;
}

// The reader's failure in the program's words.
QString ReadError(const QImageReader& Reader) {
    switch (Reader.error()) {
    case QImageReader::FileNotFoundError: return u"文件不存在"_qs;
    case QImageReader::DeviceError: return u"读取文件出错"_qs;
    case QImageReader::UnsupportedFormatError: return u"不支持的图形格式"_qs;
    case QImageReader::InvalidDataError: return u"图形数据无效"_qs;
    default: return u"无法读取图形数据"_qs;
    }
}

// The size a picture of Size decodes to: itself, or scaled down in proportion to at most
// MaxDecodedPixels.
QSize DecodedSize(const QSize& Size) {
    // Widened before multiplying, so the product cannot overflow an int.
    const qint64 pixels = qint64(Size.width()) * Size.height();
    if (pixels <= MaxDecodedPixels) return Size;
    // The root spreads the reduction over both sides: 8192 x 8192 has four times the allowed
    // pixels, so the scale is 0.5 and the result 4096 x 4096.
    const double scale = std::sqrt(double(MaxDecodedPixels) / double(pixels));
    return QSize(std::max(1, int(Size.width() * scale)), std::max(1, int(Size.height() * scale)));
}

QImage Decode(const TGraphicClass& Class, const QByteArray& Bytes, QSize& Full) {
    if (!Class.Format) Refuse(u"无法读取此类图形"_qs);
    QBuffer buffer;
    buffer.setData(Bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, Class.Format);
    // Both detections are off so that the class alone picks the decoder; otherwise a file of
    // another format could load under the wrong class name.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead()) Refuse(u"内容与类型不符"_qs);
    // The size comes from the header before pixels are read, so the limits can refuse a picture
    // early. A format that reports no size passes here and is bounded by the allocation limit
    // below.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > MaxPictureSide || size.height() > MaxPictureSide ||
                           qint64(size.width()) * size.height() > MaxPicturePixels))
        Refuse(QStringLiteral("图形过大 (%1 x %2)").arg(size.width()).arg(size.height()));
    if (qstrcmp(Class.Format, "jpeg") == 0 && !JpegIsWhole(Bytes)) Refuse(u"图形数据不完整"_qs);
    // A JPEG decodes straight to the smaller size; a format that cannot is read whole first,
    // which the limits above bound.
    if (size.isValid()) reader.setScaledSize(DecodedSize(size));
    // 64 M pixels at 4 bytes make 256, in megabytes. The setting is static in Qt, so it holds for
    // other readers in the process too.
    reader.setAllocationLimit(int(MaxPicturePixels * 4 / (1024 * 1024)));
    QImage image;
    if (!reader.read(&image) || image.isNull()) Refuse(ReadError(reader));
    // The header's size is preferred because the image may have been scaled down.
    Full = size.isValid() ? size : image.size();
    return image;
}

// The class is checked before Clear, so an unknown one leaves the picture as it was. The fields
// are set after Decode returns; if it throws, ClassName stays empty and HasGraphic() is false.
bool Load(TPicture& Picture, const TGraphicClass* Class, QIODevice& Stream) {
    if (!Class) return false;
    Picture.Clear();
    const QByteArray bytes = Stream.readAll();
    QSize size;
    QImage image = Decode(*Class, bytes, size);
    Picture.ClassName = QString::fromUtf16(Class->Name);
    Picture.Bytes = bytes;
    Picture.Image = std::move(image);
    Picture.Size = size;
    return true;
}

} // namespace

QString GraphicClassOfExt(const QString& Ext) {
    const TGraphicClass* c = ClassOfExt(Ext);
    return c ? QString::fromUtf16(c->Name) : QString();
}

QString GraphicClassOfName(const QString& ClassName) {
    const TGraphicClass* c = ClassOfName(ClassName);
    return c ? QString::fromUtf16(c->Name) : QString();
}

QImage DecodeGraphic(const QString& ClassName, const QByteArray& Bytes, QSize* Size) {
    const TGraphicClass* c = ClassOfName(ClassName);
    // Unlike the loads, which answer false, an unknown class raises here.
    if (!c) Refuse(u"未知图形类型"_qs);
    QSize full;
    QImage image = Decode(*c, Bytes, full);
    if (Size) *Size = full;
    return image;
}

bool PictureLoadByExt(TPicture& Picture, const QString& Ext, QIODevice& Stream) {
    return Load(Picture, ClassOfExt(Ext), Stream);
}

bool PictureLoadByClassName(TPicture& Picture, const QString& ClassName, QIODevice& Stream) {
    return Load(Picture, ClassOfName(ClassName), Stream);
}

QString PictureGraphicClassName(const TPicture& Picture) {
    return Picture.ClassName;
}

QString PictureSaveToBase64(const TPicture& Picture) {
    if (!Picture.HasGraphic()) return {};
    const QByteArray text = Picture.Bytes.toBase64();
    QString lines;
    // Two characters of line break for every 76 of text is one in 38.
    lines.reserve(text.size() + text.size() / 38 + 2);
    for (qsizetype i = 0; i < text.size(); i += 76) {
        lines += QString::fromLatin1(text.mid(i, 76));
        // 57 bytes give 76 characters and a closing break; 60 bytes give 80, so the last 4 stand
        // without one.
        if (i + 76 <= text.size()) lines += u"\r\n"_qs;
    }
    return lines;
}

void PictureLoadFromBase64(TPicture& Picture, const QString& ClassName, const QString& Text) {
    QBuffer buffer;
    buffer.setData(QByteArray::fromBase64(Text.toLatin1()));
    buffer.open(QIODevice::ReadOnly);
    PictureLoadByClassName(Picture, ClassName, buffer);
}

QImage GraphicFromBase64(const QString& ClassName, const QString& Text) {
    // Empty data would fail to decode, so no text answers a null image without raising.
    if (Text.isEmpty()) return {};
    try {
        TPicture picture;
        PictureLoadFromBase64(picture, ClassName, Text);
        return picture.Image;
    } catch (const EInvalidGraphic&) {
        return {};
    }
}

void PictureToClipboard(const TPicture& Picture) {
    if (!Picture.HasGraphic()) return;
    // The decoded image is copied, so a picture above MaxDecodedPixels arrives scaled down.
    QGuiApplication::clipboard()->setImage(Picture.Image);
}

} // namespace kv
