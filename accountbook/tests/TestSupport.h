// Shared helpers of the account-book tests: readable QString and Variant output in failure
// messages, Jet literals as the program's dialect writes them, and a writer that fills a test
// book with base data and posted vouchers through the program's own INSERT shapes.
#pragma once

#include "accountbook/AdoConn.Access.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/Velm.AccountBook.Datastruct.h"
#include "core/Variant.h"
#include "core/uBaseClass.h"

#include <QString>
#include <QStringList>

#include <ostream>

// GoogleTest finds a printer by argument-dependent lookup, so this one has to sit in the global
// namespace, where QString itself is declared; moved into kv it would no longer be picked for a
// QString in a failure message. The quotes make an empty string or trailing blanks visible.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace kv {

// Stays in kv beside Variant for the same lookup reason. The type name goes before the value, so
// two variants with equal text but different types can be told apart when a comparison fails.
inline void PrintTo(const Variant& v, std::ostream* os) {
    *os << VarTypeName(v.VarType()).toStdString() << '(' << v.ToString().toStdString() << ')';
}

namespace test {

// A database model that knows no table: a test overrides what it asks for.
class TEmptyDataBaseModel : public TLifeObject, public virtual IDataBaseModel {
public:
    // The empty names here agree with the false from HasVrTable and HasBTable below; a test that
    // overrides one side may have to override the other to keep its model consistent.
    QString Get_IIDFdName() override { return {}; }
    QString Get_VrDateFdName() override { return {}; }
    QString Get_SNFdName() override { return {}; }
    QString Get_EstablishTimeFdName() override { return {}; }
    QString Get_ModifiedTimeFdName() override { return {}; }
    QString Get_StatusFdName() override { return {}; }
    QString Get_VrFdList(const TGUID&) override { return {}; }
    QString Get_VrTbName(const TGUID&) override { return {}; }
    QString Get_VrName(const TGUID&) override { return {}; }
    QString Get_VrCatalog(const TGUID&) override { return {}; }
    bool HasVrTable(const TGUID&) override { return false; }
    QString Get_BFdList(const TGUID&) override { return {}; }
    QString Get_BTbName(const TGUID&) override { return {}; }
    QString Get_FolderTbName(const TGUID&) override { return {}; }
    QString Get_BName(const TGUID&) override { return {}; }
    QString Get_BCatalog(const TGUID&) override { return {}; }
    bool HasBTable(const TGUID&) override { return false; }
};

// The Jet dialect's maker of the tests' literals, made before any test: it lives for the
// program by design.
inline const Ref<ISqlMaker> DialectMaker = MakeRef<TJetSqlMaker>();

// Literals and batches as the Jet dialect writes them.
inline ISqlMaker& Dialect() {
    // DialectMaker is an inline variable, so all test sources share one maker. The caller gets a
    // plain reference and takes no ownership.
    return *DialectMaker;
}
// The result is a complete literal with its delimiters, which is why the statement templates below
// put no quotes around their markers.
inline QString G(const TGUID& g) {
    return Dialect().GUIDToSql(g);
}
inline QString D(TDateTime t) {
    return Dialect().DateTimeToSql(t);
}
// Without the last three arguments the literal means midnight: D(2015, 7, 1) is 2015-07-01
// 00:00:00. Milliseconds are always zero.
inline QString D(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
    return D(EncodeDateTime(y, m, d, h, n, s, 0));
}
inline QString S(const QString& text) {
    return Dialect().StrToSql(text);
}
// Turns a list of statements into the single text that ExecuteBatch is given for a voucher and its
// stock rows.
inline QString JoinSqls(const QStringList& statements) {
    return Dialect().JoinSqls(statements);
}

// Goes into VTypeIID of the RWareIn rows and, with VIID, ties each of them to its voucher;
// OutStoreTypeIID does the same for RWareOut.
inline constexpr TGUID InStoreTypeIID = TGUID::FromLiteral("{C6C32A03-EA36-4382-A774-CB1975CA4CED}");
inline constexpr TGUID OutStoreTypeIID = TGUID::FromLiteral("{3E165566-9713-429F-A1A0-CC6BB7FDC105}");
inline constexpr TGUID CreditPurchaseIID = TGUID::FromLiteral("{876300FE-615E-491B-ABA7-C73306ECF289}");
inline constexpr TGUID CreditSaleIID = TGUID::FromLiteral("{FA7C0096-3B02-4457-B0C3-799D0D128972}");
// Vouchers and their stock rows both take this one value, so the two always name the same store
// room.
inline constexpr TGUID StoreRoomIID = TGUID::FromLiteral("{E2D6A86B-9268-4283-8444-693EAF3FA825}");
inline constexpr TGUID CashAccountIID = TGUID::FromLiteral("{65C5916A-8FB6-4FB6-948B-AD293E31F3D7}");

// One ware line of a voucher. Amount and PerPrice are pasted into the SQL unquoted, so each must
// be a valid number such as 2.5; an empty string would leave a gap between two commas and break
// the statement.
struct TLine {
    TGUID Ware;
    QString Amount;
    QString PerPrice;
};

// Writes rows with the column lists and literal forms of the program's row builders.
class TBookWriter {
public:
    // Only a reference is kept, so the database must outlive the writer.
    explicit TBookWriter(TSqliteDb& db) : FDb(db) {}

