// Pictures for drawing tests: a white image with a fixed font, and where ink lies on it.
#pragma once

#include "core/tests/TestApp.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <functional>

namespace kv {

// A white image of the size.
inline QImage WhiteImage(int width, int height) {
    TestApp();
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// The font every drawing test paints with.
inline QFont TestFont() {
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(14);
    return font;
}

// A white image of the size that `paint` has drawn on, starting in the test font.
inline QImage PaintedImage(int width, int height, const std::function<void(QPainter&)>& paint) {
    QImage image = WhiteImage(width, height);
    QPainter p(&image);
    p.setFont(TestFont());
    paint(p);
    return image;
}

inline bool IsInk(QRgb pixel) {
    return pixel != qRgb(255, 255, 255);
}

// The bounding box of the pixels in `area` that `ink` picks (all but white by default);
// empty when there are none.
inline QRect InkBounds(const QImage& image, const QRect& area,
                       const std::function<bool(QRgb)>& ink = IsInk) {
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (ink(image.pixel(x, y))) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The darkest pixel in `area` (least sum of channels).
inline QRgb DarkestPixel(const QImage& image, const QRect& area) {
    QRgb darkest = qRgb(255, 255, 255);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            QRgb p = image.pixel(x, y);
            if (qRed(p) + qGreen(p) + qBlue(p) < qRed(darkest) + qGreen(darkest) + qBlue(darkest)) darkest = p;
        }
    return darkest;
}

} // namespace kv
