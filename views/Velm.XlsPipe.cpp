// The cell stream's writer and decoder.
#include "views/Velm.XlsPipe.h"

#include <QtEndian>

#include <bit>
#include <cstring>
#include <cmath>
#include <string>
#include <utility>

namespace kv {

namespace {

constexpr QByteArrayView Magic("ZXLS\x01", 5);
// A threshold, not a cap: a piece goes out once the buffer holds at least 65536 bytes, so it can
// be longer by part of the last record.
constexpr qsizetype BufferSize = 64 * 1024;

// The cell loop in DecodeXlsPipe matches these letters, so both must change together.
char TagOf(TXlsCell::TKind kind) {
    switch (kind) {
    case TXlsCell::TKind::Number: return 'N';
    case TXlsCell::TKind::Text: return 'T';
    case TXlsCell::TKind::Date: return 'D';
    }
    return '?';
}

// Callers name T because it fixes the field's width in the stream: 258 as uint16_t becomes the
// bytes 02 01.
template <typename T> void Append(QByteArray& out, T value) {
    const T little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

void AppendText(QByteArray& out, const QByteArray& text) {
    Append<uint32_t>(out, uint32_t(text.size()));
    out.append(text);
}

// Reads the stream front to back; every read is checked against what is left.
class TPipeReader {
public:
    explicit TPipeReader(QByteArrayView stream) : FStream(stream) {}

    [[noreturn]] void Fail(const char* what) const {
        // Bytes fails before it moves FAt, so for a field that is cut the offset is that field's
        // start.
        throw EXlsCells(std::string("the cell stream is damaged at byte ") + std::to_string(FAt) + ": " + what);
    }
    bool AtEnd() const { return FAt == FStream.size(); }
    QByteArrayView Bytes(qsizetype count, const char* what) {
        // Comparing with the rest avoids FAt + count, which could overflow. A 32-bit length can
        // turn negative where qsizetype has 32 bits.
        if (count < 0 || count > FStream.size() - FAt) Fail(what);
        const QByteArrayView bytes = FStream.sliced(FAt, count);
        FAt += count;
        return bytes;
    }
    template <typename T> T Read(const char* what) {
        T value;
        // Fields follow each other without padding, so they may be unaligned and are copied out.
        memcpy(&value, Bytes(sizeof value, what).data(), sizeof value);
        return qFromLittleEndian(value);
    }
    QByteArray Text(const char* what) { return Bytes(qsizetype(Read<uint32_t>(what)), what).toByteArray(); }

private:
    QByteArrayView FStream;
    qsizetype FAt = 0;
};

} // namespace

TXlsPipeWriter::TXlsPipeWriter(std::function<void(QByteArrayView)> Out) : FOut(std::move(Out)) {
    FBuffer.reserve(BufferSize);
    // The head waits in the buffer for the first piece. A workbook without sheets becomes six
    // bytes, the head and 'E', handed out by End.
    FBuffer.append(Magic);
}

void TXlsPipeWriter::Sheet(const QByteArray& Name) {
    FBuffer.append('S');
    AppendText(FBuffer, Name);
    Flush(BufferSize);
}

void TXlsPipeWriter::Cell(const TXlsCell& Cell) {
    FBuffer.append(TagOf(Cell.Kind));
    Append<uint32_t>(FBuffer, Cell.Row);
    Append<uint16_t>(FBuffer, Cell.Column);
    if (Cell.Kind == TXlsCell::TKind::Number)
        Append<uint64_t>(FBuffer, std::bit_cast<uint64_t>(Cell.Value));
    else
        AppendText(FBuffer, Cell.Text);
    Flush(BufferSize);
}

// The caller must call this after the last record. Without it the buffered rest stays behind and
// the decoder reports "no end".
void TXlsPipeWriter::End() {
    FBuffer.append('E');
    Flush(0);
}

void TXlsPipeWriter::Flush(qsizetype atLeast) {
    if (FBuffer.size() < atLeast || FBuffer.isEmpty()) return;
    // The view points into FBuffer, which is cleared next, so Out must use or copy the bytes
    // during the call.
    FOut(FBuffer);
    FBuffer.clear();
}

void DecodeXlsPipe(QByteArrayView Stream, TXlsCellSink& Sink) {
    TPipeReader in(Stream);
    if (in.Bytes(Magic.size(), "no stream head") != Magic) in.Fail("no stream head");
    uint32_t sheets = 0;
    TXlsCell last; // the sheet's last cell, valid once haveCell
    bool haveCell = false;
    for (;;) {
        const char tag = in.Read<char>("no end");
        if (tag == 'E') {
            if (!in.AtEnd()) in.Fail("bytes after the end");
            return;
        }
        if (tag == 'S') {
            if (++sheets > MaxXlsSheets) in.Fail("more sheets than the format holds");
            Sink.Sheet(in.Text("a sheet name past the end"));
            // Order is checked within a sheet, so the next one may start at row 0, column 0 again.
            haveCell = false;
            continue;
        }
        TXlsCell cell;
        switch (tag) {
        case 'N': cell.Kind = TXlsCell::TKind::Number; break;
        case 'T': cell.Kind = TXlsCell::TKind::Text; break;
        case 'D': cell.Kind = TXlsCell::TKind::Date; break;
        default: in.Fail("an unknown record");
        }
        if (!sheets) in.Fail("a cell before any sheet");
        cell.Row = in.Read<uint32_t>("a cell past the end");
        cell.Column = in.Read<uint16_t>("a cell past the end");
        if (cell.Row >= MaxXlsRows || cell.Column >= MaxXlsColumns) in.Fail("a cell beyond the sheet");
        // Pairs compare by row, then column: after (2, 5) come (2, 6) or (3, 0), while a second
        // (2, 5) is refused.
        if (haveCell && std::pair(cell.Row, cell.Column) <= std::pair(last.Row, last.Column))
            in.Fail("a cell out of order");
        if (cell.Kind == TXlsCell::TKind::Number) {
            cell.Value = std::bit_cast<double>(in.Read<uint64_t>("a number past the end"));
            if (!std::isfinite(cell.Value)) in.Fail("a number that is none");
        } else {
            cell.Text = in.Text("a text past the end");
        }
        // The sink gets each cell before the rest of the stream is checked, so a later fault
        // raises after part of the workbook has been delivered.
        Sink.Cell(cell);
        last.Row = cell.Row;
        last.Column = cell.Column;
        haveCell = true;
    }
}

} // namespace kv
