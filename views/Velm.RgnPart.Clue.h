// The parts of the relation diagram: the document in the middle (its title area opens it),
// the document it came from, the documents made from it, the related elements behind it, and
// the arrows between them. Each box answers its element under a point.
#pragma once

#include "Core.UI/Velm.RgnPart.h"
#include "elements/Velm.Element.def.h"

#include <QLine>

namespace kv {

// A box of the diagram showing one element: its kind, its caption, a rule and its hint.
class TCluePart_Box : public TRectPart {
public:
    // The height of the title area (kind, caption and rule) in client pixels, set when drawn.
    int hTitleHeight = 0;

    QString Caption() override;
    QString Hint() override;
    void DrawRgn(QPainter& canvas, bool hot) override;
    Ref<IInterface> Query_Element_ByClientPt(QPoint clientPt) override;
    // 1 inside the box.
    int Query_paStatus_ByClientPt(QPoint clientPt) override;

protected:
    virtual Ref<IElement> BoxElement() = 0;
    // Fills the box's face (the frame is drawn after it).
    virtual void Fill(QPainter& canvas, const QRect& R, bool hot);
    // Whether the rule's height counts into the title area before the gap below it.
    virtual bool TitleBeforeGap() const { return false; }
    virtual bool CaptionBlue() const { return false; }
};

class TCluePart_Target : public TCluePart_Box {
public:
    Ref<IClueElement> ClueElement;
    // The element only in the title area.
    Ref<IInterface> Query_Element_ByClientPt(QPoint clientPt) override;
    // 2 in the title area, else 0.
    int Query_paStatus_ByClientPt(QPoint clientPt) override;

protected:
    Ref<IElement> BoxElement() override { return ClueElement; }
    void Fill(QPainter& canvas, const QRect& R, bool hot) override;
    bool TitleBeforeGap() const override { return true; }
    bool CaptionBlue() const override { return true; }

private:
    bool InTitle(QPoint clientPt);
};

class TCluePart_Source : public TCluePart_Box {
public:
    Ref<IElement> ClueElement;

protected:
    Ref<IElement> BoxElement() override { return ClueElement; }
};

class TCluePart_Dest : public TCluePart_Box {
public:
    Ref<IElement> ClueElement;

protected:
    Ref<IElement> BoxElement() override { return ClueElement; }
    void Fill(QPainter& canvas, const QRect& R, bool hot) override;
};

class TCluePart_Friend : public TCluePart_Box {
public:
    Ref<IElement> ClueElement;

protected:
    Ref<IElement> BoxElement() override { return ClueElement; }
    void Fill(QPainter& canvas, const QRect& R, bool hot) override;
};

// An arrow from FromP to ToP: straight when both are level, else across, down and across.
class TCluePart_Arr : public TLinePart {
public:
    void DrawRgn(QPainter& canvas, bool hot) override;
    // The two strokes of the head at End, drawn from Start; none for a segment of no length.
    static QList<QLine> ArrowHead(QPoint Start, QPoint End);
    // The arrow's segments in client points.
    static QList<QLine> Segments(QPoint From, QPoint To);
};

} // namespace kv
