// Helpers of the voucher tests: the company layer of an account book over a real local
// connection to a book file (each book its own connection, as two programs on one file) with
// a logged-in user whose rights the test grants, a database model of the in-store kind,
// finance periods; an in-store voucher kind over V_InStoreRoom whose allowed set, editing
// context and caption the test chooses; and an editing context that writes the comments.
#pragma once

#include "accountbook/Velm.AccountBook.Buff.h"
#include "accountbook/tests/TestAccountBook.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/uCommClass.h"
#include "core/uCommFunc.h"
#include "elements/Kv.Voucher.h"
#include "elements/tests/TestKvBook.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace kv::test {

// The in-store kind as the database model registers it.
class TTestModel : public TLifeObject, public virtual IDataBaseModel {
public:
    QString Get_IIDFdName() override { return u"IID"_qs; }
    QString Get_VrDateFdName() override { return u"VrDate"_qs; }
    QString Get_SNFdName() override { return u"SN"_qs; }
    QString Get_EstablishTimeFdName() override { return u"EstablishTime"_qs; }
    QString Get_ModifiedTimeFdName() override { return u"ModifiedTime"_qs; }
    QString Get_StatusFdName() override { return u"Status"_qs; }
    QString Get_VrFdList(const TGUID& T) override {
        return Vr(T, QString::fromUtf16(VoucherPremColumnList) + u",Provider_IID,VPeriodIID"_qs);
    }
    QString Get_VrTbName(const TGUID& T) override { return Vr(T, u"V_InStoreRoom"_qs); }
    QString Get_VrName(const TGUID& T) override { return Vr(T, u"入库单"_qs); }
    QString Get_VrCatalog(const TGUID& T) override { return Vr(T, u"进货"_qs); }
    bool HasVrTable(const TGUID& T) override { return T == InStoreTypeIID; }
    QString Get_BFdList(const TGUID&) override { return None(); }
    QString Get_BTbName(const TGUID&) override { return None(); }
    QString Get_FolderTbName(const TGUID&) override { return None(); }
    QString Get_BName(const TGUID&) override { return None(); }
    QString Get_BCatalog(const TGUID&) override { return None(); }
    bool HasBTable(const TGUID&) override { return false; }

private:
    static QString Vr(const TGUID& T, const QString& Value) { return T == InStoreTypeIID ? Value : None(); }
    [[noreturn]] static QString None() { throw Exception(u"Item not found"_qs); }
};

// A finance period known by its GUID and link.
class TFakePeriod : public TLifeObject, public virtual IPeriodElement {
public:
    explicit TFakePeriod(const TGUID& IID) : FIID(IID) {}
    TGUID IID() override { return FIID; }
    Ref<IPeriodElement> Get_PriorPeriod() override { return {}; }
    Ref<IPeriodElement> Get_NextPeriod() override { return {}; }
    QString Get_UserName() override { return {}; }
    QString Get_LinkHtml() override { return u"<A>帐期 "_qs + FIID.ToString() + u"</A>"_qs; }
    QString Get_ShortCaption() override { return {}; }
    QString Get_YMCaption() override { return {}; }
    Ref<IMonth> Get_Month() override { return {}; }
    TDateTime Get_EstablishTime() override { return {}; }
    TDateTime Get_CloseTime() override { return {}; }
    Currency Get_DepotAmount() override { return {}; }

private:
    TGUID FIID;
};

// A local connection to a book file that records every batch it runs; Script runs SQLite
// text on the file itself (triggers that make a statement fail).
class TBookConn : public TJet4Conn {
public:
    explicit TBookConn(const QString& FileName)
        : TJet4Conn(u"JET4:"_qs + FileName, std::shared_ptr<TSqliteDb>(OpenAccountBook(FileName)),
                    QString()) {}
    QStringList Batches;
    bool Broken = false; // the link reports itself failed

    bool ConnectOK() override { return !Broken && TJet4Conn::ConnectOK(); }
    HRESULT ExecuteBatchSql(const QString& SqlStr) override {
        Batches << SqlStr;
        return TJet4Conn::ExecuteBatchSql(SqlStr);
    }
    // The number of rows of the table that match the Jet condition.
    int Count(const QString& TbName, const QString& Where) {
        Variant v;
        TJet4Conn::ExecuteOneValueSql(Format(u"select Count(1) From %s Where %s;", {TbName, Where}), v);
        return v.ToInt();
    }
    Variant Value(const QString& SqlStr) {
        Variant v;
        TJet4Conn::ExecuteOneValueSql(SqlStr, v);
        return v;
    }
};

// Runs SQLite text on the book file through a handle of its own.
inline void Script(const QString& FileName, const QString& SqliteText) {
    OpenAccountBook(FileName)->ExecuteSqliteScript(SqliteText);
}

