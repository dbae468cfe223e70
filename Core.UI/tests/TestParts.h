// Fakes shared by the tests of region parts and their hosts: a shortcut whose target can go
// away, a caption-only item, and a rectangle part of a fixed size that fills itself and
// counts its draws.
#pragma once

#include "Core.UI/Velm.RgnPart.h"

#include <QColor>
#include <QPainter>

namespace kv {

class TFakeElement : public TLifeObject, public virtual IElement {
public:
    explicit TFakeElement(QString caption) : FCaption(std::move(caption)) {}
    TGUID IID() override { return GUID_NULL; }
    QString Caption() override { return FCaption; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }

private:
    QString FCaption;
};

class TFakeShortCut : public TFakeElement, public virtual IShortCutElement {
public:
    explicit TFakeShortCut(const QString& caption)
        : TFakeElement(caption), Target(new TFakeElement(caption)) {}
    Ref<IInterface> QueryLinkElement() override { return Target; }

    Ref<IInterface> Target; // null: the element is gone
};

class TFakeTextElement : public TFakeElement, public virtual ITextElement {
public:
    using TFakeElement::TFakeElement;
};

// Sizes itself to the given size; draws a filled rectangle (darker when hot).
class TFixedPart : public TRectPart {
public:
    TFixedPart(QSize size, QColor color, QString hint = {}, int status = 0)
        : FSize(size), FColor(color), FHint(std::move(hint)), FStatus(status) {
        RectR = QRect(QPoint(0, 0), size);
    }
    void DoAutoSize(QPainter&) override { RectR = QRect(QPoint(0, 0), FSize); }
    void DrawRgn(QPainter& canvas, bool hot) override {
        ++Draws;
        canvas.fillRect(DrawRectInClient(), hot ? FColor.darker() : FColor);
    }
    QString Hint() override { return FHint; }
    int Query_paStatus_ByClientPt(QPoint) override { return FStatus; }

    int Draws = 0;

private:
    QSize FSize;
    QColor FColor;
    QString FHint;
    int FStatus;
};

} // namespace kv
