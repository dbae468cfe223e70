// Pictures as the program keeps them: a graphic class chosen by file extension or class name,
// a picture decoded from a stream of its own file format, the Base64 text a picture is stored
// as in the book, and the clipboard. Decoding checks the picture's size before reading it,
// so a file that claims a huge picture is refused without allocating it, and reads a large
// photo scaled down, so memory stays bounded.
#pragma once

#include "core/Exception.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

namespace kv {

// Graphic classes, by extension (without its dot) and by class name, both without regard to
// case:
//   "jpeg" "jpg" TJpegImage | "wmf" "emf" TMetafile | "ico" TIcon | "tiff" "tif" TWICImage |
//   "bmp" TBitmap | "gif" TGIFImage
// Every other extension (PNG among them) has no class: an empty text. TMetafile has no
// decoder here, so its pictures never load.
QString GraphicClassOfExt(const QString& Ext);
// The class name as the class spells it; empty for a name of no class.
QString GraphicClassOfName(const QString& ClassName);

// A picture holder: at most one graphic, kept as its own file bytes and decoded.
struct TPicture {
    QString ClassName; // empty: no graphic
    QByteArray Bytes;  // the graphic's own file format
    QImage Image;      // its (first) frame, scaled down to MaxDecodedPixels when larger
    QSize Size;        // the graphic's own size

    bool HasGraphic() const { return !ClassName.isEmpty(); }
    bool IsAnimated() const { return ClassName == QLatin1String("TGIFImage"); }
    void Clear() { *this = TPicture(); }
};

// Data that does not decode as the graphic of its class. The message is the program's
// "文件不是图形文件" with what was wrong.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// The largest picture decoded: each side and the pixel count.
inline constexpr int MaxPictureSide = 16384;
inline constexpr qint64 MaxPicturePixels = qint64(64) * 1024 * 1024;
// The largest image a picture decodes to (64 MB as 32-bit pixels): a larger picture is read
// scaled down to it, its sides in proportion.
inline constexpr qint64 MaxDecodedPixels = qint64(4096) * 4096;

// Decodes Bytes as a graphic of ClassName, scaled down to MaxDecodedPixels; raises
// EInvalidGraphic for data of another format, a truncated JPEG, a picture over the limits or
// a class without a decoder. Size, when given, receives the graphic's own size.
QImage DecodeGraphic(const QString& ClassName, const QByteArray& Bytes, QSize* Size = nullptr);

// With a class for Ext: the picture becomes the graphic read from Stream's current position
// to its end (emptied first, so a failure leaves it empty and raises EInvalidGraphic); true.
// Without a class nothing changes; false.
bool PictureLoadByExt(TPicture& Picture, const QString& Ext, QIODevice& Stream);
bool PictureLoadByClassName(TPicture& Picture, const QString& ClassName, QIODevice& Stream);
// The graphic's class name; empty without a graphic.
QString PictureGraphicClassName(const TPicture& Picture);
// Base64 of the graphic's bytes with CR LF after every 76 characters, the last full line
// too; empty without a graphic.
QString PictureSaveToBase64(const TPicture& Picture);
// Decodes Text (line breaks skipped) and loads it by ClassName; an unknown class leaves the
// picture as it was. Raises EInvalidGraphic as the loads do.
void PictureLoadFromBase64(TPicture& Picture, const QString& ClassName, const QString& Text);
// The stored picture's image, null for an unknown class or data that does not decode.
QImage GraphicFromBase64(const QString& ClassName, const QString& Text);
// Puts the picture on the clipboard; nothing without a graphic.
void PictureToClipboard(const TPicture& Picture);

} // namespace kv
