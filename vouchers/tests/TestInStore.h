// Helpers of the stock-voucher tests: a book file opened over a real local connection with the
// product's database model, whose ware lines, wares, providers, customers, store rooms and
// capital accounts are the real ones read from the file, and whose lines' cost is worked out as
// the product's book does; a logged-in user holding the in-store and ware rights; a program
// object for the page templates; and writers of wares, providers, store rooms and ware-line
// texts.
#pragma once

#include "basedata/B.CapitalAccount.h"
#include "basedata/B.Cust.List.h"
#include "basedata/B.Provider.List.h"
#include "basedata/B.StoreRoom.h"
#include "basedata/B.Ware.h"
#include "basedata/tests/TestWareBook.h"
#include "elements/Sql.OLE.h"
#include "elements/Velm.CollectionOp.h"
#include "product/B.Ware.NoticeList.h"
#include "product/Kv.WareCellset.h"
#include "vouchers/Vr.InStoreRoom.h"

namespace kv::test {

class TInStoreBook : public TWareBook {
public:
    TGUID DefaultProviderIID; // none when null

    TOLE OLE() { return TOLE{Ref<ISqlAccountBookElement>(this)}; }
    Ref<IInterface> NewWareRowset(const QString& Xml, const TGUID& Kind) override {
        return Ref<IInterface>(static_cast<IWareSet*>(kv::NewWareRowset(this, Xml, Kind).get()));
    }
    Ref<IInterface> NewWareCellset(const QString& Xml, const TGUID& Kind, const TGUID& Period) override {
        return Ref<IInterface>(static_cast<IWareSet*>(kv::NewWareCellset(this, Xml, Kind, Period).get()));
    }
    Ref<IInterfaceList> NewCommWareset(const QString& Xml) override { return kv::NewCommWareset(this, Xml); }
    Ref<IWareElement> GetWareElement(const TGUID& IID) override {
        return OLE().GetElement<TAdvWareElement>(IID);
    }
    Ref<IWareElement> GetWareBySN(const QString& Text) override {
        const Ref<ISqlDataConn> conn = Get_SqlDataConn();
        Variant iid;
        conn->ExecuteOneValueSql(u"select IID from EWare where SerialCode="_qs + conn->Get_SqlMaker()->StrToSql(Text) +
                                     u";"_qs,
                                 iid);
        return iid.IsNull() ? Ref<IWareElement>() : GetWareElement(iid.ToGUID());
    }
    Ref<ICustElement> GetCustElement(const TGUID& IID) override { return OLE().GetElement<TAdvCustElement>(IID); }
    // As the product's book: the lines' period-price amounts added up.
    Currency Get_WareSetTotal(const QString& Xml, const TGUID& Period) override {
        const Ref<TWareCellset> set = kv::NewWareCellset(this, Xml, GUID_NULL, Period);
        const Ref<IInterfaceList> rows = set->Get_Elements();
        Currency total;
        for (int i = 0; rows && i < rows->Count(); ++i)
            if (const Ref<IWareRow> row = Supports<IWareRow>(rows->Get(i))) total = total + row->Get_PeriodPriceAmount();
        ++CostQueries;
        return total;
    }
    int CostQueries = 0;
    Ref<IProviderElement> GetProviderElement(const TGUID& IID) override {
        return OLE().GetElement<TAdvProviderElement>(IID);
    }
    Ref<IStoreRoomElement> GetStoreRoomElement(const TGUID& IID) override {
        return OLE().GetElement<TAdvStoreRoomElement>(IID);
    }
    Ref<ICapitalAccountElement> GetCapitalAccountElement(const TGUID& IID) override {
        return OLE().GetElement<TAdvCapitalAccountElement>(IID);
    }
    // The provider catalog the selectors open.
    Ref<IInterface> QuerySyntaxObject(const QString& Path) override {
        if (const auto it = Paths.find(Path); it != Paths.end()) return it->second;
        if (Path == KvProviderTypeIID.ToString()) return MakeRef<TFakeRoom>(KvProviderTypeIID, u"供货商"_qs);
        if (Path == KvCustTypeIID.ToString()) return MakeRef<TFakeRoom>(KvCustTypeIID, u"客户"_qs);
        return TWareBook::QuerySyntaxObject(Path);
    }
    // Read afresh on every call, as the product's book does: an element kept here would hold the
    // book that holds it.
    Ref<IProviderElement> Get_DefaultProvider() override {
        return DefaultProviderIID == GUID_NULL ? Ref<IProviderElement>() : GetProviderElement(DefaultProviderIID);
    }
    Ref<IElement> MyCompany; // the own company; none when null
    Ref<IElement> Get_MyCompany() override { return MyCompany; }
    // As the product's list of rooms, which keeps the rows it read before when a read fails.
    Ref<IInterfaceList> Get_StoreRooms() override {
        Ref<IInterfaceList> rooms = MakeRef<TInterfaceList>();
        for (const TGUID& iid : RoomIIDs) {
            try {
                RoomsRead[iid] = GetStoreRoomElement(iid);
            } catch (const Exception&) {
            }
            rooms->Add(Ref<IInterface>(RoomsRead[iid]));
        }
        return rooms;
    }
    QList<TGUID> RoomIIDs;
    std::map<TGUID, Ref<IStoreRoomElement>> RoomsRead; // emptied by the fixture, as Paths
    // Elements the path lookup finds, by path, before anything else. They hold the book, so the
    // fixture empties this at its end, as logging out empties the product's path lookup.
    std::map<QString, Ref<IInterface>> Paths;
};

class TInStoreTestBase : public ::testing::Test {
protected:
    TProgramScope Program;
    TBookFile File;
    Ref<TBookConn> Conn = MakeRef<TBookConn>(File.FileName);
    Ref<TInStoreBook> Book = [this] {
        Ref<TInStoreBook> book = MakeRef<TInStoreBook>();
        book->Model = MakeRef<TKvDatabaseModel>();
        book->Init_DataConn(Conn.get(), nullptr);
        return book;
    }();
    Ref<TFakeAccount> User = [this] {
        Ref<TFakeAccount> user = MakeRef<TFakeAccount>(u"张三"_qs, QString());
        user->UserIID = CreateRandomGUID();
        for (const TGUID& kind : {KvWareTypeIID, KvProviderTypeIID, KvStoreRoomsIID, InStoreRoomVTypeIID,
                                  TInPriceAuthorityElement::ClassIID})
            user->Grant(kind, 0x3F);
        Book->LoginAs(user);
        return user;
    }();

