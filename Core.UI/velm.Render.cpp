// The cell renderer, the ledger money columns and the printed table.
#include "Core.UI/velm.Render.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/TextMeasurer.h"
#include "core/uinterface.h"
#include "core/velm.Progress.types.h"

#include <QPainter>

#include <cmath>

namespace kv {

namespace {

// Colours here are written blue, green, red from the high byte down, so 0x0000BF is a dark red.
// FontFor relies on this layout when it ORs red or blue bits into a text colour.
constexpr TColor SortedBackground = 0xF7F7F7;
constexpr TColor CommentMarkColor = 0x20A5DA;
constexpr TColor NegativeAmountBits = 0x0000BF;
constexpr uint32_t CellTextFlags = DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER;

// The ledger paper: digit columns, decimals, line width and colours.
constexpr int DigitColumns = 10;
// Leaves 10 - 2 = 8 columns for the whole part. The ".00" pattern in DrawMoneyColumnsOver spells
// out the same two digits, so the two have to change together.
constexpr int DecimalPlaces = 2;
constexpr int LineWidth = 1;
constexpr TColor NegativeColor = 0x0000BF;
constexpr TColor PointLineColor = 0x0000FF;
constexpr TColor ThousandsLineColor = 0x000000;
constexpr TColor OtherLineColor = 0xC0C0C0;

// Right wins when a style carries both alignment bits; a style with neither is left-aligned.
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

// One pixel inside the frame that Draw paints on each side, so the frame appears only once the
// pointer is within it.
bool TCellRender::HitInButton() const {
    return CellRect.adjusted(3, 2, -3, -2).contains(HitPt);
}

// The 6-pixel side inset is shared by the drawn text, the link's hit zone and the zigzag mark;
// changing it moves all three together.
QRect TCellRender::TextRect() const {
    return CellRect.adjusted(6, 0, -6, 0);
}

// Explicit alignment bits count for text cells and for cells of no particular kind. A number,
// amount or Boolean without ecsText goes right even if its style asks for the centre.
uint32_t TCellRender::TextAlignment() const {
    if (nStyle & ecsText) return AlignmentBits(nStyle);
    if (nStyle & (ecsNumber | ecsCurrency | ecsBoolean)) return DT_RIGHT; // a Boolean's text, not its box
    return AlignmentBits(nStyle);
}

// The measurer has to carry the font the cell is drawn with, weight included, or the zone drifts
// away from the visible text. Draw passes metrics of the adjusted font for this reason.
bool TCellRender::HitOnHrefText(const ITextMeasurer& measurer) const {
    if (!HitInCell()) return false;
    // The zone is exactly where drawing puts the text.
    return PlaceTextRect(measurer, TextRect(), Text(), CellTextFlags | TextAlignment()).contains(HitPt);
}

// A selected cell gets no fill, so whatever the caller painted underneath stays visible.
void TCellRender::DrawBackground(QPainter& canvas) const {
    if (!Selected) canvas.fillRect(CellRect, ToQColor(Sorted ? SortedBackground : clWhite));
    if (!(nStyle & ecsComment) || !HitInCell()) return;
    const QColor mark = ToQColor(CommentMarkColor);
    // Three 2-pixel squares stepping 4 pixels to the left, which leaves gaps of 2. They show only
    // while the pointer is in the cell.
    for (int dx : {0, 4, 8}) canvas.fillRect(QRect(RightEdge(CellRect) - 3 - dx, BottomEdge(CellRect) - 3, 2, 2), mark);
}

// Builds the colour in layers: a base colour from the style, then the masked or negative rule,
// then the link's blue bits. A black negative link at rest in a list ends as 0x0000BF | 0x450000 =
// 0x4500BF.
TCellRender::TCellFont TCellRender::FontFor(const ITextMeasurer& measurer, TVariant variant) const {
    TCellFont font;
    // The first matching colour style wins. System colours go through ColorToRGB at once because
    // later steps OR bits into the value, which would make no sense on a system colour index.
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
    // Masked replaces the base colour and also skips the negative tint, so the colour does not
    // give away the sign of a hidden amount.
    if (nStyle & ecsMasked)
        font.Color = ColorToRGB(clInactiveCaptionText);
    else if (IsNegativeAmount())
        font.Color |= NegativeAmountBits;
    if (IsHref()) {
        if (HitOnHrefText(measurer)) {
            font.Underline = true;
            // Hovering only adds blue to the colour found so far, so a red link becomes 0xAF00FF
            // and stays distinct from a black one; pressing replaces the colour outright.
            font.Color = MouseDowned ? clBlue : font.Color | 0xAF0000;
        } else {
            font.Color |= variant == TVariant::List ? 0x450000 : 0x8A0000;
        }
    } else if (IsButton()) {
        // A button looks like a link until the pointer enters it; then the underline goes and Draw
        // puts the push frame around it instead.
        font.Underline = !HitInButton();
    }
    // Draw does not read this field: it takes the weight from nStyle itself, since it needs the
    // weight before it can measure the text for this call.
    font.Bold = nStyle & ecsBold;
    return font;
}

void TCellRender::Draw(QPainter& canvas, TVariant variant) const {
    // Only what the cell changes is kept and put back, and the font only when the cell's
    // differs: a paint draws hundreds of cells.
    TPenFontKeeper keeper(canvas);
    // A reference to the painter's own font, so it must not be read as the old font once
    // keeper.SetFont has run.
    const QFont& current = canvas.font();
    const QFont::Weight weight = (nStyle & ecsBold) ? QFont::Bold : QFont::Normal;
    std::optional<QFont> changed;
    // The copy is made only when weight or underline differs, and both differences go into the
    // same copy so the painter's font is set at most once.
    if (current.weight() != weight) {
        changed = current;
        changed->setWeight(weight);
    }
    // Only a link measures its text (to underline it under the pointer): other cells skip the
    // font metrics, which cost more than the rest of a cell.
    const TCellFont cellFont = IsHref() ? FontFor(TFontMeasurer(QFontMetrics(changed ? *changed : current, canvas.device())), variant)
                                        : FontFor(TFixedTextMeasurer(0, 0), variant);
    if ((changed ? *changed : current).underline() != cellFont.Underline) {
        if (!changed) changed = current;
        changed->setUnderline(cellFont.Underline);
    }
    if (changed) keeper.SetFont(*changed);
    keeper.SetPen(ToQColor(cellFont.Color));
    keeper.SetTransparentBk();
    if (IsButton() && HitInButton()) DrawPushFrame(canvas, CellRect.adjusted(2, 1, -2, -1), MouseDowned);

    QRect textRect = TextRect();
    const QString text = Text();
    // A Boolean cell draws a box only for a number or one of the gray words. Other text falls
    // through to the normal drawing below, and ecsText, ecsNumber or ecsCurrency turns the box off
    // altogether.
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

// Picks one of three looks: ledger columns for a numeric ledger amount, a box with its caption, or
// the ordinary grid cell. The first two return early and so carry no warning or error zigzag.
void TCellRender::DrawEditCell(QPainter& canvas, const QString& BoolCaption) const {
    if ((nStyle & ecsCurrency) && (nStyle & ecsLedger) && IsNumericCellValue(v)) {
        DrawMoneyColumnsOver(canvas, CellRect, v.ToCurrency(), !Selected);
        return;
    }
    if ((nStyle & ecsBoolean) && (nStyle & ecsBoolCaption)) {
        // The box is a square with 3 pixels free above and below: a 20-pixel cell gives a side of
        // 14. The floor at 0 covers cells lower than 6 pixels.
        const int side = std::max(0, CellRect.height() - 6);
        const QRect box(CellRect.left() + 3, CellRect.top() + 3, side, side);
        // Any nonzero number ticks the box. A text that cannot be read as a Boolean leaves known
        // false, which draws an unticked grey box rather than a plain "no".
        bool checked = false, known = true;
        if (IsNumericCellValue(v)) checked = v.ToDouble() != 0;
        else known = TryStrToBool(v.ToString(), checked);
        DrawCheckBox(canvas, box, known && checked, !known);
        TPainterStateSaver saver(canvas);
        canvas.setPen(ToQColor(clWindowText));
        // The width keeps 3 pixels between box and caption and 3 more before the cell's right
        // edge.
        QRect text(RightEdge(box) + 3, CellRect.top(), RightEdge(CellRect) - 3 - RightEdge(box) - 3, CellRect.height());
        DrawTextFlags(canvas, text, BoolCaption, CellTextFlags | DT_LEFT);
        return;
    }
    DrawGrid(canvas);
    DrawMarks(canvas);
}

// Measures the text again with the cell's weight, so that the zigzag sits under the text where
// Draw puts it.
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
    // Very short or empty text still gets a mark as wide as "AB"; a number keeps its own width.
    if (!(nStyle & ecsNumber)) width = std::max(width, measurer.TextWidth(u"AB"_qs));
    QRect line(text.left(), BottomEdge(text) - 2, width, 2);
    // A widened line would start at the text's left and run past its right end, so for
    // right-aligned text it is moved to end with the text. The intersection below then keeps it
    // within the text area.
    if (alignment == DT_RIGHT) line.moveRight(text.right());
    TCanvasHelper::DrawZigzagLine(canvas, line & TextRect(), color);
}

void DrawMoneyColumns(QPainter& canvas, const QRect& rect, Currency amount) {
    DrawMoneyColumnsOver(canvas, rect, amount, true);
}

// Each column gets the widest character it may show plus 2 pixels. With a widest character of 7
// pixels this is 10 * 9 + 9 lines = 99, which DrawMoneyColumnsOver divides back into columns of 9.
int MoneyColumnsMinWidth(const QFontMetrics& Metrics) {
    int widest = 0;
    for (QChar c : u"0123456789-.*"_qs) widest = std::max(widest, Metrics.horizontalAdvance(c));
    return DigitColumns * (widest + 2) + (DigitColumns - 1) * LineWidth;
}

namespace {

void DrawMoneyColumnsOver(QPainter& canvas, const QRect& rect, Currency amount, bool Fill) {
    TPainterStateSaver saver(canvas);
    // On a selected line the control has painted the selection background: the columns go over it.
    if (Fill) canvas.fillRect(rect, ToQColor(clWindow));
    const int point = DecimalPlaces > 0 ? 1 : 0;
    const int usable = rect.width() - (DigitColumns - 1) * LineWidth;
    // Whole pixels per column; a width of 100 leaves 91 after the 9 lines, so columns of 9 and 1
    // spare pixel.
    const int cell = usable / DigitColumns;
    // Below a width of 19 there is not even one pixel per column, and only the background has been
    // filled.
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
    // The limit is 10 digits plus the point, and a minus sign uses up a column: 12345678.90 fits,
    // while -12345678.90 has 12 characters and turns into asterisks instead of losing a digit.
    if (text.size() > DigitColumns + point)
        text = QString(DigitColumns - DecimalPlaces, u'*') + u'.' + QString(DecimalPlaces, u'*');
    const int length = int(text.size());
    canvas.setPen(ToQColor(amount >= Currency() ? clWindowText : NegativeColor));
    auto drawInColumn = [&](QChar c, int column) {
        QRect r(rect.left() + spare + column * (cell + LineWidth), rect.top(), cell, rect.height());
        DrawTextFlags(canvas, r, QString(c), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    };
    // The point itself is not drawn, as its coloured line stands for it. For "-123.45" the length
    // is 7 and whole is 4, so the sign and digits take columns 4 to 7 and the decimals 8 and 9.
    const int whole = length - DecimalPlaces - point;
    for (int i = 1; i <= whole; ++i) drawInColumn(text[i - 1], DigitColumns + point + i - length - 1);
    for (int j = 0; j < DecimalPlaces; ++j) drawInColumn(text[length - DecimalPlaces + j], DigitColumns - DecimalPlaces + j);
}

} // namespace

// ---- The printed table ----

namespace {

// A cell as value and style; a read that raises gives its message as text ("未能读取" for a
// refused read, which has none): never an empty cell or a default figure on the page.
TECSValue ReadCell(ICellSet* Cells, int Column, int Row) {
    TECSValue value;
    try {
        // Value and style are read in the same try, so a failing style read also turns the cell
        // into its message.
        value.Init(Cells->CellSet_Get_CellValue(Column, Row), Cells->Cellset_Get_CellStyle(Column, Row));
    } catch (const Exception& e) {
        value.SetText(e.Message().isEmpty() ? u"未能读取"_qs : e.Message());
    }
    return value;
}

ECSStyle StyleOf(ICellSet* Cells, int Column, int Row) {
    try {
        return Cells->Cellset_Get_CellStyle(Column, Row);
    } catch (const Exception&) {
        return ecsText; // only how the column is laid out; the cell's read says it failed
    }
}

// Ties go to the even number under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double v) {
    return int(std::nearbyint(v));
}

// Measures a caption through TECSValue, so that captions and cell values are compared by the same
// line-width rule.
int CaptionWidth(const ITextMeasurer& measurer, const QString& caption) {
    TECSValue text;
    text.SetText(caption);
    return text.MaxLineWidth(measurer);
}

constexpr uint32_t HeaderFormat = DT_CENTER | DT_VCENTER | DT_WORDBREAK;
constexpr uint32_t MarkFormat = DT_CENTER | DT_SINGLELINE | DT_VCENTER;

} // namespace

// QRect's right and bottom are inclusive, so taking the insets off each edge shrinks the size by
// their sum: 100 wide with 8 left and 6 right gives 86. Insets larger than the rectangle give an
// invalid one.
QRect TBoxEdges::InnerRect(const QRect& r) const {
    const QMargins all = Margin + Border + Padding;
    return QRect(QPoint(r.left() + all.left(), r.top() + all.top()),
                 QPoint(r.right() - all.right(), r.bottom() - all.bottom()));
}

// Both lists must have one entry per column. Take natural widths 100, 200 and minimums 50, 100:
// Width 600 doubles the naturals to 200, 400; Width 200 hands out the 50 beyond the minimums by
// slack, giving 67, 133; Width 75 halves the minimums to 25, 50. Columns are rounded one by one,
// so the sum can miss Width by a few pixels.
QList<int> TColZoom::ZoomToWidth(int Width) const {
    QList<int> widths;
    if (NativeColWidths.isEmpty()) return widths;
    long long natural = 0, minimum = 0;
    for (int w : NativeColWidths) natural += w;
    for (int w : MinColWidths) minimum += w;
    if (natural <= Width) {
        const float ratio = natural > 0 ? float(Width) / float(natural) : 0.0f;
        for (int w : NativeColWidths) widths << RoundHalfEven(double(w * ratio));
    } else if (minimum < Width) {
        long long slack = 0;
        for (qsizetype i = 0; i < NativeColWidths.size(); ++i) slack += NativeColWidths[i] - MinColWidths[i];
        const float ratio = slack > 0 ? float(Width - minimum) / float(slack) : 0.0f;
        for (qsizetype i = 0; i < NativeColWidths.size(); ++i)
            widths << MinColWidths[i] + RoundHalfEven(double((NativeColWidths[i] - MinColWidths[i]) * ratio));
    } else {
        const float ratio = minimum > 0 ? float(Width) / float(minimum) : 0.0f;
        for (int w : MinColWidths) widths << RoundHalfEven(double(w * ratio));
    }
    return widths;
}

// Row must not be below FromIndex, since the difference is used as an unsigned index. The
// reference may dangle once a later call reaches a further column of the same row and the row's
// storage grows, so use it before the next call.
const TECSValue& TTableRender::CellAt(int Column, int Row) const {
    // Each cell of the rows from FromIndex is read once per layout; drawing reads it again from here.
    const size_t r = size_t(Row - FromIndex);
    if (r >= FCells.size()) FCells.resize(r + 1);
    std::vector<std::optional<TECSValue>>& row = FCells[r];
    if (size_t(Column) >= row.size()) row.resize(size_t(Column) + 1);
    std::optional<TECSValue>& cell = row[size_t(Column)];
    // A failed read is kept as its message too, so it is not tried again until Layout clears the
    // cells.
    if (!cell) cell = ReadCell(Cellset, Column, Row);
    return *cell;
}

// Takes hundredths of a millimetre, 2540 to the inch: MM(350) is 3.5 mm, or 13 pixels at 96 per
// inch. Layout must have set FPixelsPerInch first.
int TTableRender::MM(int n) const {
    return MulDiv(n, FPixelsPerInch, 2540);
}

int TTableRender::RowCount() const {
    return Cellset ? Cellset->Get_Elements()->Count() : 0;
}

int TTableRender::VisibleCount() const {
    const Ref<IColumnsAble> columns = Cellset ? Cellset->GetColumnsAble() : Ref<IColumnsAble>();
    return columns ? columns->Get_VisibleCount() : 0;
}

// Extra height added to each row: a LineSpace of 2 with a 20-pixel line adds 20. Spacing of 1 or
// less adds nothing, so rows never become lower than their text.
int TTableRender::ExtraSpace() const {
    return LineSpace > 1 ? int(std::ceil((LineSpace - 1) * FMinRowHeight)) : 0;
}

void TTableRender::Layout(QPainter& canvas) {
    // A measurer supplied from outside replaces the canvas font's metrics, but the resolution
    // still comes from the canvas.
    if (Measurer) return Layout(*Measurer, canvas.device()->logicalDpiY());
    Layout(TFontMeasurer(canvas), canvas.device()->logicalDpiY());
}

// The order matters: the line height and resolution feed the column widths, and the column widths
// decide how text wraps and so the row heights. The line height is kept at 1 or more because
// LayoutColumns divides by it.
void TTableRender::Layout(const ITextMeasurer& measurer, int PixelsPerInch) {
    FCells.clear();
    FTableRect = CanvasRect;
    FMinRowHeight = std::max(measurer.TextHeight(), 1);
    FPixelsPerInch = PixelsPerInch;
    LayoutColumns(measurer);
    LayoutRows(measurer);
}

void TTableRender::LayoutColumns(const ITextMeasurer& measurer) {
    // S shifts data columns by one when the sequence column is present: data column c is page
    // column c + S.
    const int S = bWithSequence ? 1 : 0;
    const int visible = VisibleCount();
    const int rows = RowCount();
    const Ref<IColumnsAble> columns = Cellset ? Cellset->GetColumnsAble() : Ref<IColumnsAble>();
    FColCount = visible + S;
    nStyles.clear();
    NativeColWidths.clear();
    MinColWidths.clear();
    if (S) {
        NativeColWidths << std::max(measurer.TextWidth(u"序"_qs), measurer.TextWidth(QString::number(rows))) + MM(350);
        // The minimum only has to hold the numbers near the page's start, such as "105" for
        // FromIndex 95, while the natural width above holds the total row count.
        MinColWidths << measurer.TextWidth(QString::number(FromIndex + 10)) + MM(350);
        nStyles << ecsNumber;
    }
    // Samples about as many rows as one page can hold, stopping at the last row. The loop below
    // includes FromIndex + n; with no rows left n is negative and nothing is read.
    const int n = std::min(std::abs(FTableRect.height() / FMinRowHeight), rows - 1 - FromIndex);
    for (int c = 0; c < visible; ++c) {
        const QString caption = columns->Get_VisibleCaption(c);
        // Natural width: the spread of the sampled rows, raised to what sums and amounts need.
        QList<int> samples;
        Currency sum;
        bool summed = false;
        ECSStyle sumStyle = 0;
        double maxAmount = 0, maxNumber = 0;
        for (int r = FromIndex; r <= FromIndex + n; ++r) {
            const TECSValue& value = CellAt(c, r);
            samples << value.MaxLineWidth(measurer);
            // A running estimate used only for the width, held at 1 or more after each addition;
            // the total that is printed is added up separately in CellValue.
            if (value.nStyle & ecsSum) {
                sum += value.AsCurrency();
                if (sum < Currency::FromInt64(1)) sum = Currency::FromInt64(1);
                summed = true;
                sumStyle = value.nStyle;
            }
            if (value.nStyle & ecsCurrency) maxAmount = std::max({maxAmount, std::abs(value.AsFloat()), 1000.0});
            if (value.nStyle & ecsNumber) maxNumber = std::max({maxNumber, std::abs(value.AsFloat()), 100.0});
        }
        int width = 0;
        // One or two samples use the wider one. From three on it is the mean plus one standard
        // deviation, so a single long text does not claim the page: 40, 40, 40, 120 have mean 60
        // and deviation 40, giving 100.
        if (samples.size() == 1 || samples.size() == 2) {
            width = *std::max_element(samples.begin(), samples.end());
        } else if (samples.size() > 2) {
            double mean = 0;
            for (int w : samples) mean += w;
            mean /= double(samples.size());
            double variance = 0;
            for (int w : samples) variance += (w - mean) * (w - mean);
            width = int(std::ceil(mean + std::sqrt(variance / double(samples.size() - 1))));
        }
        width = std::max(width, CaptionWidth(measurer, caption));
        if (maxAmount > 0)
            width = std::max(width, measurer.TextWidth(FormatECSValue(ecsCurrency, Variant(Currency::FromDouble(maxAmount)))));
        if (maxNumber > 0) width = std::max(width, measurer.TextWidth(FormatECSValue(ecsNumber, Variant(maxNumber))));
        // Leaves room for a total of at least 10000 in an amount column or 100 in a number column,
        // even if the sampled rows add up to less.
        if (summed) {
            if (sumStyle & ecsCurrency) sum = std::max(sum, Currency::FromInt64(10000));
            else if (sumStyle & ecsNumber) sum = std::max(sum, Currency::FromInt64(100));
            width = std::max(width, measurer.TextWidth(FormatECSValue(sumStyle, Variant(sum))));
        }
        NativeColWidths << width + MM(350);

        // Minimum width: the caption, or the amount or number the column's style calls for.
        int minimum = CaptionWidth(measurer, caption);
        const ECSStyle style = StyleOf(Cellset, c, FromIndex);
        if (style & ecsCurrency) {
            const Currency big = Currency::FromInt64((style & ecsSum) ? 100000000 : 10000000);
            minimum = std::max(minimum, measurer.TextWidth(FormatECSValue(ecsCurrency, Variant(big))));
        }
        if (style & ecsNumber) {
            const int big = (style & ecsSum) ? 1000 : 100;
            minimum = std::max(minimum, measurer.TextWidth(FormatECSValue(ecsNumber, Variant(big))));
        }
        // The 3.5 mm added here and to the natural width equals the 2 mm left and 1.5 mm right
        // padding that Draw takes off each cell.
        MinColWidths << minimum + MM(350);
        nStyles << StyleOf(Cellset, c, 0);
    }
    ColWidths = TColZoom{NativeColWidths, MinColWidths}.ZoomToWidth(FTableRect.width());
}

// Fills RowHights in the order CellValue and Draw expect: header, the data rows that fit, then the
// footer if there is one.
void TTableRender::LayoutRows(const ITextMeasurer& measurer) {
    const int S = bWithSequence ? 1 : 0;
    const int visible = VisibleCount();
    const int rows = RowCount();
    const int H = FTableRect.height();
    const int E = ExtraSpace();
    const Ref<IColumnsAble> columns = Cellset ? Cellset->GetColumnsAble() : Ref<IColumnsAble>();
    RowHights.clear();
    FDrawedRowCnt = 0;
    const int firstWidth = ColWidths.isEmpty() ? 0 : ColWidths[0];
    const int footer = std::max(measurer.TextHeight(), measurer.WrappedHeight(u"页"_qs, firstWidth)) + E;

    int header = FMinRowHeight;
    for (int c = 0; c < visible; ++c)
        header = std::max(header, measurer.WrappedHeight(columns->Get_VisibleCaption(c), ColWidths[c + S] - 14));
    header += E;
    RowHights << header;
    // The footer's height is reserved before any data row is placed, so the rows cannot use up its
    // room.
    int used = header + (bWithFOOTSUM ? footer : 0);
    FTableRect.setBottom(CanvasRect.top() + used - 1);
    // i is the row's place on the page, from 1. The test for i == 1 lets the first row in even
    // when header and footer already exceed the height.
    for (int i = 1; rows - FromIndex > i - 1 && (used <= H || i == 1); ++i) {
        const int row = FromIndex + i - 1;
        int height = FMinRowHeight;
        for (int c = 0; c < visible; ++c) {
            const TECSValue& value = CellAt(c, row);
            // Only text cells can make a row taller by wrapping; other kinds stay on one line.
            if (value.nStyle & ecsText)
                height = std::max(height, measurer.WrappedHeight(value.ToText(), ColWidths[c + S] - 14));
        }
        height += E;
        const int before = used;
        used += height;
        if (used <= H) {
            RowHights << height;
            FTableRect.setBottom(CanvasRect.top() + used - 1);
            FDrawedRowCnt = i;
        } else if (i == 1) {
            // The first row always goes on the page, squeezed into the room left.
            const int squeezed = std::max(H - before, FMinRowHeight);
            // With less than a line of room the row still gets one full line and the table runs
            // over: height 100 with 90 used and a 20-pixel line ends at 110. So FDrawedRowCnt is
            // at least 1 while rows remain, and paging by it always advances.
            RowHights << squeezed;
            FTableRect.setBottom(CanvasRect.top() + std::max(H, before + squeezed) - 1);
            FDrawedRowCnt = 1;
            used = before + squeezed;
            break;
        } else {
            used = before; // a later row that does not fit is left for the next page
            break;
        }
    }
    if (bWithFOOTSUM) {
        RowHights << footer;
        FTableRect.setBottom(std::max(FTableRect.bottom(), CanvasRect.top() + used - 1));
    }
}

// Works on page coordinates from the last Layout: Row indexes RowHights, with 0 the header, and
// Col includes the sequence column. Data row Row is collection row FromIndex + Row - 1.
TTableRender::TCellValue TTableRender::CellValue(int Col, int Row) const {
    const int S = bWithSequence ? 1 : 0;
    TCellValue cell;
    const bool footer = bWithFOOTSUM && Row == RowHights.size() - 1;
    if (Row == 0) {
        cell.Text = (S && Col == 0) ? u"序"_qs : Cellset->GetColumnsAble()->Get_VisibleCaption(Col - S);
        cell.TextFormat = HeaderFormat;
        cell.Bold = true;
        return cell;
    }
    if (footer) {
        if (Col == 0) {
            cell.Text = u"页"_qs;
            cell.TextFormat = MarkFormat;
            cell.Bold = true;
            return cell;
        }
        const ECSStyle style = StyleOf(Cellset, Col - S, FromIndex);
        if (style & ecsSum) {
            Currency sum;
            bool any = false;
            // The total covers only the rows drawn on this page. Cells holding text, such as a
            // read error's message, are passed over, and if no number is found the total stays
            // blank instead of showing zero.
            for (int r = FromIndex; r < FromIndex + FDrawedRowCnt; ++r) {
                const TECSValue& value = CellAt(Col - S, r);
                if (!IsNumericCellValue(value.V)) continue;
                sum += value.AsCurrency();
                any = true;
            }
            TECSValue shown;
            shown.Init(Variant(sum), style);
            cell.Text = any ? shown.ToText() : QString();
            cell.TextFormat = shown.TextFormat();
            cell.Bold = true;
            cell.bZoomToFitWidth = true;
            return cell;
        }
        if (Col - S == 0) {
            const int rows = RowCount();
            // With all rows on the page it shows just the count; otherwise FromIndex 20 with 20
            // rows drawn of 45 reads "21-40/45行".
            cell.Text = FDrawedRowCnt == rows
                            ? QStringLiteral("%1行").arg(FDrawedRowCnt)
                            : QStringLiteral("%1-%2/%3行").arg(FromIndex + 1).arg(FromIndex + FDrawedRowCnt).arg(rows);
            cell.TextFormat = MarkFormat;
            cell.Bold = true;
            cell.bZoomToFitWidth = true;
        }
        return cell;
    }
    if (S && Col == 0) {
        // Numbers continue across pages: the first data row of a page with FromIndex 20 shows 21.
        cell.Text = QString::number(FromIndex + Row);
        cell.TextFormat = MarkFormat;
        cell.bZoomToFitWidth = true;
        return cell;
    }
    const TECSValue& value = CellAt(Col - S, FromIndex + Row - 1);
    cell.Text = value.ToText();
    cell.TextFormat = value.TextFormat();
    cell.Bold = value.nStyle & ecsBold;
    // Figures and dates are shrunk to the column, because a number cut at the edge could be read
    // as a different one.
    cell.bZoomToFitWidth = value.nStyle & (ecsNumber | ecsCurrency | ecsBoolean | ecsDate);
    if (value.IsBooleanValue()) {
        cell.bBool = true;
        cell.BoolValue = value.AsBoolean();
    }
    return cell;
}

// Lays the page out afresh for this canvas, then walks RowHights by ColWidths and asks CellValue
// for each cell. Grid lines come last, over the cells.
void TTableRender::Draw(QPainter& canvas) {
    Layout(canvas);
    TPainterStateSaver saver(canvas);
    TCanvasHelper::SetTransparentBk(canvas);
    const int E = ExtraSpace();
    TBoxEdges edges;
    edges.Padding = QMargins(MM(200), LineSpace > 1 ? E / 2 : 0, MM(150), LineSpace > 1 ? E / 2 : 0);
    const QFont regular = canvas.font();
    int top = FTableRect.top();
    for (int r = 0; r < RowHights.size(); ++r) {
        int left = FTableRect.left();
        for (int c = 0; c < FColCount && c < ColWidths.size(); ++c) {
            const QRect cellRect(left, top, ColWidths[c], RowHights[r]);
            left += ColWidths[c];
            const TCellValue cell = CellValue(c, r);
            QRect inner = edges.InnerRect(cellRect);
            if (cell.bBool) {
                // Limits the box to one line of text, so in a tall wrapped row it stays small at
                // the top.
                inner.setHeight(std::min(inner.height(), canvas.fontMetrics().height()));
                DrawCheckBox(canvas, inner, cell.BoolValue, false);
                continue;
            }
            if (cell.Text.isEmpty()) continue;
            // Starts from the regular font for each cell, so bold from one cell does not carry
            // over to the next.
            QFont font = regular;
            font.setBold(cell.Bold);
            canvas.setFont(font);
            if (cell.bZoomToFitRect)
                TCanvasHelper::DrawTextShrinkToFit(canvas, inner, cell.Text, cell.TextFormat);
            else if (cell.bZoomToFitWidth)
                TCanvasHelper::DrawTextShrinkToWidth(canvas, inner, cell.Text, cell.TextFormat);
            else
                DrawTextFlags(canvas, inner, cell.Text, cell.TextFormat);
        }
        top += RowHights[r];
    }
    canvas.setFont(regular);
    if (!bWithGRIDLINE) return;
    // Vertical lines end where the row heights add up to, so they meet the last horizontal line.
    const int bottom = FTableRect.top() + [&] {
        int h = 0;
        for (int v : RowHights) h += v;
        return h;
    }();
    int x = FTableRect.left();
    for (int c = 0; c < ColWidths.size(); ++c) {
        canvas.drawLine(x, FTableRect.top(), x, bottom);
        x += ColWidths[c];
    }
    // The right border follows the table's edge, not the sum of the columns, which rounding can
    // leave a few pixels off.
    canvas.drawLine(RightEdge(FTableRect), FTableRect.top(), RightEdge(FTableRect), bottom);
    int y = FTableRect.top();
    for (int h : RowHights) {
        canvas.drawLine(FTableRect.left(), y, RightEdge(FTableRect), y);
        y += h;
    }
    canvas.drawLine(FTableRect.left(), bottom, RightEdge(FTableRect), bottom);
}

} // namespace kv
