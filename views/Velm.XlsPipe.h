// The stream in which zezer-xlsread hands a workbook's cells to the program over a pipe: its
// writer, in the reader program, and its decoder, in the program. The decoder reads what a
// process that may have read a damaged file wrote: it checks every record, refuses a stream
// that is cut, out of order or garbage, and keeps nothing beyond the record at hand. Qt Core only.
//
// Format (integers little-endian, texts UTF-8):
//   stream := "ZXLS" 0x01 record* 'E'            nothing follows the 'E'
//   record := 'S' u32:n byte[n]                  a sheet named so; the cells after it are its
//           | 'N' u32:row u16:column f64          a number
//           | 'T' u32:row u16:column u32:n byte[n]  a text
//           | 'D' u32:row u16:column u32:n byte[n]  a date "yyyy-MM-dd[ hh:mm:ss]"
// Invariants the decoder holds the stream to:
//  1. There are at most MaxXlsSheets sheets. A cell follows a sheet; the cells of a sheet come
//     in strictly increasing (row, column) order, each inside the sheet (MaxXlsRows x
//     MaxXlsColumns).
//  2. No length reaches past the stream's end; every number is finite.
//  3. The stream ends with 'E', and only there.
#pragma once

#include "views/Velm.XlsCells.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace kv {

class TXlsPipeWriter : public TXlsCellSink {
public:
    // Out takes the stream in pieces of a few dozen kilobytes; it may raise to stop the writing.
    explicit TXlsPipeWriter(std::function<void(QByteArrayView)> Out);

    void Sheet(const QByteArray& Name) override;
    void Cell(const TXlsCell& Cell) override;
    // Writes the end and hands out the rest.
    void End();

private:
    void Flush(qsizetype atLeast);

    std::function<void(QByteArrayView)> FOut;
    QByteArray FBuffer;
};

// Hands the sheets and cells of a whole stream to the sink; raises EXlsCells, naming the fault
// and its offset, for a stream that breaks a rule above. What the sink raises passes through.
void DecodeXlsPipe(QByteArrayView Stream, TXlsCellSink& Sink);

} // namespace kv
