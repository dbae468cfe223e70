// The product's account book on a real book file, logged in through the program's driver: the
// top elements of every registered kind resolve by path, a user without a right loses the
// guarded ones, lookups answer the same object until the next login and nothing for a kind
// without manager, the default provider, the settled periods, the store-room combo, the
// base-data kinds of the program, ware lines by kind, the search kinds, and wares found through
// the registered ware manager, and the stock and period lists showing a ware as stored after its
// row changed or went.
#include "workspace/Kv.AccountBook.h"

#include "accountbook/tests/TestRights.h"
#include "basedata/B.Partner.def.h"
#include "core/SysUtils.h"
#include "core/uUIdef.h"
#include "core/velm.HoldMenu.h"
#include "elements/Sql.DbAtomBeElement.h"
#include "elements/Sql.OLE.h"
#include "elements/Velm.Cellset.def.h"
#include "elements/Velm.CellsetClipboard.h"
#include "elements/tests/TestCellset.h"
#include "elements/tests/TestVoucher.h"
#include "product/B.Ware.NoticeList.h"
#include "product/Kv.AdvWareRow.h"
#include "product/Kv.WareCellset.h"
#include "product/Kv.WareSet.h"
#include "product/tests/TestWares.h"
#include "reports/Kv.Event.h"
#include "reports/Kv.FinancePeriod.h"
#include "reports/Kv.Rpt.Builder.h"
#include "reports/Period.YMList.h"
#include "reports/Rpt.Storeage.h"
#include "vouchers/Vr.InStoreRoom.h"
#include "vouchers/Vr.OutStoreRoom.h"
#include "workspace/tests/TestProduct.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace kv;
using namespace kv::test;

namespace {

// A manager of a kind: known by its IID, holding elements it has "read" and listing them.
class TFakeManager : public TLifeObject,
                     public virtual IUniqueObject,
                     public virtual IFilterAble,
                     public virtual ICollection {
public:
    explicit TFakeManager(const TGUID& IID) : FIID(IID) {}
    TGUID IID() override { return FIID; }
    QString Caption() override { return FIID.ToString(); }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    Ref<IInterfaceList> Get_Elements() override { return Loaded; }
    HRESULT FilterByText(const QString& Text, IProgressTaskCallback*, Ref<IInterfaceList>& List) override {
        List = MakeRef<TInterfaceList>();
        for (int i = 0; i < Loaded->Count(); ++i)
            if (Supports<IElement>(Loaded->Get(i))->Caption().contains(Text)) List->Add(Loaded->Get(i));
        return 0;
    }
    HRESULT FilterByValue(const Variant&, IProgressTaskCallback*, Ref<IInterfaceList>& List) override {
        List = MakeRef<TInterfaceList>();
        return 0;
    }
    HRESULT FindByIID(const TGUID& IID, IProgressTaskCallback*, Ref<IInterface>& Element) override {
        return FindLoadedByIID(IID, Element);
    }
    HRESULT FindLoadedByIID(const TGUID& IID, Ref<IInterface>& Element) override {
        const int i = IndexOfIID(IID, Loaded.get());
        Element = i < 0 ? Ref<IInterface>() : Loaded->Get(i);
        return 0;
    }

    TGUID FIID;
    Ref<IInterfaceList> Loaded = MakeRef<TInterfaceList>();
};

// An element with a GUID of its own.
class TNamed : public TLifeObject, public virtual IElement {
public:
    explicit TNamed(QString Name) : FCaption(std::move(Name)) {}
    TGUID IID() override { return FIID; }
    QString Caption() override { return FCaption; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    TGUID FIID = CreateRandomGUID();
    QString FCaption;
};

class TFakeProvider : public TNamed, public virtual IProviderElement, public virtual IOrganElement {
public:
    using TNamed::TNamed;
};

class TFakeLinkMan : public TNamed, public virtual ILinkManElement {
public:
    using TNamed::TNamed;
};

class TFakeStoreRoom : public TNamed, public virtual IStoreRoomElement, public virtual IOrganElement {
public:
    TFakeStoreRoom(const QString& Name, bool Enabled) : TNamed(Name), Enabled(Enabled) {}
    bool IsEnabled() override { return Enabled; }
    bool Enabled;
};

class TFakeWareFolder : public TNamed, public virtual IWareFolder {
public:
    using TNamed::TNamed;
    IInterface* Parent = nullptr;
};

// Chooses a smart-search kind as the user does, by its menu item.
void ChooseKind(TKv13AccountBookElement* Book, int Index, const TMenuClickEvent& OnClick = {}) {
    QList<QAction*> items;
    ASSERT_EQ(Book->Get_AptitudeMenuItems(items, OnClick), S_OK);
    items[Index]->trigger();
    qDeleteAll(items);
}

// The program with a manager registered for every top element and readers of wares and
// providers that count their reads; the administrator logged in through the driver.
struct TBookScope : TProductScope {
    std::map<TGUID, Ref<TFakeManager>> Managers; // of the current login
    int WareReads = 0;
    Ref<TKv13AccountBookElement> Book;
    Ref<IAccountElement> Admin;

    TBookScope() {
        for (const TGUID& iid : KvTopElementIIDs)
            if (iid != KvMyCompanyIID)
                KvAccountBookSlots().Kinds[iid].NewManager = [this, iid](IKvAccountBookElement*) {
                    Managers[iid] = MakeRef<TFakeManager>(iid);
                    return Ref<IInterface>(static_cast<IFilterAble*>(Managers[iid].get()));
                };
        KvAccountBookSlots().NewMyCompany = [](IKvAccountBookElement*) {
            Ref<TNamed> company = MakeRef<TNamed>(u"本公司"_qs);
            company->FIID = KvMyCompanyIID;
            return Ref<IElement>(company);
        };
        KvAccountBookSlots().Kinds[KvWareTypeIID].ElementByIID = [this](IKvAccountBookElement*, const TGUID& IID) {
            ++WareReads;
            if (!Book->Get_SqlDataConn()) return Ref<IInterface>();
            Ref<TFakeWare> ware = MakeRef<TFakeWare>();
            ware->FIID = IID;
            return IID == MissingWare ? Ref<IInterface>() : Ref<IInterface>(ware);
        };
        KvAccountBookSlots().Kinds[KvProviderTypeIID].ElementByIID = [](IKvAccountBookElement*, const TGUID& IID) {
            Ref<TFakeProvider> provider = MakeRef<TFakeProvider>(u"供货商"_qs);
            provider->FIID = IID;
            return Ref<IInterface>(static_cast<IProviderElement*>(provider.get()));
        };
        KvAccountBookSlots().FinancePeriodByIID = [](IKvAccountBookElement*, const TGUID& IID) {
            return Ref<IPeriodElement>(MakeRef<TFakePeriod>(IID));
        };

        TScriptedUIService ui;
        TypePassword(ui, QString());
        QString reason;
        Ref<IAccountBookInfoElement> info = Driver()->OpenUNC(u"JET4:"_qs + BookFile, nullptr, reason);
        Ref<ISqlAccountBookElement> book;
        QString user;
        Driver()->Login(info, book, Admin, user);
        Book = Ref<TKv13AccountBookElement>(dynamic_cast<TKv13AccountBookElement*>(book.get()));
        Book->Login(Admin.get(), nullptr);
    }
    ~TBookScope() {
        if (Book) Book->Logout();
    }

