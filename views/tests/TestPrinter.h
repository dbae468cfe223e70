// A PDF printer in the printer service for one scope: job n goes to the file "job-n.pdf" of
// a temporary folder; poppler's pdfinfo and pdftotext read the files back.
#pragma once

#include "views/Velm.Printer.h"

#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QStringList>
#include <QTemporaryDir>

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
    QStringList PageTexts(int Job) const {
        QStringList pages = Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), File(Job), QStringLiteral("-")})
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

} // namespace kv::test
