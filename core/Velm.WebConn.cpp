// HTTP requests and downloads on Qt Network: one network manager on the user-interface
// thread does every transfer; synchronous forms wait in a local event loop.
#include "core/Velm.WebConn.h"

#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Variant.h"
#include "core/Velm.Prog.h"
#include "core/uCommFunc.h"
#include "core/velm.XMLWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>

namespace kv {

namespace {

// Sends form posts and gets, and streams downloads to disk, through one network manager on the
// application's thread. Each address passes the URL test before a request is built. The reply then
// either goes to a callback, in the asynchronous forms, or is awaited in a local event loop that
// keeps polling the caller's progress object. That loop also handles other user-interface events,
// so program code can run while a synchronous call is still waiting. Around this stand helpers
// that build addresses and form bodies and read typed values out of XML replies.
constexpr int ShowIntervalMS = 20;
constexpr int RateIntervalMS = 1000;

// Codes of a failed download, as the platform's download reported them.
constexpr HRESULT INET_E_CANNOT_CONNECT = HRESULT(0x800C0004u);
constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = HRESULT(0x800C0005u);
constexpr HRESULT INET_E_DOWNLOAD_FAILURE = HRESULT(0x800C0008u);
constexpr HRESULT INET_E_CONNECTION_TIMEOUT = HRESULT(0x800C000Bu);
// The HTTP status is added to this base: 404 is 0x194 and gives 0x80190194.
constexpr uint32_t HTTP_E_STATUS_BASE = 0x80190000u;

// The one network manager, owned by the application and living on its thread.
QNetworkAccessManager& Manager() {
    static QPointer<QNetworkAccessManager> manager;
    QCoreApplication* app = QCoreApplication::instance();
    Q_ASSERT_X(app && QThread::currentThread() == app->thread(), "Velm.WebConn",
               "web requests start on the user-interface thread");
    // The application deletes the manager as its child; the QPointer then turns null, so a new
    // application object gets a new manager instead of a dangling one.
    if (!manager) manager = new QNetworkAccessManager(app);
    return *manager;
}

// Only http and https addresses are requested; anything else is no URL.
bool UsableURL(const QString& text, QUrl& url) {
    if (text.isEmpty()) return false;
    url = QUrl(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

bool IsLoopbackHost(const QString& host) {
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// When redirects are followed, a step from https down to http is refused. Otherwise a 3xx reply is
// handed back to the caller with its own status.
QNetworkRequest NewRequest(QUrl url, bool followRedirects) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                         : QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// The form POST; Qt counts Content-Length in bytes of the body, which for the URL-encoded
// bodies of the program equals its characters.
QNetworkReply* StartPost(const TWebConn& conn, QUrl url) {
    // The account has to go into the URL before NewRequest copies it.
    if (!conn.User.isEmpty()) {
        url.setUserName(conn.User);
        url.setPassword(conn.PassWord);
    }
    QNetworkRequest request = NewRequest(url, false);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    return Manager().post(request, conn.Data.toUtf8());
}

// The finished request, or null when no HTTP reply came: a transfer error (refused, host not
// found, aborted, closed early) rather than a status the server sent.
Ref<TXMLHTTPRequest> RequestOf(QNetworkReply* reply) {
    QNetworkReply::NetworkError error = reply->error();
    // Qt numbers network and proxy errors below ContentAccessDenied and errors reported by the
    // server from there on. A 404 therefore still yields a request with status 404, while a
    // refused connection yields null.
    if (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) return nullptr;
    QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return nullptr;
    return MakeRef<TXMLHTTPRequest>(status.toInt(), reply->readAll(),
                                    reply->header(QNetworkRequest::ContentTypeHeader).toString());
}

// Status 0 stands for "no reply", so an asynchronous handler gets an object to ask instead of a
// null pointer.
Ref<TXMLHTTPRequest> NoReply() {
    return MakeRef<TXMLHTTPRequest>(0, QByteArray(), QString());
}

void Deliver(const Ref<TXMLHTTPRequest>& request, const TGUID& sessionIID,
             const TOnXmlHttpReadyEvent& onReady) {
    // The handler gets a bare pointer, kept alive by the reference held here only while the call
    // lasts.
    if (onReady) Guard([&] { onReady(request.get(), sessionIID); });
}

enum class TAsynKind { Get, Post };

void StartAsyn(TAsynKind kind, const TWebConn& conn, const TGUID& sessionIID, TOnXmlHttpReadyEvent onReady) {
    QUrl url;
    if (!UsableURL(conn.URL, url)) {
        // The failure is queued rather than delivered at once, so the handler runs only after
        // StartAsyn has returned, just as with a real request.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [sessionIID, onReady] { Deliver(NoReply(), sessionIID, onReady); },
            Qt::QueuedConnection);
        return;
    }
    QNetworkReply* reply =
        kind == TAsynKind::Get ? Manager().get(NewRequest(url, false)) : StartPost(conn, url);
    // The timer is a child of the reply and dies with it. Its abort makes the reply emit finished,
    // so a timeout reaches the handler below and is delivered as status 0.
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit->start(conn.TimeOutMS);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, sessionIID, onReady] {
        Ref<TXMLHTTPRequest> request = RequestOf(reply);
        // The reply is still emitting its signal here, so it must not be deleted directly. Its
        // body has already been copied into the request.
        reply->deleteLater();
        Deliver(request ? request : NoReply(), sessionIID, onReady);
    });
}

// Leaves destruction to the event loop, because a reply may still have events or signals under way
// when its holder goes out of scope.
struct TLaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};
using TReplyHold = std::unique_ptr<QNetworkReply, TLaterDeleter>;

// Waits in a local event loop until the reply finishes, calling turn at once and then every
// 20 ms with the milliseconds since the start; turn answers false to stop, which aborts the
// reply. Answers false when stopped. An exception of turn stops as well and is raised once
// the reply is aborted: nothing escapes into Qt.
bool WaitForReply(QNetworkReply* reply, const std::function<bool(qint64 elapsedMs)>& turn) {
    QEventLoop loop;
    QTimer ticker;
    QElapsedTimer elapsed;
    bool stopped = false;
    std::exception_ptr failure;
    // An exception from turn is parked here and raised again after the loop has ended, since it
    // must not pass through Qt's event dispatching.
    auto tick = [&] {
        try {
            stopped = !turn(elapsed.elapsed());
        } catch (...) {
            failure = std::current_exception();
            stopped = true;
        }
        if (stopped) loop.quit();
    };
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&ticker, &QTimer::timeout, &loop, tick);
    elapsed.start();
    // The first turn runs before the loop, so a stop that was already requested ends the wait
    // immediately.
    tick();
    // A reply that finished during the first turn has already sent its signal; entering the loop
    // then would miss it.
    if (!stopped && !reply->isFinished()) {
        ticker.start(ShowIntervalMS);
        loop.exec();
        ticker.stop();
    }
    // A stopped wait answers false even if the reply finished in the meantime.
    if (stopped && !reply->isFinished()) reply->abort();
    if (failure) std::rethrow_exception(failure);
    return !stopped;
}

