// The selection dialog: its status bar, the three histories, quick search, the view mode of
// linked lists, the progress of its reads with Stop, and the selection slots' opening protocol.
#include "views/Velm.FmSelect.h"

#include "core/UIService.h"
#include "core/Velm.Prog.h"
#include "core/uCommClass.h"
#include "core/velm.HoldMenu.h"
#include "core/velm.Progress.types.h"
#include "core/velm.XMLWriter.h"
#include "elements/Sql.DBPathFolder.h"
#include "elements/Sql.DbAtomBeElement.h"
#include "elements/Velm.Cellset.def.h"
#include "elements/Velm.CellsetClipboard.h"
#include "elements/Velm.ListItemCollection.h"
#include "Core.UI/Velm.ActionEvent.h"
#include "views/Velm.FmMultiSelect.h"
#include "views/uCellView.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

namespace {

// The dialog posts this event to itself in RepaintProgress and draws in customEvent; its number
// must differ from other custom events sent to the dialog.
constexpr QEvent::Type RepaintProgressEvent = QEvent::Type(QEvent::User + 2);
// How long the quick search looks for the first match while the user types.
constexpr qint64 QuickSearchBudgetMs = 50;

bool IsDisabledElement(IInterface* Element) {
    const Ref<IBaseElement> base = Supports<IBaseElement>(Element);
    // Null, or a row that is no base data, counts as not disabled.
    return base && base->GetStatus() == BeStatusDisabled;
}

// The object that reads a cellset: its own synchronisation, else that of its columns.
Ref<ISynchronizationAble> SynchronizationOf(IInterface* Cells) {
    if (const Ref<ISynchronizationAble> own = Supports<ISynchronizationAble>(Cells)) return own;
    const Ref<ICellSet> cells = Supports<ICellSet>(Cells);
    const Ref<IColumnsAble> columns = cells ? cells->GetColumnsAble() : Ref<IColumnsAble>();
    return columns ? columns->GetSynchronizationAble() : Ref<ISynchronizationAble>();
}

// Reads the child folders of the folder and of every folder below it, depth first; a folder
// met twice (a loop in the stored tree) is not read again.
void SynchronizeFolderTree(IInterface* Folder, IProgressTaskCallback* Callback, QSet<TGUID>& Seen) {
    auto* folder = dynamic_cast<TDBPathFolder*>(Folder);
    if (!folder || Seen.contains(folder->IID())) return;
    // Marked before going down, so a loop ends: with A holding B and B holding A, the second visit
    // to A returns at the check above.
    Seen.insert(folder->IID());
    TFolderChildList& children = folder->ChildFolders();
    SynchronizeAble::Run(static_cast<ISynchronizationAble*>(&children), Callback);
    // Fetched after the read, so the recursion sees the folders that were just loaded.
    const Ref<IInterfaceList> list = children.Get_Elements();
    for (int i = 0; list && i < list->Count(); ++i)
        if (Supports<IPathFolder>(list->Get(i))) SynchronizeFolderTree(list->Get(i).get(), Callback, Seen);
}

} // namespace

// ---- progress ------------------------------------------------------------------------------

class TFmSelectTaskCB : public TCustomPTaskCB {
public:
    // The owner is a plain pointer. The callback is reference counted and may outlive the dialog,
    // whose destructor clears FOwner, so the methods here check it first.
    explicit TFmSelectTaskCB(TFmSelect* Owner) : FOwner(Owner) {}
    // Stop is cooperative: the button just sets FStoped, and the running work ends when it next
    // asks here.
    bool QueryStoped() override { return FOwner && FOwner->FStoped; }
    TProgressDrawer Drawer;
    TFmSelect* FOwner;

protected:
    void TaskBegun() override {
        if (!FOwner) return;
        FOwner->acStop->setEnabled(true);
        // Cleared at each start, otherwise a Stop meant for an earlier task would end the new one
        // at its first query.
        FOwner->FStoped = false;
    }
    void Display(const TProgressDrawer& drawer) override {
        // Kept as a copy because drawing happens later, when customEvent handles the posted event.
        Drawer = drawer;
        if (FOwner) FOwner->RepaintProgress();
    }
    void EndDisplay() override {
        if (!FOwner) return;
        FOwner->acStop->setEnabled(false);
        // A null image sends paintEvent back to Text0, which is emptied as well so that no old
        // text reappears after the task.
        FOwner->SBarFoot->Progress = QImage();
        FOwner->SBarFoot->Text0.clear();
        FOwner->SBarFoot->update();
    }
};

// ---- status bar ----------------------------------------------------------------------------

