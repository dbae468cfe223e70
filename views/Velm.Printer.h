// The one print path: pages (TWmfPage) played on a printer, one job per call, collated or
// not, each page on its own paper; the printer comes from one replaceable service. Where no
// printer is installed a PDF file is the printer: the print dialog offers it under a proposed
// name, and printing at once asks for the file's name. The print and file dialogs run
// through the user-interface service. Nothing here draws a page; the page drawer does.
#pragma once

#include "core/uUIdef.h"

#include <QString>

#include <functional>
#include <memory>

class QPrinter;

namespace kv {

// The printers of the program. Empty members use the system's: its printer list and its
// default printer. Tests put a PDF printer here.
struct TPrinterService {
    std::function<bool()> HasPrinter;
    std::function<std::unique_ptr<QPrinter>()> NewPrinter;
};
TPrinterService& PrinterService();

bool HasPrinter();
std::unique_ptr<QPrinter> NewPrinter();

// The printer of a job printed at once, without the print dialog: a new printer; where none
// is installed, a PDF file whose name the user gives in a file dialog that proposes Title in
// the documents folder. Null when the user cancels.
std::unique_ptr<QPrinter> NewPrinterAtOnce(const QString& Title);

// The printer's paper: the page frame (0.01 mm) as a standard paper when it matches the
// paper table, else a user-defined paper of exactly that size; portrait or landscape.
void SetPrinterPaper(QPrinter& Printer, int Width001MM, int Height001MM, TPrinterOrientation Orientation);

// One job titled Title: Copies copies of the pages, collated (1 2 3 1 2 3) or not
// (1 1 2 2 3 3), each page stretched over the whole paper. A PDF file takes each page on its
// own paper; a printer keeps the paper of the first page. Nothing for no pages; the job is
// ended also when drawing fails, and the failure passes on.
void PrintMetafiles(QPrinter& Printer, const QString& Title, const TWmfPages& Pages, int Copies, bool Collate);
// The object's pages under its title, collated, one copy; nothing when it has none.
void PrintPaperWMF(QPrinter& Printer, IPaperWMF* Paper, IProgressTaskCallback* Callback);

// What the print dialog chose.
struct TPrintChoice {
    enum TRange { All, Selection, Pages } Range = All;
    int FromPage = 1;
    int ToPage = 1;
};
// The print dialog on the printer for pages 1..MaxPage (a page range offered from 2 pages,
// the selection when asked for); false when cancelled. Where no printer is installed the
// dialog shows its PDF file output, named after the printer's document name in the
// documents folder unless the printer names a file already.
bool ExecPrintDialog(QPrinter& Printer, int MaxPage, bool OfferSelection, TPrintChoice& Choice);

// The pages the choice names: all of them, or From..To counted from 1 (numbers outside the
// pages skipped).
TWmfPages ChosenPages(const TWmfPages& Pages, const TPrintChoice& Choice);

} // namespace kv
