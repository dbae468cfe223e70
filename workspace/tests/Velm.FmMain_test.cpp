// The main window as a user works it, on a real book: the login at start-up (and on a first
// start with empty folders), the caption and the user, failed logins, navigation with one page
// per view kind, shortcuts, the task-panel tabs, edit commands in the search box, bounds kept
// in the option file, the connection state, the status icons and hints, and the progress of
// nested tasks.
#include "accountbook/Velm.FmChangeOpnow.h"
#include "core/tests/TestShots.h"
#include "core/uCommClass.h"
#include "core/velm.Notify.h"
#include "workspace/Velm.FmMain.h"

#include "Core.UI/uRgnGraphic.h"
#include "Core.UI/uTabs.h"
#include "core/Velm.Prog.h"
#include "core/uBaseClass.h"
#include "views/Velm.ViewPage.CellView.Frm.h"
#include "views/Velm.ViewPage.Html.Frm.h"
#include "views/uCellView.h"
#include "accountbook/Velm.AccountBook.def.h"
#include "accountbook/JetJLD.FmOption.h"
#include "accountbook/velm.DbxConn.h"
#include "accountbook/AdoConn.Access.h"
#include "accountbook/DataConn.Ado.Jet4.h"
#include "core/tests/TestModal.h"
#include "accountbook/vl.UncDriver.JetJLD.h"
#include "core/KvProgConst.h"
#include "core/tests/LoopbackHttpServer.h"
#include "Core.UI/tests/TestEdits.h"
#include "workspace/tests/TestProduct.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QCalendarWidget>
#include <QDir>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QCheckBox>
#include <QEnterEvent>
#include <QMenu>
#include <QTextBrowser>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// A view element of a kind, or a shortcut to another element.
class TFakeView : public TUniqueElement, public virtual IViewElement {
public:
    TFakeView(QString caption, int viewBy) : FCaption(std::move(caption)), FViewBy(viewBy) { SetRandomUniqueIID(); }
    QString Caption() override { return FCaption; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return {}; }
    int ViewBy() override { return FViewBy; }
    Variant Data() override { return Variant(FCaption); }

private:
    QString FCaption;
    int FViewBy;
};

// A list whose read keeps the event loop running through the window's progress, as a long
// read does; DuringRead runs from that loop, once.
class TReadingView : public TFakeView, public virtual ISynchronizationAble {
public:
    using TFakeView::TFakeView;
    std::function<void()> DuringRead;
    bool Stopped = false;

    HRESULT Synchronization(int, IProgressTaskCallback* Callback) override {
        Callback->BeginTask(QStringLiteral("读取"));
        if (DuringRead) QTimer::singleShot(0, std::exchange(DuringRead, {}));
        for (int i = 0; i < 20 && !Callback->QueryStoped(); ++i) Callback->ShowText(QStringLiteral("行"));
        Stopped = Callback->QueryStoped();
        Callback->EndTask();
        FStatus = Stopped ? 0 : 1;
        return Stopped ? S_FALSE : S_OK;
    }
    int Get_Synstatus() override { return FStatus; }
    void Set_SynStatus(int Value) override { FStatus = Value; }
    bool QueryIsDirty() override { return false; }

private:
    int FStatus = 0;
};

class TFakeShortCut : public TUniqueElement, public virtual IShortCutElement {
public:
    Ref<IInterface> Target;
    QString Caption() override { return QStringLiteral("快捷"); }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    Ref<IInterface> QueryLinkElement() override { return Target; }
};

// A page that remembers what it was given and which commands it ran.
class TFakePage : public TViewPageFrame {
public:
    TFakePage(QWidget* owner, IViewWindow* window) : TViewPageFrame(owner, window), Control(new QLabel(this)) {
        SetMainControl(Control);
    }
    void Clear() override { Shown = {}; }
    void SetNavtiveElement(IInterface* Element) override { Shown = Ref<IInterface>(Element); }
    HRESULT LoadData(const Variant&, IProgressTaskCallback*) override {
        ++Loads;
        return S_OK;
    }
    bool Deactivate() override {
        ++Deactivations;
        return true;
    }
    bool QueryCmdEnabled(const TGUID&) override { return true; }
    HRESULT ExecuteCmd(const TGUID& CmdID) override {
        Commands.append(CmdID);
        return S_OK;
    }

    QLabel* Control;
    Ref<IInterface> Shown;
    int Loads = 0;
    int Deactivations = 0;
    QList<TGUID> Commands;
};

// Makes fake pages, none for kind 4.
class TFakePageFactory : public TLifeObject, public virtual IViewPageFactory {
public:
    QList<QPointer<TFakePage>> Pages;
    Ref<IViewPage> CreateViewPage(QWidget* AOwner, IViewWindow* ViewWindow, int ViewBy) override {
        if (ViewBy == 4) return {};
        Pages.append(new TFakePage(AOwner, ViewWindow));
        return Ref<IViewPage>(Pages.last().data());
    }
};

class TFakeBar : public TLifeObject, public virtual ITaskBar {
public:
    TFakeBar(QString caption, int notices) : Caption(std::move(caption)), Notices(notices) {}
    HRESULT SaveState() override {
        if (FailSave) throw Exception(QStringLiteral("状态未能保存"));
        return S_OK;
    }
    HRESULT LoadState() override {
        ++Loads;
        if (FailLoad) throw Exception(QStringLiteral("状态未能读取"));
        return S_OK;
    }
    HRESULT LocateCurrent() override {
        ++Locates;
        return S_OK;
    }
    int Get_Index() override { return 0; }
    QString Get_Caption() override { return Caption; }
    int Get_NoticeNum() override { return Notices; }
    bool ShowIn(QWidget* Parent) override {
        ShownIn = Parent;
        return true;
    }
    HRESULT DisConnect() override { return S_OK; }

    QString Caption;
    int Notices;
    int Loads = 0;
    int Locates = 0;
    bool FailSave = false;
    bool FailLoad = false;
    QWidget* ShownIn = nullptr;
};

class TFakeBarList : public TLifeObject, public virtual ITaskBarList {
public:
    QList<Ref<TFakeBar>> Bars;
    int DisConnectAll() override { return 0; }
    int Get_Count() override { return int(Bars.size()); }
    Ref<ITaskBar> Get_Item(int Index) override {
        return Index >= 0 && Index < Bars.size() ? Ref<ITaskBar>(Bars[Index].get()) : Ref<ITaskBar>();
    }
};

// The product over a real book with fake task bars; a window given FakePages gets its pages
// from the fake factory.
struct TWindowScope : TProductScope {
    Ref<TFakePageFactory> FakePages = MakeRef<TFakePageFactory>();
    QList<QPointer<TFakePage>>& Pages = FakePages->Pages;
    Ref<TFakeBarList> BarList = MakeRef<TFakeBarList>();
    TScriptedUIService UI;

    TWindowScope() {
        BarList->Bars = {MakeRef<TFakeBar>(QStringLiteral("导航"), 0), MakeRef<TFakeBar>(QStringLiteral("关注"), 2)};
        KvAccountBookSlots().NewBarList = [this](IKvAccountBookElement*, IInterface*) {
            return Ref<IInterface>(static_cast<ITaskBarList*>(BarList.get()));
        };
    }

    QString Address() const { return QStringLiteral("JET4:") + BookFile; }
    // Logs in on the book with the fake pages.
    void LogIn(TFmMain& window) {
        window.SetViewPageFactory(FakePages);
        Connect(window);
    }
    void Connect(TFmMain& window) {
        TypePassword(UI, QString());
        ASSERT_EQ(window.OpenUNC(Address()), 0);
    }
};

} // namespace