    void Exec(const QString& Sql) { ASSERT_EQ(Book->Get_SqlDataConn()->ExecuteBatchSql(Sql), S_OK) << Sql.toStdString(); }
    QString G(const TGUID& IID) { return Book->Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(IID); }
    QString D(TDateTime T) { return Book->Get_SqlDataConn()->Get_SqlMaker()->DateTimeToSql(T); }

    TGUID MissingWare = CreateRandomGUID();
};

// The product's account book of a new book file with the administrator logged in through the
// program's driver, every kind registered as the program registers it.
struct TProgramBook : TProductScope {
    Ref<IAccountBookInfoElement> Info;
    Ref<TKv13AccountBookElement> Book;
    Ref<ISqlDataConn> Conn;

    TProgramBook() {
        TScriptedUIService ui;
        TypePassword(ui, QString());
        QString reason;
        Info = Driver()->OpenUNC(u"JET4:"_qs + BookFile, nullptr, reason);
        Ref<ISqlAccountBookElement> opened;
        Ref<IAccountElement> admin;
        QString user;
        Driver()->Login(Info, opened, admin, user);
        Book = Ref<TKv13AccountBookElement>(dynamic_cast<TKv13AccountBookElement*>(opened.get()));
        if (!Book) return;
        Book->Login(admin.get(), nullptr);
        Conn = Book->Get_SqlDataConn();
    }
    ~TProgramBook() {
        if (Book) Book->Logout();
    }
    QString G(const TGUID& IID) { return Conn->Get_SqlMaker()->GUIDToSql(IID); }
    void Exec(const QString& Sql) { ASSERT_EQ(Conn->ExecuteBatchSql(Sql), S_OK) << Sql.toStdString(); }
    // A receipt of 5 pieces at 2 of the ware into the built-in store room.
    void StockIn(const TGUID& Ware) {
        Exec(Format(u"insert into RWareIn(IID,WareIID,Amount,PerPrice,StoreRoomIID,VrDate,VTypeIID) values "
                    u"(%s,%s,5,2,%s,'2015-06-01 10:00:00','{C6C32A03-EA36-4382-A774-CB1975CA4CED}');"_qs,
                    {G(CreateRandomGUID()), G(Ware), G(BuiltInStoreRoomIID)}));
    }
    // The rows of the list of the catalog, read anew; null when it cannot be had.
    Ref<IInterfaceList> ListAt(const TGUID& Catalog, const TGUID& List) {
        const Ref<IInterface> found = Book->QuerySyntaxObject(Format(u"%s.folders[%s]", {Catalog.ToString(), List.ToString()}));
        const Ref<ISynchronizationAble> sync = Supports<ISynchronizationAble>(found);
        EXPECT_TRUE(sync);
        if (sync) {
            EXPECT_EQ(sync->Synchronization(0, nullptr), 0);
        }
        const Ref<ICollection> list = Supports<ICollection>(found);
        return list ? list->Get_Elements() : Ref<IInterfaceList>();
    }
};

const TGUID StockCatalog = TGUID::FromLiteral("{9DE2F942-884A-4E94-8F48-1894F10FEFBB}");
const TGUID RealtimeStock = TGUID::FromLiteral("{2988930C-BBDE-4B46-B2EB-764F9C512BCA}");

} // namespace

TEST(TKv13AccountBookElement, LogsInThroughTheProgramsDriverWithEveryTopElementInOrder) {
    TBookScope scope;
    ASSERT_TRUE(scope.Book) << "the driver makes the product's account book";
    EXPECT_EQ(scope.Admin->Get_UserName(), u"Administrator"_qs);

    Ref<IInterfaceList> tops = scope.Book->Get_TopSyntaxObjects();
    ASSERT_EQ(tops->Count(), KvTopElementIIDs.size());
    for (int i = 0; i < tops->Count(); ++i) {
        SCOPED_TRACE(KvTopElementIIDs[i].ToString().toStdString());
        EXPECT_EQ(Supports<IUniqueObject>(tops->Get(i))->IID(), KvTopElementIIDs[i]);
        Ref<IInterface> byPath = scope.Book->QuerySyntaxObject(KvTopElementIIDs[i].ToString());
        EXPECT_TRUE(byPath && SameUniqueObject(byPath.get(), tops->Get(i).get()));
    }
    // The company at its path is the login's company element.
    EXPECT_EQ(scope.Book->QuerySyntaxObject(KvMyCompanyIID.ToString()).get(),
              static_cast<IInterface*>(scope.Book->Get_MyCompany().get()));

    // The login's bar list comes from its slot; logout disconnects it, forgets the noticed
    // wares and lets the clipboard go of copied rows.
    scope.Book->Logout();
    Ref<TFakeBarList> bars = MakeRef<TFakeBarList>();
    KvAccountBookSlots().NewBarList = [bars](IKvAccountBookElement*, IInterface*) { return Ref<IInterface>(bars); };
    scope.Book->Login(scope.Admin.get(), nullptr);
    EXPECT_EQ(scope.Book->Get_BarList().get(), static_cast<IInterface*>(bars.get()));
    TNoticeList::Add(MakeRef<TFakeWare>());

    // One login row, the reminders queued after the login's own jobs; logout ends both.
    Variant rows;
    scope.Book->Get_SqlDataConn()->ExecuteOneValueSql(
        u"select count(*) from LLoginLog where IID="_qs + scope.G(scope.Book->Get_LogIID()), rows);
    EXPECT_EQ(rows.ToInt(), 1);
    auto* program = dynamic_cast<TVelmoraProgam*>(GetProgram());
    const auto queue = program->IdleScheduler()->Queue();
    ASSERT_GE(queue.size(), 2);
    EXPECT_TRUE(dynamic_cast<TIdleKvHelp*>(queue[queue.size() - 2].get()));
    EXPECT_TRUE(dynamic_cast<TIdleWareHelp*>(queue.last().get()));
    // Copied rows hold their book: the logout leaves only their texts on the clipboard.
    const Ref<TCellList> copied = MakeCellList({{u"默认库房"_qs}});
    SetClipboardCellset(static_cast<IViewElement*>(copied.get()));
    scope.Book->Logout();
    EXPECT_FALSE(InterfaceListOf(QGuiApplication::clipboard()->mimeData()));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(u"默认库房"_qs));
    EXPECT_TRUE(program->IdleScheduler()->Queue().isEmpty());
    EXPECT_FALSE(scope.Book->QuerySyntaxObject(KvWareTypeIID.ToString()));
    EXPECT_EQ(bars->Disconnects, 1);
    EXPECT_FALSE(TNoticeList::TakeNext());
    scope.Book.reset();
}

