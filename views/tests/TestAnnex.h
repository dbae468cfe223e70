// An attachment store in memory for the picture tests: files by name, a count of fetches and
// uploads, a fetch that fails after writing half of the file, and a cap on what goes up.
#pragma once

#include "accountbook/DataConn.Dbx.h"
#include "core/uBaseClass.h"

#include <QBuffer>
#include <QImage>
#include <QIODevice>
#include <QMap>
#include <QPair>
#include <QStringList>
#include <QtEndian>

namespace kv::test {

class TFakeAnnexConn : public TLifeObject, public virtual IAnnexConn {
public:
    QMap<QString, QByteArray> Files;
    QStringList Fetched;  // names, in order
    QStringList Uploaded; // names, in order
    bool FailFetch = false;
    bool FailUpload = false;
    int64_t MaxUpload = 0; // what MaxUploadBytes answers

    HRESULT UploadAnnex(QIODevice& Stream, const QString& FileName, IProgressTaskCallback*) override {
        Uploaded << FileName;
        if (FailUpload) return E_FAIL;
        Stream.seek(0);
        Files[FileName] = Stream.readAll();
        return S_OK;
    }
    HRESULT DownloadAnnex(QIODevice& Target, const QString& FileName, IProgressTaskCallback*) override {
        Fetched << FileName;
        const QByteArray bytes = Files.value(FileName);
        if (FailFetch) {
            Target.write(bytes.left(bytes.size() / 2));
            return E_FAIL;
        }
        if (!Files.contains(FileName)) return E_FAIL;
        Target.write(bytes);
        return S_OK;
    }
    int64_t MaxUploadBytes() override { return MaxUpload; }
};

inline QByteArray ImageBytes(const QImage& Image, const char* Format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Image.save(&buffer, Format);
    return bytes;
}

inline QImage FilledImage(int W, int H, Qt::GlobalColor Color = Qt::red) {
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Color);
    return image;
}

// A photo as today's cameras make it: an RGB JPEG of Width x Height with a colour gradient,
// made once a size and kept for the run (8000 x 6000 pixels take 144 MB while drawn).
inline const QByteArray& LargePhoto(int Width, int Height) {
    static QMap<QPair<int, int>, QByteArray> made;
    QByteArray& bytes = made[qMakePair(Width, Height)];
    if (bytes.isEmpty()) {
        QImage image(Width, Height, QImage::Format_RGB888);
        for (int y = 0; y < Height; ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < Width; ++x) {
                line[3 * x] = uchar(x * 255 / Width);
                line[3 * x + 1] = uchar(y * 255 / Height);
                line[3 * x + 2] = 160;
            }
        }
        bytes = ImageBytes(image, "JPEG");
    }
    return bytes;
}

// A bitmap header that claims Width x Height pixels, with no pixels behind it.
inline QByteArray BitmapHeader(int Width, int Height) {
    QByteArray bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    qToLittleEndian<quint32>(quint32(54 + qint64(3) * Width * Height), bytes.data() + 2);
    qToLittleEndian<quint32>(54, bytes.data() + 10);
    qToLittleEndian<quint32>(40, bytes.data() + 14);
    qToLittleEndian<qint32>(Width, bytes.data() + 18);
    qToLittleEndian<qint32>(Height, bytes.data() + 22);
    qToLittleEndian<quint16>(1, bytes.data() + 26);
    qToLittleEndian<quint16>(24, bytes.data() + 28);
    return bytes;
}

// A GIF of two 1 x 1 frames.
inline QByteArray TwoFrameGif() {
    QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
    gif += QByteArray("\xFF\x00\x00\x00\x00\xFF", 6); // red, blue
    const QByteArray frame = QByteArray("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8) +
                             QByteArray("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10) +
                             QByteArray("\x02\x02\x44\x01\x00", 5);
    return gif + frame + frame + ";";
}

} // namespace kv::test
