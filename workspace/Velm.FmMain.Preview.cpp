// The main window's print commands and preview page.
#include "workspace/Velm.FmMain.Preview.h"

#include "core/UIService.h"
#include "core/Velm.Prog.h"
#include "core/velm.ProgressWorker.h"
#include "views/Velm.PrintLayer.Frm.h"
#include "views/Velm.Printer.h"
#include "views/Velm.ViewPage.def.h"
#include "views/Velm.Viewer.PrintPreView.h"
#include "workspace/Velm.FmMain.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPrinter>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace kv {

namespace {

// Hands every context-menu request inside a widget to a handler.
class TContextMenuFilter : public QObject {
public:
    TContextMenuFilter(QObject* Parent, std::function<void(const QPoint&)> Handler)
        : QObject(Parent), FHandler(std::move(Handler)) {}

protected:
    // A context-menu request is answered here and goes no further: returning true keeps the
    // watched widget from handling it and Qt from offering it to the widget's parents. The
    // position is read as a global one because the filter sits on the view and on its children,
    // whose local coordinates differ.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ContextMenu) return QObject::eventFilter(watched, event);
        const QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
        Guard([&] { FHandler(at); });
        return true;
    }

private:
    std::function<void(const QPoint&)> FHandler;
};

QString ElementCaption(IInterface* Element) {
    const Ref<IElement> element = Supports<IElement>(Element);
    return element ? element->Caption() : QString();
}

} // namespace

TFmMainPreview::TFmMainPreview(TFmMain* AWindow, QStackedWidget* ANbGlob)
    : QWidget(ANbGlob), Window(AWindow), NbGlob(ANbGlob) {
    setObjectName(u"PreviewPage"_qs);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    bar->setObjectName(u"TbPreview"_qs);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto action = [this, bar](const QString& Name, const QString& Caption, std::function<void()> Run) {
        auto* a = new QAction(Caption, this);
        a->setObjectName(Name);
        connect(a, &QAction::triggered, this, Guarded([Run = std::move(Run)] { Run(); }));
        bar->addAction(a);
        return a;
    };
    AcPreviewprint = action(u"AcPreviewprint"_qs, u"打印..."_qs, [this] { PreviewPrint(); });
    // Made by hand and not by the helper above because it is checkable and answers toggled, which
    // carries the new state and also fires when code changes the check.
    AcViewByDesignPrintLayer = new QAction(u"版面布局"_qs, this);
    AcViewByDesignPrintLayer->setObjectName(u"AcViewByDesignPrintLayer"_qs);
    AcViewByDesignPrintLayer->setCheckable(true);
    connect(AcViewByDesignPrintLayer, &QAction::toggled, this, Guarded([this](bool on) { ShowPrintLayerPanel(on); }));
    bar->addAction(AcViewByDesignPrintLayer);
    actAcPageSetUpOnPreView = action(u"actAcPageSetUpOnPreView"_qs, u"页面设置"_qs, [this] { PageSetupOnPreview(); });
    bar->addSeparator();
    acClosePreview = action(u"acClosePreview"_qs, u"关闭(&C)"_qs, [this] { ClosePreview(); });
    layout->addWidget(bar);

    SpLayer = new QSplitter(Qt::Horizontal, this);
    SpLayer->setObjectName(u"SpLayer"_qs);
    plWMFOption = new QWidget(SpLayer);
    plWMFOption->setObjectName(u"plWMFOption"_qs);
    auto* optionLayout = new QVBoxLayout(plWMFOption);
    optionLayout->setContentsMargins(0, 0, 0, 0);
    FrmPrintLayer1 = new TFrmPrintLayer(plWMFOption);
    optionLayout->addWidget(FrmPrintLayer1);
    wmfvw1 = new TWMFView(SpLayer);
    // The order of these two adds fixes the indexes used elsewhere: the option panel is 0, whose
    // size ShowPrintLayerPanel reads, and the view is 1, which takes the stretch.
    SpLayer->addWidget(plWMFOption);
    SpLayer->addWidget(wmfvw1);
    SpLayer->setStretchFactor(1, 1);
    SpLayer->setSizes({200, 600});
    plWMFOption->hide();
    layout->addWidget(SpLayer, 1);

    PpmContext = new QMenu(this);
    PpmContext->setObjectName(u"PpmContext"_qs);
    auto* filter = new TContextMenuFilter(this, [this](const QPoint& at) { ContextPopup(at); });
    wmfvw1->installEventFilter(filter);
    // Qt shows a filter only the events sent to the very object it is installed on, so the view's
    // children need it as well as the view.
    for (QWidget* child : wmfvw1->findChildren<QWidget*>()) child->installEventFilter(filter);
}

