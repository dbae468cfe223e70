// zezer-bookd's server: the account-book service over the "<name>.wdb" books of one folder
// (their identity, user sessions, the program's Jet SQL run through the local book's layer
// under each session's guard, downloads as consistent snapshots, attachments) and, when
// named, the file service over a folder of its own. Every call is checked against its
// service's transport account first. Given a certificate and its key it serves over TLS only;
// otherwise plain. What it writes besides the books stays in the book folder's disk, bounded.
#pragma once

#include "bookserver/Bookd.LoginLimit.h"
#include "bookserver/Bookd.UserHoldings.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace kv {

class TBookService;
class TConnectionFront;
class TFileService;
class TWorkPool;

struct TBookServerOptions {
    QString BookFolder;
    QString Address = QStringLiteral("127.0.0.1"); // where it listens
    int Port = 0;                                  // 0: a free port is chosen
    // The file service, served when FileFolder is set, for calls with this transport account.
    QString FileFolder;
    QString FileUser;
    QString FilePassword;
    // Both set: TLS only, with this certificate (PEM, the chain from the server's own) and its
    // private key (PEM, a file no one but its owner may read or change).
    QString TlsCertFile;
    QString TlsKeyFile;
    // A session ends after this long without a call.
    int SessionIdleMs = 4 * 60 * 60 * 1000;
    // A statement stops after this long without a row.
    int StatementMs = 60 * 1000;
    // A call that sends rows or a file ends when it has waited this long for its program to
    // take a part, an upload when it has waited this long for its program's next message (0:
    // StatementMs).
    int StallMs = 0;
    // The waits after failed logins (of the book service and of the file service).
    TLoginLimitSettings LoginLimit;
    // A statement or batch that holds the book's writer lock stops this long after it took it,
    // whatever StatementMs says: no writer waits longer for another.
    int WriteMs = DefaultWriteMs;
    // An attachment larger than this is refused before any of it is written.
    int64_t MaxUploadBytes = DefaultMaxUploadBytes;
    // An attachment that would bring a book's attachments beyond this in all is refused the same way.
    int64_t MaxAnnexBytes = DefaultMaxAnnexBytes;
    // An upload whose bytes come slower than this a second (counted from its head, after a
    // first StallMs) ends.
    int64_t UploadFloorBytes = DefaultUploadFloorBytes;
    // At most this many downloads of a book are sent at a time, each from a copy of its own in
    // ServerTempFolder; the next waits in line. The first of them ends once the first in line
    // has waited DownloadWaitMs for it.
    int DownloadCopies = 4;
    int DownloadWaitMs = 60 * 1000;
    // At most this many sessions, and per user of a book; a login at the user's cap ends his
    // session idle longest, one at MaxSessions that of the user who then holds the most (never
    // his only one; none left: the login is refused). Each book's Administrator holds his
    // MaxUserSessions besides, which no other user's login ends.
    int MaxSessions = 4096;
    int MaxUserSessions = 64;
    // The calls under way: at most MaxCalls in the server (0: as many as the process's open
    // files and threads hold, TCallLimits), SessionCalls in a session; a user's and the reserve
    // for logins and small calls follow from them (TCallLimits::Of).
    int MaxCalls = 0;
    int SessionCalls = TCallLimits::DefaultSessionCalls;

    static constexpr int DefaultWriteMs = 120 * 1000;
    static constexpr int64_t DefaultMaxUploadBytes = 50 * 1024 * 1024;
    static constexpr int64_t DefaultMaxAnnexBytes = int64_t(4096) * 1024 * 1024;
    // Far below what the program's upload sends over a slow line (a part of DbxChunkSize each
    // round trip: some 100 KB a second over 1 Mbit/s).
    static constexpr int64_t DefaultUploadFloorBytes = 8 * 1024;
    // The uploads a user of a book may have under way at a time, over all his sessions.
    static constexpr int MaxUserUploads = 3;

    bool IsTls() const { return !TlsCertFile.isEmpty() || !TlsKeyFile.isEmpty(); }
};

