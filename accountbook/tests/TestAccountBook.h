// Helpers of the open account book's tests: a program object whose option store lives in a
// temporary folder and whose idle queue and popups record what they receive, a local
// connection over a fresh book that records its link calls and may report another server
// time, a small product account book and its company layer, and fakes of the services the book
// reaches through slots.
#pragma once

#include "TestConn.h"
#include "TestRights.h"
#include "TestSupport.h"
#include "accountbook/Ado.AccountBook.Info.h"
#include "accountbook/DataConn.Ado.Jet4.h"
#include "accountbook/Orvane.AccountBook.Sql.h"
#include "accountbook/Sql.AccountBook.h"
#include "core/EMBMD5.h"
#include "core/KvProgConst.h"
#include "core/Velm.Prog.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kv::test {

// The product's constants with a version text of the test's choice. While Queued is set,
// idle jobs are recorded there (and in Unqueued) instead of being scheduled.
class TTestProgram : public TVelmoraProgam {
public:
    explicit TTestProgram(QString version = QStringLiteral("13.5")) : FVersion(std::move(version)) {}

    std::vector<IIdleAdviseSink*>* Queued = nullptr;
    std::vector<IIdleAdviseSink*>* Unqueued = nullptr;
    int AddIdleSink(IIdleAdviseSink* Sink) override {
        if (!Queued) return TVelmoraProgam::AddIdleSink(Sink);
        Queued->push_back(Sink);
        return 0;
    }
    int RemoveIdleSink(IIdleAdviseSink* Sink) override {
        if (!Unqueued) return TVelmoraProgam::RemoveIdleSink(Sink);
        Unqueued->push_back(Sink);
        return 0;
    }

protected:
    void InitProgConst(TProgConst& ProgDetail) override {
        ProgDetail = KvProgConst();
        ProgDetail.Program_TxtVersion = FVersion;
    }

private:
    QString FVersion;
};

// Records the desktop notices it is asked to show.
class TRecordingPopUp : public TLifeObject, public virtual IMSNPopUp {
public:
    std::vector<TMSNMSG> Shown;
    bool ShowTextPopup(const TMSNMSG& Msg) override {
        Shown.push_back(Msg);
        return true;
    }
    bool ShowGifPopup(const TGIFMSG&) override { return true; }
};

// For one scope: the program object over a temporary folder, its idle queue and popups
// recording, and the account-book slots empty unless the test fills them.
struct TProgramScope {
    QTemporaryDir Dir;
    Ref<TTestProgram> Prog;
    std::vector<IIdleAdviseSink*> Queued;
    std::vector<IIdleAdviseSink*> Unqueued;
    Ref<TRecordingPopUp> PopUp = MakeRef<TRecordingPopUp>();

    explicit TProgramScope(const QString& version = QStringLiteral("13.5")) {
        TestApp();
        qputenv("XDG_DATA_HOME", Dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", Dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("ZEZER_MACHINE_CONFIG_DIR", Dir.filePath(QStringLiteral("machine")).toUtf8());
        ProgramSlots().NewPopUp = [this](std::function<void(const QString&)>) {
            return Ref<IMSNPopUp>(PopUp);
        };
        Prog = MakeRef<TTestProgram>(version);
        Prog->Queued = &Queued;
        Prog->Unqueued = &Unqueued;
        SetProgram(Prog);
    }
    ~TProgramScope() {
        AccountBookSlots() = {};
        ProgramSlots() = {};
        SetProgram({});
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("ZEZER_MACHINE_CONFIG_DIR");
    }
    TProgramScope(const TProgramScope&) = delete;
    TProgramScope& operator=(const TProgramScope&) = delete;
};

// The local connection over a fresh book in memory. Records every query text and the link
// calls; SrvTime replaces the computer's clock, Broken makes the link report failure and
// ReconnectFails makes Connect fail.
class TRecordingConn : public TJet4Conn {
public:
    TRecordingConn()
        : TJet4Conn(QStringLiteral("JET4::memory:"),
                    std::shared_ptr<TSqliteDb>(CreateAccountBook(QStringLiteral(":memory:"))), QString()) {}

