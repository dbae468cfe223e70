// The money edit: reading the typed amount (number, full-width number or expression), writing
// it in the current unit, the unit strip, and the face it draws while it has no focus.
#include "Core.UI/Mneyedit.h"

#include "core/SysUtils.h"
#include "core/uJCalc.h"
#include "core/velm.MsgBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace kv {

namespace {

// Width in pixels of the unit strip. The right text margin and UnitStripRect both take it from
// here and must agree, or typed text would run under the strip.
const int StripWidth = 30;

// A plain number as money, multiplied by 10^shift exactly (the decimal exponent moves), so a
// large amount under the ten-thousand unit fails instead of overflowing.
bool ReadAmount(const QString& text, int shift, Currency& out) {
    QString s = text.trimmed();
    double probe = 0;
    // The double is a syntax test and its value is dropped, so the amount itself does not pass
    // through binary rounding.
    if (!TryStrToFloat(s, probe)) return false;
    int exponent = 0;
    const qsizetype e = s.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    if (e >= 0) {
        if (!TryStrToInt(QStringView(s).mid(e + 1), exponent)) return false;
        s.truncate(e);
    }
    // Under shift 4, "1.5e2" is split into 1.5 and 2 and read as 1.5E6, and "12" as 12E4. The sum
    // is made in 64 bits, so an exponent near the int limit cannot overflow.
    return TryStrToCurr(s + QLatin1Char('E') + QString::number(qint64(exponent) + shift), out);
}

} // namespace

TMoneyEdit::TMoneyEdit(QWidget* parent) : QLineEdit(parent) {
    // Without tracking, moves would arrive only while a button is held, and the cursor could not
    // change over the strip.
    setMouseTracking(true);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (hasFocus()) ColourText();
    });
}

bool TMoneyEdit::ReadValue(Currency& Amount) const {
    const int shift = FMoneyUnit == Mu_Ten_thousand ? 4 : 0;
    if (ReadAmount(text(), shift, Amount)) return true;
    QString result;
    // The shift applies to the calculator's result, not to its terms: "1+2" under ten thousand
    // gives 3, then 30000.
    return JCalcText(text(), result) && ReadAmount(result, shift, Amount);
}

Currency TMoneyEdit::Value() const {
    Currency amount;
    return ReadValue(amount) ? amount : Currency();
}

void TMoneyEdit::ColourText() {
    Currency amount;
    // Empty text counts as valid here, so a cleared edit does not turn red.
    const bool valid = text().trimmed().isEmpty() || ReadValue(amount);
    SetControlColor(this, QPalette::Text, valid ? Qt::black : Qt::red);
}

void TMoneyEdit::SetValue(Currency value) {
    if (value.IsZero())
        setText(QString());
    else if (FMoneyUnit == Mu_Ten_thousand)
        setText(FloatToStr(double(value.Raw()) / double(Currency::Scale) / 10000.0));
    else
        setText(CurrToStr(value));
    update();
}

QString TMoneyEdit::MoneyUnitText() const {
    return FMoneyUnit == Mu_Ten_thousand ? QStringLiteral("万元") : QStringLiteral("元");
}

void TMoneyEdit::Set_MoneyUnit(TMoneyUnit value) {
    if (value == FMoneyUnit) return;
    // Read before the unit changes, since Value reads the text under the current unit: "1.5" in
    // ten thousand is 15000, and after the switch would be 1.5. Text that does not parse is read
    // as 0 and so gets emptied.
    const Currency amount = Value();
    FMoneyUnit = value;
    SetValue(amount);
    update();
}

void TMoneyEdit::SetShowMoneyUnit(bool value) {
    if (value == FShowMoneyUnit) return;
    FShowMoneyUnit = value;
    setTextMargins(0, 0, value ? StripWidth : 0, 0);
    update();
}

QRect TMoneyEdit::InnerRect() const {
    const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) : 0;
    return rect().adjusted(frame, frame, -frame, -frame);
}

QRect TMoneyEdit::UnitStripRect() const {
    if (!FShowMoneyUnit) return QRect();
    const QRect inner = InnerRect();
    // QRect's right edge is inclusive, hence the + 1: an inner right of 99 gives a strip from 70
    // to 99.
    return QRect(inner.right() - StripWidth + 1, inner.top(), StripWidth, inner.height());
}

QString TMoneyEdit::DisplayText() const {
    const Currency amount = Value();
    // Without the strip no unit can be seen, so the amount is then shown in yuan, whichever unit
    // the text is in.
    if (FShowMoneyUnit && FMoneyUnit == Mu_Ten_thousand)
        return FormatFloat(u"0.######", double(amount.Raw()) / double(Currency::Scale) / 10000.0);
    return FormatCurr(u",0.00", amount);
}

void TMoneyEdit::paintEvent(QPaintEvent* event) {
    // The base class draws first; without focus the white face then covers its text, while the
    // strip is painted in both states.
    QLineEdit::paintEvent(event);
    QPainter p(this);
    const QRect strip = UnitStripRect();
    if (!hasFocus()) {
        QRect client = InnerRect();
        if (FShowMoneyUnit) client.setRight(strip.left() - 1);
        p.fillRect(client, Qt::white);
        QFont face = font();
        face.setBold(false);
        // Qt answers a point size of -1 for a font set in pixels, so such a font has to grow by
        // its pixel size.
        if (face.pointSizeF() > 0)
            face.setPointSizeF(face.pointSizeF() + 2);
        else
            face.setPixelSize(face.pixelSize() + 3);
        p.setFont(face);
        p.setPen(Qt::black);
        p.drawText(client.adjusted(0, -2, -2, 2), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, DisplayText());
    }
    if (FShowMoneyUnit) {
        p.fillRect(strip, Qt::white);
        p.setFont(font());
        p.setPen(QColor(192, 220, 192));
        p.drawText(strip, Qt::AlignCenter | Qt::TextSingleLine, MoneyUnitText());
    }
}

void TMoneyEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    ColourText();
    update();
}

void TMoneyEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Red marks unreadable text during typing and is taken back here; focusInEvent sets it again
    // if the text still does not parse.
    SetControlColor(this, QPalette::Text, Qt::black);
    update();
}

// The strip is border, not text: no caret, no selection there.
void TMoneyEdit::mousePressEvent(QMouseEvent* event) {
    if (UnitStripRect().contains(event->position().toPoint())) {
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void TMoneyEdit::mouseMoveEvent(QMouseEvent* event) {
    const bool overStrip = UnitStripRect().contains(event->position().toPoint());
    setCursor(overStrip ? Qt::ArrowCursor : Qt::IBeamCursor);
    // Moves over the strip are kept from the base class, so a selection being dragged does not
    // follow the mouse there.
    if (!overStrip) QLineEdit::mouseMoveEvent(event);
}

void TMoneyEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    if (UnitStripRect().contains(event->position().toPoint())) {
        Set_MoneyUnit(FMoneyUnit == Mu_Default ? Mu_Ten_thousand : Mu_Default);
        event->accept();
        return;
    }
    QLineEdit::mouseDoubleClickEvent(event);
}

} // namespace kv
