// A PDF printer in the printer service for one scope: job n goes to the file "job-n.pdf" of
// a temporary folder; poppler's pdfinfo and pdftotext read the files back. With Installed
// false the machine has no printer. PrintToPdfFile and SaveAsPdfFile work the print and file
// dialogs as a user does without a printer.
#pragma once

#include "views/Velm.Printer.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kv::test {

struct TPdfPrinterScope {
    QTemporaryDir Dir;
    int Jobs = 0;
    bool Installed = true;

    TPdfPrinterScope() {
        PrinterService().HasPrinter = [this] { return Installed; };
        PrinterService().NewPrinter = [this] {
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(File(++Jobs));
            return printer;
        };
    }
    ~TPdfPrinterScope() { PrinterService() = {}; }
    TPdfPrinterScope(const TPdfPrinterScope&) = delete;
    TPdfPrinterScope& operator=(const TPdfPrinterScope&) = delete;

    QString File(int Job) const { return Dir.filePath(QStringLiteral("job-%1.pdf").arg(Job)); }
    static QString Run(const QString& Program, const QStringList& Arguments) {
        QProcess process;
        process.start(Program, Arguments);
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    // The text of every page, in order.
    QStringList PageTexts(int Job) const { return PageTextsOf(File(Job)); }
    static QStringList PageTextsOf(const QString& Pdf) {
        QStringList pages = Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")})
                                .split(QLatin1Char('\f'));
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
        for (QString& page : pages) page = page.simplified();
        return pages;
    }
    // What a reader takes from Text: its words without the blanks between them, which depend
    // on the fonts' widths (a label and its value may stand apart), not on what is printed.
    static QString Read(const QString& Text) {
        QString read = Text;
        read.remove(QRegularExpression(QStringLiteral("\\s+")));
        return read;
    }
    // Whether a reader finds Text on the pages, words in order, blanks aside.
    static bool Reads(const QStringList& Pages, const QString& Text) {
        return Read(Pages.join(QLatin1Char(' '))).contains(Read(Text));
    }
    QString Info(int Job, const QString& Key) const {
        for (const QString& line : Run(QStringLiteral("pdfinfo"), {File(Job)}).split(QLatin1Char('\n')))
            if (line.startsWith(Key + QLatin1Char(':'))) return line.mid(Key.size() + 1).trimmed();
        return {};
    }
    int PageCount(int Job) const { return Info(Job, QStringLiteral("Pages")).toInt(); }
    // The first page's size in points, rounded.
    QSize PageSize(int Job) const {
        const QStringList parts = Info(Job, QStringLiteral("Page size")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return parts.size() >= 3 ? QSize(qRound(parts[0].toDouble()), qRound(parts[2].toDouble())) : QSize();
    }
};

// The print dialog without a printer, as a user works it: its PDF file output shows chosen,
// the file's name (ASCII, as QTest types it) is typed over the proposed one and "打印" clicked. Answers the proposed name.
inline QString PrintToPdfFile(QDialog& Dialog, const QString& File) {
    auto* output = Dialog.findChild<QComboBox*>(QStringLiteral("printers"));
    auto* name = Dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    auto* buttons = Dialog.findChild<QDialogButtonBox*>();
    if (!output || !name || !buttons || !buttons->button(QDialogButtonBox::Ok)) {
        ADD_FAILURE() << "not the print dialog";
        return {};
    }
    EXPECT_EQ(output->currentText(), QCoreApplication::translate("QPrintDialog", "Print to File (PDF)"));
    EXPECT_TRUE(name->isEnabled());
    const QString proposed = name->text();
    name->selectAll();
    QTest::keyClicks(name, File);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    return proposed;
}

// The file dialog that asks for the PDF file's name, as a user works it: the dialog active,
// a click into the name, the name (ASCII) typed over the proposed one, "保存" clicked.
// Answers the name it proposed. The name must have the focus while it is typed: the dialog
// selects in its list every folder that the typed path passes through ("/", "/tmp", ...) and
// drops those selections again only for a name field that has the focus; left selected,
// "保存" opens one of those folders instead of saving.
inline QString SaveAsPdfFile(QDialog& Dialog, const QString& File) {
    auto* name = Dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* dialog = qobject_cast<QFileDialog*>(&Dialog);
    auto* buttons = Dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!name || !dialog || !buttons || !buttons->button(QDialogButtonBox::Save)) {
        ADD_FAILURE() << "not the file dialog";
        return {};
    }
    const QString proposed = QDir(dialog->directory()).filePath(name->text());
    // Not qWaitForWindowActive: a dialog counts as active there while its parent window is.
    Dialog.activateWindow();
    if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == &Dialog; }, 60000))
        ADD_FAILURE() << "the file dialog is not active";
    QTest::mouseClick(name, Qt::LeftButton);
    EXPECT_TRUE(name->hasFocus());
    name->selectAll();
    QTest::keyClicks(name, File);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
    return proposed;
}

} // namespace kv::test