// Design:
//  1. No SQL, transfer or upload runs without a session that TryOpenSqlProxy opened for the
//     book: an unknown session is refused (UNAUTHENTICATED), the link's lost. The server
//     checks the password digest; the session knows its user.
//  2. A session ends at CloseSession, after SessionIdleMs without a call, when a login at
//     MaxSessions or MaxUserSessions ends it (the one idle longest of the user who holds the
//     most, never another's only one nor the Administrator's), and at its next call once its
//     user is disabled, deleted or has another password (UNAUTHENTICATED).
//     Logins and calls find their sessions through indexes; none scans them all.
//  3. A statement's failure is its call's answer (E_FAIL, or INVALID_ARGUMENT from the calls
//     that raise), also when the guard refused it or stopped it after StatementMs or, holding
//     the writer lock, WriteMs (StatementMs counts from the call's arrival: translating and
//     preparing included); the session stays. A value or statement text longer than
//     SessionValueBytes, or a statement of more than TSqliteDb::GuardedStatementTokens tokens,
//     fails at once (INVALID_ARGUMENT, also from a batch). A cancelled call
//     answers CANCELLED; a book file that fails below SQL, INTERNAL.
//  4. Every statement of a session runs under its TSessionGuard, which allows only what the
//     program sends: reads and writes of the book's own tables, the program's functions; no
//     password digest is readable, the table of users is written only with the user's rights
//     and keeps the built-in Administrator's management of users. The server's own statements
//     (opening and upgrading a book, login, password change, user list) run unguarded and name
//     main's tables. A connection goes back to the pool only with no temporary object.
//  5. A batch is one transaction, split and translated before it waits for the writer lock;
//     a statement takes the lock only when it writes; rows go to the program with no lock
//     held. Readers never wait.
//  6. A file name from the wire is used only when IsSafeFileName accepts it; otherwise the
//     call answers E_FAIL and no file is touched. Book names are checked the same way.
//  7. An upload is written beside its target and renamed into place only when complete; one
//     whose head says more than MaxUploadBytes is refused before anything is written, and one
//     that sends more bytes than its head said is ended and leaves nothing.
//  8. The file service needs its password: it is never served without one, and a call that
//     sends none is refused.
//  9. After a few failed logins of a user from an address, from an address, or of a user from
//     everywhere (then only for addresses he never logged in from), a login (TryOpenSqlProxy,
//     every call of the file service) that comes before its wait has passed is refused with
//     the time left, its outcome neither told nor counted (TLoginLimit); a name the book lacks
//     counts for its address alone. A login by the old form of the digest leaves it as stored.
// 10. The server's own files (the copies that downloads send) are made in ServerTempFolder,
//     which Start clears; a book has at most DownloadCopies such copies at a time: a download
//     that finds them in use waits in the order the requests came, a user's second one
//     (waiting or being sent) is refused at once, and the download that got its copy first is
//     ended once the first in line has waited DownloadWaitMs for it (a message,
//     INVALID_ARGUMENT, when it can still be told).
// 11. An upload that would bring its book's attachments beyond MaxAnnexBytes (the folder's
//     files and the uploads under way, counted whole), or that its user makes beside
//     MaxUserUploads of his under way, is refused before anything is written.
// 12. A call that leaves its book's write-ahead log beyond ServedJournalLimitBytes (a write
//     stopped or rolled back, a large one committed) has it checkpointed and cut back before
//     it answers, unless another writer holds the book (its own call does it then).
// 13. One server serves a book folder: Start takes the folder's lock (flock on the folder,
//     which belongs to its own open file description, so a second server in the same process
//     is shut out too) before it clears ServerTempFolder, and refuses a folder whose lock is
//     held. Shutdown and the destructor let go of it once the calls have ended; the system
//     lets go when the process ends, killed or not. A port is never shared (no SO_REUSEPORT):
//     one that another server or program listens on cannot be had, and is named so before
//     gRPC tries it.
// 15. A book file is served by one server at a time, whatever names lead to it (a symbolic or
//     hard link in another folder, another name in the same one): each served book holds its
//     file (TServedFileHold in TServedBook) from its opening until the server is destroyed. A
//     book another server holds is not served; the rest of the folder is. Start opens every
//     book of the folder and names in the log each it does not serve and why; InitDb answers
//     the program why in Chinese (a book held by another server, a file that is no SQLite
//     database or no account book, a book without its table of users, one that could not be
//     upgraded or opened).
// 14. A call that sends a stream (rows, a download, the file service's download, an upload's
//     progress) and has waited StallMs for its program to take a part is cancelled: a
//     program that stops reading keeps no cursor, read snapshot, download turn or copy longer.
//     Only the time a write waits for the program counts. An upload is cancelled too when it
//     has waited StallMs for its program's head, part or answer, or once its bytes came slower
//     than UploadFloorBytes a second (counted from its head, after a first StallMs): its part
//     file and its share of the total go.
// 15. A query whose read of the book has lasted StatementMs while the book's write-ahead log
//     stands beyond ServedJournalLimitBytes ends with a message (INVALID_ARGUMENT) when it
//     next sends rows, so that the log is cut back.
// 16. Every call of a session is admitted by what its user holds (TUserHoldings): a call beyond
//     its session's, its user's or the server's count of calls under way is refused at once
//     with its cause, and the SQLite memory of a user's calls together stays within his share.
//     A wait for the book's writer ends at the statement's limit or when its program gives up.
// 17. Every connection comes through the front (TConnectionFront), which ends TLS; the server
//     ends HTTP/2 (THttp2Session) and speaks gRPC's wire (TGrpcConnection) itself, and runs each
//     call on its own pool of threads (TWorkPool) in its holder's line (Bookd.Calls); a call's
//     peer is the peer the front accepted. A request message whose prefix says more than the
//     longest statement and its framing is refused at it (RESOURCE_EXHAUSTED) before any of it
//     is kept; every stream is counted in the server's table (TStreamTable) from its first
//     frame to its end, by connection, address or user, and server, with the bytes of requests
//     not yet whole, the stream that passes a bound refused; a connection's streams
//     are HTTP/2's SETTINGS_MAX_CONCURRENT_STREAMS (ConnectionStreams); a connection without its
//     preface ends; connections are bounded per address and in all (TFrontLimits::Of).
class TBookServer {
public:
    explicit TBookServer(const TBookServerOptions& Options);
    ~TBookServer();
    TBookServer(const TBookServer&) = delete;
    TBookServer& operator=(const TBookServer&) = delete;

