// The registry of the element kinds and the other parts of the product's account book.
#include "elements/Kv.AccountBook.Slots.h"

#include "accountbook/Velm.AccountBook.def.h"
#include "core/SysUtils.h"
#include "elements/Velm.Cellset.def.h"

namespace kv {

// Keeps one program-wide table of element kinds keyed by type IID, and carries a text search of a
// book's catalog into a list of rows. SearchCatalog fills a TKvSearchResult, and TSearchResultList
// takes its rows, title and filter from that record. A kind has to be registered before KvBookKind
// can find it.
TKvAccountBookSlots& KvAccountBookSlots() {
    // Built on the first call, so registration also works during static initialisation of other
    // units.
    static TKvAccountBookSlots bookSlots;
    return bookSlots;
}

// A second registration under the same IID replaces the first.
void RegisterKvBookKind(const TGUID& TypeIID, TKvBookKind Kind) {
    KvAccountBookSlots().Kinds[TypeIID] = std::move(Kind);
}

// The pointer leads into the registry itself, not to a copy; null for an unregistered IID.
const TKvBookKind* KvBookKind(const TGUID& TypeIID) {
    const auto& kinds = KvAccountBookSlots().Kinds;
    const auto it = kinds.find(TypeIID);
    return it == kinds.end() ? nullptr : &it->second;
}

// True means the catalog can be filtered, not that anything matched; on false, Result is
// untouched.
bool SearchCatalog(IVelmAccountBookElement* Book, const TGUID& Type, const QString& Text,
                   IProgressTaskCallback* PtaskCB, TKvSearchResult& Result) {
    const Ref<IInterface> catalog = Book ? Book->QuerySyntaxObject(Type.ToString()) : Ref<IInterface>();
    const Ref<IFilterAble> filter = Supports<IFilterAble>(catalog);
    if (!filter) return false;
    Result.Catalog = catalog;
    Ref<IInterfaceList> hits;
    // A nonzero code leaves Result.Hits as the caller passed it, and the search still answers
    // true.
    if (filter->FilterByText(Text, PtaskCB, hits) == 0) Result.Hits = hits;
    const Ref<IAccountElement> account = Book->Get_ActiveAccountElement();
    if (account && account->GetOPs(Type)) {
        Result.NativeElement = catalog;
        // The text goes in without added quotes or wildcards: 12 gives "like 12".
        Result.FilterStr = Format(u"like %s"_qs, {Text});
    }
    return true;
}

// ---- TSearchResultList

TSearchResultList::TSearchResultList(const TKvSearchResult& Result) {
    if (Result.Hits) AddRows(Result.Hits.get());
    FColumnUniqueElement = Supports<IColumnUniqueElement>(Result.Catalog);
    FNavtiveElement = Result.NativeElement;
    FilterStr = Result.FilterStr;
    FTitle = Result.Title;
}

// Wraps the item in a list of one so that it passes through AddRows like the constructor's hits;
// answers the last row's index.
int TSearchResultList::Add(const Ref<IInterface>& Item) {
    Ref<IInterfaceList> one = MakeRef<TInterfaceList>();
    one->Add(Item);
    AddRows(one.get());
    return Count() - 1;
}

} // namespace kv
