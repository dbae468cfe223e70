// The integer edit: lenient reading, clamped writing, and a text colour that tells an integer
// (black) from a number with a fraction (lime) and from anything else (red).
#include "Core.UI/uIntEdit.h"

#include "core/SysUtils.h"
#include "core/velm.MsgBox.h"

#include <QFocusEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {

TIntEdit::TIntEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this] { ShowTextColor(); });
}

int TIntEdit::Value() const {
    int value = 0;
    if (TryStrToInt(text(), value)) return value;
    double number = 0;
    // A number beyond the integer range does not read as an integer at all.
    if (TryStrToFloat(text(), number) && std::isfinite(number)) {
        const double rounded = std::nearbyint(number); // the default mode rounds half to even
        if (rounded >= double(std::numeric_limits<int>::min()) && rounded <= double(std::numeric_limits<int>::max()))
            return int(rounded);
    }
    return FMinValue;
}

void TIntEdit::SetValue(int value) {
    if (FMinValue != FMaxValue) value = std::clamp(value, std::min(FMinValue, FMaxValue), std::max(FMinValue, FMaxValue));
    setText(QString::number(value));
}

void TIntEdit::ShowTextColor() {
    int whole = 0;
    double number = 0;
    QColor color = Qt::red;
    if (TryStrToInt(text(), whole))
        color = Qt::black;
    else if (TryStrToFloat(text(), number))
        color = QColor(0, 255, 0);
    SetControlColor(this, QPalette::Text, color);
}

void TIntEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // A click that brings the focus places the caret where it lands instead.
    if (FAutoSelect && event->reason() != Qt::MouseFocusReason) selectAll();
}

} // namespace kv