TFmMainPreview::~TFmMainPreview() {
    // The body runs before the child widgets are deleted, so wmfvw1, which the previewer was made
    // with, still exists while the element is let go.
    if (FPreviewView) FPreviewView->SetNativeElement(nullptr);
}

Ref<IInterface> TFmMainPreview::CurrentElement() const {
    const Ref<IRoute> route = Window->Get_Route();
    return route ? route->Current() : Ref<IInterface>();
}

Ref<IInterface> TFmMainPreview::ActivePage() const {
    return Ref<IInterface>(Window->Get_ActiveViewPage().get());
}

// Does nothing, and tells nobody, when there is no active page, when the page takes no commands or
// when it has this one disabled. It is the last resort of the print commands.
void TFmMainPreview::SendPageCmd(const TGUID& Cmd) {
    const Ref<ICmdTarget> target = Supports<ICmdTarget>(ActivePage());
    if (target && target->QueryCmdEnabled(Cmd)) target->ExecuteCmd(Cmd);
}

bool TFmMainPreview::Previewing() const {
    return NbGlob->currentWidget() == this;
}

// The element on the route comes before the page, and the page's own paper before its print
// command. A null printer ends the call with nothing printed.
void TFmMainPreview::Print() {
    Ref<IPaperWMF> paper = Supports<IPaperWMF>(CurrentElement());
    if (!paper) paper = Supports<IPaperWMF>(ActivePage());
    if (!paper) return SendPageCmd(CmdPrint);
    const std::unique_ptr<QPrinter> printer = NewPrinterAtOnce(paper->Get_PrintTitle());
    if (printer) PrintPaperWMF(*printer, paper.get(), Window);
}

// Shared by both sources of a preview. The window title set here stays until ClosePreview builds
// the normal one again; a paper of 3 pages puts "共计3页" in status panel 0.
void TFmMainPreview::LoadPages(IPaperWMF* Paper) {
    const int count = LoadPreviewPages(wmfvw1, Paper, Window);
    Window->setWindowTitle(QStringLiteral("%1(预览)").arg(wmfvw1->PrintTitle()));
    Window->ShowStatusText(QStringLiteral("共计%1页").arg(count));
}

void TFmMainPreview::PrintPreview() {
    const Ref<IInterface> current = CurrentElement();
    Ref<IPaperWMF> paper = Supports<IPaperWMF>(current);
    // The previewer is made at the first preview and kept. Its element is replaced each time: the
    // current one when that prints, null when the active page supplies the pages.
    if (!FPreviewView) FPreviewView = MakeRef<TPrintPreViewer>(wmfvw1, Window);
    if (paper) {
        FPreviewView->SetNativeElement(current.get());
    } else {
        FPreviewView->SetNativeElement(nullptr);
        paper = Supports<IPaperWMF>(ActivePage());
        if (!paper) return SendPageCmd(CmdPrintPreview);
    }
    LoadPages(paper.get());
    // Layers are asked of the current element alone. A page's own paper therefore leaves the
    // layout command disabled and the panel hidden, even while the command is still checked.
    const bool layered = bool(Supports<IPaperWMF2>(current));
    AcViewByDesignPrintLayer->setEnabled(layered);
    ShowPrintLayerPanel(layered && AcViewByDesignPrintLayer->isChecked());
    // The switch comes after the load, so a load that raises leaves the notebook on the page it
    // showed.
    NbGlob->setCurrentWidget(this);
    wmfvw1->setFocus();
}