TSelectStatusBar::TSelectStatusBar(QWidget* Parent) : QWidget(Parent) {
    setFixedHeight(fontMetrics().height() + 8);
}

QRect TSelectStatusBar::PanelRect(int Index) const {
    // With a first panel of 300 pixels the panels start at 0, 300 and 400 and are 300, 100 and 50
    // wide. TFmMultiSelect tests clicks against the same 100.
    const int w0 = Panel0Width();
    switch (Index) {
    case 0: return QRect(0, 0, w0, height());
    case 1: return QRect(w0, 0, 100, height());
    default: return QRect(w0 + 100, 0, 50, height());
    }
}

void TSelectStatusBar::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    canvas.fillRect(rect(), palette().window());
    const QRect p0 = PanelRect(0).adjusted(2, 2, -2, -2);
    // Progress and text share the first panel; while an image is set, Text0 is not drawn.
    if (!Progress.isNull())
        canvas.drawImage(p0.topLeft(), Progress);
    else
        canvas.drawText(p0, Qt::AlignLeft | Qt::AlignVCenter, Text0);
    if (OnDrawPanel1) OnDrawPanel1(canvas, PanelRect(1).adjusted(1, 1, -1, -1));
    canvas.drawText(PanelRect(2).adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, Text2);
    canvas.setPen(palette().mid().color());
    for (int i = 1; i <= 2; ++i) canvas.drawLine(PanelRect(i).topLeft(), PanelRect(i).bottomLeft());
}

void TSelectStatusBar::mousePressEvent(QMouseEvent* Event) {
    if (OnClick) Guard([&] { OnClick(Event->position().toPoint().x()); });
}

// ---- the dialog ----------------------------------------------------------------------------

