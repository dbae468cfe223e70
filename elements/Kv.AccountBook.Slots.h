// What the libraries of the element kinds give the product's account book: for each kind, named
// by the GUID that is its top element's path, the manager that a login registers and the
// readers of one element, one folder and the voucher convert of the kind; and the book's other
// parts made above it (the company element, the finance periods, the bar list, the search
// result list, the reminders' lists). Each library registers its kinds at start-up; the book
// asks here and leaves out what nobody registered: an unregistered kind's lookups answer null.
#pragma once

#include "elements/Sql.DbConvert.h"
#include "elements/Velm.Element.def.h"
#include "elements/Velm.ListItemCollection.h"

#include <QString>

#include <functional>
#include <unordered_map>

namespace kv {

// The type GUIDs of the kinds, which are the paths of their top elements.
inline constexpr TGUID KvWareTypeIID = TGUID::FromLiteral("{406664D3-0A68-4747-8341-D719F84F29E9}");
inline constexpr TGUID KvCustTypeIID = TGUID::FromLiteral("{081F642D-04CA-4E88-B823-EB12575174E5}");
inline constexpr TGUID KvProviderTypeIID = TGUID::FromLiteral("{21FAD026-D034-4604-A3A7-E3E6001BAD34}");
inline constexpr TGUID KvLinkManTypeIID = TGUID::FromLiteral("{D4D86409-889D-4272-AB7D-59ADDC6DF5D9}");
inline constexpr TGUID KvStoreRoomsIID = TGUID::FromLiteral("{382CCAA6-D4A1-46B7-8D37-7CB68F07860D}");
inline constexpr TGUID KvCapitalAccountsIID = TGUID::FromLiteral("{5F174869-4891-48DE-BFF9-D505D6EC8EF7}");
inline constexpr TGUID KvOrderTypeIID = TGUID::FromLiteral("{C172A9BC-9B4C-44CE-9423-3C9DCF3B5B5A}");
inline constexpr TGUID KvInStoreTypeIID = TGUID::FromLiteral("{C6C32A03-EA36-4382-A774-CB1975CA4CED}");
inline constexpr TGUID KvPaymentTypeIID = TGUID::FromLiteral("{71B5A958-94B2-4236-B7F5-AE04AF2A1D85}");
inline constexpr TGUID KvQuotationTypeIID = TGUID::FromLiteral("{51FE8166-FCFC-4198-A87C-BD6F10BD250C}");
inline constexpr TGUID KvOutStoreTypeIID = TGUID::FromLiteral("{3E165566-9713-429F-A1A0-CC6BB7FDC105}");
inline constexpr TGUID KvReceiptTypeIID = TGUID::FromLiteral("{6DDD594E-7828-47B4-9318-B427B2A308F8}");
inline constexpr TGUID KvTransferTypeIID = TGUID::FromLiteral("{B1A89666-FB75-4804-A405-1D70A556A902}");
// The own company, registered at every login as the last top element.
inline constexpr TGUID KvMyCompanyIID = TGUID::FromLiteral("{44C7E98F-D097-4E9C-9867-E3E38FD59CE0}");

// One kind (or one top element without lookups: only NewManager set). Every part may stay empty.
struct TKvBookKind {
    // The top element, new at every login; the login's resolver binds it to the book and
    // registers it under its IID, which must be the kind's GUID.
    std::function<Ref<IInterface>(IKvAccountBookElement* Book)> NewManager;
    // The element with that IID read from the book; null when it has no row.
    std::function<Ref<IInterface>(IKvAccountBookElement* Book, const TGUID& IID)> ElementByIID;
    // The folder with that IID read from the book, keeping Parent as its parent object when it
    // is the folder's parent; null when it has no row.
    std::function<Ref<IInterface>(IKvAccountBookElement* Book, const TGUID& IID, IInterface* Parent)> FolderByIID;
    // A new voucher convert of the kind bound to the book.
    std::function<Ref<IVoucherConvert>(IKvAccountBookElement* Book)> NewVoucherConvert;
};

// The search result list of the task panel: the hits under a title, the manager searched
// (whose column layout the list takes; null for a voucher search), and the manager as the
// list's source with the filter text when the user may list that kind (both empty otherwise).
struct TKvSearchResult {
    Ref<IInterfaceList> Hits;
    QString Title;
    Ref<IInterface> Catalog;
    Ref<IInterface> NativeElement;
    QString FilterStr;
};

// Searches the manager at the path of the kind's GUID for the text and fills Result (all but
// its title); false, leaving Result as it was, when the manager cannot be searched.
bool SearchCatalog(IVelmAccountBookElement* Book, const TGUID& Type, const QString& Text,
                   IProgressTaskCallback* PtaskCB, TKvSearchResult& Result);

// The hits of a search as the list the window shows: titled, with the searched catalog's column
// layout, and tied to the catalog with its "like" filter text when the user may list that kind.
// It is also the interface list of its hits.
class TSearchResultList : public TFilterByCellViewCollection, public virtual IInterfaceList {
public:
    explicit TSearchResultList(const TKvSearchResult& Result);
    int Count() override { return GetElements()->Count(); }
    Ref<IInterface> Get(int Index) override { return GetElements()->Get(Index); }
    int Add(const Ref<IInterface>& Item) override;
    void Clear() override { GetElements()->Clear(); }
};

struct TKvAccountBookSlots {
    std::unordered_map<TGUID, TKvBookKind> Kinds;
    // The book's own company, read; null when it cannot be read.
    std::function<Ref<IElement>(IKvAccountBookElement* Book)> NewMyCompany;
    // The finance period with that IID, read; null when it has no row.
    std::function<Ref<IPeriodElement>(IKvAccountBookElement* Book, const TGUID& IID)> FinancePeriodByIID;
    // The task bars of a login, given the book's window.
    std::function<Ref<IInterface>(IKvAccountBookElement* Book, IInterface* Window)> NewBarList;
    // The reminders' lists: the settled periods of a year and the wares with negative stock.
    std::function<Ref<IInterface>(IKvAccountBookElement* Book, int Year)> NewYearPeriodList;
    std::function<Ref<IInterface>(IKvAccountBookElement* Book)> NewNegativeWareList;
};

TKvAccountBookSlots& KvAccountBookSlots();

// Registers (or replaces) the kind named TypeIID.
void RegisterKvBookKind(const TGUID& TypeIID, TKvBookKind Kind);
// The kind named TypeIID; null when none is registered.
const TKvBookKind* KvBookKind(const TGUID& TypeIID);

} // namespace kv
