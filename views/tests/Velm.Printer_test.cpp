// The print path into PDF files: page order of collated and uncollated copies, the paper of
// landscape pages, chosen page ranges, the print dialog through the scripted user, and a
// machine without a printer, where a PDF file is the printer.
#include "views/Velm.Printer.h"

#include "core/UIService.h"
#include "core/uCommFunc.h"
#include "core/tests/TestApp.h"
#include "views/Velm.WmfDrawer.h"
#include "views/tests/TestPrinter.h"

#include <QDir>
#include <QPainter>
#include <QPrintDialog>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Pages of the paper, each with its number as its only text.
TWmfPages NumberedPages(int Count, int WidthMM = 210, int HeightMM = 297) {
    TWmfPages pages;
    // Counting starts at 1, so the texts read back from a PDF match the page numbers of the print
    // dialog.
    for (int i = 1; i <= Count; ++i) {
        TWmfDrawer drawer;
        drawer.BeginPage(WidthMM, HeightMM);
        // The band spans the whole page width, so the number is centred on paper of any width.
        drawer.DrawCenterText(QRect(0, 100, drawer.PageWidth(), 60), QStringLiteral("第%1页").arg(i));
        pages << drawer.EndPage();
    }
    return pages;
}

TEST(PrintMetafiles, CopiesCollatedOrPageByPage) {
    TestApp();
    TPdfPrinterScope pdf;
    const TWmfPages pages = NumberedPages(3);
    const struct {
        const char* name;
        bool collate;
        QStringList order;
    } rows[] = {
        {"collated", true, {u"第1页"_qs, u"第2页"_qs, u"第3页"_qs, u"第1页"_qs, u"第2页"_qs, u"第3页"_qs}},
        {"uncollated", false, {u"第1页"_qs, u"第1页"_qs, u"第2页"_qs, u"第2页"_qs, u"第3页"_qs, u"第3页"_qs}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row takes a new printer, and pdf.Jobs then serves as the number of the job just
        // printed.
        const std::unique_ptr<QPrinter> printer = NewPrinter();
        PrintMetafiles(*printer, u"测试"_qs, pages, 2, row.collate);
        // Two copies of three pages must reach the file as six real pages, in the order of the
        // row; a copy count merely noted on the printer would leave three.
        EXPECT_EQ(pdf.PageTexts(pdf.Jobs), row.order);
        EXPECT_EQ(pdf.Info(pdf.Jobs, u"Title"_qs), u"测试"_qs);
    }
}

TEST(PrintMetafiles, PagesKeepTheirPaperAndOrientation) {
    TestApp();
    TPdfPrinterScope pdf;
    const struct {
        const char* name;
        int width, height;
        // PDF sizes are in points, 72 to the inch of 25.4 mm: 210 mm gives 595.3 and 297 mm gives
        // 841.9, rounded to 595 and 842. In the same way 100 x 150 mm becomes 283 x 425.
        QSize points;
    } rows[] = {
        {"A4", 210, 297, QSize(595, 842)},
        {"landscape A4", 297, 210, QSize(842, 595)},
        {"a paper of its own", 100, 150, QSize(283, 425)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<QPrinter> printer = NewPrinter();
        PrintMetafiles(*printer, u"纸"_qs, NumberedPages(1, row.width, row.height), 1, true);
        EXPECT_EQ(pdf.PageSize(pdf.Jobs), row.points);
        EXPECT_EQ(pdf.PageTexts(pdf.Jobs), QStringList{u"第1页"_qs}) << "the text stays where it was drawn";
    }
}

TEST(PrintMetafiles, NoPagesNoJob) {
    TestApp();
    TPdfPrinterScope pdf;
    const std::unique_ptr<QPrinter> printer = NewPrinter();
    PrintMetafiles(*printer, u"空"_qs, {}, 1, true);
    // Even a PDF without contents would be a file on disk, so the check is that no file exists at
    // all.
    EXPECT_FALSE(QFileInfo::exists(pdf.File(1)));
}

TEST(ExecPrintDialog, ARangeOfPagesPrintsThoseThatExist) {
    TestApp();
    TPdfPrinterScope pdf;
    TScriptedUIService ui;
    ui.AnswerDialog([](QDialog& d) {
        // The cast to a reference throws if another kind of dialog opens, so a wrong dialog cannot
        // pass unnoticed.
        auto& dialog = dynamic_cast<QPrintDialog&>(d);
        EXPECT_TRUE(dialog.testOption(QAbstractPrintDialog::PrintPageRange)) << "offered from two pages";
        dialog.setPrintRange(QAbstractPrintDialog::PageRange);
        // The range runs past the end on purpose: of pages 2 to 5 in a job of three, 2 and 3 are
        // printed.
        dialog.setFromTo(2, 5);
        dialog.done(QDialog::Accepted);
    });
    const TWmfPages pages = NumberedPages(3);
    const std::unique_ptr<QPrinter> printer = NewPrinter();
    TPrintChoice choice;
    ASSERT_TRUE(ExecPrintDialog(*printer, int(pages.size()), false, choice));
    // ChosenPages cuts the list down to the range first; PrintMetafiles then prints whatever list
    // it is given.
    PrintMetafiles(*printer, u"范围"_qs, ChosenPages(pages, choice), 1, true);
    EXPECT_EQ(pdf.PageTexts(1), (QStringList{u"第2页"_qs, u"第3页"_qs}));

    // This answer leaves the dialog without accepting it, which ExecPrintDialog must report as
    // false.
    ui.AnswerDialog([](QDialog& d) {
        EXPECT_FALSE(dynamic_cast<QPrintDialog&>(d).testOption(QAbstractPrintDialog::PrintPageRange)) << "one page";
    });
    EXPECT_FALSE(ExecPrintDialog(*printer, 1, false, choice)) << "closed without OK";
}

// Without a printer the print dialog offers its PDF file output under the document's name
// in the documents folder; the name the user types holds the pages.
TEST(NoPrinter, ThePrintDialogWritesThePdfFileTheUserNames) {
    TestApp();
    TPdfPrinterScope pdf;
    pdf.Installed = false;
    // A plain QPrinter takes the place of the scope's own, so that the output file is the one set
    // through the dialog.
    PrinterService().NewPrinter = [] { return std::make_unique<QPrinter>(QPrinter::HighResolution); };
    TScriptedUIService ui;
    const QString file = pdf.Dir.filePath(u"instore.pdf"_qs);
    QString proposed;
    // The answer hands back the name the dialog offered and puts the test's own file in its place.
    ui.AnswerDialog([&](QDialog& d) { proposed = PrintToPdfFile(d, file); });
    const TWmfPages pages = NumberedPages(2);
    const std::unique_ptr<QPrinter> printer = NewPrinter();
    // The document name has to be set before the dialog opens, since the proposal is made from it.
    // Its "/" would separate folders in a path, so the proposed name carries "_" there.
    printer->setDocName(u"入库单 2026/03"_qs);
    TPrintChoice choice;
    ASSERT_TRUE(ExecPrintDialog(*printer, int(pages.size()), false, choice));
    EXPECT_EQ(proposed, QDir(GetDocumentsPath()).filePath(u"入库单 2026_03.pdf"_qs));
    EXPECT_EQ(printer->outputFileName(), file);
    PrintMetafiles(*printer, u"入库单"_qs, ChosenPages(pages, choice), 1, true);
    // The file is read by its path, because it lies under the user's name and not under a job
    // number.
    EXPECT_EQ(TPdfPrinterScope::PageTextsOf(file), (QStringList{u"第1页"_qs, u"第2页"_qs}));
}

// Printing at once without a printer asks for the PDF file's name (".pdf" added); cancelled,
// nothing prints. With a printer nothing is asked.
TEST(NoPrinter, PrintingAtOnceAsksForThePdfFile) {
    TestApp();
    TPdfPrinterScope pdf;
    TScriptedUIService ui;
    EXPECT_TRUE(NewPrinterAtOnce(u"价格表"_qs));
    EXPECT_TRUE(ui.ShownOf(TUIKind::Dialog).isEmpty());

    pdf.Installed = false;
    QString proposed;
    // The typed name has no extension; the printer must end up with "prices.pdf".
    ui.AnswerDialog([&](QDialog& d) { proposed = SaveAsPdfFile(d, pdf.Dir.filePath(u"prices"_qs)); });
    const std::unique_ptr<QPrinter> printer = NewPrinterAtOnce(u"刹车片: 价格表"_qs);
    ASSERT_TRUE(printer);
    // The colon becomes "_" while the space after it stays.
    EXPECT_EQ(proposed, QDir(GetDocumentsPath()).filePath(u"刹车片_ 价格表.pdf"_qs));
    EXPECT_EQ(printer->outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer->outputFileName(), pdf.Dir.filePath(u"prices.pdf"_qs));

    // An answer that does nothing leaves the dialog unaccepted. The result is then a null pointer,
    // which a caller has to test before printing.
    ui.AnswerDialog([](QDialog&) {});
    EXPECT_FALSE(NewPrinterAtOnce(u"价格表"_qs)) << "closed without saving";
}

// Rows of different papers printed into one PDF file keep each its own paper.
TEST(PrintMetafiles, APdfFileTakesEachPageOnItsPaper) {
    TestApp();
    TPdfPrinterScope pdf;
    TWmfPages pages = NumberedPages(1);
    pages << NumberedPages(1, 297, 210);
    const std::unique_ptr<QPrinter> printer = NewPrinter();
    PrintMetafiles(*printer, u"批量打印"_qs, pages, 1, true);
    // pdfinfo with a first and a last page lists a size for each page in that range, which is
    // needed here because the two differ.
    const QString sizes = TPdfPrinterScope::Run(u"pdfinfo"_qs, {u"-f"_qs, u"1"_qs, u"-l"_qs, u"2"_qs, pdf.File(1)});
    // The patterns fix the leading digits and leave the last one open, so 595.28 and 595 both
    // pass. Page 2 must show the same sides exchanged.
    EXPECT_TRUE(sizes.contains(QRegularExpression(u"Page +1 size: +59\\d[.\\d]* x 84\\d"_qs))) << sizes.toStdString();
    EXPECT_TRUE(sizes.contains(QRegularExpression(u"Page +2 size: +84\\d[.\\d]* x 59\\d"_qs))) << sizes.toStdString();
}

} // namespace
