// The map set: grouping the rows of a list by the parts of a level, and the yellow-to-red
// colour scale of their counts.
#include "chinamap/velm.MapSet.h"

#include "core/velm.ProgressWorker.h"
#include "elements/Velm.ListItemCollection.h"

#include <cmath>

namespace kv {

namespace {

// Multiplies, then divides, rounding halves away from zero.
int MulDiv(int a, int b, int c) {
    // The product is formed in 64 bits, since two large ints multiplied together would not fit in
    // one.
    const long long p = (long long)a * b;
    // Doubling both sides keeps the half unit in whole numbers: 255 * 5 / 10 becomes (2550 + 10) /
    // 20 = 128. The sign goes back on afterwards, so -255 * 5 / 10 is -128. The divisor must be
    // positive.
    const long long q = (std::llabs(p) * 2 + c) / (2LL * c);
    return int(p < 0 ? -q : q);
}

class TMapset : public TLifeObject, public virtual IMapSet {
public:
    Ref<IInterface> NavtiveElement;
    std::vector<TCatalogPart<IRgnPart*>> Catalogs;
    TCatalogRows Other;
    TValueStepColor ValueStepColor;

    TColor GetColor(IRgnPart* Part) override {
        const TCatalogRows* c = Find(Part);
        return c && c->RowCount() > 0 ? ValueStepColor.Color(c->RowCount()) : clWhite;
    }
    QString GetHint(IRgnPart* Part) override {
        const TCatalogRows* c = Find(Part);
        return c ? c->HintText(CatalogHintBudgetMS) : QString();
    }
    TColor GetOtherColor() override {
        return Other.RowCount() > 0 ? ValueStepColor.Color(Other.RowCount()) : clWhite;
    }
    QString GetOtherHint(IRgnPart*) override { return {}; }
    Ref<IInterface> GetLinkElement(IRgnPart* Part) override {
        const TCatalogRows* c = Find(Part);
        return c ? c->ToCollection(NavtiveElement) : Ref<IInterface>();
    }
    Ref<IInterface> GetOtherLinkElement() override {
        const Ref<IInterface> list = Other.ToCollection(NavtiveElement);
        // The rows of no part have no part name to match, so the plain label replaces the filter
        // text. A list of another type is returned unchanged.
        if (auto* filtered = dynamic_cast<TFilterByCellViewCollection*>(list.get()))
            filtered->FilterStr = Other.Label();
        return list;
    }

private:
    // Parts are matched by pointer, not by name: a part from another build of the same map is not
    // found, and the callers then answer white, empty or null.
    const TCatalogRows* Find(IRgnPart* Part) const {
        for (const TCatalogPart<IRgnPart*>& c : Catalogs)
            if (c.KeyValue == Part)
                return &c;
        return nullptr;
    }
};

} // namespace

int TValueStepColor::Step(double x) const {
    // Equal ends would make the step width 0, and 0 / 0 is a NaN that cannot be converted to int.
    if (HighValue == LowValue)
        return 0;
    // With ends 0 and 100, a count of 55 gives 45 / 10 = 4.5, so step 5. The clamp comes before
    // the conversion to int.
    const double n = std::ceil((HighValue - x) / ((HighValue - LowValue) / 10));
    return int(std::clamp(n, 0.0, 10.0));
}

TColor TValueStepColor::Color(double x) const {
    const int n = Step(x);
    const QColor from = ToQColor(FromColor), to = ToQColor(ToColor);
    // A falling channel has a negative difference, which MulDiv rounds symmetrically. Green from 0
    // to 255 at step 1 is 25.5, so 26.
    auto channel = [n](int f, int t) { return (f + MulDiv(t - f, n, 10)) & 0xFF; };
    const int r = channel(from.red(), to.red()), g = channel(from.green(), to.green()),
              b = channel(from.blue(), to.blue());
    return TColor(r | (g << 8) | (b << 16));
}

int TMapSetBuilder::InitBy(IInterfaceList* Elements, const QList<Ref<IRgnPart>>& Rgns, IProgressTaskCallback* Callback) {
    Catalogs.clear();
    UnUsedRows.clear();
    QList<Ref<ICnMapPart>> parts;
    for (const Ref<IRgnPart>& rgn : Rgns) {
        TCatalogPart<IRgnPart*> c;
        c.KeyValue = rgn.get();
        c.KeyLink.FLable = rgn->Caption();
        Catalogs.push_back(std::move(c));
        // A part without ICnMapPart still takes a null place here, so that index p means the same
        // part in both parts and Catalogs.
        parts.append(Supports<ICnMapPart>(rgn));
    }
    const int count = Elements ? Elements->Count() : 0;
    TProgressWorker worker;
    worker.TaskName = u"地图图表"_qs;
    worker.RuningTxt = u"数据分析"_qs;
    worker.pTaskCB = Ref<IProgressTaskCallback>(Callback);
    const HRESULT hr = worker.ForBlocks(0, count - 1, [&](int first, int last) {
        for (int i = first; i <= last; ++i) {
            const Ref<IInterface> row = Elements->Get(i);
            const Ref<IMapValueRow> mapRow = Supports<IMapValueRow>(row);
            bool placed = false;
            if (mapRow) {
                const QString code = mapRow->Get_IDCard();
                // The search ends at the first match, so a row is counted once even if the
                // prefixes of several parts fit.
                for (int p = 0; p < parts.size() && !placed; ++p) {
                    if (parts[p] && parts[p]->IDCardIsLocal(code)) {
                        Catalogs[size_t(p)].AddRow(row);
                        placed = true;
                    }
                }
            }
            // Rows without IMapValueRow land here too, not just those whose code fits no part.
            if (!placed)
                UnUsedRows.append(row);
        }
    });
    return hr == S_OK ? 0 : 1;
}

Ref<IMapSet> TMapSetBuilder::NewMapset(const Ref<IInterface>& Native) const {
    const Ref<TMapset> set = MakeRef<TMapset>();
    set->NavtiveElement = Native;
    set->Catalogs = Catalogs;
    set->Other.KeyLink.FLable = u"其它地区"_qs;
    for (const Ref<IInterface>& row : UnUsedRows)
        set->Other.AddRow(row);
    // The rows of no part are left out of the scale. With 4 of them and a top of 2, Step clamps
    // -10 to 0 and they show red.
    double low = 0, high = 0;
    bool highSet = false;
    for (const TCatalogRows& c : Catalogs) {
        const double n = c.RowCount();
        // A low of 0 gives way to the next count: 4, 0, 2, 3 ends at 2, while 2, 3, 0 ends at 0.
        low = low == 0 ? n : std::min(low, n);
        high = highSet ? std::max(high, n) : n;
        highSet = true;
    }
    set->ValueStepColor.LowValue = low;
    set->ValueStepColor.HighValue = high;
    return set;
}

} // namespace kv
