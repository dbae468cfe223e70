// The element edit: binding, selection on double click and Enter, the lookup when the user
// leaves, the state colours and the zigzag under a text that names no element.
#include "Core.UI/uElementEdit.h"

#include "Core.UI/Velm.Canvas.helper.h"
#include "core/UIService.h"
#include "core/velm.MsgBox.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

namespace kv {

const QString SInvalidInputHint = QStringLiteral("该输入值无效|该输入值无效");

TElementEdit::TElementEdit(QWidget* parent) : QLineEdit(parent) {
    FWindowColor = palette().color(QPalette::Base);
    FChangeColor = FWindowColor;
    FNoElementColor = FWindowColor;
}

void TElementEdit::SetLinkeElement(const Ref<IElement>& value) {
    FLinkeElement = value;
    if (value) {
        setText(value->Caption());
        SetHint(value->Hint());
    } else {
        setText(QString());
        SetHint(QString());
    }
    update();
}

TGUID TElementEdit::IID() const {
    return FLinkeElement ? FLinkeElement->IID() : GUID_NULL;
}

void TElementEdit::DoSelectElement() {
    if (!isEnabled() || !FSelectElementFun) return;
    if (Ref<IElement> chosen = FSelectElementFun(QString())) SetLinkeElement(chosen);
}

QColor TElementEdit::Background() const {
    return palette().color(QPalette::Base);
}

void TElementEdit::SetHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    setToolTip(bar < 0 ? hint : hint.left(bar));
    setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

bool TElementEdit::ShowsZigzag() const {
    return !FLinkeElement && !text().isEmpty() && (!hasFocus() || !isModified());
}

void TElementEdit::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter) {
        StartTyping();
    } else if (FChanged && FSelectElementFun) {
        Guard([&] {
            if (Ref<IElement> chosen = FSelectElementFun(text())) SetLinkeElement(chosen);
        });
    }
    QLineEdit::keyPressEvent(event);
}

// Chinese and full-width text comes from the input method without key presses; it is typing
// all the same, so Enter afterwards asks the selection.
void TElementEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty() || !event->preeditString().isEmpty()) StartTyping();
    QLineEdit::inputMethodEvent(event);
}

void TElementEdit::StartTyping() {
    SetControlColor(this, QPalette::Base, FChangeColor);
    FChanged = true;
}

void TElementEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    QLineEdit::mouseDoubleClickEvent(event);
    Guard([this] { DoSelectElement(); });
}

void TElementEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    FChanged = false;
}

void TElementEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A pop-up menu or another window (a selection dialog among them) takes the focus for a
    // while; the user has not left the edit for another control of the form.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    Guard([this] { Leave(); });
}

void TElementEdit::Leave() {
    if (text().isEmpty()) {
        SetControlColor(this, QPalette::Base, FNoElementColor);
        FLinkeElement = nullptr;
        SetHint(QString());
    } else {
        if (FStrToElementFun) {
            // The typed text stays as it is, whatever the lookup answers.
            if (!FLinkeElement || text() != FLinkeElement->Caption()) FLinkeElement = FStrToElementFun(text());
        } else if (FLinkeElement) {
            setText(FLinkeElement->Caption());
        }
        if (FLinkeElement) {
            SetHint(FLinkeElement->Hint());
            SetControlColor(this, QPalette::Base, FHasElementColor);
        } else {
            SetHint(SInvalidInputHint);
            SetControlColor(this, QPalette::Base, FWindowColor);
        }
    }
    FChanged = false;
    update();
}

void TElementEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (!ShowsZigzag()) return;
    const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) : 0;
    const QRect client = rect().adjusted(frame, frame, -frame, -frame);
    // Client coordinates: the bottom is exclusive, as the zigzag's corners are counted from it.
    const int bottom = client.bottom() + 1;
    QPainter p(this);
    TCanvasHelper::DrawZigzagLine(p, QRect(client.left() + 2, bottom - 5, fontMetrics().horizontalAdvance(text()) + 4, 2), clRed);
}

} // namespace kv
