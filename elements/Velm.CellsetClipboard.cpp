// The clipboard and drag data of a list.
#include "elements/Velm.CellsetClipboard.h"

#include "core/Exception.h"
#include "core/Velm.HtmlMaker.h"
#include "elements/Velm.Cellset.def.h"

#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QWidget>

namespace kv {

namespace {

// A controller that does not answer ICellSet gives a new empty list here, so the base class still
// gets a list object to hold.
Ref<IInterfaceList> RowsOf(IInterface* Controller) {
    const Ref<ICellSet> cells = Supports<ICellSet>(Controller);
    return cells ? cells->Get_Elements() : MakeRef<TInterfaceList>();
}

const QString TextMime = u"text/plain"_qs;
const QString HtmlMime = u"text/html"_qs;

} // namespace

TCellsetMimeData::TCellsetMimeData(IInterface* Controller)
    : TInterfaceListMimeData(RowsOf(Controller)), FController(Controller) {}

// The names added here match the branches of retrieveData; a format added to one needs its
// counterpart in the other.
QStringList TCellsetMimeData::formats() const {
    return TInterfaceListMimeData::formats() + QStringList{TextMime, QString::fromLatin1(CellsetCsvMime), HtmlMime};
}

QVariant TCellsetMimeData::retrieveData(const QString& MimeType, QMetaType Type) const {
    QString text;
    try {
        if (MimeType == TextMime) {
            // The null is the progress callback: the text is made without a progress display. A
            // missing interface or any result but S_OK falls through to the empty value at the
            // end.
            if (const Ref<ITextAble> able = Supports<ITextAble>(FController); able && able->TextValue(nullptr, text) == S_OK)
                return text;
        } else if (MimeType == QLatin1String(CellsetCsvMime)) {
            if (const Ref<ICSVAble> able = Supports<ICSVAble>(FController); able && able->CSVValue(nullptr, text) == S_OK)
                return text.toUtf8();
        } else if (MimeType == HtmlMime) {
            const Ref<IExcelHtmlAble> able = Supports<IExcelHtmlAble>(FController);
            if (able && able->ExcelHtmlValue(nullptr, text) == S_OK) return TDocumentHtmlMaker::HtmlDoc(text);
        } else {
            return TInterfaceListMimeData::retrieveData(MimeType, Type);
        }
    } catch (const Exception&) {
        // No exception may reach Qt: a copy that cannot be made pastes nothing, and a paste
        // stores only what it was given.
    }
    return {};
}

void SetClipboardCellset(IInterface* Controller) {
    // The clipboard takes ownership of the new data, so nothing is deleted here.
    QGuiApplication::clipboard()->setMimeData(new TCellsetMimeData(Controller));
}

void ReleaseClipboardRows() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard->mimeData();
    if (!InterfaceListOf(data)) return;
    auto* texts = new QMimeData;
    const QString rows = QString::fromUtf16(InterfaceListFormat);
    // data->data(format) makes each text now, while the old data still holds the list. The loop
    // must finish before setMimeData below, which replaces and deletes that data.
    for (const QString& format : data->formats())
        if (format != rows) texts->setData(format, data->data(format));
    clipboard->setMimeData(texts);
}

Qt::DropAction DragCellset(IInterface* Controller, QWidget* Source) {
    auto* drag = new QDrag(Source);
    // The drag owns the mime data, and Qt disposes of the drag itself once exec has returned.
    drag->setMimeData(new TCellsetMimeData(Controller));
    return drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

} // namespace kv
