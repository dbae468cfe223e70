// The product's account book: registration of the top elements, login and logout, lookups and
// caches, ware lines from XML, search kinds.
#include "workspace/Kv.AccountBook.h"

#include "accountbook/Kv.Authority.h"
#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "basedata/B.Partner.def.h"
#include "core/SysUtils.h"
#include "core/Velm.DateRange.h"
#include "core/uCommFunc.h"
#include "core/uUIdef.h"
#include "core/velm.HoldMenu.h"
#include "core/velm.XMLWriter.h"
#include "elements/Sql.DbSynax.h"
#include "elements/Velm.Cellset.def.h"
#include "elements/Velm.CellsetClipboard.h"
#include "elements/Velm.ListItemCollection.h"
#include "product/B.Ware.NoticeList.h"
#include "product/Kv.AdvWareRow.h"
#include "product/Kv.Audit.h"
#include "product/Kv.DatabaseModel.h"
#include "product/Kv.WareCellset.h"
#include "product/Kv.WareSet.h"
#include "reports/Kv.FinancePeriod.h"
#include "workspace/Kv.Convert.Builder.h"
#include "workspace/Kv.UncDriver.h"

#include <QAction>
#include <QComboBox>

namespace kv {

// Init_TopElements registers the managers in this order. An identifier that has no book kind, or a
// kind without a NewManager, is passed over, so an entry here does nothing until its kind is
// known.
const QList<TGUID> KvTopElementIIDs{
    TGUID::FromLiteral("{A9591F87-BA0C-4079-8BF7-F3AA60981B84}"), // the navigator root
    TGUID::FromLiteral("{FD00657F-ADA2-4C4F-B0F2-7E5BC749AB35}"), // user accounts
    KvWareTypeIID,
    KvCustTypeIID,
    KvProviderTypeIID,
    TGUID::FromLiteral("{77D4909E-0863-4984-8969-93DECF06028D}"), // providers and customers
    KvLinkManTypeIID,
    TGUID::FromLiteral("{D0D5D9F7-4B3E-4763-AB2F-9DD41D3BEF50}"), // ... and store rooms
    KvCapitalAccountsIID,
    TGUID::FromLiteral("{F1514A57-A4A9-4F90-949F-5D050C4092D8}"), // login logs
    KvOrderTypeIID,
    KvQuotationTypeIID,
    KvInStoreTypeIID,
    TGUID::FromLiteral("{C75B43F3-FC37-4236-82E1-2C870689C24E}"), // in-store lines
    KvOutStoreTypeIID,
    TGUID::FromLiteral("{01233F0F-95B5-44F0-A866-22AFDA3A0645}"), // out-store lines
    KvTransferTypeIID,
    TGUID::FromLiteral("{9CB68963-67E3-417C-B6EE-47AF59DAF47C}"), // transfer lines
    KvReceiptTypeIID,
    KvPaymentTypeIID,
    TGUID::FromLiteral("{9DE2F942-884A-4E94-8F48-1894F10FEFBB}"), // stock reports
    KvReceivePayAbleManagerIID,
    TGUID::FromLiteral("{458C9069-BF3E-483B-A596-6C7826142D47}"), // month settlements
    TGUID::FromLiteral("{3514F114-7D24-46D9-A186-A7BEE8AD87D7}"), // voucher drafts
    KvStoreRoomsIID,
    KvMyCompanyIID,
};

// The place in this list is the search kind kept in FAptitudeIndex, and the separators count too:
// wares 0, customers 1, link men 3, voucher numbers 5. Inserting a line means changing
// AptitudeType and the test in AptitudeSearch.
const QStringList KvAptitudeCaptions{u"配件"_qs, u"客户"_qs, u"-"_qs, u"联系人"_qs, u"-"_qs, u"通过单据编号搜索"_qs};

namespace {

// The type searched by a smart-search kind; GUID_NULL for the others.
TGUID AptitudeType(int Index) {
    // Voucher numbers, kind 5, also end in the default, because AptitudeSearch handles them before
    // it asks for a type.
    switch (Index) {
    case 0: return KvWareTypeIID;
    case 1: return KvCustTypeIID;
    case 3: return KvLinkManTypeIID;
    default: return GUID_NULL;
    }
}

} // namespace

// ---- login

void TKv13AccountBookElement::Init_TopElements(IAccountElement* Account, ISyntaxManage* SyntaxManage) {
    TOvAccountBookElement::Init_TopElements(Account, SyntaxManage);
    // Drops a company element left over from an earlier login, so that the loop makes a new one
    // for this login.
    FPendingCompany.reset();
    if (!SyntaxManage) return;
    for (const TGUID& iid : KvTopElementIIDs) {
        Ref<IInterface> element;
        if (iid == KvMyCompanyIID) {
            // The element is registered and also kept, so the next CreateMyCompany call hands out
            // this same object instead of a second one.
            FPendingCompany = CreateMyCompany();
            element = FPendingCompany;
        } else {
            // The manager of receivables and payables is registered only for an account holding
            // power 0 or 1 of the report authority; a null account counts as holding neither.
            if (iid == KvReceivePayAbleManagerIID &&
                !(Account && (Account->HasPower(KvRptAuthorityIID, 0) || Account->HasPower(KvRptAuthorityIID, 1))))
                continue;
            const TKvBookKind* kind = KvBookKind(iid);
            if (kind && kind->NewManager) element = kind->NewManager(this);
        }
        // An empty element is the normal outcome for a kind without a manager, and is simply not
        // registered.
        if (element) SyntaxManage->RegSyntaxObject(element.get(), true);
    }
}

Ref<IElement> TKv13AccountBookElement::CreateMyCompany() {
    // The exchange returns the waiting element and empties the field in one step. It is therefore
    // given out once; a further call makes a new element through the slot.
    if (FPendingCompany) return std::exchange(FPendingCompany, {});
    const auto& slot = KvAccountBookSlots().NewMyCompany;
    return slot ? slot(this) : Ref<IElement>();
}

HRESULT TKv13AccountBookElement::Init_BarList(IInterface* Window, IAccountElement*) {
    const auto& slot = KvAccountBookSlots().NewBarList;
    // Without a slot the bar list stays as it was, and the login goes on, since the result is S_OK
    // either way.
    if (slot) FLoginData.BarList = slot(this, Window);
    return S_OK;
}

HRESULT TKv13AccountBookElement::Get_AuthorityElements(TAuthorityElements& Items) {
    Items = NewKvAuthorityElements();
    return S_OK;
}

Ref<IDataBaseModel> TKv13AccountBookElement::CreateDataBaseModel() {
    return MakeRef<TKvDatabaseModel>();
}

Ref<IAccountElement> TKv13AccountBookElement::CreateAccountElement(const TGUID& UserIID) {
    return TKvAudit::CreateAccountElement(this, UserIID);
}

void TKv13AccountBookElement::Login(IAccountElement* Account, IInterface* Window) {
    TOvAccountBookElement::Login(Account, Window);
    // The pools exist from here until Logout. FindElement and FindFolder take the presence of the
    // store room pool as the sign that a user is logged in.
    BuffPools = {MakeRef<TBuffPool>(), MakeRef<TBuffPool>(), MakeRef<TBuffPool>(), MakeRef<TBuffPool>()};
    // The cast names the base through which the book is turned into a plain interface pointer, the
    // one both idle sinks receive.
    IInterface* self = static_cast<IKvAccountBookElement*>(this);
    AddIdleSink(MakeRef<TIdleKvHelp>(self).get());
    AddIdleSink(MakeRef<TIdleWareHelp>(self).get());
}

void TKv13AccountBookElement::Logout() {
    ReleaseClipboardRows(); // while the rows can still be read as the user sees them
    TOvAccountBookElement::Logout();
    // Emptied after the base logout. From here the lookups return nothing instead of filling the
    // caches with elements of a closed session.
    BuffPools = {};
    BePools.Clear();
    FolderPools.Clear();
    TNoticeList::Clear();
}

// ---- search

QString TKv13AccountBookElement::Get_AptitudeCaption() {
    // An index outside the list gives an empty caption instead of reading past the end.
    return FAptitudeIndex >= 0 && FAptitudeIndex < KvAptitudeCaptions.size() ? KvAptitudeCaptions[FAptitudeIndex]
                                                                             : QString();
}

HRESULT TKv13AccountBookElement::Get_AptitudeMenuItems(QList<QAction*>& Items, const TMenuClickEvent& OnClick) {
    // The event is kept in a field and read at the click, so each call replaces the event for
    // items built earlier as well.
    FOnAptitudeMenuItemClicked = OnClick;
    Items.clear();
    for (int i = 0; i < KvAptitudeCaptions.size(); ++i) {
        if (KvAptitudeCaptions[i] == u"-"_qs) {
            Items.append(NewSeparatorItem());
            continue;
        }
        TMenuMaker maker{KvAptitudeCaptions[i], {}};
        maker.Init();
        // The tag carries the place in the full list, separators included, which is the number
        // AptitudeSearch expects.
        maker.Tag = i;
        maker.Checked = i == FAptitudeIndex;
        maker.OnClick = [this](QObject* Sender) {
            // The new kind is stored before the caller's event runs, so a caption read inside that
            // event is already the new one.
            FAptitudeIndex = MenuItemTag(qobject_cast<QAction*>(Sender));
            if (FOnAptitudeMenuItemClicked) FOnAptitudeMenuItemClicked(Sender);
        };
        QAction* item = maker.Build();
        if (i == 0) {
            QFont font = item->font();
            font.setBold(true); // the default item
            item->setFont(font);
        }
        Items.append(item);
    }
    return S_OK;
}

Ref<IInterface> TKv13AccountBookElement::AptitudeSearch(const QString& Text, IProgressTaskCallback* PtaskCB) {
    TKvSearchResult result;
    result.Title = Format(u"%s (%s)"_qs, {Get_AptitudeCaption(), Text});
    // Must be tested before the type, because AptitudeType gives GUID_NULL for this kind and the
    // search would end without a result.
    if (FAptitudeIndex == 5) {
        result.Hits = SearchVoucherBySN(Text, PtaskCB);
    } else {
        const TGUID type = AptitudeType(FAptitudeIndex);
        // A kind without a type, or a catalog search that returns false, gives an empty reference,
        // so the caller has no list to show.
        if (type == GUID_NULL || !SearchCatalog(this, type, Text, PtaskCB, result)) return {};
    }
    const Ref<TSearchResultList> list = MakeRef<TSearchResultList>(result);
    return Ref<IInterface>(static_cast<IViewElement*>(list.get()));
}

// ---- finance periods

Ref<IPeriodElement> TKv13AccountBookElement::GetPeriodElement(const TGUID& PeriodIID) {
    if (!BuffPools.FinancePeriods) return {};
    // The lambda is the loader handed to the pool's lookup. If no FinancePeriodByIID slot is
    // filled, it yields an empty reference.
    return Supports<IPeriodElement>(QueryPooledItem(BuffPools.FinancePeriods.get(), PeriodIID, [this](const TGUID& IID) {
        const auto& slot = KvAccountBookSlots().FinancePeriodByIID;
        return Ref<IInterface>(slot ? slot(this, IID) : Ref<IPeriodElement>());
    }));
}

TGUID TKv13AccountBookElement::QueryGUID(const QString& Sql) {
    // Without a connection the answer is GUID_NULL, which the element lookups turn into an empty
    // reference.
    if (!FSqlDataConn) return GUID_NULL;
    TSqlVar var{FSqlDataConn, Sql};
    return var.Query_GUIDValue();
}

TGUID TKv13AccountBookElement::GetPeriodIIDOfDate(TDateTime Date) {
    return FSqlDataConn ? Query_PeriodIIDOfDate(FSqlDataConn.get(), Date) : GUID_NULL;
}

// Goes from the date to the period's identifier and from there through the pool, so two dates in
// one period lead to the same identifier.
Ref<IPeriodElement> TKv13AccountBookElement::GetPeriodElementOfDate(TDateTime Date) {
    return GetPeriodElement(GetPeriodIIDOfDate(Date));
}

TGUID TKv13AccountBookElement::GetCurrentPeriodIID() {
    return FSqlDataConn ? Query_CurrentPeriodIID(FSqlDataConn.get()) : GUID_NULL;
}

Ref<IPeriodElement> TKv13AccountBookElement::Get_CurrentPeriodElement() {
    const TGUID iid = GetCurrentPeriodIID();
    // GUID_NULL means there is no current period, or no connection, and is stopped here before the
    // pool is asked.
    return iid == GUID_NULL ? Ref<IPeriodElement>() : GetPeriodElement(iid);
}

// ---- base data

Ref<IInterface> TKv13AccountBookElement::FindElement(const TGUID& TypeIID, const TGUID& IID) {
    // Either condition ends the lookup: no identifier, or no pools because nobody is logged in.
    if (IID == GUID_NULL || !BuffPools.StoreRooms) return {};
    // The cheapest source comes first: the pool, then what the type's manager has already loaded,
    // and the converter as the last resort.
    if (Ref<IInterface> pooled = BePools.FindByIID(TypeIID, IID)) return pooled;
    Ref<IFilterAble> manager = Supports<IFilterAble>(QuerySyntaxObject(TypeIID.ToString()));
    // A type whose manager was not registered at login can't be found, and the converter is not
    // tried for it either.
    if (!manager) return {};
    Ref<IInterface> element;
    // Taking the manager's loaded element keeps lists and lookups on one object instead of two
    // copies of the same record.
    manager->FindLoadedByIID(IID, element);
    if (!element) element = TConvertBuilder{this}.ElementByIID(TypeIID, IID);
    // A miss is not remembered, so an element that appears later is found by the next call.
    if (element) BePools.Add(TypeIID, element);
    return element;
}

Ref<IInterface> TKv13AccountBookElement::FindFolder(const TGUID& TypeIID, const TGUID& IID, IInterface* Parent) {
    if (IID == GUID_NULL || !BuffPools.StoreRooms) return {};
    // Parent matters only when the folder is first built; a pooled folder comes back as it is,
    // whatever parent this call names.
    if (Ref<IInterface> pooled = FolderPools.FindByIID(TypeIID, IID)) return pooled;
    Ref<IInterface> folder = TConvertBuilder{this}.FolderByIID(TypeIID, IID, Parent);
    if (folder) FolderPools.Add(TypeIID, folder);
    return folder;
}

template <class I>
Ref<I> TKv13AccountBookElement::FindFlatElement(IBuffPool* Pool, const TGUID& PathIID, const TGUID& IID) {
    // The pool pointer is null while nobody is logged in, which ends the lookup before any manager
    // is asked.
    if (!Pool || IID == GUID_NULL) return {};
    if (Ref<I> pooled = Supports<I>(Pool->FindByIID(IID))) return pooled;
    Ref<I> element;
    if (Ref<IFilterAble> manager = Supports<IFilterAble>(QuerySyntaxObject(PathIID.ToString()))) {
        Ref<IInterface> loaded;
        manager->FindLoadedByIID(IID, loaded);
        // If the loaded object does not support the wanted interface, the element stays empty and
        // the kind's own loader is tried next.
        element = Supports<I>(loaded);
    }
    if (!element) {
        const TKvBookKind* kind = KvBookKind(PathIID);
        // Unlike FindElement, a missing manager does not end the search: the loader in the book
        // kind can still supply the element.
        if (kind && kind->ElementByIID) element = Supports<I>(kind->ElementByIID(this, IID));
    }
    // This is reached only when the pool had no usable entry, so an element found there is not
    // added a second time.
    if (element) Pool->Get_Elements()->Add(element);
    return element;
}

Ref<IWareElement> TKv13AccountBookElement::GetWareElement(const TGUID& IID) {
    return Supports<IWareElement>(FindElement(KvWareTypeIID, IID));
}

Ref<ICustElement> TKv13AccountBookElement::GetCustElement(const TGUID& IID) {
    return Supports<ICustElement>(FindElement(KvCustTypeIID, IID));
}

Ref<IProviderElement> TKv13AccountBookElement::GetProviderElement(const TGUID& IID) {
    return Supports<IProviderElement>(FindElement(KvProviderTypeIID, IID));
}

Ref<ILinkManElement> TKv13AccountBookElement::GetLinkManElement(const TGUID& IID) {
    return Supports<ILinkManElement>(FindElement(KvLinkManTypeIID, IID));
}

// The same lookup as GetLinkManElement, for callers that work with plain interfaces.
Ref<IInterface> TKv13AccountBookElement::QueryLinkManElement(const TGUID& IID) {
    return GetLinkManElement(IID);
}

Ref<IStoreRoomElement> TKv13AccountBookElement::GetStoreRoomElement(const TGUID& IID) {
    // Store rooms have a pool of their own in BuffPools, not a place in BePools, hence the flat
    // lookup.
    return FindFlatElement<IStoreRoomElement>(BuffPools.StoreRooms.get(), KvStoreRoomsIID, IID);
}

Ref<ICapitalAccountElement> TKv13AccountBookElement::GetCapitalAccountElement(const TGUID& IID) {
    return FindFlatElement<ICapitalAccountElement>(BuffPools.CapitalAccounts.get(), KvCapitalAccountsIID, IID);
}

Ref<IOrganElement> TKv13AccountBookElement::GetOrganElement(const TGUID& IID, int OrganType) {
    // The counterpart's type selects the lookup: 0 a customer, 2 a provider, 4 a store room. Any
    // other number gives an empty reference.
    switch (OrganType) {
    case 0: return Supports<IOrganElement>(GetCustElement(IID));
    case 2: return Supports<IOrganElement>(GetProviderElement(IID));
    case 4: return Supports<IOrganElement>(GetStoreRoomElement(IID));
    default: return {};
    }
}

Ref<ILinkManFolder> TKv13AccountBookElement::Get_LinkManFolder(const TGUID& IID, IInterface* Parent) {
    return Supports<ILinkManFolder>(FindFolder(KvLinkManTypeIID, IID, Parent));
}

Ref<IWareFolder> TKv13AccountBookElement::Get_WareFolder(const TGUID& IID, IInterface* Parent) {
    return Supports<IWareFolder>(FindFolder(KvWareTypeIID, IID, Parent));
}

Ref<ICustFolder> TKv13AccountBookElement::Get_CustFolder(const TGUID& IID, IInterface* Parent) {
    return Supports<ICustFolder>(FindFolder(KvCustTypeIID, IID, Parent));
}

Ref<IProviderFolder> TKv13AccountBookElement::Get_ProviderFolder(const TGUID& IID, IInterface* Parent) {
    return Supports<IProviderFolder>(FindFolder(KvProviderTypeIID, IID, Parent));
}

Ref<IInterface> TKv13AccountBookElement::Get_BaseFolder(const TGUID& TypeIID, const TGUID& FolderIID,
                                                        IInterface* Parent) {
    // Only these three types have folders here. Link man folders are reached through
    // Get_LinkManFolder, so asking for their type gives an empty reference.
    if (TypeIID == KvProviderTypeIID) return Get_ProviderFolder(FolderIID, Parent);
    if (TypeIID == KvCustTypeIID) return Get_CustFolder(FolderIID, Parent);
    if (TypeIID == KvWareTypeIID) return Get_WareFolder(FolderIID, Parent);
    return {};
}

Ref<IWareElement> TKv13AccountBookElement::GetWareBySN(const QString& Text) {
    if (!FSqlDataConn) return {};
    // StrToSql of the connection's own SQL maker writes the text as a literal in the form that
    // database expects.
    const QString where = TVelmSqlMaker::WhereSql(u"SerialCode"_qs, FSqlDataConn->Get_SqlMaker()->StrToSql(Text));
    // The query fetches the identifier alone; the element then comes through FindElement, so a
    // ware that is already cached is not built again.
    return GetWareElement(QueryGUID(TVelmSqlMaker::SelectValueSql(u"IID"_qs, u"EWare"_qs, where)));
}

Ref<IWareElement> TKv13AccountBookElement::GetWareByBarCode(const QString& Text) {
    if (!FSqlDataConn) return {};
    return GetWareElement(
        QueryGUID(Format(u"select IID From EWare where BarCode=%0:s;"_qs, {FSqlDataConn->Get_SqlMaker()->StrToSql(Text)})));
}

TGUID TKv13AccountBookElement::GetDefaultProviderIID() {
    if (!FSqlDataConn) return GUID_NULL;
    TSqlVar count{FSqlDataConn, u"Select Count(1) From EProvider;"_qs};
    const int n = count.Query_IntValue(0);
    if (n < 1) return GUID_NULL;
    // A single provider is the default whatever its Frequency. With several, say 3, only one with
    // Frequency 1000 qualifies, and Top 1 takes one row if more of them do.
    return QueryGUID(n == 1 ? u"select Top 1 IID From EProvider"_qs
                            : u"select Top 1 IID From EProvider where Frequency=1000"_qs);
}

Ref<IProviderElement> TKv13AccountBookElement::Get_DefaultProvider() {
    return GetProviderElement(GetDefaultProviderIID());
}

Ref<IMyCompanyElement> TKv13AccountBookElement::Get_MyCompanyElement() {
    return Supports<IMyCompanyElement>(Get_MyCompany());
}

// ---- store rooms

Ref<ICollection> TKv13AccountBookElement::StoreRoomCollection() {
    Ref<IInterface> top = QuerySyntaxObject(KvStoreRoomsIID.ToString());
    if (!top) return {};
    // Synchronised before it is handed out, so that both Get_StoreRooms and Init_ElementCombo work
    // on the refreshed collection.
    SynchronizeElement(top.get(), nullptr);
    return Supports<ICollection>(top);
}

Ref<IInterfaceList> TKv13AccountBookElement::Get_StoreRooms() {
    Ref<ICollection> rooms = StoreRoomCollection();
    // An empty reference means the store room manager is not available; an empty list means it is
    // there but has no enabled room.
    if (!rooms) return {};
    Ref<IInterfaceList> result = MakeRef<TInterfaceList>();
    Ref<IInterfaceList> elements = rooms->Get_Elements();
    // The list pointer is tested in the loop condition, so a collection without a list gives an
    // empty result.
    for (int i = 0; elements && i < elements->Count(); ++i)
        if (Ref<IStoreRoomElement> room = Supports<IStoreRoomElement>(elements->Get(i)); room && room->IsEnabled())
            result->Add(room);
    return result;
}

void TKv13AccountBookElement::Init_ElementCombo(QComboBox* Combo, TGUID& StoreRoomIID) {
    Ref<ICollection> rooms = StoreRoomCollection();
    // StoreRoomIID stays unchanged when there is nothing to fill or no combo to fill it into.
    if (!rooms || !Combo) return;
    TStringObjects strings;
    FillStringsWithElements(rooms.get(), strings);
    // Old items go first, so the combo can be filled again without showing rooms twice.
    Combo->clear();
    for (const TStringObject& s : strings)
        Combo->addItem(s.Text, QVariant::fromValue(s.Object));
    Ref<IInterfaceList> elements = rooms->Get_Elements();
    // The place in the collection is used as the place in the combo, so both must be filled from
    // the same collection in the same order.
    const int index = IndexOfIID(StoreRoomIID, elements.get());
    // An identifier that is not among the rooms is replaced by the first room's, so that the
    // caller's variable agrees with the item selected below. With no rooms it is left alone.
    if (index < 0 && elements && elements->Count() > 0)
        if (Ref<IUniqueObject> first = Supports<IUniqueObject>(elements->Get(0))) StoreRoomIID = first->IID();
    Combo->setCurrentIndex(index < 0 ? 0 : index);
}

// ---- ware lines

Ref<IInterface> TKv13AccountBookElement::NewWareRowset(const QString& Xml, const TGUID& Kind) {
    // The kv:: prefix is needed: inside the class, the plain name means this method and hides the
    // function that builds the set.
    const Ref<TWareRowset> set = kv::NewWareRowset(this, Xml, Kind);
    return Ref<IInterface>(static_cast<IWareSet*>(set.get()));
}

Ref<IInterface> TKv13AccountBookElement::NewWareCellset(const QString& Xml, const TGUID& Kind, const TGUID& PeriodIID) {
    const Ref<TWareCellset> set = kv::NewWareCellset(this, Xml, Kind, PeriodIID);
    return Ref<IInterface>(static_cast<IWareSet*>(set.get()));
}

Ref<IInterfaceList> TKv13AccountBookElement::NewCommWareset(const QString& Xml) {
    return kv::NewCommWareset(this, Xml);
}

Currency TKv13AccountBookElement::Get_WareSetTotal(const QString& Xml, const TGUID& PeriodIID) {
    // The lines are built as a full cellset for the given period, because the amounts added up
    // below are the period's prices.
    Ref<IWareSet> set = Supports<IWareSet>(NewWareCellset(Xml, GUID_NULL, PeriodIID));
    Currency total;
    // If the XML gives no ware set, the list stays empty, the loop does not run and the total
    // keeps its starting value.
    Ref<IInterfaceList> rows = set ? set->Get_Elements() : Ref<IInterfaceList>();
    for (int i = 0; rows && i < rows->Count(); ++i)
        if (Ref<IWareRow> row = Supports<IWareRow>(rows->Get(i))) total = total + row->Get_PeriodPriceAmount();
    // Rows that are not ware rows are passed over. Two rows with amounts of 120 and 30.5 give
    // 150.5.
    return total;
}

// ---- vouchers

Ref<IInterface> TKv13AccountBookElement::GetVoucherElement(const TGUID& VTypeIID, const TGUID& VIID) {
    if (Ref<IVoucherConvert> convert = TConvertBuilder{this}.VoucherConvertByType(VTypeIID))
        return convert->QueryVoucher(VIID);
    // The base is asked only for a type without a converter; when there is one, its answer is
    // final, even an empty one.
    return TOvAccountBookElement::GetVoucherElement(VTypeIID, VIID);
}

// ---- month-closing facts

TKvFunc TKv13AccountBookElement::Func() {
    // Each call makes a small helper that holds a reference to this book; the month-closing
    // queries below pass through it.
    return TKvFunc{Ref<ISqlAccountBookElement>(this)};
}

int TKv13AccountBookElement::Query_PeriodCount() {
    return Func().Query_PeriodCount();
}

TDateTime TKv13AccountBookElement::Query_LastSettledYM() {
    return Func().Query_LastSettledYM();
}

TDateTime TKv13AccountBookElement::Query_FirstOutStoreDate() {
    return Func().Query_FirstOutStoreDate();
}

TDateTime TKv13AccountBookElement::Query_FirstInStoreDate() {
    return Func().Query_FirstInStoreDate();
}

int TKv13AccountBookElement::Query_UnsettledOutStoreCount(TDateTime From) {
    // Without a connection the count is 0, the same answer as when nothing is unsettled.
    return FSqlDataConn ? Func().Query_UnsettledOutStoreCount(From) : 0;
}

bool TKv13AccountBookElement::Query_LastPeriodStock(Currency& DepotAmount, Currency& OutStoreCost) {
    Ref<IPeriodElement> period = Get_CurrentPeriodElement();
    // Both outputs are left untouched when the result is false, so the caller must test it before
    // using them.
    if (!period || !FSqlDataConn) return false;
    // The stock amount is read from the period element, while the cost of the goods sent out is
    // queried for that same period.
    DepotAmount = period->Get_DepotAmount();
    OutStoreCost = Func().Query_PeriodOutStoreCost(period.get());
    return true;
}

Ref<IInterface> TKv13AccountBookElement::Build_YearPeriodList(int Year) {
    const auto& slot = KvAccountBookSlots().NewYearPeriodList;
    // The list is built by whoever filled the slot; with the slot empty the caller gets an empty
    // reference and must allow for it.
    return slot ? slot(this, Year) : Ref<IInterface>();
}

Ref<IInterface> TKv13AccountBookElement::Build_NegativeWare() {
    const auto& slot = KvAccountBookSlots().NewNegativeWareList;
    return slot ? slot(this) : Ref<IInterface>();
}

// ---- start-up

void RegisterKvAccountBook() {
    // Has to run before the first book is opened, since the driver makes its books through this
    // slot. Every call of the function creates a new book element.
    KvUncDriverSlots().NewAccountBookElement = [] {
        return Ref<ISqlAccountBookElement>(MakeRef<TKv13AccountBookElement>());
    };
    // Supplies the syntax manager with which Init_TopElements registers the managers.
    AccountBookSlots().NewSyntaxManage = NewSynaxManage;
}

} // namespace kv