TEST(TKv13AccountBookElement, AUserWithoutARightLosesTheGuardedTopElements) {
    TBookScope scope;
    scope.Book->Logout();
    Ref<TFakeAccount> clerk = MakeRef<TFakeAccount>(u"张三"_qs, QString());
    clerk->UserIID = CreateRandomGUID();
    scope.Book->Login(clerk.get(), nullptr);

    const struct {
        const char* Path;
        bool Reachable;
    } cases[] = {
        {"{406664D3-0A68-4747-8341-D719F84F29E9}", true},  // wares: always used
        {"{081F642D-04CA-4E88-B823-EB12575174E5}", true},  // customers
        {"{21FAD026-D034-4604-A3A7-E3E6001BAD34}", true},  // providers
        {"{382CCAA6-D4A1-46B7-8D37-7CB68F07860D}", true},  // store rooms
        {"{5F174869-4891-48DE-BFF9-D505D6EC8EF7}", true},  // capital accounts
        {"{44C7E98F-D097-4E9C-9867-E3E38FD59CE0}", true},  // the company
        {"{A9591F87-BA0C-4079-8BF7-F3AA60981B84}", true},  // the navigator root: no rights item
        {"{D4D86409-889D-4272-AB7D-59ADDC6DF5D9}", false}, // link men
        {"{913857D6-C1DF-48CF-B657-28C5D2852135}", false}, // receivables: never registered
        {"{C172A9BC-9B4C-44CE-9423-3C9DCF3B5B5A}", false}, // orders
        {"{9DE2F942-884A-4E94-8F48-1894F10FEFBB}", false}, // stock reports
        {"{FD00657F-ADA2-4C4F-B0F2-7E5BC749AB35}", false}, // user accounts
        {"{458C9069-BF3E-483B-A596-6C7826142D47}", false}, // month settlements
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(bool(scope.Book->QuerySyntaxObject(QString::fromLatin1(c.Path))), c.Reachable);
    }

    // The reports item brings the receivables manager back; a link man is not found while his
    // manager is withdrawn, even when it holds him.
    scope.Book->Logout();
    clerk->Grant(KvRptAuthorityIID, 2);
    scope.Book->Login(clerk.get(), nullptr);
    EXPECT_TRUE(scope.Book->QuerySyntaxObject(KvReceivePayAbleManagerIID.ToString()));
    Ref<TFakeLinkMan> linkMan = MakeRef<TFakeLinkMan>(u"李四"_qs);
    scope.Managers[KvLinkManTypeIID]->Loaded->Add(static_cast<IElement*>(linkMan.get()));
    EXPECT_FALSE(scope.Book->GetLinkManElement(linkMan->IID()));
    ChooseKind(scope.Book.get(), 3);
    EXPECT_FALSE(scope.Book->AptitudeSearch(u"李"_qs, nullptr));
    // The administrator reaches him, by GUID and by search.
    scope.Book->Logout();
    scope.Book->Login(scope.Admin.get(), nullptr);
    scope.Managers[KvLinkManTypeIID]->Loaded->Add(static_cast<IElement*>(linkMan.get()));
    EXPECT_EQ(scope.Book->GetLinkManElement(linkMan->IID()).get(), static_cast<ILinkManElement*>(linkMan.get()));
    const Ref<ICollection> found = Supports<ICollection>(scope.Book->AptitudeSearch(u"李"_qs, nullptr));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Get_Elements()->Count(), 1);
}

TEST(TKv13AccountBookElement, AWareIsTheSameObjectUntilTheNextLogin) {
    TBookScope scope;
    const TGUID iid = CreateRandomGUID();
    Ref<IWareElement> first = scope.Book->GetWareElement(iid);
    ASSERT_TRUE(first);
    EXPECT_EQ(scope.Book->GetWareElement(iid).get(), first.get());
    EXPECT_EQ(scope.WareReads, 1);

    // Nothing found is not kept; GUID_NULL is never read.
    EXPECT_FALSE(scope.Book->GetWareElement(scope.MissingWare));
    EXPECT_FALSE(scope.Book->GetWareElement(scope.MissingWare));
    EXPECT_FALSE(scope.Book->GetWareElement(GUID_NULL));
    EXPECT_EQ(scope.WareReads, 3);

    // A ware the manager has read already is that one.
    Ref<TFakeWare> loaded = MakeRef<TFakeWare>();
    scope.Managers[KvWareTypeIID]->Loaded->Add(static_cast<IWareElement*>(loaded.get()));
    EXPECT_EQ(scope.Book->GetWareElement(loaded->FIID).get(), static_cast<IWareElement*>(loaded.get()));

    scope.Book->Logout();
    EXPECT_FALSE(scope.Book->GetWareElement(iid)) << "no lookups while logged out";
    scope.Book->Login(scope.Admin.get(), nullptr);
    Ref<IWareElement> second = scope.Book->GetWareElement(iid);
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(scope.WareReads, 4);

    // Folders are kept the same way; a kept folder comes back whatever parent is given.
    int folderReads = 0;
    KvAccountBookSlots().Kinds[KvWareTypeIID].FolderByIID = [&folderReads](IKvAccountBookElement*, const TGUID& IID,
                                                                             IInterface* Parent) {
        ++folderReads;
        Ref<TFakeWareFolder> folder = MakeRef<TFakeWareFolder>(u"刹车"_qs);
        folder->FIID = IID;
        folder->Parent = Parent;
        return Ref<IInterface>(static_cast<IWareFolder*>(folder.get()));
    };
    const TGUID folderIID = CreateRandomGUID();
    Ref<TNamed> root = MakeRef<TNamed>(u"配件"_qs);
    Ref<IWareFolder> folder = scope.Book->Get_WareFolder(folderIID, root.get());
    ASSERT_TRUE(folder);
    EXPECT_EQ(dynamic_cast<TFakeWareFolder*>(folder.get())->Parent, static_cast<IInterface*>(root.get()));
    EXPECT_EQ(scope.Book->Get_WareFolder(folderIID, nullptr).get(), folder.get());
    EXPECT_EQ(scope.Book->Get_BaseFolder(KvWareTypeIID, folderIID, nullptr).get(),
              static_cast<IInterface*>(folder.get()));
    EXPECT_FALSE(scope.Book->Get_CustFolder(folderIID, nullptr)) << "another kind";
    EXPECT_EQ(folderReads, 1);

    // Without its manager the kind finds nothing, though its reader would.
    scope.Book->Logout();
    KvAccountBookSlots().Kinds[KvWareTypeIID].NewManager = {};
    scope.Book->Login(scope.Admin.get(), nullptr);
    EXPECT_FALSE(scope.Book->GetWareElement(iid));
    EXPECT_EQ(scope.WareReads, 4);
}