    TInStoreTestBase() { RegisterCellsetHelpers(); }
    ~TInStoreTestBase() override {
        Book->Paths.clear();
        Book->RoomsRead.clear();
        CollectionHelperSlots() = {};
        TNoticeList::Clear(); // the wares a stock query saw below zero hold the book; the logout forgets them
    }

    void Run(const QString& Sql) { ASSERT_EQ(Conn->ExecuteBatchSql(Sql), S_OK) << Sql.toStdString(); }
    QString G(const TGUID& Value) { return Conn->Get_SqlMaker()->GUIDToSql(Value); }
    QString S(const QString& Value) { return Conn->Get_SqlMaker()->StrToSql(Value); }
    int Count(const QString& Table, const QString& Where = u"1=1"_qs) { return Conn->Count(Table, Where); }

    TGUID AddWare(const QString& SN, const QString& Name, int InPrice = 0) {
        const TGUID iid = CreateRandomGUID();
        Run(Format(u"insert into EWare(IID,PathIID,Status,SerialCode,WareName,InPrice,OutPrice,unitName) values "
                   u"(%s,%s,0,%s,%s,%d,0,'件');",
                   {G(iid), G(KvWareTypeIID), S(SN), S(Name), InPrice}));
        return iid;
    }
    TGUID AddProvider(const QString& Name, const QString& Phone = QString()) {
        const TGUID iid = CreateRandomGUID();
        Run(Format(u"insert into EProvider(IID,PathIID,Status,SerialCode,ProviderName,Phone) values "
                   u"(%s,%s,0,'P1',%s,%s);",
                   {G(iid), G(KvProviderTypeIID), S(Name), S(Phone)}));
        return iid;
    }
    TGUID AddRoom(const QString& Name) {
        const TGUID iid = CreateRandomGUID();
        Run(Format(u"insert into EStoreRoom(IID,PathIID,Status,Comments,Internal,Frequency,EstablishTime,"
                   u"ModifiedTime,StoreRoomName,SerialCode) values (%s,%s,0,'',0,0,now(),now(),%s,'');",
                   {G(iid), G(GUID_NULL), S(Name)}));
        Book->RoomIIDs << iid;
        return iid;
    }
    struct TLine {
        TGUID Ware;
        double Number;
        double Price;
    };
    // The ware-line text of the lines, as the editing frame writes it.
    QString LinesXml(const QList<TLine>& Lines, const TGUID& Kind = IInStoreRoomElement::InterfaceIID) {
        const Ref<TWareRowset> set = kv::NewWareRowset(Book.get(), QString(), Kind);
        for (const TLine& line : Lines) {
            const Ref<TWareRow> row = set->NewEmptyRow();
            set->Get_Elements()->Add(Ref<IInterface>(static_cast<IWareRow*>(row.get())));
            row->Set_WareElement(Book->GetWareElement(line.Ware).get());
            row->Set_Number(Currency::FromDouble(line.Number));
            row->Set_PerPrice(Currency::FromDouble(line.Price));
        }
        return set->XmlText();
    }
    // A new voucher on the book with its header and lines; not saved.
    Ref<TInStoreRoomElement> NewVoucher(const QString& SN, int Status, const QList<TLine>& Lines,
                                        const TGUID& Provider = GUID_NULL, const TGUID& Room = GUID_NULL) {
        const Ref<TInStoreRoomElement> v = MakeRef<TInStoreRoomElement>();
        v->Set_AccountBook(Book.get());
        v->Clear();
        v->PremDetail.SN = SN;
        v->SetVrStatus(Status);
        v->Detail.Provider_IID = Provider;
        v->Detail.StoreRoomIID = Room;
        v->Detail.CatalogIID = CatalogCreditPurchaseIID;
        v->Detail.WareSetXML = LinesXml(Lines);
        Currency sum;
        for (const TLine& line : Lines) sum += Currency::FromDouble(line.Number) * Currency::FromDouble(line.Price);
        v->Detail.WareAmountbeforeDiscount = sum;
        v->Detail.WareAmount = sum;
        v->Detail.WaresetLineCnt = int(Lines.size());
        return v;
    }
    Ref<TAdVInStoreRoomElement> Read(const TGUID& IID) { return Book->OLE().GetElement<TAdVInStoreRoomElement>(IID); }
};

} // namespace kv::test
