// The pivot analysis of a list: its rows grouped once for every key field the first row
// offers (largest groups first) and once by month, all groupings one below the other in one
// list of result rows, each section under its title row. No widget here.
#pragma once

#include "views/Velm.TimeLine.h"

namespace kv {

// The title row of one key field's section: "N.<key label>".
class TPivotTitle : public TSectionTitle {
public:
    TPivotTitle(int KeyIndex, const Ref<IPivotValueRow>& FirstRow);
};

struct TPivotSetBuilder {
    // One group per key text met (texts compared exactly), in the order met until
    // OrderByCount.
    std::vector<TCatalogPart<QString>> PivotCatalogs;

    // Groups the rows that answer IPivotValueRow by key field CatalogIndex; 0 done, 1 stopped
    // by the user (the groups so far are kept).
    HRESULT InitBy(IInterfaceList* Elements, int CatalogIndex, IProgressTaskCallback* Callback);
    // Groups with more rows first; groups of equal size keep the order met.
    void OrderByCount();
};

struct TPivotGroup {
    int KeyIndex = 0;
    QString KeyLable;
    std::vector<TCatalogPart<QString>> PivotCatalogs;

    // The title with the first row of the first key value.
    Ref<TPivotTitle> NewTitle() const;
};

struct TPivotViewBuilder {
    std::vector<TPivotGroup> PivotGroups;
    std::vector<TCatalogPart<TMonthKey>> TimeLineCatalogs;

    // Every grouping of the rows; a stop inside one grouping keeps what it found and goes on
    // with the next. Always 0.
    HRESULT InitBy(IInterfaceList* Elements, IProgressTaskCallback* Callback);
    // The result list ("<Source's caption>分析") as a cellset: per key field its title and one
    // result row per group, then the time line's title and months.
    Ref<ICellSet> BuildCellset(const Ref<IInterface>& Source) const;
};

} // namespace kv