// The lookups keep a ware for the whole login, also after another user deleted it: the post of
// either stock kind asks the table, refuses the line and writes nothing. The program's own
// delete takes the ware out of the lookups at once.
TEST(TKv13AccountBookElement, APostIsRefusedForALinesWareDeletedSinceTheLogin) {
    TLoggedInBook b;
    ASSERT_TRUE(b.Book);
    const TGUID kept = b.AddWare(KvWareTypeIID, u"W1"_qs, u"刹车片"_qs);
    const TGUID room = CreateRandomGUID(), cust = CreateRandomGUID();
    b.Exec(Format(u"insert into EStoreRoom(IID,PathIID,Status,Comments,Internal,Frequency,EstablishTime,ModifiedTime,"
                  u"StoreRoomName,SerialCode) values (%s,%s,0,'',0,0,now(),now(),'一库','');",
                  {b.G(room), b.G(GUID_NULL)}));
    b.Exec(Format(u"insert into ECust(IID,PathIID,Status,SerialCode,CustName,Cust_Type,PriceStyle,PriceRate,"
                  u"InitReceiveAble) values (%s,%s,0,'C1','宏达',1,0,100,0);",
                  {b.G(cust), b.G(KvCustTypeIID)}));
    const TGUID provider = b.AddProvider(u"P1"_qs, u"顺达"_qs);
    const Ref<TBookConn> other = MakeRef<TBookConn>(b.BookFile); // another user's connection
    const TOLE ole{Ref<ISqlAccountBookElement>(b.Book)};
    auto linesXml = [&](const TGUID& Kind, const QList<TGUID>& Wares) {
        const Ref<TWareRowset> set = Ref<TWareRowset>(dynamic_cast<TWareRowset*>(
            Supports<IWareSet>(b.Book->NewWareRowset(QString(), Kind)).get()));
        for (const TGUID& ware : Wares) {
            const Ref<TWareRow> row = set->NewEmptyRow();
            set->Get_Elements()->Add(Ref<IInterface>(static_cast<IWareRow*>(row.get())));
            row->Set_WareElement(b.Book->GetWareElement(ware).get());
            row->Set_Number(Currency(1));
            row->Set_PerPrice(Currency(5));
        }
        return set->XmlText();
    };
    // A draft of the voucher, of the kind's organ already set, with the lines.
    auto saveDraft = [&](auto Voucher, const TGUID& Catalog, const QString& Xml) {
        Voucher->PremDetail.SN = CreateRandomGUID().ToString().mid(1, 8);
        Voucher->SetVrStatus(-1);
        Voucher->Detail.StoreRoomIID = room;
        Voucher->Detail.CatalogIID = Catalog;
        Voucher->Detail.WareSetXML = Xml;
        EXPECT_EQ(Voucher->Synchronization(1, nullptr), S_OK);
        return Voucher->IID();
    };
    auto blank = [&](auto Voucher) {
        Voucher->Set_AccountBook(b.Book.get());
        Voucher->Clear();
        return Voucher;
    };
    struct TKind {
        const char* name;
        QString stockTable;
        TGUID linesKind;
        std::function<TGUID(const QString& Xml)> saveDraft;
        std::function<Ref<TStockVoucherElement>(const TGUID& IID)> read;
    } kinds[] = {
        {"in-store", u"RWareIn"_qs, IInStoreRoomElement::InterfaceIID,
         [&](const QString& Xml) {
             const auto v = blank(MakeRef<TInStoreRoomElement>());
             v->Detail.Provider_IID = provider;
             return saveDraft(v, CatalogCreditPurchaseIID, Xml);
         },
         [&](const TGUID& IID) { return Ref<TStockVoucherElement>(ole.GetElement<TAdVInStoreRoomElement>(IID)); }},
        {"out-store", u"RWareOut"_qs, IOutStoreRoomElement::InterfaceIID,
         [&](const QString& Xml) {
             const auto v = blank(MakeRef<TOutStoreRoomElement>());
             v->Detail.Cust_IID = cust;
             return saveDraft(v, CatalogCreditSaleIID, Xml);
         },
         [&](const TGUID& IID) { return Ref<TStockVoucherElement>(ole.GetElement<TAdVOutStoreRoomElement>(IID)); }},
    };
    for (const TKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const TGUID gone = b.AddWare(KvWareTypeIID, u"G-"_qs + QString::fromLatin1(kind.name), u"机油"_qs);
        const TGUID draft = kind.saveDraft(linesXml(kind.linesKind, {kept, gone}));
        ASSERT_TRUE(b.Book->GetWareElement(gone)); // now kept by the lookups
        ASSERT_EQ(other->ExecuteBatchSql(u"delete from EWare where IID="_qs + b.G(gone) + u";"_qs), S_OK);
        EXPECT_TRUE(b.Book->GetWareElement(gone)) << "the lookups still keep it";

        const Ref<TStockVoucherElement> read = kind.read(draft);
        ASSERT_TRUE(read);
        QString reason;
        EXPECT_FALSE(read->Check_Post(reason));
        EXPECT_EQ(reason, u"第 2 行配件清单无效,无法过账出库"_qs);
        EXPECT_EQ(read->Post(true), E_FAIL);
        EXPECT_EQ(other->Count(kind.stockTable, u"1=1"_qs), 0);
        EXPECT_EQ(other->Count(u"V_InStoreRoom"_qs, u"Status>=0"_qs) + other->Count(u"V_OutStoreRoom"_qs, u"Status>=0"_qs), 0);
    }

    // The program's own delete: the ware is gone from the lookups at once.
    const Ref<TDbAtomBeElement> ware = Ref<TDbAtomBeElement>(dynamic_cast<TDbAtomBeElement*>(b.Book->GetWareElement(kept).get()));
    ASSERT_TRUE(ware);
    ASSERT_EQ(ware->Delete(true), S_OK);
    EXPECT_FALSE(b.Book->GetWareElement(kept));
}

TEST(TKv13AccountBookElement, TheDefaultProviderIsTheOnlyOneOrTheOneMarked1000) {
    TBookScope scope;
    EXPECT_FALSE(scope.Book->Get_DefaultProvider()) << "no provider";
    const TGUID a = CreateRandomGUID(), b = CreateRandomGUID();
    scope.Exec(Format(u"insert into EProvider (IID, Frequency) values (%s, 7);"_qs, {scope.G(a)}));
    Ref<IProviderElement> only = scope.Book->Get_DefaultProvider();
    ASSERT_TRUE(only);
    EXPECT_EQ(only->IID(), a);
    EXPECT_EQ(scope.Book->GetProviderElement(a).get(), only.get());

    scope.Exec(Format(u"insert into EProvider (IID, Frequency) values (%s, 0);"_qs, {scope.G(b)}));
    EXPECT_FALSE(scope.Book->Get_DefaultProvider()) << "several, none marked";
    scope.Exec(Format(u"update EProvider set Frequency=1000 where IID=%s;"_qs, {scope.G(b)}));
    ASSERT_TRUE(scope.Book->Get_DefaultProvider());
    EXPECT_EQ(scope.Book->Get_DefaultProvider()->IID(), b);

    // Organ types: 2 is a provider, 1 and 3 are nothing.
    EXPECT_TRUE(scope.Book->GetOrganElement(b, 2));
    for (int type : {1, 3, 5})
        EXPECT_FALSE(scope.Book->GetOrganElement(b, type)) << type;
}

TEST(TKv13AccountBookElement, PeriodsByDateAndTheCurrentOneByEstablishTime) {
    TBookScope scope;
    EXPECT_FALSE(scope.Book->Get_CurrentPeriodElement());
    const TGUID march = CreateRandomGUID(), april = CreateRandomGUID();
    // March settled after April: the current period is the one settled last.
    scope.Exec(Format(u"insert into P_FinancePeriod (IID, YM, EstablishTime) values (%s, %s, %s);"_qs,
                      {scope.G(april), scope.D(EncodeDate(2024, 4, 1)), scope.D(EncodeDate(2024, 5, 2))}));
    scope.Exec(Format(u"insert into P_FinancePeriod (IID, YM, EstablishTime) values (%s, %s, %s);"_qs,
                      {scope.G(march), scope.D(EncodeDate(2024, 3, 1)), scope.D(EncodeDate(2024, 5, 3))}));
    Ref<IPeriodElement> current = scope.Book->Get_CurrentPeriodElement();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->IID(), march);
    EXPECT_EQ(scope.Book->GetPeriodElement(march).get(), current.get()) << "cached";

    Ref<IPeriodElement> ofDate = scope.Book->GetPeriodElementOfDate(TDateTime(EncodeDate(2024, 4, 30) + 0.9));
    ASSERT_TRUE(ofDate);
    EXPECT_EQ(ofDate->IID(), april);
    EXPECT_FALSE(scope.Book->GetPeriodElementOfDate(EncodeDate(2024, 6, 1))) << "June was never settled";
    EXPECT_FALSE(scope.Book->GetPeriodElement(GUID_NULL));

    // What the month-closing reminder asks of the book.
    EXPECT_EQ(scope.Book->Query_PeriodCount(), 2);
    EXPECT_EQ(scope.Book->Query_LastSettledYM(), EncodeDate(2024, 4, 1));
    scope.Exec(Format(u"insert into V_OutStoreRoom (IID, VrDate) values (%s, %s);"_qs,
                      {scope.G(CreateRandomGUID()), scope.D(EncodeDate(2024, 5, 10))}));
    EXPECT_EQ(scope.Book->Query_FirstOutStoreDate(), EncodeDate(2024, 5, 10));
    EXPECT_EQ(scope.Book->Query_UnsettledOutStoreCount(EncodeDate(2024, 5, 1)), 1);
    EXPECT_EQ(scope.Book->Query_UnsettledOutStoreCount(EncodeDate(2024, 5, 10)), 0);
    Currency stock, cost;
    EXPECT_TRUE(scope.Book->Query_LastPeriodStock(stock, cost));
    EXPECT_EQ(cost, Currency());
}