TFmSelect::TFmSelect(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(u"选择"_qs);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(506, 445);
    FTaskCB = MakeRef<TFmSelectTaskCB>(this);
    for (Ref<IRoute>& history : Historys) history = MakeRef<THistory>();
    FilterHistory = MakeRef<THistory>();
    FFocusElements = MakeRef<THistory>();
    // Navigation works by changing a history: Push, Back and Forward report the new current
    // element and ViewCurrent loads it. FFocusElements is left out, so changes to it do not reload
    // the list.
    for (const Ref<IRoute>& history : {Historys[0], Historys[1], FilterHistory})
        history->SetOnCurrentChanged([this](IRoute*) { Guard([this] { ViewCurrent(); }); });

    auto action = [this](const QString& caption, const QKeySequence& key = {}) {
        auto* a = new QAction(caption, this);
        if (!key.isEmpty()) a->setShortcut(key);
        // Added to the dialog itself so that the shortcut also works for actions that have no
        // button, such as acSelectAll.
        addAction(a);
        return a;
    };
    acSelect = action(u" 选择 "_qs);
    acCancel = action(u"取消"_qs);
    acPrior = action(u"向前"_qs, QKeySequence(Qt::ALT | Qt::Key_Left));
    acNext = action(u"向后"_qs, QKeySequence(Qt::ALT | Qt::Key_Right));
    acStop = action(u"停止"_qs);
    acSelectAll = action(u"全选"_qs, QKeySequence(Qt::CTRL | Qt::Key_A));
    AcToSelectModel = action(u"返回 "_qs);
    acMutiSelect = action(QString());
    acSingleSelect = action(QString());
    acRefresh = action(QString());
    AcFiltercurr = action(QString());
    acSelect->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    acCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    acPrior->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    acNext->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    acStop->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    AcToSelectModel->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    acStop->setEnabled(false);

    PlBar = new QWidget(this);
    PlBar->setAutoFillBackground(true);
    QPalette barPalette = PlBar->palette();
    barPalette.setColor(QPalette::Window, QColor(0xE6, 0xEF, 0xFA)); // 16445414 as a colour word
    PlBar->setPalette(barPalette);
    Tbarmenu = new QToolBar(PlBar);
    Tbarmenu->setIconSize(QSize(22, 22));
    Tbarmenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto button = [this](QAction* a) {
        auto* b = new QToolButton(Tbarmenu);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus); // the keys stay with the list and the search box
        Tbarmenu->addWidget(b);
        return b;
    };
    TbSelect = button(acSelect);
    TbCancel = button(acCancel);
    Tbarmenu->addSeparator();
    TbPrior = button(acPrior);
    pmPrior = new QMenu(TbPrior);
    TbPrior->setMenu(pmPrior);
    // The button itself goes one step, while its arrow opens the route, filled when the menu is
    // about to show.
    TbPrior->setPopupMode(QToolButton::MenuButtonPopup);
    TbNext = button(acNext);
    pmNext = new QMenu(TbNext);
    TbNext->setMenu(pmNext);
    TbNext->setPopupMode(QToolButton::MenuButtonPopup);
    TbStop = button(acStop);
    Tbarmenu->addSeparator();
    TbOp = new QToolButton(Tbarmenu);
    TbOp->setText(u"操作"_qs);
    TbOp->setAutoRaise(true);
    TbOp->setFocusPolicy(Qt::NoFocus);
    ppmCmd = new QMenu(TbOp);
    TbOp->setMenu(ppmCmd);
    TbOp->setPopupMode(QToolButton::InstantPopup);
    Tbarmenu->addWidget(TbOp);
    // The box is not part of the toolbar or of a layout; LayoutSearchBox places it by hand at the
    // right end of the bar.
    ESearchWord = new QLineEdit(PlBar);
    ESearchWord->setPlaceholderText(u"快速搜索"_qs);
    ESearchWord->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    ESearchWord->installEventFilter(this);

    FContent = new QWidget(this);
    auto* contentLayout = new QVBoxLayout(FContent);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    LView = new TCellView(FContent);
    LView->setShowGrid(false);
    LView->setSelectionMode(QAbstractItemView::SingleSelection);
    LView->installEventFilter(this);
    // A scroll area gets mouse events on its viewport and keys on the view itself, so eventFilter
    // has to watch both.
    LView->viewport()->installEventFilter(this);
    contentLayout->addWidget(LView);
    SBarFoot = new TSelectStatusBar(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PlBar);
    layout->addWidget(FContent, 1);
    layout->addWidget(SBarFoot);

    // DoSelect is virtual and called through a lambda, so a derived dialog's choice runs from the
    // same button.
    connect(acSelect, &QAction::triggered, this, Guarded([this] { DoSelect(); }));
    connect(acCancel, &QAction::triggered, this, [this] { done(QDialog::Rejected); });
    connect(acPrior, &QAction::triggered, this, Guarded([this] { DoPrior(); }));
    connect(acNext, &QAction::triggered, this, Guarded([this] { DoNext(); }));
    // Can arrive in the middle of a read because RepaintProgress processes events while the task
    // runs.
    connect(acStop, &QAction::triggered, this, [this] { FStoped = true; });
    connect(acSelectAll, &QAction::triggered, this, Guarded([this] { LView->SelectAll(FTaskCB.get()); }));
    connect(AcToSelectModel, &QAction::triggered, this, Guarded([this] { ToSelectModel(); }));
    connect(acMutiSelect, &QAction::triggered, this, [this] {
        LView->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Hiding is not left to do the whole job: the enabled state is switched too, which keeps
        // Ctrl+A tied to the selection mode.
        acSelectAll->setEnabled(true);
        acSelectAll->setVisible(true);
    });
    connect(acSingleSelect, &QAction::triggered, this, [this] {
        LView->setSelectionMode(QAbstractItemView::SingleSelection);
        acSelectAll->setEnabled(false);
        acSelectAll->setVisible(false);
    });
    connect(acRefresh, &QAction::triggered, this, Guarded([this] { ViewCurrent(); }));
    connect(AcFiltercurr, &QAction::triggered, this, Guarded([this] { FilterCurrent(); }));
    connect(pmPrior, &QMenu::aboutToShow, this, Guarded([this] { FillRouteMenu(pmPrior, true); }));
    connect(pmNext, &QMenu::aboutToShow, this, Guarded([this] { FillRouteMenu(pmNext, false); }));
    connect(ppmCmd, &QMenu::aboutToShow, this, Guarded([this] { FillCommandMenu(); }));
    // A changed text just moves the selection to a match. Filtering hangs on the key release in
    // eventFilter, so setting the text from code does not filter.
    connect(ESearchWord, &QLineEdit::textChanged, this, Guarded([this](const QString& text) { SearchWordChange(text); }));
    connect(LView, &QAbstractItemView::clicked, this, Guarded([this] { ListClicked(); }));
    // Bound to this selection model object; if the view were given another one, the buttons would
    // stop following the selection until this is connected again.
    connect(LView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    LView->OnMouseDropDrag = [this](QWidget*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        Guard([this] {
            const Ref<IInterface> range = LView->GetSelectRange();
            if (range) DragCellset(range.get(), LView);
        });
    };
    acSingleSelect->trigger();
    // While a derived dialog is being constructed, the virtual SelectEnabled still resolves to
    // this class, so members the derived constructor has yet to create are not touched.
    UpdateActions();
    // The dialog opens in the list: arrows and Enter choose, a letter starts the search.
    LView->setFocus();
}

