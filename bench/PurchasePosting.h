// The purchase the posting benchmarks post: 20 wares, a provider and a store room written into a
// book under fixed identities (so that programs started apart find the same ones), and a posted
// in-store voucher of 20 lines over them, filled as its editing frame fills it.
#pragma once

#include "core/SysUtils.h"
#include "product/Kv.WareSet.h"
#include "product/Kv.def.h"
#include "vouchers/Vr.InStoreRoom.h"
#include "workspace/Kv.AccountBook.h"

#include <QByteArray>
#include <QList>

namespace kv::bench {

class TPurchasePosting {
public:
    static constexpr int Lines = 20;

    // Writes the wares, the provider and the store room into the book when Write; then makes
    // the voucher's 20 lines over them.
    TPurchasePosting(TKv13AccountBookElement& Book, bool Write) : FBook(Book) {
        const Ref<ISqlDataConn> conn = Book.Get_SqlDataConn();
        const auto g = [&](const TGUID& iid) { return conn->Get_SqlMaker()->GUIDToSql(iid); };
        if (Write) {
            QStringList rows;
            for (int i = 0; i < Lines; ++i)
                rows << Format(u"insert into EWare(IID,PathIID,Status,SerialCode,WareName,InPrice,unitName) values "
                               u"(%s,%s,0,'W%d','配件%d',%d,'件');",
                               {g(Fixed(i)), g(KvWareTypeIID), i, i, 10 + i});
            rows << Format(u"insert into EProvider(IID,PathIID,Status,SerialCode,ProviderName) values "
                           u"(%s,%s,0,'P1','东风配件');",
                           {g(Provider), g(KvProviderTypeIID)});
            rows << Format(u"insert into EStoreRoom(IID,PathIID,Status,StoreRoomName,SerialCode) values "
                           u"(%s,%s,0,'一号库','');",
                           {g(Room), g(GUID_NULL)});
            conn->ExecuteBatchSql(conn->Get_SqlMaker()->JoinSqls(rows));
        }
        const Ref<IInterface> rowset = Book.NewWareRowset(QString(), IInStoreRoomElement::InterfaceIID);
        auto* set = dynamic_cast<TWareSet*>(rowset.get());
        for (int i = 0; i < Lines; ++i) {
            const Ref<TWareRow> row = set->NewEmptyRow();
            set->Get_Elements()->Add(Ref<IInterface>(static_cast<IWareRow*>(row.get())));
            row->Set_WareElement(Book.GetWareElement(Fixed(i)).get());
            row->Set_Number(Currency(i % 3 + 1));
            row->Set_PerPrice(Currency(10 + i));
        }
        FLinesXml = set->XmlText();
        FSum = set->GetSum();
        FSummary = set->Hint();
    }

    // A new voucher as the frame leaves it before saving: posted, its header and its lines,
    // numbered Prefix-1, Prefix-2, ...
    template <class T = TInStoreRoomElement> Ref<T> NewVoucher(const QString& Prefix = u"B"_qs) {
        const Ref<T> v = MakeRef<T>();
        v->Set_AccountBook(&FBook);
        v->Clear();
        v->SetVrStatus(0);
        v->PremDetail.SN = Format(u"%s-%d", {Prefix, ++FSerial});
        v->PremDetail.VrDate = EncodeDate(2026, 3, 10);
        TKvDataView::InstoreRoom& d = v->Detail;
        d.Provider_IID = Provider;
        d.StoreRoomIID = Room;
        d.CatalogIID = CatalogCreditPurchaseIID;
        d.EmployeeName = u"张三"_qs;
        d.WareSetXML = FLinesXml;
        d.WareSetSummary = FSummary;
        d.WareAmountbeforeDiscount = FSum;
        d.WareAmount = FSum;
        d.WaresetLineCnt = Lines;
        return v;
    }

    // The most users UsersSql makes.
    static constexpr int MostUsers = 2000;
    // Removes the users that UsersSql adds and their filler.
    static constexpr const char* DropUsersSql =
        "delete from Audit where UserName like 'bench-%'; drop table if exists BenchFiller";
    // The statements, for a raw handle on the book's file, that make the book hold Count users
    // in all (1 < Count <= MostUsers): the administrator and users named bench-1, bench-2, ...
    // with his rights and a digest of the program's form. The rest up to MostUsers are written
    // as rows of the same shape into a table of their own, so that every count writes as much
    // to the book and only the number of users differs.
    static QList<QByteArray> UsersSql(int Count) {
        const QByteArray rows = "with recursive n(i) as (select 1 union all select i+1 from n where i<%1) "
                                "select printf('{%08X-0000-4000-8000-000000000000}', i), 0, 'bench-'||i, 'bench-'||i, "
                                "'d41d8cd98f00b204e9800998ecf8427e', (select AuthorityXML from Audit where "
                                "UserName='Administrator') from n";
        const auto rowsOf = [&](int n) { return QByteArray(rows).replace("%1", QByteArray::number(n)); };
        QList<QByteArray> sql = {
            "create table if not exists BenchFiller as select IID, Status, UserName, NikeName, MD5PassWrd, "
            "AuthorityXML from Audit where 0",
            "create unique index if not exists BenchFiller_IID on BenchFiller (IID)",
            "create index if not exists BenchFiller_UserName on BenchFiller (UserName)",
            "delete from Audit where UserName like 'bench-%'", "delete from BenchFiller",
            "insert into Audit (IID, Status, UserName, NikeName, MD5PassWrd, AuthorityXML) " + rowsOf(Count - 1)};
        if (Count < MostUsers) sql << "insert into BenchFiller " + rowsOf(MostUsers - Count);
        return sql;
    }

    static constexpr TGUID Provider = TGUID::FromLiteral("{B0000001-0000-4000-8000-0000000000B1}");
    static constexpr TGUID Room = TGUID::FromLiteral("{B0000002-0000-4000-8000-0000000000B1}");

private:
    static TGUID Fixed(int Ware) { return TGUID::Parse(QString::asprintf("{B1%06X-0000-4000-8000-0000000000B1}", Ware)); }

    TKv13AccountBookElement& FBook;
    QString FLinesXml;
    Currency FSum;
    QString FSummary;
    int FSerial = 0;
};

} // namespace kv::bench