HRESULT DownloadErrorCode(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return INET_E_CANNOT_CONNECT;
    case QNetworkReply::HostNotFoundError:
        return INET_E_RESOURCE_NOT_FOUND;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // only the inactivity limit cancels
        return INET_E_CONNECTION_TIMEOUT;
    default:
        return INET_E_DOWNLOAD_FAILURE;
    }
}

} // namespace

QString MakerWebURL(IProgramOption* option, QStringView path) {
    QString host = option ? option->Get_UpdateServer().trimmed() : QString();
    while (host.endsWith(u'/')) host.chop(1);
    if (host.isEmpty()) return QString();
    const bool withScheme = host.startsWith(u"https://", Qt::CaseInsensitive) || host.startsWith(u"http://", Qt::CaseInsensitive);
    return Format(withScheme ? u"%s%s" : u"http://%s%s", {host, path.toString()});
}

// Accepts https to any host, and plain http only to this machine.
bool IsTrustedServiceURL(const QString& URL) {
    QUrl url;
    if (!UsableURL(URL, url)) return false;
    return url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 || IsLoopbackHost(url.host());
}

QString MakerWebURL(QStringView path) {
    IProgram* prog = GetProgram();
    // The temporary reference lasts until the end of the whole statement, so the bare option
    // pointer stays valid during the call.
    return MakerWebURL(prog ? prog->Get_Option().get() : nullptr, path);
}

// Only the values are encoded, so keys must already be fit for a URL. An empty value keeps its
// field: a with "1" and b with "" give "a=1&b=".
QString FormBody(std::initializer_list<std::pair<QStringView, QString>> fields) {
    QString body;
    for (const auto& [key, value] : fields) {
        if (!body.isEmpty()) body += u'&';
        body += key.toString() + u'=' + URLEncodeUTF8(value);
    }
    return body;
}

// A missing node answers false and leaves out unchanged; a node that is present but empty answers
// true with empty text.
bool ReadReplyText(TXMLDOMDocument& doc, const QString& xpath, QString& out) {
    TXMLNode node = doc.Node().SelectSingleNode(xpath);
    if (node.IsNull()) return false;
    out = node.Text();
    return true;
}

