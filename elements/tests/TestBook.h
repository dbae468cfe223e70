// Shared helpers of the element tests: a small account book that answers the SQL access of an
// open book over a real local connection (everything else refuses), a fresh book file that
// several such books open at once, and an order voucher element over table V_Order built on
// the element chain and the row statements, as the voucher kinds build theirs.
#pragma once

#include "accountbook/AccountBookSchema.h"
#include "accountbook/DataConn.Ado.Jet4.h"
#include "accountbook/Velm.AccountBook.def.h"
#include "accountbook/tests/TestConn.h"
#include "accountbook/tests/TestSupport.h"
#include "accountbook/velm.SqlCmder.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/uCommFunc.h"
#include "elements/Sql.AccountBook.SqlMaker.h"
#include "elements/Sql.DbFillAbleEment.h"

#include <QStringList>

#include <memory>

namespace kv::test {

// An open account book reduced to its data connection and an optional logged-in user.
class TTestBook : public TLifeObject, public virtual ISqlAccountBookElement {
public:
    explicit TTestBook(Ref<ISqlDataConn> Conn) : FConn(std::move(Conn)) {}

    // A book over a local connection to the file (":memory:" for a new book in memory).
    static Ref<TTestBook> Open(const QString& FileName) {
        std::shared_ptr<TSqliteDb> db = FileName == u":memory:"_qs
                                            ? std::shared_ptr<TSqliteDb>(CreateAccountBook(FileName))
                                            : std::shared_ptr<TSqliteDb>(OpenAccountBook(FileName));
        return MakeRef<TTestBook>(TAdoJetDataConnBuilder{QString(), db, u"JET4:"_qs + FileName}.Build());
    }

    Ref<IAccountElement> Account;

    // IElement, ISimpleAccountBookElement
    TGUID IID() override { return GUID_NULL; }
    QString Caption() override { return u"测试账套"_qs; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    bool CheckAccountBookIID() override { return true; }
    bool QueryAvailable() override { return true; }
    Ref<IAccountBookInfoElement> Get_AccountBookInfoElement() override { return {}; }
    QString Get_UNC() override { return FConn->Get_UNC(); }
    // IAuthorityAccountBook
    Ref<IAccountElement> Get_ActiveAccountElement() override { return Account; }
    HRESULT Get_AuthorityElements(TAuthorityElements&) override { return E_NOTIMPL; }
    // ISqlAccountBookElement
    HRESULT Init_DataConn(ISqlDataConn* DataConn, IAccountBookInfoElement*) override {
        FConn = DataConn;
        return S_OK;
    }
    Ref<ISqlDataConn> Get_SqlDataConn() override { return FConn; }
    Ref<IDataBaseModel> Get_DataBaseModel() override { Unused(); }
    Ref<IInterface> Get_BaseFolder(const TGUID&, const TGUID&, IInterface*) override { Unused(); }
    QString NewLogInsertSql(const TGUID&) override { Unused(); }
    QString RecheckLogInsertSql(const TGUID&) override { Unused(); }
    QString InvalidLogInsertSql(const TGUID&) override { Unused(); }
    Ref<IViewElement> CreateClueView(IInterface*) override { Unused(); }
    Ref<IViewElement> CreateMapView(IViewElement*) override { Unused(); }
    Ref<IViewElement> CreatePivotView(IViewElement*) override { Unused(); }
    // IVelmAccountBookElement: not needed by the element chain.
    bool QueryMustUpgrade() override { return false; }
    void KeepConnected() override {}
    bool QueryLoginValid() override { return true; }
    HRESULT Get_AptitudeMenuItems(QList<QAction*>&, const TMenuClickEvent&) override { Unused(); }
    Ref<IInterface> AptitudeSearch(const QString&, IProgressTaskCallback*) override { Unused(); }
    QString Get_AptitudeCaption() override { Unused(); }
    TDateTime Get_OpDate() override { return Date(); }
    int ChangeOpDate() override { Unused(); }
    Ref<IElement> CreateMyCompany() override { Unused(); }
    Ref<IElement> Get_MyCompany() override { Unused(); }
    int AddIdleSink(IIdleAdviseSink*) override { Unused(); }
    int RemoveIdleSink(IIdleAdviseSink*) override { Unused(); }
    HRESULT LoginUser(const QString&, const QString&, Ref<IAccountElement>&) override { Unused(); }
    void Login(IAccountElement*, IInterface*) override { Unused(); }
    void Logout() override { Unused(); }
    TGUID Get_LogIID() override { return GUID_NULL; }
    Ref<IAuthoritySet> XmlToAuthoritySet(const QString&) override { Unused(); }
    Ref<IAuthoritySet> XmlToAuthoritySet2(const QString&) override { Unused(); }
    Ref<IAuthoritySet> PowerXmlToAuthoritySet(const QString&) override { Unused(); }
    Ref<IAuthoritySet> PowerXmlToAuthoritySet2(const QString&) override { Unused(); }
    Ref<IVarField> GetVarFieldByName(const QString&, bool) override { Unused(); }
    Ref<IVarField> GetVarField(const TGUID&) override { Unused(); }
    Ref<IVarField> GetVarFieldEx(const TGUID&, const QString&, bool) override { Unused(); }
    Ref<ILogItem> GetLogItem(const TGUID&, const TGUID&) override { Unused(); }
    Ref<IInterface> QuerySyntaxObject(const QString&) override { Unused(); }
    Ref<IInterface> QuerySyntaxObjectFrom(IInterface*, const QString&) override { Unused(); }
    Ref<IInterfaceList> Get_TopSyntaxObjects() override { Unused(); }
    Ref<IInterface> Get_BarList() override { Unused(); }
    Ref<IInterface> Get_AccountBookWindow() override { Unused(); }
    bool QueryContextMenuAble(Ref<IContextMenuAble>&) override { Unused(); }

private:
    [[noreturn]] static void Unused() { throw Exception(u"test book: not expected here"_qs); }

    Ref<ISqlDataConn> FConn;
};

// A fresh account-book file in a folder of its own, opened by as many books as a test needs
// (each with its own connection, as two programs on one file).
struct TSharedBook {
    TBookFile File;
    Ref<TTestBook> Open() { return TTestBook::Open(File.FileName); }
};

inline const QString OrderTable = QStringLiteral("V_Order");
inline const QString OrderColumns = QString::fromUtf16(VoucherPremColumnList) + u",Provider_IID"_qs;

// An order with its header and provider, read with the order's column list. Its write updates
// the row when it exists and inserts it otherwise; ModifiedTime goes to now() on both.
class TTestOrder : public TDbKeyRWFillAbleElement {
public:
    TVelmDataView::VoucherPrem Prem;
    TGUID Provider;
    QStringList Stored; // every column index that Set_Value received, in order