TFmSelect::~TFmSelect() {
    // The callback and the histories are reference counted and can be held elsewhere. Both links
    // back to this dialog are cut here, so a late report or history change does not reach a
    // destroyed object.
    FTaskCB->FOwner = nullptr;
    for (const Ref<IRoute>& history : {Historys[0], Historys[1], FilterHistory}) history->SetOnCurrentChanged({});
}

Ref<IProgressTaskCallback> TFmSelect::Get_ProgressTaskCallback() {
    return FTaskCB;
}

Ref<IRoute> TFmSelect::Get_History() {
    // The filter goes before the window mode. The mode doubles as an index into Historys, so its
    // values must stay within that array.
    return FInFilterModel ? FilterHistory : Historys[FWindowModel];
}

void TFmSelect::SetOwnerProgram(const Ref<IProgram>& Value) {
    FOwnerProgram = Value;
    if (!Value) return;
    LView->SetOwnerWindow(Ref<IViewWindow>(this));
    LView->SetImageListManager(Value->Get_ImageListManager());
}

void TFmSelect::ShowStatusText(const QString& Text) {
    SBarFoot->Text0 = Text;
    SBarFoot->update();
}

void TFmSelect::RefreshView() {
    const Ref<IInterface> current = Get_History()->Current();
    // Reads the element itself again before showing it; acRefresh, in contrast, goes straight to
    // ViewCurrent.
    if (const Ref<ISynchronizationAble> sync = Supports<ISynchronizationAble>(current))
        sync->Synchronization(0, FTaskCB.get());
    ViewCurrent();
}

int TFmSelect::ViewCurrent() {
    const Ref<IInterface> current = Get_History()->Current();
    const Ref<ICellSet> cells = Supports<ICellSet>(current);
    // Also the path for an empty history. The rows on screen stay as they are, and 1 tells the
    // caller that nothing was loaded.
    if (!cells) {
        UpdateActions();
        return 1;
    }
    auto load = [&](IProgressTaskCallback* callback) {
        // The read comes before ClearCellset, so the old rows stay on screen while it runs, and
        // the view is then filled from data that has been read.
        SynchronizeAble::Run(SynchronizationOf(current.get()).get(), callback);
        LView->ClearCellset();
        LView->Load_Cellset(cells, callback);
    };
    // The progress panel lies inside this dialog, so a load before the dialog is shown reports to
    // the program's progress window instead.
    if (isVisible()) {
        load(FTaskCB.get());
    } else {
        const Ref<IProgressTaskCallback> window =
            FOwnerProgram ? FOwnerProgram->NewWindowProgressCallback() : Ref<IProgressTaskCallback>();
        // Opened before the load and closed after it by scope, also when the load leaves by an
        // exception.
        TTaskScope task(window.get(), QString());
        load(window.get());
    }
    setWindowTitle((FWindowModel == wmd_Select ? u"选择 - "_qs : u"查看 - "_qs) + cells->Caption());
    UpdateActions();
    return 0;
}

int TFmSelect::TouchUnknown(IInterface* Element) {
    if (!Supports<ICellSet>(Element)) return 1;
    // The push is enough to show the element, since the history's callback loads it. A return of 0
    // means the element was taken, 1 that it is no cellset.
    Get_History()->Push(Ref<IInterface>(Element));
    return 0;
}

int TFmSelect::Init_Navigator(IInterface* Folder, IProgressTaskCallback* Callback) {
    QSet<TGUID> seen;
    SynchronizeFolderTree(Folder, Callback, seen);
    // Kept for ViewIList, which hands it on to each filtered list.
    FRoot = Ref<IInterface>(Folder);
    return 1;
}

void TFmSelect::ViewIList(IInterfaceList* List) {
    // Must be set before the push: the history's callback runs ViewCurrent, and Get_History has to
    // answer with the filter history by then.
    FInFilterModel = true;
    const Ref<ICellSet> source = Supports<ICellSet>(Historys[FWindowModel]->Current());
    // The filtered list takes the columns of the list it was made from, so the results look like
    // their source; without a source cellset it gets null.
    const Ref<TFilterByCellViewCollection> filtered =
        NewListItemCollection<TFilterByCellViewCollection>(List, source ? source->GetColumnsAble().get() : nullptr);
    filtered->FNavtiveElement = FRoot;
    FilterHistory->Push(Ref<IInterface>(static_cast<IViewElement*>(filtered.get())));
}

