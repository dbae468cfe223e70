// The report builder.
#include "reports/Kv.Rpt.Builder.h"

#include "basedata/B.Partner.def.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "elements/Sql.VrCollections.Builder.h"
#include "basedata/B.Cust.List.h"
#include "reports/B.Cust.CA.h"
#include "reports/B.Cust.Ledger.h"
#include "reports/B.Cust.OutStoreRoom.h"
#include "reports/B.Cust.WareReceiveMoney.h"
#include "reports/B.Provider.InStoreRoom.h"
#include "reports/B.Provider.Ledger.h"
#include "reports/B.Provider.WarePayMoney.h"
#include "reports/Kv.Row.h"
#include "reports/Period.YMList.h"
#include "reports/Rpt.InventoryList.Period.h"
#include "reports/Rpt.PayAbleList.RealTime.h"
#include "reports/Rpt.ReceiveAbleList.RealTime.h"
#include "reports/Rpt.Storeage.h"
// ---- ware pages
#include "basedata/B.Ware.AnnexImage.h"
#include "basedata/B.Ware.Distribution.h"
#include "basedata/B.Ware.InOutCA.h"
#include "basedata/B.Ware.PeriodPrice.Rpt.h"
#include "basedata/B.Ware.PriceList.h"
#include "reports/B.Ware.DemandCurve.h"
#include "product/Kv.AdvWareRow.h"
// ---- end of ware pages
// ---- period reports
#include "reports/Rpt.PayAbleList.Period.h"
#include "reports/Rpt.Period.h"
#include "reports/Rpt.ReceiveAbleList.Period.h"
#include "reports/Rpt.StorageList.Period.h"
#include "elements/Sql.DBElement.h"
// ---- end of period reports

