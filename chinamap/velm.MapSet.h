// The data behind one coloured map: the rows of the shown list grouped by the parts of the
// current map level (a row goes to the first part, in the level's order, whose code prefixes
// its code text begins with), the rows of no part, and a colour scale from yellow (fewest
// rows) to red (most). A map set never changes once made; each load makes a new one.
#pragma once

#include "chinamap/Velm.Map.RgnPart.Cn.h"
#include "views/Velm.Catalog.h"

namespace kv {

class IProgressTaskCallback;
class IInterfaceList;

class IMapSet : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{932B9BB2-FF39-47E1-B22D-B43009B14751}");
    // The scale colour of the part's row count; white without rows or for a part not in the set.
    virtual TColor GetColor(IRgnPart* Part) = 0;
    // The part's name and "%d条", then one line per value column; empty for a part not in the set.
    virtual QString GetHint(IRgnPart* Part) = 0;
    // The scale colour of the rows of no part; white when there are none.
    virtual TColor GetOtherColor() = 0;
    virtual QString GetOtherHint(IRgnPart* Part) = 0; // always empty
    // The part's rows as a list filtered "=" and the part's name; null for a part not in the set.
    virtual Ref<IInterface> GetLinkElement(IRgnPart* Part) = 0;
    // The rows of no part, filtered "其它地区".
    virtual Ref<IInterface> GetOtherLinkElement() = 0;
};

// Ten steps from FromColor (at HighValue) to ToColor (at LowValue); colours $00BBGGRR.
struct TValueStepColor {
    TColor FromColor = 0x0000FF;
    TColor ToColor = 0x00FFFF;
    double LowValue = 0;
    double HighValue = 0;

    // Step Ceil((High - x) / ((High - Low) / 10)), held to 0..10 so that a value outside the
    // ends takes the nearer end's colour; equal ends give FromColor.
    int Step(double x) const;
    TColor Color(double x) const;
};

struct TMapSetBuilder {
    std::vector<TCatalogPart<IRgnPart*>> Catalogs; // one per part, in the level's order
    QList<Ref<IInterface>> UnUsedRows;             // in list order

    // Groups the rows by the parts ("地图图表", "数据分析"); 1 when the user stopped it (the rows
    // grouped so far stay, the rest are in neither list), else 0.
    int InitBy(IInterfaceList* Elements, const QList<Ref<IRgnPart>>& Rgns, IProgressTaskCallback* Callback);
    // The scale runs from red (the largest count) to yellow (the low end: the smallest count
    // after the last part without rows, 0 when the last part has none).
    Ref<IMapSet> NewMapset(const Ref<IInterface>& Native) const;
};

} // namespace kv
