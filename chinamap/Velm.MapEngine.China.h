// The levels of the China map: the six big regions, the provinces, and the prefectures of
// eight provinces. An engine builds its parts and its parent at their first use and keeps
// them; every part of every level gets the same colour, hint and link functions. Moving to
// another level asks a new holder, so it builds a new engine with new parts.
#pragma once

#include "chinamap/Velm.Map.RgnPart.Cn.h"

namespace kv {

class TMapEngine : public TLifeObject, public virtual IMapEngine {
public:
    TRefValue<QString> VEngineName;
    TRefValue<Ref<IMapEngine>> VParentEngine;
    TRefValue<QList<Ref<IRgnPart>>> VRgns;

    // False, with an empty list, when no parts are given.
    bool Get_Rgns(QList<Ref<IRgnPart>>& Rgns) override;
    QString Get_EngineName() override { return VEngineName.GetValue(); }
    Ref<IMapEngine> Get_ParentEngine() override { return VParentEngine.GetBuffedValue(); }
};

struct TCnMapBuilder {
    std::function<TColor(IRgnPart*)> GetColor;
    std::function<QString(IRgnPart*)> GetHint;
    std::function<Ref<IInterface>(IRgnPart*)> GetLinkElement;

    // "中国区级行政区划图": the six regions and Taiwan; no parent. A region opens the whole
    // province map.
    Ref<IMapEngine> Build_Map_China_Region() const;
    // "中国省级行政区划图": the 28 provincial parts and Taiwan. 内蒙, 湖北, 湖南, 四川, 陕西,
    // 甘肃, 青海 and 宁夏 open their prefecture maps.
    Ref<IMapEngine> Build_Map_China_ByProvince() const;
    Ref<IMapEngine> Build_Map_China_NeiMeng() const;
    Ref<IMapEngine> Build_Map_China_HuBei() const;
    Ref<IMapEngine> Build_Map_China_HuNan() const;
    Ref<IMapEngine> Build_Map_China_SiChuan() const;
    Ref<IMapEngine> Build_Map_China_SanXI() const;
    Ref<IMapEngine> Build_Map_China_GanSU() const;
    Ref<IMapEngine> Build_Map_China_QingHai() const;
    Ref<IMapEngine> Build_Map_China_NingXia() const;

    void Init_ChinRegionalList(QList<Ref<IRgnPart>>& Rgns) const;
    void Init_ProvinceList(QList<Ref<IRgnPart>>& Rgns) const;
    // Taiwan (71): colour and hint, no codes, no link, no deeper map.
    Ref<IRgnPart> Build_TaiwanPart() const;

    // The builder of a part with this record's functions.
    TMapPartBuilder PartBuilder(int RegionID, const QString& RegionName, const QList<int>& IDCards) const;
};

} // namespace kv
