// TExcelXML: writes cellsets as SpreadsheetML (XML Spreadsheet 2003) workbooks: the fixed
// style sheet, a worksheet per run of rows, each cell's style and data type chosen from its
// style bits. Text only, no state; files are UTF-8 without byte-order mark.
#pragma once

#include "core/Interface.h"
#include "core/Variant.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace kv {

class ICellSet;
class IProgressTaskCallback;

// Rows first to last, 0-based, inclusive.
struct TExcelRowRange {
    int First = 0;
    int Last = 0;
};

// Invariants:
//  1. Every text and sheet name that goes into the markup is escaped; numbers, currency
//     values and dates are written as the reader parses them, unescaped.
//  2. A stopped export ends its sheet with a row of its own, "中断读取,<n>%的数据", writes no
//     further sheet and answers 1; the file is still a whole workbook.
//  3. Rows are read, formatted and written one at a time: a sheet never sits in memory whole.
struct TExcelXML {
    // Receives the markup in order; the file writer and the text forms both use it.
    using TSink = std::function<void(const QString& Text)>;

    static QString WorkBookStart();
    static QString Styles();
    static QString WorkBookEnd() { return QStringLiteral("</Workbook>"); }
    static QString FmtXMLSheet(const QString& SheetName, const QString& TableText);
    static QString FmtXMLTable(const QString& RowsText);
    static QString FmtXMLOnRow(const QString& Cells);
    // Format 1 title (s80), 2 free text (s82), 4 bold (s81); any other format: empty.
    static QString FormatTextCellXML(int TextFormat, const QString& Text, int MergeAcross = 0);
    static QString FormatTableTitleXML(const Variant& Value);
    static QString FormatECSCELLXML(uint32_t Style, const Variant& Value);
    static QString FormatECSCELLXML(uint32_t Style, const Variant& Value, const QString& Comment);
    static QString FormatTableFootXML(uint32_t Style, const Variant& Value);

    // The rows of one worksheet over the list's exported columns (ExportedColumns): title
    // row, body rows (each after CR LF), footer row when asked (right after the last body
    // row). 1 when the user stopped (the note row is the last), else 0.
    static HRESULT ColRowValue(const QString& SheetName, ICellSet* Cells, bool WithFoot,
                               IProgressTaskCallback* Progress, const TExcelRowRange& Range, const TSink& Sink);
    static QString ColRowValue(const QString& SheetName, ICellSet* Cells, bool WithFoot,
                               IProgressTaskCallback* Progress, const TExcelRowRange& Range);
    // ColRowValue without footer, wrapped as a table.
    static QString ExcelXMLTableValue(const QString& SheetName, ICellSet* Cells, IProgressTaskCallback* Progress,
                                      const TExcelRowRange& Range);

    // Whole cellset, MaxRowsPerSheet rows a sheet ("Sheet1", "Sheet2", ...); 0, or 1 when
    // stopped. Raises Exception when the file cannot be written.
    static HRESULT SaveAsExcelXMLFile(const QString& FileName, ICellSet* Cells, IProgressTaskCallback* Progress,
                                      int MaxRowsPerSheet);
    // Rows FromNum to ToNum, 1-based as the export dialog shows them.
    static HRESULT SaveAsExcelXMLFile(const QString& FileName, ICellSet* Cells, int FromNum, int ToNum,
                                      IProgressTaskCallback* Progress, int MaxRowsPerSheet);
    // Worksheets made by the caller (FmtXMLSheet texts).
    static HRESULT SaveAsExcelXMLFile(const QString& FileName, const QString& SheetsText,
                                      IProgressTaskCallback* Progress);

    // The export folder: the user's "<registry path>\Export" value FilePath when that key
    // exists (empty when the value is missing), else the Documents folder; ends in "/".
    static QString Get_DefaultFilePath();
};

// " & ' < > as entities; every other character as it is.
QString EscapeXmlText(const QString& Text);

} // namespace kv
