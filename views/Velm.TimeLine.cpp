// The time line: the section title rows, the loop over a list's rows with progress and Stop,
// and the grouping of dated rows by month, newest first.
#include "views/Velm.TimeLine.h"

#include "core/SysUtils.h"
#include "core/velm.ProgressWorker.h"

#include <QHash>

#include <algorithm>

namespace kv {

// Supplies the parts of a list analysis: access to the rows, a loop with progress and Stop,
// section titles and the grouping by month. TMonthSetBuilder::InitBy takes the rows from ListItems
// and runs them through AnalysisLoop, adding each dated row to its month's group. NewTitle uses
// the front group, so OrderByMonth has to run first if the newest month is to supply the title's
// row.
TSectionTitle::TSectionTitle(int AKeyIndex, const QString& Label, const Ref<IAreaValueRow>& FirstRow,
                             uint32_t Column2Style) :
    KeyIndex(AKeyIndex), FLabel(Label), FFirstRow(FirstRow), FColumn2Style(Column2Style) {}

int TSectionTitle::ColumnCount() {
    // Two columns of its own come before the value columns; without a first row only these two
    // remain.
    return 2 + (FFirstRow ? FFirstRow->Get_ValueCount() : 0);
}

QString TSectionTitle::Columns(int Index) {
    return CatalogColumnCaption(FFirstRow.get(), Index);
}

Variant TSectionTitle::Values(int Index) {
    if (Index == 0) return Format(u"%d.%s", {KeyIndex + 1, FLabel});
    return QString();
}

uint32_t TSectionTitle::ColumnStyle(int Index) {
    if (Index == 0) return ecsText | ecsBold | ecsWideColumn;
    // Index 2 is the first value column, the only one with a style chosen by the caller.
    return Index == 2 ? FColumn2Style : ecsText;
}

Variant TSectionTitle::RichValue(int Index, uint32_t) {
    if (Index == 0) return u"分组字段"_qs;
    if (Index == 1) return QString();
    return {};
}

TTimeLineTitle::TTimeLineTitle(int KeyIndex, const Ref<IAreaValueRow>& FirstRow) :
    TSectionTitle(KeyIndex, u"时间线"_qs, FirstRow, ecsCurrency) {}

std::vector<IInterface*> ListItems(IInterfaceList* Elements) {
    std::vector<IInterface*> items;
    if (!Elements) return items;
    // This path reads the stored references in place and so counts none. The pointers are
    // borrowed: the list must live and stay unchanged while they are used.
    if (auto* list = dynamic_cast<TInterfaceList*>(Elements)) {
        for (const Ref<IInterface>& item : list->Items()) items.push_back(item.get());
        return items;
    }
    // Another list hands out counted references: each item stays alive in the list itself.
    const int count = Elements->Count();
    items.reserve(size_t(count));
    for (int i = 0; i < count; ++i) items.push_back(Elements->Get(i).get());
    return items;
}

HRESULT AnalysisLoop(int Count, IProgressTaskCallback* Callback, const std::function<void(int)>& Proc) {
    TProgressWorker worker;
    worker.TaskName = u"透视图表"_qs;
    worker.RuningTxt = u"数据分析"_qs;
    worker.pTaskCB = Ref<IProgressTaskCallback>(Callback);
    // Both ends are inclusive: Count 5 gives 0 to 4, and Count 0 the empty range 0 to -1.
    return worker.ForBlocks(0, Count - 1, [&Proc](int first, int last) {
        for (int i = first; i <= last; ++i) Proc(i);
    });
}

HRESULT TMonthSetBuilder::InitBy(IInterfaceList* Elements, IProgressTaskCallback* Callback) {
    const std::vector<IInterface*> items = ListItems(Elements);
    QHash<int, int> byMonth; // year x 12 + month - 1 to the group's index
    return AnalysisLoop(int(items.size()), Callback, [&](int i) {
        IInterface* item = items[size_t(i)];
        const Ref<ITimeLineValueRow> row = Supports<ITimeLineValueRow>(item);
        if (!row) return;
        TMonthKey month;
        month.FromDate(row->Get_DateValue());
        // Every month gets its own number: December 2023 is 24287 and January 2024 is 24288.
        const int key = month.Year * 12 + month.Month - 1;
        auto found = byMonth.constFind(key);
        if (found == byMonth.constEnd()) {
            TCatalogPart<TMonthKey> part;
            part.KeyValue = month;
            part.KeyLink.FLable = month.LongCaption();
            PivotCatalogs.push_back(std::move(part));
            // The map keeps an index, not a pointer, because a later push_back may move the groups
            // in memory.
            found = byMonth.insert(key, int(PivotCatalogs.size()) - 1);
        }
        PivotCatalogs[size_t(*found)].AddRow(Ref<IInterface>(item), row.get());
    });
}

void TMonthSetBuilder::OrderByMonth() {
    std::stable_sort(PivotCatalogs.begin(), PivotCatalogs.end(), [](const auto& l, const auto& r) {
        // A year weighs 100, more than the 11 that months can differ. January 2024 against
        // December 2023 gives -100 + 11 = -89, so January 2024 comes first.
        return (r.KeyValue.Year - l.KeyValue.Year) * 100 + (r.KeyValue.Month - l.KeyValue.Month) < 0;
    });
}

Ref<TTimeLineTitle> TMonthSetBuilder::NewTitle(int KeyIndex) const {
    return MakeRef<TTimeLineTitle>(KeyIndex, PivotCatalogs.empty() ? Ref<IAreaValueRow>()
                                                                    : PivotCatalogs.front().FirstValueRow());
}

} // namespace kv