TEST(TFmMain, LogsInAndShowsTheBookTheUserAndTheTabs) {
    TWindowScope scope;
    GetProgram()->Get_Option()->Set_CurrentPageIndex(7); // out of range: the first tab
    TFmMain window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("zezer(ar)"));
    EXPECT_EQ(window.StatusPanel(1)->text(), QStringLiteral("未登录"));
    scope.LogIn(window);

    ASSERT_TRUE(window.ActiveBook());
    EXPECT_EQ(window.windowTitle(), window.ActiveBook()->Caption() + QStringLiteral("-zezer(ar)"));
    EXPECT_EQ(window.StatusPanel(1)->text(), QStringLiteral("Administrator"));
    EXPECT_TRUE(window.StatusPanel(4)->text().startsWith(QStringLiteral("业务日期:")));
    EXPECT_EQ(GetProgram()->Get_Option()->Get_LoginUserName(), QStringLiteral("Administrator"));
    EXPECT_EQ(GetProgram()->GetAccountBookWindow().get(), static_cast<IAccountBookWindow*>(&window));

    ASSERT_EQ(window.Tabs()->Tabs().Count(), 2);
    EXPECT_EQ(window.Tabs()->Tabs()[0]->Caption(), QStringLiteral("导航"));
    EXPECT_EQ(window.Tabs()->Tabs()[1]->NoticeNum(), 2);
    EXPECT_EQ(window.Get_TaskBarIndex(), 0);
    EXPECT_EQ(scope.BarList->Bars[0]->ShownIn, window.TaskPages()->widget(0));
    EXPECT_EQ(scope.BarList->Bars[1]->Loads, 1);
    EXPECT_FALSE(window.CommandBar()->isBlank());
    auto windowJobs = [] {
        QStringList captions;
        for (const Ref<IIdleAdviseSink>& job : dynamic_cast<TVelmoraProgam*>(GetProgram())->IdleScheduler()->Queue())
            if (job->Get_StepCaption().startsWith(QStringLiteral("正在刷新"))) captions << job->Get_StepCaption();
        return captions;
    };
    EXPECT_EQ(windowJobs(), (QStringList{QStringLiteral("正在刷新 ViewElement"), QStringLiteral("正在刷新FocuseELement")}));

    // A notice count that changed shows at the next refresh of the tabs.
    scope.BarList->Bars[1]->Notices = 5;
    window.RefreshTabNotices();
    EXPECT_EQ(window.Tabs()->Tabs()[1]->NoticeNum(), 5);

    window.SelectTaskBar(1);
    EXPECT_EQ(window.Disconnect(), 0);
    EXPECT_FALSE(window.ActiveBook());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("未登录-zezer(ar)"));
    EXPECT_EQ(window.Tabs()->Tabs().Count(), 0);
    EXPECT_EQ(GetProgram()->Get_Option()->Get_CurrentPageIndex(), 1);
    EXPECT_EQ(window.Disconnect(), 1);
    EXPECT_TRUE(windowJobs().isEmpty());
    window.grab().save(ShotPath(QStringLiteral("fmmain-disconnected.png")));
}

// A bar that raises while it saves its state at the close shows the error, and the rest of the
// session still goes: the book is logged out, the tabs and the history are gone, and the next
// connection starts afresh.
TEST(TFmMain, AFailingStepOfTheCloseStillClosesTheRest) {
    TWindowScope scope;
    TFmMain window;
    scope.LogIn(window);
    scope.BarList->Bars[1]->FailSave = true;
    EXPECT_EQ(window.Disconnect(), E_FAIL);
    ASSERT_EQ(scope.UI.ShownOf(TUIKind::Error).size(), 1);
    EXPECT_EQ(scope.UI.ShownOf(TUIKind::Error)[0].Text, QStringLiteral("状态未能保存"));
    EXPECT_FALSE(window.ActiveBook());
    EXPECT_FALSE(window.Get_Route());
    EXPECT_EQ(window.Tabs()->Tabs().Count(), 0);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("未登录-zezer(ar)"));
    EXPECT_TRUE(window.Actions().acOpenAccountBook->isEnabled());

    scope.BarList->Bars[1]->FailSave = false;
    scope.Connect(window);
    EXPECT_TRUE(window.ActiveBook());
    EXPECT_EQ(window.Tabs()->Tabs().Count(), 2);
}

TEST(TFmMain, ThreeFailedLoginsLeaveNoBook) {
    TWindowScope scope;
    GetProgram()->Get_Option()->Set_LoginUserName(QStringLiteral("Administrator"));
    TFmMain window;
    for (int i = 0; i < 3; ++i)
        TypePassword(scope.UI, QStringLiteral("wrong"));
    EXPECT_EQ(window.OpenUNC(scope.Address()), 1);
    EXPECT_FALSE(window.ActiveBook());
    EXPECT_EQ(scope.UI.ShownOf(TUIKind::Warning).size(), 3);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("zezer(ar)"));
    EXPECT_EQ(window.Tabs()->Tabs().Count(), 0);
    EXPECT_EQ(scope.UI.Unused(), 0);
}

namespace {

// The window's idle jobs that refresh its views.
QStringList WindowJobs() {
    QStringList captions;
    for (const Ref<IIdleAdviseSink>& job : dynamic_cast<TVelmoraProgam*>(GetProgram())->IdleScheduler()->Queue())
        if (job->Get_StepCaption().startsWith(QStringLiteral("正在刷新"))) captions << job->Get_StepCaption();
    return captions;
}

} // namespace

// Connecting while connected ends the first session before the second is made: one set of
// tabs and idle jobs, and the first book logged out.
TEST(TFmMain, ConnectingWhileConnectedClosesTheFirstBook) {
    TWindowScope scope;
    TFmMain window;
    scope.LogIn(window);
    const Ref<IVelmAccountBookElement> first = Supports<IVelmAccountBookElement>(window.ActiveBook());
    ASSERT_TRUE(first);
    ASSERT_NE(first->Get_LogIID(), GUID_NULL);
    scope.Connect(window);
    ASSERT_TRUE(window.ActiveBook());
    EXPECT_NE(Supports<IVelmAccountBookElement>(window.ActiveBook()).get(), first.get());
    EXPECT_EQ(first->Get_LogIID(), GUID_NULL) << "the first book is logged out";
    EXPECT_EQ(window.Tabs()->Tabs().Count(), 2);
    EXPECT_EQ(WindowJobs().size(), 2);
    EXPECT_EQ(window.windowTitle(), window.ActiveBook()->Caption() + QStringLiteral("-zezer(ar)"));
}

// A step of the session that raises while the login sets the window up leaves nothing of it:
// the book is logged out, the tabs, the idle jobs and the caption are as before; the failure is
// told in the login's box and the login dialog comes back, and the next login goes through.
TEST(TFmMain, ALoginThatFailsPartwayUndoesWhatItSetUp) {
    TWindowScope scope;
    TFmMain window;
    Ref<IVelmAccountBookElement> book;
    KvAccountBookSlots().NewBarList = [&](IKvAccountBookElement* Book, IInterface*) {
        book = Supports<IVelmAccountBookElement>(Book);
        return Ref<IInterface>(static_cast<ITaskBarList*>(scope.BarList.get()));
    };
    scope.BarList->Bars[1]->FailLoad = true;
    TypePassword(scope.UI, QString());
    EXPECT_EQ(window.OpenUNC(scope.Address()), 1) << "the login dialog came back and was closed";
    EXPECT_EQ(scope.UI.ShownOf(TUIKind::Dialog).size(), 2);
    ASSERT_EQ(scope.UI.ShownOf(TUIKind::Error).size(), 1);
    EXPECT_EQ(scope.UI.ShownOf(TUIKind::Error)[0].Caption, QStringLiteral("登陆"));
    EXPECT_EQ(scope.UI.ShownOf(TUIKind::Error)[0].Text, QStringLiteral("状态未能读取"));
    EXPECT_FALSE(window.ActiveBook());
    ASSERT_TRUE(book);
    EXPECT_EQ(book->Get_LogIID(), GUID_NULL) << "the login is undone";
    EXPECT_EQ(window.Tabs()->Tabs().Count(), 0);
    EXPECT_TRUE(WindowJobs().isEmpty());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("zezer(ar)"));
    EXPECT_TRUE(window.Actions().acOpenAccountBook->isEnabled());

    scope.BarList->Bars[1]->FailLoad = false;
    scope.Connect(window);
    ASSERT_TRUE(window.ActiveBook());
    EXPECT_EQ(window.Tabs()->Tabs().Count(), 2);
    EXPECT_EQ(WindowJobs().size(), 2);
}

namespace {

// The local connection whose reads count once armed: the read FailAt runs, in place of its own
// statement, one that no book can run, so that it fails as a read of the book fails (raised,
// or E_FAIL with the cause kept by the connection). Reads lists the armed reads' statements.
class TFailingReadsConn : public TJet4Conn {
public:
    using TJet4Conn::TJet4Conn;
    bool Armed = false;
    int FailAt = 0;    // 0: none
    QString FailWhere; // the first read whose statement holds it fails; empty: none
    QStringList Reads;
    int Failed = 0;

