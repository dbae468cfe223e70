// zezer-bookd as a child program of a test: started over a folder on a loopback port, which it
// announces on its first line; it goes with the object however the test ends, in bounded waits.
#pragma once

#include "core/tests/ChildProgram.h"

#include <QString>

namespace kv::test {

struct TBookdProcess {
    TChildProgram Server;
    int Port = 0; // 0 while the server has not started and announced its port

    // Program: the server program's path; port 0: a free one; Options after the port.
    TBookdProcess(const QString& Program, const QString& Folder, int port = 0, const QStringList& Options = {},
                  const QList<QPair<QString, QString>>& Env = {}) {
        static const QByteArray Serving = "zezer-bookd: serving ";
        if (!Server.Start(Program, QStringList{Folder, QString::number(port)} + Options, Env) ||
            !Server.WaitForOutput(Serving, 20000))
            return;
        const QByteArray out = Server.Output();
        const qsizetype at = out.indexOf(Serving);
        Port = QString::fromUtf8(out.mid(at, out.indexOf('\n', at) - at)).trimmed().section(u':', -1).toInt();
    }
};

} // namespace kv::test
