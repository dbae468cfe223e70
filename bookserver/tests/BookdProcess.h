// zezer-bookd as a child program of a test: started over a folder on a loopback port, which it
// announces on its first line; it goes with the object however the test ends, in bounded waits.
// And a hosted book's information element and data connection, opened on a loopback port as the
// driver opens them.
#pragma once

#include "accountbook/Dbx.AccountBook.Info.h"
#include "accountbook/DataConn.Dbx.Jet.h"
#include "accountbook/vl.UncInfoBuilder.JLD.h"
#include "core/EMBMD5.h"
#include "core/KvProgConst.h"
#include "core/tests/ChildProgram.h"

#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace kv::test {

// The information element of the book served on the port; null when it is not served.
inline Ref<IAccountBookInfoElement> HostedBookInfo(int Port, const QString& Book, const TUncTls& Tls = {}) {
    TJLDUncInfoBuilder builder{KvProgConst().Program_Name,
                               QStringLiteral("JLD:127.0.0.1,%1|%2").arg(Port).arg(Book),
                               QString(),
                               QStringLiteral("127.0.0.1"),
                               QString::number(Port),
                               Book,
                               Tls};
    Ref<IAccountBookInfoElement> info;
    builder.TryToInfoElement(nullptr, info);
    return info;
}

// The data connection of a session for the user on that book; null when refused.
inline Ref<ISqlDataConn> HostedSqlConn(int Port, const QString& Book, const QString& User, const QString& Password,
                                       const TUncTls& Tls = {}) {
    const Ref<IAccountBookInfoElement> info = HostedBookInfo(Port, Book, Tls);
    if (!info) return {};
    QString session;
    const QString digest = MD5Str(Password);
    if (!info->TryOpenSession(User, digest, session)) return {};
    Ref<ISqlDataConn> conn;
    Supports<ISqlAccountBookInfoElement>(info)->CreateSqlDataConn(session, User, conn, digest);
    return conn;
}

// A field of the process's /proc status in kilobytes ("VmRSS:", "VmHWM:"), in bytes; 0 when it
// cannot be read (the process ended).
inline int64_t ProcessStatusBytes(pid_t Pid, const char* Field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(Pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(Field))
            return line.mid(int(qstrlen(Field))).trimmed().split(' ').front().toLongLong() * 1024;
    return 0;
}

// Whether this build runs under a sanitizer: a process's resident memory then holds the
// sanitizer's shadow memory and the freed blocks it holds back, beyond any bound of what the
// process holds itself. GCC says so by macros, clang by features.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool Sanitized = true;
#else
inline constexpr bool Sanitized = false;
#endif
#else
inline constexpr bool Sanitized = false;
#endif

struct TBookdProcess {
    TChildProgram Server;
    int Port = 0; // 0 while the server has not started and announced its port

    // Program: the server program's path; port 0: a free one; Options after the port.
    TBookdProcess(const QString& Program, const QString& Folder, int port = 0, const QStringList& Options = {},
                  const QList<QPair<QString, QString>>& Env = {}) {
        static const QByteArray Serving = "zezer-bookd: serving ";
        // A server that ends (its port taken) is seen at once; one still starting is waited for
        // generously: on a busy machine opening its books and making its pool's threads take long.
        if (!Server.Start(Program, QStringList{Folder, QString::number(port)} + Options, Env) ||
            !Server.WaitForOutput(Serving, 120000))
            return;
        const QByteArray out = Server.Output();
        const qsizetype at = out.indexOf(Serving);
        Port = QString::fromUtf8(out.mid(at, out.indexOf('\n', at) - at)).trimmed().section(u':', -1).toInt();
    }
};

// A server on a port below the range the kernel gives connections and port-0 listeners
// (net.ipv4.ip_local_port_range), one free when tried: after a kill, a server is started again
// on it, and no connection of another test takes the port while none listens there. Null when
// no such port took the server in 50 tries.
inline std::unique_ptr<TBookdProcess> BookdOnAPortOfItsOwn(const QString& Program, const QString& Folder) {
    int lowest = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) lowest = range.readAll().simplified().split(' ').front().toInt();
    const int from = std::max(1024, lowest - 16384);
    if (lowest <= from) return {};
    for (int i = 0; i < 50; ++i) {
        const int port = from + int(QRandomGenerator::global()->bounded(lowest - from));
        auto server = std::make_unique<TBookdProcess>(Program, Folder, port);
        if (server->Port == port) return server;
    }
    return {};
}

} // namespace kv::test