    HRESULT ExecuteQuerySql(const QString& TaskName, const QString& CntSql, IProgressTaskCallback* Callback,
                            const TArrayToElementFunc& StepP, const QString& ReadSql) override {
        return TJet4Conn::ExecuteQuerySql(TaskName, CntSql, Callback, StepP, Read(ReadSql));
    }
    HRESULT ExecuteRowQuerySql(const QString& TaskName, const QString& CntSql, IProgressTaskCallback* Callback,
                               const TSqlRowFunc& StepP, const QString& ReadSql) override {
        return TJet4Conn::ExecuteRowQuerySql(TaskName, CntSql, Callback, StepP, Read(ReadSql));
    }
    bool ExecuteColArrySql(const QString& SqlStr, QList<Variant>& Values) override {
        return TJet4Conn::ExecuteColArrySql(Read(SqlStr), Values);
    }
    HRESULT ExecuteValueSql(const QString& SqlStr, Variant& V) override {
        return TJet4Conn::ExecuteValueSql(Read(SqlStr), V);
    }
    void ExecuteOneValueSql(const QString& SqlStr, Variant& V) override { TJet4Conn::ExecuteOneValueSql(Read(SqlStr), V); }

private:
    QString Read(const QString& Sql) {
        if (!Armed) return Sql;
        Reads << Sql;
        const bool fails = Reads.size() == FailAt || (!FailWhere.isEmpty() && Sql.contains(FailWhere, Qt::CaseInsensitive));
        if (!fails) return Sql;
        FailWhere.clear();
        ++Failed;
        return u"select Nothing from NoSuchTable"_qs;
    }
};

// The product's book on a connection of its own to the file, armed once the user check let
// the user in: every read after it is one of the login's opening of the book.
class TFailingReadsBook : public TKv13AccountBookElement {
public:
    explicit TFailingReadsBook(QString File) : FFile(std::move(File)) {}
    Ref<TFailingReadsConn> Conn;
    int FailAt = 0;     // given to the connection
    QString FailWhere;  // the same

    HRESULT Init_DataConn(ISqlDataConn* DataConn, IAccountBookInfoElement* Info) override {
        Conn = MakeRef<TFailingReadsConn>(DataConn->Get_UNC(), TAccessTunnelBuilder{FFile}.Build(), QString());
        Conn->FailAt = FailAt;
        Conn->FailWhere = FailWhere;
        return TKv13AccountBookElement::Init_DataConn(Conn.get(), Info);
    }
    HRESULT LoginUser(const QString& UserName, const QString& PassWord, Ref<IAccountElement>& Account) override {
        const HRESULT result = TKv13AccountBookElement::LoginUser(UserName, PassWord, Account);
        Conn->Armed = true;
        return result;
    }

private:
    QString FFile;
};

} // namespace

// Every read between the login's OK and the first window (the book's version rows, its
// company, the rights, the navigator and task bars, the pages) fails in turn: each is told as
// the login tells a book it could not read, by its cause in Chinese with the statement's own
// text in the details, nothing of the session stays, and the login dialog comes back; its OK
// then logs in. The last round fails no read: the login's reads were all failed.
TEST(TFmMain, EachReadOfTheLoginsOpeningThatFailsIsToldAndTheLoginDialogComesBack) {
    TProductScope scope;
    QList<Ref<TFailingReadsBook>> books;
    int failNext = 0; // the read to fail of the next book, once
    KvUncDriverSlots().NewAccountBookElement = [&] {
        books << MakeRef<TFailingReadsBook>(scope.BookFile);
        books.last()->FailAt = std::exchange(failNext, 0);
        return Ref<ISqlAccountBookElement>(books.last().get());
    };
    TFmMain window;
    window.show();
    QStringList reads; // the reads of a login that fails none
    for (int failAt = 1; failAt < 400; ++failAt) {
        SCOPED_TRACE(failAt);
        failNext = failAt;
        TScriptedUIService ui;
        TypePassword(ui, QString());
        int dialogs = 1;
        ui.AnswerDialog([&](QDialog& dialog) {
            ++dialogs;
            EXPECT_FALSE(window.ActiveBook()) << "nothing of the session stays";
            EXPECT_TRUE(window.windowTitle().endsWith(u"zezer(ar)"_qs) && !window.windowTitle().contains(u"账套"_qs))
                << window.windowTitle().toStdString();
            dynamic_cast<TFmJetJLDLogin&>(dialog).BtOk->click();
        });
        ASSERT_EQ(window.OpenUNC(u"JET4:"_qs + scope.BookFile), 0);
        ASSERT_TRUE(window.ActiveBook());
        const Ref<TFailingReadsBook> first = books.first();
        books.clear();
        if (first->Conn->Reads.size() < failAt) {
            // No read failed: the reads of the opening were all failed in the rounds before.
            EXPECT_EQ(dialogs, 1);
            EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty()) << ui.ShownOf(TUIKind::Error).value(0).Text.toStdString();
            reads = first->Conn->Reads;
            break;
        }
        const QString failed = first->Conn->Reads[failAt - 1];
        SCOPED_TRACE(failed.toStdString());
        EXPECT_EQ(dialogs, 2) << "the login dialog came back";
        const auto errors = ui.ShownOf(TUIKind::Error);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0].Caption, u"登陆"_qs);
        EXPECT_EQ(errors[0].Text, u"登录时未能读取帐套\n原因: 帐套执行语句出错"_qs);
        EXPECT_TRUE(errors[0].Details.contains(u"NoSuchTable"_qs)) << errors[0].Details.toStdString();
        EXPECT_EQ(first->Get_LogIID(), GUID_NULL) << "the failed login is undone";
        EXPECT_EQ(window.windowTitle(), window.ActiveBook()->Caption() + u"-zezer(ar)"_qs);
        ASSERT_EQ(window.Disconnect(), 0);
    }
    EXPECT_FALSE(reads.isEmpty()) << "the login's reads were all failed in turn";
    EXPECT_TRUE(reads.join(u"\n"_qs).contains(KvMyCompanyIID.ToString())) << "the company's row is among them";
    ASSERT_EQ(window.Disconnect(), 0);
}

// The login on a book whose company cannot be read, as a user works it in the window: the box,
// then the login dialog again over the window as it was before the login, and its OK logs in.
TEST(TFmMain, ALoginWhoseCompanyCannotBeReadBringsTheLoginDialogBackInTheWindow) {
    TProductScope scope;
    Ref<TFailingReadsBook> failing;
    KvUncDriverSlots().NewAccountBookElement = [&] {
        const Ref<TFailingReadsBook> book = MakeRef<TFailingReadsBook>(scope.BookFile);
        if (!failing) {
            failing = book;
            book->FailWhere = KvMyCompanyIID.ToString(); // the company's row
        }
        return Ref<ISqlAccountBookElement>(book.get());
    };
    TFmMain window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TModalUIService ui;
    int oks = 0;
    const auto pressOk = [&](QDialog& dialog) {
        auto& form = dynamic_cast<TFmJetJLDLogin&>(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.windowHandle()));
        form.grab().save(ShotPath(u"login-again-%1.png"_qs.arg(++oks)));
        ClickThroughWindow(*form.BtOk);
    };
    ui.AnswerModally(pressOk);
    ui.AnswerModally([&](QDialog& dialog) {
        EXPECT_FALSE(window.ActiveBook());
        EXPECT_EQ(window.StatusPanel(1)->text(), u"未登录"_qs);
        window.grab().save(ShotPath(u"login-again-window.png"_qs));
        pressOk(dialog);
    });
    EXPECT_EQ(window.OpenUNC(u"JET4:"_qs + scope.BookFile), 0);
    EXPECT_EQ(oks, 2);
    ASSERT_TRUE(failing);
    EXPECT_EQ(failing->Conn->Failed, 1) << "the company's read failed";
    ASSERT_TRUE(window.ActiveBook()) << "the second OK logs in";
    const auto errors = ui.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].Caption, u"登陆"_qs);
    EXPECT_EQ(errors[0].Text, u"登录时未能读取帐套\n原因: 帐套执行语句出错"_qs);
    window.grab().save(ShotPath(u"login-again-in.png"_qs));
    ASSERT_EQ(window.Disconnect(), 0);
}

TEST(TFmMain, AFirstStartMakesTheDefaultBookAndReachesTheLogin) {
    TWindowScope scope;
    ASSERT_TRUE(GetProgram()->Get_Option()->Get_DefaultUNC().isEmpty());
    TFmMain window;
    TypePassword(scope.UI, QString());
    window.StartUp({QStringLiteral("zezer")});
    const QString address = GetProgram()->Get_Option()->Get_DefaultUNC();
    ASSERT_TRUE(address.startsWith(QStringLiteral("JET4:")));
    EXPECT_TRUE(QFileInfo::exists(address.mid(5)));
    EXPECT_TRUE(address.mid(5).startsWith(GetProgram()->Get_DataPath()));
    ASSERT_TRUE(window.ActiveBook());
    EXPECT_EQ(window.ActiveBook()->Get_UNC(), address);

    // The next start opens the stored default and makes no second book.
    EXPECT_EQ(DefaultStartAddress(), address);
}

