// zezer-bookd: serves the account books of one folder to the program over the network until
// it is ended (SIGINT or SIGTERM): over TLS only when given a certificate and its key, else
// plain, which it warns of when it listens beyond this machine.
//   zezer-bookd <book folder> <port> [--listen <address>] [--files <folder> <user> <password>]
//               [--tls-cert <file> --tls-key <file>]
#include "bookserver/Bookd.Server.h"

#include "core/Exception.h"

#include <QDir>
#include <QHostAddress>
#include <QString>

#include <csignal>
#include <cstdio>

using namespace kv;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: zezer-bookd <book folder> <port> [--listen <address>] "
                 "[--files <folder> <user> <password>] [--tls-cert <file> --tls-key <file>]\n");
    return 2;
}

bool IsLoopback(const QString& address) {
    return address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(address).isLoopback();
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
        } else if (arg == QLatin1String("--tls-cert") && i + 1 < argc) {
            options.TlsCertFile = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == QLatin1String("--tls-key") && i + 1 < argc) {
            options.TlsKeyFile = QString::fromLocal8Bit(argv[++i]);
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
    if (options.IsTls())
        std::printf("zezer-bookd: over TLS only, with the certificate %s\n", qPrintable(options.TlsCertFile));
    else if (!IsLoopback(options.Address))
        std::fprintf(stderr,
                     "zezer-bookd: warning: %s is no loopback address and the link is not encrypted: "
                     "anyone on the network can read it (serve over TLS with --tls-cert and --tls-key)\n",
                     qPrintable(options.Address));
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Shutdown();
    return 0;
}
