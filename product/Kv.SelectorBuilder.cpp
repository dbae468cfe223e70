// The typed element selectors.
#include "product/Kv.SelectorBuilder.h"

#include "core/Velm.Prog.h"
#include "elements/Kv.AccountBook.Slots.h"

namespace kv {

// Resolves the catalog by the text form of its GUID and hands it, with the search text, to the
// program's selector. The result is still untyped: the methods below narrow it with Supports, so
// an element of another kind comes out of them as null.
Ref<IInterface> TSelectorBuilder::SelectElement(const TGUID& CatalogIID, const QString& SearchText) const {
    if (!AccountBook) return {};
    const Ref<IInterface> catalog = AccountBook->QuerySyntaxObject(CatalogIID.ToString());
    IProgram* prog = GetProgram();
    if (!catalog || !prog) return {};
    // The local Ref holds the catalog for the whole selection, since the selector gets it as a raw
    // pointer.
    return prog->SelectElement(catalog.get(), SearchText);
}

Ref<IProviderElement> TSelectorBuilder::SelectProvider(const QString& SearchText) const {
    return Supports<IProviderElement>(SelectElement(KvProviderTypeIID, SearchText));
}

Ref<ICustElement> TSelectorBuilder::SelectCust(const QString& SearchText) const {
    return Supports<ICustElement>(SelectElement(KvCustTypeIID, SearchText));
}

Ref<ILinkManElement> TSelectorBuilder::SelectLinkMan(const QString& SearchText) const {
    return Supports<ILinkManElement>(SelectElement(KvLinkManTypeIID, SearchText));
}

Ref<ICapitalAccountElement> TSelectorBuilder::SelectCapitalAccount(const QString& SearchText) const {
    return Supports<ICapitalAccountElement>(SelectElement(KvCapitalAccountsIID, SearchText));
}

} // namespace kv
