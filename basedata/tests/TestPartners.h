// Helpers of the partner tests: the product's account book over a real book file with its
// database model and a user who holds every right of the three partner kinds, SQL run on the
// file, and voucher rows that name partners.
#pragma once

#include "accountbook/tests/TestAccountBook.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "elements/tests/TestKvBook.h"
#include "product/Kv.DatabaseModel.h"

#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/uCommFunc.h"

#include <gtest/gtest.h>

#include <functional>

namespace kv::test {

class TPartnerBook : public TTestOvAccountBook, public TNullKvBookOps {
public:
    std::function<Ref<IOrganElement>(const TGUID&, int)> Organs;
    Ref<IOrganElement> GetOrganElement(const TGUID& IID, int OrganType) override {
        return Organs ? Organs(IID, OrganType) : Ref<IOrganElement>();
    }
    Ref<IPeriodElement> GetPeriodElement(const TGUID&) override { return {}; }
    Ref<IWareElement> GetWareElement(const TGUID&) override { return {}; }
    Ref<IWareElement> GetWareBySN(const QString&) override { return {}; }
    Ref<IWareElement> GetWareByBarCode(const QString&) override { return {}; }
    void LoginAs(const Ref<TFakeAccount>& Account) { FLoginData.ActiveAccountElement = Account; }
};

// A book file opened by the program with a user holding every right of the partner kinds.
struct TPartnerFixture : ::testing::Test {
    TProgramScope Scope;
    TBookFile File;
    Ref<TJet4Conn> Conn;
    Ref<TPartnerBook> Book = MakeRef<TPartnerBook>();
    Ref<TFakeAccount> User = MakeRef<TFakeAccount>(u"张三"_qs, QString());

    TPartnerFixture() {
        Conn = MakeRef<TJet4Conn>(u"JET4:"_qs + File.FileName,
                                  std::shared_ptr<TSqliteDb>(OpenAccountBook(File.FileName)), QString());
        Book->Model = MakeRef<TKvDatabaseModel>();
        Book->Init_DataConn(Conn.get(), nullptr);
        User->UserIID = CreateRandomGUID();
        for (const TGUID& kind : {KvCustTypeIID, KvProviderTypeIID, KvLinkManTypeIID}) User->Grant(kind, 0x3F);
        Book->LoginAs(User);
    }
    void Run(const QString& Sql) { ASSERT_EQ(Conn->ExecuteBatchSql(Sql), S_OK) << Sql.toStdString(); }
    Variant Value(const QString& Sql) {
        Variant v;
        Conn->ExecuteOneValueSql(Sql, v);
        return v;
    }
    QString G(const TGUID& IID) { return Conn->Get_SqlMaker()->GUIDToSql(IID); }
    // The element of that kind read anew from the book.
    template <class E> Ref<E> ReadBack(const TGUID& IID) {
        Ref<E> e = MakeRef<E>();
        e->Set_AccountBook(Book.get());
        e->SetUniqueIID(IID);
        EXPECT_EQ(e->Synchronization(0, nullptr), S_OK);
        return e;
    }
    // A voucher row of the table naming the partner in Column.
    void AddVoucher(const QString& Table, const QString& Column, const TGUID& Partner, int Status = 0,
                    const QString& Date = u"2026-03-01"_qs, const TGUID& Catalog = GUID_NULL,
                    const QString& AmountColumn = QString(), const QString& Amount = QString()) {
        QString columns = u"IID,SN,Status,VrDate,"_qs + Column;
        // A number of its own: a voucher number is unique in its table.
        const TGUID iid = CreateRandomGUID();
        QString values = Format(u"%s,'%s',%d,#%s#,%s", {G(iid), Table + iid.ToString(), Status, Date, G(Partner)});
        if (Catalog != GUID_NULL) {
            columns += u",CatalogIID"_qs;
            values += u","_qs + G(Catalog);
        }
        if (!AmountColumn.isEmpty()) {
            columns += u","_qs + AmountColumn;
            values += u","_qs + Amount;
        }
        Run(Format(u"insert into %s(%s) values (%s);", {Table, columns, values}));
    }
};

} // namespace kv::test
