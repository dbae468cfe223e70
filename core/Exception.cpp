// The program's exception classes.
#include "core/Exception.h"

#include <cstring>

namespace kv {

// FUtf8 is built from the member, since the parameter has been moved from; this relies on FMessage
// being declared first.
Exception::Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}

void Exception::SetMessage(const QString& message) {
    FMessage = message;
    // Keeps what() in step with Message().
    FUtf8 = message.toUtf8();
}

EAbort::EAbort() : Exception(QStringLiteral("Operation aborted")) {}

EOSError::EOSError(int errorCode)
    : Exception(QStringLiteral("System Error.  Code: %1.\n%2")
                    .arg(errorCode)
                    .arg(QString::fromLocal8Bit(std::strerror(errorCode)))),
      FErrorCode(errorCode) {}

void Abort() {
    throw EAbort();
}

const Exception* ExceptionOf(const std::exception_ptr& error) {
    if (!error) return nullptr;
    try {
        // Rethrowing is the standard way to learn the type an exception_ptr holds.
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return &e;
    } catch (...) {
    }
    return nullptr;
}

QString ExceptionMessage(const std::exception_ptr& error, const QString& unknown) {
    if (!error) return unknown;
    // Exception must be caught before its base std::exception, or its UTF-8 what() would be
    // decoded as the system's 8-bit text.
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    return unknown;
}

} // namespace kv