TEST(TFmMain, TheStartAddressComesFromTheCommandLine) {
    TWindowScope scope;
    EXPECT_EQ(TFmMain::StartAddress({QStringLiteral("zezer"), scope.BookFile}), scope.Address());
    EXPECT_EQ(TFmMain::StartAddress({QStringLiteral("zezer"), QStringLiteral("SRV:host/book")}),
              QStringLiteral("SRV:host/book"));
    EXPECT_EQ(TFmMain::StartAddress({QStringLiteral("zezer"), QStringLiteral("  ")}), QString());
    TFmMain window;
    TypePassword(scope.UI, QString());
    window.StartUp({QStringLiteral("zezer"), scope.BookFile});
    ASSERT_TRUE(window.ActiveBook());
    EXPECT_EQ(window.ActiveBook()->Get_UNC(), scope.Address());
}

TEST(TFmMain, OnePagePerViewKindReusedWithBackAndForward) {
    TWindowScope scope;
    TFmMain window;
    scope.LogIn(window);
    Ref<IRoute> route = window.Get_Route();
    ASSERT_TRUE(route);

    auto listA = MakeRef<TFakeView>(QStringLiteral("列表甲"), 1);
    auto listB = MakeRef<TFakeView>(QStringLiteral("列表乙"), 1);
    auto grid = MakeRef<TFakeView>(QStringLiteral("表格"), 2);
    EXPECT_EQ(window.TouchUnknown(listA.get()), 0);
    ASSERT_EQ(scope.Pages.size(), 1);
    EXPECT_EQ(scope.Pages[0]->parentWidget()->objectName(), QStringLiteral("ViewPage"));
    EXPECT_EQ(window.TouchUnknown(listB.get()), 0);
    EXPECT_EQ(scope.Pages.size(), 1);
    EXPECT_EQ(scope.Pages[0]->Shown.get(), static_cast<IInterface*>(static_cast<IViewElement*>(listB.get())));
    EXPECT_EQ(scope.Pages[0]->Loads, 2);
    EXPECT_EQ(window.ViewStack()->currentIndex(), 0);
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("列表乙 - ")));

    window.TouchUnknown(grid.get());
    ASSERT_EQ(scope.Pages.size(), 2);
    EXPECT_EQ(window.ViewStack()->currentIndex(), 1);
    EXPECT_EQ(window.ViewStack()->currentWidget()->objectName(), QStringLiteral("2"));
    EXPECT_EQ(scope.Pages[0]->Deactivations, 1);
    EXPECT_EQ(scope.BarList->Bars[0]->Locates, 3);

    QAction* back = window.Actions().acprior;
    QAction* forward = window.Actions().AcNext;
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    back->trigger();
    EXPECT_EQ(window.ViewStack()->currentIndex(), 0);
    EXPECT_EQ(route->Current().get(), static_cast<IInterface*>(static_cast<IViewElement*>(listB.get())));
    back->trigger();
    EXPECT_FALSE(back->isEnabled());
    EXPECT_TRUE(forward->isEnabled());
    forward->trigger();
    forward->trigger();
    EXPECT_EQ(window.ViewStack()->currentIndex(), 1);
    EXPECT_EQ(scope.Pages.size(), 2);

    // A kind without a page is not docked; the shown page stays.
    EXPECT_EQ(window.TouchUnknown(MakeRef<TFakeView>(QStringLiteral("无页"), 4).get()), 0);
    EXPECT_EQ(window.ViewPageCount(), 2);
    EXPECT_EQ(window.ViewStack()->count(), 2);

    // Disconnecting clears the pages but keeps them for the next connection.
    window.Disconnect();
    EXPECT_FALSE(scope.Pages[0]->Shown);
    EXPECT_EQ(window.ViewPageCount(), 2);
}

// A navigator click while a list still reads stops the read; the window then shows the
// clicked element on its page, in its caption and as the history's current element, so that
// the context commands act on the element shown.
TEST(TFmMain, ANavigationDuringAReadShowsTheNewElementEverywhere) {
    TWindowScope scope;
    TFmMain window;
    scope.LogIn(window);
    auto listA = MakeRef<TReadingView>(QStringLiteral("列表甲"), 1);
    auto listB = MakeRef<TFakeView>(QStringLiteral("列表乙"), 1);
    listA->DuringRead = [&] { window.TouchUnknown(listB.get()); }; // as the navigator's click does
    EXPECT_EQ(window.TouchUnknown(listA.get()), 0);

    EXPECT_TRUE(listA->Stopped);
    IInterface* shownB = static_cast<IViewElement*>(listB.get());
    ASSERT_EQ(scope.Pages.size(), 1);
    EXPECT_EQ(scope.Pages[0]->Shown.get(), shownB);
    EXPECT_EQ(window.Get_Route()->Current().get(), shownB);
    EXPECT_EQ(window.Get_CurrentElement().get(), shownB);
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("列表乙 - "))) << window.windowTitle().toStdString();
    EXPECT_TRUE(window.QueryStoped());
    EXPECT_EQ(window.TaskNames(), QString());

    // Back shows the list whose read was stopped, read now to its end.
    window.Actions().acprior->trigger();
    EXPECT_FALSE(listA->Stopped);
    EXPECT_EQ(scope.Pages[0]->Shown.get(), static_cast<IInterface*>(static_cast<IViewElement*>(listA.get())));
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("列表甲 - ")));
}

TEST(TFmMain, ShortCutsAreFollowedToTheEndAndACycleOpensNothing) {
    TWindowScope scope;
    TFmMain window;
    scope.LogIn(window);
    auto view = MakeRef<TFakeView>(QStringLiteral("目标"), 1);
    auto inner = MakeRef<TFakeShortCut>();
    inner->Target = Ref<IInterface>(static_cast<IViewElement*>(view.get()));
    auto outer = MakeRef<TFakeShortCut>();
    outer->Target = Ref<IInterface>(static_cast<IShortCutElement*>(inner.get()));
    EXPECT_EQ(window.TouchUnknown(outer.get()), 0);
    EXPECT_EQ(window.Get_Route()->Current().get(), static_cast<IInterface*>(static_cast<IViewElement*>(view.get())));

    inner->Target = Ref<IInterface>(static_cast<IShortCutElement*>(outer.get()));
    EXPECT_EQ(window.TouchUnknown(outer.get()), 1);
    ASSERT_EQ(scope.UI.ShownOf(TUIKind::Warning).size(), 1);
    inner->Target = {}; // break the cycle so both can die

    // Neither a view, an action, a parameter element nor a shortcut: nothing opens.
    EXPECT_EQ(window.TouchUnknown(MakeRef<TInterfaceList>().get()), 1);
}

TEST(TFmMain, CopyInTheSearchBoxCopiesItsTextNotThePage) {
    TWindowScope scope;
    TFmMain window;
    scope.LogIn(window);
    window.TouchUnknown(MakeRef<TFakeView>(QStringLiteral("列表"), 1).get());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.SearchBox()->setText(QStringLiteral("刹车片"));
    window.SearchBox()->setFocus();
    window.SearchBox()->selectAll();
    QApplication::clipboard()->clear();
    window.Actions().acCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("刹车片"));
    EXPECT_TRUE(scope.Pages[0]->Commands.isEmpty());

    // With the focus elsewhere the page gets the command.
    scope.Pages[0]->Control->setFocusPolicy(Qt::StrongFocus);
    scope.Pages[0]->Control->setFocus();
    window.Actions().acCopy->trigger();
    EXPECT_EQ(scope.Pages[0]->Commands, QList<TGUID>{CmdCopy});

    // An empty search shows the balloon and searches nothing.
    window.SearchBox()->setText(QStringLiteral("  "));
    QTest::keyClick(window.SearchBox(), Qt::Key_Return);
    ASSERT_EQ(scope.UI.ShownOf(TUIKind::Balloon).size(), 1);
    EXPECT_EQ(scope.UI.ShownOf(TUIKind::Balloon)[0].Caption, QStringLiteral("必录项"));
    window.grab().save(ShotPath(QStringLiteral("fmmain-connected.png")));
}

TEST(TFmMain, BoundsAndTaskPanelWidthAreSavedAndRestored) {
    TWindowScope scope;
    {
        TFmMain window;
        window.show();
        window.setGeometry(60, 40, 700, 500); // within the test screen
        window.close();
    }
    bool isMax = true;
    TRect bounds;
    ASSERT_TRUE(GetProgram()->Get_Option()->GetMainFormPosition(isMax, bounds));
    EXPECT_FALSE(isMax);
    EXPECT_EQ(bounds.Right - bounds.Left, 700);
    EXPECT_EQ(bounds.Bottom - bounds.Top, 500);
    int width = 0;
    bool hidden = true;
    ASSERT_TRUE(GetProgram()->Get_Option()->GetTaskBarState(width, hidden));
    EXPECT_FALSE(hidden);
    EXPECT_GT(width, 1);

    GetProgram()->Get_Option()->SetTaskBarState(300, false);
    TFmMain again;
    again.InitOption();
    EXPECT_EQ(again.size(), QSize(700, 500));
    again.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(again.Tabs()->width(), 300);
}

