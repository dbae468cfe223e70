// A label bound to an action: it shows the action's caption and draws the action's image in
// front of it; a click runs the action.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QSize>

class QAction;

namespace kv {

class TActiveLabel : public QLabel {
public:
    explicit TActiveLabel(QWidget* parent = nullptr);

    // Takes the action's caption now and whenever the action changes.
    void SetAction(QAction* Action, QSize ImageSize);
    QAction* Action() const { return FAction; }
    // The rectangle the caption is drawn in: moved right by the image width + 3 and down by
    // the image height - 14 when the action has an image.
    QRect TextRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    bool HasImage() const;

    QPointer<QAction> FAction;
    QSize FImageSize;
};

} // namespace kv
