// A tiny HTTP server for tests of web requests: it listens on 127.0.0.1 only, on a port the
// system picks, records every request and answers each from a script (status, body, or a
// reply that never comes). It serves a bounded number of requests and closes with its scope.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>
#include <memory>

namespace kv::test {

class TLoopbackHttpServer {
public:
    struct TAnswer {
        int Status = 200;
        QByteArray Body;
        QByteArray ContentType = "text/xml; charset=utf-8";
        bool Hang = false;       // send nothing and keep the connection open
        bool SendLength = true;  // without Content-Length, the body ends with the connection
        int HangAfterBytes = -1; // send the headers and this many body bytes, then stall
    };
    struct TRequest {
        QByteArray Method;
        QByteArray Path;
        QMap<QByteArray, QByteArray> Headers; // names in lower case
        QByteArray Body;
    };

    explicit TLoopbackHttpServer(int maxRequests = 16) : FMaxRequests(maxRequests) {
        QObject::connect(&FServer, &QTcpServer::newConnection, &FServer, [this] { Accept(); });
        FServer.listen(QHostAddress::LocalHost, 0);
    }
    ~TLoopbackHttpServer() {
        FServer.close();
        for (QTcpSocket* socket : FServer.findChildren<QTcpSocket*>())
            socket->abort();
    }

    bool IsListening() const { return FServer.isListening(); }
    // "127.0.0.1:<port>", as the maker's host or the authority of a URL.
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(FServer.serverPort()); }
    QString Url(const QString& path) const { return QStringLiteral("http://") + Host() + path; }

    // Answers are used first in first out; without one a request gets 404.
    void Answer(TAnswer answer) { FAnswers.push_back(std::move(answer)); }
    void Answer(int status, const QByteArray& body = QByteArray()) {
        TAnswer answer;
        answer.Status = status;
        answer.Body = body;
        Answer(answer);
    }

    QList<TRequest> Requests;

private:
    void Accept() {
        while (QTcpSocket* socket = FServer.nextPendingConnection()) {
            socket->setParent(&FServer);
            if (FServed >= FMaxRequests) {
                socket->abort();
                continue;
            }
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                TryServe(socket, *buffer);
            });
        }
    }

    void TryServe(QTcpSocket* socket, QByteArray& buffer) {
        qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        TRequest request;
        QList<QByteArray> lines = buffer.left(end).split('\n');
        QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.Method = first.value(0);
        request.Path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.Headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        qsizetype length = request.Headers.value("content-length", "0").toLongLong();
        if (buffer.size() < end + 4 + length) return;
        request.Body = buffer.mid(end + 4, length);
        buffer.clear();
        Requests.append(request);
        ++FServed;

        TAnswer answer;
        answer.Status = 404;
        if (!FAnswers.empty()) {
            answer = FAnswers.front();
            FAnswers.pop_front();
        }
        if (answer.Hang) return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.Status) + " Scripted\r\n";
        head += "Content-Type: " + answer.ContentType + "\r\n";
        if (answer.SendLength) head += "Content-Length: " + QByteArray::number(answer.Body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (answer.HangAfterBytes >= 0) {
            socket->write(head + answer.Body.left(answer.HangAfterBytes));
            return;
        }
        socket->write(head + answer.Body);
        socket->disconnectFromHost();
    }

    QTcpServer FServer;
    std::deque<TAnswer> FAnswers;
    int FMaxRequests;
    int FServed = 0;
};

} // namespace kv::test
