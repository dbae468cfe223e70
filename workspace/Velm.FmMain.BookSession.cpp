// The steps of the main window's book session.
#include "workspace/Velm.FmMain.BookSession.h"

#include "Core.UI/uRgnGraphic.h"
#include "core/UIService.h"
#include "core/Velm.Prog.h"
#include "core/uCommClass.h"
#include "core/uTypedef.h"
#include "core/velm.HoldMenu.h"
#include "product/Velm.IdleAdviseSink.h"
#include "workspace/Velm.FmMain.h"

#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>

namespace kv {

namespace {

// Opens an account book in the main window as a chain of steps, each of which returns the action
// that undoes it. The constructor runs the steps, from login through bars, notices and routes to
// the caption; destroying the session takes them back in reverse. The steps share the window, the
// book and a failure flag owned by the caller. The interval below is in milliseconds, so the tabs'
// notices are refreshed every 30 seconds.
constexpr int NoticeInterval = 30000;

} // namespace

TSessionStep::~TSessionStep() {
    // An undo that fails sets the flag and does not stop the others: the remaining steps still get
    // their turn.
    if (FUndo && !Guard(FUndo)) FFailed = true;
}

// C++ initialises members in the order of their declaration in the class, not in the order written
// here, so a new step has to be placed correctly there. If a step throws, the steps already
// completed are destroyed and thereby undone.
TFmMainBookSession::TFmMainBookSession(TFmMain& Window, Ref<ISqlAccountBookElement> Book,
                                       IAccountElement* Account, bool& Failed)
    : FWindow(Window), FFailed(Failed), FBook(std::move(Book)),
      FViewElementJob(MakeRef<TViewWindow_ViewElement_IdleAdviseSink_AD>(static_cast<IViewWindow*>(&Window))),
      FFocusElementsJob(
          MakeRef<TViewWindow_FocuseElements_IdleAdviseSink_AD>(static_cast<IViewWindow*>(&Window))),
      FAnswered(Answer()), FIdleJobs(AddIdleJobs()), FLogin(LogIn(Account)), FAdvice(Advise()),
      FBars(ShowBars()), FBarsState(LoadBarsState()), FNotices(StartNoticeTimer()),
      FCommandBar(ShowCommandBar()), FRoutes(MakeRoutes()), FSearch(NameSearch()), FTools(FillTools()),
      FHomePage(OpenHomePage()), FCaption(ShowCaption()) {}

// The steps undo themselves in reverse; the logout also leaves copied rows' texts on the
// clipboard in their place.
TFmMainBookSession::~TFmMainBookSession() = default;

// Makes the window point to this session before the later steps run, so code they call in the
// window can already reach it.
TSessionStep TFmMainBookSession::Answer() {
    FWindow.FLiveSession = this;
    return {[this] { FWindow.FLiveSession = nullptr; }, FFailed};
}

TSessionStep TFmMainBookSession::AddIdleJobs() {
    IProgram* program = GetProgram();
    if (program) {
        program->AddIdleSink(FViewElementJob.get());
        program->AddIdleSink(FFocusElementsJob.get());
    }
    // The program is captured, so the jobs are removed from the same object they were added to.
    return {[this, program] {
                if (!program) return;
                program->RemoveIdleSink(FViewElementJob.get());
                program->RemoveIdleSink(FFocusElementsJob.get());
            },
            FFailed};
}

TSessionStep TFmMainBookSession::LogIn(IAccountElement* Account) {
    FBook->Login(Account, static_cast<IViewWindow*>(&FWindow));
    return {[this] { FBook->Logout(); }, FFailed};
}

TSessionStep TFmMainBookSession::Advise() {
    const Ref<ISqlDataConn> conn = FBook->Get_SqlDataConn();
    const Ref<IDataConnSink> sink(static_cast<IDataConnSink*>(&FWindow));
    if (conn) conn->AdviseSink(sink);
    // Connection and sink are captured by value: the undo withdraws the very pair that was advised
    // and does not ask the book again.
    return {[conn, sink] {
                if (conn) conn->UnadviseSink(sink);
            },
            FFailed};
}

TSessionStep TFmMainBookSession::ShowBars() {
    // A book without a usable bar list leaves the window's list as it is; the undo clears it in
    // either case.
    if (Supports<ITaskBarList>(FBook->Get_BarList())) FWindow.SetBarList(FBook->Get_BarList().get());
    return {[this] { FWindow.SetBarList(nullptr); }, FFailed};
}

TSessionStep TFmMainBookSession::LoadBarsState() {
    // Needs the bars from the step before. In reverse order the state is saved while the bars are
    // still set, ahead of SetBarList(nullptr).
    if (Supports<ITaskBarList>(FBook->Get_BarList())) FWindow.LoadBarsState();
    return {[this] { FWindow.SaveBarsState(); }, FFailed};
}

TSessionStep TFmMainBookSession::StartNoticeTimer() {
    // The slot is guarded because an exception must not escape into Qt's event loop.
    QObject::connect(&FNoticeTimer, &QTimer::timeout, &FWindow,
                     Guarded([this] { FWindow.RefreshTabNotices(); }));
    FNoticeTimer.start(NoticeInterval);
    return {[this] { FNoticeTimer.stop(); }, FFailed};
}

TSessionStep TFmMainBookSession::ShowCommandBar() {
    FWindow.Init_CommBarRgns();
    FWindow.pnlViewBar->show();
    FWindow.btnContext->show();
    return {[this] {
                FWindow.pnlViewBar->hide();
                FWindow.CommBar->Clear();
                FWindow.btnContext->hide();
            },
            FFailed};
}

// Makes two fresh histories for the session: the route, whose changes drive the view and the
// current bar, and the list of focused elements.
TSessionStep TFmMainBookSession::MakeRoutes() {
    FRoute = MakeRef<THistory>();
    TFmMain* window = &FWindow;
    // Captures the window and not the session, so the callback holds no pointer to this object.
    FRoute->SetOnCurrentChanged([window](IRoute*) {
        Guard([window] {
            window->ViewCurrent();
            window->LocateCurrentBar();
        });
    });
    FFocusElements = MakeRef<THistory>();
    return {[this] {
                FWindow.ClearPageViews();
                FWindow.SmartBar->Clear(); // its tabs hold the last element's links, and with them the book
                // The histories are emptied before the references are dropped, so anyone still
                // holding one keeps an empty history and not the book's elements.
                FRoute->Clear();
                FFocusElements->Clear();
                FWindow.NbView->setCurrentIndex(0);
                FRoute = {};
                FFocusElements = {};
            },
            FFailed};
}

TSessionStep TFmMainBookSession::NameSearch() {
    FWindow.ESearchWord->setPlaceholderText(QStringLiteral("快速搜索: ") + FBook->Get_AptitudeCaption());
    return {[this] { FWindow.ESearchWord->setPlaceholderText(QStringLiteral("快速搜索")); }, FFailed};
}

TSessionStep TFmMainBookSession::FillTools() {
    Ref<IContextMenuAble> tools;
    QList<QAction*> items;
    // The menu is shown only if the book offers one and it answers S_OK; otherwise it stays as it
    // was.
    if (FBook->QueryContextMenuAble(tools) && tools && tools->InitContextMenu(items, GUID_NULL) == S_OK) {
        RefillMenu(FWindow.mAccountBookTool, items);
        FWindow.mAccountBookTool->menuAction()->setVisible(true);
    }
    return {[this] {
                FWindow.mAccountBookTool->clear();
                FWindow.mAccountBookTool->menuAction()->setVisible(false);
            },
            FFailed};
}

TSessionStep TFmMainBookSession::OpenHomePage() {
    Guard([this] { FWindow.OpenHomePage(); }); // a home page that fails to show leaves the book open
    return {{}, FFailed};                         // what it shows goes with the histories
}

TSessionStep TFmMainBookSession::ShowCaption() {
    FWindow.setWindowTitle(QStringLiteral("%1-%2").arg(FBook->Caption(), TFmMain::ProgramName()));
    return {[this] { FWindow.setWindowTitle(QStringLiteral("未登录-%1").arg(TFmMain::ProgramName())); },
            FFailed};
}

} // namespace kv