TEST(TKv13AccountBookElement, TheComboSelectsTheFirstRoomForAnUnknownGUID) {
    TBookScope scope;
    QComboBox combo;
    TGUID unknown = CreateRandomGUID();
    const TGUID before = unknown;
    scope.Book->Init_ElementCombo(&combo, unknown);
    EXPECT_EQ(unknown, before) << "no rooms: the GUID stays";
    EXPECT_EQ(combo.count(), 0);

    Ref<TFakeStoreRoom> main = MakeRef<TFakeStoreRoom>(u"总库"_qs, true);
    Ref<TFakeStoreRoom> closed = MakeRef<TFakeStoreRoom>(u"旧库"_qs, false);
    Ref<TFakeStoreRoom> shop = MakeRef<TFakeStoreRoom>(u"门市"_qs, true);
    for (const auto& room : {main, closed, shop})
        scope.Managers[KvStoreRoomsIID]->Loaded->Add(static_cast<IStoreRoomElement*>(room.get()));

    scope.Book->Init_ElementCombo(&combo, unknown);
    EXPECT_EQ(unknown, main->IID());
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.currentIndex(), 0);
    TGUID chosen = shop->IID();
    scope.Book->Init_ElementCombo(&combo, chosen);
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(combo.currentText(), u"门市"_qs);
    EXPECT_EQ(chosen, shop->IID());

    Ref<IInterfaceList> enabled = scope.Book->Get_StoreRooms();
    ASSERT_EQ(enabled->Count(), 2);
    EXPECT_EQ(IndexOfIID(closed->IID(), enabled.get()), -1);
    EXPECT_EQ(scope.Book->GetStoreRoomElement(shop->IID()).get(), static_cast<IStoreRoomElement*>(shop.get()));
    EXPECT_TRUE(scope.Book->GetOrganElement(shop->IID(), 4));
}

TEST(TKv13AccountBookElement, WareLinesTakeTheRowClassOfTheirKind) {
    TBookScope scope;
    const struct {
        const char* Kind;
        const std::type_info& Row;
    } cases[] = {
        {"{5DDC7B6B-A7F2-4300-AEB7-165B356483DB}", typeid(TOrderAdvWareRow)},
        {"{1FCBC327-F8A1-4EF4-B562-55C91C64BD4C}", typeid(TInAdvWareRow)},
        {"{E1DFC8C2-6006-46F6-B989-A817F56302CE}", typeid(TOutAdvWareRow)},
        {"{0DEFB992-67BE-41CE-ABE2-41A1305849EE}", typeid(TMoveAdvWareRow)},
        {"{5E57AF93-396F-4EA5-A952-32524EA230AB}", typeid(TQuotationAdvWareRow)},
        {"{00000000-0000-0000-0000-000000000000}", typeid(TAdvCommWareRow)},
        {"{795405C2-437A-4CFA-A628-263B813657F5}", typeid(TAdvCommWareRow)},
    };
    const TGUID ware = CreateRandomGUID(), period = CreateRandomGUID();
    const QString xml = Format(u"<Wareset><WareRow WareIID=\"%s\" Number=\"2\" PerPrice=\"3\"/></Wareset>"_qs,
                               {ware.ToString()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        Ref<IInterface> cells = scope.Book->NewWareCellset(xml, TGUID::Parse(QString::fromLatin1(c.Kind)), period);
        auto* set = dynamic_cast<TWareSet*>(cells.get());
        ASSERT_TRUE(set);
        ASSERT_EQ(set->Get_Elements()->Count(), 1);
        IInterface* row = set->Get_Elements()->Get(0).get();
        EXPECT_TRUE(typeid(*row) == c.Row) << typeid(*row).name();
        EXPECT_EQ(set->FPeriodIID, period);
        EXPECT_EQ(set->FHashValue, uint32_t(StrToHashValue(xml)));
        EXPECT_EQ(set->Get_AccountBook().get(), static_cast<ISqlAccountBookElement*>(scope.Book.get()));
    }
    EXPECT_EQ(scope.Book->NewCommWareset(xml)->Count(), 1);
    // A text that is no XML gives an empty set.
    Ref<IWareSet> broken = Supports<IWareSet>(scope.Book->NewWareRowset(u"<Wareset><WareRow"_qs, GUID_NULL));
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->Get_Elements()->Count(), 0);
}

TEST(TKv13AccountBookElement, SearchKindsAreChosenByTheirMenuItems) {
    TBookScope scope;
    QList<QAction*> items;
    ASSERT_EQ(scope.Book->Get_AptitudeMenuItems(items, {}), S_OK);
    QStringList captions;
    for (QAction* item : items)
        captions << (item->isSeparator() ? u"-"_qs : item->text());
    EXPECT_EQ(captions, KvAptitudeCaptions);
    EXPECT_TRUE(items[0]->isChecked());
    qDeleteAll(items);

    int clicks = 0;
    ChooseKind(scope.Book.get(), 5, [&clicks](QObject*) { ++clicks; });
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(scope.Book->Get_AptitudeCaption(), u"通过单据编号搜索"_qs);
    // The kind outlives the login.
    scope.Book->Logout();
    scope.Book->Login(scope.Admin.get(), nullptr);
    EXPECT_EQ(scope.Book->AptitudeIndex(), 5);
}

TEST(TKv13AccountBookElement, MonthClosingsAreReachedThroughTheBooksPathsAndPeriods) {
    TBookScope scope;
    RegisterFinancePeriods(); // the start-up's own, in place of the fakes
    scope.Book->Logout();
    scope.Book->Login(scope.Admin.get(), nullptr);
    TScriptedUIService ui;
    ASSERT_EQ(TKvEvent{Ref<ISqlAccountBookElement>(scope.Book.get())}.DoMonthSettle(2015, 1, EncodeDate(2015, 1, 31)),
              S_OK);

    const Ref<IPeriodElement> period = scope.Book->Get_CurrentPeriodElement();
    ASSERT_TRUE(period);
    EXPECT_EQ(period->Get_YMCaption(), u"2015年 1月"_qs);
    EXPECT_EQ(scope.Book->GetPeriodElementOfDate(EncodeDate(2015, 1, 20)).get(), period.get());

    const Ref<IInterface> top = scope.Book->QuerySyntaxObject(TFinancePeriodManager::ClassIID.ToString());
    auto* manager = dynamic_cast<TFinancePeriodManager*>(top.get());
    ASSERT_TRUE(manager);
    ASSERT_EQ(manager->Synchronization(0, nullptr), S_OK);
    ASSERT_EQ(manager->GetElements()->Count(), 1);
    const Ref<IInterface> listed = manager->GetElements()->Get(0);
    auto* list = dynamic_cast<TYearPeriodList*>(listed.get());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->FYear, 2015);
    EXPECT_EQ(scope.Book->QuerySyntaxObject(list->Href()).get(), listed.get());
    ASSERT_EQ(list->Synchronization(0, nullptr), S_OK);
    const Ref<IRichListItem> january = Supports<IRichListItem>(list->GetElements()->Get(0));
    EXPECT_EQ(january->IID(), period->IID());
    EXPECT_EQ(january->Values(3).ToString(), u"反结"_qs);

    EXPECT_TRUE(dynamic_cast<TYearPeriodList*>(scope.Book->Build_YearPeriodList(2016).get()));
}

