// The typed element selectors: the user picks a provider, customer, link man or capital account
// of the open account book through the program's selection window and gets it back typed.
// Voucher editors and the account dialogs use them; nothing here shows a window of its own.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "elements/Velm.Element.def.h"

namespace kv {

// Selection through the program's selection window on one of the book's catalogs. Each
// answers null without a book, without the catalog, when the user cancels, and when the
// chosen element is not of the asked kind.
struct TSelectorBuilder {
    Ref<ISqlAccountBookElement> AccountBook;

    Ref<IInterface> SelectElement(const TGUID& CatalogIID, const QString& SearchText) const;
    Ref<IProviderElement> SelectProvider(const QString& SearchText) const;
    Ref<ICustElement> SelectCust(const QString& SearchText) const;
    Ref<ILinkManElement> SelectLinkMan(const QString& SearchText) const;
    Ref<ICapitalAccountElement> SelectCapitalAccount(const QString& SearchText) const;
};

} // namespace kv
