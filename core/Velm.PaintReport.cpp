// The report of a paint that failed: the log's line and the handler.
#include "core/Velm.PaintReport.h"
#include "core/Exception.h"

#include <QObject>
#include <QtGlobal>

#include <utility>

namespace kv {

namespace {

TPaintFailureHandler& PaintFailureHandler() {
    static TPaintFailureHandler handler;
    return handler;
}

bool IsAbort(const std::exception_ptr& Error) {
    try {
        // Rethrowing is how the type behind an exception_ptr is found; Error must hold an
        // exception, since rethrowing a null one is undefined.
        std::rethrow_exception(Error);
    } catch (const EAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

void ReportPaintFailure(const QObject* Painted, const std::exception_ptr& Error) {
    QString where = QString::fromLatin1(Painted->metaObject()->className());
    if (!Painted->objectName().isEmpty()) where += u' ' + Painted->objectName();
    // The three-argument arg fills the places in one pass, so a "%1" inside an object name or
    // message stays as text.
    const QString text = QStringLiteral("Painting %1 failed%2: %3")
                             .arg(where, IsAbort(Error) ? QStringLiteral(" (EAbort)") : QString(),
                                  ExceptionMessage(Error, QStringLiteral("unknown exception")));
    qCritical("%s", qUtf8Printable(text));
    // Calls a copy, so a handler that sets another handler while it runs does not destroy itself.
    if (const TPaintFailureHandler handler = PaintFailureHandler()) handler(text);
}

TPaintFailureHandler SetPaintFailureHandler(TPaintFailureHandler Handler) {
    return std::exchange(PaintFailureHandler(), std::move(Handler));
}

} // namespace kv
