// Helpers of the server's tests: a folder of fresh account books served by an in-process
// zezer-bookd on a loopback port, the hosted connection opened on one of them the way the
// driver opens it, a session's raw calls through the protocol, users added to a book, and what
// a server that refuses to start says.
#pragma once

#include "BookdProcess.h"
#include "accountbook/AccountBookSchema.h"
#include "accountbook/Dbx.AccountBook.Info.h"
#include "accountbook/DataConn.Dbx.Jet.h"
#include "accountbook/Kv.Authority.h"
#include "accountbook/tests/TestConn.h"
#include "accountbook/SqliteMemory.h"
#include "accountbook/vl.UncInfoBuilder.JLD.h"
#include "accountbook/velm.DbxConn.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "accountbook/tests/TestSupport.h"
#include "bookserver/Bookd.Server.h"
#include "core/EMBMD5.h"
#include "core/KvProgConst.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>


#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace kv::test {

// A program that serves books bounds SQLite's memory from SQLite's first use, as zezer-bookd
// does: so does every test program that includes this, before its main.
inline const bool SqliteMemoryInstalled = [] {
    TSqliteMemory::Install();
    return true;
}();

// The bytes of a file; empty when it cannot be read.
inline QByteArray FileBytes(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Short limits, so that a test of a lost server does not wait 45 s.
inline void ShortDbxTimeouts() {
    TDbxTimeouts::ConnectMs = 3000;
}

// The message with which a server of the options refuses to start; empty when it started (it
// stops again at once).
inline QString StartRefusal(const TBookServerOptions& options) {
    TBookServer server(options);
    try {
        server.Start();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

struct THostedBooks {
    QTemporaryDir Dir;
    std::unique_ptr<TBookServer> Server;
    int Port = 0;
    TUncTls ClientTls; // how Info and Connect reach the server

    // A folder with the book "账套" (more with AddBook), served at once.
    THostedBooks() {
        TestApp();
        ShortDbxTimeouts();
        AddBook(u"账套"_qs);
        Start();
    }
    ~THostedBooks() { Stop(); }

    QString BookFile(const QString& name) const { return Dir.filePath(name + u".wdb"_qs); }
    void AddBook(const QString& name) const { CreateAccountBook(BookFile(name)); }
    // Serves the folder again on the port it had (a free one the first time).
    void Start(const TBookServerOptions& extra = {}) {
        TBookServerOptions options = extra;
        options.BookFolder = Dir.path();
        options.Port = Port;
        Server = std::make_unique<TBookServer>(options);
        Server->Start();
        Port = Server->Port();
    }
    // Serves the file service of the folder for the transport account "site"/"secret" too.
    void ServeFiles(const QString& folder) {
        Stop();
        TBookServerOptions options;
        options.FileFolder = folder;
        options.FileUser = u"site"_qs;
        options.FilePassword = u"secret"_qs;
        Start(options);
    }
    // Serves the folder over TLS only, with the certificate and its key.
    void ServeTls(const QString& certFile, const QString& keyFile) {
        Stop();
        TBookServerOptions options;
        options.TlsCertFile = certFile;
        options.TlsKeyFile = keyFile;
        Start(options);
    }
    void Stop() {
        if (Server) Server->Shutdown(0);
        Server.reset();
    }
    QString UNC(const QString& book = u"账套"_qs) const {
        return u"JLD:127.0.0.1,%1|%2"_qs.arg(Port).arg(book);
    }
    // The information element of a book, as the driver's hosted opening makes it.
    Ref<IAccountBookInfoElement> Info(const QString& book = u"账套"_qs) const { return HostedBookInfo(Port, book, ClientTls); }
    // The data connection of a session for the user; null when refused.
    Ref<ISqlDataConn> Connect(const QString& user = u"Administrator"_qs, const QString& password = QString(),
                              const QString& book = u"账套"_qs) const {
        return HostedSqlConn(Port, book, user, password, ClientTls);
    }
};

// A session opened through the protocol, and its calls.
struct TSession {
    TDbxConnectionPtr Conn;
    QString Id;

    TSession(int port, const QString& user, const QString& password) {
        Conn = TCLDConnBuilder{KvProgConst().Program_Name, u"127.0.0.1"_qs, QString::number(port)}.ConnectSession(
            u"账套"_qs, user, Id, MD5Str(password), {}, nullptr, MD5StrOldForm(password));
    }
    explicit operator bool() const { return bool(Conn); }
    TDbxSqlSVRProxy Proxy() const { return TDbxSqlSVRProxy(Conn); }
    int Batch(const QString& sql) const { return Proxy().ExecuteBatchSql(Id, sql); }
    int Effect(const QString& sql) const {
        int affected = 0;
        return Proxy().ExecuteEffectSql(Id, sql, affected);
    }
    Variant Value(const QString& sql) const { return Proxy().ExecuteOneValueSql(Id, sql); }
    QList<QList<Variant>> Rows(const QString& sql) const {
        QList<QList<Variant>> rows;
        auto reader = Proxy().ExecuteQuerySql(Id, sql);
        QList<Variant> row;
        while (reader->Next(row))
            rows << row;
        return rows;
    }
    // Whether the server still knows the session.
    bool Alive() const {
        try {
            Proxy().Noop(Id);
            return true;
        } catch (const EDbxLinkError& e) {
            if (!e.SessionLost()) throw;
            return false;
        }
    }
};

// Rights text that grants nothing of the user-accounts item.
inline const QString NoRights = QString();

// The rights text that grants the operations of Mask (bit 0 view, 1 new, 2 change rights,
// 3 reset a password, 4 delete) of the user-accounts item and nothing else.
inline QString AccountsRights(int Mask) {
    return QStringLiteral("<__AuthorityElements><%1>%2</%1></__AuthorityElements>")
        .arg(TMD5AccountAuthorityElement::ClassIID.ToString(), QString::number(Mask));
}

// Adds users to the stopped server's book and serves it again.
inline void AddUsers(THostedBooks& books, const QList<std::tuple<QString, QString, QString>>& users,
                     const TBookServerOptions& options = {}) {
    books.Stop();
    {
        auto db = OpenAccountBook(books.BookFile(u"账套"_qs));
        for (const auto& [name, digest, rights] : users)
            db->ExecuteEffect(u"insert into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) "
                              "values (%1,0,%2,%2,%3,%4);"_qs.arg(G(CreateRandomGUID()), S(name), S(digest), S(rights)));
    }
    books.Start(options);
}

inline void AddClerk(THostedBooks& books, const TBookServerOptions& options = {}) {
    AddUsers(books, {{u"clerk"_qs, MD5Str(u"pw"_qs), NoRights}}, options);
}

// What a call answered: empty when it went through, else the failure's text.
inline QString CallFailure(const std::function<void()>& Call) {
    try {
        Call();
        return {};
    } catch (const Exception& e) {
        return e.Message();
    }
}

// Waits until Holds answers true, at most Ms; whether it did.
inline bool Await(const std::function<bool()>& Holds, qint64 Ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    while (!Holds()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Logs the user in over Conn as the program does, the session left open: empty when he came in,
// else the server's cause.
inline QString LoginRefusal(const TDbxConnectionPtr& Conn, const QString& User, const QString& Password) {
    QString session;
    TDbxLoginNotice notice;
    try {
        if (TDbxSqlSVRProxy(Conn).TryOpenSqlProxy(User, MD5Str(Password), session, MD5StrOldForm(Password), &notice))
            return QString();
    } catch (const Exception& e) {
        return e.Message();
    }
    return notice.Cause.isEmpty() ? u"refused without a cause"_qs : notice.Cause;
}
inline QString LoginRefusal(int Port, const QString& User, const QString& Password) {
    return LoginRefusal(TCLDConnBuilder{KvProgConst().Program_Name, u"127.0.0.1"_qs, QString::number(Port)}
                            .ConnectAccountBook(u"账套"_qs),
                        User, Password);
}

} // namespace kv::test
