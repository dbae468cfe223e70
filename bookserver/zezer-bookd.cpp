// zezer-bookd: serves the account books of one folder to the program over the network until
// it is ended (SIGINT or SIGTERM): over TLS only when given a certificate and its key, else
// plain, which it warns of when it listens beyond this machine.
//   zezer-bookd <book folder> <port> [--listen <address>] [--session-idle <minutes>]
//               [--statement-seconds <seconds>] [--write-seconds <seconds>] [--max-upload-mb <MB>]
//               [--files <folder> <user> [--files-password-file <file>]] [--tls-cert <file> --tls-key <file>]
// The file service's password comes from the file named (one its owner alone may read), else
// from ZEZER_BOOKD_FILES_PASSWORD; never from the command line, which every user of the machine
// can read; an empty one is refused.
#include "bookserver/Bookd.Server.h"

#include "core/Exception.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QString>

#include <csignal>
#include <cstdio>

using namespace kv;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: zezer-bookd <book folder> <port> [--listen <address>] [--session-idle <minutes>]\n"
                 "       [--statement-seconds <seconds>] [--write-seconds <seconds>] [--max-upload-mb <MB>]\n"
                 "       [--files <folder> <user> [--files-password-file <file>]] [--tls-cert <file> --tls-key <file>]\n"
                 "The file service's password is read from --files-password-file (its first line; a file\n"
                 "only its owner may read) or from the environment variable ZEZER_BOOKD_FILES_PASSWORD.\n");
    return 2;
}

bool IsLoopback(const QString& address) {
    return address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(address).isLoopback();
}

// A whole number of at least 1 from an argument; 0 when it is none.
int Positive(const char* text) {
    bool ok = false;
    const int value = QString::fromLocal8Bit(text).toInt(&ok);
    return ok && value > 0 ? value : 0;
}

// The first line of the file, which no one but its owner may read or change; raises Exception
// when it cannot be read or is open to others.
QString ReadPassword(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("zezer-bookd: cannot read the file service's password from %1").arg(fileName));
    CheckPrivateFile(fileName, QStringLiteral("the password file"));
    return QString::fromUtf8(file.readLine()).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
}

// The file service's password: from the file when one is named, else from the environment.
// Raises Exception when there is none, it is empty or its file is open to others.
QString FilesPassword(const QString& passwordFile) {
    QString password;
    if (!passwordFile.isEmpty())
        password = ReadPassword(passwordFile);
    else if (qEnvironmentVariableIsSet("ZEZER_BOOKD_FILES_PASSWORD"))
        password = qEnvironmentVariable("ZEZER_BOOKD_FILES_PASSWORD");
    else
        throw Exception(QStringLiteral("zezer-bookd: --files needs its password in --files-password-file or "
                                       "ZEZER_BOOKD_FILES_PASSWORD"));
    if (password.isEmpty())
        throw Exception(QStringLiteral("zezer-bookd: the file service's password is empty (%1); give it one")
                            .arg(passwordFile.isEmpty() ? QStringLiteral("ZEZER_BOOKD_FILES_PASSWORD") : passwordFile));
    return password;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    TBookServerOptions options;
    options.BookFolder = QString::fromLocal8Bit(argv[1]);
    bool portOK = false;
    options.Port = QString::fromLocal8Bit(argv[2]).toInt(&portOK);
    if (!portOK || options.Port < 0 || options.Port > 65535 || !QDir(options.BookFolder).exists()) return Usage();
    QString passwordFile;
    for (int i = 3; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--listen") && i + 1 < argc) {
            options.Address = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == QLatin1String("--session-idle") && i + 1 < argc) {
            const int minutes = Positive(argv[++i]);
            if (minutes == 0) return Usage();
            options.SessionIdleMs = minutes * 60 * 1000;
        } else if (arg == QLatin1String("--statement-seconds") && i + 1 < argc) {
            const int seconds = Positive(argv[++i]);
            if (seconds == 0 || seconds > 24 * 60 * 60) return Usage();
            options.StatementMs = seconds * 1000;
        } else if (arg == QLatin1String("--write-seconds") && i + 1 < argc) {
            const int seconds = Positive(argv[++i]);
            if (seconds == 0 || seconds > 24 * 60 * 60) return Usage();
            options.WriteMs = seconds * 1000;
        } else if (arg == QLatin1String("--max-upload-mb") && i + 1 < argc) {
            const int megabytes = Positive(argv[++i]);
            if (megabytes == 0 || megabytes > 2047) return Usage();
            options.MaxUploadBytes = int64_t(megabytes) * 1024 * 1024;
        } else if (arg == QLatin1String("--files") && i + 2 < argc) {
            options.FileFolder = QString::fromLocal8Bit(argv[++i]);
            options.FileUser = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == QLatin1String("--files-password-file") && i + 1 < argc) {
            passwordFile = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == QLatin1String("--tls-cert") && i + 1 < argc) {
            options.TlsCertFile = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == QLatin1String("--tls-key") && i + 1 < argc) {
            options.TlsKeyFile = QString::fromLocal8Bit(argv[++i]);
        } else {
            return Usage();
        }
    }
    if (!options.FileFolder.isEmpty()) {
        try {
            options.FilePassword = FilesPassword(passwordFile);
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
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
