// The statement and ledger tests' book: a real book file opened as the product's account book,
// whose providers, customers and finance periods are the real elements read from the file, with
// a logged-in user holding the rights the test grants; vouchers are written straight into the
// file, and months are settled by the real month settlement.
#pragma once

#include "accountbook/Kv.Authority.h"
#include "basedata/B.Cust.h"
#include "basedata/B.Provider.h"
#include "core/DateUtils.h"
#include "elements/Sql.OLE.h"
#include "elements/tests/TestVoucher.h"
#include "product/Kv.AccountBook.DataStruct.h"
#include "product/Kv.DatabaseModel.h"
#include "reports/Kv.Event.h"
#include "reports/Kv.FinancePeriod.h"
#include "reports/Kv.Rpt.Builder.h"

#include <gtest/gtest.h>

namespace kv::test {

class TStatementBook : public TVoucherBook {
public:
    Ref<IProviderElement> GetProviderElement(const TGUID& IID) override {
        return TOLE{this}.GetElement<TProviderElement>(IID);
    }
    Ref<ICustElement> GetCustElement(const TGUID& IID) override { return TOLE{this}.GetElement<TCustElement>(IID); }
    Ref<IPeriodElement> GetPeriodElement(const TGUID& IID) override {
        return IID == GUID_NULL ? Ref<IPeriodElement>() : TFinancePeriodElement::CreatePeriodElement(this, IID);
    }
    Ref<IPeriodElement> Get_CurrentPeriodElement() override {
        return GetPeriodElement(Query_CurrentPeriodIID(Get_SqlDataConn().get()));
    }
};

// The book file opened as a book of class B (a TStatementBook) for a logged-in user.
template <class B = TStatementBook> struct TStatementFixtureOf {
    TProgramScope Program;
    TScriptedUIService Ui;
    TBookFile File;
    Ref<TBookConn> Conn = MakeRef<TBookConn>(File.FileName);
    Ref<B> Book = MakeRef<B>();
    Ref<TFakeAccount> User = MakeRef<TFakeAccount>(u"张三"_qs, QString());

    TStatementFixtureOf() {
        Book->Model = MakeRef<TKvDatabaseModel>();
        Book->Init_DataConn(Conn.get(), nullptr);
        User->UserIID = CreateRandomGUID();
        Book->LoginAs(User);
        RegisterPartnerStatements();
    }
    ~TStatementFixtureOf() {
        RptBuilderSlots() = {};
        PartnerPageSlots() = {};
    }

    void Sql(const QString& SqliteText) const { Script(File.FileName, SqliteText); }
    // Grants the report rights (bit 0 receivables; the provider pages' report right is no
    // operation of the item, so every logged-in user holds it) and rights on the stock vouchers.
    void Grant(int32_t ReportOps, bool InStore = false, bool OutStore = false) {
        User->Grant(TRptAuthorityElement::ClassIID, ReportOps);
        User->Grant(KvInStoreTypeIID, InStore ? 1 : 0);
        User->Grant(KvOutStoreTypeIID, OutStore ? 1 : 0);
    }

    // Nobody is logged in: every right is refused.
    void LogOut() { Book->LoginAs({}); }

    Ref<TProviderElement> Provider(const QString& Name, double InitPayAble) {
        const TGUID iid = CreateRandomGUID();
        Sql(Format(u"insert into EProvider (IID, PathIID, ProviderName, InitPayAble) values ('%s', '%s', '%s', %s);",
                   {iid.ToString(), KvProviderTypeIID.ToString(), Name, QString::number(InitPayAble)}));
        return TOLE{Book}.GetElement<TProviderElement>(iid);
    }
    Ref<TCustElement> Customer(const QString& Name, double InitReceiveAble) {
        const TGUID iid = CreateRandomGUID();
        Sql(Format(u"insert into ECust (IID, PathIID, CustName, InitReceiveAble) values ('%s', '%s', '%s', %s);",
                   {iid.ToString(), KvCustTypeIID.ToString(), Name, QString::number(InitReceiveAble)}));
        return TOLE{Book}.GetElement<TCustElement>(iid);
    }
    // A stock voucher (in-store of a provider or out-store of a customer) numbered SN, dated
    // Day at noon, entered at Entered past noon (minutes), of that catalog and status.
    void Stock(IUniqueObject* Partner, const QString& SN, const QString& Day, double Amount, const TGUID& Catalog,
               int Status = 0, int Entered = 0) {
        const bool in = bool(Supports<IProviderElement>(Partner));
        Sql(Format(u"insert into %s (IID, SN, Status, VrDate, EstablishTime, %s, WareAmount, CatalogIID, "
                   u"WareSetSummary, EmployeeName) values ('%s', '%s', %d, '%s 12:00:00', '%s 12:%s:00', '%s', %s, "
                   u"'%s', '配件%s', '李四');",
                   {in ? u"V_InStoreRoom"_qs : u"V_OutStoreRoom"_qs, in ? u"Provider_IID"_qs : u"Cust_IID"_qs,
                    CreateRandomGUID().ToString(), SN, Status, Day, Day, QString::number(Entered).rightJustified(2, u'0'),
                    Partner->IID().ToString(), QString::number(Amount),
                    Catalog.ToString(), SN}));
    }
    // A payment to a provider or a receipt from a customer.
    void Money(IUniqueObject* Partner, const QString& SN, const QString& Day, double Amount, int Status = 0,
               int Entered = 0) {
        const bool pay = bool(Supports<IProviderElement>(Partner));
        Sql(Format(u"insert into %s (IID, SN, Status, VrDate, EstablishTime, %s, Amount, PayStyle, EmployeeName) "
                   u"values ('%s', '%s', %d, '%s 12:00:00', '%s 12:%s:00', '%s', %s, '现金', '王五');",
                   {pay ? u"V_WarePayMoney"_qs : u"V_WareReceiveMoney"_qs, pay ? u"Provider_IID"_qs : u"Cust_IID"_qs,
                    CreateRandomGUID().ToString(), SN, Status, Day, Day, QString::number(Entered).rightJustified(2, u'0'),
                    Partner->IID().ToString(), QString::number(Amount)}));
    }
    // Settles the month up to its last second.
    void Settle(int Y, int M) {
        TKvEvent event{Book};
        ASSERT_EQ(event.DoMonthSettle(Y, M, EncodeDateTime(Y, M, DaysInAMonth(Y, M), 23, 59, 59, 0)), 0);
    }
};

using TStatementFixture = TStatementFixtureOf<>;

// A provider and a customer over January to March 2015, January and February settled.
struct TThreeMonths : TStatementFixture {
    Ref<TProviderElement> Prov = Provider(u"华达配件"_qs, 1000);
    Ref<TCustElement> Cust = Customer(u"北京汽修"_qs, 200);

