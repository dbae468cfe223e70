// The main window: layout, commands and menus, start-up and connection, task-panel tabs,
// navigation with the page cache and command dispatch.
#include "workspace/Velm.FmMain.h"

#include "Core.UI/Velm.ActionEvent.h"
#include "Core.UI/Velm.RgnPart.Tab.h"
#include "Core.UI/Velm.RgnPart.ToolBtn.h"
#include "Core.UI/uRgnGraphic.h"
#include "Core.UI/uTabs.h"
#include "accountbook/AccountBookSchema.h"
#include "accountbook/DataConn.Dbx.h"
#include "accountbook/JetJLD.FmLogin.h"
#include "accountbook/velm.DbxWait.h"
#include "accountbook/vl.UncDriver.JetJLD.h"
#include "core/KvProgConst.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.Consts.h"
#include "core/Velm.Fonts.h"
#include "core/Velm.Prog.h"
#include "core/Velm.UNcParser.h"
#include "core/Velm.WebConn.h"
#include "core/uCommClass.h"
#include "core/uCommFunc.h"
#include "core/velm.HoldMenu.h"
#include "core/velm.MsgBox.h"
#include "core/velm.Progress.types.h"
#include "core/velm.XMLWriter.h"
#include "elements/Sql.DbSyncElement.h"
#include "elements/Velm.Cellset.def.h"
#include "elements/Velm.Element.def.h"
#include "product/Velm.IdleAdviseSink.h"
#include "views/Velm.ExcelOLE.h"
#include "views/Velm.ViewPage.Factory.h"
#include "views/Velm.ViewParams.h"
#include "vouchers/Vr.VoucherPrint.h"
#include "workspace/Velm.FmMain.BookSession.h"
#include "workspace/Velm.FmMain.Preview.h"
#include "workspace/Velm.FmMain.StatusBar.h"
#include "workspace/uFrmTaskPanel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

