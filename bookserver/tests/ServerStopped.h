// Whether a stalled zezer-bookd has really stopped: SIGSTOP returns before every thread of a
// busy program has stopped, and a thread still running may answer meanwhile. A test that stalls
// the server awaits the stop itself, never the signal's return.
#pragma once

#include <QDir>
#include <QFile>
#include <QTest>

#include <unistd.h>

namespace kv::test {

// Waits until every thread of each zezer-bookd that this process started is stopped (state T in
// /proc/<pid>/task/<tid>/stat); false when none runs or one has not stopped after TimeoutMs.
inline bool ServerStopped(int TimeoutMs = 60000) {
    const auto stateOf = [](const QString& statFile) -> QByteArray {
        QFile file(statFile);
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray text = file.readAll();
        const qsizetype end = text.lastIndexOf(')'); // the name may hold blanks
        return end < 0 ? QByteArray() : text.mid(end + 2);
    };
    return QTest::qWaitFor(
        [&] {
            bool found = false;
            for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
                if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "zezer-bookd") continue;
                // "<state> <ppid> ...": a child of this test.
                if (stateOf(QStringLiteral("/proc/%1/stat").arg(pid)).split(' ').value(1).toInt() != int(::getpid()))
                    continue;
                found = true;
                const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
                for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                    if (!stateOf(tasks.filePath(task + QStringLiteral("/stat"))).startsWith('T')) return false;
            }
            return found;
        },
        TimeoutMs);
}

} // namespace kv::test
