// The print path and the printer service.
#include "views/Velm.Printer.h"

#include "core/Exception.h"
#include "core/UIService.h"
#include "core/uCommFunc.h"
#include "views/Velm.WmfDrawer.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPicture>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace kv {

// Turns recorded pages into a print job and supplies the printer and dialogs around it. HasPrinter
// and NewPrinter ask the replaceable service first and fall back to Qt; NewPrinterAtOnce and
// ExecPrintDialog switch to PDF output when no printer is installed. PrintMetafiles does the
// printing: it sets paper and resolution, begins the job, then plays each page scaled to its
// paper. PrintPaperWMF feeds it the pages of an object, while ChosenPages cuts a page list down to
// what the dialog chose.
TPrinterService& PrinterService() {
    static TPrinterService service;
    return service;
}

bool HasPrinter() {
    if (const auto& has = PrinterService().HasPrinter) return has();
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

std::unique_ptr<QPrinter> NewPrinter() {
    if (const auto& make = PrinterService().NewPrinter) return make();
    return std::make_unique<QPrinter>(QPrinter::HighResolution);
}

namespace {

// The PDF file proposed for a title: the title, its characters that no file name takes
// replaced, in the documents folder.
QString ProposedPdfFile(const QString& Title) {
    QString name = Title.trimmed();
    // A title "a/b:c" becomes "a_b_c"; control characters below 0x20 turn into underscores as
    // well.
    for (QChar& c : name)
        if (c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c)) c = u'_';
    // A title of blanks alone is empty after trimming and would leave a file name of nothing but
    // the extension.
    if (name.isEmpty()) name = u"打印"_qs;
    return QDir(GetDocumentsPath()).filePath(name + u".pdf"_qs);
}

} // namespace