void TFmMainPreview::PageSetup() {
    Ref<IPaperWMF> paper = Supports<IPaperWMF>(CurrentElement());
    if (!paper) paper = Supports<IPaperWMF>(ActivePage());
    if (!paper) return SendPageCmd(CmdPageSetup);
    paper->PageSetup();
}

void TFmMainPreview::PageSetupOnPreview() {
    if (const Ref<IPaperWMF> paper = Supports<IPaperWMF>(CurrentElement())) {
        paper->PageSetup(); // a confirmed set-up reaches the preview through the previewer
        return;
    }
    // With a page's own pages the previewer holds no element that could pass on a changed set-up,
    // so the pages are drawn again and loaded here. A result other than 0 from the set-up leaves
    // the preview as it is.
    const Ref<IPaperWMF> page = Supports<IPaperWMF>(ActivePage());
    if (!page) return SendPageCmd(CmdPageSetup);
    if (page->PageSetup() != 0) return;
    TWmfPages pages;
    page->ToWMF(pages, Window);
    wmfvw1->Loadpages(QString(), pages);
}

void TFmMainPreview::PreviewPrint() {
    // What is printed is the set of pages the preview holds, cut down to the dialog's choice; the
    // element is not asked to draw them again.
    const TWmfPages& pages = wmfvw1->Pages();
    const std::unique_ptr<QPrinter> printer = NewPrinter();
    printer->setDocName(wmfvw1->PrintTitle());
    TPrintChoice choice;
    if (!ExecPrintDialog(*printer, int(pages.size()), false, choice)) return;
    const int copies = printer->copyCount();
    const bool collate = printer->collateCopies();
    PrintMetafiles(*printer, wmfvw1->PrintTitle(), ChosenPages(pages, choice), copies, collate);
}

// Asking for the panel is not enough to get it: without a layered paper or without a layer context
// it is hidden, and the frame is given a null context so that it lets go of the former one.
void TFmMainPreview::ShowPrintLayerPanel(bool Show) {
    const Ref<IPaperWMF2> paper = Supports<IPaperWMF2>(CurrentElement());
    const Ref<ISynContext> context = Show && paper ? paper->Get_LayerContext() : Ref<ISynContext>();
    FrmPrintLayer1->SetSynContext(context);
    plWMFOption->setVisible(bool(context));
    // Widens a panel narrower than its contents: with a hint of 260 in a splitter 900 wide the
    // sizes become 260 and 640. The lower bound of 0 serves a splitter narrower than the hint.
    if (context && SpLayer->sizes().value(0) < plWMFOption->sizeHint().width())
        SpLayer->setSizes({plWMFOption->sizeHint().width(), std::max(0, SpLayer->width() - plWMFOption->sizeHint().width())});
}

void TFmMainPreview::ClosePreview() {
    Window->Stop();
    NbGlob->setCurrentIndex(0);
    if (FPreviewView) FPreviewView->SetNativeElement(nullptr);
    FrmPrintLayer1->SetSynContext({});
    const Ref<IInterface> current = CurrentElement();
    const Ref<ISqlAccountBookElement> book = Window->ActiveBook();
    // LoadPages replaced the window title, so it is rebuilt from the element and the company, or
    // the book where there is no company. This needs the book, which is why Disconnect closes the
    // preview before it ends the session.
    if (Supports<IViewElement>(current) && book) {
        const Ref<IElement> company = book->Get_MyCompany();
        Window->setWindowTitle(QStringLiteral("%1 - %2").arg(ElementCaption(current.get()),
                                                             company ? company->Caption() : book->Caption()));
    }
}

