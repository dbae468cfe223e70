// The label of an action.
#include "workspace/ActiveLabel.h"

#include <QAction>
#include <QMouseEvent>
#include <QPainter>

namespace kv {

TActiveLabel::TActiveLabel(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
}

void TActiveLabel::SetAction(QAction* Action, QSize ImageSize) {
    // Without this the former action would go on refreshing the label whenever it changed.
    if (FAction) disconnect(FAction, nullptr, this, nullptr);
    FAction = Action;
    FImageSize = ImageSize;
    // With no action, the text and enabled state set earlier remain.
    if (!Action) return;
    const auto follow = [this] {
        setText(FAction->text());
        setEnabled(FAction->isEnabled());
        // A new caption or icon changes sizeHint, so the layout has to be told to ask again.
        updateGeometry();
        update();
    };
    connect(Action, &QAction::changed, this, follow);
    follow();
}

bool TActiveLabel::HasImage() const {
    return FAction && !FAction->icon().isNull() && !FImageSize.isEmpty();
}

QRect TActiveLabel::TextRect() const {
    QRect r = contentsRect();
    // Top and bottom move together, so the height stays: a 32 by 32 image shifts the text 35 to
    // the right and 18 down.
    if (HasImage()) r.adjust(FImageSize.width() + 3, FImageSize.height() - 14, 0, FImageSize.height() - 14);
    return r;
}

QSize TActiveLabel::sizeHint() const {
    // The blank stands in for an empty caption to keep the height of one line.
    const QSize caption = fontMetrics().size(Qt::TextSingleLine, text().isEmpty() ? QStringLiteral(" ") : text());
    if (!HasImage()) return caption + QSize(2, 2);
    return {caption.width() + FImageSize.width() + 3,
            std::max(caption.height() + FImageSize.height() - 14, FImageSize.height())};
}

void TActiveLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(backgroundRole()));
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    painter.drawText(TextRect(), int(alignment()), text());
    if (HasImage()) {
        const QIcon::Mode mode = FAction->isEnabled() ? QIcon::Normal : QIcon::Disabled;
        painter.drawPixmap(0, 0, FAction->icon().pixmap(FImageSize, mode));
    }
}

void TActiveLabel::mouseReleaseEvent(QMouseEvent* Event) {
    QLabel::mouseReleaseEvent(Event);
    // A release outside the label cancels the click. The trigger comes last, so no label member is
    // touched after the action's handlers have run.
    if (Event->button() == Qt::LeftButton && FAction && rect().contains(Event->position().toPoint())) FAction->trigger();
}

} // namespace kv
