// Helpers of the period tests: a book file with a logged-in user over a real local connection,
// and rows written straight into the file (wares, customers, vouchers, stock rows, periods).
#pragma once

#include "accountbook/AccountBookSchema.h"
#include "accountbook/tests/TestConn.h"
#include "accountbook/tests/TestOldBook.h"
#include "accountbook/tests/TestRights.h"
#include "core/SysUtils.h"
#include "elements/tests/TestBook.h"

namespace kv::test {

inline const QString InStoreType = u"{C6C32A03-EA36-4382-A774-CB1975CA4CED}"_qs;
inline const QString CreditSale = u"{FA7C0096-3B02-4457-B0C3-799D0D128972}"_qs;
inline const QString CreditPurchase = u"{876300FE-615E-491B-ABA7-C73306ECF289}"_qs;

struct TPeriodBook {
    TBookFile File;
    Ref<TTestBook> Book = TTestBook::Open(File.FileName);
    Ref<TFakeAccount> User = MakeRef<TFakeAccount>(u"张三"_qs, QString());

    TPeriodBook() {
        User->UserIID = CreateRandomGUID();
        Book->Account = User;
    }
    // SQLite text run on the file through a handle of its own.
    void Sql(const QString& Text) const { OpenAccountBook(File.FileName)->ExecuteSqliteScript(Text); }
    Variant Value(const QString& SqliteText) const { return OpenAccountBook(File.FileName)->OneValue(SqliteText); }
    int Count(const QString& Table, const QString& Where = u"1"_qs) const {
        return Value(Format(u"select count(*) from %s where %s", {Table, Where})).ToInt();
    }

    QString Ware(double InPrice) const {
        const QString iid = CreateRandomGUID().ToString();
        Sql(Format(u"insert into EWare (IID, PathIID, InPrice) values ('%s', '%s', %s);",
                   {iid, GUID_NULL.ToString(), QString::number(InPrice)}));
        return iid;
    }
    // A stock row of an in-store voucher (In) or of a sale (Out) dated Date.
    QString StockRow(bool In, const QString& Ware, double Amount, double Price, const QString& Date) const {
        const QString iid = CreateRandomGUID().ToString();
        Sql(Format(u"insert into %s (IID, WareIID, Amount, PerPrice, StoreRoomIID, VrDate, VTypeIID, CatalogIID) "
                   u"values ('%s', '%s', %s, %s, '%s', '%s', '%s', '%s');",
                   {In ? u"RWareIn"_qs : u"RWareOut"_qs, iid, Ware, QString::number(Amount), QString::number(Price),
                    BuiltInStoreRoomIID.ToString(), Date,
                    In ? InStoreType : u"{3E165566-9713-429F-A1A0-CC6BB7FDC105}"_qs, In ? CreditPurchase : CreditSale}));
        return iid;
    }
    QString Customer(double InitReceiveAble) const {
        const QString iid = CreateRandomGUID().ToString();
        Sql(Format(u"insert into ECust (IID, PathIID, InitReceiveAble) values ('%s', '%s', %s);",
                   {iid, GUID_NULL.ToString(), QString::number(InitReceiveAble)}));
        return iid;
    }
    QString Sale(const QString& Cust, double Amount, const QString& Date, int Status = 0) const {
        const QString iid = CreateRandomGUID().ToString();
        Sql(Format(u"insert into V_OutStoreRoom (IID, Status, VrDate, Cust_IID, WareAmount, CatalogIID) "
                   u"values ('%s', %d, '%s', '%s', %s, '%s');",
                   {iid, Status, Date, Cust, QString::number(Amount), CreditSale}));
        return iid;
    }
    QString Receipt(const QString& Cust, double Amount, const QString& Date) const {
        const QString iid = CreateRandomGUID().ToString();
        Sql(Format(u"insert into V_WareReceiveMoney (IID, Status, VrDate, Cust_IID, Amount) "
                   u"values ('%s', 0, '%s', '%s', %s);",
                   {iid, Date, Cust, QString::number(Amount)}));
        return iid;
    }
    // The period that stamped the row of that table; empty while the row is open.
    QString PeriodOf(const QString& Table, const QString& IID) const {
        return Value(Format(u"select ifnull(VPeriodIID, '') from %s where IID='%s'", {Table, IID})).ToString();
    }
    // The IID of the latest period row.
    QString LatestPeriod() const {
        return Value(u"select IID from P_FinancePeriod order by EstablishTime desc limit 1"_qs).ToString();
    }
    // Makes the book look like one of version 13.20: no marks, no pMark_ queries, no picture
    // names of wares.
    void MakeOld() const;
};

inline void TPeriodBook::MakeOld() const {
    test::MakeOld(File.FileName);
}

} // namespace kv::test
