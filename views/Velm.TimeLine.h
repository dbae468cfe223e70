// The time line of an analysis: the rows that carry a date grouped by calendar month, newest
// month first, under a title row of their own; and the title row that every section of an
// analysis shows ("N.<key>"). No widget here.
#pragma once

#include "views/Velm.Catalog.h"

namespace kv {

// The title row of one section of an analysis: column 0 "N.<label>" with N = KeyIndex + 1,
// every other cell empty; the captions are those of FirstRow's value columns.
class TSectionTitle : public TLifeObject, public virtual IExRichListItem {
public:
    TSectionTitle(int KeyIndex, const QString& Label, const Ref<IAreaValueRow>& FirstRow, uint32_t Column2Style);

    TGUID IID() override { return GUID_NULL; }
    int ColumnCount() override;
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override { return Index <= 2 ? 0 : -1; }
    uint32_t ColumnStyle(int Index) override;
    Variant RichValue(int Index, uint32_t Kind) override;

    const int KeyIndex;

private:
    QString FLabel;
    Ref<IAreaValueRow> FFirstRow;
    uint32_t FColumn2Style;
};

// The time line's title: "N.时间线", the third column styled as money.
class TTimeLineTitle : public TSectionTitle {
public:
    TTimeLineTitle(int KeyIndex, const Ref<IAreaValueRow>& FirstRow);
};

struct TMonthSetBuilder {
    // One group per month met, in the order met until OrderByMonth.
    std::vector<TCatalogPart<TMonthKey>> PivotCatalogs;

    // Groups the rows that answer ITimeLineValueRow by the month of their date ("%d年%2d月"
    // labels); 0 done, 1 stopped by the user (the groups so far are kept).
    HRESULT InitBy(IInterfaceList* Elements, IProgressTaskCallback* Callback);
    // Newest month first.
    void OrderByMonth();
    // The title with the first row of the first month; null rows give an empty title.
    Ref<TTimeLineTitle> NewTitle(int KeyIndex) const;
};

// The rows of a list, borrowed, for loops over many rows that must not count references.
std::vector<IInterface*> ListItems(IInterfaceList* Elements);

// Runs Proc over 0 .. Count - 1 as the analysis's progress loop ("透视图表", "数据分析");
// 0 done, 1 stopped by the user.
HRESULT AnalysisLoop(int Count, IProgressTaskCallback* Callback, const std::function<void(int)>& Proc);

} // namespace kv
