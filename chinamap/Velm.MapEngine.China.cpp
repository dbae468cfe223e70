// The engines of the map levels: the big regions, the provinces, each of the eight provinces
// with prefectures, and Taiwan, built from the outline tables.
#include "chinamap/Velm.MapEngine.China.h"

#include "chinamap/Map.RgnData.h"

namespace kv {

namespace {

using TEngineFunc = Ref<IMapEngine> (TCnMapBuilder::*)() const;

// Both functions given to the engine hold their own copy of the builder, so the engine may outlive
// the record it was made from. Neither holds the engine itself, which would keep it alive forever.
Ref<IMapEngine> NewEngine(const TCnMapBuilder& builder, const QString& name, TEngineFunc parent,
                          std::function<void(const TCnMapBuilder&, QList<Ref<IRgnPart>>&)> parts) {
    const Ref<TMapEngine> engine = MakeRef<TMapEngine>();
    engine->VEngineName.Assign(name);
    // The parent is built on request, not here, because the levels lead to each other: a region
    // part opens the province map, whose parent is the region map again. Building parents and
    // parts at once would never end.
    if (parent)
        engine->VParentEngine.AssignFunc([builder, parent] { return (builder.*parent)(); });
    engine->VRgns.AssignFunc([builder, parts] {
        QList<Ref<IRgnPart>> rgns;
        parts(builder, rgns);
        return rgns;
    });
    return engine;
}

// The parts of one outline table, without Taiwan and without deeper maps.
template <class TData>
Ref<IMapEngine> PrefectureEngine(const TCnMapBuilder& builder, const QString& name) {
    // The province map is the parent of every prefecture map, so going up from one leads to all
    // provinces, not to a big region.
    return NewEngine(builder, name, &TCnMapBuilder::Build_Map_China_ByProvince,
                     [](const TCnMapBuilder& b, QList<Ref<IRgnPart>>& rgns) {
                         for (int i = 0; i < TData::GetRgnCount(); ++i) {
                             const QList<QPoint> points = TData::GetRgnPloyPoints(i);
                             // BuildMapPart takes the highest index, not the count: an outline of
                             // 5 points passes 4 and keeps points 0 to 4.
                             rgns.append(b.PartBuilder(TData::GetRgnCode(i), TData::GetRgnName(i),
                                                       TData::Get_IDCards(i))
                                             .BuildMapPart(points, int(points.size()) - 1));
                         }
                     });
}

} // namespace

bool TMapEngine::Get_Rgns(QList<Ref<IRgnPart>>& Rgns) {
    if (!VRgns.IsAssigned()) {
        Rgns.clear();
        return false;
    }
    // The caller gets a list of its own, but its entries refer to the same part objects at each
    // call.
    Rgns = VRgns.GetBuffedValue();
    return true;
}

// An empty function is passed on as it is, and BuildMapPart then leaves that value unassigned:
// without GetLinkElement a part reports pointer status 0. VEngine is left to the caller.
TMapPartBuilder TCnMapBuilder::PartBuilder(int RegionID, const QString& RegionName, const QList<int>& IDCards) const {
    TMapPartBuilder part;
    part.RegionID = RegionID;
    part.RegionName = RegionName;
    part.IDCards = IDCards;
    part.VColor = GetColor;
    part.VHint = GetHint;
    part.VLink = GetLinkElement;
    return part;
}

Ref<IMapEngine> TCnMapBuilder::Build_Map_China_Region() const {
    return NewEngine(*this, u"中国区级行政区划图"_qs, nullptr, &TCnMapBuilder::Init_ChinRegionalList);
}

Ref<IMapEngine> TCnMapBuilder::Build_Map_China_ByProvince() const {
    return NewEngine(*this, u"中国省级行政区划图"_qs, &TCnMapBuilder::Build_Map_China_Region,
                     &TCnMapBuilder::Init_ProvinceList);
}

Ref<IMapEngine> TCnMapBuilder::Build_Map_China_NeiMeng() const {
    return PrefectureEngine<TNeiMengRgnData>(*this, u"中国内蒙古行政区划图"_qs);
}
Ref<IMapEngine> TCnMapBuilder::Build_Map_China_HuBei() const {
    return PrefectureEngine<THuBeiRgnData>(*this, u"中国湖北行政区划图"_qs);
}
Ref<IMapEngine> TCnMapBuilder::Build_Map_China_HuNan() const {
    return PrefectureEngine<THuNanRgnData>(*this, u"中国湖南行政区划图"_qs);
}
Ref<IMapEngine> TCnMapBuilder::Build_Map_China_SiChuan() const {
    return PrefectureEngine<TSiChuanRgnData>(*this, u"中国四川行政区划图"_qs);
}
Ref<IMapEngine> TCnMapBuilder::Build_Map_China_SanXI() const {
    return PrefectureEngine<TSanXIRgnData>(*this, u"中国陕西行政区划图"_qs);
}
Ref<IMapEngine> TCnMapBuilder::Build_Map_China_GanSU() const {
    return PrefectureEngine<TGanSURgnData>(*this, u"中国甘肃行政区划图"_qs);
}
Ref<IMapEngine> TCnMapBuilder::Build_Map_China_QingHai() const {
    return PrefectureEngine<TQingHaiRgnData>(*this, u"中国青海行政区划图"_qs);
}
Ref<IMapEngine> TCnMapBuilder::Build_Map_China_NingXia() const {
    return PrefectureEngine<TNingXiaRgnData>(*this, u"中国宁夏行政区划图"_qs);
}

void TCnMapBuilder::Init_ChinRegionalList(QList<Ref<IRgnPart>>& Rgns) const {
    Rgns.clear();
    for (int i = 0; i < TCnRgnData::RgnCount; ++i) {
        const int id = TCnRgnData::CnRgnIDs[i];
        // The codes are looked up by id, the name and the outline by index: for i = 0 the id is 1,
        // the name 华北 and the outline number 0.
        TMapPartBuilder part = PartBuilder(id, QString::fromUtf8(TCnRgnData::CnRgnNames[i]), TCnRgnData::Get_IDCards(id));
        // This must come before BuildMapPart, which copies VEngine into the part. The copy of the
        // builder serves the later call, when this record may be gone.
        part.VEngine.AssignFunc([builder = *this] { return builder.Build_Map_China_ByProvince(); });
        const QList<QPoint> points = TCnRgnData::GetRgnPloyPoints(i);
        Rgns.append(part.BuildMapPart(points, int(points.size()) - 1));
    }
    Rgns.append(Build_TaiwanPart());
}

void TCnMapBuilder::Init_ProvinceList(QList<Ref<IRgnPart>>& Rgns) const {
    // The table holds only member pointers, no builder state, so one static copy serves every
    // builder.
    static const QList<QPair<int, TEngineFunc>> deeper = {
        {15, &TCnMapBuilder::Build_Map_China_NeiMeng}, {42, &TCnMapBuilder::Build_Map_China_HuBei},
        {43, &TCnMapBuilder::Build_Map_China_HuNan},   {51, &TCnMapBuilder::Build_Map_China_SiChuan},
        {61, &TCnMapBuilder::Build_Map_China_SanXI},   {62, &TCnMapBuilder::Build_Map_China_GanSU},
        {63, &TCnMapBuilder::Build_Map_China_QingHai}, {64, &TCnMapBuilder::Build_Map_China_NingXia},
    };
    Rgns.clear();
    for (int i = 0; i < TCnProvinceData::GetRgnCount(); ++i) {
        const int code = TCnProvinceData::GetRgnCode(i);
        TMapPartBuilder part = PartBuilder(code, TCnProvinceData::GetRgnName(i), TCnProvinceData::Get_IDCards(i));
        // A province whose code is not listed keeps VEngine unassigned and has no deeper map; 42
        // gets the one of 湖北.
        for (const auto& [deepCode, build] : deeper) {
            if (deepCode == code)
                part.VEngine.AssignFunc([builder = *this, build] { return (builder.*build)(); });
        }
        const QList<QPoint> points = TCnProvinceData::GetRgnPloyPoints(i);
        Rgns.append(part.BuildMapPart(points, int(points.size()) - 1));
    }
    Rgns.append(Build_TaiwanPart());
}

// With an empty code list IDCardIsLocal is false for every row, so no row is grouped under this
// part.
Ref<IRgnPart> TCnMapBuilder::Build_TaiwanPart() const {
    TMapPartBuilder part = PartBuilder(71, u"台湾"_qs, {});
    // PartBuilder has just set the common link function; clearing it makes the pointer status 0
    // here.
    part.VLink = nullptr;
    // The table is flat, x then y, and TaiwanPointCount counts pairs: with 3 points the highest
    // index is 2 and the numbers 0 to 5 are read.
    return part.BuildMapPart(TRgnData::Build_RgnPoint(rgndata::TaiwanPoints, rgndata::TaiwanPointCount - 1),
                             rgndata::TaiwanPointCount - 1);
}

} // namespace kv
