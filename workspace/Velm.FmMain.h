// The main window: the one window that hosts an open account book. It starts the first
// connection (making the default book on a first start), logs in through the program's driver
// and holds the book session while connected (Velm.FmMain.BookSession), keeps the task-panel
// tabs, the navigation history with one cached view page per view kind, dispatches the edit and
// view commands to the focused control or the current page, and shows the user, the connection
// state and the progress of long operations in its status bar (Velm.FmMain.StatusBar).
#pragma once

#include "accountbook/DataConn.h"
#include "accountbook/Velm.AccountBook.def.h"
#include "core/uBaseClass.h"
#include "core/UIService.h"
#include "core/uinterface.h"
#include "views/Velm.ViewPage.def.h"
#include "workspace/Velm.TaskPanel.def.h"

#include <QList>
#include <QMainWindow>
#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace kv {

class IDbxSessionUser;
class TFmMainBookSession;
class TFmMainPreview;
class TFmMainStatusBar;
class TImageList;
class TRgnGraphic;
class TVelmTabControl;

// The main window's commands, named as their actions' object names.
struct TFmMainActions {
    // The tool bar and "转到(&O)".
    QAction* acprior = nullptr; // back
    QAction* AcNext = nullptr;  // forward
    QAction* acRefresh = nullptr;
    QAction* acStop = nullptr;
    QAction* acCurrOpen = nullptr; // the home page
    // "文件(&F)".
    QAction* acOpenAccountBook = nullptr;
    QAction* acDisConnectCurrentAccountBook = nullptr;
    QAction* acLoginAsOther = nullptr;
    QAction* acPageSetup = nullptr;
    QAction* acPrintPreview = nullptr;
    QAction* acPrint = nullptr;
    QAction* AcBatchPrint = nullptr;
    QAction* AcAccountBookOption = nullptr;
    QAction* acExit = nullptr;
    // "编辑(&E)".
    QAction* acCut = nullptr;
    QAction* acCopy = nullptr;
    QAction* acPaste = nullptr;
    QAction* acSelectAll = nullptr;
    // "查看(&V)".
    QAction* acSmartbar = nullptr;
    QAction* acStatusbar = nullptr;
    QAction* acSetHomePage = nullptr;
    QAction* acFullScreen = nullptr;
    // "工具(&T)".
    QAction* AcChangeLoginPass = nullptr;
    QAction* AcAboutMyCompany = nullptr;
    QAction* N72 = nullptr; // the business date
    QAction* AcCalc = nullptr;
    QAction* acOption = nullptr;
    // "帮助(&H)".
    QAction* acHomepage = nullptr;
    QAction* AcVelmUI = nullptr;
    QAction* AcCloud = nullptr;
    QAction* AcUpgradeLog = nullptr;
    QAction* acUpdateOnline = nullptr;
    QAction* acAbout = nullptr;
};