// The product's account book as far as vouchers reach it.
class TVoucherBook : public TTestOvAccountBook, public TNullKvBookOps {
public:
    std::map<TGUID, Ref<IPeriodElement>> Periods;
    int PeriodFetches = 0;

    // The book shown in that main window. Held as the program's book holds its main window, a
    // widget that counts no references: a counted link made the book, the window's route and
    // the elements on it keep each other alive.
    void ShowIn(IInterface* Window) { FWindow = Window; }
    Ref<IInterface> Get_AccountBookWindow() override { return Ref<IInterface>(FWindow); }

    Ref<IPeriodElement> GetPeriodElement(const TGUID& PeriodIID) override {
        ++PeriodFetches;
        const auto it = Periods.find(PeriodIID);
        return it == Periods.end() ? Ref<IPeriodElement>() : it->second;
    }
    Ref<IPeriodElement> CurrentPeriod;
    TDateTime BusinessDate; // the business date when set

    std::optional<QString> ExtraCondition; // the extra condition of voucher lists, when set
    int ExtraConditionAsks = 0;

    Ref<IPeriodElement> Get_CurrentPeriodElement() override { return CurrentPeriod; }
    bool Get_Reserved1(const TGUID& VTypeIID, QString& Text) override {
        ++ExtraConditionAsks;
        if (!ExtraCondition) return TTestOvAccountBook::Get_Reserved1(VTypeIID, Text);
        Text = *ExtraCondition;
        return true;
    }
    TDateTime Get_OpDate() override { return BusinessDate.Value == 0 ? TTestOvAccountBook::Get_OpDate() : BusinessDate; }
    Ref<IWareElement> GetWareElement(const TGUID&) override { return {}; }
    Ref<IWareElement> GetWareBySN(const QString&) override { return {}; }
    Ref<IWareElement> GetWareByBarCode(const QString&) override { return {}; }
    void LoginAs(const Ref<TFakeAccount>& Account) { FLoginData.ActiveAccountElement = Account; }

private:
    IInterface* FWindow = nullptr; // the window's owner outlives the book's use of it
};

// A book file and the programs that open it.
struct TVoucherFile {
    TBookFile File;

    struct TOpened {
        Ref<TBookConn> Conn;
        Ref<TVoucherBook> Book;
        Ref<TFakeAccount> User;
    };
    // A book over a connection of its own, with a user logged in who holds every right of the
    // in-store kind (bits 0 to 5) unless told otherwise.
    TOpened Open(const QString& UserName = u"张三"_qs, int32_t Rights = 0x3F) {
        TOpened o{MakeRef<TBookConn>(File.FileName), MakeRef<TVoucherBook>(),
                  MakeRef<TFakeAccount>(UserName, QString())};
        o.Book->Model = MakeRef<TTestModel>();
        o.Book->Init_DataConn(o.Conn.get(), nullptr);
        o.User->UserIID = CreateRandomGUID();
        o.User->Grant(InStoreTypeIID, Rights);
        o.Book->LoginAs(o.User);
        return o;
    }
};

// An editing context without a frame: "OK" writes Comments (and Status when set) into the
// voucher, as the kinds' frames write what the user typed.
class TCommentsContext : public TLifeObject, public virtual IObjEditContext {
public:
    QString Comments = u"改过"_qs;
    std::optional<int> Status;
    int Reads = 0;

    bool CreateUI() override { return true; }
    bool AttachUI(QWidget*) override { return true; }
    void DetachUI() override {}
    QString Get_Caption() override { return u"入库单"_qs; }
    bool DoOK() override { return true; }
    HRESULT ReadObj(IInterface*) override {
        ++Reads;
        return S_OK;
    }
    HRESULT WriteObj(IInterface* Object) override;
};

// An in-store voucher: the header, a provider and the closing period; own list columns c0..c5.
// Its caption is "入" and the number, so that refusals show which of the two they name.
class TTestInStore : public TKvPeriodVoucher {
public:
    int (*Mask)(int) = StockAbleSetOfStatus;
    Ref<IObjEditContext> Context;
    TGUID Provider;
    TGUID VPeriodIID;