Ref<IInterface> TFmSelect::CurrentSelect() {
    return LView->IndexRow();
}

Ref<IInterfaceList> TFmSelect::MutiSelected() {
    const Ref<IInterfaceList> list = LView->GetSelectedRangeList();
    // An empty selection comes back as null here, unlike TFmMultiSelect::LViewSelectedList, which
    // returns an empty list.
    return list && list->Count() > 0 ? list : Ref<IInterfaceList>();
}

// ---- choosing ------------------------------------------------------------------------------

bool TFmSelect::StepIntoFocused() {
    const Ref<IInterface> focused = LView->IndexRow();
    if (!Supports<ICellSet>(focused)) return false;
    // Opens the list through the history, so Prior leads back out. The true that follows tells
    // callers the command is used up and they must not go on to accept.
    Get_History()->Push(focused);
    return true;
}

bool TFmSelect::RefuseDisabled() {
    // The focused row is tested apart from the selected ones, because it need not be among them.
    bool disabled = IsDisabledElement(LView->IndexRow().get());
    if (!disabled) {
        const Ref<IInterfaceList> selected = LView->GetSelectedRangeList();
        for (int i = 0; selected && i < selected->Count() && !disabled; ++i)
            disabled = IsDisabledElement(selected->Get(i).get());
    }
    // One message however many rows are disabled, since the loop ends at the first. True means the
    // user has been told and the caller must stop.
    if (disabled) UIService().MessageBox(TUIKind::Info, u"选择提醒"_qs, u"不能选择已禁用的数据"_qs);
    return disabled;
}

void TFmSelect::DoSelect() {
    if (FWindowModel == wmd_View) {
        ToSelectModel();
        return;
    }
    // The order matters: without a selection nothing happens, a focused list is opened even if it
    // is disabled, and just a row that would be accepted is checked for its status.
    if (!SelectEnabled() || StepIntoFocused() || RefuseDisabled()) return;
    done(QDialog::Accepted);
}

bool TFmSelect::SelectEnabled() {
    return FWindowModel == wmd_Select && LView->selectionModel()->hasSelection();
}

void TFmSelect::SetSelectButton(QAction* Action) {
    TbSelect->setDefaultAction(Action);
}

void TFmSelect::ToViewModel(const Ref<IInterface>& Element) {
    FWindowModel = wmd_View;
    // The mode and the filter flag are set before the push so that the load it starts finds the
    // view history in Get_History.
    FInFilterModel = false;
    SetSelectButton(AcToSelectModel);
    Historys[wmd_View]->Push(Element);
}

void TFmSelect::ToSelectModel() {
    FWindowModel = wmd_Select;
    // No history changes here, so no callback fires and the list must be loaded directly.
    ViewCurrent();
    SetSelectButton(acSelect);
}

void TFmSelect::UpdateActions() {
    const Ref<IRoute> history = Get_History();
    const bool select = FWindowModel == wmd_Select;
    acSelect->setEnabled(SelectEnabled());
    // Prior has nowhere to go just at the first entry of the selection outside a filter. In a
    // filter it leaves the filter, and at the start of the view history it returns to the
    // selection.
    acPrior->setEnabled(!(select && !FInFilterModel && history->IsFirst()));
    if (select)
        acNext->setEnabled(!(Historys[wmd_Select]->IsLast() && !Historys[wmd_View]->Current()));
    else
        acNext->setEnabled(!history->IsLast());
    AcToSelectModel->setEnabled(!select);
}

void TFmSelect::DoPrior() {
    // A filter counts as one step: Prior drops it as a whole and does not walk through the earlier
    // filter results.
    if (FInFilterModel) {
        LeaveFilter();
        return;
    }
    const Ref<IRoute> history = Get_History();
    if (!history->IsFirst())
        history->Back(1, true);
    else if (FWindowModel == wmd_View)
        ToSelectModel();
}

void TFmSelect::DoNext() {
    const Ref<IRoute> history = Get_History();
    if (!history->IsLast()) {
        history->Forward(1, true);
    } else if (FWindowModel == wmd_Select && Historys[wmd_View]->Current()) {
        // Crossing into the view mode picks up its history where it was left. That changes no
        // history entry, so ViewCurrent is called by hand.
        FWindowModel = wmd_View;
        ViewCurrent();
        SetSelectButton(AcToSelectModel);
    }
}

void TFmSelect::LeaveFilter() {
    // Cleared before ViewCurrent so that the unfiltered list is loaded. The filter history keeps
    // its entries and the search box its text.
    FInFilterModel = false;
    ViewCurrent();
}