void TFmMainPreview::ContextPopup(const QPoint& GlobalPos) {
    PpmContext->clear();
    const Ref<IContextMenuAble> able = Supports<IContextMenuAble>(CurrentElement());
    if (!able) return;
    QList<QAction*> items;
    if (able->InitContextMenu(items, IPaperWMF::InterfaceIID) != S_OK || items.isEmpty()) {
        for (QAction* item : items)
            if (!item->parent()) delete item; // made for this menu and never shown
        return;
    }
    for (QAction* item : items) {
        // An item without a parent was made for this menu. Giving it the menu as parent lets the
        // clear at the next opening delete it; an item with a parent stays its owner's.
        if (!item->parent()) item->setParent(PpmContext);
        PpmContext->addAction(item);
    }
    UIService().PopupMenu(*PpmContext, GlobalPos);
}

namespace {

Ref<IViewPage2> RowsPage(TFmMain* Window) {
    return Supports<IViewPage2>(Ref<IInterface>(Window->Get_ActiveViewPage().get()));
}

} // namespace

bool TFmMainPreview::BatchPrintEnabled() const {
    const Ref<IViewPage2> page = RowsPage(Window);
    const Ref<IInterfaceList> selected = page ? page->Get_SelectedRangeList() : Ref<IInterfaceList>();
    for (int i = 0; selected && i < selected->Count(); ++i)
        if (Supports<IPaperWMF>(selected->Get(i))) return true;
    return false;
}

// Returns 1 whenever nothing is printed for want of a selection, a confirmed dialog or chosen
// rows; otherwise the result of the progress loop.
int TFmMainPreview::BatchPrint() {
    const Ref<IViewPage2> page = RowsPage(Window);
    const Ref<IInterfaceList> selected = page ? page->Get_SelectedRangeList() : Ref<IInterfaceList>();
    if (!selected || selected->Count() == 0) return 1;
    const Ref<IInterfaceList> rows = page->Get_Rows();
    const int rowCount = rows ? rows->Count() : 0;
    const std::unique_ptr<QPrinter> printer = NewPrinter();
    printer->setDocName(u"批量打印"_qs);
    TPrintChoice choice;
    if (!ExecPrintDialog(*printer, rowCount, true, choice)) return 1;
    QList<Ref<IInterface>> chosen;
    if (choice.Range == TPrintChoice::Selection) {
        for (int i = 0; i < selected->Count(); ++i) chosen << selected->Get(i);
    } else {
        // The dialog counts rows from 1 and the list from 0. Pages 3 to 10 of 7 rows give the
        // numbers 3 to 7, read at 2 to 6; a first page of 0 is raised to 1.
        const int from = choice.Range == TPrintChoice::Pages ? std::max(choice.FromPage, 1) : 1;
        const int to = choice.Range == TPrintChoice::Pages ? choice.ToPage : rowCount;
        for (int number = from; number <= to && number <= rowCount; ++number) chosen << rows->Get(number - 1);
    }
    if (chosen.isEmpty()) return 1;
    IProgram* program = GetProgram();
    TProgressWorker worker;
    worker.TaskName = u"批量"_qs;
    worker.RuningTxt = u"打印中"_qs;
    worker.pTaskCB = program ? program->NewWindowProgressCallback() : Ref<IProgressTaskCallback>(Window);
    // A printer takes one job a row; a PDF file takes every row's pages, in order.
    const bool oneFile = printer->outputFormat() == QPrinter::PdfFormat;
    TWmfPages pages;
    const int result = worker.ForLoop(0, int(chosen.size()) - 1, [&](int i) {
        const Ref<IPaperWMF> paper = Supports<IPaperWMF>(chosen[i]);
        if (!paper) return; // rows that do not print are left out
        if (oneFile) {
            TWmfPages own;
            paper->ToWMF(own, nullptr);
            pages << own;
            return;
        }
        const std::unique_ptr<QPrinter> job = NewPrinter();
        job->setPrinterName(printer->printerName());
        PrintPaperWMF(*job, paper.get(), nullptr);
    });
    // The PDF is written once, after the loop, and only if the loop ended with S_OK; one that
    // ended otherwise leaves no partial file from here.
    if (oneFile && result == S_OK) PrintMetafiles(*printer, printer->docName(), pages, 1, true);
    return result;
}

} // namespace kv