    std::optional<TDateTime> SrvTime;
    bool Broken = false;
    bool ReconnectFails = false;
    QStringList Queries;
    QStringList Batches;
    QStringList LinkCalls; // "KeepAlive <ms>", "Disconnect", "Connect"
    // Every batch then ends in a statement that fails, so that none of it is kept.
    bool FailBatches = false;

    TDateTime Get_SrvTime() override { return SrvTime ? *SrvTime : TJet4Conn::Get_SrvTime(); }
    bool ConnectOK() override { return !Broken && TJet4Conn::ConnectOK(); }
    void KeepAlive(uint32_t IdleMs) override { LinkCalls << QStringLiteral("KeepAlive %1").arg(IdleMs); }
    void Disconnect() override { LinkCalls << QStringLiteral("Disconnect"); }
    bool Connect(IProgressTaskCallback*) override {
        LinkCalls << QStringLiteral("Connect");
        return !ReconnectFails;
    }
    bool ExecuteColArrySql(const QString& SqlStr, QList<Variant>& Values) override {
        Queries << SqlStr;
        return TJet4Conn::ExecuteColArrySql(SqlStr, Values);
    }
    void ExecuteOneValueSql(const QString& SqlStr, Variant& V) override {
        Queries << SqlStr;
        TJet4Conn::ExecuteOneValueSql(SqlStr, V);
    }
    HRESULT ExecuteBatchSql(const QString& SqlStr) override {
        Batches << SqlStr;
        if (!FailBatches) return TJet4Conn::ExecuteBatchSql(SqlStr);
        return TJet4Conn::ExecuteBatchSql(SqlStr +
                                          Get_SqlMaker()->JoinSqls({u"delete From NoSuchTable;"_qs}));
    }

    // The number of rows of a table that match the Jet condition.
    int Count(const QString& TbName, const QString& Where) {
        Variant v;
        TJet4Conn::ExecuteOneValueSql(QStringLiteral("select Count(1) From %1 Where %2;").arg(TbName, Where),
                                      v);
        return v.ToInt();
    }
    // Runs one statement; fails the test when it does not run.
    void Run(const QString& SqlStr) {
        int affected = 0;
        EXPECT_EQ(ExecuteEffectSql(SqlStr, affected), S_OK) << SqlStr.toStdString();
    }
};

class TFakeElement : public TLifeObject, public virtual IElement {
public:
    explicit TFakeElement(QString caption = QString()) : FCaption(std::move(caption)) {}
    TGUID IID() override { return GUID_NULL; }
    QString Caption() override { return FCaption; }
    QString Hint() override { return FCaption; }
    QString TypeName() override { return QString(); }

private:
    QString FCaption;
};

// An idle job known by its name.
class TFakeJob : public TLifeObject, public virtual IIdleAdviseSink {
public:
    explicit TFakeJob(QString name) : Name(std::move(name)) {}
    QString Name;
    void RunStep() override {}
    QString Get_StepCaption() override { return Name; }
    uint32_t Get_IdleFrom() override { return 0; }
    uint32_t Get_IdleToo() override { return 0; }
    int Get_IdleLevel() override { return 3; }
    bool IsDisabled() override { return false; }
};

// The task bars of a login; counts DisConnectAll.
class TFakeBarList : public TLifeObject, public virtual IBarList {
public:
    int Disconnects = 0;
    int DisConnectAll() override {
        ++Disconnects;
        return 0;
    }
};

// A path resolver that records what the book asks of it and resolves every path to Top.
class TFakeSyntaxManage : public TLifeObject, public virtual ISyntaxManage {
public:
    QStringList Calls; // "Clear", "Active <GUID> <0|1>"
    Ref<IInterfaceList> Tops = MakeRef<TInterfaceList>();
    Ref<IInterface> Top = MakeRef<TFakeElement>(QStringLiteral("top"));