void TFmSelect::FillRouteMenu(QMenu* Menu, bool Back) {
    QList<QAction*> items;
    const Ref<IRoute> history = Get_History();
    Back ? history->BackMenuItems(items) : history->ForwardMenuItems(items);
    RefillMenu(Menu, items);
}

void TFmSelect::FillCommandMenu() {
    QList<QAction*> items;
    const Ref<IContextMenuAble> commands = Supports<IContextMenuAble>(Get_History()->Current());
    // Any result but S_OK discards the commands. The actions have not reached the menu yet, so
    // they are deleted here, and the menu is refilled with nothing.
    if (commands && commands->InitContextMenu(items, ICellView::InterfaceIID) != S_OK) {
        qDeleteAll(items);
        items.clear();
    }
    RefillMenu(ppmCmd, items);
}

void TFmSelect::ListClicked() {
    if (!LView->CurrMouseOnHref()) return;
    QPoint cell;
    if (!LView->PtToCellPt(LView->HitTest(), cell)) return;
    const Ref<ICellSet> cells = LView->GetCellset();
    // Negative coordinates are no data cell and must not reach the cellset's lookups.
    if (!cells || cell.x() < 0 || cell.y() < 0) return;
    const uint32_t style = cells->Cellset_Get_CellStyle(cell.x(), cell.y());
    // The bit that is tested is also the key for the value asked for. This one goes first: a cell
    // with style 0x8200 opens its linked list and does not run the action under 0x200.
    if (style & 0x8000) {
        const Ref<IInterface> target = cells->Cellset_Get_RichValue(cell.x(), cell.y(), 0x8000).ToInterface();
        if (Supports<ICellSet>(target)) ToViewModel(target);
    } else if (style & 0x200) {
        const Ref<IActionEvent> action = Supports<IActionEvent>(cells->Cellset_Get_RichValue(cell.x(), cell.y(), 0x200).ToInterface());
        if (action) action->DoAction();
    }
}

// ---- quick search --------------------------------------------------------------------------

void TFmSelect::SearchWordChange(const QString& Text) {
    QElapsedTimer clock;
    clock.start();
    const Ref<ICellSet> cells = Supports<ICellSet>(Get_History()->Current());
    const Ref<IInterfaceList> elements = cells ? cells->Get_Elements() : Ref<IInterfaceList>();
    for (int i = 0; elements && i < elements->Count(); ++i) {
        const Ref<IFilterObject> filterable = Supports<IFilterObject>(elements->Get(i));
        // Rows that cannot be matched are skipped without a look at the clock.
        if (!filterable) continue;
        if (filterable->QueryMatchText(Text)) {
            // The element's index serves as the row number, so the view must show the elements in
            // the order Get_Elements returns them.
            const QModelIndex index = LView->model()->index(i, 0);
            LView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            LView->scrollTo(index);
            break;
        }
        // Tested after a failed match, so at least one filterable row is tried per change. When
        // time runs out or nothing matches, the earlier selection stays.
        if (clock.elapsed() > QuickSearchBudgetMs) break;
    }
    UpdateActions();
}

void TFmSelect::SearchWordKeyUp() {
    const QString text = ESearchWord->text();
    // A key that left the text as it was (an arrow, Shift) does not search again.
    if (FInFilterModel && text == FFilteredText) return;
    if (!text.isEmpty())
        AcFiltercurr->trigger();
    else if (FInFilterModel)
        LeaveFilter();
}

void TFmSelect::FilterCurrent() {
    // A filter reads while it reports progress, so the user may type on meanwhile: the newer
    // text stops the running filter, whose result is dropped, and is filtered after it.
    if (FFiltering) {
        // Both flags are needed: FStoped makes the running filter give up at its next query, and
        // FFilterAgain makes the outer call drop that result and go round once more.
        FFilterAgain = true;
        FStoped = true;
        return;
    }
    FFiltering = true;
    // Resets the flag on every way out, the early returns and exceptions included; left set, it
    // would turn later filters into mere stop requests.
    struct TLeave {
        bool& Flag;
        ~TLeave() { Flag = false; }
    } leave{FFiltering};
    do {
        // Example: while "ab" is being filtered the user types "c". The inner call sets the flags
        // and returns, the result for "ab" is dropped, and this pass clears the flag and reads
        // "abc".
        FFilterAgain = false;
        const QString text = ESearchWord->text();
        if (text.isEmpty()) {
            if (FInFilterModel) LeaveFilter();
            return;
        }
        // Taken from the mode's own history, not from Get_History, so each text filters the full
        // list and not the previous result.
        const Ref<IFilterAble> filter = Supports<IFilterAble>(Historys[FWindowModel]->Current());
        if (!filter) return;
        Ref<IInterfaceList> found;
        {
            // The block ends this task before ViewIList starts loading the result, which reports
            // through the same callback.
            TTaskScope task(FTaskCB.get(), u"快速搜索"_qs);
            filter->FilterByText(text, FTaskCB.get(), found);
        }
        // Stop pressed by the user sets FStoped alone, so a list the filter has handed back by
        // then is still shown.
        if (!FFilterAgain && found) {
            // Stored before the list is loaded: that load may process key releases, and
            // SearchWordKeyUp compares against this text.
            FFilteredText = text;
            ViewIList(found.get());
        }
    } while (FFilterAgain);
}