// Invariants:
//  1. Connected exactly while the window has its book session (Velm.FmMain.BookSession): the
//     book, the histories, the tabs, the notice timer and the command bar exist only then.
//  2. One cached page per view kind; the page of cache entry i is page i of the view stack.
//  3. The stop command is enabled exactly while a task runs; the window does not close then.
class TFmMain : public QMainWindow,
                public TUncountedObject,
                public virtual IAccountBookWindow,
                public virtual IViewWindow,
                public virtual ITaskPanel,
                public virtual IDataConnSink,
                public virtual IProgressTaskCallback {
    Q_OBJECT
public:
    explicit TFmMain(QWidget* parent = nullptr);
    ~TFmMain() override;

    // Bounds and task-panel width from the option file.
    void InitOption();
    // The first connection: the address of the command-line arguments (after the program) or
    // the stored default; on a first start the default book is made first.
    void StartUp(const QStringList& Arguments);
    // The address to open for the arguments: an existing file becomes a local address.
    static QString StartAddress(const QStringList& Arguments);
    // The window's bounds given the available areas of the screens (the primary first):
    // without saved bounds (an empty Saved) the primary area less a margin, centred; saved
    // bounds shrunk to the area of the screen they meet most (the primary when none) and moved
    // inside it.
    static QRect FitBounds(const QRect& Saved, const QList<QRect>& Screens);
    int OpenUNC(const QString& Address);
    // "连接帐套": opens the default book; without one the user chooses a book first in the
    // account-book properties ("工具(&T)", "选项(&O)"), and "确定" there makes it the default
    // that is opened. 1 when the dialog leaves no default book.
    int OpenDefaultBook();
    // The login dialog until a login comes through: 0 when connected; 1 when cancelled, refused
    // or not connected.
    int ConnectAccountBook(IAccountBookInfoElement* ShortCut);
    // 0 after a disconnection, 1 when nothing was connected, E_FAIL on an error.
    int Disconnect();
    Ref<ISqlAccountBookElement> ActiveBook() const;

    // IAccountBookWindow
    Ref<IInterface> Get_ActiveAccountBookElement() override { return Ref<IInterface>(ActiveBook().get()); }
    // The focused row of the current page when the page has rows, else the current element of
    // the history.
    Ref<IInterface> Get_CurrentElement() override;

    // IViewWindow
    Ref<IRoute> Get_Route() override;
    Ref<IRoute> Get_FocusElements() override;
    void RefreshView() override;
    Ref<IProgram> Get_OwnerProgram() override;
    Ref<IProgressTaskCallback> Get_ProgressTaskCallback() override;
    void ShowStatusText(const QString& Text) override;
    void ShowStatusSummary(const QString& Text) override;

    // Shows the current element of the history on the page of its view kind; 0. Called again
    // while it reads (a navigation from the event loop the read keeps running), it stops the
    // read and the view is built for the new current element instead.
    int ViewCurrent();
    // Opens any element: shortcuts followed, parameter dialogs, actions, view elements; 0
    // when something was opened or run.
    int TouchUnknown(IInterface* Element);
    int TouchUnknownWithOutReFresh(IInterface* Element);
    // The factory of the view pages; the views' own factory unless another is set before the
    // first page is made.
    void SetViewPageFactory(Ref<IViewPageFactory> Factory) { FViewPageFactory = std::move(Factory); }
    // The cached page of a view kind, made on first need; null when no page is made for it.
    Ref<IViewPage> Get_ViewPage(int ViewBy);
    Ref<IViewPage> Get_ActiveViewPage();
    void ClearPageViews();
    int ViewPageCount() const { return int(ViewPages.size()); }
    // Runs an edit command: on the focused edit box, else on the current page.
    void RunEditCommand(const TGUID& CmdID);
    bool EditCommandEnabled(const TGUID& CmdID);
    void GoBack();
    void GoForward();
    void OpenHomePage();
    void QuickSearch();

    // ITaskPanel
    HRESULT LocateCurrentBar() override;
    HRESULT SaveBarsState() override;
    HRESULT LoadBarsState() override;
    HRESULT SetBarList(IInterface* BarList) override;
    int Get_TaskBarIndex() override { return FTaskBarIndex; }
    HRESULT SelectTaskBar(int Index) override;
    void RefreshTabNotices();
    void ToggleTaskPanel(); // folds an expanded tab control, unfolds a folded one
    bool TaskPanelFolded() const { return FFolded; }

    // IDataConnSink: may come from the reconnect thread; the state is shown on the
    // user-interface thread.
    void DataConnEvent(int Event, const Exception* E) override;
    // The link lost or working again; a refused login stays shown until a login succeeds.
    void ConnStatusChanged(bool Lost);
    // The server refused the logged-in user (disabled, deleted, another password): says so
    // with Reason and shows the login for the same user; a login that succeeds puts the link
    // back under the open pages and frames, which stay as they are, and clears the refusal
    // from the user panel. After the last failed try the user reads the way back ("注销重新登陆").
    void LogInAfterRefusal(const QString& Reason);
    int ConnStatus() const { return FConnStatus; }

    // IProgressTaskCallback: the window answers for its status bar, which shows the progress.
    int BeginTask(const QString& name) override;
    int BeginStepTask(const QString& name, int stepCount) override;
    int ShowPosition(const QString& text, uint32_t elapsedMs, int percent) override;
    int ShowMarquee(const QString& text, uint32_t elapsedMs) override;
    int ShowText(const QString& text) override;
    bool QueryStoped() override;
    bool IsReady() override { return true; }
    void EndTask() override;
    void Stop();
    // All running task names, outermost first, joined by "|".
    QString TaskNames() const;
    int TaskStepIndex() const;

    // Controls, for the program's own use and for tests.
    QLabel* StatusPanel(int Index) const;
    // The index in the status icons of the icon a panel shows; -1 for none.
    int StatusIcon(int Panel) const;
    // The status icons: 0 connected, 2 not logged in, 3 connection lost, 4 and 5 the best
    // column width active and inactive.
    TImageList* StatusImages() const;
    QLineEdit* SearchBox() const { return ESearchWord; }
    QToolButton* SearchKindButton() const { return BtnSearchKind; }
    TVelmTabControl* Tabs() const { return ETabs; }
    QStackedWidget* TaskPages() const { return PlTaskPanel; }
    QStackedWidget* ViewStack() const { return NbView; }
    TRgnGraphic* CommandBar() const { return CommBar; }
    TRgnGraphic* NavigationBar() const { return SmartBar; }
    const TFmMainActions& Actions() const { return FActs; }
    // The action of that object name; null for none.
    QAction* Action(const QString& Name) const;
    // The printing commands and the preview page.
    TFmMainPreview* PreviewPage() const { return FPreview; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Hints go to status panel 0, not to the status bar's own message line.
    bool event(QEvent* event) override;

private:
    friend class TFmMainBookSession;

    struct TViewPage {
        int ViewBy;
        Ref<IViewPage> ViewPage;
    };

    static QString ProgramName();
    void BuildImages();
    void BuildLayout();
    void BuildMenus();
    // An action of the window, put in its field of the actions.
    QAction* NewAction(QAction* TFmMainActions::*Field, const QString& Name, const QString& Caption,
                       std::function<void()> Run, const QString& Hint = QString());
    void Init_CommBarRgns();
    // "导出至Excel": the current element's cells to the spreadsheet program, or a voucher's own
    // workbook export.
    void ExportExcel();
    void BuildSmartBar(IInterface* Element);
    // One pass of ViewCurrent for Current; leaves early once FViewAgain is set.
    void ViewElement(const Ref<IInterface>& Current);
    bool ShowViewPage(IViewPage* Page);
    // Sends a command to the current page when it takes it now; false otherwise.
    bool SendPageCmd(const TGUID& CmdID);
    void UpdateActions();
    void UpdateUserPanel();
    void SaveBounds();
    void LoginAgain();
    // The window's session on a book the user was let into, after the upgrade checks: 0 when
    // opened, 1 when an upgrade is due. Raises what its reads raise, with nothing of the
    // session left.
    int OpenSession(const Ref<ISqlAccountBookElement>& Book, IAccountElement* Account);
    // Shows the state of the link in the user panel: lost, refused (Refusal says why), or working.
    void SetConnStatus(bool Lost, const QString& Refusal);
    // The session user of the book's connection while the server refuses him; null otherwise.
    Ref<IDbxSessionUser> RefusedUser();
    // "刷新" and a double click on the user panel: keeps the link alive or reconnects it; a
    // refused user is told the refusal and the way back instead (false).
    bool KeepConnected();
    Ref<ITaskBar> Bar(int Index);
    int OpenElement(IInterface* Element, bool Refresh);
    Ref<IInterface> CurrentElement();
    // A double click on a status panel: 1 the connection (or connecting when none), 3 the
    // best column width of the page, 4 the business date.
    void PanelDoubleClicked(int Index);

    // The book session: owned by FSession; FLiveSession answers it from the start of its making
    // to the end of its going (null when not connected).
    std::unique_ptr<TFmMainBookSession> FSession;
    TFmMainBookSession* FLiveSession = nullptr;
    bool FSessionEndFailed = false;
    Ref<IInterface> FBarList;
    int FTaskBarIndex = 0;
    int TabContralWidth = 260;
    bool FFolded = false;
    int FConnStatus = 0;
    QString FConnStatusTxt = QStringLiteral("连接正常");
    QString FRefusal; // why the server refused the logged-in user; empty when it does not
    std::vector<TViewPage> ViewPages;
    Ref<IViewPageFactory> FViewPageFactory;
    bool FViewing = false;   // ViewCurrent is building a view
    bool FViewAgain = false; // the current element changed meanwhile
    bool FSmartBarRunning = false;

    TFmMainActions FActs;
    QToolButton* FMenuButtons[5] = {};
    QLineEdit* ESearchWord = nullptr;
    QToolButton* BtnSearchKind = nullptr; // opens the search kinds (ppmSearch)
    TVelmTabControl* ETabs = nullptr;
    QStackedWidget* PlTaskPanel = nullptr;
    QSplitter* Splitetleft = nullptr;
    QWidget* pnlViewBar = nullptr;
    TRgnGraphic* CommBar = nullptr;
    TRgnGraphic* SmartBar = nullptr;
    QToolButton* btnContext = nullptr;
    QStackedWidget* NbView = nullptr;
    QStackedWidget* NbGlob = nullptr; // 0 the working area, 1 the preview
    TFmMainPreview* FPreview = nullptr;
    TFmMainStatusBar* FStatus = nullptr;
    // The command bar's pictures, 24 x 24, and their disabled forms: 0 the task panel, 2 print
    // preview, 3 print, 4 export, 5 recheck.
    std::unique_ptr<TImageList> Bar24Gray;
    std::unique_ptr<TImageList> Bar24dis;
    QMenu* mAccountBookTool = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The default book of a first start: with no address given and none stored, an empty account
// book is made in the program's data folder (an existing file there is kept) and its address
// stored as the default. Answers the address to open (empty when nothing is to be opened).
QString DefaultStartAddress();

} // namespace kv