    TThreeMonths() {
        Grant(0x7, true, true);
        // January: on the 5th the payment was entered before the purchase, and shows after it.
        Stock(Prov.get(), u"RK01"_qs, u"2015-01-05"_qs, 500, CatalogCreditPurchaseIID, 0, 10);
        Money(Prov.get(), u"FK01"_qs, u"2015-01-05"_qs, 300, 0, 5);
        Stock(Prov.get(), u"RK02"_qs, u"2015-01-20"_qs, 200, CatalogCashPurchaseIID, 1);
        Money(Prov.get(), u"FK02"_qs, u"2015-01-25"_qs, 999, -2);                  // voided
        Stock(Prov.get(), u"RK03"_qs, u"2015-01-26"_qs, 400, CatalogGiftInIID);   // a gift owes nothing
        Stock(Cust.get(), u"XS01"_qs, u"2015-01-08"_qs, 300, CatalogCreditSaleIID, 0, 20);
        Money(Cust.get(), u"SK01"_qs, u"2015-01-08"_qs, 100, 0, 1);
        Stock(Cust.get(), u"XS02"_qs, u"2015-01-15"_qs, 999, CatalogCreditSaleIID, -1); // a draft
        Settle(2015, 1);
        Stock(Prov.get(), u"RK04"_qs, u"2015-02-10"_qs, 150, CatalogCreditPurchaseIID);
        Money(Prov.get(), u"FK03"_qs, u"2015-02-28"_qs, 100);
        Stock(Cust.get(), u"XS03"_qs, u"2015-02-02"_qs, 120, CatalogCashSaleIID, 1);
        Money(Cust.get(), u"SK02"_qs, u"2015-02-20"_qs, 250);
        Settle(2015, 2);
        Money(Prov.get(), u"FK04"_qs, u"2015-03-03"_qs, 50, 0, 1);
        Stock(Prov.get(), u"RK05"_qs, u"2015-03-03"_qs, 80, CatalogCreditPurchaseIID, 0, 30);
        Stock(Cust.get(), u"XS04"_qs, u"2015-03-05"_qs, 60, CatalogCreditSaleIID);
    }
    TRptBuilder Builder() { return TRptBuilder{GUID_NULL, Book}; }
};

// The list read into its rows; fails the test when the read does not answer 0.
inline QList<Ref<IInterface>> StatementRows(const Ref<IInterface>& List) {
    const Ref<ISynchronizationAble> sync = Supports<ISynchronizationAble>(List);
    EXPECT_EQ(sync->Synchronization(0, nullptr), S_OK);
    QList<Ref<IInterface>> rows;
    const Ref<IInterfaceList> elements = Supports<ICollection>(List)->Get_Elements();
    for (int i = 0; i < elements->Count(); ++i) rows << elements->Get(i);
    return rows;
}

inline Variant Cell(const Ref<IInterface>& Row, int Column) { return Supports<IPriorityListItem>(Row)->Values(Column); }

inline QString CaptionOfList(const Ref<IInterface>& List) { return Supports<IElement>(List)->Caption(); }

// The bar's entries: a link's caption as written, a text's in brackets.
inline QStringList BarOf(const Ref<IInterface>& View) {
    const Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
    EXPECT_EQ(Supports<IViewElement2>(View)->Init_NavBars(bar.get()), 1);
    QStringList out;
    for (int i = 0; i < bar->Count(); ++i) {
        const QString caption = Supports<IElement>(bar->Get(i))->Caption();
        out << (Supports<IShortCutElement>(bar->Get(i)) ? caption : u"["_qs + caption + u"]"_qs);
    }
    return out;
}

// The target of the bar's link of that caption; null when there is none.
inline Ref<IInterface> BarLink(const Ref<IInterface>& View, const QString& Caption) {
    const Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
    Supports<IViewElement2>(View)->Init_NavBars(bar.get());
    for (int i = 0; i < bar->Count(); ++i)
        if (const Ref<IShortCutElement> link = Supports<IShortCutElement>(bar->Get(i));
            link && Supports<IElement>(link)->Caption() == Caption)
            return link->QueryLinkElement();
    return {};
}

} // namespace kv::test