void TFmSelect::SelectRowWhenNone(int Row) {
    // An existing selection is kept, and the row count check leaves an empty list without one.
    if (!LView->selectionModel()->hasSelection() && Row < LView->model()->rowCount()) {
        const QModelIndex row = LView->model()->index(Row, 0);
        LView->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        LView->scrollTo(row);
    }
    UpdateActions();
}

// ---- events --------------------------------------------------------------------------------

bool TFmSelect::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ESearchWord) {
        if (Event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(Event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Down) {
                // Enter in the search box moves to the list and chooses nothing yet; a second
                // Enter, now in the list, does. Returning true keeps the key from the box and from
                // the dialog.
                SelectRowWhenNone(0);
                LView->setFocus();
                return true;
            }
        } else if (Event->type() == QEvent::KeyRelease) {
            // On release the box already holds the typed character, which it would not yet do on
            // the press.
            Guard([this] { SearchWordKeyUp(); });
        }
        return false;
    }
    if (Watched == LView->viewport() && Event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        // A double click below the last row has no valid index and is ignored.
        if (mouse->button() == Qt::LeftButton && LView->indexAt(mouse->position().toPoint()).isValid())
            Guard([this] { ListDoubleClick(); });
        return false;
    }
    // The list does not take the focus from the keyboard without a selected row: Enter would
    // choose nothing and the first arrow key would skip the row the focus frame stands on. A
    // mouse click selects its own row.
    if (Watched == LView && Event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(Event)->reason() != Qt::MouseFocusReason) {
        // Prefers the row the focus frame stands on and falls back to the first row when there is
        // no current one.
        SelectRowWhenNone(LView->currentIndex().isValid() ? LView->currentIndex().row() : 0);
        return false;
    }
    if (Watched == LView && Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        bool handled = false;
        Guard([&] {
            // Called for each key before it is interpreted, Enter and letters included, because
            // TFmMultiSelect has to see what comes between two Spaces.
            ListKeyDown(key);
            const QString text = key->text();
            // Shift is not in the mask, so capital letters start a search too, while shortcuts
            // such as Ctrl+A pass through.
            const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                ListEnter();
                handled = true;
            } else if (plain && text.size() == 1 && text[0].unicode() < 128 && text[0].isLetterOrNumber()) {
                // The focus moves on the press, so the release of the same key goes to the search
                // box and starts the filter there.
                ESearchWord->setFocus();
                ESearchWord->insert(text);
                handled = true;
            }
        });
        return handled;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TFmSelect::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    const QFont icon = QApplication::font("QMenu");
    Tbarmenu->setFont(icon);
    ESearchWord->setFont(icon);
    Tbarmenu->adjustSize();
    // The bar's height follows the toolbar in its new font and must be set before LayoutSearchBox,
    // which reads it.
    PlBar->setFixedHeight(Tbarmenu->sizeHint().height() + 2);
    LayoutSearchBox();
}

void TFmSelect::resizeEvent(QResizeEvent* Event) {
    QDialog::resizeEvent(Event);
    LayoutSearchBox();
}

void TFmSelect::LayoutSearchBox() {
    const int barHeight = PlBar->height();
    const int boxHeight = ESearchWord->sizeHint().height();
    Tbarmenu->setGeometry(0, 0, Tbarmenu->sizeHint().width(), barHeight);
    const int right = PlBar->width();
    // With a bar of 506 and a toolbar of 300 pixels, 198 are left, so the box is 198 wide and
    // starts at 302. A toolbar wider than the bar gives a negative number, which the next line
    // turns into a width of 0.
    const int width = std::min(210, right - Tbarmenu->x() - Tbarmenu->width() - 8);
    ESearchWord->setGeometry(right - width - 6, std::max(1, (barHeight - boxHeight - 2) / 2), std::max(0, width), boxHeight);
}