namespace kv {

namespace {

// Last step for the stock, balance and inventory lists: binds the finished object to Book and
// gives up its concrete type. A period, room or similar field has to be set before this call,
// because the IInterface that comes back no longer shows it.
template <class T> Ref<IInterface> Bound(const Ref<T>& Object, ISqlAccountBookElement* Book) {
    Object->Set_AccountBook(Book);
    return Ref<IInterface>(Object);
}

} // namespace

// Replaces the identity for what is built afterwards, so call it before Build_YearPeriodList, the
// operation here that reads UnqueIID. The other operations set an identity of their own or leave
// the one the object was made with.
void TRptBuilder::NewUnqueIID() {
    UnqueIID = CreateRandomGUID();
}

// Stamps the list with the builder's own UnqueIID, so two lists from one builder share an identity
// unless NewUnqueIID runs between them. Year is stored as given, with no range check.
Ref<IInterface> TRptBuilder::Build_YearPeriodList(int Year) {
    const Ref<TYearPeriodList> list = MakeRef<TYearPeriodList>();
    list->SetUniqueIID(UnqueIID);
    list->FYear = Year;
    list->Set_AccountBook(AccountBook.get());
    // The object is handed out through its IViewElement2 side. The returned Ref holds it on its
    // own, so it outlives the local list.
    return Ref<IInterface>(static_cast<IViewElement2*>(list.get()));
}

Ref<IInterface> TRptBuilder::Build_RealtimeStoreWare() {
    return Bound(MakeRef<TRealtimeStoreWare>(), AccountBook.get());
}

// The room goes in through the constructor, so the list has its subject before Bound attaches the
// book.
Ref<IInterface> TRptBuilder::Build_RealTimeStoreRoomStoreWare(IStoreRoomElement* Room) {
    return Bound(MakeRef<TRealTimeStoreRoomStoreWare>(Ref<IStoreRoomElement>(Room)), AccountBook.get());
}

Ref<IInterface> TRptBuilder::Build_InitImport() {
    return Bound(MakeRef<TInitImportCollection>(), AccountBook.get());
}

Ref<IInterface> TRptBuilder::Build_NegativeWare() {
    return Bound(MakeRef<TNegativeWareCollection>(), AccountBook.get());
}

Ref<IInterface> TRptBuilder::Build_PeriodInventoryWareList(IPeriodElement* Period) {
    const Ref<TPeriodInventoryWareList> list = MakeRef<TPeriodInventoryWareList>();
    // Set while the concrete type is still at hand; after Bound only an IInterface is left.
    list->PeriodELement = Period;
    return Bound(list, AccountBook.get());
}

Ref<IInterface> TRptBuilder::Build_RealTimeReceiveAble() {
    return Bound(MakeRef<TRealTimeReceiveAble>(), AccountBook.get());
}

Ref<IInterface> TRptBuilder::Build_RealTimePayAble() {
    return Bound(MakeRef<TRealTimePayAble>(), AccountBook.get());
}

// Shared path of the four period voucher lists. VoucherType selects a registered kind, the kind's
// factory makes a converter for this book, and a TVrCollectionBuilder turns converter and period
// into the list. The result is null when the book, the kind or the converter is not to be had.
Ref<IInterface> TRptBuilder::PeriodVoucherList(const TGUID& VoucherType, IPeriodElement* Period) {
    // The converter factory takes an IKvAccountBookElement, so the book is asked for that
    // interface first. A book that does not answer it gives no list.
    const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(AccountBook);
    const TKvBookKind* kind = KvBookKind(VoucherType);
    // The order of the tests matters: kind is a pointer and has to be known as non-null before its
    // NewVoucherConvert is looked at. A kind that is registered without a factory ends here too.
    if (!book || !kind || !kind->NewVoucherConvert) return {};
    TVrCollectionBuilder builder;
    // This is the collection builder's identity, new on every call. The report builder's own
    // UnqueIID plays no part, so opening the same period twice gives two lists with different
    // identities.
    builder.UnqueIID = CreateRandomGUID();
    builder.AccountBook = AccountBook;
    builder.VoucherConvert = kind->NewVoucherConvert(book.get());
    // The factory may itself answer null, which is a separate case from a missing factory, so the
    // result is tested before the collection is made.
    if (!builder.VoucherConvert) return {};
    return builder.CreatePeriodCollection(Period, false);
}

// This and the next three operations differ only in the voucher type they pass. If one type is not
// registered, its list alone comes back null and the other three are unaffected.
Ref<IInterface> TRptBuilder::Build_PeriodInStoreRoomList(IPeriodElement* Period) {
    return PeriodVoucherList(KvInStoreTypeIID, Period);
}

Ref<IInterface> TRptBuilder::Build_PeriodOutStoreRoomList(IPeriodElement* Period) {
    return PeriodVoucherList(KvOutStoreTypeIID, Period);
}

Ref<IInterface> TRptBuilder::Build_PeriodWareReceiveMoneyList(IPeriodElement* Period) {
    return PeriodVoucherList(KvReceiptTypeIID, Period);
}

Ref<IInterface> TRptBuilder::Build_PeriodWarePayMoneyList(IPeriodElement* Period) {
    return PeriodVoucherList(KvPaymentTypeIID, Period);
}

namespace {

// The list as a collection.
template <class T> Ref<IInterface> AsListOf(const Ref<T>& List) {
    // Goes by way of ICollection, so a T that does not derive from it fails to compile here. The
    // page kinds are handed out through IViewElement2 instead.
    return Ref<IInterface>(static_cast<ICollection*>(List.get()));
}

// The list with that identity, as a collection.
template <class T> Ref<IInterface> WithIID(const Ref<T>& List, const TGUID& IID) {
    // The identity is set while the concrete type is known, since SetUniqueIID is called on T and
    // the result is a plain IInterface. Callers pass either a fresh GUID or GUID_NULL.
    List->SetUniqueIID(IID);
    return AsListOf(List);
}

} // namespace

// Takes a fresh identity per call: two lists opened for one customer count as two different
// objects. Build_CustOutWare, by contrast, gives GUID_NULL both times.
Ref<IInterface> TRptBuilder::Build_CustOutStoreRoom(ICustElement* Cust) {
    const Ref<TCustOutStoreRoom> list = MakeRef<TCustOutStoreRoom>();
    list->Set_AccountBook(AccountBook.get());
    list->FCustELement = Cust;
    return WithIID(list, CreateRandomGUID());
}

Ref<IInterface> TRptBuilder::Build_CustSaleOutStoreRoom(ICustElement* Cust) {
    const Ref<TCustSaleOutStoreRoom> list = MakeRef<TCustSaleOutStoreRoom>();
    list->Set_AccountBook(AccountBook.get());
    list->FCustELement = Cust;
    return WithIID(list, CreateRandomGUID());
}

Ref<IInterface> TRptBuilder::Build_CustOutWare(ICustElement* Cust) {
    const Ref<TCustOutWare> list = MakeRef<TCustOutWare>();
    list->Set_AccountBook(AccountBook.get());
    list->FCustElement = Cust;
    return WithIID(list, GUID_NULL);
}

// Customer and book both go in through the constructor, so there is no Set_AccountBook call as in
// the neighbouring lists.
Ref<IInterface> TRptBuilder::Build_CustWareReceiveMoney(ICustElement* Cust) {
    return WithIID(MakeRef<TCustWareReceiveMoney>(Ref<ICustElement>(Cust), AccountBook.get()), GUID_NULL);
}

Ref<IInterface> TRptBuilder::Build_ProviderInStoreRoom(IProviderElement* Provider) {
    const Ref<TProviderInStoreRoom> list = MakeRef<TProviderInStoreRoom>();
    list->Set_AccountBook(AccountBook.get());
    list->FProviderELement = Provider;
    return WithIID(list, GUID_NULL);
}

// Same steps as Build_ProviderInStoreRoom; the class of the list alone makes the difference in
// what it shows.
Ref<IInterface> TRptBuilder::Build_ProviderOrderInStoreRoom(IProviderElement* Provider) {
    const Ref<TProviderOrderInStoreRoom> list = MakeRef<TProviderOrderInStoreRoom>();
    list->Set_AccountBook(AccountBook.get());
    list->FProviderELement = Provider;
    return WithIID(list, GUID_NULL);
}

Ref<IInterface> TRptBuilder::Build_ProviderInWare(IProviderElement* Provider) {
    const Ref<TProviderInWare> list = MakeRef<TProviderInWare>();
    list->Set_AccountBook(AccountBook.get());
    list->FProviderElement = Provider;
    return WithIID(list, GUID_NULL);
}

Ref<IInterface> TRptBuilder::Build_ProviderWarePayMoney(IProviderElement* Provider) {
    // As with the customer's receipts, the constructor takes the partner and the book together.
    const Ref<TProviderWarePayMoney> list =
        MakeRef<TProviderWarePayMoney>(Ref<IProviderElement>(Provider), AccountBook.get());
    return WithIID(list, GUID_NULL);
}

// The identity is set directly and the list leaves through AsListOf, which has the same effect as
// WithIID with a fresh GUID.
Ref<IInterface> TRptBuilder::Build_ProviderCA(IProviderElement* Provider) {
    const Ref<TProviderCACollection> list = MakeRef<TProviderCACollection>();
    list->SetUniqueIID(CreateRandomGUID());
    // The list works with IProviderElement2, so the provider is queried for that interface instead
    // of being stored as passed. The ledger and the customer statements do likewise with their own
    // second interface.
    list->FProviderELement = Supports<IProviderElement2>(Provider);
    list->Set_AccountBook(AccountBook.get());
    return AsListOf(list);
}

// A plain forward is enough, because Build_ProviderCA already draws a new identity on each call.
Ref<IInterface> TRptBuilder::Build_ProviderCAWithIID(IProviderElement* Provider) {
    return Build_ProviderCA(Provider);
}

Ref<IInterface> TRptBuilder::Build_CustCA(ICustElement* Cust) {
    const Ref<TCustCACollection> list = MakeRef<TCustCACollection>();
    list->CustELement = Supports<ICustElement2>(Cust);
    list->Set_AccountBook(AccountBook.get());
    return AsListOf(list);
}

// Builds the ordinary customer statement and then stamps a new identity on it, so any change to
// how Build_CustCA sets up the list carries over to here.
Ref<IInterface> TRptBuilder::Build_CustCAWithNewIID(ICustElement* Cust) {
    const Ref<IInterface> list = Build_CustCA(Cust);
    // The cast relies on Build_CustCA making a TCustCACollection. If that class is ever replaced,
    // this line must change with it, or the cast yields null and is dereferenced.
    dynamic_cast<TCustCACollection*>(list.get())->SetUniqueIID(CreateRandomGUID());
    return list;
}

Ref<IInterface> TRptBuilder::Build_ProviderLedger(IProviderElement* Provider) {
    const Ref<TProviderLedgerColection> list = MakeRef<TProviderLedgerColection>();
    list->FProviderElement = Supports<IProviderElement2>(Provider);
    list->Set_AccountBook(AccountBook.get());
    return AsListOf(list);
}

Ref<IInterface> TRptBuilder::Build_CustLedger(ICustElement* Cust) {
    const Ref<TCustLedgerColection> list = MakeRef<TCustLedgerColection>();
    list->FCustElement = Supports<ICustElement2>(Cust);
    list->Set_AccountBook(AccountBook.get());
    return AsListOf(list);
}

// Period is tested before anything is created, so a call without one costs nothing and gives null.
// Cust is stored without such a test.
Ref<IInterface> TRptBuilder::Build_CustPeriodSaleOutStoreRoom(IPeriodElement* Period, ICustElement* Cust) {
    if (!Period) return {};
    const Ref<TCustPeriodSaleOutStoreRoom> list = MakeRef<TCustPeriodSaleOutStoreRoom>();
    list->Set_AccountBook(AccountBook.get());
    list->FCustELement = Cust;
    list->PeriodElement = Period;
    return WithIID(list, GUID_NULL);
}

// Follows the same pattern as the period sales: null without a period, otherwise a list with
// GUID_NULL as identity.
Ref<IInterface> TRptBuilder::Build_CustPeriodWareReceiveMoney(IPeriodElement* Period, ICustElement* Cust) {
    if (!Period) return {};
    const Ref<TCustPeriodeWareReceiveMoney> list = MakeRef<TCustPeriodeWareReceiveMoney>();
    list->Set_AccountBook(AccountBook.get());
    list->FCustElement = Cust;
    list->FPeriodElement = Period;
    return WithIID(list, GUID_NULL);
}

// The filter is the period plus a catalog GUID, with no partner involved. Catalog is stored as
// passed; only the period is tested.
Ref<IInterface> TRptBuilder::Build_PeriodCatalogOutStoreRoom(IPeriodElement* Period, const TGUID& Catalog) {
    if (!Period) return {};
    const Ref<TPeriodCatalogOutStoreRoom> list = MakeRef<TPeriodCatalogOutStoreRoom>();
    list->Set_AccountBook(AccountBook.get());
    list->PeriodElement = Period;
    list->CatalogIID = Catalog;
    return WithIID(list, GUID_NULL);
}

namespace {

// The book an element is bound to; null for an element of no book.
Ref<ISqlAccountBookElement> BookOf(IInterface* Element) {
    // The raw pointer is wrapped in a Ref for the length of the query, and the element is asked
    // whether it can name its book at all.
    const Ref<IAccountBookSyntax> bound = Supports<IAccountBookSyntax>(Ref<IInterface>(Element));
    return bound ? bound->Get_AccountBook() : nullptr;
}

// A page maker of the partner and ware pages: the builder's operation on the element's own
// book; nothing for an element of no book.
template <class P> std::function<Ref<IInterface>(P*)> OnElementsBook(Ref<IInterface> (TRptBuilder::*Build)(P*)) {
    // Only the pointer to the member function is captured, so one maker serves every element of
    // type P and keeps neither a builder nor a book between calls.
    return [Build](P* Element) -> Ref<IInterface> {
        // The book is looked up at each call and not at registration, so elements of two different
        // books each get pages bound to their own.
        const Ref<ISqlAccountBookElement> book = BookOf(Element);
        if (!book) return {};
        // The fields are filled by position, identity first and book second, here and in the slots
        // below; reordering them in TRptBuilder would break these initialisers. GUID_NULL will do
        // because the registered operations do not read UnqueIID.
        TRptBuilder builder{GUID_NULL, book};
        // The parentheses are required: a call binds tighter than the member pointer operator, so
        // without them the line does not compile.
        return (builder.*Build)(Element);
    };
}

} // namespace

// Fills two shared tables of different shape. The report slots receive the book as an argument and
// pass it on, while the partner page slots receive only the element and find its book through
// OnElementsBook. Running it again just stores equivalent functions over the old ones.
void RegisterPartnerVoucherLists() {
    TRptBuilderSlots& builders = RptBuilderSlots();
    builders.Build_CustSaleOutStoreRoom = [](ISqlAccountBookElement* Book, ICustElement* Cust) {
        return TRptBuilder{GUID_NULL, Book}.Build_CustSaleOutStoreRoom(Cust);
    };
    builders.Build_CustWareReceiveMoney = [](ISqlAccountBookElement* Book, ICustElement* Cust) {
        return TRptBuilder{GUID_NULL, Book}.Build_CustWareReceiveMoney(Cust);
    };
    builders.Build_ProviderOrderInStoreRoom = [](ISqlAccountBookElement* Book, IProviderElement* Provider) {
        return TRptBuilder{GUID_NULL, Book}.Build_ProviderOrderInStoreRoom(Provider);
    };
    builders.Build_ProviderWarePayMoney = [](ISqlAccountBookElement* Book, IProviderElement* Provider) {
        return TRptBuilder{GUID_NULL, Book}.Build_ProviderWarePayMoney(Provider);
    };
    // The partner pages' "配件" and "入库" / "出库".
    TPartnerPageSlots& pages = PartnerPageSlots();
    // A partner without a book gets no page from these four makers, since OnElementsBook answers
    // null before any list is made.
    pages.ProviderWares = OnElementsBook<IProviderElement>(&TRptBuilder::Build_ProviderInWare);
    pages.ProviderInStore = OnElementsBook<IProviderElement>(&TRptBuilder::Build_ProviderInStoreRoom);
    pages.CustWares = OnElementsBook<ICustElement>(&TRptBuilder::Build_CustOutWare);
    pages.CustOutStore = OnElementsBook<ICustElement>(&TRptBuilder::Build_CustOutStoreRoom);
}


// Uses the same two tables as RegisterPartnerVoucherLists but fills other slots, so neither call
// overwrites the other and their order is free.
void RegisterPartnerStatements() {
    TRptBuilderSlots& builders = RptBuilderSlots();
    builders.Build_CustCA = [](ISqlAccountBookElement* Book, ICustElement* Cust) {
        return TRptBuilder{GUID_NULL, Book}.Build_CustCA(Cust);
    };
    builders.Build_ProviderCA = [](ISqlAccountBookElement* Book, IProviderElement* Provider) {
        return TRptBuilder{GUID_NULL, Book}.Build_ProviderCA(Provider);
    };
    TPartnerPageSlots& pages = PartnerPageSlots();
    pages.ProviderLedger = OnElementsBook<IProviderElement>(&TRptBuilder::Build_ProviderLedger);
    pages.ProviderCA = OnElementsBook<IProviderElement>(&TRptBuilder::Build_ProviderCA);
    pages.CustLedger = OnElementsBook<ICustElement>(&TRptBuilder::Build_CustLedger);
    pages.CustCA = OnElementsBook<ICustElement>(&TRptBuilder::Build_CustCA);
    // This slot takes the variant that stamps a new identity, whereas the CustCA page slot takes
    // Build_CustCA as it is.
    CustStatementSlot() = OnElementsBook<ICustElement>(&TRptBuilder::Build_CustCAWithNewIID);
}

// ---- period reports

Ref<IInterface> TRptBuilder::Build_AllPeriodStoreWare(IPeriodElement* Period) {
    const Ref<TAllPeriodStoreWare> list = MakeRef<TAllPeriodStoreWare>();
    // The period goes in first, on the concrete type; Bound then attaches the book and returns the
    // bare interface.
    list->FPeriodElement = Period;
    return Bound(list, AccountBook.get());
}

Ref<IInterface> TRptBuilder::Build_StoreRoomPeriodStoreWare(IPeriodElement* Period, IStoreRoomElement* Room) {
    const Ref<TStoreRoomPeriodStoreWare> list = MakeRef<TStoreRoomPeriodStoreWare>();
    // A new identity per call keeps the lists of different rooms apart: rooms A and B opened for
    // one period are two objects with two identities.
    list->SetUniqueIID(CreateRandomGUID());
    list->FperiodElement = Period;
    list->FStoreRoomElement = Room;
    return Bound(list, AccountBook.get());
}

Ref<IInterface> TRptBuilder::Build_PeriodRpt(IPeriodElement* Period) {
    const Ref<TPeriodRpt> report = MakeRef<TPeriodRpt>();
    report->PeriodElement = Period;
    report->Set_AccountBook(AccountBook.get());
    // The report is passed out as an IViewElement2, like the year list, and not as a collection.
    return Ref<IInterface>(static_cast<IViewElement2*>(report.get()));
}

Ref<IInterface> TRptBuilder::Build_PeriodReceiveAble(IPeriodElement* Period) {
    const Ref<TPeriodReceiveAble> list = MakeRef<TPeriodReceiveAble>();
    list->PeriodElement = Period;
    return Bound(list, AccountBook.get());
}

Ref<IInterface> TRptBuilder::Build_PeriodPayAble(IPeriodElement* Period) {
    const Ref<TPeriodPayAble> list = MakeRef<TPeriodPayAble>();
    list->PeriodElement = Period;
    return Bound(list, AccountBook.get());
}

// Each report slot makes a short-lived builder around the book it is given, calls one operation
// and returns its result. Callers can therefore open these reports through the slots without using
// TRptBuilder themselves.
void RegisterPeriodReports() {
    TRptBuilderSlots& builders = RptBuilderSlots();
    builders.Build_AllPeriodStoreWare = [](ISqlAccountBookElement* Book, IPeriodElement* Period) {
        return TRptBuilder{{}, Ref<ISqlAccountBookElement>(Book)}.Build_AllPeriodStoreWare(Period);
    };
    builders.Build_StoreRoomPeriodStoreWare = [](ISqlAccountBookElement* Book, IPeriodElement* Period,
                                              IStoreRoomElement* Room) {
        return TRptBuilder{{}, Ref<ISqlAccountBookElement>(Book)}.Build_StoreRoomPeriodStoreWare(Period, Room);
    };
    builders.Build_PeriodReceiveAble = [](ISqlAccountBookElement* Book, IPeriodElement* Period) {
        return TRptBuilder{{}, Ref<ISqlAccountBookElement>(Book)}.Build_PeriodReceiveAble(Period);
    };
    builders.Build_PeriodPayAble = [](ISqlAccountBookElement* Book, IPeriodElement* Period) {
        return TRptBuilder{{}, Ref<ISqlAccountBookElement>(Book)}.Build_PeriodPayAble(Period);
    };
    builders.Build_PeriodCatalogOutStoreRoom = [](ISqlAccountBookElement* Book, IPeriodElement* Period,
                                                  const TGUID& Catalog) {
        // A null Period is not caught in the slot; the operation tests it, and the null result
        // passes straight back. The two customer slots below work alike.
        return TRptBuilder{GUID_NULL, Book}.Build_PeriodCatalogOutStoreRoom(Period, Catalog);
    };
    builders.Build_CustPeriodSaleOutStoreRoom = [](ISqlAccountBookElement* Book, IPeriodElement* Period,
                                                   ICustElement* Cust) {
        return TRptBuilder{GUID_NULL, Book}.Build_CustPeriodSaleOutStoreRoom(Period, Cust);
    };
    builders.Build_CustPeriodWareReceiveMoney = [](ISqlAccountBookElement* Book, IPeriodElement* Period,
                                                   ICustElement* Cust) {
        return TRptBuilder{GUID_NULL, Book}.Build_CustPeriodWareReceiveMoney(Period, Cust);
    };
    // A settled month's "月报" in the year list: the month's business report.
    MonthReportSlot() = [](IPeriodElement* Period) -> Ref<IInterface> {
        // This slot is given nothing but the period, so the book has to come from the period
        // itself.
        const Ref<IAccountBookSyntax> bound = Supports<IAccountBookSyntax>(Period);
        // A period that cannot name a book gives no report; the test must stay ahead of the next
        // line, which calls through bound.
        if (!bound) return {};
        return TRptBuilder{{}, bound->Get_AccountBook()}.Build_PeriodRpt(Period);
    };
}

// ---- end of period reports

// ---- ware pages

namespace {

// Common finish of the ware pages: new identity, then the book, then out as an IViewElement2. As
// with Bound, the ware and other subjects must be set beforehand, on the concrete type.
template <class T> Ref<IInterface> WarePage(const Ref<T>& Page, ISqlAccountBookElement* Book) {
    Page->SetUniqueIID(CreateRandomGUID());
    Page->Set_AccountBook(Book);
    return Ref<IInterface>(static_cast<IViewElement2*>(Page.get()));
}

} // namespace

Ref<IInterface> TRptBuilder::Build_WareCA(IWareElement* Ware) {
    const Ref<TC_AWareCollection> list = MakeRef<TC_AWareCollection>();
    list->FWareELement = Ware;
    return WarePage(list, AccountBook.get());
}

// Narrows the ware's page to one room by using a class that carries both subjects. The room comes
// first in the argument list, the ware second.
Ref<IInterface> TRptBuilder::Build_WareCAByStoreRoom(IStoreRoomElement* Room, IWareElement* Ware) {
    const Ref<TC_AWare_ByStoreRoomCollection> list = MakeRef<TC_AWare_ByStoreRoomCollection>();
    list->FWareELement = Ware;
    list->FStoreRoomELement = Room;
    return WarePage(list, AccountBook.get());
}

Ref<IInterface> TRptBuilder::Build_WareDistribution(IWareElement* Ware) {
    const Ref<TWareDistributionCollection> list = MakeRef<TWareDistributionCollection>();
    list->FWareElement = Ware;
    return WarePage(list, AccountBook.get());
}

Ref<IInterface> TRptBuilder::Build_CommPriceGuide(IWareElement* Ware) {
    const Ref<TCommPriceGuidCollection> guide = MakeRef<TCommPriceGuidCollection>();
    guide->FWareElement = Ware;
    return WarePage(guide, AccountBook.get());
}

// The report class has its own factory, so this page bypasses WarePage and whatever identity it
// carries is set there.
Ref<IInterface> TRptBuilder::Build_WarePeriodPriceRpt(IPeriodElement* Period, IWareElement* Ware) {
    return TWarePeriodPriceRpt::Build(AccountBook.get(), Period, Ware);
}

Ref<IInterface> TRptBuilder::Build_WareDemandCurve(IWareElement* Ware) {
    const Ref<TWareDemandCurveChart> chart = MakeRef<TWareDemandCurveChart>();
    chart->WareElement = Ware;
    return WarePage(chart, AccountBook.get());
}

// Takes a month object as its second subject, not a period, and stores it without a test.
Ref<IInterface> TRptBuilder::Build_WareMonthOutWare(IWareElement* Ware, IMonth* Month) {
    const Ref<TWareMonthOutWare> list = MakeRef<TWareMonthOutWare>();
    list->WareElement = Ware;
    list->Month = Month;
    return WarePage(list, AccountBook.get());
}

// Unlike the other ware pages, this one is loaded before it is returned, so the caller gets either
// a filled guide or null.
Ref<IInterface> TRptBuilder::GetPriceGuide(IWareElement* Ware, IInterface* Organ, const TGUID& Kind) {
    const Ref<TPriceguideCollection> guide = MakeRef<TPriceguideCollection>();
    guide->FWareElement = Ware;
    // The partner arrives as a bare IInterface, so that customers and providers can share this
    // entry, and is narrowed to IOrganElement here.
    guide->FOrganElement = Supports<IOrganElement>(Organ);
    guide->FClsID = Kind;
    const Ref<IInterface> page = WarePage(guide, AccountBook.get());
    // The read comes after WarePage because the guide needs its book, ware, partner and kind by
    // then. A result of 0 lets the page through; any other value, such as 1, drops it, and the
    // object is released with the two local Refs.
    if (guide->Synchronization(0, nullptr) != 0) return {};
    return page;
}

// Serves three tables: the makers that start from a ware, the report slots that are handed a book,
// and the ware line slots. The report slots must be filled before the line slots, as one of the
// latter is taken from the former.
void RegisterWarePages() {
    TWarePageMakers& pages = WarePageMakers();
    pages.PriceGuide = OnElementsBook<IWareElement>(&TRptBuilder::Build_CommPriceGuide);
    pages.InOutDetail = OnElementsBook<IWareElement>(&TRptBuilder::Build_WareCA);
    // The slot passes ware then room, the operation takes room then ware, hence the swap. A ware
    // of no book still gets a page here, bound to no book, while the makers from OnElementsBook
    // answer null.
    pages.InOutDetailByRoom = [](IWareElement* Ware, IStoreRoomElement* Room) {
        return TRptBuilder{{}, BookOf(Ware)}.Build_WareCAByStoreRoom(Room, Ware);
    };
    pages.Distribution = OnElementsBook<IWareElement>(&TRptBuilder::Build_WareDistribution);
    pages.DemandCurve = OnElementsBook<IWareElement>(&TRptBuilder::Build_WareDemandCurve);
    // The Ref from BookOf is a temporary that lives until the end of the full expression, so the
    // raw pointer stays valid throughout Build. Keeping that pointer in a variable for a later
    // statement would lose this guarantee.
    pages.Picture = [](IWareElement* Ware) { return TWareAnnexImage::Build(BookOf(Ware).get(), Ware); };
    TRptBuilderSlots& builders = RptBuilderSlots();
    builders.Build_WareDistribution = [](ISqlAccountBookElement* Book, IWareElement* Ware) {
        return TRptBuilder{{}, Ref<ISqlAccountBookElement>(Book)}.Build_WareDistribution(Ware);
    };
    builders.Build_WareCAByStoreRoom = [](ISqlAccountBookElement* Book, IStoreRoomElement* Room,
                                          IWareElement* Ware) {
        return TRptBuilder{{}, Ref<ISqlAccountBookElement>(Book)}.Build_WareCAByStoreRoom(Room, Ware);
    };
    TWareLinePages& lines = WareLinePages();
    // Takes what the report slot holds at this moment, so this line must come after the assignment
    // to Build_WareDistribution above.
    lines.Distribution = builders.Build_WareDistribution;
    lines.GetPriceGuide = [](ISqlAccountBookElement* Book, IWareElement* Ware, IInterface* Organ, const TGUID& Kind) {
        // A failed read in GetPriceGuide comes back through this slot as null, so its callers must
        // expect that.
        return TRptBuilder{{}, Ref<ISqlAccountBookElement>(Book)}.GetPriceGuide(Ware, Organ, Kind);
    };
}

// ---- end of ware pages

} // namespace kv
