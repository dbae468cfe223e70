// The one print path: pages (TWmfPage) played on a printer, one job per call, collated or
// not, on the paper of the first page; the printer comes from one replaceable service, so
// every path also prints to a PDF file. The print dialog runs through the user-interface
// service. Nothing here draws a page; the page drawer does.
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

// The warning of every print path without a printer: "尚未安装打印机,操作取消。".
void WarnNoPrinter();

// The printer's paper: the page frame (0.01 mm) as a standard paper when it matches the
// paper table, else a user-defined paper of exactly that size; portrait or landscape.
void SetPrinterPaper(QPrinter& Printer, int Width001MM, int Height001MM, TPrinterOrientation Orientation);

// One job titled Title: Copies copies of the pages, collated (1 2 3 1 2 3) or not
// (1 1 2 2 3 3), each page stretched over the whole paper. Nothing for no pages; the job is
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
// the selection when asked for); false when cancelled.
bool ExecPrintDialog(QPrinter& Printer, int MaxPage, bool OfferSelection, TPrintChoice& Choice);

// The pages the choice names: all of them, or From..To counted from 1 (numbers outside the
// pages skipped).
TWmfPages ChosenPages(const TWmfPages& Pages, const TPrintChoice& Choice);

} // namespace kv