TEST(TKv13AccountBookElement, TheBaseDataKindsOfTheProgramAnswerFromTheBook) {
    TProductScope product;
    TScriptedUIService ui;
    TypePassword(ui, QString());
    QString reason;
    Ref<IAccountBookInfoElement> info =
        product.Driver()->OpenUNC(u"JET4:"_qs + product.BookFile, nullptr, reason);
    Ref<ISqlAccountBookElement> opened;
    Ref<IAccountElement> admin;
    QString user;
    product.Driver()->Login(info, opened, admin, user);
    Ref<TKv13AccountBookElement> book(dynamic_cast<TKv13AccountBookElement*>(opened.get()));
    ASSERT_TRUE(book);
    book->Login(admin.get(), nullptr);

    // The login made the company from the book's company row.
    Ref<IMyCompanyElement> company = book->Get_MyCompanyElement();
    ASSERT_TRUE(company);
    EXPECT_EQ(company->Get_CompanyName(), PlaceholderCompanyName());
    EXPECT_EQ(company->Get_CompanyIID(), info->Get_AccountBookIID());

    // The built-in store room and cash account, by lookup and by path.
    Ref<IStoreRoomElement> room = book->GetStoreRoomElement(BuiltInStoreRoomIID);
    ASSERT_TRUE(room);
    EXPECT_EQ(room->Caption(), u"默认库房"_qs);
    EXPECT_EQ(book->Get_StoreRooms()->Count(), 1);
    EXPECT_TRUE(SameUniqueObject(
        book->QuerySyntaxObject(Format(u"%s.items[%s]", {KvStoreRoomsIID.ToString(), BuiltInStoreRoomIID.ToString()}))
            .get(),
        room.get()));
    Ref<ICapitalAccountElement> cash = book->GetCapitalAccountElement(CashCapitalAccountIID);
    ASSERT_TRUE(cash);
    EXPECT_EQ(cash->Get_CapitalAccountName(), u"现金"_qs);
    book->Logout();
}

// The ware kind as the program registers it: the manager answers the book's lookups from the
// rows of the book file, by GUID, by number and by bar code, with the folder path.
TEST(TKv13AccountBookElement, WaresAreFoundThroughTheWareManager) {
    TProductScope scope;
    TScriptedUIService ui;
    TypePassword(ui, QString());
    QString reason;
    Ref<IAccountBookInfoElement> info = scope.Driver()->OpenUNC(u"JET4:"_qs + scope.BookFile, nullptr, reason);
    Ref<ISqlAccountBookElement> opened;
    Ref<IAccountElement> admin;
    QString user;
    scope.Driver()->Login(info, opened, admin, user);
    Ref<TKv13AccountBookElement> book(dynamic_cast<TKv13AccountBookElement*>(opened.get()));
    ASSERT_TRUE(book);
    book->Login(admin.get(), nullptr);

    const Ref<ISqlDataConn> conn = book->Get_SqlDataConn();
    auto g = [&conn](const TGUID& IID) { return conn->Get_SqlMaker()->GUIDToSql(IID); };
    const TGUID folder = CreateRandomGUID(), ware = CreateRandomGUID();
    ASSERT_EQ(conn->ExecuteBatchSql(Format(u"insert into EWareFolder(IID,PathIID,FolderName) values (%s,%s,'刹车');",
                                           {g(folder), g(KvWareTypeIID)})),
              S_OK);
    ASSERT_EQ(conn->ExecuteBatchSql(Format(u"insert into EWare(IID,PathIID,Status,SerialCode,WareName,BarCode) values "
                                           u"(%s,%s,0,'B-01','刹车片','6901');",
                                           {g(ware), g(folder)})),
              S_OK);

    const Ref<IElement> manager = Supports<IElement>(book->QuerySyntaxObject(KvWareTypeIID.ToString()));
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->Caption(), u"配件目录"_qs);

    const Ref<IWareElement> found = book->GetWareElement(ware);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Get_WareName(), u"刹车片"_qs);
    EXPECT_EQ(book->GetWareBySN(u"B-01"_qs).get(), found.get());
    EXPECT_EQ(book->GetWareByBarCode(u"6901"_qs).get(), found.get());
    EXPECT_FALSE(book->GetWareBySN(u"B-02"_qs));
    EXPECT_EQ(Supports<IInFolderElement>(found)->Get_FullPath(), u"配件\\刹车"_qs);
    const Ref<IWareFolder> wareFolder = book->Get_WareFolder(folder, nullptr);
    ASSERT_TRUE(wareFolder);
    EXPECT_EQ(wareFolder->Caption(), u"刹车"_qs);
    book->Logout();
}

