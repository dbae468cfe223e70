// The walk over FreeXL's cells.
#include "views/Velm.XlsCells.h"

#include <QFile>

#include <freexl.h>

#include <new>

namespace kv {

namespace {

// Turns a FreeXL result code into an exception whose message is what. Exhausted memory is kept
// apart as std::bad_alloc, so a caller can tell it from an unreadable workbook.
void Check(int result, const char* what) {
    if (result == FREEXL_INSUFFICIENT_MEMORY) throw std::bad_alloc();
    if (result != FREEXL_OK) throw EXlsCells(what);
}

// FreeXL's handle, closed however the walk ends (FreeXL asks for it after a failed open too).
class TFreeXL {
public:
    explicit TFreeXL(const QString& fileName) {
        Check(freexl_open(QFile::encodeName(fileName).constData(), &FHandle), "FreeXL cannot read the file as a workbook");
    }
    ~TFreeXL() {
        if (FHandle) freexl_close(FHandle);
    }
    // A copy would hold the same handle and close it a second time.
    TFreeXL(const TFreeXL&) = delete;
    TFreeXL& operator=(const TFreeXL&) = delete;

    const void* Handle() const { return FHandle; }

private:
    const void* FHandle = nullptr;
};

} // namespace

void ReadXlsCells(const QString& FileName, TXlsCellSink& Sink) {
    const TFreeXL xls(FileName);
    const void* handle = xls.Handle();
    unsigned int count = 0;
    Check(freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count), "no sheet count");
    // This bound also makes the casts to unsigned short below lossless: with 65535 sheets the last
    // index is 65534.
    if (count > MaxXlsSheets) throw EXlsCells("more sheets than the format holds");
    for (unsigned int sheet = 0; sheet < count; ++sheet) {
        const char* name = nullptr;
        Check(freexl_get_worksheet_name(handle, (unsigned short)sheet, &name), "no sheet name");
        // The name goes out before the sheet's cells, since a cell carries no sheet of its own,
        // and a sheet without cells is still announced.
        Sink.Sheet(QByteArray(name ? name : ""));
        // The dimension and cell calls take no sheet index and work on the active sheet, so the
        // selection must come before them.
        Check(freexl_select_active_worksheet(handle, (unsigned short)sheet), "no sheet");
        unsigned int rows = 0;
        unsigned short columns = 0;
        Check(freexl_worksheet_dimensions(handle, &rows, &columns), "no sheet dimensions");
        if (rows > MaxXlsRows || columns > MaxXlsColumns) throw EXlsCells("a sheet beyond the format's limits");
        // One cell serves the whole sheet, so a number that follows a text still carries the old
        // Text. Kind tells a sink which field counts.
        TXlsCell cell;
        for (uint32_t r = 0; r < rows; ++r)
            for (uint16_t c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                // A cell that FreeXL fails to deliver is skipped like an empty one and does not
                // end the walk.
                if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK) continue;
                cell.Row = r;
                cell.Column = c;
                switch (value.type) {
                case FREEXL_CELL_INT:
                    cell.Kind = TXlsCell::TKind::Number;
                    cell.Value = double(value.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.Kind = TXlsCell::TKind::Number;
                    cell.Value = value.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_TIME:
                    cell.Kind = TXlsCell::TKind::Text;
                    cell.Text = QByteArray(value.value.text_value ? value.value.text_value : "");
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                    cell.Kind = TXlsCell::TKind::Date;
                    cell.Text = QByteArray(value.value.text_value ? value.value.text_value : "");
                    break;
                // Goes on with the next column. A break here would hand the previous cell's
                // content to the sink at this place.
                default: continue; // empty
                }
                Sink.Cell(cell);
            }
    }
}

} // namespace kv
