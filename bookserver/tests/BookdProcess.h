// zezer-bookd as a child program of a test: started over a folder on a loopback port, which it
// announces on its first line; it goes with the object however the test ends, in bounded waits.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kv::test {

struct TBookdProcess {
    QProcess Server;
    int Port = 0; // 0 while the server has not started and announced its port

    // Program: the server program's path; port 0: a free one.
    TBookdProcess(const QString& Program, const QString& Folder, int port = 0) {
        Server.setProgram(Program);
        Server.setArguments({Folder, QString::number(port)});
        Server.start();
        if (Server.waitForStarted(5000) && Server.waitForReadyRead(5000))
            Port = QString::fromUtf8(Server.readLine()).trimmed().section(u':', -1).toInt();
    }
    ~TBookdProcess() {
        if (Server.state() == QProcess::NotRunning) return;
        Server.terminate();
        if (!Server.waitForFinished(5000)) {
            Server.kill();
            Server.waitForFinished(5000);
        }
    }
    TBookdProcess(const TBookdProcess&) = delete;
    TBookdProcess& operator=(const TBookdProcess&) = delete;
};

} // namespace kv::test