bool ReadReplyBool(TXMLDOMDocument& doc, const QString& xpath, bool& out) {
    QString text;
    if (!ReadReplyText(doc, xpath, text)) return false;
    try {
        // An empty element counts as false. Text that is no truth value raises with the path in
        // the message, and out keeps its value.
        out = !text.isEmpty() && Variant(text).ToBool();
    } catch (const EVariantError&) {
        throw Exception(Format(u"%s: \"%s\" is no truth value", {xpath, text}));
    }
    return true;
}

bool ReadReplyInt(TXMLDOMDocument& doc, const QString& xpath, int32_t& out) {
    QString text;
    if (!ReadReplyText(doc, xpath, text)) return false;
    int value = 0;
    if (!text.isEmpty() && !TryStrToInt(text, value))
        throw Exception(Format(u"%s: \"%s\" is no integer", {xpath, text}));
    // Reached only after a successful parse or for empty text, which gives 0.
    out = value;
    return true;
}

// Looks only at the local network interfaces; a true answer does not mean that any server can be
// reached.
bool CheckOnline() {
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : interfaces) {
        QNetworkInterface::InterfaceFlags flags = i.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack) && !i.addressEntries().isEmpty())
            return true;
    }
    return false;
}

bool CheckOnlineFor(const QString& URL) {
    QUrl url;
    // A server on this machine can be reached without a network connection, so the interface check
    // is skipped.
    if (UsableURL(URL, url) && IsLoopbackHost(url.host())) return true;
    return CheckOnline();
}

// ---- TXMLHTTPRequest ----

TXMLHTTPRequest::TXMLHTTPRequest(int status, QByteArray body, QString contentType)
    : FStatus(status), FBody(std::move(body)), FContentType(std::move(contentType)) {}

QString TXMLHTTPRequest::ResponseText() const {
    int at = FContentType.indexOf(u"charset=", 0, Qt::CaseInsensitive);
    if (at >= 0) {
        // The 8 is the length of "charset=". From "text/xml; charset="GBK"; x" this leaves GBK; a
        // name the decoder does not know falls back to UTF-8.
        QString charset = FContentType.mid(at + 8).section(u';', 0, 0).trimmed().remove(u'"');
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid()) return decoder.decode(FBody);
    }
    return QString::fromUtf8(FBody);
}

Ref<TXMLDOMDocument> TXMLHTTPRequest::ResponseXML() const {
    Ref<TXMLDOMDocument> doc = MakeRef<TXMLDOMDocument>();
    if (!doc->LoadXml(ResponseText())) return nullptr;
    return doc;
}

// ---- TWebConn ----

void TWebConn::Asynget(const TWebConn& conn, const TGUID& sessionIID, TOnXmlHttpReadyEvent onReady) {
    StartAsyn(TAsynKind::Get, conn, sessionIID, std::move(onReady));
}

void TWebConn::AsynPost(const TWebConn& conn, const TGUID& sessionIID, TOnXmlHttpReadyEvent onReady) {
    StartAsyn(TAsynKind::Post, conn, sessionIID, std::move(onReady));
}

Ref<TXMLHTTPRequest> TWebConn::Post(const TWebConn& conn, IProgressTaskCallback* PtaskCB) {
    QUrl url;
    // These exits come before the task scope, so no task is announced for a request that is never
    // sent.
    if (!UsableURL(conn.URL, url) || !CheckOnlineFor(conn.URL)) return nullptr;

    QString verb = conn.ProgressName.isEmpty() ? QStringLiteral("获取") : conn.ProgressName;
    TTaskScope task(PtaskCB, conn.TaskName);
    TReplyHold reply(StartPost(conn, url));
    bool finished = WaitForReply(reply.get(), [&](qint64 elapsedMs) {
        if (PtaskCB) {
            PtaskCB->ShowText(Format(u"%s中...%d秒", {verb, int(elapsedMs / 1000)}));
            if (PtaskCB->QueryStoped()) return false;
        }
        // This limits the whole exchange, not just silence on the line, and is tested at each
        // turn, about every 20 ms.
        return elapsedMs <= conn.TimeOutMS;
    });
    return finished ? RequestOf(reply.get()) : nullptr;
}

// Null means no reply or a status that is not OK. A good status with a body that is no XML gives
// an empty document, so a caller can tell the two apart.
Ref<TXMLDOMDocument> TWebConn::PostForXML(const TWebConn& conn, IProgressTaskCallback* PtaskCB) {
    Ref<TXMLHTTPRequest> request = Post(conn, PtaskCB);
    if (!request || !request->IsOK()) return nullptr;
    Ref<TXMLDOMDocument> doc = request->ResponseXML();
    return doc ? doc : MakeRef<TXMLDOMDocument>();
}