// The first start fills most of the screen; saved bounds stay on a screen and within it.
TEST(TFmMain, BoundsFitTheScreen) {
    const QRect wide(0, 0, 1400, 870), side(1400, 0, 1024, 740);
    struct Row {
        const char* name;
        QRect saved;
        QList<QRect> screens;
        QRect expected;
    } rows[] = {
        {"first start", {}, {wide}, QRect(70, 43, 1260, 784)},
        {"saved, fits", QRect(100, 80, 900, 600), {wide}, QRect(100, 80, 900, 600)},
        {"larger than the screen", QRect(-50, -20, 2000, 1200), {wide}, QRect(0, 0, 1400, 870)},
        {"off every screen", QRect(5000, 3000, 800, 500), {wide, side}, QRect(600, 370, 800, 500)},
        {"on the second screen", QRect(1500, 100, 1200, 600), {wide, side}, QRect(1400, 100, 1024, 600)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TFmMain::FitBounds(row.saved, row.screens), row.expected);
    }

    TWindowScope scope;
    TFmMain window;
    window.InitOption();
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    EXPECT_GT(window.width(), area.width() * 8 / 10) << "no saved bounds: most of the screen";
    EXPECT_TRUE(area.contains(window.geometry()));
}

TEST(TFmMain, NestedTasksShowTheirNamesAndBlockClosing) {
    TWindowScope scope;
    TFmMain window;
    QAction* stop = window.Actions().acStop;
    EXPECT_FALSE(stop->isEnabled());
    window.BeginTask(QStringLiteral("A"));
    window.BeginStepTask(QStringLiteral("B"), 3);
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_FALSE(window.QueryStoped());
    EXPECT_EQ(window.ShowPosition(QStringLiteral("读取"), 1500, 40), 0);
    EXPECT_TRUE(window.StatusPanel(0)->text().startsWith(QStringLiteral("A|B 读取")));

    // Closing while a task runs is refused with a message.
    window.show();
    EXPECT_FALSE(window.close());
    EXPECT_EQ(scope.UI.ShownOf(TUIKind::Warning).size(), 1);

    stop->trigger();
    EXPECT_TRUE(window.QueryStoped());
    window.EndTask();
    EXPECT_EQ(window.TaskNames(), QStringLiteral("A"));
    EXPECT_EQ(window.TaskStepIndex(), 2);
    window.EndTask();
    EXPECT_TRUE(window.StatusPanel(0)->text().isEmpty());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(window.ShowPosition(QStringLiteral("x"), 0, 0), 1);
    EXPECT_EQ(window.ShowText(QStringLiteral("x")), 1);
    EXPECT_TRUE(window.close());
}

TEST(TFmMain, ALostConnectionShowsOnTheUserPanel) {
    TWindowScope scope;
    TFmMain window;
    scope.LogIn(window);
    window.DataConnEvent(1, nullptr);
    EXPECT_EQ(window.ConnStatus(), 0); // handed to the user-interface thread first
    QCoreApplication::processEvents();
    EXPECT_EQ(window.ConnStatus(), 1);
    EXPECT_EQ(window.StatusPanel(1)->text(), QStringLiteral("失去服务器连接"));
    EXPECT_EQ(window.StatusIcon(1), 3);
    window.DataConnEvent(0, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.StatusPanel(1)->text(), QStringLiteral("Administrator"));
    EXPECT_EQ(window.StatusIcon(1), 0);
    window.Disconnect();
    EXPECT_EQ(window.StatusIcon(1), 2);
}

namespace {

// Pixels of an area that differ from the widget's bottom-right pixel, its background.
int DrawnPixels(QWidget* widget, const QRect& area) {
    const QImage image = widget->grab().toImage();
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    int drawn = 0;
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x)
            drawn += image.pixel(x, y) != background;
    return drawn;
}

} // namespace

TEST(TFmMain, TheStatusPanelsAndTheCommandBarShowTheirPictures) {
    TWindowScope scope;
    TFmMain window;
    // Every status icon that has a meaning holds a picture.
    for (int i : {0, 2, 3, 4, 5}) {
        const QImage icon = window.StatusImages()->Image(i);
        EXPECT_EQ(icon.size(), QSize(16, 16)) << i;
        EXPECT_GT(icon.pixelColor(8, 8).alpha() + icon.pixelColor(4, 10).alpha(), 0) << i;
    }
    scope.LogIn(window);
    window.resize(1000, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_GT(DrawnPixels(window.StatusPanel(1), QRect(0, 0, 16, window.StatusPanel(1)->height())), 20);
    EXPECT_GT(DrawnPixels(window.StatusPanel(3), QRect(10, 0, 16, window.StatusPanel(3)->height())), 20);
    // The first command shows its picture where its margin ends.
    EXPECT_GT(DrawnPixels(window.CommandBar(), QRect(5, 5, 24, 24)), 20);
    window.grab().save(ShotPath(QStringLiteral("fmmain-icons.png")));
}

TEST(TFmMain, HintsShowInTheFirstStatusPanel) {
    TWindowScope scope;
    TFmMain window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.ShowStatusText(QStringLiteral("就绪"));
    QToolButton* file = nullptr;
    for (QToolButton* button : window.findChildren<QToolButton*>())
        if (button->text() == QStringLiteral("文件(&F)")) file = button;
    ASSERT_TRUE(file);

    // The pointer on the File button: its hint replaces the panel's text, and no tool-tip shows.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), file->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(file, &enter);
    EXPECT_EQ(window.StatusPanel(0)->text(), QStringLiteral("包含使用选定项目的命令"));
    EXPECT_TRUE(window.StatusPanel(0)->isVisible());
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), file->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(file, &help);
    EXPECT_FALSE(QToolTip::isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(file, &leave);
    EXPECT_TRUE(window.StatusPanel(0)->text().isEmpty());

    // A highlighted menu item shows its hint there too, the long part after "|".
    QMenu* menu = file->menu();
    QTimer::singleShot(0, menu, [&] {
        menu->setActiveAction(window.Actions().acOpenAccountBook);
        EXPECT_EQ(window.StatusPanel(0)->text(), QStringLiteral("在该窗口中连接帐套数据"));
        QStatusTipEvent tip(QStringLiteral("短|长的说明"));
        QApplication::sendEvent(file, &tip);
        EXPECT_EQ(window.StatusPanel(0)->text(), QStringLiteral("长的说明"));
        menu->close();
    });
    file->click();
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
}

namespace {

template <class T> T* ActivePage(TFmMain& window) {
    return dynamic_cast<T*>(window.Get_ActiveViewPage().get());
}

// Shown and active, so that keys reach the focused control.
void ShowActive(TFmMain& window) {
    window.resize(1000, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

} // namespace

TEST(TFmMain, TheHomePageListAndAnElementShowOnTheViewsPages) {
    TWindowScope scope;
    GetProgram()->Get_Option()->Set_HomePage(KvStoreRoomsIID.ToString());
    TFmMain window;
    scope.Connect(window);
    ShowActive(window);

    // The home page (the store rooms) opens with the connection, on the cell view with its row.
    auto* list = ActivePage<TFrmViewPage_CellView>(window);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->LView->GetRowCount(), 1);
    const Ref<IElement> rooms = Supports<IElement>(window.Get_Route()->Current());
    EXPECT_EQ(window.Actions().acCurrOpen->statusTip(), rooms->Caption());
    EXPECT_EQ(window.StatusPanel(2)->text(), QStringLiteral("共 1 条"));

    // Select all and copy reach the page when the list has the focus.
    list->LView->setFocus();
    window.Actions().acSelectAll->trigger();
    EXPECT_EQ(list->LView->selectionModel()->selectedRows().size(), 1);
    QApplication::clipboard()->clear();
    window.Actions().acCopy->trigger();
    // The new book's one room.
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("默认库房")))
        << QApplication::clipboard()->text().toStdString();

    // The window's current element is the focused row while the list shows.
    list->LView->setCurrentIndex(list->LView->model()->index(0, 0));
    const Ref<IElement> row = Supports<IElement>(window.Get_CurrentElement());
    ASSERT_TRUE(row);
    EXPECT_NE(row->Caption(), rooms->Caption());
    EXPECT_EQ(window.StatusIcon(3), 5);

    // Enter opens the row's element on the HTML page, a second page of its own; a page without
    // rows answers the element of the history.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto* html = ActivePage<TFrmViewPage_Html>(window);
    ASSERT_TRUE(html);
    EXPECT_EQ(window.ViewStack()->currentIndex(), 1);
    EXPECT_EQ(window.Get_CurrentElement().get(), window.Get_Route()->Current().get());
    EXPECT_EQ(Supports<IElement>(window.Get_CurrentElement())->Caption(), row->Caption());
    EXPECT_EQ(window.StatusIcon(3), 4);
    EXPECT_FALSE(html->EmbedWB->toPlainText().isEmpty());
    window.grab().save(ShotPath(QStringLiteral("fmmain-element.png")));

    // Back shows the list on its page again; another list reuses that page.
    window.Actions().acprior->trigger();
    EXPECT_EQ(ActivePage<TFrmViewPage_CellView>(window), list);
    EXPECT_EQ(list->LView->GetRowCount(), 1);
    window.grab().save(ShotPath(QStringLiteral("fmmain-list.png")));
    window.Actions().AcNext->trigger();
    EXPECT_EQ(ActivePage<TFrmViewPage_Html>(window), html);
    ASSERT_EQ(window.TouchUnknown(window.ActiveBook()->QuerySyntaxObject(KvCapitalAccountsIID.ToString()).get()), 0);
    EXPECT_EQ(ActivePage<TFrmViewPage_CellView>(window), list);
    EXPECT_EQ(window.ViewPageCount(), 2);

    // The copied rows held their elements, and with them the book, after it was closed: the
    // clipboard keeps their text and lets go of the rows.
    ASSERT_EQ(window.Disconnect(), 0);
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("默认库房")));
    EXPECT_FALSE(InterfaceListOf(QApplication::clipboard()->mimeData()));
}