namespace {

const QColor BarColor(0xE6, 0xEF, 0xFA); // $FAEFE6 in the system's BGR order
constexpr int ShortCutDepthLimit = 64;

// Null while there is no program; the callers test for it and then go without the stored setting.
IProgramOption* Option() {
    IProgram* program = GetProgram();
    return program ? program->Get_Option().get() : nullptr;
}

// What a page loads for View when a read it needed was stopped by the user: Data, whose list
// tells that its read failed (a list then says "该处内容未能读取" over the rows it kept), or that
// text in place of an HTML page, which has no list to tell it.
Variant NotReadData(IViewElement* View, const Variant& Data) {
    // Data is replaced only when the view is HTML and its data cannot tell of a failed read. An
    // HTML view whose data stayed empty gets the text; a view of another kind gets its data back,
    // empty or not.
    if (View->ViewBy() != vkHtml || CellsetFace<IReadFailAble>(Data.AsInterface<ICellSet>().get())) return Data;
    return Variant(u"<p align=\"center\">该处内容未能读取</p>"_qs);
}

// A page of the maker's web site; nothing while no web host is set.
void OpenMakerPage(const QString& Path) {
    const QString url = MakerWebURL(Path);
    if (!url.isEmpty()) OpenURL(url);
}

// The desktop's calculator: the first one found on the path.
void StartCalculator() {
    for (const char* name : {"gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk", "xcalc"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
        // A program that is found but does not start is passed over, and the next name is tried;
        // the message comes only after the last.
        if (!program.isEmpty() && QProcess::startDetached(program, {})) return;
    }
    UIService().MessageBox(TUIKind::Warning, QString(), QStringLiteral("没有找到计算器程序。"));
}

QImage Picture(QChar Mark, const QColor& Colour, int Size) {
    return VoucherPicture(Mark, Colour, Size).pixmap(Size, Size).toImage();
}

// Fills the menu anew from Items at every opening.
void RefillOnShow(QMenu* Menu, QObject* Context, std::function<void(QList<QAction*>&)> Items) {
    // The menu is the sender, so the connection ends with it and the captured pointer cannot
    // outlive it. Context ends the connection too, which protects what Items captured of the
    // window.
    QObject::connect(Menu, &QMenu::aboutToShow, Context, Guarded([Menu, Items = std::move(Items)] {
                         QList<QAction*> items;
                         Items(items);
                         RefillMenu(Menu, items);
                     }));
}

} // namespace

QString TFmMain::ProgramName() {
    IProgram* program = GetProgram();
    return program ? program->Get_ProgramName() : QStringLiteral("zezer(ar)");
}

// On a first start this makes the book: with no default address stored it creates the file in the
// data folder unless it is there, and stores its address, so the next start returns at the first
// test. The address is stored after the file is made; a creation that raises leaves no default
// behind.
QString DefaultStartAddress() {
    IProgram* program = GetProgram();
    IProgramOption* option = Option();
    if (!program || !option) return {};
    QString address = option->Get_DefaultUNC();
    if (!address.isEmpty()) return address;
    const QString folder = program->Get_DataPath();
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(KvProgConst().AccountBook_DefaultDBName + QStringLiteral(".wdb"));
    if (!QFileInfo::exists(file)) CreateAccountBook(file);
    address = TUncParser::FormatUNC(file, ct_JET4);
    option->Set_DefaultUNC(address);
    return address;
}

TFmMain::TFmMain(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(ProgramName());
    QFont font = ProgramFont(QStringLiteral("SimSun"));
    font.setPixelSize(12);
    setFont(font);
    // The order of these calls matters. The menus reuse the back and forward actions and the menu
    // buttons that the layout makes, and UpdateActions reads the status bar, the preview and the
    // actions of both builders without testing them for null.
    BuildImages();
    BuildLayout();
    BuildMenus();
    if (IProgram* program = GetProgram()) program->SetAccountBookWindow(this);
    UpdateActions();
    UpdateUserPanel();
}

TFmMain::~TFmMain() {
    // The session is ended by hand here, while the window's widgets, the status bar and the
    // preview still exist; its undo steps and Disconnect itself work on them.
    Disconnect();
    if (IProgram* program = GetProgram())
        if (program->GetAccountBookWindow().get() == static_cast<IAccountBookWindow*>(this))
            program->SetAccountBookWindow(nullptr);
}

void TFmMain::BuildImages() {
    const QColor grey(0x90, 0x90, 0x90);
    // The position of a picture is the index Init_CommBarRgns passes, 0 for the panel button and 2
    // to 4 for preview, print and export. The blank entry at 1 keeps the later ones in place, and
    // both lists must keep the same order because a button uses one index for its normal and its
    // disabled picture.
    const std::pair<QChar, QColor> commands[] = {
        {u'关', QColor(0x50, 0x70, 0xA0)}, {QChar(), QColor()},           {u'览', QColor(0x30, 0x60, 0xC0)},
        {u'印', QColor(0x30, 0x60, 0xC0)}, {u'表', QColor(0x20, 0x90, 0x40)}, {u'核', QColor(0xE0, 0x80, 0x20)},
    };
    Bar24Gray = std::make_unique<TImageList>(24, 24);
    Bar24dis = std::make_unique<TImageList>(24, 24);
    for (const auto& [mark, colour] : commands) {
        Bar24Gray->Add(mark.isNull() ? QImage() : Picture(mark, colour, 24));
        Bar24dis->Add(mark.isNull() ? QImage() : Picture(mark, grey, 24));
    }
}

void TFmMain::BuildLayout() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, BarColor);
    setPalette(pal);

    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("Tbarmenu"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addToolBar(Qt::TopToolBarArea, toolbar);
    NewAction(&TFmMainActions::acprior, QStringLiteral("acprior"), QStringLiteral("后退"),
              [this] { GoBack(); });
    NewAction(&TFmMainActions::AcNext, QStringLiteral("AcNext"), QStringLiteral("前进"),
              [this] { GoForward(); });
    NewAction(
        &TFmMainActions::acRefresh, QStringLiteral("acRefresh"), QStringLiteral("刷新"),
        [this] {
            // While a task runs, refreshing means stopping it; UpdateActions keeps the command
            // enabled in that state for this reason. Otherwise the link is checked first, and a
            // refused login ends the command before anything is read.
            if (FStatus->Running()) {
                Stop();
                return;
            }
            if (!KeepConnected()) return;
            RefreshView();
        },
        QStringLiteral("重新读取当前数据"));
    NewAction(&TFmMainActions::acStop, QStringLiteral("acStop"), QStringLiteral("停止"), [this] { Stop(); });
    FActs.acprior->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    FActs.AcNext->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    toolbar->addActions({FActs.acprior, FActs.AcNext, FActs.acRefresh, FActs.acStop});
    // The history's entries before and after the current one, rebuilt at every opening.
    for (bool back : {true, false}) {
        // The tool bar makes a button for an action only when the action is added, so this lookup
        // has to follow addActions.
        auto* button =
            qobject_cast<QToolButton*>(toolbar->widgetForAction(back ? FActs.acprior : FActs.AcNext));
        if (!button) continue;
        auto* menu = new QMenu(button);
        button->setMenu(menu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
        RefillOnShow(menu, this, [this, back](QList<QAction*>& items) {
            const Ref<IRoute> route = Get_Route();
            if (!route) return;
            back ? route->BackMenuItems(items) : route->ForwardMenuItems(items);
        });
    }
    toolbar->addSeparator();
    const QString captions[5] = {QStringLiteral("文件(&F)"), QStringLiteral("编辑(&E)"), QStringLiteral("查看(&V)"),
                                 QStringLiteral("工具(&T)"), QStringLiteral("帮助(&H)")};
    const QString hints[5] = {QStringLiteral("包含使用选定项目的命令"), QStringLiteral("包含创建编辑项目的命令"),
                              QStringLiteral("包含更改视图的命令"), QStringLiteral("包含处理程序设置的命令"),
                              QStringLiteral("包含获得帮助的命令")};
    for (int i = 0; i < 5; ++i) {
        auto* button = new QToolButton(toolbar);
        button->setText(captions[i]);
        button->setStatusTip(hints[i]);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setMenu(new QMenu(button));
        toolbar->addWidget(button);
        FMenuButtons[i] = button;
    }
    // The expanding blank takes the spare width and so pushes the search box and its kind button
    // to the right end.
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    ESearchWord = new QLineEdit(toolbar);
    ESearchWord->setObjectName(QStringLiteral("ESearchWord"));
    ESearchWord->setPlaceholderText(QStringLiteral("快速搜索"));
    ESearchWord->setMaximumWidth(210);
    toolbar->addWidget(ESearchWord);
    BtnSearchKind = new QToolButton(toolbar);
    BtnSearchKind->setObjectName(QStringLiteral("BtnSearchKind"));
    BtnSearchKind->setArrowType(Qt::DownArrow);
    BtnSearchKind->setPopupMode(QToolButton::InstantPopup);
    BtnSearchKind->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    BtnSearchKind->setFixedSize(ESearchWord->sizeHint().height(), ESearchWord->sizeHint().height());
    auto* ppmSearch = new QMenu(BtnSearchKind);
    ppmSearch->setObjectName(QStringLiteral("ppmSearch"));
    BtnSearchKind->setMenu(ppmSearch);
    toolbar->addWidget(BtnSearchKind);
    // The search kinds of the book, made anew at every opening; choosing one searches at once.
    RefillOnShow(ppmSearch, this, [this](QList<QAction*>& items) {
        if (const Ref<ISqlAccountBookElement> book = ActiveBook())
            book->Get_AptitudeMenuItems(items, [this](QObject*) { QuickSearch(); });
    });
    connect(ESearchWord, &QLineEdit::returnPressed, this, Guarded([this] { QuickSearch(); }));

    // The tool bar's commands explain themselves in status panel 0, not in tool-tips.
    for (QToolButton* button : toolbar->findChildren<QToolButton*>())
        button->installEventFilter(this);

    auto* central = new QWidget(this);
    auto* centralLayout = new QHBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    Splitetleft = new QSplitter(Qt::Horizontal, central);
    centralLayout->addWidget(Splitetleft);

    ETabs = new TVelmTabControl(Splitetleft);
    ETabs->setObjectName(QStringLiteral("ETabs"));
    ETabs->SetTabHeight(35);
    ETabs->SetTabWidth(56);
    ETabs->SetTabStyle(tsCutCorner);
    ETabs->SetCutCornerSize(2);
    PlTaskPanel = new QStackedWidget(ETabs);
    PlTaskPanel->setObjectName(QStringLiteral("PlTaskPanel"));
    connect(ETabs, &TvlCustomTabControl::OnTabClick, this, Guarded([this] {
                // A click on a tab of the folded panel opens the panel first, so that the chosen
                // bar is shown in a visible page.
                if (FFolded) ToggleTaskPanel();
                SelectTaskBar(ETabs->TabIndex());
            }));

    auto* plView = new QWidget(Splitetleft);
    auto* viewLayout = new QVBoxLayout(plView);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(0);
    pnlViewBar = new QWidget(plView);
    pnlViewBar->setFixedHeight(35);
    auto* barLayout = new QHBoxLayout(pnlViewBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    CommBar = new TRgnGraphic(pnlViewBar);
    CommBar->setObjectName(QStringLiteral("CommBar"));
    SmartBar = new TRgnGraphic(pnlViewBar);
    SmartBar->setObjectName(QStringLiteral("SmartBar"));
    btnContext = new QToolButton(pnlViewBar);
    btnContext->setText(QStringLiteral("上下文命令"));
    btnContext->setFixedWidth(90);
    btnContext->setPopupMode(QToolButton::InstantPopup);
    btnContext->setMenu(new QMenu(btnContext));
    RefillOnShow(btnContext->menu(), this, [this](QList<QAction*>& items) {
        const Ref<IInterface> current = CurrentElement();
        const Ref<IContextMenuAble> able = Supports<IContextMenuAble>(current);
        const Ref<IViewElement> view = Supports<IViewElement>(current);
        if (!able || !view) return;
        TGUID ui = GUID_NULL;
        // The interface id tells the element which kind of view the menu is for, so that it can
        // offer fitting items; a view of another kind passes GUID_NULL.
        if (view->ViewBy() == vkHtml)
            ui = IHtmlAble::InterfaceIID;
        else if (view->ViewBy() == vkCellView)
            ui = ICellView::InterfaceIID;
        // A result other than S_OK discards what was collected, and the menu is then refilled with
        // nothing.
        if (able->InitContextMenu(items, ui) != S_OK) items.clear();
    });
    // The command bar takes the room its buttons need when the window has it; a narrow window
    // cuts its last buttons rather than the task panel's tabs.
    CommBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    barLayout->addWidget(CommBar, 1000);
    barLayout->addWidget(SmartBar);
    barLayout->addStretch(1);
    barLayout->addWidget(btnContext);
    viewLayout->addWidget(pnlViewBar);
    NbView = new QStackedWidget(plView);
    NbView->setObjectName(QStringLiteral("NbView"));
    // This ready-made page is the host of the first view page created, whatever its kind.
    // Get_ViewPage adds a host for each later one, which keeps the notebook's index equal to the
    // index in ViewPages.
    auto* designPage = new QWidget(NbView);
    designPage->setObjectName(QStringLiteral("ViewPage"));
    designPage->setLayout(new QVBoxLayout);
    designPage->layout()->setContentsMargins(0, 0, 0, 0);
    NbView->addWidget(designPage);
    viewLayout->addWidget(NbView, 1);
    pnlViewBar->hide();
    btnContext->hide();
    SmartBar->hide();

    Splitetleft->addWidget(ETabs);
    Splitetleft->addWidget(plView);
    Splitetleft->setStretchFactor(1, 1);
    Splitetleft->setSizes({260, 540});
    NbGlob = new QStackedWidget(this);
    NbGlob->setObjectName(QStringLiteral("NbGlob"));
    // The order of the two pages is relied on: ClosePreview returns to index 0, the normal window,
    // and the preview is 1.
    NbGlob->addWidget(central);
    FPreview = new TFmMainPreview(this, NbGlob);
    NbGlob->addWidget(FPreview);
    setCentralWidget(NbGlob);

    auto checkBar = [this](TRgnGraphic* bar) {
        connect(bar, &TRgnHost::OnMouseUp, this, Guarded([this, bar](Qt::MouseButton button, QPoint pt) {
                    if (button != Qt::LeftButton || bar->isBlank() || FSmartBarRunning) return;
                    // Opening an element may run the event loop, and a second click arriving
                    // meanwhile would open another one inside the first. The flag turns such
                    // clicks away for both bars, and the local struct lowers it on every way out,
                    // an exception included.
                    FSmartBarRunning = true;
                    struct TRelease {
                        bool& Flag;
                        ~TRelease() { Flag = false; }
                    } release{FSmartBarRunning};
                    const int status = bar->Query_paStatus_ByPt(pt);
                    if (status < 2 || status > 4) return;
                    Ref<IInterface> element = bar->Query_Element_ByPt(pt);
                    // A button that carries an element opens it without refreshing the view
                    // afterwards; one without an element is just painted again.
                    if (element)
                        TouchUnknownWithOutReFresh(element.get());
                    else
                        bar->update();
                }));
    };
    checkBar(CommBar);
    checkBar(SmartBar);

    QStatusBar* status = statusBar();
    status->setObjectName(QStringLiteral("SBarFoot"));
    FStatus = new TFmMainStatusBar(
        status, [this] { UpdateActions(); }, Guarded([this](int Index) { PanelDoubleClicked(Index); }));
    // Panel 3 follows the shown view page.
    connect(NbView, &QStackedWidget::currentChanged, this, Guarded([this] { UpdateUserPanel(); }));
    resize(800, 480);
}

// Makes a command, files it in its field of FActs and adds it to the window. The last step makes
// its shortcut work wherever the window has it in force and lets Action find the command by its
// object name.
QAction* TFmMain::NewAction(QAction* TFmMainActions::*Field, const QString& Name, const QString& Caption,
                            std::function<void()> Run, const QString& Hint) {
    auto* action = new QAction(Caption, this);
    action->setObjectName(Name);
    if (!Hint.isEmpty()) action->setStatusTip(Hint);
    connect(action, &QAction::triggered, this, Guarded([Run = std::move(Run)] { Run(); }));
    addAction(action);
    FActs.*Field = action;
    return action;
}

QAction* TFmMain::Action(const QString& Name) const {
    for (QAction* action : actions())
        if (action->objectName() == Name) return action;
    return nullptr;
}

void TFmMain::BuildMenus() {
    QMenu* file = FMenuButtons[0]->menu();
    QMenu* edit = FMenuButtons[1]->menu();
    QMenu* view = FMenuButtons[2]->menu();
    QMenu* tools = FMenuButtons[3]->menu();
    QMenu* help = FMenuButtons[4]->menu();

    QAction* open = NewAction(
        &TFmMainActions::acOpenAccountBook, QStringLiteral("acOpenAccountBook"),
        QStringLiteral("连接帐套(&O)..."),
        [this] { OpenDefaultBook(); },
        QStringLiteral("在该窗口中连接帐套数据"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    file->addAction(open);
    file->addAction(NewAction(
        &TFmMainActions::acDisConnectCurrentAccountBook, QStringLiteral("acDisConnectCurrentAccountBook"),
        QStringLiteral("断开帐套连接(&C)"), [this] { Disconnect(); },
        QStringLiteral("关闭当前活动帐套连接")));
    file->addAction(NewAction(&TFmMainActions::acLoginAsOther, QStringLiteral("acLoginAsOther"),
                              QStringLiteral("注销重新登陆"), [this] { LoginAgain(); }));
    file->addSeparator();
    file->addAction(NewAction(
        &TFmMainActions::acPageSetup, QStringLiteral("acPageSetup"), QStringLiteral("页面设置(&U)"),
        [this] { FPreview->PageSetup(); }, QStringLiteral("更改该页的纸张、页眉、页脚、方向以及也边距")));
    file->addAction(NewAction(
        &TFmMainActions::acPrintPreview, QStringLiteral("acPrintPreview"), QStringLiteral("打印预览(&V)"),
        [this] { FPreview->PrintPreview(); }, QStringLiteral("预览文档的打印结果")));
    file->addAction(NewAction(
        &TFmMainActions::acPrint, QStringLiteral("acPrint"), QStringLiteral("打印(&P)"),
        [this] { FPreview->Print(); }, QStringLiteral("打印当前数据")));
    file->addAction(NewAction(&TFmMainActions::AcBatchPrint, QStringLiteral("AcBatchPrint"),
                              QStringLiteral("批量打印(&B)"), [this] { FPreview->BatchPrint(); }));
    file->addSeparator();
    file->addAction(NewAction(&TFmMainActions::AcAccountBookOption, QStringLiteral("AcAccountBookOption"),
                              QStringLiteral("帐套属性"), [this] {
                                  const Ref<ISqlAccountBookElement> book = ActiveBook();
                                  if (!book) return;
                                  Ref<IAccountBookInfoElement> info = book->Get_AccountBookInfoElement();
                                  QStringList lines{book->Get_UNC()};
                                  if (info)
                                      lines << info->Get_AccountBookName()
                                            << info->Get_AccountBookInformation();
                                  UIService().MessageBox(TUIKind::Info, QStringLiteral("帐套属性"),
                                                         lines.join(QStringLiteral("\r\n")));
                              }));
    file->addSeparator();
    // Leaving goes through close, so closeEvent can still refuse it while a preview is open or a
    // task runs.
    file->addAction(NewAction(&TFmMainActions::acExit, QStringLiteral("acExit"), QStringLiteral("退出(&X)"),
                              [this] { close(); }));

    const struct {
        QAction* TFmMainActions::*Field;
        const char* Name;
        QString Caption;
        TGUID Cmd;
        QKeySequence Key;
    } editCmds[] = {
        {&TFmMainActions::acCut, "acCut", QStringLiteral("剪切(&T)"), CmdCut,
         QKeySequence(Qt::CTRL | Qt::Key_X)},
        {&TFmMainActions::acCopy, "acCopy", QStringLiteral("复制(&C)"), CmdCopy, QKeySequence()},
        {&TFmMainActions::acPaste, "acPaste", QStringLiteral("粘贴(&P)"), CmdPaste,
         QKeySequence(Qt::CTRL | Qt::Key_V)},
        {&TFmMainActions::acSelectAll, "acSelectAll", QStringLiteral("全选(&A)"), CmdSelectAll,
         QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    for (const auto& cmd : editCmds) {
        const TGUID id = cmd.Cmd;
        QAction* action = NewAction(cmd.Field, QString::fromLatin1(cmd.Name), cmd.Caption,
                                    [this, id] { RunEditCommand(id); });
        action->setShortcut(cmd.Key);
        // The keys then act only while a widget holding the action has the focus. With Qt's
        // default context they would hold for the whole window and compete with the text fields'
        // own cut, paste and select keys.
        action->setShortcutContext(Qt::WidgetShortcut);
        if (id == CmdSelectAll) edit->addSeparator();
        edit->addAction(action);
    }

    // Qt changes the check before it sends triggered, so building the view again makes
    // BuildSmartBar read the new state and show or hide the bar.
    QAction* smart = NewAction(&TFmMainActions::acSmartbar, QStringLiteral("acSmartbar"),
                               QStringLiteral("智能导航"), [this] {
                                   if (FLiveSession) ViewCurrent();
                               });
    smart->setCheckable(true);
    smart->setChecked(true);
    view->addAction(smart);
    QAction* statusbar = NewAction(&TFmMainActions::acStatusbar, QStringLiteral("acStatusbar"),
                                   QStringLiteral("状态栏(&B)"), [] {});
    statusbar->setCheckable(true);
    statusbar->setChecked(true);
    // The command's own handler is empty because this connection does the work; toggled also
    // follows a check changed by code.
    connect(statusbar, &QAction::toggled, statusBar(), &QWidget::setVisible);
    view->addAction(statusbar);
    view->addSeparator();
    view->addAction(NewAction(&TFmMainActions::acSetHomePage, QStringLiteral("acSetHomePage"),
                              QStringLiteral("将当前页设置为主页"), [this] {
                                  Ref<IHrefElement> href = Supports<IHrefElement>(CurrentElement());
                                  if (href && !href->Href().isEmpty() && Option())
                                      Option()->Set_HomePage(href->Href());
                              }));
    view->addSeparator();
    QAction* full = NewAction(&TFmMainActions::acFullScreen, QStringLiteral("acFullScreen"),
                              QStringLiteral("全屏显示(&F)"), [this] { showMaximized(); });
    full->setShortcut(QKeySequence(Qt::Key_F11));
    view->addAction(full);
    QMenu* go = view->addMenu(QStringLiteral("转到(&O)"));
    go->addActions({FActs.acprior, FActs.AcNext});
    go->addSeparator();
    go->addAction(NewAction(&TFmMainActions::acCurrOpen, QStringLiteral("acCurrOpen"), QStringLiteral("主页"),
                            [this] { OpenHomePage(); }));

    tools->addAction(NewAction(&TFmMainActions::AcChangeLoginPass, QStringLiteral("AcChangeLoginPass"),
                               QStringLiteral("修改登录者密码(&P)"), [this] {
                                   const Ref<ISqlAccountBookElement> book = ActiveBook();
                                   if (!book) return;
                                   // A book can be connected with no active account; the command
                                   // then does nothing.
                                   if (Ref<IAccountElement> account = book->Get_ActiveAccountElement())
                                       account->ChangePassword();
                               }));
    tools->addAction(NewAction(&TFmMainActions::AcAboutMyCompany, QStringLiteral("AcAboutMyCompany"),
                               QStringLiteral("修改本公司信息(&M)"), [this] {
                                   const Ref<ISqlAccountBookElement> book = ActiveBook();
                                   if (!book) return;
                                   const Ref<IElement> company = book->Get_MyCompany();
                                   const Ref<IEditable> editable = Supports<IEditable>(company);
                                   // The title is rewritten only after a confirmed edit, since the
                                   // company's caption may have changed with it.
                                   if (editable && editable->Edit() == S_OK)
                                       setWindowTitle(
                                           QStringLiteral("%1-%2").arg(company->Caption(), ProgramName()));
                               }));
    tools->addSeparator();
    tools->addAction(NewAction(&TFmMainActions::N72, QStringLiteral("N72"),
                               QStringLiteral("调整系统业务日期(&D)"), [this] {
                                   const Ref<ISqlAccountBookElement> book = ActiveBook();
                                   if (!book) return;
                                   book->ChangeOpDate();
                                   // The date stands in status panel 4, which does not follow the
                                   // book by itself.
                                   UpdateUserPanel();
                               }));
    tools->addSeparator();
    tools->addAction(NewAction(&TFmMainActions::AcCalc, QStringLiteral("AcCalc"),
                               QStringLiteral("计算器(&L)"), [] { StartCalculator(); }));
    tools->addSeparator();
    mAccountBookTool = tools->addMenu(QStringLiteral("帐套实用工具(&D)"));
    mAccountBookTool->menuAction()->setVisible(false);
    tools->addSeparator();
    tools->addAction(NewAction(
        &TFmMainActions::acOption, QStringLiteral("acOption"), QStringLiteral("选项(&O)"),
        [] {
            if (IProgram* program = GetProgram()) program->ChooseAccountBook();
        },
        QStringLiteral("设置缺省联接帐套等")));

    const QString productIID = KvProgConst().Program_IID.ToString();
    help->addAction(NewAction(
        &TFmMainActions::acHomepage, QStringLiteral("acHomepage"), QStringLiteral("网上 Velmora(&N)"),
        [productIID] { OpenMakerPage(QStringLiteral("/redir.asp?productIID=") + productIID); },
        QStringLiteral("打开Velmora的主页")));
    help->addAction(NewAction(&TFmMainActions::AcVelmUI, QStringLiteral("AcVelmUI"),
                              QStringLiteral("易用说明"),
                              [] { OpenMakerPage(QStringLiteral("/kv/usage.htm")); }));
    help->addAction(NewAction(&TFmMainActions::AcCloud, QStringLiteral("AcCloud"),
                              QStringLiteral("Orvane云端帐套"),
                              [] { OpenMakerPage(QStringLiteral("/kv/cloud.htm")); }));
    help->addAction(NewAction(&TFmMainActions::AcUpgradeLog, QStringLiteral("AcUpgradeLog"),
                              QStringLiteral("升级记录"), [] {
                                  if (IProgram* program = GetProgram()) program->OpenUpgradeLog();
                              }));
    help->addSeparator();
    help->addAction(NewAction(
        &TFmMainActions::acUpdateOnline, QStringLiteral("acUpdateOnline"), QStringLiteral("在线升级(&U)..."),
        [] {
            if (IProgram* program = GetProgram()) program->DoUpgrade();
        },
        QStringLiteral("通过Internet联机在线升级")));
    help->addSeparator();
    help->addAction(NewAction(
        &TFmMainActions::acAbout, QStringLiteral("acAbout"), QStringLiteral("关于(&A)"),
        [] {
            if (IProgram* program = GetProgram()) program->ShowAbout();
        },
        QStringLiteral("显示程序信息，版本号")));

    // What the edit commands may do depends on the focus and on the page shown, and both change
    // without a word to the window. Each opening of a menu therefore works out the enabled states
    // again.
    for (QToolButton* button : FMenuButtons)
        connect(button->menu(), &QMenu::aboutToShow, this, Guarded([this] { UpdateActions(); }));
}

// Works the state of the commands out from the session, the running tasks, the route and the page,
// and stores nothing, so it can be called at any time once the menus are built. It also runs at
// each begin and end of a task. The route can be null even while a session is live, namely outside
// the step that holds the histories.
void TFmMain::UpdateActions() {
    const bool connected = FLiveSession;
    const bool running = FStatus->Running();
    const Ref<IRoute> route = Get_Route();
    FActs.acOpenAccountBook->setEnabled(!connected);
    for (QAction* action : {FActs.acDisConnectCurrentAccountBook, FActs.acLoginAsOther,
                            FActs.AcChangeLoginPass, FActs.AcAboutMyCompany, FActs.AcAccountBookOption})
        action->setEnabled(connected);
    FActs.acStop->setEnabled(running);
    FActs.acprior->setEnabled(route && !route->IsFirst());
    FActs.AcNext->setEnabled(route && !route->IsLast());
    const bool viewing = route && Supports<IViewElement>(route->Current());
    // Enabled for either of its two meanings: reading the view again, or stopping the task that
    // runs.
    FActs.acRefresh->setEnabled(running || viewing);
    for (QAction* action : {FActs.acPageSetup, FActs.acPrintPreview, FActs.acPrint})
        action->setEnabled(viewing);
    FActs.AcBatchPrint->setEnabled(connected && FPreview->BatchPrintEnabled());
    FActs.acCut->setEnabled(EditCommandEnabled(CmdCut));
    FActs.acCopy->setEnabled(EditCommandEnabled(CmdCopy));
    FActs.acPaste->setEnabled(EditCommandEnabled(CmdPaste));
    FActs.acSelectAll->setEnabled(EditCommandEnabled(CmdSelectAll));
}

// ---- start-up and connection ----

QString TFmMain::StartAddress(const QStringList& Arguments) {
    // The program's own name is dropped and the rest is joined again, because a path with blanks
    // may arrive in pieces: "/data/my" and "book.wdb" become "/data/my book.wdb".
    QString address = Arguments.mid(1).join(QLatin1Char(' ')).trimmed();
    if (address.isEmpty()) return {};
    // The name of an existing file is turned into a book address; other text is taken as an
    // address already.
    if (QFileInfo(address).isFile()) address = TUncParser::FormatUNC(address, ct_JET4);
    return address;
}

void TFmMain::StartUp(const QStringList& Arguments) {
    QString address = StartAddress(Arguments);
    // Only an address from the command line is recorded as the start address. The default is
    // looked up afterwards, and the user is asked to choose a book when there is none either.
    if (IProgramOption* option = Option(); option && !address.isEmpty()) option->Set_StartUNC(address);
    if (address.isEmpty()) address = DefaultStartAddress();
    if (!address.isEmpty())
        OpenUNC(address);
    else if (IProgram* program = GetProgram())
        program->ChooseAccountBook();
}

// Resolves the address and goes on to the login. An address that cannot be opened is told with its
// reason, yet the login still follows, with no book chosen; the same happens when the driver does
// not know the book's type. Without a driver the result is 1.
int TFmMain::OpenUNC(const QString& Address) {
    IProgram* program = GetProgram();
    Ref<IUncDriver> driver = program ? program->Get_UncDriver() : Ref<IUncDriver>();
    if (!driver) return 1;
    QString reason;
    Ref<IAccountBookInfoElement> info = driver->OpenUNC(Address, this, reason);
    if (!info && !reason.isEmpty()) UIService().MessageBox(TUIKind::Error, QString(), reason);
    if (info && driver->IsMyAccountBookType(info.get())) return ConnectAccountBook(info.get());
    return ConnectAccountBook(nullptr);
}

int TFmMain::OpenDefaultBook() {
    const auto defaultBook = [this] { return Option() ? Option()->Get_DefaultUNC() : QString(); };
    // The default is read a second time after the choice, because choosing a book is what may have
    // set it. If it is still empty, nothing is opened and the result is 1.
    if (defaultBook().isEmpty())
        if (IProgram* program = GetProgram()) program->ChooseAccountBook();
    const QString address = defaultBook();
    return address.isEmpty() ? 1 : OpenUNC(address);
}

int TFmMain::ConnectAccountBook(IAccountBookInfoElement* ShortCut) {
    IProgram* program = GetProgram();
    IProgramOption* option = Option();
    Ref<IUncDriver> driver = program ? program->Get_UncDriver() : Ref<IUncDriver>();
    if (!driver) return 1;
    Ref<IAccountBookInfoElement> info(ShortCut);
    // The user check lets the user in; the login comes through once the book's opening for the
    // window has read what it needs (its version rows, its company, the rights, the task bars).
    // A read that fails meanwhile is told as the login tells a book it could not read, and the
    // login dialog comes back.
    for (;;) {
        QString user = option ? option->Get_LoginUserName() : QString();
        if (user.isEmpty()) user = QStringLiteral("Administrator");
        Ref<ISqlAccountBookElement> book;
        Ref<IAccountElement> account;
        driver->Login(info, book, account, user);
        // A login that brings no account or no book ends the loop; this is the way out when the
        // user gives up.
        if (!account || !book) return 1;
        // The name is stored before the session is opened, so when a failed opening brings the
        // login back it starts with the same user.
        if (option) option->Set_LoginUserName(user);
        // A return from here ends the loop, even with 1 for a refused version; only an exception
        // brings the dialog back. C++ takes the first handler that fits, so the two special kinds
        // have to stand before the general one: a stop is silent, an abort goes on to the caller
        // and the rest is told.
        try {
            return OpenSession(book, account.get());
        } catch (const EDbxCallStopped&) {
            // The user stopped a wait of the server and was told so at the stop.
        } catch (const EAbort&) {
            throw;
        } catch (const Exception&) {
            TellLoginFailure(std::current_exception());
        }
    }
}

// Tests the versions before anything is set up and returns 1 when one does not fit, whether or not
// the user agrees to upgrade. The program is used untested, as ConnectAccountBook got its driver
// from it.
int TFmMain::OpenSession(const Ref<ISqlAccountBookElement>& Book, IAccountElement* Account) {
    IProgram* program = GetProgram();
    const QString upgradeCaption = QStringLiteral("在线升级");
    if (program->HasNewVersion() || Book->QueryMustUpgrade()) {
        if (UIService().MessageBox(TUIKind::OkCancel, upgradeCaption,
                                   QStringLiteral("系统有重大更新，请在线升级到新版本以继续使用系统\r\n现在就在线升级!")))
            program->DoUpgrade();
        return 1;
    }
    if (!Book->QueryAvailable()) {
        if (UIService().MessageBox(TUIKind::OkCancel, upgradeCaption,
                                   QStringLiteral("帐套文件版本与系统版本不匹配，请在线升级到新版本继续使用系统\r\n现在就在线升级!")))
            program->DoUpgrade();
        return 1;
    }

    // The former session goes only now, after the version tests, so a book that is refused leaves
    // the connected one as it was.
    if (FSession) Disconnect();
    // A step that raises undoes the steps before it: nothing of the session stays.
    FSession = std::make_unique<TFmMainBookSession>(*this, Book, Account, FSessionEndFailed);
    SetConnStatus(false, QString()); // a refusal of an earlier login is over
    UpdateUserPanel();
    UpdateActions();
    return 0;
}

int TFmMain::Disconnect() {
    // The preview goes first: closing it rebuilds the title from the current element and the book,
    // which are gone once the session has ended.
    if (FPreview && FPreview->Previewing()) FPreview->ClosePreview();
    if (!FSession) return 1;
    // The session holds a reference to this flag, and a step whose undo raises sets it during the
    // reset. It is cleared just before, so that the result tells of this end and not of an earlier
    // one. The result is 1 with no session, E_FAIL after a failed undo and 0 otherwise.
    FSessionEndFailed = false;
    FSession.reset();
    // What the book's pages and its connection said goes with them.
    SetConnStatus(false, QString());
    FStatus->Panel(0)->clear();
    FStatus->Panel(2)->clear();
    UpdateUserPanel();
    UpdateActions();
    return FSessionEndFailed ? E_FAIL : 0;
}

void TFmMain::LoginAgain() {
    const Ref<ISqlAccountBookElement> book = ActiveBook();
    if (!book) return;
    // Fetched while the book is still connected and held by reference, since the book goes with
    // its session and the new login needs to know which one it was.
    Ref<IAccountBookInfoElement> info = book->Get_AccountBookInfoElement();
    // A failed end stops here, so no new login is built on what was not fully undone.
    if (Disconnect() != 0) return;
    ConnectAccountBook(info.get());
}

QRect TFmMain::FitBounds(const QRect& Saved, const QList<QRect>& Screens) {
    if (Screens.isEmpty()) return Saved.isEmpty() ? QRect(0, 0, 800, 480) : Saved;
    if (Saved.isEmpty()) {
        const QRect area = Screens.first();
        // With nothing saved the window fills the first screen but for a margin of a twentieth, at
        // least 16 pixels. A screen of 1920 by 1040 gives margins of 96 and 52 and a window of
        // 1728 by 936.
        const int marginX = std::max(16, area.width() / 20), marginY = std::max(16, area.height() / 20);
        return area.adjusted(marginX, marginY, -marginX, -marginY);
    }
    // The window goes to the screen it shares the largest area with. The comparison is strict, so
    // the earlier screen wins a tie, and the first one is kept when the saved place touches none,
    // as after a monitor was removed.
    QRect area = Screens.first();
    int best = 0;
    for (const QRect& screen : Screens) {
        const QRect common = screen.intersected(Saved);
        const int shared = common.isEmpty() ? 0 : common.width() * common.height();
        if (shared > best) best = shared, area = screen;
    }
    QRect rect(Saved.topLeft(), Saved.size().boundedTo(area.size()));
    // Shifts the window until it lies wholly on the screen; cutting its size to the screen first
    // is what keeps the upper bound of the clamp from falling below the lower. The 1 is added
    // because QRect's right edge is left plus width minus 1. A window 800 wide saved at 1800 on a
    // screen of 0 to 1919 moves to 1120.
    rect.moveLeft(std::clamp(rect.left(), area.left(), area.right() + 1 - rect.width()));
    rect.moveTop(std::clamp(rect.top(), area.top(), area.bottom() + 1 - rect.height()));
    return rect;
}

void TFmMain::InitOption() {
    IProgramOption* option = Option();
    QList<QRect> screens;
    // The primary screen is put first because FitBounds falls back to the first of the list.
    if (QScreen* primary = QApplication::primaryScreen()) screens << primary->availableGeometry();
    for (QScreen* screen : QApplication::screens())
        if (screen != QApplication::primaryScreen()) screens << screen->availableGeometry();
    bool isMax = false;
    TRect bounds{0, 0, 0, 0};
    const bool saved = option && option->GetMainFormPosition(isMax, bounds);
    const QRect rect = FitBounds(saved ? QRect(QPoint(bounds.Left, bounds.Top),
                                               QSize(bounds.Right - bounds.Left, bounds.Bottom - bounds.Top))
                                       : QRect(),
                                 screens);
    resize(rect.size());
    if (saved && isMax) {
        move(rect.topLeft());
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        move(screens.isEmpty() ? rect.topLeft() : screens.first().center() - QPoint(rect.width() / 2, rect.height() / 2));
    }
    if (!option) return;
    int width = 0;
    bool isHide = false;
    if (option->GetTaskBarState(width, isHide) && !isHide && width > 1) {
        TabContralWidth = width;
        // Before its first layout the splitter may still be narrower than the saved panel, and the
        // window's width is used instead: a panel of 260 in a window of 1200 gives 260 and 940.
        const int total = Splitetleft->width() > width ? Splitetleft->width() : this->width();
        Splitetleft->setSizes({width, qMax(1, total - width)});
    }
}

void TFmMain::SaveBounds() {
    IProgramOption* option = Option();
    // A minimized window saves nothing, so the values stored earlier stay in force.
    if (!option || (windowState() & Qt::WindowMinimized)) return;
    const bool isMax = windowState() & Qt::WindowMaximized;
    TRect rect;
    if (isMax) {
        QSize screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->size() : QSize(800, 540);
        rect.Left = (screen.width() - 800) / 2;
        rect.Top = (screen.height() - 540) / 2;
        rect.Right = rect.Left + 800;
        rect.Bottom = rect.Top + 500;
    } else {
        rect.Left = x();
        rect.Top = y();
        rect.Right = x() + width();
        rect.Bottom = y() + height();
    }
    option->SetMainFormPosition(isMax, rect);
    // Folded, the tab control is only as wide as its strip of tabs, so the width remembered at the
    // folding is saved in its place.
    option->SetTaskBarState(FFolded ? TabContralWidth : ETabs->width(), FFolded);
}

void TFmMain::closeEvent(QCloseEvent* event) {
    // Closing while previewing closes the preview only.
    if (FPreview->Previewing()) {
        FPreview->ClosePreview();
        event->ignore();
        return;
    }
    // A long operation still runs inside this window's event loop (a task of the window's, or
    // one that pumps the events, as a hosted call's wait does): closing now would free the window
    // under it. The refusal holds nothing up: a progress window's stop answers while it shows.
    if (FStatus->Running() || TProgressPump::IsActive()) {
        UIService().Notice(TUIKind::Warning, QString(), QStringLiteral("正在执行任务，请先停止后再关闭。"));
        event->ignore();
        return;
    }
    SaveBounds();
    Disconnect();
    event->accept();
}

bool TFmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip && qobject_cast<QToolButton*>(watched)) return true;
    return QMainWindow::eventFilter(watched, event);
}

bool TFmMain::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        // The hint is taken here and not passed on: QMainWindow would show it as a temporary
        // message in the status bar, which hides the normal panels while it stands.
        FStatus->ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TFmMain::PanelDoubleClicked(int Index) {
    const Ref<ISqlAccountBookElement> book = ActiveBook();
    if (!book) {
        // With no book connected only the user panel answers, by starting the connect command.
        // Triggering the action, not calling its code, respects its being disabled.
        if (Index == 1) FActs.acOpenAccountBook->trigger();
        return;
    }
    if (Index == 1) {
        KeepConnected();
    } else if (Index == 3) {
        SendPageCmd(CmdBestColumnWidth);
    } else if (Index == 4) {
        book->ChangeOpDate();
    }
    UpdateUserPanel();
}

// ---- task panel ----

Ref<ITaskBar> TFmMain::Bar(int Index) {
    Ref<ITaskBarList> list = Supports<ITaskBarList>(FBarList);
    return list ? list->Get_Item(Index) : Ref<ITaskBar>();
}

// Rebuilds tabs and pages from the list so that tab, page and bar share one index. A null bar
// still gets its tab and page, since leaving it out would shift all that follow.
HRESULT TFmMain::SetBarList(IInterface* BarList) {
    ETabs->Tabs().Clear();
    while (PlTaskPanel->count() > 0) {
        QWidget* page = PlTaskPanel->widget(0);
        PlTaskPanel->removeWidget(page);
        // Deleted later and not at once, because the call may come from within an event of a
        // control on that page.
        page->deleteLater();
    }
    FBarList = Ref<IInterface>(BarList);
    Ref<ITaskBarList> list = Supports<ITaskBarList>(FBarList);
    const int count = list ? list->Get_Count() : 0;
    for (int i = 0; i < count; ++i) {
        Ref<ITaskBar> bar = list->Get_Item(i);
        auto* page = new QWidget(PlTaskPanel);
        page->setObjectName(QString::number(i));
        // A bar's control fills its page, however tall the window is.
        auto* fill = new QVBoxLayout(page);
        fill->setContentsMargins(0, 0, 0, 0);
        PlTaskPanel->addWidget(page);
        TRzTabCollectionItem* tab = ETabs->Tabs().Add();
        tab->SetCaption(bar ? bar->Get_Caption() : QString());
        tab->SetNoticeNum(bar ? bar->Get_NoticeNum() : 0);
    }
    return S_OK;
}

HRESULT TFmMain::SelectTaskBar(int Index) {
    if (!FLiveSession) return S_OK;
    // A stored index may come from a longer list: 5 with 3 bars becomes 0. An empty panel is left
    // by the next line, before the index is recorded.
    if (Index < 0 || Index >= PlTaskPanel->count()) Index = 0;
    if (PlTaskPanel->count() == 0) return S_OK;
    FTaskBarIndex = Index;
    ETabs->SetTabIndex(Index);
    PlTaskPanel->setCurrentIndex(Index);
    if (Ref<ITaskBar> bar = Bar(Index)) bar->ShowIn(PlTaskPanel->widget(Index));
    return S_OK;
}

HRESULT TFmMain::LoadBarsState() {
    // Selected before the bars load their state, so the bar the user sees is in place first;
    // without options the first one is taken.
    SelectTaskBar(Option() ? Option()->Get_CurrentPageIndex() : 0);
    Ref<ITaskBarList> list = Supports<ITaskBarList>(FBarList);
    for (int i = 0; list && i < list->Get_Count(); ++i)
        if (Ref<ITaskBar> bar = list->Get_Item(i)) bar->LoadState();
    return S_OK;
}

HRESULT TFmMain::SaveBarsState() {
    if (Option()) Option()->Set_CurrentPageIndex(FTaskBarIndex);
    Ref<ITaskBarList> list = Supports<ITaskBarList>(FBarList);
    for (int i = 0; list && i < list->Get_Count(); ++i)
        if (Ref<ITaskBar> bar = list->Get_Item(i)) bar->SaveState();
    return S_OK;
}

HRESULT TFmMain::LocateCurrentBar() {
    if (Ref<ITaskBar> bar = Bar(FTaskBarIndex)) bar->LocateCurrent();
    return S_OK;
}

void TFmMain::RefreshTabNotices() {
    for (int i = 0; i < ETabs->Tabs().Count(); ++i)
        if (Ref<ITaskBar> bar = Bar(i)) {
            const int num = bar->Get_NoticeNum();
            // Only a changed number is set; the repaint after the loop then covers all the tabs at
            // once.
            if (ETabs->Tabs()[i]->NoticeNum() != num) ETabs->Tabs()[i]->SetNoticeNum(num);
        }
    ETabs->update();
}

void TFmMain::ToggleTaskPanel() {
    if (!FFolded) {
        // The width has to be read before the panel is folded, as unfolding and SaveBounds rely on
        // it.
        TabContralWidth = ETabs->width();
        FFolded = true;
        ETabs->SetTabOrientation(toLeft);
        ETabs->SetTabSequence(tsReverse);
        ETabs->SetShowCard(false);
        PlTaskPanel->hide();
        const int total = Splitetleft->width();
        // The folded tabs stand on the left side, so their height becomes the width of the strip.
        // With tabs 35 high in a splitter 800 wide the sizes are 35 and 765, and unfolding
        // restores 260 and 540. The handle is locked meanwhile, as there is nothing to drag open.
        Splitetleft->setSizes({ETabs->TabHeight(), qMax(1, total - ETabs->TabHeight())});
        Splitetleft->handle(1)->setEnabled(false);
    } else {
        FFolded = false;
        ETabs->SetTabOrientation(toTop);
        ETabs->SetTabSequence(tsStandard);
        ETabs->SetShowCard(true);
        PlTaskPanel->show();
        const int total = Splitetleft->width();
        Splitetleft->setSizes({TabContralWidth, qMax(1, total - TabContralWidth)});
        Splitetleft->handle(1)->setEnabled(true);
    }
}

// ---- data connection ----

void TFmMain::DataConnEvent(int Event, const Exception* E) {
    // The connection may call from the middle of a database operation, so the window does not act
    // at once. The call is queued and runs from the event loop after the connection's own code has
    // returned.
    if (Event == DataConnUserRefused) {
        QPointer<TFmMain> self(this);
        // The exception is the caller's and may be gone when the queued call runs, so its text is
        // copied now.
        const QString reason = E ? E->Message() : QString();
        QMetaObject::invokeMethod(
            this, [self, reason] {
                if (self) Guard([&] { self->LogInAfterRefusal(reason); });
            },
            Qt::QueuedConnection);
        return;
    }
    if (Event != 0 && Event != 1) return;
    const bool lost = Event == 1;
    QPointer<TFmMain> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, lost] {
            if (self) Guard([&] { self->ConnStatusChanged(lost); });
        },
        Qt::QueuedConnection);
}

void TFmMain::ConnStatusChanged(bool Lost) {
    // A refused login (status 1) stays shown until a link works again.
    if (int(Lost) == FConnStatus) return;
    SetConnStatus(Lost, QString());
}

// Sets status, refusal and text together, so that the panel never mixes two states. Not lost reads
// "连接正常", lost without a reason "失去服务器连接", and lost with a reason "登录已失效", whose reason goes to
// the tool-tip. The panel is updated last because it reads these fields.
void TFmMain::SetConnStatus(bool Lost, const QString& Refusal) {
    FConnStatus = Lost ? 1 : 0;
    FRefusal = Refusal;
    FConnStatusTxt = !Lost                ? QStringLiteral("连接正常")
                     : Refusal.isEmpty() ? QStringLiteral("失去服务器连接")
                                         : QStringLiteral("登录已失效");
    FStatus->Panel(1)->setToolTip(Refusal.isEmpty() ? QString() : Refusal + QStringLiteral("\r\n") + DbxLogInAgainText());
    UpdateUserPanel();
}

// Gives the link's user only while the server refuses him. No book, a link without such a user and
// a working login all give null, so callers need a single test.
Ref<IDbxSessionUser> TFmMain::RefusedUser() {
    const Ref<ISqlAccountBookElement> book = ActiveBook();
    const Ref<IDbxSessionUser> user =
        book ? Supports<IDbxSessionUser>(book->Get_SqlDataConn()) : Ref<IDbxSessionUser>();
    return user && user->Refused() ? user : Ref<IDbxSessionUser>();
}

// False means the server refuses the login and the user has been told, so the caller should give
// up its reading. With no book the answer is true, as there is no link to mend.
bool TFmMain::KeepConnected() {
    const Ref<ISqlAccountBookElement> book = ActiveBook();
    if (!book) return true;
    // The server refuses the stored password: only the user's own login brings the link back,
    // and the user reads where it is.
    if (const Ref<IDbxSessionUser> user = RefusedUser()) {
        UIService().MessageBox(TUIKind::Warning, QStringLiteral("登陆"), user->RefusedText());
        return false;
    }
    book->KeepConnected();
    return true;
}

void TFmMain::LogInAfterRefusal(const QString& Reason) {
    const Ref<ISqlAccountBookElement> book = ActiveBook();
    // The call was queued, so the book may have been disconnected in between. The references taken
    // here hold the book and its user while the dialogs below run the event loop.
    if (!book) return;
    const Ref<IDbxSessionUser> user = Supports<IDbxSessionUser>(book->Get_SqlDataConn());
    IProgram* program = GetProgram();
    const Ref<IUncDriver> driver = program ? program->Get_UncDriver() : Ref<IUncDriver>();
    if (!user || !driver) return;
    SetConnStatus(true, Reason);
    UIService().MessageBox(TUIKind::Warning, QStringLiteral("登陆"), Reason + QStringLiteral("\r\n请重新登录。"));
    TFmJetJLDLogin form(driver.get(), this);
    form.SetAccountBook(book->Get_AccountBookInfoElement());
    form.setWindowTitle(QStringLiteral("登录-%1").arg(book->Caption()));
    // The same user logs in again; another user logs in through "注销重新登陆".
    form.EUserName->setEditText(user->SessionUserName());
    form.EUserName->setEnabled(false);
    form.AcOption->setChecked(true); // executing the checked action keeps the selector closed
    form.AcOption->trigger();
    constexpr int Tries = 3;
    for (int failures = 0; failures < Tries; ++failures) {
        if (UIService().ExecDialog(form) != QDialog::Accepted) return;
        QString refusal = QStringLiteral("无效的用户名密码");
        // A wrong password and a server that raises both count as one failure and differ only in
        // the text shown. Cancelling the dialog ends the loop at once; the password field is
        // emptied between tries while the user name stays.
        try {
            // The new link tells the sinks, and ConnStatusChanged clears the refusal shown.
            if (user->LogInAgain(form.EPassWrd->text(), this)) return;
        } catch (const Exception& e) {
            refusal = e.Message(); // the server's wait after failed logins
        }
        // After the last try the user reads where the login is found again.
        if (failures == Tries - 1) refusal += QStringLiteral("\r\n") + DbxLogInAgainText();
        UIService().MessageBox(TUIKind::Warning, QStringLiteral("登陆"), refusal);
        form.EPassWrd->clear();
    }
}

void TFmMain::UpdateUserPanel() {
    const Ref<ISqlAccountBookElement> book = ActiveBook();
    const Ref<IAccountElement> account = book ? book->Get_ActiveAccountElement() : Ref<IAccountElement>();
    // The panel has three states: no account gives "未登录" with icon 2, a working link the user's
    // name with icon 0, and a lost or refused one the status text with icon 3. The date is shown
    // as long as there is an account, whatever the link does.
    if (account) {
        FStatus->Panel(1)->setText(FConnStatus == 0 ? account->Get_UserName() : FConnStatusTxt);
        FStatus->SetIcon(1, FConnStatus == 0 ? 0 : 3);
        FStatus->Panel(4)->setText(QStringLiteral("业务日期:") +
                                   FormatDateTime(QStringLiteral("yyyy-mm-dd"), book->Get_OpDate()));
    } else {
        FStatus->Panel(1)->setText(QStringLiteral("未登录"));
        FStatus->SetIcon(1, 2);
        FStatus->Panel(4)->clear();
    }
    FStatus->SetIcon(3, book && NbView->currentIndex() == 1 ? 4 : 5);
}

// ---- navigation and pages ----

Ref<ISqlAccountBookElement> TFmMain::ActiveBook() const {
    // FLiveSession answers here and not FSession, because FSession receives its session only after
    // the constructor has finished, while the login inside that constructor already calls back for
    // the book.
    return FLiveSession ? FLiveSession->Book() : Ref<ISqlAccountBookElement>();
}

Ref<IRoute> TFmMain::Get_Route() {
    return FLiveSession ? FLiveSession->Route() : Ref<IRoute>();
}

Ref<IRoute> TFmMain::Get_FocusElements() {
    return FLiveSession ? FLiveSession->FocusElements() : Ref<IRoute>();
}

Ref<IProgram> TFmMain::Get_OwnerProgram() {
    return Ref<IProgram>(GetProgram());
}

Ref<IInterface> TFmMain::CurrentElement() {
    const Ref<IRoute> route = Get_Route();
    return route ? route->Current() : Ref<IInterface>();
}

Ref<IInterface> TFmMain::Get_CurrentElement() {
    // On a page with rows this is the row under the index, not the element whose list is shown;
    // CurrentElement gives the latter. Callers must choose between the two with care.
    if (Ref<IViewPage2> page = Supports<IViewPage2>(Get_ActiveViewPage().get())) return page->Get_IndexRow();
    return CurrentElement();
}

int TFmMain::ViewCurrent() {
    // A navigation while a view is being built (its list still reading, with the event loop
    // running) stops that read; the view is then built for the element now current, so that
    // page, caption, history and commands always show one element.
    if (FViewing) {
        FViewAgain = true;
        Stop();
        return 0;
    }
    FViewing = true;
    // The guard lowers the flag on an exception too; a flag left up would turn every later view
    // into a mere request to view again.
    const auto done = qScopeGuard([this] { FViewing = false; });
    do {
        // Lowered before each pass, so that a navigation during the pass raises it again. Opening
        // B while A is being read stops A's read, and the second pass builds B, taken freshly from
        // the route.
        FViewAgain = false;
        ViewElement(CurrentElement());
    } while (FViewAgain);
    return 0;
}

void TFmMain::ViewElement(const Ref<IInterface>& Current) {
    // A read whose wait the user stopped ends every later read of the click at once, silently
    // (he was told at the stop). The page still shows the element, saying "该处内容未能读取"
    // (the element stays unread, so the next click reads it again); then the stop goes on to
    // end the click.
    std::exception_ptr stopped;
    // Runs one step and keeps the first stop it meets, so that the steps after it still leave the
    // window in order. Any other exception passes through and ends the view at once.
    const auto unlessStopped = [&stopped](const std::function<void()>& Step) {
        try {
            Step();
        } catch (const EDbxCallStopped&) {
            if (!stopped) stopped = std::current_exception();
        }
    };
    if (Ref<IViewElement> view = Supports<IViewElement>(Current)) {
        FStatus->Panel(0)->clear();
        FStatus->Panel(2)->clear();
        // The element is read before its caption, sum and data are asked for, since these may
        // depend on what the reading brings.
        unlessStopped([&] { SynchronizeElement(view.get(), this); });
        // The user has moved on during the read. ViewCurrent starts over with the new element, so
        // the rest would be wasted; a stop caught so far is dropped with it, as the navigation
        // itself asked for it.
        if (FViewAgain) return;
        if (const Ref<ISqlAccountBookElement> book = ActiveBook()) {
            Ref<IElement> company = book->Get_MyCompany();
            setWindowTitle(QStringLiteral("%1 - %2").arg(view->Caption(),
                                                         company ? company->Caption() : book->Caption()));
        }
        if (Ref<ISumAble> sum = Supports<ISumAble>(Current))
            unlessStopped([&] {
                FStatus->Panel(2)->setText(QStringLiteral("合计=%1").arg(CurrToTextWan(sum->GetSum())));
            });
        if (Ref<IViewPage> page = Get_ViewPage(view->ViewBy())) {
            page->SetNavtiveElement(view.get());
            Variant data;
            unlessStopped([&] { data = view->Data(); });
            // Tells apart where the stop happened. If it came before the page's load, the page is
            // given the not-read form straight away; if it came within that load, the page is
            // loaded a second time with it. A view without a stop loads once.
            const bool stoppedBefore = bool(stopped);
            unlessStopped([&] { page->LoadData(stoppedBefore ? NotReadData(view.get(), data) : data, this); });
            if (FViewAgain) return;
            // A read of the page's own load was stopped: the page again, with what it could not read.
            if (stopped && !stoppedBefore) unlessStopped([&] { page->LoadData(NotReadData(view.get(), data), this); });
            // Shown only after loading, so the former page stays in sight during a long read.
            ShowViewPage(page.get());
        }
    }
    btnContext->setEnabled(FLiveSession && Supports<IContextMenuAble>(Current));
    CommBar->CheckStatus();
    unlessStopped([&] { BuildSmartBar(Current.get()); });
    Stop(); // no read of the view goes on
    UpdateActions();
    // Raised again last, when the page, the bars and the commands already agree, so that the stop
    // ends the click without leaving the window half built.
    if (stopped) std::rethrow_exception(stopped);
}

void TFmMain::BuildSmartBar(IInterface* Element) {
    Ref<IViewElement2> view = Supports<IViewElement2>(Element);
    if (!view || !FActs.acSmartbar->isChecked()) {
        SmartBar->hide();
        return;
    }
    Ref<IInterfaceList> links = MakeRef<TInterfaceList>();
    view->Init_NavBars(links.get());
    // A single link would lead just to where the user is, so the bar needs at least two.
    if (links->Count() < 2) {
        SmartBar->hide();
        return;
    }
    // The regions are placed in a row first, because its width sets the bar's minimum; the 2
    // pixels off the height keep the tabs inside the view bar.
    SmartBar->Rgns = BuildTabBarRgns(links.get(), pnlViewBar->height() - 2);
    const QRect row = SmartBar->AlgnRgnsOneRow(QPoint(0, 0));
    SmartBar->setMinimumWidth(row.width() + 2);
    SmartBar->show();
    SmartBar->update();
}

// Each kind of view has one page, made at its first use and kept for later views, so a second list
// is loaded into the same page. The result is null for a kind the factory has no page for.
Ref<IViewPage> TFmMain::Get_ViewPage(int ViewBy) {
    for (const TViewPage& entry : ViewPages)
        if (entry.ViewBy == ViewBy) return entry.ViewPage;
    if (!FViewPageFactory) FViewPageFactory = MakeRef<TViewPageFactory>();
    Ref<IViewPage> page = FViewPageFactory->CreateViewPage(this, this, ViewBy);
    // A kind without a page is neither docked nor kept.
    if (!page) return {};
    ViewPages.push_back({ViewBy, page});
    QWidget* host;
    // The entry is already in the list here, so a size of 1 means the first page, which takes the
    // notebook's ready-made widget. Later ones append a host, and so the two indexes stay equal.
    if (ViewPages.size() == 1) {
        host = NbView->widget(0);
    } else {
        host = new QWidget(NbView);
        host->setObjectName(QString::number(ViewBy));
        NbView->addWidget(host);
    }
    page->DockTo(host);
    return page;
}

bool TFmMain::ShowViewPage(IViewPage* Page) {
    for (size_t i = 0; i < ViewPages.size(); ++i) {
        if (ViewPages[i].ViewPage.get() != Page) continue;
        Ref<IViewPage> active = Get_ActiveViewPage();
        // The page being left is told before the switch, because the active page is found through
        // the notebook's index and could no longer be found after it.
        if (active && active.get() != Page) active->Deactivate();
        NbView->setCurrentIndex(int(i));
        return true;
    }
    return false;
}

Ref<IViewPage> TFmMain::Get_ActiveViewPage() {
    const int index = NbView->currentIndex();
    // The notebook has its first widget from the start, while ViewPages is still empty; index 0
    // then has no page and the result is null.
    if (index < 0 || index >= int(ViewPages.size())) return {};
    return ViewPages[size_t(index)].ViewPage;
}

void TFmMain::ClearPageViews() {
    for (TViewPage& entry : ViewPages)
        entry.ViewPage->Clear();
}

// Looks for what can be read again in a fixed order: the element itself, then the object its view
// names, then the page through its refresh command. The first that fits ends the search. A
// Synstatus of 4 skips the reading, but the view is still built again.
void TFmMain::RefreshView() {
    Ref<IInterface> current = CurrentElement();
    if (Ref<ISynchronizationAble> sync = Supports<ISynchronizationAble>(current)) {
        if (sync->Get_Synstatus() != 4) sync->Synchronization(0, this);
        ViewCurrent();
        return;
    }
    if (Ref<IViewElement> view = Supports<IViewElement>(current))
        if (Ref<ISynchronizationAble> sync = view->GetSynchronizationAble()) {
            if (sync->Get_Synstatus() != 4) sync->Synchronization(0, this);
            ViewCurrent();
            return;
        }
    if (Supports<ICmdTarget>(Get_ActiveViewPage().get())) {
        SendPageCmd(CmdRefresh);
        ViewCurrent();
    }
}

// Opens whatever it is given, by what it can do: shortcuts are resolved first, then a parameter
// dialog, an action and a view are tried in that order, so an element that offers several is
// treated as the first of them. The result is 0 when something was put on the route, the action's
// own result for an action, and 1 when nothing was opened.
int TFmMain::OpenElement(IInterface* Element, bool Refresh) {
    Ref<IInterface> element(Element);
    // Shortcuts are followed to their end; a chain that comes back on itself opens nothing.
    QList<IInterface*> seen;
    while (Ref<IShortCutElement> shortcut = Supports<IShortCutElement>(element)) {
        // A leads to B and B back to A: the third round finds A among those seen. The limit covers
        // a chain that keeps producing new shortcut objects, which a comparison of addresses would
        // not catch.
        if (seen.contains(element.get()) || seen.size() >= ShortCutDepthLimit) {
            UIService().MessageBox(TUIKind::Warning, QString(), QStringLiteral("快捷方式循环引用，无法打开。"));
            return 1;
        }
        seen.append(element.get());
        element = shortcut->QueryLinkElement();
    }
    if (!element) return 1;
    if (Ref<IUIParamElement> param = Supports<IUIParamElement>(element)) {
        if (param->ShowParamDialog() != 0) return 1;
        Ref<IInterface> result;
        param->Get_ResultElement(result);
        // The route is asked for after the dialog, which runs the event loop; the session may have
        // ended meanwhile, and then there is no route to push to.
        const Ref<IRoute> route = Get_Route();
        if (!Supports<IViewElement>(result) || !route) return 1;
        route->Push(result);
        return 0;
    }
    if (Ref<IActionEvent> action = Supports<IActionEvent>(element)) {
        const HRESULT result = action->DoAction();
        // The view is read again only if the action succeeded and the caller wants it; the command
        // bars come in without a refresh.
        if (result == S_OK && Refresh) RefreshView();
        return result;
    }
    if (const Ref<IRoute> route = Get_Route(); route && Supports<IViewElement>(element)) {
        route->Push(element);
        return 0;
    }
    return 1;
}

int TFmMain::TouchUnknown(IInterface* Element) {
    return OpenElement(Element, true);
}

int TFmMain::TouchUnknownWithOutReFresh(IInterface* Element) {
    return OpenElement(Element, false);
}

void TFmMain::OpenHomePage() {
    const Ref<ISqlAccountBookElement> book = ActiveBook();
    const Ref<IRoute> route = Get_Route();
    if (!book || !route) return;
    const QString path = Option() ? Option()->Get_HomePage() : QString();
    Ref<IInterface> home = path.isEmpty() ? Ref<IInterface>() : book->QuerySyntaxObject(path);
    Ref<IViewElement> view = Supports<IViewElement>(home);
    // A stored path that no longer leads to something viewable is ignored without a message, and
    // the window keeps what it shows.
    if (!view) return;
    // Read before it is pushed, and before its caption is taken for the command's hint.
    SynchronizeViewElement(view.get(), this);
    route->Push(home);
    FActs.acCurrOpen->setStatusTip(view->Caption());
}

void TFmMain::GoBack() {
    // A running read is asked to stop first, as the page it works for is about to be left. The
    // ends of the history are tested here too, since the shortcut may arrive before the action's
    // state is brought up to date.
    Stop();
    if (const Ref<IRoute> route = Get_Route(); route && !route->IsFirst()) route->Back(1, true);
    UpdateActions();
}

void TFmMain::GoForward() {
    Stop();
    if (const Ref<IRoute> route = Get_Route(); route && !route->IsLast()) route->Forward(1, true);
    UpdateActions();
}

void TFmMain::QuickSearch() {
    const Ref<ISqlAccountBookElement> book = ActiveBook();
    if (!book) return;
    // The caption is renewed at each search because choosing another kind in the menu starts a
    // search straight away and changes it.
    ESearchWord->setPlaceholderText(QStringLiteral("快速搜索: ") + book->Get_AptitudeCaption());
    const QString text = ESearchWord->text();
    // Blanks alone count as empty, but the search itself gets the text as it was typed.
    if (text.trimmed().isEmpty()) {
        UIService().Balloon(QStringLiteral("必录项"), QStringLiteral("请输入搜索索引文字"), 1,
                            ESearchWord->mapToGlobal(ESearchWord->rect().bottomLeft()));
        return;
    }
    Ref<IInterface> result = book->AptitudeSearch(text, FStatus);
    // Taken after the search, whose progress runs events in which the session may end; a null
    // route then drops the result.
    const Ref<IRoute> route = Get_Route();
    if (Supports<IViewElement>(result) && route) route->Push(result);
}

// ---- command dispatch ----

bool TFmMain::EditCommandEnabled(const TGUID& CmdID) {
    // Must agree with RunEditCommand: while a text field has the focus the command goes to the
    // field and is reported as enabled without looking at its contents; otherwise the active page
    // decides.
    if (qobject_cast<QLineEdit*>(QApplication::focusWidget())) return true;
    const Ref<ICmdTarget> target = Supports<ICmdTarget>(Get_ActiveViewPage().get());
    return target && target->QueryCmdEnabled(CmdID);
}

void TFmMain::RunEditCommand(const TGUID& CmdID) {
    if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        if (CmdID == CmdCut) edit->cut();
        else if (CmdID == CmdCopy) edit->copy();
        else if (CmdID == CmdPaste) edit->paste();
        else if (CmdID == CmdSelectAll) edit->selectAll();
        // The field keeps the command even if there was nothing to do, so a cut meant for the
        // search box cannot reach the rows of the page.
        return;
    }
    SendPageCmd(CmdID);
}

bool TFmMain::SendPageCmd(const TGUID& CmdID) {
    const Ref<ICmdTarget> target = Supports<ICmdTarget>(Get_ActiveViewPage().get());
    // Asked again at the moment of sending, because some callers, such as the double click on a
    // status panel or the refresh, do not come through an action that was enabled beforehand. The
    // result tells whether the command was run.
    if (!target || !target->QueryCmdEnabled(CmdID)) return false;
    target->ExecuteCmd(CmdID);
    return true;
}

void TFmMain::Init_CommBarRgns() {
    CommBar->Rgns.clear();
    TToolBtnBuilder builder;
    builder.BtnHeight = pnlViewBar->height();
    builder.Magin = TRgnMargin{5, 5, 5, 5};
    builder.BackGroundColor = BarColor;
    // One builder makes all the buttons and keeps its fields between them, so each call sets them
    // anew. The index is left alone without images, where it is not used. A button without a test
    // is built without a condition; one with a test carries it along, and CheckStatus in
    // ViewElement has it asked again for each view.
    auto add = [&](const QString& title, TImageList* images, TImageList* disabled, int index, bool imageOnly,
                   std::function<bool()> test, std::function<void()> run) {
        builder.Title = title;
        builder.Images = images;
        builder.disableImages = disabled;
        if (images) builder.ImageIndex = index;
        builder.bImageOnly = imageOnly;
        builder.ActionEvent = test ? builder.Build_ActionEvent(std::move(test), [run](QObject*) { run(); })
                                   : builder.Build_ActionEvent([run](QObject*) { run(); });
        CommBar->Rgns.append(builder.Build());
    };
    add(QStringLiteral("关闭"), Bar24Gray.get(), Bar24dis.get(), 0, true, nullptr, [this] { ToggleTaskPanel(); });
    auto viewing = [this] { return FLiveSession && Supports<IViewElement>(CurrentElement()); };
    add(QStringLiteral("打印预览"), Bar24Gray.get(), nullptr, 2, true, viewing, [this] { FPreview->PrintPreview(); });
    add(QStringLiteral("打印"), Bar24Gray.get(), nullptr, 3, false, viewing, [this] { FPreview->Print(); });
    add(QStringLiteral("页面设置"), nullptr, nullptr, -1, false, viewing, [this] { FPreview->PageSetup(); });
    add(QStringLiteral("导出至Excel"), Bar24Gray.get(), nullptr, 4, false,
        [this] {
            const Ref<IInterface> current = CurrentElement();
            return Supports<ICopyToClipboardAAble>(current) || Supports<IExportToExcelXMLAble>(current);
        },
        [this] { ExportExcel(); });
    // The row's width becomes the upper limit, with 8 pixels to spare, so the bar takes no more
    // room than its buttons need. The lower limit of 0 lets a narrow window cut it.
    const QRect row = CommBar->AlgnRgnsOneRow(QPoint(0, 0));
    CommBar->setMinimumWidth(0);
    CommBar->setMaximumWidth(row.width() + 8);
    CommBar->update();
}

// The current element's cells, read ahead and copied, handed to the spreadsheet program; an
// element that writes itself as a workbook (a voucher) runs its own export.
void TFmMain::ExportExcel() {
    const Ref<IInterface> element = CurrentElement();
    const Ref<ICopyToClipboardAAble> copy = Supports<ICopyToClipboardAAble>(element);
    if (!copy) {
        if (const Ref<IExportToExcelXMLAble> able = Supports<IExportToExcelXMLAble>(element)) able->ExportToExcelXML();
        return;
    }
    const Ref<IProgressTaskCallback> callback = GetProgram()->NewWindowProgressCallback();
    // The order is needed: the data is read in full before it is copied, and the copy must be on
    // the clipboard before the spreadsheet takes it from there. A read that is stopped or fails
    // ends the export with the clipboard untouched by it.
    if (copy->PrepairData(callback.get()) != S_OK || copy->CopyToClipboard() != S_OK) return;
    const Ref<IViewElement> view = Supports<IViewElement>(element);
    TExcelOLE::ClipToExcel(view ? view->Caption() : QString());
}

// ---- status bar and progress ----

void TFmMain::ShowStatusText(const QString& Text) {
    // Unlike a command's hint this is written even while a task runs, and the task's next progress
    // text replaces it.
    FStatus->Panel(0)->setText(Text);
}

void TFmMain::ShowStatusSummary(const QString& Text) {
    FStatus->Panel(2)->setText(Text);
}

// The window answers for its status bar.
int TFmMain::BeginTask(const QString& name) {
    return FStatus->BeginTask(name);
}
int TFmMain::BeginStepTask(const QString& name, int stepCount) {
    return FStatus->BeginStepTask(name, stepCount);
}
int TFmMain::ShowPosition(const QString& text, uint32_t elapsedMs, int percent) {
    return FStatus->ShowPosition(text, elapsedMs, percent);
}
int TFmMain::ShowMarquee(const QString& text, uint32_t elapsedMs) {
    return FStatus->ShowMarquee(text, elapsedMs);
}
int TFmMain::ShowText(const QString& text) {
    return FStatus->ShowText(text);
}
bool TFmMain::QueryStoped() {
    return FStatus->QueryStoped();
}
void TFmMain::EndTask() {
    FStatus->EndTask();
}
void TFmMain::Stop() {
    // Only raises a flag, which a running operation finds when it next asks QueryStoped; nothing
    // is interrupted here. The flag stays up until the next task begins.
    FStatus->Stop();
}
QString TFmMain::TaskNames() const {
    return FStatus->TaskNames();
}
int TFmMain::TaskStepIndex() const {
    return FStatus->TaskStepIndex();
}
Ref<IProgressTaskCallback> TFmMain::Get_ProgressTaskCallback() {
    // Hands out the status bar itself as the callback, the same object the window's own progress
    // methods pass to, so tasks begun through either nest in one list.
    return Ref<IProgressTaskCallback>(FStatus);
}
QLabel* TFmMain::StatusPanel(int Index) const {
    return FStatus->Panel(Index);
}
int TFmMain::StatusIcon(int Panel) const {
    return FStatus->Icon(Panel);
}
TImageList* TFmMain::StatusImages() const {
    return FStatus->Images();
}

} // namespace kv
