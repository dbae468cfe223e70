// The preview control and the previewer.
#include "views/Velm.Viewer.PrintPreView.h"

#include "core/UIService.h"
#include "views/Velm.Printer.h"

#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QVBoxLayout>

namespace kv {

// The preview replays pages that were recorded beforehand. Loadpages stores the title and pages,
// then the preview widget raises paintRequested and the handler here plays them into its printer.
// TPrintPreViewer supplies the pages: it holds the element, joins the element's view links, and on
// ReLoadNavtive has LoadPreviewPages fetch fresh pages and pass them to the view.
TWMFView::TWMFView(QWidget* Parent) : QWidget(Parent), FPrinter(std::make_unique<QPrinter>(QPrinter::ScreenResolution)) {
    setObjectName(u"wmfvw1"_qs);
    // The preview never prints: its printer only carries the paper.
    FPrinter->setOutputFormat(QPrinter::PdfFormat);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FPreview = new QPrintPreviewWidget(FPrinter.get(), this);
    FPreview->setViewMode(QPrintPreviewWidget::SinglePageView);
    FPreview->setZoomMode(QPrintPreviewWidget::CustomZoom);
    FPreview->setZoomFactor(1.0);
    layout->addWidget(FPreview);
    setFocusProxy(FPreview);
    connect(FPreview, &QPrintPreviewWidget::paintRequested, this, Guarded([this](QPrinter* printer) {
                PrintMetafiles(*printer, FPrintTitle, FMetaFiles, 1, true);
            }));
}

TWMFView::~TWMFView() = default;

void TWMFView::Loadpages(const QString& PrintTitle, const TWmfPages& Pages) {
    FPrintTitle = PrintTitle;
    FMetaFiles = Pages;
    // updatePreview raises paintRequested, and the handler reads both fields, so they must be set
    // first. The return to page 1 comes last, once the new pages exist.
    FPreview->updatePreview();
    FPreview->setCurrentPage(1);
}

int TWMFView::TopLeftPageindex() const {
    return std::max(0, FPreview->currentPage() - 1);
}

void TWMFView::SetTopLeftPageindex(int Index) {
    // Indexes here count from 0 while the preview widget counts from 1; index 2 selects page 3,
    // and a negative index leaves the view alone.
    if (Index >= 0) FPreview->setCurrentPage(Index + 1);
}

int LoadPreviewPages(TWMFView* View, IPaperWMF* Paper, IViewWindow* Window) {
    TWmfPages pages;
    QString title;
    if (Paper) {
        const Ref<IProgressTaskCallback> callback = Window ? Window->Get_ProgressTaskCallback() : Ref<IProgressTaskCallback>();
        Paper->ToWMF(pages, callback.get());
        title = Paper->Get_PrintTitle();
    }
    if (View) View->Loadpages(title, pages);
    return int(pages.size());
}

TPrintPreViewer::~TPrintPreViewer() {
    SetNativeElement(nullptr);
}

void TPrintPreViewer::SetNativeElement(IInterface* Element) {
    // Returning early for the same element keeps this viewer from being linked twice. Otherwise
    // the old element is left before its reference is replaced, and null only leaves.
    if (Element == FNativeElement.get()) return;
    if (const Ref<IUISilk> silk = Supports<IUISilk>(FNativeElement)) silk->DisConnectView(this);
    FNativeElement = Ref<IInterface>(Element);
    if (const Ref<IUISilk> silk = Supports<IUISilk>(FNativeElement)) silk->ConnectView(this);
}

void TPrintPreViewer::ReLoadNavtive() {
    const Ref<IPaperWMF> paper = Supports<IPaperWMF>(FNativeElement);
    const int count = paper && WMFView ? LoadPreviewPages(WMFView, paper.get(), ViewWindow) : 0;
    if (ViewWindow) ViewWindow->ShowStatusText(QStringLiteral("共计%1页").arg(count));
}

} // namespace kv