TEST(TFmMain, TheCaptionFollowsTheSavedCompanyName) {
    TWindowScope scope;
    TFmMain window;
    scope.Connect(window);
    ShowActive(window);
    scope.UI.AnswerDialog([](QDialog& d) {
        auto* name = d.findChild<QLineEdit*>(QStringLiteral("ECompanyName"));
        ASSERT_TRUE(name);
        name->setFocus();
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Delete);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("恒通汽配"));
        QCoreApplication::sendEvent(name, &commit);
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("BtOK")), Qt::LeftButton);
    });
    window.Actions().AcAboutMyCompany->trigger();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("恒通汽配-zezer(ar)"));

    // Every navigation shows the element and the company; the next login reads the saved name.
    const QString rooms = QStringLiteral("%1 - 恒通汽配");
    for (int login = 0; login < 2; ++login) {
        SCOPED_TRACE(login);
        const Ref<IInterface> list = window.ActiveBook()->QuerySyntaxObject(KvStoreRoomsIID.ToString());
        ASSERT_EQ(window.TouchUnknown(list.get()), 0);
        EXPECT_EQ(window.windowTitle(), rooms.arg(Supports<IElement>(list)->Caption()));
        window.Disconnect();
        scope.Connect(window);
    }
}

TEST(TFmMain, TheSearchKindMenuSearchesAtOnceWithTheChosenKind) {
    TWindowScope scope;
    TFmMain window;
    scope.Connect(window);
    ShowActive(window);
    int added = 0;
    ASSERT_EQ(window.ActiveBook()->Get_SqlDataConn()->ExecuteEffectSql(
                  QStringLiteral("insert into ECust (IID, PathIID, SerialCode, Cust_Type, CustName) values "
                                 "('{6B0E1C52-3D1F-4C1B-9E0A-2F4A8D6C1E01}', '%1', 'C001', 0, '李四汽修')")
                      .arg(KvCustTypeIID.ToString()),
                  added),
              S_OK);
    EXPECT_EQ(window.SearchBox()->placeholderText(), QStringLiteral("快速搜索: 配件"));
    window.SearchBox()->setText(QStringLiteral("李四"));

    QMenu* kinds = window.SearchKindButton()->menu();
    QObject::connect(kinds, &QMenu::aboutToShow, kinds, [kinds] {
        QTimer::singleShot(0, kinds, [kinds] {
            QStringList captions;
            for (QAction* item : kinds->actions())
                if (!item->isSeparator()) captions << item->text();
            EXPECT_EQ(captions, (QStringList{QStringLiteral("配件"), QStringLiteral("客户"), QStringLiteral("联系人"),
                                             QStringLiteral("通过单据编号搜索")}));
            for (QAction* item : kinds->actions())
                if (item->text() == QStringLiteral("客户")) item->trigger();
            kinds->close();
        });
    });
    QTest::mouseClick(window.SearchKindButton(), Qt::LeftButton);
    EXPECT_EQ(window.SearchBox()->placeholderText(), QStringLiteral("快速搜索: 客户"));
    // The hits show on the cell view under the kind and the text.
    EXPECT_EQ(Supports<IElement>(window.Get_Route()->Current())->Caption(), QStringLiteral("客户 (李四)"));
    auto* list = ActivePage<TFrmViewPage_CellView>(window);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->LView->GetRowCount(), 1);
    window.grab().save(ShotPath(QStringLiteral("fmmain-search.png")));
}

TEST(TFmMain, TheMakersPagesOpenOnTheMakersHost) {
    TWindowScope scope;
    QStringList opened;
    ProgramSlots().OpenURL = [&opened](const QString& URL) { opened << URL; };
    TFmMain window;
    window.Actions().acHomepage->trigger(); // no host: nothing to open
    EXPECT_TRUE(opened.isEmpty());
    GetProgram()->Get_Option()->Set_UpdateServer(QStringLiteral("www.velmora.example"));
    window.Actions().acHomepage->trigger();
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://www.velmora.example/redir.asp?productIID="
                                                 "{15FBCC03-1D47-490D-A02B-707810F1EA2B}")});
}

// "在线升级(&U)..." with a book open asks for that book; a newer version whose installer has
// the SHA-256 the reply names reaches step 2, and "完成" starts just that file and closes the
// main window as a user's close does. "关于(&A)" shows the About box.
TEST(TFmMain, OnlineUpgradeAndAboutFromTheHelpMenu) {
    TWindowScope scope;
    TLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    GetProgram()->Get_Option()->Set_UpdateServer(server.Host());
    const QByteArray installer = "#!/bin/sh\nexit 0\n";
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());
    server.Answer(200, QStringLiteral("<Root><Version ProgramIID=\"%1\" VersionNum=\"99.5\" VersionTxt=\"99.5\" "
                                      "Sha256=\"%2\"/><Description>新版本</Description><DownloadUrl>%3</DownloadUrl></Root>")
                           .arg(KvProgConst().Program_IID.ToString(), sha, server.Url(QStringLiteral("/u.bin")))
                           .toUtf8());
    server.Answer(200, installer);
    QStringList started;
    QByteArray startedContent;
    ProgramSlots().StartProgram = [&](const QString& file) {
        started << file;
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) startedContent = f.readAll();
        return true;
    };
    auto window = std::make_unique<TFmMain>();
    window->show();
    scope.LogIn(*window);
    Ref<ISimpleAccountBookElement> book = Supports<ISimpleAccountBookElement>(window->ActiveBook());
    ASSERT_TRUE(book && book->Get_AccountBookInfoElement());
    const TGUID bookIID = book->Get_AccountBookInfoElement()->Get_AccountBookIID();

    scope.UI.AnswerDialog([](QDialog& dialog) { // the About box, closed with 确定
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("关于"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BtOK")), Qt::LeftButton);
    });
    window->Actions().acAbout->trigger();
    EXPECT_EQ(scope.UI.ShownOf(TUIKind::Dialog).last().Caption, QStringLiteral("关于"));

    QString finishCaption;
    scope.UI.AnswerDialog([&](QDialog& dialog) {
        auto* next = dialog.findChild<QPushButton*>(QStringLiteral("BtNext"));
        QTest::mouseClick(next, Qt::LeftButton);
        for (int i = 0; i < 500 && next->text() != QStringLiteral("完成(&F)"); ++i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        finishCaption = next->text();
        EXPECT_TRUE(started.isEmpty());
        QTest::mouseClick(next, Qt::LeftButton);
    });
    window->Actions().acUpdateOnline->trigger();
    EXPECT_EQ(finishCaption, QStringLiteral("完成(&F)"));
    ASSERT_EQ(server.Requests.size(), 2);
    EXPECT_EQ(server.Requests[0].Path, "/Cust_QueryupgradeInfo3.asp");
    EXPECT_TRUE(QString::fromUtf8(QByteArray::fromPercentEncoding(server.Requests[0].Body))
                    .endsWith(QStringLiteral("&AccountBookIID=") + bookIID.ToString()));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(startedContent, installer);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible()); // closed as the user closes it: the book is logged out
    EXPECT_FALSE(window->ActiveBook());
    QFile::remove(started[0]);
    QDir().rmdir(QFileInfo(started[0]).path()); // the folder the program made for it, now empty
}

