// The hand-over of a list to the desktop's spreadsheet program: the list, read ahead, is
// written to a temporary SpreadsheetML file that the program opens. Also registers the
// spreadsheet units at start-up: the outputs of every list and the folders' batch import.
#pragma once

#include "core/Interface.h"

#include <QString>

#include <functional>

namespace kv {

class ICellSet;
class IProgressTaskCallback;

struct TExcelOLE {
    // A worksheet name made from a caption: without : ： / ? ？ * × [ 『 』 ], trimmed, at most
    // 30 characters.
    static QString FormatSheetName(const QString& Name);
    // 0 when the program took the file; 1 when no program takes it (the warning box shown);
    // 1 also when the user stopped the reading.
    static HRESULT ByExcel(ICellSet* Cells);
    // Hands the clipboard's text over as a new workbook whose sheet is named after Title: a
    // line a row, a tab between cells, a cell that reads as a number a number. 0 when the
    // program took it; 1 when the clipboard holds no text or no program takes it (the warning
    // box shown).
    static HRESULT ClipToExcel(const QString& Title);
    // Opens a file in the desktop's program for its kind; false when none takes it.
    // Replaceable for tests.
    static std::function<bool(const QString& FileName)>& OpenDocument();

private:
    static HRESULT HandOver(const QString& FileName, const QString& SheetsText, IProgressTaskCallback* Callback);
    static QString TemporaryFileName();
};

// Fills the list outputs "用 Microsoft Excel 分析(&E)" and "保存为Excel Xml电子表格(&S)" and
// the batch import of the folders.
void RegisterSpreadsheets();

} // namespace kv