    TGUID Class_VtypeIID() override { return InStoreTypeIID; }
    Ref<IObjEditContext> Class_EditContext() override { return Context; }
    int Get_StatusActionMask(int Status) override { return Mask(Status); }
    TGUID GetPeriodIID() override { return VPeriodIID; }
    QString Caption() override { return u"入"_qs + GetSN(); }
    QString InsertSql() override {
        TColumns c(Get_SqlDataConn(), u"V_InStoreRoom");
        c.Guid("IID", IID());
        c.Int("Status", GetVrStatus());
        c.Str("Comments", GetComments());
        c.Str("SN", GetSN());
        c.Date("VrDate", GetVrDate());
        c.Guid("Provider_IID", Provider);
        return c.Insert();
    }
    QString UpdateSql() override {
        TColumns c(Get_SqlDataConn(), u"V_InStoreRoom");
        c.Int("Status", GetVrStatus());
        c.Str("Comments", GetComments());
        c.Str("SN", GetSN());
        c.Date("VrDate", GetVrDate());
        c.Guid("Provider_IID", Provider);
        c.ModifiedNow();
        return c.Update(IID());
    }
    int VrInfColumnCount() override { return 6; }
    QString VrInfColumns(int Index) override { return u"c"_qs + QString::number(Index); }
    Variant VrInfValues(int Index) override { return Variant(int64_t(Index)); }
    int VrInfColumnsPriority(int) override { return 0; }

protected:
    void Set_Value(int Index, const Variant& Value) override {
        if (Index < VoucherPremColumnCount) return TKvPeriodVoucher::Set_Value(Index, Value);
        TGUID& field = Index == VoucherPremColumnCount ? Provider : VPeriodIID;
        if (!TVarOp{Value}.AsGUID(field)) field = GUID_NULL;
    }
};

inline HRESULT TCommentsContext::WriteObj(IInterface* Object) {
    auto* voucher = dynamic_cast<TTestInStore*>(Object);
    if (!voucher) return E_FAIL;
    voucher->PremDetail.Comments = Comments;
    if (Status) voucher->SetVrStatus(*Status);
    return S_OK;
}

// Deletes an in-store row, so that a table of cases may give the next row the same number (a
// number is unique among the vouchers that hold one).
inline void RemoveInStore(ISqlDataConn& Conn, const TGUID& IID) {
    if (Conn.ExecuteBatchSql(Format(u"delete From V_InStoreRoom Where IID=%s;", {G(IID)})) != S_OK)
        throw Exception(u"test in-store voucher not deleted"_qs);
}

// The bar's captions joined by "|", links in brackets; Out receives the bar's elements.
inline QString NavBarText(IViewElement2* Element, Ref<IInterfaceList>* Out = nullptr) {
    const Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
    EXPECT_EQ(Element->Init_NavBars(bar.get()), 1);
    QStringList out;
    for (int i = 0; i < bar->Count(); ++i) {
        const Ref<IElement> e = Supports<IElement>(bar->Get(i));
        out << (Supports<IShortCutElement>(e) ? u"["_qs + e->Caption() + u"]"_qs : e->Caption());
    }
    if (Out) *Out = bar;
    return out.join(u'|');
}
inline QString NavBarText(const Ref<IInterface>& Element, Ref<IInterfaceList>* Out = nullptr) {
    return NavBarText(dynamic_cast<IViewElement2*>(Element.get()), Out);
}
// The target of the bar's link at Index, made now.
inline Ref<IInterface> FollowNavLink(const Ref<IInterfaceList>& Bar, int Index) {
    return Supports<IShortCutElement>(Bar->Get(Index))->QueryLinkElement();
}

// Inserts an in-store row last changed in 2015 and its creation log; answers its GUID.
inline TGUID AddInStore(ISqlDataConn& Conn, const QString& SN, int Status, const TGUID& Period = GUID_NULL) {
    const TGUID iid = CreateRandomGUID();
    const HRESULT hr = Conn.ExecuteBatchSql(JoinSqls(
        {Format(u"insert into "
                u"V_InStoreRoom(IID,Status,Comments,SN,VrDate,EstablishTime,ModifiedTime,VPeriodIID) "
                u"values (%s,%d,'',%s,#2015-07-05 00:00:00#,#2015-07-05 08:00:00#,#2015-07-05 08:00:00#,%s);",
                {G(iid), Status, S(SN), Period == GUID_NULL ? u"NULL"_qs : G(Period)}),
         Format(u"insert into LNewLog(VIID,UserName,UserIID,EstablishTime) values (%s,'制单员',%s,"
                u"#2015-07-05 08:00:00#);",
                {G(iid), G(CreateRandomGUID())})}));
    if (hr != S_OK) throw Exception(u"test in-store voucher not inserted: "_qs + SN);
    return iid;
}

// The voucher of that GUID, read through the book.
inline Ref<TTestInStore> ReadInStore(ISqlAccountBookElement* Book, const TGUID& IID) {
    const Ref<TTestInStore> v = MakeRef<TTestInStore>();
    v->Set_AccountBook(Book);
    v->SetUniqueIID(IID);
    if (v->Refresh() != S_OK) throw Exception(u"test in-store voucher not read"_qs);
    return v;
}

// The main window: its history of shown elements.
class TFakeWindow : public TLifeObject, public virtual IViewWindow {
public:
    Ref<IRoute> Route = MakeRef<THistory>();
    Ref<IRoute> Get_Route() override { return Route; }
    Ref<IRoute> Get_FocusElements() override { return {}; }
    void RefreshView() override {}
};

// Accepts the next edit dialog, as a click on OK.
inline void AcceptDialog(TScriptedUIService& UI) {
    UI.AnswerDialog([](QDialog& d) { d.accept(); });
}

} // namespace kv::test
