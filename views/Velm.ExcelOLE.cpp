// The hand-over of a list to the spreadsheet program.
#include "views/Velm.ExcelOLE.h"

#include "core/Velm.Prog.h"
#include "core/uinterface.h"
#include "core/velm.ECS.h"
#include "core/velm.MsgBox.h"
#include "elements/Orvane.DbFolder.h"
#include "elements/Velm.CellsetOp.h"
#include "views/Velm.ExcelImport.h"
#include "views/Velm.ExcelXML.h"
#include "views/uFmExportToExcel.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QDir>
#include <QTemporaryFile>
#include <QUrl>

#include <cmath>

namespace kv {

// Builds a SpreadsheetML file from a list or from the clipboard's text and has the desktop open
// it. ByExcel and ClipToExcel each gather all rows as XML text in memory, then pass it with a
// temporary file name to HandOver, which writes and opens the file. RegisterSpreadsheets puts
// these functions and the import wizard into the slots through which other code calls them.
QString TExcelOLE::FormatSheetName(const QString& Name) {
    QString name = Name;
    for (QStringView removed : {u":", u"：", u"/", u"?", u"？", u"*", u"×", u"[", u"『", u"』", u"]"})
        name.remove(removed.toString());
    // Trimming comes after the removal, so "[ Parts ]" becomes "Parts". The result can be empty,
    // and both callers then use Sheet1.
    return name.trimmed().left(30);
}

// Returns a reference to one static function object, so assigning to the result changes how later
// calls of HandOver open files.
std::function<bool(const QString& FileName)>& TExcelOLE::OpenDocument() {
    static std::function<bool(const QString&)> open = [](const QString& fileName) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
    };
    return open;
}

// Opening creates the file, which reserves its unique name; it stays on disk, empty, once the
// object is gone. An empty result means that it could not be created.
QString TExcelOLE::TemporaryFileName() {
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("zezer-XXXXXX.xml")));
    file.setAutoRemove(false); // the spreadsheet program reads it after this call
    if (!file.open()) return {};
    return file.fileName();
}

HRESULT TExcelOLE::HandOver(const QString& FileName, const QString& SheetsText, IProgressTaskCallback* Callback) {
    // The file has to be complete before the program is asked to open it.
    TExcelXML::SaveAsExcelXMLFile(FileName, SheetsText, Callback);
    if (OpenDocument()(FileName)) return S_OK;
    TMsgBox{QStringLiteral("导出提示"), QStringLiteral("请安装 MS OFFICE或者 安装WPS  ,才能使用这个功能")}.Warning();
    return S_FALSE;
}

HRESULT TExcelOLE::ByExcel(ICellSet* Cells) {
    if (!Cells) return S_FALSE;
    QString sheet = FormatSheetName(Cells->Caption());
    if (sheet.isEmpty()) sheet = QStringLiteral("Sheet1");
    const QString fileName = TemporaryFileName();
    if (fileName.isEmpty()) return E_FAIL;
    IProgram* program = GetProgram();
    const Ref<IProgressTaskCallback> callback =
        program ? program->NewWindowProgressCallback() : Ref<IProgressTaskCallback>();
    const Ref<IInterfaceList> rows = Cells->Get_Elements();
    const int count = rows ? rows->Count() : 0;
    QString rowsText;
    // The row range is inclusive, so an empty or null list gives {0, -1}.
    const HRESULT read = TExcelXML::ColRowValue(sheet, Cells, false, callback.get(), {0, count - 1},
                                                [&rowsText](const QString& piece) { rowsText += piece; });
    if (read != S_OK) { // stopped: nothing is handed over
        QFile::remove(fileName);
        return S_FALSE;
    }
    return HandOver(fileName, TExcelXML::FmtXMLSheet(sheet, TExcelXML::FmtXMLTable(rowsText)), callback.get());
}

HRESULT TExcelOLE::ClipToExcel(const QString& Title) {
    QString text = QGuiApplication::clipboard()->text();
    // Removing carriage returns makes both kinds of line break alike. Only one final break is
    // dropped, so further blank lines at the end become rows.
    text.remove(u'\r');
    if (text.endsWith(u'\n')) text.chop(1);
    if (text.isEmpty()) return S_FALSE;
    QString rowsText;
    for (const QString& line : text.split(u'\n')) {
        QString cells;
        for (const QString& cell : line.split(u'\t')) {
            // For example, "0.5" and "0" become numbers, "007" stays text, and "1e3" becomes the
            // number 1000. An empty cell does not parse and goes over as text, which keeps the
            // columns aligned.
            bool number = false;
            const double value = cell.toDouble(&number);
            // A text of digits with a leading zero (a part number, a phone) stays text.
            const bool keepsText = cell.size() > 1 && cell.startsWith(u'0') && cell[1].isDigit();
            // A number goes over as a number cell, so that the spreadsheet sums it.
            if (number && std::isfinite(value) && !keepsText)
                cells += TExcelXML::FormatECSCELLXML(ecsNumber, Variant(value));
            else
                cells += TExcelXML::FormatECSCELLXML(ecsText, Variant(cell));
        }
        rowsText += TExcelXML::FmtXMLOnRow(cells);
    }
    QString sheet = FormatSheetName(Title);
    if (sheet.isEmpty()) sheet = QStringLiteral("Sheet1");
    const QString fileName = TemporaryFileName();
    if (fileName.isEmpty()) return E_FAIL;
    return HandOver(fileName, TExcelXML::FmtXMLSheet(sheet, TExcelXML::FmtXMLTable(rowsText)), nullptr);
}

// The list slots take a plain IInterface and ask it for ICellSet. The temporary Ref lives until
// the call returns, so the raw pointer from get() stays valid throughout. ByExcel's result is
// dropped here.
void RegisterSpreadsheets() {
    BatchImportWizardSlot() = [](IImportConvert* Convert) { return TImportEvent::BatchExcelImport(Convert); };
    TCellsetExcelSlots& excel = CellsetExcelSlots();
    excel.ByExcel = [](IInterface* Controller) { TExcelOLE::ByExcel(Supports<ICellSet>(Controller).get()); };
    excel.SaveAsExcelXMLFmt = [](IInterface* Controller) { SaveCellsetAsExcelXML(Supports<ICellSet>(Controller).get()); };
}

} // namespace kv
