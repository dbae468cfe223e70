// The program's exceptions: Exception carries the message the user sees; EAbort is the
// silent one that unwinds a command without an error box; EOSError carries errno.
// An exception must never escape into Qt: the UI layer's guard catches these.
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace kv {

class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& Message() const noexcept { return FMessage; }
    void SetMessage(const QString& message);
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// Unwinds silently: guards swallow it without showing anything.
class EAbort : public Exception {
public:
    EAbort();
};

// A failed system call; the message is the system's text for the error number.
class EOSError : public Exception {
public:
    explicit EOSError(int errorCode);
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

// Raises EAbort.
[[noreturn]] void Abort();

// The Exception that error holds (valid as long as error is), or null when it holds none or
// an exception of another kind.
const Exception* ExceptionOf(const std::exception_ptr& error);

// The text that error shows: an Exception's message, a standard exception's what() (the
// system's 8-bit text), or unknown for an exception of any other kind and for no error.
QString ExceptionMessage(const std::exception_ptr& error, const QString& unknown = {});

} // namespace kv
