// zezer-bookd: serves the account books of one folder to the program over the network until
// it is ended (SIGINT or SIGTERM).
//   zezer-bookd <book folder> <port> [--listen <address>] [--files <folder> <user> <password>]
#include "bookserver/Bookd.Server.h"

#include "core/Exception.h"

#include <QDir>
#include <QString>

#include <csignal>
#include <cstdio>

using namespace kv;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: zezer-bookd <book folder> <port> [--listen <address>] "
                 "[--files <folder> <user> <password>]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    TBookServerOptions options;
    options.BookFolder = QString::fromLocal8Bit(argv[1]);
    bool portOK = false;
    options.Port = QString::fromLocal8Bit(argv[2]).toInt(&portOK);
    if (!portOK || options.Port < 0 || options.Port > 65535 || !QDir(options.BookFolder).exists()) return Usage();
    for (int i = 3; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--listen") && i + 1 < argc) {
            options.Address = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == QLatin1String("--files") && i + 3 < argc) {
            options.FileFolder = QString::fromLocal8Bit(argv[++i]);
            options.FileUser = QString::fromLocal8Bit(argv[++i]);
            options.FilePassword = QString::fromLocal8Bit(argv[++i]);
        } else {
            return Usage();
        }
    }
    // The stopSignals are waited for on this thread; the server's threads never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    TBookServer server(options);
    try {
        server.Start();
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("zezer-bookd: serving %s on %s:%d\n", qPrintable(QDir(options.BookFolder).absolutePath()),
                qPrintable(options.Address), server.Port());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Shutdown();
    return 0;
}
