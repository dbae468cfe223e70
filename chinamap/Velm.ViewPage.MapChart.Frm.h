// The map chart page (view kind 9): the rows of a list as a coloured map of China. Each part of
// the current level is filled by its number of rows, hints its count and the aggregates of its
// value columns, and opens the list of its rows on a click; the wheel moves between the levels
// (regions, provinces, the prefectures of eight provinces). The level reached stays when
// another list is shown; a change of level groups the rows again by the new level's parts.
// The page never prints.
#pragma once

#include "chinamap/velm.MapSet.h"
#include "views/Velm.ViewPage.h"

class QFrame;

namespace kv {

class TRgnControl;

class TFrmViewPage_MapChart : public TViewPageFrame {
    Q_OBJECT
public:
    TFrmViewPage_MapChart(QWidget* AOwner, IViewWindow* ViewWindow);

    // IViewPage
    // Drops the map set: every part white, no hints, no links.
    void Clear() override;
    // Drops the map set; the first element builds the province map.
    void SetNavtiveElement(IInterface* Element) override;
    // Data holding a cellset: its rows grouped by the current level's parts; 1 for other data
    // (nothing changes).
    HRESULT LoadData(const Variant& Data, IProgressTaskCallback* Callback) override;
    // ICmdTarget: Copy (the whole map as a picture) and Refresh.
    bool QueryCmdEnabled(const TGUID& Cmd) override;
    HRESULT ExecuteCmd(const TGUID& Cmd) override;

    QFrame* PlMap;
    TRgnControl* RgnMap;
    Ref<IMapSet> MapSet() const { return FMapSet; }

private:
    void Init_CnMap();
    void RgnMapClick();

    Ref<IMapSet> FMapSet;
};

// Registers the page of view kind 9 and the books' maker of map views: the map is offered
// from then on.
void RegisterChinaMap();

} // namespace kv
