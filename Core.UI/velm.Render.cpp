// The cell renderer and the ledger money columns.
#include "Core.UI/velm.Render.h"

#include "core/SysUtils.h"
#include "core/TextMeasurer.h"

#include <QPainter>

namespace kv {

namespace {

constexpr TColor SortedBackground = 0xF7F7F7;
constexpr TColor CommentMarkColor = 0x20A5DA;
constexpr TColor NegativeAmountBits = 0x0000BF;
constexpr uint32_t CellTextFlags = DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER;

// The ledger paper: digit columns, decimals, line width and colours.
constexpr int DigitColumns = 10;
constexpr int DecimalPlaces = 2;
constexpr int LineWidth = 1;
constexpr TColor NegativeColor = 0x0000BF;
constexpr TColor PointLineColor = 0x0000FF;
constexpr TColor ThousandsLineColor = 0x000000;
constexpr TColor OtherLineColor = 0xC0C0C0;

uint32_t AlignmentBits(ECSStyle style) {
    if (style & ecsAlignRight) return DT_RIGHT;
    if (style & ecsAlignCenter) return DT_CENTER;
    return DT_LEFT;
}

// The amount on ledger columns; Fill paints the window colour under them first.
void DrawMoneyColumnsOver(QPainter& canvas, const QRect& rect, Currency amount, bool Fill);

} // namespace

bool TCellRender::IsNegativeAmount() const {
    return (nStyle & ecsCurrency) && IsNumericCellValue(v) && v.ToDouble() < 0;
}

bool TCellRender::HitInCell() const {
    return CellRect.contains(HitPt);
}

bool TCellRender::HitInButton() const {
    return CellRect.adjusted(3, 2, -3, -2).contains(HitPt);
}

QRect TCellRender::TextRect() const {
    return CellRect.adjusted(6, 0, -6, 0);
}

uint32_t TCellRender::TextAlignment() const {
    if (nStyle & ecsText) return AlignmentBits(nStyle);
    if (nStyle & (ecsNumber | ecsCurrency | ecsBoolean)) return DT_RIGHT; // a Boolean's text, not its box
    return AlignmentBits(nStyle);
}

bool TCellRender::HitOnHrefText(const ITextMeasurer& measurer) const {
    if (!HitInCell()) return false;
    // The zone is exactly where drawing puts the text.
    return PlaceTextRect(measurer, TextRect(), Text(), CellTextFlags | TextAlignment()).contains(HitPt);
}

void TCellRender::DrawBackground(QPainter& canvas) const {
    if (!Selected) canvas.fillRect(CellRect, ToQColor(Sorted ? SortedBackground : clWhite));
    if (!(nStyle & ecsComment) || !HitInCell()) return;
    const QColor mark = ToQColor(CommentMarkColor);
    for (int dx : {0, 4, 8}) canvas.fillRect(QRect(RightEdge(CellRect) - 3 - dx, BottomEdge(CellRect) - 3, 2, 2), mark);
}

TCellRender::TCellFont TCellRender::FontFor(const ITextMeasurer& measurer, TVariant variant) const {
    TCellFont font;
    if (nStyle & ecsColorRed)
        font.Color = clRed;
    else if (nStyle & ecsColorGray)
        font.Color = ColorToRGB(clGrayText);
    else if (nStyle & ecsColorOlive)
        font.Color = 0x008080;
    else if (nStyle & ecsColorViolet)
        font.Color = 0xFF33CC;
    else
        font.Color = clBlack;
    if (nStyle & ecsMasked)
        font.Color = ColorToRGB(clInactiveCaptionText);
    else if (IsNegativeAmount())
        font.Color |= NegativeAmountBits;
    if (IsHref()) {
        if (HitOnHrefText(measurer)) {
            font.Underline = true;
            font.Color = MouseDowned ? clBlue : font.Color | 0xAF0000;
        } else {
            font.Color |= variant == TVariant::List ? 0x450000 : 0x8A0000;
        }
    } else if (IsButton()) {
        font.Underline = !HitInButton();
    }
    font.Bold = nStyle & ecsBold;
    return font;
}

void TCellRender::Draw(QPainter& canvas, TVariant variant) const {
    TPainterStateSaver saver(canvas);
    QFont font = canvas.font();
    font.setBold(nStyle & ecsBold);
    // Only a link measures its text (to underline it under the pointer): other cells skip the
    // font metrics, which cost more than the rest of a cell.
    const TCellFont cellFont = IsHref() ? FontFor(TFontMeasurer(QFontMetrics(font, canvas.device())), variant)
                                        : FontFor(TFixedTextMeasurer(0, 0), variant);
    font.setUnderline(cellFont.Underline);
    if (font != canvas.font()) canvas.setFont(font);
    canvas.setPen(ToQColor(cellFont.Color));
    TCanvasHelper::SetTransparentBk(canvas);
    if (IsButton() && HitInButton()) DrawPushFrame(canvas, CellRect.adjusted(2, 1, -2, -1), MouseDowned);

    QRect textRect = TextRect();
    const QString text = Text();
    if ((nStyle & ecsBoolean) && !(nStyle & (ecsText | ecsNumber | ecsCurrency))) {
        const QRect box = textRect.adjusted(0, 1, 0, -1);
        if (IsNumericCellValue(v)) {
            DrawCheckBox(canvas, box, v.ToDouble() == -1, false); // equal to True
            return;
        }
        if (text == u"gray_true" || text == u"gray") {
            DrawCheckBox(canvas, box, true, true);
            return;
        }
        if (text == u"gray_false") {
            DrawCheckBox(canvas, box, false, true);
            return;
        }
    }
    DrawTextFlags(canvas, textRect, text, CellTextFlags | TextAlignment());
}

void TCellRender::DrawEditCell(QPainter& canvas, const QString& BoolCaption) const {
    if ((nStyle & ecsCurrency) && (nStyle & ecsLedger) && IsNumericCellValue(v)) {
        DrawMoneyColumnsOver(canvas, CellRect, v.ToCurrency(), !Selected);
        return;
    }
    if ((nStyle & ecsBoolean) && (nStyle & ecsBoolCaption)) {
        const int side = std::max(0, CellRect.height() - 6);
        const QRect box(CellRect.left() + 3, CellRect.top() + 3, side, side);
        bool checked = false, known = true;
        if (IsNumericCellValue(v)) checked = v.ToDouble() != 0;
        else known = TryStrToBool(v.ToString(), checked);
        DrawCheckBox(canvas, box, known && checked, !known);
        TPainterStateSaver saver(canvas);
        canvas.setPen(ToQColor(clWindowText));
        QRect text(RightEdge(box) + 3, CellRect.top(), RightEdge(CellRect) - 3 - RightEdge(box) - 3, CellRect.height());
        DrawTextFlags(canvas, text, BoolCaption, CellTextFlags | DT_LEFT);
        return;
    }
    DrawGrid(canvas);
    DrawMarks(canvas);
}

void TCellRender::DrawMarks(QPainter& canvas) const {
    if (!(nStyle & (ecsMarkWarning | ecsMarkError))) return;
    // An error is red in any cell; a warning (alone or with an error) takes the highlight.
    const TColor color = (nStyle & ecsMarkError) && !(nStyle & ecsMarkWarning) ? clRed : clHighlight;
    QFont font = canvas.font();
    font.setBold(nStyle & ecsBold);
    const TFontMeasurer measurer(QFontMetrics(font, canvas.device()));
    const uint32_t alignment = TextAlignment();
    const QRect text = PlaceTextRect(measurer, TextRect(), Text(), CellTextFlags | alignment);
    int width = text.width();
    if (!(nStyle & ecsNumber)) width = std::max(width, measurer.TextWidth(u"AB"_qs));
    QRect line(text.left(), BottomEdge(text) - 2, width, 2);
    if (alignment == DT_RIGHT) line.moveRight(text.right());
    TCanvasHelper::DrawZigzagLine(canvas, line & TextRect(), color);
}

void DrawMoneyColumns(QPainter& canvas, const QRect& rect, Currency amount) {
    DrawMoneyColumnsOver(canvas, rect, amount, true);
}

namespace {

void DrawMoneyColumnsOver(QPainter& canvas, const QRect& rect, Currency amount, bool Fill) {
    TPainterStateSaver saver(canvas);
    // On a selected line the control has painted the selection background: the columns go over it.
    if (Fill) canvas.fillRect(rect, ToQColor(clWindow));
    const int point = DecimalPlaces > 0 ? 1 : 0;
    const int usable = rect.width() - (DigitColumns - 1) * LineWidth;
    const int cell = usable / DigitColumns;
    if (cell <= 0) return;
    const int spare = usable - cell * DigitColumns; // stays at the left
    for (int i = 1; i < DigitColumns; ++i) {
        TColor color;
        if (i == DigitColumns - DecimalPlaces)
            color = PointLineColor;
        else if ((DigitColumns - DecimalPlaces - i) % 3 != 0)
            color = OtherLineColor;
        else
            color = ThousandsLineColor;
        const int x = rect.left() + i * (cell + LineWidth) + spare - LineWidth;
        canvas.fillRect(QRect(x, rect.top(), LineWidth, rect.height()), ToQColor(color));
    }

    QString text = FormatCurr(u".00", amount);
    if (text.size() > DigitColumns + point)
        text = QString(DigitColumns - DecimalPlaces, u'*') + u'.' + QString(DecimalPlaces, u'*');
    const int length = int(text.size());
    canvas.setPen(ToQColor(amount >= Currency() ? clWindowText : NegativeColor));
    auto drawInColumn = [&](QChar c, int column) {
        QRect r(rect.left() + spare + column * (cell + LineWidth), rect.top(), cell, rect.height());
        DrawTextFlags(canvas, r, QString(c), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    };
    const int whole = length - DecimalPlaces - point;
    for (int i = 1; i <= whole; ++i) drawInColumn(text[i - 1], DigitColumns + point + i - length - 1);
    for (int j = 0; j < DecimalPlaces; ++j) drawInColumn(text[length - DecimalPlaces + j], DigitColumns - DecimalPlaces + j);
}

} // namespace

} // namespace kv
