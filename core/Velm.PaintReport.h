// The report of a paint that failed: painting shows no box and ends where it failed, so an
// exception that leaves a paint (EAbort included: painting reads nothing that may be refused)
// goes to the log, and to a handler the tests set, never in silence.
#pragma once

#include <QString>

#include <exception>
#include <functional>

class QObject;

namespace kv {

// Reports an exception that left the painting of Painted (named by its class and object name):
// the log (standard error) gets the text, and the handler when one is set (the tests' main
// fails the running test with it).
void ReportPaintFailure(const QObject* Painted, const std::exception_ptr& Error);

using TPaintFailureHandler = std::function<void(const QString& Text)>;
// Sets the handler of painting failures (empty: the log alone); answers the one before.
TPaintFailureHandler SetPaintFailureHandler(TPaintFailureHandler Handler);

} // namespace kv
