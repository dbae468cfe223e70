// The ware tests' account book: a book file opened over a real local connection with the
// product's database model, a logged-in user holding every ware, price and stock right, a
// program object for the option store and templates, store rooms and customers the test
// chooses, and helpers that write wares, stock rows and closed periods as vouchers and the
// month settlement would.
#pragma once

#include "basedata/B.Ware.h"

#include "accountbook/Kv.Authority.h"
#include "accountbook/tests/TestAccountBook.h"
#include "accountbook/tests/TestConn.h"
#include "core/UIService.h"
#include "core/tests/TestApp.h"
#include "core/uCommClass.h"
#include "elements/tests/TestVoucher.h"
#include "product/B.Ware.NoticeList.h"
#include "product/Kv.AccountBook.DataStruct.h"
#include "product/Kv.DatabaseModel.h"

#include <gtest/gtest.h>

#include <map>

namespace kv::test {

inline constexpr TGUID InStoreVType = TGUID::FromLiteral("{C6C32A03-EA36-4382-A774-CB1975CA4CED}");
inline constexpr TGUID OutStoreVType = TGUID::FromLiteral("{3E165566-9713-429F-A1A0-CC6BB7FDC105}");

// A store room or customer known by GUID and caption. Its class has a name of its own: the
// report tests have another TFakeRoom, and two classes of one name in one test program break
// each other's virtual calls.
class TFakeWareRoom : public TLifeObject, public virtual IStoreRoomElement {
public:
    bool IsEnabled() override { return true; }
    TFakeWareRoom(const TGUID& IID, const QString& Caption) : FIID(IID), FCaption(Caption) {}
    TGUID IID() override { return FIID; }
    QString Caption() override { return FCaption; }
    QString Hint() override { return FCaption; }
    QString TypeName() override { return u"库房"_qs; }

private:
    TGUID FIID;
    QString FCaption;
};

using TFakeRoom = TFakeWareRoom;

class TFakeRooms : public TLifeObject, public virtual ICollection {
public:
    Ref<IInterfaceList> Rooms = MakeRef<TInterfaceList>();
    TGUID IID() override { return KvStoreRoomsIID; }
    QString Caption() override { return u"库房目录"_qs; }
    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"管理器"_qs; }
    Ref<IInterfaceList> Get_Elements() override { return Rooms; }
};

class TFakeCust : public TLifeObject, public virtual ICustElement {
public:
    TFakeCust(int Style, int Rate) : Style(Style), Rate(Rate) {}
    TGUID IID() override { return FIID; }
    QString Caption() override { return u"客户"_qs; }
    QString Hint() override { return {}; }
    QString TypeName() override { return u"客户"_qs; }
    int Get_PriceStyle() override { return Style; }
    int Get_PriceRate() override { return Rate; }
    TGUID FIID = CreateRandomGUID();
    int Style, Rate;
};

// A closed period that knows its neighbours and its year-month caption.
class TWarePeriod : public TFakePeriod {
public:
    explicit TWarePeriod(QString YM = QString()) : TFakePeriod(CreateRandomGUID()), FYM(std::move(YM)) {}
    Ref<IPeriodElement> Prior;
    IPeriodElement* Next = nullptr; // not counted: the next period holds this one as its prior
    Ref<IPeriodElement> Get_PriorPeriod() override { return Prior; }
    Ref<IPeriodElement> Get_NextPeriod() override { return Ref<IPeriodElement>(Next); }
    QString Get_YMCaption() override { return FYM; }

private:
    QString FYM;
};

class TWareBook : public TVoucherBook {
public:
    Ref<TFakeRooms> Rooms; // null: the book has no store-room list
    std::map<TGUID, Ref<ICustElement>> Custs;

    Ref<IInterface> QuerySyntaxObject(const QString& Path) override {
        if (Path == KvStoreRoomsIID.ToString()) return Rooms;
        return TVoucherBook::QuerySyntaxObject(Path);
    }
    Ref<IStoreRoomElement> GetStoreRoomElement(const TGUID& IID) override {
        for (int i = 0; Rooms && i < Rooms->Rooms->Count(); ++i)
            if (const Ref<IStoreRoomElement> room = Supports<IStoreRoomElement>(Rooms->Rooms->Get(i)); room->IID() == IID)
                return room;
        return {};
    }
    Ref<ICustElement> GetCustElement(const TGUID& IID) override {
        const auto it = Custs.find(IID);
        return it == Custs.end() ? Ref<ICustElement>() : it->second;
    }
};

