// Reads workbooks for the import wizard: .xlsx and .xlsm (Office Open XML), .xls (BIFF),
// SpreadsheetML and CSV. A worksheet becomes records: the first row gives the field names
// (an empty one "F<n>"), every later row one record, an empty row too; each field has one type
// for the whole sheet, and a column of mixed values is read as text. A place beyond the
// format's limits (1,048,576 rows, 16,384 columns) makes the file damaged: memory follows the
// file, never a number written in it. An .xls file is read by the program zezer-xlsread in a
// process of its own (Velm.XlsCells); the other formats here.
#pragma once

#include "core/Exception.h"
#include "core/Variant.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace kv {

class IProgressTaskCallback;

// The field type codes of the records.
inline constexpr uint32_t adDouble = 5;
inline constexpr uint32_t adDate = 7;
inline constexpr uint32_t adBoolean = 11;
inline constexpr uint32_t adVarWChar = 202;

// A file that is no workbook this reader knows, or a damaged one.
class EExcelFile : public Exception {
public:
    using Exception::Exception;
};

struct TExcelSheet {
    QString Name;
    QStringList Fields;
    QList<uint32_t> Types;      // one per field
    // The values of each record's fields up to its last value, Null for an empty cell; the
    // fields after it (all of an empty row's) are Null and not held.
    QList<QList<Variant>> Rows;
};

class TExcelWorkbook {
public:
    // The workbook of the file, chosen by its content (a zip, a BIFF compound file, XML), else
    // a .csv or .txt file whose first line splits into columns by comma, tab or semicolon.
    // Raises EExcelFile for a file that cannot be read as one. The wait for the .xls reader
    // runs under the progress worker: the event loop runs, Progress (may be null: nothing
    // shown, no stop) shows it, and its stop ends the reader and raises EAbort.
    static std::unique_ptr<TExcelWorkbook> Open(const QString& FileName, IProgressTaskCallback* Progress = nullptr);
    virtual ~TExcelWorkbook() = default;

    QStringList SheetNames() const { return FSheetNames; }
    // The first MaxRows records (all with -1); raises EExcelFile for an unknown sheet or a
    // damaged file.
    TExcelSheet ReadSheet(const QString& Name, int MaxRows = -1);

protected:
    // The sheet's cells, row by row as they stand (the header row first), values untyped
    // as read: text, numbers, dates, booleans or Null.
    virtual QList<QList<Variant>> ReadCells(int SheetIndex, int MaxRows) = 0;

    QString FFileName;
    QStringList FSheetNames;
};

// The program that reads .xls workbooks and what it may take. A reader that dies, outruns one
// of these limits or writes what is no cell stream (Velm.XlsPipe) leaves the file damaged
// (EExcelFile), and the program goes on; one whose wait is stopped is killed and reaped
// before the reading answers (EAbort).
struct TXlsReaderChild {
    QString Program; // empty: zezer-xlsread beside the running program
    int CpuSeconds = 30;
    int MemoryMiB = 2048; // its address space
    int WallSeconds = 60; // then the program stops it
    qint64 MaxStreamBytes = qint64(256) << 20;
};

// What every .xls reading uses; tests name the reader they built and change the limits.
TXlsReaderChild& XlsReaderChild();

} // namespace kv
