// The report tests' book: a real book file whose rows the tests write, opened as the product's
// account book with a logged-in user; its wares, store rooms, customers, providers and periods
// are fakes of the test's choosing, found by GUID as the book's lookups find them.
#pragma once

#include "accountbook/Kv.Authority.h"
#include "basedata/B.Partner.def.h"
#include "basedata/B.StoreRoom.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "elements/Sql.DbAtomBeElement.h"
#include "elements/tests/TestVoucher.h"
#include "product/tests/TestWares.h"
#include "reports/Kv.Row.h"
#include "reports/tests/TestPeriods.h"

#include <QList>
#include <map>

namespace kv::test {

// A ware with every figure the stock reports ask; per-room figures by room GUID.
class TStockWare : public TFakeWare, public virtual IStockWareElement, public virtual IInFolderElement {
public:
    QString FullPath, FolderPath, NumDesc = u"各库存量"_qs;
    int Frequency = 0;
    bool Hided = false;
    Currency LastPrice, ForCast;
    TDateTime LastInTime;
    std::map<TGUID, Currency> RoomStock, Best, MonthIn, MonthOut, PeriodStock;
    std::map<TGUID, int> Status;
    int Inventories = 0, RoomStockQueries = 0;
    TBetweenAnd LastRange;

    int Get_Frequency() override { return Frequency; }
    bool Get_Hided() override { return Hided; }
    QString Get_StockPostion(const TGUID& Room) override { return u"A-"_qs + Room.ToString().mid(1, 4); }
    Currency Query_InLastPrice() override { return LastPrice; }
    Currency Query_StoreNumber() override { return TFakeWare::Query_StoreNumber(); }
    Currency Query_StoreNumber(const TGUID& Room) override {
        ++RoomStockQueries;
        return RoomStock[Room];
    }
    Currency Query_periodStoreNumber(const TGUID& Period) override { return PeriodStock[Period]; }
    Currency Query_InWareNum(const TBetweenAnd& Range, const TGUID& Room) override {
        LastRange = Range;
        return MonthIn[Room];
    }
    Currency Query_OutWareNum(const TBetweenAnd&, const TGUID& Room) override { return MonthOut[Room]; }
    TDateTime Query_LastInTime() override { return LastInTime; }
    Currency Query_ForCastOutPerMonth() override { return ForCast; }
    Currency Query_PerfectStoreNumber(const TGUID& Room) override { return Best[Room]; }
    int Query_StockStatus(const TGUID& Room) override { return Status[Room]; }
    QString QueryStorckNumDesc() override { return NumDesc; }
    QString QueryStorckNumListHint() override { return u"提示"_qs; }
    HRESULT Inventory() override {
        ++Inventories;
        return 0;
    }
    HRESULT AbjusetStockPostion() override { return 1; }
    QString Get_FolderPath() override { return FolderPath; }
    QString Get_FullPath() override { return FullPath; }
};

class TReportRoom : public TLifeObject, public virtual IStoreRoomElement, public virtual IHrefElement {
public:
    TReportRoom(TGUID IID, QString Name) : FIID(IID), FName(std::move(Name)) {}
    TGUID IID() override { return FIID; }
    QString Caption() override { return FName; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    bool IsEnabled() override { return true; }
    QString Href() override { return Format(u"%s.items[%s]", {KvStoreRoomsIID.ToString(), FIID.ToString()}); }
    QString imgsrc() override { return {}; }
    QString Get_HrefText() override { return {}; }

private:
    TGUID FIID;
    QString FName;
};

// A partner that is customer and provider at once; only its name, phone and period balances
// matter to the reports.
class TFakePartner : public TLifeObject,
                     public virtual ICustElement2,
                     public virtual IProviderElement2,
                     public virtual IInFolderElement {
public:
    TGUID FIID;
    QString Name, Phone = u"010-1"_qs, Path = u"华北\\北京"_qs;
    std::map<TGUID, Currency> Balances; // by period

    TGUID IID() override { return FIID; }
    QString Caption() override { return Name; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    QString Get_CustName() override { return Name; }
    QString Get_ProviderName() override { return Name; }
    QString Get_OrganName() override { return Name; }
    QString Get_Phone() override { return Phone; }
    Currency Query_ReceiveAble(const TGUID& Period) override { return Balances[Period]; }
    Currency Query_PayAbleAmount(const TGUID& Period) override { return Balances[Period]; }
    int Get_OrganType() override { return OrganTypeCust; }
    QString Href() override { return {}; }
    QString imgsrc() override { return {}; }
    QString Get_HrefText() override { return {}; }
    QString Get_Linkman() override { return {}; }
    QString Get_Address() override { return {}; }
    QString Get_TaxCode() override { return {}; }
    QString Get_Bankofdeposit() override { return {}; }
    QString Get_Account() override { return {}; }
    int Get_PriceRate() override { return 100; }
    int Get_PriceStyle() override { return 0; }
    Currency Get_InitReceiveAbleAmount() override { return {}; }
    Currency Query_ReceiveAble() override { return {}; }
    Currency Query_SaleAmount() override { return {}; }
    Currency Query_ReceivedAmount() override { return {}; }
    bool Query_RecentIsGZOut() override { return false; }
    TDateTime Get_EstablishTime() override { return {}; }
    QString Get_PriceRateText() override { return {}; }
    TGUID Get_FactorIIDInProvider() override { return GUID_NULL; }
    QString Get_AccountServerURL() override { return {}; }
    Currency Query_OrderInAmount() override { return {}; }
    Currency Query_PayedAmount() override { return {}; }
    Currency Query_PayAbleAmount() override { return {}; }
    Currency Get_InitPayAbleAmount() override { return {}; }
    Currency Query_Order_PayAbleAmount() override { return {}; }
    QString Get_FolderPath() override { return {}; }
    QString Get_FullPath() override { return Path; }
};

// A closed period with a caption, chained to the one before it.
class TChainPeriod : public TFakePeriod {
public:
    TChainPeriod(QString Caption, Ref<IPeriodElement> Prior)
        : TFakePeriod(CreateRandomGUID()), FCaption(std::move(Caption)), FPrior(std::move(Prior)) {}
    Ref<IPeriodElement> Get_PriorPeriod() override { return FPrior; }
    QString Get_YMCaption() override { return FCaption; }

private:
    QString FCaption;
    Ref<IPeriodElement> FPrior;
};

// A closed period with a caption and a closing stock, chained both ways (Link sets the next).
class TStepPeriod : public TChainPeriod {
public:
    TStepPeriod(QString Caption, Ref<IPeriodElement> Prior) : TChainPeriod(std::move(Caption), std::move(Prior)) {}
    Currency Depot;
    IPeriodElement* Next = nullptr; // not counted: the next period holds this one as its prior
    Ref<IPeriodElement> Get_NextPeriod() override { return Ref<IPeriodElement>(Next); }
    Currency Get_DepotAmount() override { return Depot; }
};

// Periods captioned "2015年 N月" for the months given, oldest first, each linked to its
// neighbours; the last is the book's current period.
inline QList<Ref<TStepPeriod>> StepPeriods(TVoucherBook& Book, std::initializer_list<int> Months) {
    QList<Ref<TStepPeriod>> periods;
    for (int m : Months) {
        const Ref<TStepPeriod> p = MakeRef<TStepPeriod>(Format(u"2015年 %2d月", {m}),
                                                         periods.isEmpty() ? Ref<IPeriodElement>() : Ref<IPeriodElement>(periods.last()));
        if (!periods.isEmpty()) periods.last()->Next = p.get();
        periods << p;
    }
    Book.CurrentPeriod = periods.last();
    return periods;
}

// The book's store-room list over the rooms the test chose, in their order, as the list and as
// the collection of store rooms.
class TFakeAllRooms : public TLifeObject, public virtual IAllStoreRoom, public virtual ICollection {
public:
    explicit TFakeAllRooms(QList<Ref<IStoreRoomElement>> Rooms) : FRooms(std::move(Rooms)) {}
    int Get_StoreRoomCount() override { return int(FRooms.size()); }
    Ref<IStoreRoomElement> Get_StoreRoom(int Index) override { return FRooms.value(Index); }
    TGUID IID() override { return KvStoreRoomsIID; }
    QString Caption() override { return u"库房目录"_qs; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    Ref<IInterfaceList> Get_Elements() override {
        const Ref<IInterfaceList> list = MakeRef<TInterfaceList>();
        for (const Ref<IStoreRoomElement>& room : FRooms) list->Add(room);
        return list;
    }

private:
    QList<Ref<IStoreRoomElement>> FRooms;
};

class TReportBook : public TVoucherBook {
public:
    QList<Ref<TStockWare>> Wares;
    QList<Ref<IStoreRoomElement>> Rooms;
    QList<Ref<TFakePartner>> Partners;
    int WareLookups = 0;

    Ref<IWareElement> GetWareElement(const TGUID& IID) override {
        ++WareLookups;
        for (const Ref<TStockWare>& w : Wares)
            if (w->FIID == IID) return w;
        return {};
    }
    Ref<IInterface> QuerySyntaxObject(const QString& Path) override {
        if (Path == KvStoreRoomsIID.ToString()) return Ref<IInterface>(MakeRef<TFakeAllRooms>(Rooms));
        return TVoucherBook::QuerySyntaxObject(Path);
    }
    Ref<IStoreRoomElement> GetStoreRoomElement(const TGUID& IID) override {
        for (const Ref<IStoreRoomElement>& room : Rooms)
            if (room->IID() == IID) return room;
        return {};
    }
    Ref<ICustElement> GetCustElement(const TGUID& IID) override { return Partner(IID); }
    Ref<IProviderElement> GetProviderElement(const TGUID& IID) override { return Partner(IID); }
    Ref<IPeriodElement> GetPeriodElement(const TGUID& IID) override {
        for (Ref<IPeriodElement> p = CurrentPeriod; p; p = p->Get_PriorPeriod())
            if (p->IID() == IID) return p;
        return {};
    }

private:
    Ref<TFakePartner> Partner(const TGUID& IID) {
        for (const Ref<TFakePartner>& p : Partners)
            if (p->FIID == IID) return p;
        return {};
    }
};

// The book file with its row writers, opened as the product's book for a user.
struct TReportFixture {
    TPeriodBook Rows;
    Ref<TBookConn> Conn = MakeRef<TBookConn>(Rows.File.FileName);
    Ref<TReportBook> Book = MakeRef<TReportBook>();
    Ref<TFakeAccount> User = MakeRef<TFakeAccount>(u"张三"_qs, QString());

    TReportFixture() {
        Book->Model = MakeRef<TTestModel>();
        Book->Init_DataConn(Conn.get(), nullptr);
        User->UserIID = CreateRandomGUID();
        Book->LoginAs(User);
    }

    // A ware the book finds, stored in the book file as the reports' reads find it.
    Ref<TStockWare> Ware(const QString& SN, const QString& Name) {
        Ref<TStockWare> ware = MakeRef<TStockWare>();
        ware->SerialCode = SN;
        ware->WareName = Name;
        Book->Wares << ware;
        Rows.Sql(Format(u"insert into EWare (IID, PathIID, SerialCode, WareName) values ('%s', '%s', '%s', '%s');",
                        {ware->FIID.ToString(), GUID_NULL.ToString(), SN, Name}));
        return ware;
    }
    Ref<TReportRoom> Room(const QString& Name, TGUID IID = CreateRandomGUID()) {
        const Ref<TReportRoom> room = MakeRef<TReportRoom>(IID, Name);
        Book->Rooms << room;
        return room;
    }
    Ref<TFakePartner> Partner(const QString& Name, const QString& IID) {
        Ref<TFakePartner> partner = MakeRef<TFakePartner>();
        partner->FIID = TGUID::Parse(IID);
        partner->Name = Name;
        Book->Partners << partner;
        return partner;
    }
    // A stock row of the ware in the room: a receipt (In) or an issue.
    void Stock(bool In, const TGUID& Ware, double Amount, const TGUID& Room = BuiltInStoreRoomIID,
               const QString& View = QString()) const {
        Rows.Sql(Format(u"insert into %s (IID, WareIID, Amount, PerPrice, StoreRoomIID, VrDate, VTypeIID, CatalogIID) "
                        u"values ('%s', '%s', %s, 1, '%s', '2015-06-01 10:00:00', '%s', '%s');",
                        {In ? u"RWareIn"_qs : u"RWareOut"_qs, CreateRandomGUID().ToString(), Ware.ToString(),
                         QString::number(Amount), Room.ToString(), View.isEmpty() ? InStoreType : View,
                         In ? CreditPurchase : CreditSale}));
    }
    // Opens every operation of the purchase-price (In) or sale-price item listed in Ops.
    void Grant(bool In, int32_t Ops) {
        User->Grant(In ? TInPriceAuthorityElement::ClassIID : TOutPriceAuthorityElement::ClassIID, Ops);
    }
};

// The row object behind an element of a list; null when it is of another class.
template <class R> Ref<R> As(const Ref<IInterface>& Element) {
    return Ref<R>(dynamic_cast<R*>(Element.get()));
}

// The list read into its elements; fails the test when the read does not answer 0.
template <class L> QList<Ref<IInterface>> ReadRows(const Ref<L>& List) {
    EXPECT_EQ(List->Synchronization(0, nullptr), 0);
    QList<Ref<IInterface>> rows;
    const Ref<IInterfaceList> elements = List->GetElements();
    for (int i = 0; i < elements->Count(); ++i)
        rows << elements->Get(i);
    return rows;
}

} // namespace kv::test
