// The product's open account book: at login it registers the top element of every kind in a
// fixed order, writes the login log, makes the task bars and starts the reminders; it answers
// the lookups of every element kind by GUID through the kinds' managers with caches that live
// from login to logout, the finance periods, the ware lines read from their XML text, the
// store rooms, and the smart search of the task panel.
#pragma once

#include "accountbook/Orvane.AccountBook.Sql.h"
#include "core/uCommClass.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "product/Kv.Func.h"
#include "product/Kv.IdlNotic.h"

#include <QList>

namespace kv {

// The top elements of a login in the order of their registration; each one's IID is its path.
extern const QList<TGUID> KvTopElementIIDs;
// The reports item: the receivable and payable manager is registered only for a user who holds
// its "应收报表" or "应付报表".
inline constexpr TGUID KvRptAuthorityIID = TGUID::FromLiteral("{E99F5B0C-5219-4D30-900F-4E011A0509C9}");

// The captions of the smart-search kinds by index; "-" for the separators 2 and 4.
extern const QStringList KvAptitudeCaptions;

// States as the company layer. The pools exist only while a user is logged in; every lookup
// answers null before login and after logout.
// Invariants:
//  1. An element, folder or period found once in a login is the very object that every later
//     lookup of its GUID answers until logout, also when its row changes or goes.
//  2. A lookup that finds nothing adds nothing, so a later one tries again; GUID_NULL never
//     reaches the database.
//  3. A kind whose manager is not registered (or withdrawn for lack of rights) finds nothing
//     of its elements, whatever rows there are.
class TKv13AccountBookElement : public TOvAccountBookElement,
                                public virtual IKvAccountBookElement,
                                public virtual IKvIdleNoticeBook {
public:
    struct TBuffPools {
        Ref<IBuffPool> StoreRooms;
        Ref<IBuffPool> AccountHeading;
        Ref<IBuffPool> CapitalAccounts;
        Ref<IBuffPool> FinancePeriods;
    };

    // IContextMenuAble: "设置为默认帐套(&D)...", a separator, then "下载至本地(&L)..." when the
    // book's connection downloads the whole book (a hosted book), else "帐套重建(&R)...".
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;
    // The download wizard, then the hosted book into the file it names (Kv.AccountBook.Tools).
    void DownloadToLocal(QObject* Sender);
    // The rebuild wizard, then a new book from this local one (Kv.AccountBook.Tools).
    void RebuildAccountBook(QObject* Sender);
    // TargetFile made from a copy of SourceFile emptied of all but the Keep bits' base data:
    // S_OK; 1 when the copy does not open; E_FAIL when the copy, its clearing or the final
    // copy failed. TargetFile is written only whole and never over a file; SourceFile and the
    // temporary copy are left as they were and gone.
    HRESULT BuildRebuiltFile(const QString& SourceFile, const QString& TargetFile, int Keep);

    // IVelmAccountBookElement
    // Kinds 0, 1 and 3 filter the wares, customers or link men through their manager; kind 5
    // searches the vouchers by number. Null for other kinds and a missing manager.
    Ref<IInterface> AptitudeSearch(const QString& Text, IProgressTaskCallback* PtaskCB) override;
    QString Get_AptitudeCaption() override;
    // The six search-kind items, the chosen one checked; a click chooses its kind and then
    // calls OnClick. 0.
    HRESULT Get_AptitudeMenuItems(QList<QAction*>& Items, const TMenuClickEvent& OnClick) override;
    HRESULT Get_AuthorityElements(TAuthorityElements& Items) override;
    Ref<IElement> CreateMyCompany() override;
    // The inherited login, then the pools and the month-closing and negative-stock reminders.
    void Login(IAccountElement* Account, IInterface* Window) override;
    // The inherited logout, then the pools and caches emptied and the noticed wares forgotten.
    void Logout() override;

    // ISqlAccountBookElement: the folders of providers, customers and wares; null otherwise.
    Ref<IInterface> Get_BaseFolder(const TGUID& TypeIID, const TGUID& FolderIID, IInterface* Parent) override;

    // IOVAccountBookElement
    Ref<IInterface> QueryLinkManElement(const TGUID& IID) override;
    // Through the type's voucher convert when its kind is registered, else by path.
    Ref<IInterface> GetVoucherElement(const TGUID& VTypeIID, const TGUID& VIID) override;

    // IKvAccountBookElement
    Ref<IPeriodElement> GetPeriodElement(const TGUID& PeriodIID) override;
    Ref<IPeriodElement> GetPeriodElementOfDate(TDateTime Date) override;
    Ref<IPeriodElement> Get_CurrentPeriodElement() override;
    Ref<IReplyLogItems> QueryReqReplyLogs(IInterface* Element) override { return GetReqReplyLogs(Element); }
    Ref<IInterface> NewWareRowset(const QString& Xml, const TGUID& Kind) override;
    Ref<IInterfaceList> NewCommWareset(const QString& Xml) override;
    Ref<IInterface> NewWareCellset(const QString& Xml, const TGUID& Kind, const TGUID& PeriodIID) override;
    Currency Get_WareSetTotal(const QString& Xml, const TGUID& PeriodIID) override;
    Ref<IProviderElement> Get_DefaultProvider() override;
    Ref<IProviderElement> GetProviderElement(const TGUID& IID) override;
    Ref<IStoreRoomElement> GetStoreRoomElement(const TGUID& IID) override;
    Ref<ICustElement> GetCustElement(const TGUID& IID) override;
    Ref<ILinkManElement> GetLinkManElement(const TGUID& IID) override;
    Ref<ICapitalAccountElement> GetCapitalAccountElement(const TGUID& IID) override;
    Ref<ILinkManFolder> Get_LinkManFolder(const TGUID& IID, IInterface* Parent) override;
    Ref<IWareFolder> Get_WareFolder(const TGUID& IID, IInterface* Parent) override;
    Ref<ICustFolder> Get_CustFolder(const TGUID& IID, IInterface* Parent) override;
    Ref<IProviderFolder> Get_ProviderFolder(const TGUID& IID, IInterface* Parent) override;
    Ref<IWareElement> GetWareElement(const TGUID& IID) override;
    void ForgetElement(const TGUID& IID) override { BePools.Remove(IID); }
    Ref<IOrganElement> GetOrganElement(const TGUID& IID, int OrganType) override;
    Ref<IWareElement> GetWareBySN(const QString& Text) override;
    Ref<IWareElement> GetWareByBarCode(const QString& Text) override;
    // Each item carries its store room as user data (a Ref<IInterface>, core/uUIdef.h).
    void Init_ElementCombo(QComboBox* Combo, TGUID& StoreRoomIID) override;
    Ref<IMyCompanyElement> Get_MyCompanyElement() override;
    Ref<IInterfaceList> Get_StoreRooms() override;

    // IKvIdleNoticeBook: the month-closing facts read from the book; the lists from their
    // slots (null without one).
    int Query_PeriodCount() override;
    TDateTime Query_LastSettledYM() override;
    TDateTime Query_FirstOutStoreDate() override;
    TDateTime Query_FirstInStoreDate() override;
    int Query_UnsettledOutStoreCount(TDateTime From) override;
    bool Query_LastPeriodStock(Currency& DepotAmount, Currency& OutStoreCost) override;
    Ref<IInterface> Build_YearPeriodList(int Year) override;
    Ref<IInterface> Build_NegativeWare() override;

    // The period settled for the month that holds the date; GUID_NULL when none.
    TGUID GetPeriodIIDOfDate(TDateTime Date);
    // The period settled last; GUID_NULL when none.
    TGUID GetCurrentPeriodIID();
    // The only provider, or of several the one marked by the frequency 1000; GUID_NULL when
    // there is none.
    TGUID GetDefaultProviderIID();
    int AptitudeIndex() const { return FAptitudeIndex; }

protected:
    // The product's top elements, in their fixed order, for the kinds that are registered.
    void Init_TopElements(IAccountElement* Account, ISyntaxManage* SyntaxManage) override;
    // The bar list made by its slot for the window; 0.
    HRESULT Init_BarList(IInterface* Window, IAccountElement* Account) override;
    Ref<IDataBaseModel> CreateDataBaseModel() override;
    Ref<IAccountElement> CreateAccountElement(const TGUID& UserIID) override;

private:
    // Base-data element of a kind: cached, else loaded by its manager, else read.
    Ref<IInterface> FindElement(const TGUID& TypeIID, const TGUID& IID);
    Ref<IInterface> FindFolder(const TGUID& TypeIID, const TGUID& IID, IInterface* Parent);
    // A store room or capital account: pooled, else loaded by the manager at the path, else
    // read; only objects that answer the interface of the kind.
    template <class I> Ref<I> FindFlatElement(IBuffPool* Pool, const TGUID& PathIID, const TGUID& IID);
    // The store rooms' top element brought up to date, as a collection; null when missing.
    Ref<ICollection> StoreRoomCollection();
    // The month-closing queries over this book.
    TKvFunc Func();
    TGUID QueryGUID(const QString& Sql);

    int FAptitudeIndex = 0;
    TMenuClickEvent FOnAptitudeMenuItemClicked;
    TBuffPools BuffPools;
    TVectorPool FolderPools;
    TVectorPool BePools;
    // The company made while the top elements are registered, handed to the login.
    Ref<IElement> FPendingCompany;
};

// Makes the product's account book what the driver creates, with a path resolver of its own at
// every login.
void RegisterKvAccountBook();

} // namespace kv