// Every lookup of the book answers the element that the registered kind reads from the book's
// rows, the same object on a second lookup; the store-room combo carries the room elements.
TEST(TKv13AccountBookElement, EveryLookupAnswersThroughTheRegisteredKinds) {
    TProgramBook b;
    ASSERT_TRUE(b.Book);
    const TGUID custFolder = CreateRandomGUID(), cust = CreateRandomGUID();
    const TGUID providerFolder = CreateRandomGUID(), provider = CreateRandomGUID(), other = CreateRandomGUID();
    const TGUID linkFolder = CreateRandomGUID(), linkMan = CreateRandomGUID();
    b.Exec(Format(u"insert into ECustFolder(IID,PathIID,FolderName) values (%s,%s,'华北');"_qs,
                  {b.G(custFolder), b.G(KvCustTypeIID)}));
    b.Exec(Format(u"insert into ECust(IID,PathIID,SerialCode,CustName,Phone) values (%s,%s,'C-1','张记修理厂','010-8');"_qs,
                  {b.G(cust), b.G(custFolder)}));
    b.Exec(Format(u"insert into EProviderFolder(IID,PathIID,FolderName) values (%s,%s,'本地');"_qs,
                  {b.G(providerFolder), b.G(KvProviderTypeIID)}));
    b.Exec(Format(u"insert into EProvider(IID,PathIID,SerialCode,ProviderName,Frequency) values "
                  u"(%s,%s,'P-1','华通配件',1000);"_qs,
                  {b.G(provider), b.G(providerFolder)}));
    b.Exec(Format(u"insert into EProvider(IID,PathIID,SerialCode,ProviderName,Frequency) values (%s,%s,'P-2','远东',0);"_qs,
                  {b.G(other), b.G(providerFolder)}));
    b.Exec(Format(u"insert into ELinkMan_Folder(IID,PathIID,FolderName) values (%s,%s,'同行');"_qs,
                  {b.G(linkFolder), b.G(KvLinkManTypeIID)}));
    b.Exec(Format(u"insert into ELinkMan(IID,PathIID,LinkName,Organ_IID,OrganType) values (%s,%s,'王五',%s,0);"_qs,
                  {b.G(linkMan), b.G(linkFolder), b.G(cust)}));

    TKv13AccountBookElement* book = b.Book.get();
    const struct {
        const char* Name;
        std::function<Ref<IInterface>()> Lookup;
        QString Caption;
    } cases[] = {
        {"customer", [&] { return Ref<IInterface>(book->GetCustElement(cust)); }, u"张记修理厂"_qs},
        {"customer as organ 0", [&] { return Ref<IInterface>(book->GetOrganElement(cust, 0)); }, u"张记修理厂"_qs},
        {"provider", [&] { return Ref<IInterface>(book->GetProviderElement(provider)); }, u"华通配件"_qs},
        {"provider as organ 2", [&] { return Ref<IInterface>(book->GetOrganElement(provider, 2)); }, u"华通配件"_qs},
        {"default provider: frequency 1000", [&] { return Ref<IInterface>(book->Get_DefaultProvider()); }, u"华通配件"_qs},
        {"link man", [&] { return Ref<IInterface>(book->GetLinkManElement(linkMan)); }, u"王五"_qs},
        {"link man by the company layer", [&] { return book->QueryLinkManElement(linkMan); }, u"王五"_qs},
        {"store room", [&] { return Ref<IInterface>(book->GetStoreRoomElement(BuiltInStoreRoomIID)); }, u"默认库房"_qs},
        {"store room as organ 4", [&] { return Ref<IInterface>(book->GetOrganElement(BuiltInStoreRoomIID, 4)); },
         u"默认库房"_qs},
        {"capital account", [&] { return Ref<IInterface>(book->GetCapitalAccountElement(CashCapitalAccountIID)); },
         u"现金"_qs},
        {"customer folder", [&] { return Ref<IInterface>(book->Get_CustFolder(custFolder, nullptr)); }, u"华北"_qs},
        {"provider folder", [&] { return book->Get_BaseFolder(KvProviderTypeIID, providerFolder, nullptr); },
         u"本地"_qs},
        {"link-man folder", [&] { return Ref<IInterface>(book->Get_LinkManFolder(linkFolder, nullptr)); }, u"同行"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Ref<IInterface> first = c.Lookup();
        const Ref<IElement> element = Supports<IElement>(first);
        ASSERT_TRUE(element);
        EXPECT_TRUE(element->Caption().startsWith(c.Caption)) << element->Caption().toStdString();
        EXPECT_EQ(c.Lookup().get(), first.get()) << "kept until logout";
    }
    EXPECT_TRUE(Supports<IInFolderElement>(book->GetCustElement(cust))->Get_FullPath().endsWith(u"\\华北"_qs));
    EXPECT_FALSE(book->GetOrganElement(cust, 2)) << "a customer is no provider";
    EXPECT_FALSE(book->GetCustElement(CreateRandomGUID()));

    // The company made at login through the company kind.
    const Ref<IMyCompanyElement> company = book->Get_MyCompanyElement();
    ASSERT_TRUE(company);
    EXPECT_EQ(company->Get_CompanyIID(), b.Info->Get_AccountBookIID());

    // The combo's items carry the store rooms themselves.
    QComboBox combo;
    TGUID room = CreateRandomGUID();
    book->Init_ElementCombo(&combo, room);
    EXPECT_EQ(room, BuiltInStoreRoomIID);
    ASSERT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.currentText(), u"默认库房"_qs);
    const Ref<IStoreRoomElement> attached = Supports<IStoreRoomElement>(combo.currentData().value<Ref<IInterface>>());
    ASSERT_TRUE(attached);
    EXPECT_EQ(attached->IID(), BuiltInStoreRoomIID);
}

// The reports reached through the book's catalogs show the figures that the book's own wares
// and customers give: the ware's order number, the customer's name and phone.
TEST(TKv13AccountBookElement, ReportsShowTheFiguresOfTheBooksWaresAndCustomers) {
    TProgramBook b;
    ASSERT_TRUE(b.Book);
    const TGUID ware = CreateRandomGUID(), cust = CreateRandomGUID();
    b.Exec(Format(u"insert into EWare(IID,PathIID,Status,SerialCode,WareName,Frequency) values "
                  u"(%s,%s,0,'B-01','刹车片',7);"_qs,
                  {b.G(ware), b.G(KvWareTypeIID)}));
    b.StockIn(ware);
    b.Exec(Format(u"insert into ECust(IID,PathIID,SerialCode,CustName,Phone) values (%s,%s,'C-1','张记修理厂','010-8');"_qs,
                  {b.G(cust), b.G(KvCustTypeIID)}));

    const Ref<IInterfaceList> stock = b.ListAt(StockCatalog, RealtimeStock);
    ASSERT_TRUE(stock);
    ASSERT_EQ(stock->Count(), 1);
    const Ref<IPriorityListItem> row = Supports<IPriorityListItem>(stock->Get(0));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Values(2).ToString(), u"刹车片"_qs);
    EXPECT_EQ(row->Values(7).ToInt(), 7) << "the order number";

    const Ref<IInterfaceList> receivables =
        b.ListAt(KvReceivePayAbleManagerIID, TGUID::FromLiteral("{CBA1C5DE-26EF-42C1-AF50-CB48EF0CDCCE}"));
    ASSERT_TRUE(receivables);
    ASSERT_EQ(receivables->Count(), 1);
    const Ref<IPriorityListItem> balance = Supports<IPriorityListItem>(receivables->Get(0));
    ASSERT_TRUE(balance);
    EXPECT_EQ(balance->Values(0).ToString(), u"张记修理厂"_qs);
    EXPECT_EQ(balance->Values(1).ToString(), u"010-8"_qs);
}

