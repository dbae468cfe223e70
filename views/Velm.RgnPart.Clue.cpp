// The relation diagram's parts: painting the boxes and arrows, and the element or status under
// a point of a box.
#include "views/Velm.RgnPart.Clue.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include <cmath>

namespace kv {

namespace {

// Paints the boxes and arrows of a diagram and tells which element or status lies under a point.
// TCluePart_Box::DrawRgn paints every kind of box and leaves the differences to the virtual
// BoxElement, Fill, TitleBeforeGap and CaptionBlue. Drawing also stores hTitleHeight, which
// TCluePart_Target uses to test points, so its title area exists only after the first paint. An
// arrow is split into level and upright segments, and its head follows the last one.
const QColor HotFill(227, 237, 250);

QColor PaletteColor(QPalette::ColorRole Role) {
    return QApplication::palette().color(Role);
}

} // namespace

QString TCluePart_Box::Caption() {
    const Ref<IElement> element = BoxElement();
    return element ? element->Caption() : QString();
}

QString TCluePart_Box::Hint() {
    const Ref<IElement> element = BoxElement();
    return element ? element->Hint() : QString();
}

void TCluePart_Box::Fill(QPainter& canvas, const QRect& R, bool hot) {
    // The control's own brush; the window colour when it has none.
    const QBrush brush = canvas.brush();
    canvas.fillRect(R, hot ? HotFill : brush.style() == Qt::NoBrush ? PaletteColor(QPalette::Base) : brush.color());
}

void TCluePart_Box::DrawRgn(QPainter& canvas, bool hot) {
    const Ref<IElement> element = BoxElement();
    const QRect R = DrawRectInClient();
    // The saved state also covers what a Fill override changes, such as the background mode.
    canvas.save();
    Fill(canvas, R, hot);
    canvas.setPen(PaletteColor(QPalette::WindowText));
    canvas.setBrush(Qt::NoBrush);
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's right and bottom, so
    // the frame is shrunk to stay inside R.
    canvas.drawRect(R.adjusted(0, 0, -1, -1));
    const QRect T = R.adjusted(5, 5, -5, -5);
    const int th = canvas.fontMetrics().height();
    const QString typeName = element ? element->TypeName() : QString();
    const QString caption = element ? element->Caption() : QString();
    canvas.drawText(QRect(T.left(), T.top(), T.width(), th), Qt::AlignHCenter | Qt::TextSingleLine, typeName);
    if (CaptionBlue()) canvas.setPen(Qt::blue);
    canvas.drawText(QRect(T.left(), T.top() + th, T.width(), th), Qt::AlignHCenter | Qt::TextSingleLine, caption);
    // A blue caption must not colour the rule and the hint as well.
    canvas.setPen(PaletteColor(QPalette::WindowText));
    int y = T.top() + th + int(1.15 * th);
    canvas.drawLine(R.left(), y, R.right(), y);
    // The hint starts at the same height either way; only the title area differs. With R.top() 0
    // and a text height of 16 the rule lies at 5 + 16 + 18 = 39 and the gap is 4, so hTitleHeight
    // is 39 when the gap is left out and 43 when it counts.
    if (TitleBeforeGap()) {
        hTitleHeight = y - R.top();
        y += int(0.25 * th);
    } else {
        y += int(0.25 * th);
        hTitleHeight = y - R.top();
    }
    const QRect rest(T.left(), y, T.width(), T.bottom() - y);
    if (element && rest.height() > 0) {
        // Word-wrapped; the last line that fits ends in an ellipsis when text is left over.
        const QFontMetrics fm = canvas.fontMetrics();
        const QString hint = element->Hint();
        // At least one line, so that the limit in the loop below is never zero.
        const int lines = std::max(1, rest.height() / fm.lineSpacing());
        QString shown = hint;
        const QRect needed = fm.boundingRect(rest, Qt::TextWordWrap, hint);
        if (needed.height() > rest.height()) {
            // Cut the text until it fits the lines available, then mark the cut.
            int keep = hint.size();
            // Each round drops an eighth of the text, at least one character: 100, 88, 77 and so
            // on. Long hints need few measurements this way, at the price of cutting slightly more
            // than necessary. When nothing fits, only the ellipsis remains.
            while (keep > 0 &&
                   fm.boundingRect(rest, Qt::TextWordWrap, hint.left(keep) + u"..."_qs).height() >
                       lines * fm.lineSpacing())
                keep -= std::max(1, keep / 8);
            shown = hint.left(std::max(0, keep)) + u"..."_qs;
        }
        canvas.drawText(rest, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, shown);
    }
    canvas.restore();
}

Ref<IInterface> TCluePart_Box::Query_Element_ByClientPt(QPoint clientPt) {
    return ClientptIn(clientPt) ? Ref<IInterface>(BoxElement()) : Ref<IInterface>();
}

int TCluePart_Box::Query_paStatus_ByClientPt(QPoint clientPt) {
    return ClientptIn(clientPt) ? 1 : 0;
}

void TCluePart_Dest::Fill(QPainter& canvas, const QRect& R, bool hot) {
    canvas.setBackgroundMode(Qt::TransparentMode);
    canvas.fillRect(R, hot ? HotFill : PaletteColor(QPalette::Base));
}

void TCluePart_Friend::Fill(QPainter& canvas, const QRect& R, bool hot) {
    canvas.fillRect(R, hot ? HotFill : PaletteColor(QPalette::Button));
}

void TCluePart_Target::Fill(QPainter& canvas, const QRect& R, bool) {
    // The shadow goes first, two pixels right and down, so the face leaves only its right and
    // bottom edges visible. This box looks the same whether hot or not.
    canvas.fillRect(R.translated(2, 2), PaletteColor(QPalette::Dark));
    canvas.fillRect(R, PaletteColor(QPalette::Base));
}

bool TCluePart_Target::InTitle(QPoint clientPt) {
    const QRect R = DrawRectInClient();
    // The comparison is strict, so the row of the rule itself no longer belongs to the title.
    return ClientptIn(clientPt) && clientPt.y() < R.top() + hTitleHeight;
}

Ref<IInterface> TCluePart_Target::Query_Element_ByClientPt(QPoint clientPt) {
    return InTitle(clientPt) ? Ref<IInterface>(ClueElement) : Ref<IInterface>();
}

int TCluePart_Target::Query_paStatus_ByClientPt(QPoint clientPt) {
    return InTitle(clientPt) ? 2 : 0;
}

QList<QLine> TCluePart_Arr::Segments(QPoint From, QPoint To) {
    if (From.y() == To.y()) return {QLine(From, To)};
    // The bend lies halfway across: (0,0) to (100,40) runs through (50,0) and (50,40).
    const int midX = From.x() + (To.x() - From.x()) / 2;
    return {QLine(From, QPoint(midX, From.y())), QLine(QPoint(midX, From.y()), QPoint(midX, To.y())),
            QLine(QPoint(midX, To.y()), To)};
}

QList<QLine> TCluePart_Arr::ArrowHead(QPoint Start, QPoint End) {
    const double dx = Start.x() - End.x();
    const double dy = Start.y() - End.y();
    const double L = std::sqrt(dx * dx + dy * dy);
    // Start and End coincide, which gives no direction and would divide by zero below.
    if (L == 0) return {};
    constexpr double a = 8;
    const auto at = [&](double x, double y) {
        return QPoint(End.x() + int(std::floor(x * a / L)), End.y() + int(std::floor(y * a / L)));
    };
    // Each stroke runs 8 pixels back along the line and 4 to one side: from (0,0) to (100,0) they
    // end at (92,4) and (92,-4).
    return {QLine(End, at(dx + dy / 2, dy - dx / 2)), QLine(End, at(dx - dy / 2, dy + dx / 2))};
}

void TCluePart_Arr::DrawRgn(QPainter& canvas, bool) {
    const QList<QLine> segments = Segments(RgnToClient(FromP), RgnToClient(ToP));
    canvas.save();
    canvas.setPen(PaletteColor(QPalette::WindowText));
    canvas.drawLines(segments);
    // The head takes its direction from the last segment, not from the slant between FromP and
    // ToP. Segments returns at least one line, so last() is valid.
    canvas.drawLines(ArrowHead(segments.last().p1(), segments.last().p2()));
    canvas.restore();
}

} // namespace kv
