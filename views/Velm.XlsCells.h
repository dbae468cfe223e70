// The cells of a BIFF workbook (.xls) as FreeXL reads them, handed to a sink sheet by sheet and
// row by row: numbers, texts and dates; empty cells are left out. Only the reader program
// zezer-xlsread calls it: FreeXL may corrupt the memory of the process that reads a damaged
// file, so the program never reads an .xls itself. Qt Core only.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace kv {

// The largest workbook of the format: its sheets, and the places of one sheet.
inline constexpr uint32_t MaxXlsSheets = 65535;
inline constexpr uint32_t MaxXlsRows = 65536;
inline constexpr uint32_t MaxXlsColumns = 256;

struct TXlsCell {
    enum class TKind : uint8_t { Number, Text, Date };
    uint32_t Row = 0;
    uint16_t Column = 0;
    TKind Kind = TKind::Number;
    double Value = 0; // a number's
    QByteArray Text;  // a text, or a date as "yyyy-MM-dd[ hh:mm:ss]"; UTF-8
};

// Receives a workbook: each sheet's name, then that sheet's cells in the order of their places.
class TXlsCellSink {
public:
    virtual ~TXlsCellSink() = default;
    virtual void Sheet(const QByteArray& Name) = 0; // UTF-8
    virtual void Cell(const TXlsCell& Cell) = 0;
};

// A file that FreeXL cannot read as a workbook or that claims a sheet beyond the format's
// limits, or a stream of cells that is cut or garbage (Velm.XlsPipe).
class EXlsCells : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every sheet of the file with its cells; a time of day is a text ("hh:mm:ss"). Raises EXlsCells,
// or std::bad_alloc when FreeXL runs out of memory.
void ReadXlsCells(const QString& FileName, TXlsCellSink& Sink);

} // namespace kv