// After the first login to a new book the notices ask for the company's name, and that
// notice's action opens the company dialog; "调整系统业务日期(&D)" changes the business date the
// status bar shows.
TEST(TFmMain, ANewBookAsksForTheCompanyNameAndTheBusinessDateCanBeChanged) {
    TWindowScope scope;
    TNotifyCenter::Clear();
    TFmMain window;
    scope.Connect(window);
    ShowActive(window);

    auto companyNotice = []() -> Ref<INotifyItem> {
        for (const Ref<INotifyItem>& item : TNotifyCenter::ToArray(TDateTime()))
            if (auto* card = dynamic_cast<TMSNNotifyItem*>(item.get());
                card && card->MSG().Title == QStringLiteral("快来设置公司名称"))
                return item;
        return {};
    };
    QElapsedTimer clock;
    clock.start();
    while (!companyNotice() && clock.elapsed() < 60000)
        QTest::qWait(50);
    const Ref<INotifyItem> notice = companyNotice();
    ASSERT_TRUE(notice) << "the idle job posts the notice after the login";
    bool companyDialog = false;
    scope.UI.AnswerDialog([&](QDialog& d) { companyDialog = d.findChild<QLineEdit*>(QStringLiteral("ECompanyName")); });
    notice->DoAction();
    EXPECT_TRUE(companyDialog);

    scope.UI.AnswerDialog([](QDialog& d) {
        auto& form = dynamic_cast<TFmChangeOpNow&>(d);
        form.UpDown1->setValue(2015);
        form.EMonth->setCurrentIndex(2);
        emit form.EMonth->activated(2);
        form.EOpnow->setSelectedDate(QDate(2015, 3, 10));
        emit form.EOpnow->clicked(QDate(2015, 3, 10));
        QTest::mouseClick(form.BtOk, Qt::LeftButton);
    });
    window.Actions().N72->trigger();
    EXPECT_EQ(window.StatusPanel(4)->text(), QStringLiteral("业务日期:2015-03-10"));
    TNotifyCenter::Clear();
}

namespace {

// The descriptors of this process that lead to File or to its journal beside it.
int DescriptorsOf(const QString& File) {
    const QString target = QFileInfo(File).canonicalFilePath();
    int count = 0;
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        if (fd.symLinkTarget().startsWith(target)) ++count;
    return count;
}

} // namespace

