// Text measurement for layout: every width that decides where a cell, a column or a hit zone
// lies is measured through ITextMeasurer, so that layout code runs and is tested without a
// font. The drawing library supplies the measurer of a real font; TFixedTextMeasurer gives
// every character one width.
#pragma once

#include <QString>
#include <QStringList>

namespace kv {

class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;
    // Width in pixels of the text drawn on one line.
    virtual int TextWidth(const QString& text) const = 0;
    // Height in pixels of one line of text.
    virtual int TextHeight() const = 0;
    // Height of the text word-wrapped into Width pixels: its lines broken where they would
    // pass the width (at least one character a line) and at its own line breaks.
    virtual int WrappedHeight(const QString& text, int width) const {
        int lines = 0;
        for (const QString& paragraph : QString(text).replace(u"\r\n"_qs, u"\n"_qs).split(u'\n')) {
            ++lines;
            QString line;
            for (const QChar c : paragraph) {
                if (!line.isEmpty() && TextWidth(line + c) > width) {
                    ++lines;
                    line.clear();
                }
                line += c;
            }
        }
        return lines * TextHeight();
    }
};

// Each character (UTF-16 unit) is CharWidth pixels wide, each line LineHeight pixels high.
class TFixedTextMeasurer : public ITextMeasurer {
public:
    TFixedTextMeasurer(int charWidth, int lineHeight) : FCharWidth(charWidth), FLineHeight(lineHeight) {}
    int TextWidth(const QString& text) const override { return int(text.size()) * FCharWidth; }
    int TextHeight() const override { return FLineHeight; }

private:
    int FCharWidth;
    int FLineHeight;
};

} // namespace kv
