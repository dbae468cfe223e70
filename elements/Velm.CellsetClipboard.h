// A list on the clipboard and as dragged data: the row elements themselves for receivers in
// this program, and the table as tab-separated text, CSV and HTML for any other program. Each
// text is made when a receiver asks for it, from the list as it is then; the data holds the
// list until the clipboard lets it go, or until the logout leaves only its texts. The only unit
// of the cellsets that touches the clipboard or starts a drag.
#pragma once

#include "core/uCommClass.h"

#include <QStringList>

class QWidget;

namespace kv {

// The table formats besides the row elements of InterfaceListFormat.
inline constexpr char CellsetCsvMime[] = "text/csv";

class TCellsetMimeData : public TInterfaceListMimeData {
public:
    // Controller answers ICellSet, ITextAble, ICSVAble and IExcelHtmlAble (a list with its
    // cellset operations).
    explicit TCellsetMimeData(IInterface* Controller);

    QStringList formats() const override;

protected:
    // A text that cannot be made (the list raised) is empty; nothing escapes into Qt.
    QVariant retrieveData(const QString& MimeType, QMetaType Type) const override;

private:
    Ref<IInterface> FController;
};

// Puts the list on the clipboard.
void SetClipboardCellset(IInterface* Controller);

// When the clipboard holds a list's rows, puts its texts there in their place: the rows hold
// their book, so the logout lets them go and other programs still get the copied table.
void ReleaseClipboardRows();

// Drags the list from Source; the drop's action, Qt::IgnoreAction when the drag was cancelled
// (escape, or released where no target accepted it).
Qt::DropAction DragCellset(IInterface* Controller, QWidget* Source);

} // namespace kv