    // The default iid is evaluated anew at each call, so every ware gets its own key unless the
    // test passes a fixed one. The name also serves as SerialCode, and inPrice is pasted in as a
    // bare number.
    TGUID AddWare(const QString& name, const QString& inPrice, TGUID iid = CreateRandomGUID()) {
        FDb.ExecuteEffect(
            QStringLiteral(
                "insert into EWare(IID,PathIID,Comments,SerialCode,FactorySN,WareName,Manufacturer_Name,"
                "BarCode,ApplyFor,unitName,unitisDecimal,OtherDeploy,InPrice,OutPrice,AgentPrice) values "
                "(%1,%2,'',%3,'',%4,'','','','件',0,'',%5,0,0);")
                .arg(G(iid), G(TGUID::FromLiteral("{406664D3-0A68-4747-8341-D719F84F29E9}")), S(name),
                     S(name), inPrice));
        return iid;
    }

    // PathIID gets the literal of GUID_NULL, not an SQL NULL. All values go in through a single
    // arg call, so a percent sign with a digit in the name is not taken for a marker.
    TGUID AddCust(const QString& name, const QString& initReceiveAble, TGUID iid = CreateRandomGUID()) {
        FDb.ExecuteEffect(
            QStringLiteral(
                "insert into ECust(IID,PathIID,Comments,Cust_Type,SerialCode,CustName,Spokesman_Name,"
                "Address,Phone,ZIP,Fax,Email,PriceRate,PriceStyle,InitReceiveAble,TaxCode,Bankofdeposit,"
                "Acount,IDCard,HomePage) values "
                "(%1,%2,'',1,'',%3,'','','','','','',100,0,%4,'','','','','');")
                .arg(G(iid), G(GUID_NULL), S(name), initReceiveAble));
        return iid;
    }

    TGUID AddProvider(const QString& name, const QString& initPayAble, TGUID iid = CreateRandomGUID()) {
        FDb.ExecuteEffect(
            QStringLiteral(
                "insert into EProvider(IID,PathIID,Comments,SerialCode,ProviderName,Spokesman_Name,Address,"
                "Phone,ZIP,Fax,Email,InitPayAble,TaxCode,Bankofdeposit,Acount,AccountServerURL,"
                "FactorIIDInProvider) values (%1,%2,'','',%3,'','','','','','',%4,'','','','',%5);")
                .arg(G(iid), G(GUID_NULL), S(name), initPayAble, G(GUID_NULL)));
        return iid;
    }

    // An in-store voucher with its stock rows (a posted one, status >= 0, has them), in one batch.
    TGUID InStore(TDateTime vrDate, int status, const TGUID& provider, const TGUID& catalog,
                  const QString& amount, const QList<TLine>& lines) {
        // Made first because the voucher row stores it as IID and each stock row repeats it as
        // VIID; the test gets the same value back.
        TGUID iid = CreateRandomGUID();
        QStringList batch{
            QStringLiteral(
                "insert into V_InStoreRoom(IID,Comments,SN,VrDate,Status,Provider_IID,StoreRoomIID,"
                "EmployeeName,WareSetXML,WareSetSummary,WareAmount,WareAmountbeforeDiscount,WareNumber,"
                "WaresetLineCnt,FirstPayed,CatalogIID,VSourceSN,VSourceIID) values "
                "(%1,'',%2,%3,%4,%5,%6,'','','',%7,%7,0,%8,0,%9,'',%10);")
                .arg(G(iid), S(NextSN()), D(vrDate), QString::number(status), G(provider), G(StoreRoomIID),
                     amount, QString::number(lines.size()), G(catalog))
                .arg(G(GUID_NULL))};
        // Status 0 already counts as posted. With a negative status the voucher still records the
        // number of lines, but the lines themselves are stored nowhere, since WareSetXML stays
        // empty.
        if (status >= 0)
            for (const TLine& line : lines)
                batch << StockRow(QStringLiteral("RWareIn"), line, provider, 2, catalog, vrDate, iid,
                                  InStoreTypeIID);
        FDb.ExecuteBatch(JoinSqls(batch));
        return iid;
    }