class TWareTestBase : public ::testing::Test {
protected:
    TProgramScope Program;
    TBookFile File;
    Ref<TBookConn> Conn = MakeRef<TBookConn>(File.FileName);
    Ref<TWareBook> Book = [this] {
        Ref<TWareBook> book = MakeRef<TWareBook>();
        book->Model = MakeRef<TKvDatabaseModel>();
        book->Init_DataConn(Conn.get(), nullptr);
        return book;
    }();
    Ref<TFakeAccount> User = [this] {
        Ref<TFakeAccount> user = MakeRef<TFakeAccount>(u"张三"_qs, QString());
        user->UserIID = CreateRandomGUID();
        for (const TGUID& kind : {KvWareTypeIID, TInPriceAuthorityElement::ClassIID, TOutPriceAuthorityElement::ClassIID,
                                  TWareStoreageAuthorityElement::ClassIID})
            user->Grant(kind, 0x3F);
        Book->LoginAs(user);
        return user;
    }();

    // The wares a stock query saw below zero hold the book; the logout forgets them.
    ~TWareTestBase() override { TNoticeList::Clear(); }

    void Run(const QString& Sql) { ASSERT_EQ(Conn->ExecuteBatchSql(Sql), S_OK) << Sql.toStdString(); }
    QString G(const TGUID& Value) { return Conn->Get_SqlMaker()->GUIDToSql(Value); }
    QString S(const QString& Value) { return Conn->Get_SqlMaker()->StrToSql(Value); }

    // A ware row in the root folder, read back as a list row.
    Ref<TAdvWareElement> AddWare(const QString& SN, const QString& Name, int InPrice = 0, int OutPrice = 0,
                                 int Status = 0) {
        const TGUID iid = CreateRandomGUID();
        Run(Format(u"insert into EWare(IID,PathIID,Status,SerialCode,WareName,InPrice,OutPrice,unitName) values "
                   u"(%s,%s,%d,%s,%s,%d,%d,'件');",
                   {G(iid), G(KvWareTypeIID), Status, S(SN), S(Name), InPrice, OutPrice}));
        return Read(iid);
    }
    Ref<TAdvWareElement> Read(const TGUID& IID) {
        return TOLE{Book}.GetElement<TAdvWareElement>(IID);
    }
    // A stock row of the ware: into RWareIn when Table is "RWareIn", else RWareOut. A row of
    // an out-store voucher is a cash sale unless Catalog names another kind.
    void Stock(const QString& Table, const TGUID& Ware, const TGUID& Room, double Amount, double Price,
               const QString& Date = u"2026-12-01"_qs, const TGUID& VType = GUID_NULL,
               const TGUID& Period = GUID_NULL, const TGUID& Organ = GUID_NULL, const QString& Time = QString(),
               const TGUID& Catalog = GUID_NULL) {
        const TGUID vtype = VType != GUID_NULL ? VType : Table == u"RWareIn"_qs ? InStoreVType : OutStoreVType;
        const TGUID catalog = Catalog != GUID_NULL ? Catalog : vtype == OutStoreVType ? CatalogCashSaleIID : GUID_NULL;
        Run(Format(u"insert into %s(IID,WareIID,StoreRoomIID,Amount,PerPrice,VrDate,VTypeIID,VPeriodIID,OrganIID,"
                   u"EstablishTime,CatalogIID) values (%s,%s,%s,%s,%s,#%s#,%s,%s,%s,%s,%s);",
                   {Table, G(CreateRandomGUID()), G(Ware), G(Room), QString::number(Amount), QString::number(Price),
                    Date, G(vtype), Period == GUID_NULL ? u"Null"_qs : G(Period),
                    Organ == GUID_NULL ? u"Null"_qs : G(Organ), Time.isEmpty() ? u"now()"_qs : u"#"_qs + Time + u"#"_qs,
                    catalog == GUID_NULL ? u"Null"_qs : G(catalog)}));
    }
    // A closing row of a settled period for the ware.
    void Closing(const TGUID& Ware, const TGUID& Period, double Number, double Price) {
        Run(Format(u"insert into P_PeriodPrice(WareIID,Number,PeriodPrice,PeriodIID) values (%s,%s,%s,%s);",
                   {G(Ware), QString::number(Number), QString::number(Price), G(Period)}));
    }
    Ref<TFakeRooms> SetRooms(const QStringList& Captions, QList<TGUID>* IIDs = nullptr) {
        Book->Rooms = MakeRef<TFakeRooms>();
        for (const QString& caption : Captions) {
            const TGUID iid = CreateRandomGUID();
            Book->Rooms->Rooms->Add(MakeRef<TFakeRoom>(iid, caption));
            if (IIDs) IIDs->append(iid);
        }
        return Book->Rooms;
    }
};

} // namespace kv::test