// A voucher's line has looked a ware up, so the book keeps the element it read then. The
// real-time stock report shows the ware as its row is stored: after another program renamed it
// and set its retail price, and after this program's own edit of its reference price through
// the ware list, whose element is another of the same row. The stock and cost stay as they
// were.
TEST(TKv13AccountBookElement, TheStockReportShowsAWareAsStoredAfterItsRowChanged) {
    TProgramBook b;
    ASSERT_TRUE(b.Book);
    const TGUID ware = CreateRandomGUID();
    b.Exec(Format(u"insert into EWare(IID,PathIID,Status,SerialCode,WareName,InPrice,OutPrice,unitName) values "
                  u"(%s,%s,0,'B-01','刹车片',4,8,'件');"_qs,
                  {b.G(ware), b.G(KvWareTypeIID)}));
    b.StockIn(ware);
    // The row of the ware in the report over all rooms and in the room's report, each read
    // anew: name, stock, moving cost, reference price, retail price and its total.
    const auto values = [](const Ref<IInterfaceList>& Rows, std::initializer_list<int> Columns) {
        if (!Rows || Rows->Count() != 1) return u"rows: %1"_qs.arg(Rows ? Rows->Count() : -1);
        const Ref<IPriorityListItem> row = Supports<IPriorityListItem>(Rows->Get(0));
        QStringList texts;
        for (const int column : Columns)
            texts << row->Values(column).ToString();
        return texts.join(u' ');
    };
    const auto shown = [&]() -> QString {
        const Ref<TRealTimeStoreRoomStoreWare> room =
            MakeRef<TRealTimeStoreRoomStoreWare>(b.Book->GetStoreRoomElement(BuiltInStoreRoomIID));
        room->Set_AccountBook(b.Book.get());
        if (room->Synchronization(0, nullptr) != 0) return u"not read"_qs;
        // The room's report first: it renews the ware by itself (the test through zezer-bookd
        // holds the report over all rooms alone).
        const QString inRoom = values(room->GetElements(), {2, 9, 10, 12, 14, 15});
        return values(b.ListAt(StockCatalog, RealtimeStock), {2, 9, 11, 15, 17, 18}) + u" | "_qs + inRoom;
    };
    const Ref<IWareElement> looked = b.Book->GetWareElement(ware); // a voucher's line
    ASSERT_TRUE(looked);
    EXPECT_EQ(shown(), u"刹车片 5 2 4 8 40 | 刹车片 5 2 4 8 40"_qs);

    const Ref<TBookConn> other = MakeRef<TBookConn>(b.BookFile); // another user's program
    ASSERT_EQ(other->ExecuteBatchSql(Format(u"update EWare set WareName='刹车片(陶瓷)',OutPrice=9,ModifiedTime=now() "
                                            u"where IID=%s;",
                                            {b.G(ware)})),
              S_OK);
    EXPECT_EQ(shown(), u"刹车片(陶瓷) 5 2 4 9 45 | 刹车片(陶瓷) 5 2 4 9 45"_qs);

    // This program's own edit, through the ware list's element of the row.
    Ref<IInterface> listed;
    const Ref<IFilterAble> manager = Supports<IFilterAble>(b.Book->QuerySyntaxObject(KvWareTypeIID.ToString()));
    ASSERT_TRUE(manager);
    ASSERT_EQ(manager->FindByIID(ware, nullptr, listed), S_OK);
    auto* edited = dynamic_cast<TDbAtomBeElement*>(listed.get());
    ASSERT_TRUE(edited);
    ASSERT_NE(static_cast<IWareElement*>(Supports<IWareElement>(listed).get()), looked.get()) << "another element";
    TScriptedUIService ui;
    ui.AnswerDialog([](QDialog& d) {
        auto* price = d.findChild<QLineEdit*>(u"EInPrice"_qs);
        ASSERT_TRUE(price);
        price->setFocus();
        price->selectAll();
        QTest::keyClicks(price, u"4.5"_qs);
        QTest::mouseClick(d.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton);
    });
    EXPECT_EQ(edited->Edit(), S_OK);
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_EQ(other->Value(u"select InPrice from EWare where IID="_qs + b.G(ware)).ToCurrency(), Currency::FromDouble(4.5));
    EXPECT_EQ(shown(), u"刹车片(陶瓷) 5 2 4.5 9 45 | 刹车片(陶瓷) 5 2 4.5 9 45"_qs);
}

// The book keeps the ware a voucher's line looked up. Another program renames it and changes its
// unit, then deletes it: the first read after each change of the current stock and of July's
// stock, over all rooms and in the room, shows the ware as stored, renamed and then missing (its
// GUID as the number where the list shows one, no name, no unit); the quantities stay.
TEST(TKv13AccountBookElement, TheStockAndPeriodListsShowAWareAsStoredAfterAnotherProgramChangedOrDeletedIt) {
    TProgramBook b;
    ASSERT_TRUE(b.Book);
    const TGUID ware = CreateRandomGUID(), july = CreateRandomGUID();
    b.Exec(Format(u"insert into EWare(IID,PathIID,Status,SerialCode,WareName,unitName) values "
                  u"(%s,%s,0,'A-0003','火花塞','个');"_qs,
                  {b.G(ware), b.G(KvWareTypeIID)}));
    b.StockIn(ware);
    b.Exec(Format(u"insert into P_FinancePeriod (IID, YM, EstablishTime) values (%s, %s, %s);"_qs,
                  {b.G(july), b.Conn->Get_SqlMaker()->DateTimeToSql(EncodeDate(2015, 7, 1)),
                   b.Conn->Get_SqlMaker()->DateTimeToSql(EncodeDate(2015, 8, 1))}));
    b.Exec(Format(u"insert into P_PeriodPrice (WareIID, Frequency, Number, PeriodPrice, PeriodIID) values (%s, 1, 5, 2, %s);"_qs,
                  {b.G(ware), b.G(july)}));
    b.Exec(Format(u"insert into P_PeriodWareStorage (WareIID, StoreRoomIID, Number, Frequency, PeriodIID) "
                  u"values (%s, %s, 5, 1, %s);"_qs,
                  {b.G(ware), b.G(BuiltInStoreRoomIID), b.G(july)}));
    const Ref<IPeriodElement> period = b.Book->GetPeriodElement(july);
    const Ref<IStoreRoomElement> room = b.Book->GetStoreRoomElement(BuiltInStoreRoomIID);
    ASSERT_TRUE(period);
    ASSERT_TRUE(room);
    TRptBuilder builder{{}, Ref<ISqlAccountBookElement>(b.Book)};
    struct TList {
        const char* Name;
        Ref<IInterface> List;
        bool GuidAsNumber; // a missing ware's number column shows its GUID
    };
    // The period lists first: a list read before them would have the book's ware read again.
    const TList lists[] = {
        {"July's stock", builder.Build_AllPeriodStoreWare(period.get()), true},
        {"July's stock in the room", builder.Build_StoreRoomPeriodStoreWare(period.get(), room.get()), false},
        {"current stock", builder.Build_RealtimeStoreWare(), true},
        {"current stock in the room", builder.Build_RealTimeStoreRoomStoreWare(room.get()), false},
    };
    // The number, name, unit and quantity of the list's row, the list read again.
    const auto shown = [](const TList& List) -> QString {
        const Ref<ISynchronizationAble> sync = Supports<ISynchronizationAble>(List.List);
        const Ref<ICollection> list = Supports<ICollection>(List.List);
        if (!sync || !list) return u"no list"_qs;
        if (sync->Synchronization(0, nullptr) != 0) return u"not read"_qs;
        const Ref<IInterfaceList> rows = list->Get_Elements();
        if (rows->Count() != 1) return u"rows: %1"_qs.arg(rows->Count());
        const Ref<IPriorityListItem> row = Supports<IPriorityListItem>(rows->Get(0));
        if (!row) return u"no row"_qs;
        QStringList values;
        for (const int column : {0, 2, 8, 9})
            values << row->Values(column).ToString();
        return values.join(u'|');
    };
    const Ref<IWareElement> looked = b.Book->GetWareElement(ware); // a voucher's line
    ASSERT_TRUE(looked);
    for (const TList& list : lists)
        EXPECT_EQ(shown(list), u"A-0003|火花塞|个|5"_qs) << list.Name;

    const Ref<TBookConn> other = MakeRef<TBookConn>(b.BookFile); // another user's program
    ASSERT_EQ(other->ExecuteBatchSql(Format(u"update EWare set WareName='火花塞(铱金)',unitName='支',ModifiedTime=now() "
                                            u"where IID=%s;",
                                            {b.G(ware)})),
              S_OK);
    for (const TList& list : lists)
        EXPECT_EQ(shown(list), u"A-0003|火花塞(铱金)|支|5"_qs) << list.Name;

    ASSERT_EQ(other->ExecuteBatchSql(Format(u"delete from EWare where IID=%s;", {b.G(ware)})), S_OK);
    for (const TList& list : lists)
        EXPECT_EQ(shown(list), (list.GuidAsNumber ? ware.ToString() : QString()) + u"|||5"_qs) << list.Name;
}