    TGUID IID() override { return Prem.IID; }
    QString Class_TypeName() override { return u"订单"_qs; }
    TVrCmdSqlMaker Maker() { return TVrCmdSqlMaker{Prem.IID, OrderTable, Get_SqlDataConn()}; }

protected:
    QString ReadSql() override { return Maker().ReadSql(OrderColumns); }
    QString DirtySql() override { return Maker().DirtySql(Prem.ModifiedTime); }
    void SetKeyIID(const TGUID& Value) override { Prem.IID = Value; }
    void Set_Value(int Index, const Variant& Value) override {
        Stored << QString::number(Index);
        if (Index < VoucherPremColumnCount)
            VoucherPremSetValue(Prem, Index, Value);
        else
            TVarOp{Value}.AsGUID(Provider);
    }
    QString WriteSql() override {
        const Ref<ISqlMaker> m = Get_SqlDataConn()->Get_SqlMaker();
        TSqlVar exists{Get_SqlDataConn(), Maker().ExistCountSql()};
        if (exists.Query_IntValue(0) < 1)
            return m->JoinSqls(
                {Format(u"insert into V_Order(IID,Status,Comments,SN,VrDate,Provider_IID) values "
                        u"(%s,%s,%s,%s,%s,%s);",
                        {m->GUIDToSql(Prem.IID), m->IntToSql(Prem.Status), m->StrToSql(Prem.Comments),
                         m->StrToSql(Prem.SN), m->DateTimeToSql(Prem.VrDate), m->GUIDToSql(Provider)})});
        return m->JoinSqls({Format(
            u"update V_Order set Status=%s,Comments=%s,SN=%s,VrDate=%s,Provider_IID=%s,"
            u"ModifiedTime=%s where IID=%s;",
            {m->IntToSql(Prem.Status), m->StrToSql(Prem.Comments), m->StrToSql(Prem.SN),
             m->DateTimeToSql(Prem.VrDate), m->GUIDToSql(Provider), m->NowFunc(), m->GUIDToSql(Prem.IID)})});
    }
};

// Inserts an order row with a ModifiedTime in the past, so that any change of it by now() is
// seen by the count of the row as it was read.
inline TGUID AddOrder(ISqlDataConn& Conn, const QString& SN, int Status = 0, TGUID IID = CreateRandomGUID()) {
    const HRESULT hr = Conn.ExecuteBatchSql(
        Format(u"insert into V_Order(IID,Status,Comments,SN,VrDate,EstablishTime,ModifiedTime) values "
               u"(%s,%d,'',%s,#2015-07-05 00:00:00#,#2015-07-05 08:00:00#,#2015-07-05 08:00:00#);",
               {G(IID), Status, S(SN)}));
    if (hr != S_OK) throw Exception(u"test order not inserted: "_qs + SN);
    return IID;
}

} // namespace kv::test
