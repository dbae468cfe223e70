// A region of the China map: drawing its polygon, the test of a row's code against its
// prefixes, and the builder that makes the parts of one level.
#include "chinamap/Velm.Map.RgnPart.Cn.h"

#include <QPainter>

namespace kv {

void TMapPart::DrawRgn(QPainter& canvas, bool hot) {
    const QList<QPoint> client = RgnToClient(PolyPoints);
    if (VColor.IsAssigned()) {
        canvas.save();
        canvas.setPen(QPen(ToQColor(hot ? clBlue : clBlack), 1, Qt::SolidLine));
        canvas.setBrush(ToQColor(VColor.GetValue()));
        canvas.drawPolygon(client.data(), int(client.size()));
        canvas.restore();
    } else {
        canvas.drawPolygon(client.data(), int(client.size()));
    }
    const QRect label = RgnToClient(RectByCenterPt(RgnRect(), PolyCenter.GetBuffedValue()));
    canvas.save();
    canvas.setPen(ToQColor(hot ? TColor(clSystemColor | 0x17) : clBlack));
    canvas.setBackgroundMode(Qt::TransparentMode);
    canvas.setClipRect(label, Qt::IntersectClip);
    canvas.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, RegionName);
    canvas.restore();
}

bool TMapPart::IDCardIsLocal(const QString& IDCard) {
    for (int code : IDCards) {
        if (IDCard.startsWith(QString::number(code)))
            return true;
    }
    return false;
}

Ref<IRgnPart> TMapPartBuilder::BuildMapPart(const QList<QPoint>& Points, int High) const {
    const Ref<TMapPart> part = MakeRef<TMapPart>();
    part->RegionID = RegionID;
    part->RegionName = RegionName;
    part->IDCards = IDCards;
    // The part reaches itself through a plain pointer: holding its own reference would keep
    // it alive forever.
    IRgnPart* self = part.get();
    if (VColor)
        part->VColor.AssignFunc([f = VColor, self] { return f(self); });
    if (VHint)
        part->VHint.AssignFunc([f = VHint, self] { return f(self); });
    if (VLink)
        part->VLink.AssignFunc([f = VLink, self] { return f(self); });
    part->VEngine = VEngine;
    part->PolyPoints = Points.mid(0, High + 1);
    part->AutoCenter();
    return part;
}

} // namespace kv