void TFmSelect::RepaintProgress() {
    QCoreApplication::postEvent(this, new QEvent(RepaintProgressEvent));
    // Handles the repaint at once and with it any waiting clicks and keys. This is what makes Stop
    // work during a read, and also why handlers can run inside one that has not finished.
    QCoreApplication::processEvents();
}

void TFmSelect::customEvent(QEvent* Event) {
    if (Event->type() != RepaintProgressEvent) return QDialog::customEvent(Event);
    // The same inset as in paintEvent, so the image fits the space it is drawn into.
    const QRect panel = SBarFoot->PanelRect(0).adjusted(2, 2, -2, -2);
    FTaskCB->Drawer.DrawToBitmap(panel.width(), panel.height(), TProgressDrawer::dfTaskName | TProgressDrawer::dfStepBar,
                                 SBarFoot->Progress);
    SBarFoot->update();
}

// ---- the program's selection ---------------------------------------------------------------

TSelectOpening PrepareSelection(IProgram* Prog, IInterface* Container, const QString& SearchText) {
    TSelectOpening opening;
    if (!Prog || !Container) return opening;
    opening.Folder = bool(Supports<IPathFolder>(Container));
    // Anything that is neither a folder nor a collection leaves before Valid is set, and the
    // callers answer with null.
    if (!opening.Folder && !Supports<ICollection>(Container)) return opening;
    opening.Valid = true;
    // The dialog does not exist yet, so these reads report to the program's progress window.
    const Ref<IProgressTaskCallback> callback = Prog->NewWindowProgressCallback();
    TTaskScope task(callback.get(), u"初始化"_qs);
    if (!SearchText.isEmpty())
        if (const Ref<IFilterAble> filter = Supports<IFilterAble>(Container)) {
            filter->FilterByText(SearchText, callback.get(), opening.Found);
            // The dialog is skipped for exactly one hit that is a selectable item, no collection,
            // and not disabled. Two hits, or a single disabled one, open the dialog with the hits
            // listed.
            if (opening.Found && opening.Found->Count() == 1) {
                const Ref<IInterface> only = opening.Found->Get(0);
                const Ref<IBaseElement> base = Supports<IBaseElement>(only);
                if (Supports<IPriorityListItem>(only) && !Supports<ICollection>(only) && base &&
                    base->GetStatus() != BeStatusDisabled) {
                    opening.Skip = true;
                    return opening;
                }
            }
        }
    if (Supports<ICellSet>(Container)) SynchronizeAble::Run(SynchronizationOf(Container).get(), callback.get());
    if (opening.Folder) {
        QSet<TGUID> seen;
        SynchronizeFolderTree(Container, callback.get(), seen);
    }
    return opening;
}

void OpenSelection(TFmSelect& Dialog, IProgram* Prog, IInterface* Container, const QString& SearchText,
                   const TSelectOpening& Opening) {
    // Comes first because the push below loads while the dialog is still hidden, and ViewCurrent
    // then takes its progress window from the program.
    Dialog.SetOwnerProgram(Ref<IProgram>(Prog));
    if (Opening.Folder) Dialog.Init_Navigator(Container, nullptr);
    // Set while the history is still empty, so the quick search this triggers finds no list to
    // walk.
    Dialog.ESearchWord->setText(SearchText);
    Dialog.Get_History()->Push(Ref<IInterface>(Container));
    // Follows the push because ViewIList takes its columns from the container as the current
    // element. Prior then leads from the hits to the whole container.
    if (Opening.Found && Opening.Found->Count() > 0) Dialog.ViewIList(Opening.Found.get());
}

Ref<IInterface> SelectElementByDialog(IProgram* Prog, IInterface* Container, const QString& SearchText) {
    const TSelectOpening opening = PrepareSelection(Prog, Container, SearchText);
    if (!opening.Valid) return {};
    if (opening.Skip) return opening.Found->Get(0);
    // The active window becomes the parent, which keeps the dialog in front of it.
    TFmSelect dialog(QApplication::activeWindow());
    dialog.acSingleSelect->trigger();
    OpenSelection(dialog, Prog, Container, SearchText, opening);
    if (UIService().ExecDialog(dialog) != QDialog::Accepted) return {};
    // Read after the dialog has closed but before it is destroyed; the view still holds its
    // current row.
    return dialog.CurrentSelect();
}

void RegisterSelectDialogs() {
    // Callers reach the dialogs through these slots, so this must run before the program first
    // asks for a selection.
    ProgramSlots().SelectElement = SelectElementByDialog;
    ProgramSlots().SelectElements = SelectElementsByDialog;
}

} // namespace kv