    // Locks the book folder, clears ServerTempFolder, opens the folder's books (logging those
    // it does not serve) and listens; raises Exception when another server holds the folder,
    // the folder cannot be made empty, the address or port cannot be had, the file service
    // has no password, or the TLS files are not both given, cannot be read, or the key is open
    // to others than its owner. Holds nothing after it raised.
    void Start();
    // The port it listens on, once started.
    int Port() const;
    // What its users hold: the calls under way and their limits.
    TUserHoldings& Holdings();
    // Ends every call and stops; waits for the calls at most DeadlineMs; then lets go of the
    // book folder.
    void Shutdown(int DeadlineMs = 2000);

    struct TImpl; // the services' shared state
    // That state, for a benchmark that serves the same books beside the server.
    TImpl& State();

private:
    std::unique_ptr<TImpl> FImpl;
    // While it serves: the services, the pool of threads that runs their calls, the front.
    std::unique_ptr<TBookService> FBook;
    std::unique_ptr<TFileService> FFile;
    std::unique_ptr<TWorkPool> FPool;
    std::unique_ptr<TConnectionFront> FFront;
    int FFolderLock = -1; // the book folder, open and locked while it is served
};

// The streams one connection may have open at once, for sessions of SessionCalls calls: twice
// a session's calls (a program's connection carries one session, its keep-alive's ping beside),
// never fewer than twice the default's.
constexpr int ConnectionStreams(int SessionCalls) {
    return 2 * std::max(SessionCalls, TCallLimits::DefaultSessionCalls);
}

// "<book folder>/.zezer-bookd-tmp": the server's temporary files. No book's name reaches it (a
// book is "<name>.wdb", its attachments "<name>.wdb.annex/", the file service sends only files).
// zezer-bookd has SQLite put its own temporary files (the spills of large sorts) there too.
QString ServerTempFolder(const QString& BookFolder);

// Raises Exception when others than its owner may read or change the file (a private key, a
// password), naming What and how to make it private.
void CheckPrivateFile(const QString& FileName, const QString& What);

} // namespace kv