    // Mirrors InStore with a customer as the organ, whose stock rows carry organ type 0 where a
    // provider's carry 2. The amount is written as given, both before and after discount, and is
    // not worked out from the lines.
    TGUID OutStore(TDateTime vrDate, int status, const TGUID& cust, const TGUID& catalog,
                   const QString& amount, const QList<TLine>& lines) {
        TGUID iid = CreateRandomGUID();
        QStringList batch{
            QStringLiteral(
                "insert into V_OutStoreRoom(IID,Comments,SN,VrDate,Status,Cust_IID,StoreRoomIID,"
                "EmployeeName,WareSetXML,WareSetSummary,WareAmount,WareAmountbeforeDiscount,WareNumber,"
                "WareSetLineCnt,FirstReceived,CatalogIID,VSourceSN,VSourceIID,VSourceTypeIID) values "
                "(%1,'',%2,%3,%4,%5,%6,'','','',%7,%7,0,%8,0,%9,'',%10,%10);")
                .arg(G(iid), S(NextSN()), D(vrDate), QString::number(status), G(cust), G(StoreRoomIID),
                     amount, QString::number(lines.size()), G(catalog))
                .arg(G(GUID_NULL))};
        if (status >= 0)
            for (const TLine& line : lines)
                batch << StockRow(QStringLiteral("RWareOut"), line, cust, 0, catalog, vrDate, iid,
                                  OutStoreTypeIID);
        FDb.ExecuteBatch(JoinSqls(batch));
        return iid;
    }

    // A receipt from a customer (table V_WareReceiveMoney) or a payment to a provider
    // (V_WarePayMoney).
    TGUID Money(bool receipt, TDateTime vrDate, int status, const TGUID& organ, const QString& amount) {
        // The receipt flag picks the table, the organ's two column names and the summary text
        // together. The first arg call fills markers 1 to 9 and the second fills 10 and 11; marker
        // 6 puts the voucher date into both accept dates as well.
        TGUID iid = CreateRandomGUID();
        FDb.ExecuteEffect(
            QStringLiteral(
                "insert into %1(IID,Comments,SN,VrDate,Status,%2,%3,CapitalAccountIID,Summary,PayStyle,"
                "PayStyleEx,AcceptDateFrom,AcceptDateToo,BankdraftSN,Amount,EmployeeName,Agreement_SN) "
                "values (%4,'',%5,%6,%7,%8,'',%9,%10,'现金',0,%6,%6,'',%11,'','');")
                .arg(receipt ? QStringLiteral("V_WareReceiveMoney") : QStringLiteral("V_WarePayMoney"),
                     receipt ? QStringLiteral("Cust_IID") : QStringLiteral("Provider_IID"),
                     receipt ? QStringLiteral("CustName") : QStringLiteral("ProviderName"), G(iid),
                     S(NextSN()), D(vrDate), QString::number(status), G(organ), G(CashAccountIID))
                .arg(S(receipt ? QStringLiteral("配件款") : QStringLiteral("配件付款")), amount));
        return iid;
    }

private:
    // Yields 201507-001, then 201507-002, whatever the voucher's date. The three digits are a
    // minimum width, so the thousandth number is 201507-1000 and no longer sorts as text after
    // 201507-999.
    QString NextSN() { return QStringLiteral("201507-%1").arg(++FSerial, 3, 10, QLatin1Char('0')); }

    // Amounts go in with the sign the test gave; the table alone tells stock coming in from stock
    // going out. VSN stays empty, so a row leads back to its voucher through VIID and VTypeIID,
    // not through the serial number.
    QString StockRow(const QString& table, const TLine& line, const TGUID& organ, int organType,
                     const TGUID& catalog, TDateTime vrDate, const TGUID& voucher, const TGUID& voucherType) {
        return QStringLiteral(
                   "insert into %1(IID,WareIID,Frequency,Amount,PerPrice,StoreRoomIID,OrganIID,OrganType,"
                   "CatalogIID,VrDate,Comments,VIID,VTypeIID,VDiscount,VSN,VSummyXML,VHref) values "
                   "(%2,%3,0,%4,%5,%6,%7,%8,%9,%10,'',%11,%12,1,'','','');")
            .arg(table, G(CreateRandomGUID()), G(line.Ware), line.Amount, line.PerPrice, G(StoreRoomIID),
                 G(organ), QString::number(organType), G(catalog))
            .arg(D(vrDate), G(voucher), G(voucherType));
    }

    TSqliteDb& FDb;
    // Shared by in-store, out-store and money vouchers, so numbers do not repeat within one
    // writer; a second writer on the same book starts at 001 again.
    int FSerial = 0;
};

} // namespace test
} // namespace kv