// ---- TProgressBindCB ----

void TProgressBindCB::OnStartBinding() {
    Position = 0;
    Max = 100;
    bCanceled = false;
    StatusText = QStringLiteral("开始");
    FRateTick = GetTickCount();
    KBs = 0;
    FPriorProgress = 0;
}

bool TProgressBindCB::OnProgress(uint64_t progress, int64_t maximum) {
    // A total of 0 or -1 means the length is unknown; the position then stays where it was.
    if (maximum > 0) {
        // Half the maximum is added to round to the nearest percent: 2 of 3 bytes give (200 + 1) /
        // 3 = 67.
        Position = int((progress * 100 + uint64_t(maximum) / 2) / uint64_t(maximum));
        Max = 100;
    }
    uint32_t now = GetTickCount();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000400
    // it gives 0x500, or 1280 ms.
    if (uint32_t(now - FRateTick) >= RateIntervalMS) {
        FRateTick = now;
        // The shift turns bytes into KB, and the interval is taken as one second even when it ran
        // longer: 2097152 new bytes show as 2048. The comparison keeps a falling count from
        // wrapping to a huge rate.
        KBs = progress > FPriorProgress ? int((progress - FPriorProgress) >> 10) : 0;
        FPriorProgress = progress;
        StatusText = KBs < 1 ? QStringLiteral("下载中...") : Format(u"下载中(%dKB/秒)", {KBs});
    }
    return !bCanceled;
}

void TProgressBindCB::OnStopBinding() {
    Position = 100;
    StatusText = QStringLiteral("结束");
}

// ---- TWebFile ----

HRESULT TWebFile::DownloadFile(const TWebFile& file, IProgressTaskCallback* PtaskCB) {
    QUrl url;
    if (!UsableURL(file.Url, url)) return INET_E_RESOURCE_NOT_FOUND;
    QSaveFile target(file.TargetFileName); // discarded unless committed
    // The target is opened before the request is sent, so a file that cannot be written costs no
    // transfer.
    if (file.TargetFileName.isEmpty() || !target.open(QIODevice::WriteOnly)) return E_FAIL;

    TTaskScope task(PtaskCB, file.TaskName);
    QNetworkRequest request = NewRequest(url, true);
    // This limits the time without any data, not the whole download, so a large file may take as
    // long as it keeps arriving.
    request.setTransferTimeout(WebTimeOutMS);
    TReplyHold reply(Manager().get(request));
    TProgressBindCB binding;
    binding.OnStartBinding();
    bool writeFailed = false;
    QObject receiver; // ends the connections below with this scope
    // Progress is counted here: Qt holds back its own progress signal during the first 100 ms.
    uint64_t received = 0;
    auto total = [&] {
        QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        return length.isValid() ? length.toLongLong() : qint64(-1);
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &receiver, [&] {
        QByteArray chunk = reply->readAll();
        if (target.write(chunk) != chunk.size()) {
            writeFailed = true;
            // The abort ends the wait through the finished signal, and WaitForReply still answers
            // true; writeFailed is what tells this apart from a network error.
            reply->abort();
            return;
        }
        received += uint64_t(chunk.size());
        binding.OnProgress(received, total());
    });
    bool finished = WaitForReply(reply.get(), [&](qint64 elapsedMs) {
        if (!PtaskCB) return true;
        binding.OnProgress(received, total()); // the rate falls when the data stalls
        PtaskCB->ShowPosition(binding.StatusText, uint32_t(elapsedMs), binding.Position);
        if (!PtaskCB->QueryStoped()) return true;
        binding.bCanceled = true;
        return false;
    });
    binding.OnStopBinding();
    if (!finished) return S_FALSE;
    // Has to stand before the network error test, because the abort after a failed write would
    // otherwise be reported as a timeout.
    if (writeFailed) return E_FAIL;
    QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The body of an error page may already be in the temporary file; returning without commit
    // discards it.
    if (status.isValid() && !IsServiceReplyOK(status.toInt()))
        return HRESULT(HTTP_E_STATUS_BASE + uint32_t(status.toInt() & 0xFFFF));
    if (reply->error() != QNetworkReply::NoError) return DownloadErrorCode(reply->error());
    // Takes whatever the readyRead handler has not yet consumed. Commit then puts the complete
    // file in place of the target, so until then an existing file of that name stays untouched.
    QByteArray rest = reply->readAll();
    if (target.write(rest) != rest.size() || !target.commit()) return E_FAIL;
    return S_OK;
}

} // namespace kv