    Ref<IInterface> QuerySyntaxObjectFrom(IInterface*, const QString& Path) override {
        Calls << QStringLiteral("From ") + Path;
        return Top;
    }
    Ref<IInterface> QuerySyntaxObject(const QString& Path) override {
        Calls << QStringLiteral("Query ") + Path;
        return Top;
    }
    HRESULT RegSyntaxObject(IInterface*, bool) override { return S_OK; }
    HRESULT ActiveSyntaxObject(const TGUID& IID, bool Active) override {
        Calls << QStringLiteral("Active %1 %2").arg(IID.ToString()).arg(int(Active));
        return S_OK;
    }
    Ref<IInterfaceList> Get_TopSyntaxObjects() override { return Tops; }
    Ref<IInterfaceList> Get_SyntaxObjectList() override { return Tops; }
    void Clear() override { Calls << QStringLiteral("Clear"); }
};

// The product's account book as far as these tests need it: a company element, task bars and
// the product's rights items; it counts its log writes.
class TTestAccountBook : public TSqlAccountBookElement {
public:
    int LoginLogs = 0;
    int LogoutLogs = 0;
    Ref<TFakeBarList> BarList = MakeRef<TFakeBarList>();
    Ref<TFakeElement> Company = MakeRef<TFakeElement>(QStringLiteral("公司"));

    HRESULT LoginUser(const QString&, const QString&, Ref<IAccountElement>& Account) override {
        Account.reset();
        return S_FALSE;
    }
    Ref<IElement> CreateMyCompany() override { return Company; }
    HRESULT Get_AuthorityElements(TAuthorityElements& Items) override {
        Items = NewKvAuthorityElements();
        return S_OK;
    }

protected:
    Ref<IDataBaseModel> CreateDataBaseModel() override { return {}; }
    HRESULT WriteLoginLog(IAccountElement*) override {
        ++LoginLogs;
        return S_OK;
    }
    HRESULT WriteLogoutLog() override {
        ++LogoutLogs;
        return S_OK;
    }
    HRESULT Init_BarList(IInterface*, IAccountElement*) override {
        FLoginData.BarList = BarList;
        return S_OK;
    }
};

// The company layer as the product's book fills it for these tests: the users are fake
// accounts of the GUID found (or what NewAccount makes), the database model is Model.
class TTestOvAccountBook : public TOvAccountBookElement {
public:
    std::function<Ref<IAccountElement>(const TGUID& UserIID)> NewAccount;
    Ref<IDataBaseModel> Model;
    Ref<TFakeElement> Company = MakeRef<TFakeElement>(QStringLiteral("公司"));

    Ref<IElement> CreateMyCompany() override { return Company; }
    Ref<IInterface> QueryLinkManElement(const TGUID&) override { return {}; }
    HRESULT Get_AuthorityElements(TAuthorityElements& Items) override {
        Items = NewKvAuthorityElements();
        return S_OK;
    }

protected:
    Ref<IDataBaseModel> CreateDataBaseModel() override { return Model; }
    Ref<IAccountElement> CreateAccountElement(const TGUID& UserIID) override {
        if (NewAccount) return NewAccount(UserIID);
        Ref<TFakeAccount> account = MakeRef<TFakeAccount>(UserIID.ToString(), QString());
        account->UserIID = UserIID;
        return account;
    }
};

// A fresh book bound to its connection and information element.
template <class TBook = TTestAccountBook> struct TOpenBookOf {
    Ref<TRecordingConn> Conn = MakeRef<TRecordingConn>();
    Ref<TAdoAccountBookInfo> Info = MakeRef<TAdoAccountBookInfo>(Ref<ISqlDataConn>(Conn));
    Ref<TBook> Book = MakeRef<TBook>();

    TOpenBookOf() { Book->Init_DataConn(Conn.get(), Info.get()); }
};
using TOpenBook = TOpenBookOf<>;

// A fresh book of the company layer (TBook) under the program object of the test.
template <class TBook> class TOvBookTest : public testing::Test {
protected:
    TProgramScope Program;
    TOpenBookOf<TBook> Open;
    TBook& Book = *Open.Book;
    TRecordingConn& Conn = *Open.Conn;

    // Adds a user row last changed in 2015; answers its GUID.
    TGUID AddUser(const QString& name, const QString& password, int status = 0,
                  const QString& rights = QString(), const QString& nick = QString()) {
        const TGUID iid = CreateRandomGUID();
        Conn.Run(QStringLiteral(
                     "insert into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML,ModifiedTime) "
                     "values (%1,%2,%3,%4,%5,%6,#2015-07-05 08:00:00#);")
                     .arg(G(iid))
                     .arg(status)
                     .arg(S(name), S(nick), S(MD5Str(password)), S(rights)));
        return iid;
    }
};

} // namespace kv::test