std::unique_ptr<QPrinter> NewPrinterAtOnce(const QString& Title) {
    std::unique_ptr<QPrinter> printer = NewPrinter();
    if (HasPrinter()) return printer;
    QFileDialog dialog(QApplication::activeWindow(), u"打印到PDF文件"_qs);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(u"PDF文件 (*.pdf)"_qs);
    dialog.setDefaultSuffix(u"pdf"_qs);
    const QString proposed = ProposedPdfFile(Title);
    dialog.setDirectory(QFileInfo(proposed).absolutePath());
    dialog.selectFile(QFileInfo(proposed).fileName());
    // Returning null also drops the printer made above, so the caller must test the result before
    // printing.
    if (UIService().ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return nullptr;
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(dialog.selectedFiles().first());
    return printer;
}

void SetPrinterPaper(QPrinter& Printer, int Width001MM, int Height001MM, TPrinterOrientation Orientation) {
    // Hundredths of a millimetre become millimetres: 21000 x 29700 gives 210 x 297.
    const QSizeF size(Width001MM / 100.0, Height001MM / 100.0);
    // A size of the paper table becomes that standard paper, any other one a paper of its own.
    const QPageSize paper = PaperCodeBySize(Width001MM, Height001MM) != 256
                                ? QPageSize(size, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch)
                                : QPageSize(size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    // Full page puts the painter's origin at the paper's corner instead of inside the margins, as
    // pages are stretched over the whole sheet.
    Printer.setFullPage(true);
    Printer.setPageSize(paper);
    Printer.setPageOrientation(Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void PrintMetafiles(QPrinter& Printer, const QString& Title, const TWmfPages& Pages, int Copies, bool Collate) {
    if (Pages.isEmpty()) return;
    Copies = std::max(1, Copies);
    Printer.setDocName(Title);
    // The loops below play each copy themselves; a copy count left on the printer would multiply
    // them.
    Printer.setCopyCount(1);
    SetPrinterPaper(Printer, Pages.first().MMWidth, Pages.first().MMHeight, poPortrait);
    // Pages replay at their own resolution; other resolutions would scale their fonts twice.
    Printer.setResolution(Pages.first().Dpi);
    QPainter canvas;
    // Paper and resolution are set before this call, because Qt refuses a new resolution once the
    // printer is active.
    if (!canvas.begin(&Printer)) throw Exception(u"打印机不能开始打印: "_qs + Title);
    // A PDF file changes its paper between pages; a printer keeps the first page's.
    const bool ownPaper = Printer.outputFormat() == QPrinter::PdfFormat;
    // The paper size last set, so that the paper is changed only when a page differs from the one
    // before it.
    QSize paperOf(Pages.first().MMWidth, Pages.first().MMHeight);
    bool first = true;
    auto play = [&](const TWmfPage& page) {
        // begin has already opened the first sheet. For later pages the paper is set before
        // newPage, since it takes effect with the sheet that newPage starts.
        if (!first) {
            if (ownPaper && paperOf != QSize(page.MMWidth, page.MMHeight)) {
                paperOf = QSize(page.MMWidth, page.MMHeight);
                SetPrinterPaper(Printer, page.MMWidth, page.MMHeight, poPortrait);
            }
            Printer.newPage();
        }
        first = false;
        const QRect paper = Printer.pageLayout().fullRectPixels(Printer.resolution());
        // Width and height are scaled separately: a picture 2480 wide on paper 4960 pixels wide is
        // drawn at factor 2 across.
        const QRect picture = page.Picture->boundingRect();
        // Without save and restore the scale of one page would multiply into the next.
        canvas.save();
        // An empty picture would divide by zero, so it is played unscaled.
        if (picture.width() > 0 && picture.height() > 0)
            canvas.scale(double(paper.width()) / picture.width(), double(paper.height()) / picture.height());
        PlayPage(canvas, page);
        canvas.restore();
    };
    try {
        if (Collate) {
            for (int copy = 0; copy < Copies; ++copy)
                for (const TWmfPage& page : Pages) play(page);
        } else {
            for (const TWmfPage& page : Pages)
                for (int copy = 0; copy < Copies; ++copy) play(page);
        }
    } catch (...) {
        canvas.end();
        throw;
    }
    canvas.end();
}

void PrintPaperWMF(QPrinter& Printer, IPaperWMF* Paper, IProgressTaskCallback* Callback) {
    if (!Paper) return;
    TWmfPages pages;
    Paper->ToWMF(pages, Callback);
    // An object that gave no pages needs no test here: PrintMetafiles returns before it touches
    // the printer.
    PrintMetafiles(Printer, Paper->Get_PrintTitle(), pages, 1, true);
}

bool ExecPrintDialog(QPrinter& Printer, int MaxPage, bool OfferSelection, TPrintChoice& Choice) {
    if (!HasPrinter()) {
        Printer.setOutputFormat(QPrinter::PdfFormat);
        if (Printer.outputFileName().isEmpty()) Printer.setOutputFileName(ProposedPdfFile(Printer.docName()));
    }
    QPrintDialog dialog(&Printer);
    // With MaxPage 0 the dialog still gets the valid range 1 to 1.
    dialog.setMinMax(1, std::max(1, MaxPage));
    dialog.setFromTo(1, std::max(1, MaxPage));
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, MaxPage >= 2);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, OfferSelection);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    // Cancelling leaves Choice as the caller passed it.
    if (UIService().ExecDialog(dialog) != QDialog::Accepted) return false;
    switch (dialog.printRange()) {
    case QAbstractPrintDialog::Selection:
        Choice.Range = TPrintChoice::Selection;
        break;
    case QAbstractPrintDialog::PageRange:
        Choice.Range = TPrintChoice::Pages;
        break;
    default:
        Choice.Range = TPrintChoice::All;
    }
    // Both numbers are stored for every kind of range, but ChosenPages reads them only for Pages.
    Choice.FromPage = dialog.fromPage();
    Choice.ToPage = dialog.toPage();
    return true;
}

TWmfPages ChosenPages(const TWmfPages& Pages, const TPrintChoice& Choice) {
    if (Choice.Range != TPrintChoice::Pages) return Pages;
    TWmfPages chosen;
    // Page numbers count from 1 and the list from 0: 2 to 5 out of three pages gives indexes 1 and
    // 2. A From above To gives an empty list.
    for (int number = Choice.FromPage; number <= Choice.ToPage; ++number)
        if (number >= 1 && number <= Pages.size()) chosen << Pages[number - 1];
    return chosen;
}

} // namespace kv
