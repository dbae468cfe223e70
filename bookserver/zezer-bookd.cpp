// zezer-bookd: serves the account books of one folder to the program over the network until
// it is ended (SIGINT or SIGTERM): over TLS only when given a certificate and its key, else
// plain, which it warns of when it listens beyond this machine.
//   zezer-bookd <book folder> <port> [--listen <address>] [--session-idle <minutes>]
//               [--statement-seconds <seconds>] [--write-seconds <seconds>] [--max-upload-mb <MB>]
//               [--max-annex-mb <MB>] [--files <folder> <user> [--files-password-file <file>]]
//               [--tls-cert <file> --tls-key <file>]
// The file service's password comes from the file named (one its owner alone may read), else
// from ZEZER_BOOKD_FILES_PASSWORD; never from the command line, which every user of the machine
// can read; an empty one is refused. A command line it cannot take is named, with the usage.
#include "accountbook/SqliteMemory.h"
#include "bookserver/Bookd.Server.h"
#include "bookserver/Bookd.UserHoldings.h"

#include "core/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QString>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <limits>

using namespace kv;

namespace {

// A command line that cannot be served: what is wrong with it.
struct EUsage {
    QString What;
};

// Says what is wrong, then how the program is called; the exit code of a bad command line.
int Usage(const QString& what) {
    if (!what.isEmpty()) std::fprintf(stderr, "zezer-bookd: %s\n", what.toLocal8Bit().constData());
    std::fprintf(stderr,
                 "usage: zezer-bookd <book folder> <port> [--listen <address>] [--session-idle <minutes>]\n"
                 "       [--statement-seconds <seconds>] [--write-seconds <seconds>] [--max-upload-mb <MB>]\n"
                 "       [--max-annex-mb <MB>] [--files <folder> <user> [--files-password-file <file>]]\n"
                 "       [--tls-cert <file> --tls-key <file>]\n"
                 "The file service's password is read from --files-password-file (its first line; a file\n"
                 "only its owner may read) or from the environment variable ZEZER_BOOKD_FILES_PASSWORD.\n"
                 "A book's attachments take at most --max-upload-mb (default %d) each and --max-annex-mb\n"
                 "(default %d) in all.\n",
                 int(TBookServerOptions::DefaultMaxUploadBytes / (1024 * 1024)),
                 int(TBookServerOptions::DefaultMaxAnnexBytes / (1024 * 1024)));
    return 2;
}

// The whole number that the text is, digits alone (no sign, no blank); false for anything else.
bool WholeNumber(const QString& text, int& value) {
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

bool IsLoopback(const QString& address) {
    return address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(address).isLoopback();
}

// The arguments after the folder and the port, one after another.
class TArgs {
public:
    TArgs(int argc, char** argv) : FArgc(argc), FArgv(argv) {}
    bool AtEnd() const { return FAt >= FArgc; }
    QString Next() { return QString::fromLocal8Bit(FArgv[FAt++]); }
    // The value of the option just read; raises EUsage when the command line ends before it.
    QString Value(const QString& option, const char* what = "a value") {
        if (AtEnd()) throw EUsage{QStringLiteral("%1 needs %2").arg(option, QLatin1String(what))};
        return Next();
    }
    // A whole number from 1 to Max as the option's value; raises EUsage for anything else.
    int Whole(const QString& option, int Max) {
        const QString text = Value(option, "a number");
        int value = 0;
        if (!WholeNumber(text, value) || value < 1 || value > Max)
            throw EUsage{QStringLiteral("%1 takes a whole number from 1 to %2, not %3").arg(option).arg(Max).arg(text)};
        return value;
    }

private:
    const int FArgc;
    char** const FArgv;
    int FAt = 3;
};

// The options of the command line and the name of the password file; raises EUsage for what it
// cannot take.
TBookServerOptions ReadCommandLine(int argc, char** argv, QString& passwordFile) {
    if (argc < 3) throw EUsage{QStringLiteral("the book folder and the port are needed")};
    TBookServerOptions options;
    options.BookFolder = QString::fromLocal8Bit(argv[1]);
    if (!QFileInfo(options.BookFolder).isDir())
        throw EUsage{QStringLiteral("%1: no such folder").arg(options.BookFolder)};
    const QString port = QString::fromLocal8Bit(argv[2]);
    if (!WholeNumber(port, options.Port) || options.Port > 65535)
        throw EUsage{QStringLiteral("port \"%1\" is no whole number from 0 to 65535").arg(port)};
    constexpr int Day = 24 * 60 * 60;
    // Minutes whose milliseconds an int holds.
    constexpr int MaxIdleMinutes = std::numeric_limits<int>::max() / (60 * 1000);
    bool passwordFileGiven = false;
    for (TArgs args(argc, argv); !args.AtEnd();) {
        const QString arg = args.Next();
        if (arg == QLatin1String("--listen")) {
            options.Address = args.Value(arg, "an address");
        } else if (arg == QLatin1String("--session-idle")) {
            options.SessionIdleMs = args.Whole(arg, MaxIdleMinutes) * 60 * 1000;
        } else if (arg == QLatin1String("--statement-seconds")) {
            options.StatementMs = args.Whole(arg, Day) * 1000;
        } else if (arg == QLatin1String("--write-seconds")) {
            options.WriteMs = args.Whole(arg, Day) * 1000;
        } else if (arg == QLatin1String("--max-upload-mb")) {
            options.MaxUploadBytes = int64_t(args.Whole(arg, 2047)) * 1024 * 1024;
        } else if (arg == QLatin1String("--max-annex-mb")) {
            options.MaxAnnexBytes = int64_t(args.Whole(arg, 1024 * 1024)) * 1024 * 1024;
        } else if (arg == QLatin1String("--files")) {
            options.FileFolder = args.Value(arg, "a folder and a user");
            options.FileUser = args.Value(arg, "a folder and a user");
            if (!QFileInfo(options.FileFolder).isDir())
                throw EUsage{QStringLiteral("--files %1: no such folder").arg(options.FileFolder)};
        } else if (arg == QLatin1String("--files-password-file")) {
            passwordFile = args.Value(arg, "a file");
            passwordFileGiven = true;
        } else if (arg == QLatin1String("--tls-cert")) {
            options.TlsCertFile = args.Value(arg, "a file");
        } else if (arg == QLatin1String("--tls-key")) {
            options.TlsKeyFile = args.Value(arg, "a file");
        } else {
            throw EUsage{QStringLiteral("unknown option %1").arg(arg)};
        }
    }
    if (passwordFileGiven && options.FileFolder.isEmpty())
        throw EUsage{QStringLiteral("--files-password-file is the file service's: it needs --files")};
    return options;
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
    QString passwordFile;
    TBookServerOptions options;
    try {
        options = ReadCommandLine(argc, argv, passwordFile);
    } catch (const EUsage& e) {
        return Usage(e.What);
    }
    // Every call holds open files (TCallLimits::DescriptorsPerCall): the server takes all that
    // the system lets it, and admits as many calls as they hold.
    const int64_t descriptors = RaiseDescriptorLimit();
    // Before any thread: under a bound of the address space the threads share a few arenas.
    BoundMallocArenas();
    // SQLite's own temporary files (the spills of large sorts) go beside the books, on their
    // disk, not into the system's temporary folder. SQLite reads the variable once, when it
    // starts: set here, before any thread or connection exists, it is never read while written
    // (sqlite3_temp_directory, which SQLite reads at every such file, would have to be).
    qputenv("SQLITE_TMPDIR", QFile::encodeName(QDir(ServerTempFolder(options.BookFolder)).absolutePath()));
    // Before SQLite starts: SQLite's memory is counted and bounded from its first use.
    try {
        TSqliteMemory::Install();
    } catch (const Exception& e) {
        std::fprintf(stderr, "zezer-bookd: %s\n", e.what());
        return 1;
    }
    if (!options.FileFolder.isEmpty()) {
        try {
            options.FilePassword = FilesPassword(passwordFile);
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        }
    }
    // A peer that goes while the server writes to it is an error of that write alone: OpenSSL
    // writes to the peer's socket without MSG_NOSIGNAL, and SIGPIPE would end the server.
    std::signal(SIGPIPE, SIG_IGN);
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
    const TCallLimits& limits = server.Holdings().Limits();
    std::printf("zezer-bookd: %lld open files: at most %d calls under way, %d of a user, %d of a session\n",
                (long long)descriptors, limits.ServerCalls, limits.UserCalls, limits.SessionCalls);
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Shutdown();
    return 0;
}
