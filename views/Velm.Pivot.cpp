// The pivot analysis: grouping the rows by each key field and by month, largest groups first,
// and the cellset of all groupings under their title rows.
#include "views/Velm.Pivot.h"

#include "elements/Velm.Cellset.def.h"
#include "elements/Velm.ListItemCollection.h"

#include <QHash>

#include <algorithm>

namespace kv {

// Groups rows by key text and by month and lays the groups out as a cellset.
// TPivotViewBuilder::InitBy runs one TPivotSetBuilder per key field and a TMonthSetBuilder for the
// time line, and keeps their groups; BuildCellset then turns these into title and group rows, so
// InitBy has to come first. BuildCellset leaves the stored groups unchanged.
TPivotTitle::TPivotTitle(int KeyIndex, const Ref<IPivotValueRow>& FirstRow) :
    TSectionTitle(KeyIndex, FirstRow ? FirstRow->Get_KeyLabel(KeyIndex) : QString(), FirstRow, ecsText) {}

// Groups arise in the order their keys first appear: A, B, A gives A with two rows, then B.
// PivotCatalogs is not emptied here, so use a new builder for each key. Items that are no
// IPivotValueRow are skipped.
HRESULT TPivotSetBuilder::InitBy(IInterfaceList* Elements, int CatalogIndex, IProgressTaskCallback* Callback) {
    const std::vector<IInterface*> items = ListItems(Elements);
    QHash<QString, int> byKey; // the key text to the group's index
    return AnalysisLoop(int(items.size()), Callback, [&](int i) {
        IInterface* item = items[size_t(i)];
        const Ref<IPivotValueRow> row = Supports<IPivotValueRow>(item);
        if (!row) return;
        const QString key = row->Get_KeyValue(CatalogIndex);
        auto found = byKey.constFind(key);
        if (found == byKey.constEnd()) {
            TCatalogPart<QString> part;
            part.KeyValue = key;
            part.KeyLink.FLable = key;
            PivotCatalogs.push_back(std::move(part));
            // The map holds an index, not a pointer, because push_back may move the groups.
            found = byKey.insert(key, int(PivotCatalogs.size()) - 1);
        }
        PivotCatalogs[size_t(*found)].AddRow(Ref<IInterface>(item), row.get());
    });
}

void TPivotSetBuilder::OrderByCount() {
    // A stable sort keeps groups of equal count in the order of first appearance.
    std::stable_sort(PivotCatalogs.begin(), PivotCatalogs.end(),
                     [](const auto& l, const auto& r) { return l.RowCount() > r.RowCount(); });
}

Ref<TPivotTitle> TPivotGroup::NewTitle() const {
    // The front group's first row supplies the label; without groups the row is null and the
    // title's text empty.
    const Ref<IPivotValueRow> first =
        PivotCatalogs.empty() ? Ref<IPivotValueRow>() : Supports<IPivotValueRow>(PivotCatalogs.front().FirstValueRow());
    return MakeRef<TPivotTitle>(KeyIndex, first);
}

HRESULT TPivotViewBuilder::InitBy(IInterfaceList* Elements, IProgressTaskCallback* Callback) {
    PivotGroups.clear();
    TimeLineCatalogs.clear();
    if (!Elements || Elements->Count() == 0) return S_OK;
    // The first element alone decides which analyses run, and it supplies the number of keys and
    // their labels.
    const Ref<IInterface> first = Elements->Get(0);
    if (const Ref<IPivotValueRow> pivot = Supports<IPivotValueRow>(first)) {
        const int keys = pivot->Get_KeyCount();
        for (int i = 0; i < keys; ++i) {
            TPivotSetBuilder builder;
            builder.InitBy(Elements, i, Callback);
            builder.OrderByCount();
            PivotGroups.push_back({i, pivot->Get_KeyLabel(i), std::move(builder.PivotCatalogs)});
        }
    }
    if (Supports<ITimeLineValueRow>(first)) {
        TMonthSetBuilder months;
        months.InitBy(Elements, Callback);
        months.OrderByMonth();
        TimeLineCatalogs = std::move(months.PivotCatalogs);
    }
    return S_OK;
}

Ref<ICellSet> TPivotViewBuilder::BuildCellset(const Ref<IInterface>& Source) const {
    const Ref<TInterfaceList> rows = MakeRef<TInterfaceList>();
    for (const TPivotGroup& group : PivotGroups) {
        rows->Add(Ref<IInterface>(static_cast<IExRichListItem*>(group.NewTitle().get())));
        for (const auto& part : group.PivotCatalogs)
            rows->Add(Ref<IInterface>(static_cast<IExRichListItem*>(MakeRef<TCatalogRow<QString>>(Source, part).get())));
    }
    // Without months their title is left out too, whereas a key group gets its title even when it
    // is empty.
    if (!TimeLineCatalogs.empty()) {
        TMonthSetBuilder months;
        // The copy only serves NewTitle. Its index follows the key groups: with three of them,
        // numbered 0 to 2, the months get 3.
        months.PivotCatalogs = TimeLineCatalogs;
        rows->Add(Ref<IInterface>(static_cast<IExRichListItem*>(months.NewTitle(int(PivotGroups.size())).get())));
        for (const auto& part : TimeLineCatalogs)
            rows->Add(
                Ref<IInterface>(static_cast<IExRichListItem*>(MakeRef<TCatalogRow<TMonthKey>>(Source, part).get())));
    }
    const Ref<TFilterViewByGridViewCollection> list = MakeRef<TFilterViewByGridViewCollection>();
    list->AddRows(rows.get());
    const Ref<IElement> element = Supports<IElement>(Source);
    // A source that is no IElement leaves just the suffix as the title.
    list->FTitle = (element ? element->Caption() : QString()) + u"分析"_qs;
    return Supports<ICellSet>(static_cast<IViewElement2*>(list.get()));
}

} // namespace kv