// A book browsed through the ware tree's list (a folder and a ware), a ware's page and a
// voucher's page with its replies, then closed while the window stays, lets go of its file: the
// repair, which must be the file's only user in this process, runs at once. Counted links from
// the book's lists and elements back to them (a voucher's reply list back to the voucher) kept
// the book and its connection alive until the program ended.
TEST(TFmMain, AClosedBookLetsGoOfItsFile) {
    TWindowScope scope;
    TFmMain window;
    scope.Connect(window);
    ShowActive(window);
    const TGUID voucher = CreateRandomGUID();
    {
        const Ref<ISqlDataConn> conn = window.ActiveBook()->Get_SqlDataConn();
        auto g = [&](const TGUID& IID) { return conn->Get_SqlMaker()->GUIDToSql(IID); };
        const TGUID folder = CreateRandomGUID();
        auto run = [&](const QString& Sql) { ASSERT_EQ(conn->ExecuteBatchSql(Sql), S_OK) << Sql.toStdString(); };
        run(Format(u"insert into EWareFolder(IID,PathIID,FolderName) values (%s,%s,'发动机');"_qs,
                   {g(folder), g(KvWareTypeIID)}));
        run(Format(u"insert into V_InStoreRoom(IID,SN) values (%s,'201507-001');"_qs, {g(voucher)}));
        run(Format(u"insert into LVReplyLog(IID,VIID,UserName,Title) values (%s,%s,'李四','已到货');"_qs,
                   {g(CreateRandomGUID()), g(voucher)}));
        for (const auto& [path, sn, name] : {std::tuple{KvWareTypeIID, "P1", "火花塞"}, std::tuple{folder, "P2", "机油"}})
            run(Format(u"insert into EWare(IID,PathIID,Status,SerialCode,WareName,unitName) values "
                       u"(%s,%s,0,'%s','%s','件');"_qs,
                       {g(CreateRandomGUID()), g(path), QString::fromUtf8(sn), QString::fromUtf8(name)}));
        const Ref<IInterface> wares = window.ActiveBook()->QuerySyntaxObject(KvWareTypeIID.ToString());
        ASSERT_TRUE(wares);
        ASSERT_EQ(window.TouchUnknown(wares.get()), 0);
    }
    auto* list = ActivePage<TFrmViewPage_CellView>(window);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->LView->GetRowCount(), 2);
    list->LView->setFocus();
    list->LView->setCurrentIndex(list->LView->model()->index(1, 0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto* html = ActivePage<TFrmViewPage_Html>(window);
    ASSERT_TRUE(html);
    EXPECT_TRUE(html->EmbedWB->toPlainText().contains(QStringLiteral("火花塞")));
    window.Actions().acprior->trigger();
    ASSERT_EQ(ActivePage<TFrmViewPage_CellView>(window), list);
    {
        const Ref<IOVAccountBookElement> book = Supports<IOVAccountBookElement>(window.ActiveBook());
        ASSERT_EQ(window.TouchUnknown(book->GetVoucherElement(KvInStoreTypeIID, voucher).get()), 0);
    }
    html = ActivePage<TFrmViewPage_Html>(window);
    ASSERT_TRUE(html);
    EXPECT_TRUE(html->EmbedWB->toPlainText().contains(QStringLiteral("已到货")));
    const int whileOpen = DescriptorsOf(scope.BookFile);

    ASSERT_EQ(window.Disconnect(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the task pages go
    // The connection's descriptor goes; the lock's stays, unlocked, while the name leads to
    // the file.
    EXPECT_LT(DescriptorsOf(scope.BookFile), whileOpen);
    EXPECT_NO_THROW(RepairAccountBookFile(scope.BookFile));
    EXPECT_TRUE(QFileInfo::exists(scope.BookFile));
}

// A book opened, browsed as a user does (the ware list, a ware's page, a voucher's page) and
// closed with "断开帐套连接(&C)", ten times in one window after a first round: each time, every
// counted object that the round's book session made is gone once the book is closed.
TEST(TFmMain, ABookOpenedAndClosedTenTimesLeavesNothingAlive) {
    TWindowScope scope;
    TFmMain window;
    ShowActive(window);
    const TGUID voucher = CreateRandomGUID();
    for (int round = 0; round <= 10; ++round) {
        SCOPED_TRACE(round);
        const uint64_t mark = TLifeLedger::Mark();
        scope.Connect(window);
        ASSERT_TRUE(window.ActiveBook());
        {
            const Ref<ISqlDataConn> conn = window.ActiveBook()->Get_SqlDataConn();
            auto g = [&](const TGUID& IID) { return conn->Get_SqlMaker()->GUIDToSql(IID); };
            if (round == 0) {
                for (const QString& Sql :
                     {Format(u"insert into V_InStoreRoom(IID,SN) values (%s,'201507-001');"_qs, {g(voucher)}),
                      Format(u"insert into EWare(IID,PathIID,Status,SerialCode,WareName,unitName) values "
                             u"(%s,%s,0,'P1','火花塞','件');"_qs,
                             {g(CreateRandomGUID()), g(KvWareTypeIID)})}) {
                    ASSERT_EQ(conn->ExecuteBatchSql(Sql), S_OK) << Sql.toStdString();
                }
            }
            const Ref<IInterface> wares = window.ActiveBook()->QuerySyntaxObject(KvWareTypeIID.ToString());
            ASSERT_TRUE(wares);
            ASSERT_EQ(window.TouchUnknown(wares.get()), 0);
        }
        auto* list = ActivePage<TFrmViewPage_CellView>(window);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->LView->GetRowCount(), 1);
        list->LView->setFocus();
        list->LView->setCurrentIndex(list->LView->model()->index(0, 0));
        QTest::keyClick(list->LView, Qt::Key_Return);
        ASSERT_TRUE(ActivePage<TFrmViewPage_Html>(window));
        {
            const Ref<IOVAccountBookElement> book = Supports<IOVAccountBookElement>(window.ActiveBook());
            ASSERT_EQ(window.TouchUnknown(book->GetVoucherElement(KvInStoreTypeIID, voucher).get()), 0);
        }
        window.Actions().acDisConnectCurrentAccountBook->trigger();
        ASSERT_FALSE(window.ActiveBook());
        ASSERT_FALSE(window.Get_Route());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The first round also makes what lives for the program (the book driver, the options,
        // the page factory) and the window's view pages: the rounds after it are counted.
        const QStringList left = TLifeLedger::LivingSince(mark);
        if (round > 0) {
            EXPECT_TRUE(left.isEmpty()) << "left alive: " << left.join(u", "_qs).toStdString();
        }
    }
}

// Ctrl+1 makes a purchase (an in-store voucher) wherever the main window has the focus: on the
// start page after login, on a list page and in the navigator, not only while the voucher-making
// buttons show. The key goes to the focused control, in the active main window, as the desktop
// gives it back when the voucher's dialog closes.
TEST(TFmMain, CtrlOneMakesAPurchaseWhereverTheWindowHasTheFocus) {
    TProductScope scope;
    TScriptedUIService ui;
    GetProgram()->Get_Option()->Set_CurrentPageIndex(0); // the navigator's tab
    TFmMain window;
    TypePassword(ui, QString());
    ASSERT_EQ(window.OpenUNC(QStringLiteral("JET4:") + scope.BookFile), 0);
    ShowActive(window);
    int purchases = 0;
    auto ctrlOne = [&](QWidget* focus) {
        ui.AnswerDialog([&](QDialog& dialog) {
            if (dialog.findChild<QWidget*>(QStringLiteral("FrmInStoreRoom"))) ++purchases;
        });
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focus);
        QTest::keyClick(focus, Qt::Key_1, Qt::ControlModifier);
    };
    ctrlOne(&window);
    EXPECT_EQ(purchases, 1) << "the start page";

    ASSERT_EQ(window.TouchUnknown(window.ActiveBook()->QuerySyntaxObject(KvStoreRoomsIID.ToString()).get()), 0);
    auto* list = ActivePage<TFrmViewPage_CellView>(window);
    ASSERT_TRUE(list);
    ctrlOne(list->LView);
    EXPECT_EQ(purchases, 2) << "a list page";

    window.SelectTaskBar(0);
    auto* tree = window.TaskPages()->widget(0)->findChild<QTreeWidget*>();
    ASSERT_TRUE(tree);
    ctrlOne(tree);
    EXPECT_EQ(purchases, 3) << "the navigator";
    EXPECT_EQ(ui.Unused(), 0);
}

namespace {

// A click on the menu button of that text above the window and on the item of that text in the
// menu that drops down.
void RunMenu(TFmMain& window, const QString& Button, const QString& Item) {
    QToolButton* button = nullptr;
    for (QToolButton* b : window.findChildren<QToolButton*>())
        if (b->text() == Button) button = b;
    ASSERT_TRUE(button) << Button.toStdString();
    bool clicked = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* action : menu->actions())
            if (action->text() == Item && action->isEnabled()) {
                clicked = true;
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        menu->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(clicked) << Button.toStdString() << ": no enabled " << Item.toStdString();
}

} // namespace

// The hosted link's TLS setting has one route, the one README and the program's messages name:
// "工具(&T)", "选项(&O)", page "云端帐套", with no book open and with one.
TEST(TFmMain, TheTlsSettingIsReachedThroughToolsOptionsWithABookOrNone) {
    TWindowScope scope;
    TFmMain window;
    ShowActive(window);
    const QString hosted = QStringLiteral("JLD:127.0.0.1,7650|Kv13Data");
    for (const bool withBook : {false, true}) {
        SCOPED_TRACE(withBook ? "with a book" : "without a book");
        if (withBook) scope.LogIn(window);
        ASSERT_EQ(bool(window.ActiveBook()), withBook);
        SetHostedTls(hosted, {});
        scope.UI.AnswerDialog([&](QDialog& d) {
            auto& form = dynamic_cast<TFmJetJLDOption&>(d);
            QTabBar* pages = form.PgActype->tabBar();
            ASSERT_EQ(pages->tabText(1), QStringLiteral("云端帐套"));
            QTest::mouseClick(pages, Qt::LeftButton, {}, pages->tabRect(1).center());
            ASSERT_EQ(form.PgActype->currentWidget(), form.TsCloud);
            form.ESrvIP->setFocus();
            form.ESrvIP->selectAll();
            QTest::keyClicks(form.ESrvIP, QStringLiteral("127.0.0.1,7650|Kv13Data"));
            QTest::mouseClick(form.CbTls, Qt::LeftButton, {}, QPoint(8, form.CbTls->height() / 2));
            EXPECT_TRUE(form.ECertFile->isEnabled());
            form.grab().save(ShotPath(withBook ? QStringLiteral("Tls.Route.Book.png") : QStringLiteral("Tls.Route.png")));
            QTest::mouseClick(form.btOk, Qt::LeftButton);
        });
        RunMenu(window, QStringLiteral("工具(&T)"), QStringLiteral("选项(&O)"));
        EXPECT_EQ(HostedTlsOf(hosted), (TUncTls{true, QString()}));
        EXPECT_EQ(GetProgram()->Get_Option()->Get_DefaultUNC(), hosted);
    }
    SetHostedTls(hosted, {});
    EXPECT_EQ(scope.UI.Unused(), 0);
}

// A hosted address given on the command line shows on the options' "云端帐套" page for the run,
// also when its server does not answer, so that the user sees what he started and can mend it;
// only the page's "确定" stores it as the default book.
TEST(TFmMain, TheOptionsShowTheCommandLinesAddressAndStoreItOnlyWhenConfirmed) {
    TWindowScope scope;
    TFmMain window;
    ShowActive(window);
    // No server listens there: the start says it cannot reach it.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString server = QStringLiteral("127.0.0.1,%1|门店").arg(closed.serverPort());
    closed.close();
    window.StartUp({QStringLiteral("zezer"), QStringLiteral("JLD:") + server});
    EXPECT_FALSE(window.ActiveBook());
    scope.UI.Shown.clear();

    const auto showsAndCloses = [&](bool Confirm) {
        scope.UI.AnswerDialog([&, Confirm](QDialog& d) {
            auto& form = dynamic_cast<TFmJetJLDOption&>(d);
            EXPECT_EQ(form.PgActype->currentWidget(), form.TsCloud);
            EXPECT_EQ(form.ESrvIP->text(), server);
            if (Confirm) form.grab().save(ShotPath(QStringLiteral("StartAddressOption.png")));
            QTest::mouseClick(Confirm ? form.btOk : form.btCancel, Qt::LeftButton);
        });
        RunMenu(window, QStringLiteral("工具(&T)"), QStringLiteral("选项(&O)"));
    };
    showsAndCloses(false);
    EXPECT_TRUE(GetProgram()->Get_Option()->Get_DefaultUNC().isEmpty()) << "cancelled: nothing stored";
    showsAndCloses(true);
    EXPECT_EQ(GetProgram()->Get_Option()->Get_DefaultUNC(), QStringLiteral("JLD:") + server);
    EXPECT_EQ(scope.UI.Unused(), 0);
}

// "连接帐套" with no default book lets the user choose one in the account-book properties; a
// cancelled choice opens nothing and says nothing, a chosen book becomes the default and opens.
TEST(TFmMain, ConnectingWithoutADefaultBookOpensTheChoiceOfABook) {
    TWindowScope scope;
    ASSERT_TRUE(GetProgram()->Get_Option()->Get_DefaultUNC().isEmpty());
    TFmMain window;
    ShowActive(window);
    RunMenu(window, QStringLiteral("文件(&F)"), QStringLiteral("连接帐套(&O)..."));
    ASSERT_EQ(scope.UI.ShownOf(TUIKind::Dialog).size(), 1) << "the dialog, closed unanswered";
    EXPECT_EQ(scope.UI.ShownOf(TUIKind::Dialog)[0].Caption, QStringLiteral("属性"));
    EXPECT_TRUE(scope.UI.ShownOf(TUIKind::Error).isEmpty());
    EXPECT_FALSE(window.ActiveBook());

    scope.UI.AnswerDialog([&](QDialog& d) {
        auto& form = dynamic_cast<TFmJetJLDOption&>(d);
        EXPECT_EQ(form.PgActype->currentWidget(), form.TsFile);
        form.EFileName->setFocus();
        TypeText(form.EFileName, scope.BookFile);
        form.grab().save(ShotPath(QStringLiteral("ConnectWithoutDefault.png")));
        QTest::mouseClick(form.btOk, Qt::LeftButton);
    });
    TypePassword(scope.UI, QString());
    RunMenu(window, QStringLiteral("文件(&F)"), QStringLiteral("连接帐套(&O)..."));
    ASSERT_TRUE(window.ActiveBook());
    EXPECT_EQ(window.ActiveBook()->Get_UNC(), scope.Address());
    EXPECT_EQ(GetProgram()->Get_Option()->Get_DefaultUNC(), scope.Address());
    EXPECT_TRUE(scope.UI.ShownOf(TUIKind::Error).isEmpty()) << scope.UI.ShownOf(TUIKind::Error).value(0).Text.toStdString();
    EXPECT_EQ(scope.UI.Unused(), 0);
}
