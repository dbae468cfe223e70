// A region of the China map (a big region, a province, a prefecture or Taiwan) as the region
// control draws and hit-tests it: a polygon with a name, a fill colour, a hint and a link asked
// for at each use, the code prefixes of the rows that belong to it, and the map one level
// deeper, built at its first use and kept.
#pragma once

#include "Core.UI/Velm.Canvas.helper.h"
#include "Core.UI/Velm.RgnPart.h"
#include "Core.UI/uRgnControl.h"

#include <functional>

namespace kv {

// A map region that rows are grouped by.
class ICnMapPart : public virtual IMapPart {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{877BECAC-9848-4332-B804-748C8FA59B18}");
    // The code text begins with the decimal digits of one of the part's codes.
    virtual bool IDCardIsLocal(const QString& IDCard) = 0;
};

class TMapPart : public TPolygonPart, public virtual ICnMapPart {
public:
    int RegionID = 0;
    QString RegionName;
    QList<int> IDCards;
    TRefValue<TColor> VColor;
    TRefValue<QString> VHint;
    TRefValue<Ref<IInterface>> VLink;
    TRefValue<Ref<IMapEngine>> VEngine;

    QString Caption() override { return RegionName; }
    QString Hint() override { return VHint.GetValue(); }
    // Filled with VColor and a black (hot: blue) pen when a colour is given, else with the
    // painter's pen and brush; the name centred on the vertex mean, clipped to the outline's
    // bounds.
    void DrawRgn(QPainter& canvas, bool hot) override;
    Ref<IInterface> Query_Element_ByClientPt(QPoint) override { return VLink.GetValue(); }
    // 2 (a link: the hand pointer) when a link is given, else 0.
    int Query_paStatus_ByClientPt(QPoint) override { return VLink.IsAssigned() ? 2 : 0; }
    Ref<IMapEngine> Query_LinkMapEngine() override { return VEngine.GetBuffedValue(); }
    bool IDCardIsLocal(const QString& IDCard) override;
};

// Everything a map part is made of; a missing function leaves its value unassigned.
struct TMapPartBuilder {
    int RegionID = 0;
    QString RegionName;
    QList<int> IDCards;
    std::function<TColor(IRgnPart*)> VColor;
    std::function<QString(IRgnPart*)> VHint;
    std::function<Ref<IInterface>(IRgnPart*)> VLink;
    TRefValue<Ref<IMapEngine>> VEngine;

    // A new part with the outline's first High + 1 points; its functions get the part itself.
    Ref<IRgnPart> BuildMapPart(const QList<QPoint>& Points, int High) const;
};

} // namespace kv
