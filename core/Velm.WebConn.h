// The program's only HTTP client: form POSTs and GETs to the maker's web service and other
// servers, synchronous (a local event loop that keeps the user interface alive, reports
// progress, can be stopped and gives up after its time-out) or asynchronous (the handler runs
// on the user-interface thread, also when the request failed), and file downloads with a
// percentage, a transfer rate and a stop. User-interface thread only; never touches a widget.
#pragma once

#include "core/Guid.h"
#include "core/Velm.upgradeAPI.ov.h"
#include "core/uBaseClass.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>

namespace kv {

class IProgramOption;
class TXMLDOMDocument;

// An address of the maker's web service: "http://<host><path>", the host (with an optional
// ":port") being the option store's update server, read at each call; a server given with
// its scheme ("https://<host>") keeps it. Empty while no server is set (the default): there
// is no service, and every request to it answers no result at once, without the network.
// The one-argument form reads the program object's option store.
QString MakerWebURL(IProgramOption* option, QStringView path);
QString MakerWebURL(QStringView path);

// Whether what comes from the address can be trusted to run: it comes over HTTPS, or from
// the computer itself. A plain-HTTP reply from elsewhere may have been replaced on the way,
// digest and all.
bool IsTrustedServiceURL(const QString& URL);

// A form body "key=value&key=value" in the given order, every value URL-encoded as UTF-8.
QString FormBody(std::initializer_list<std::pair<QStringView, QString>> fields);

// Typed values of the first node that the XPath selects in a reply. Each answers false and
// leaves `out` as it was when there is no such node. An empty value gives false or 0; a value
// that does not convert raises Exception naming the path.
bool ReadReplyText(TXMLDOMDocument& doc, const QString& xpath, QString& out);
bool ReadReplyBool(TXMLDOMDocument& doc, const QString& xpath, bool& out);
bool ReadReplyInt(TXMLDOMDocument& doc, const QString& xpath, int32_t& out);

// True when the computer has a network interface other than loopback that is up and running.
bool CheckOnline();
// Whether a request to the address can go out: its host is the computer itself (no network
// needed) or the computer is online.
bool CheckOnlineFor(const QString& URL);

// A finished request: the HTTP status and the reply. A status of 0 means no reply came (the
// host was not reached, the request failed, or no URL was given).
class TXMLHTTPRequest : public TLifeObject {
public:
    TXMLHTTPRequest(int status, QByteArray body, QString contentType);

    int Status() const { return FStatus; }
    // The status is from 200 to 300 inclusive: only then does the reply count.
    bool IsOK() const { return IsServiceReplyOK(FStatus); }
    QByteArray ResponseBody() const { return FBody; }
    // The body decoded by the charset of its content type (UTF-8 when none is named).
    QString ResponseText() const;
    // The body as an XML document; null when it is no well-formed XML.
    Ref<TXMLDOMDocument> ResponseXML() const;

private:
    int FStatus;
    QByteArray FBody;
    QString FContentType;
};

// Called on the user-interface thread with the finished request (never null) and the session
// GUID given when the request started.
using TOnXmlHttpReadyEvent = std::function<void(TXMLHTTPRequest* request, const TGUID& sessionIID)>;

inline constexpr int WebTimeOutMS = 300000;

// A request; the caller fills it. User and PassWord answer servers that ask for
// authentication on POSTs; Data is the form body, already URL-encoded.
struct TWebConn {
    QString TaskName;     // the progress task of a synchronous request
    QString ProgressName; // the verb shown while waiting; "获取" when empty
    QString URL;
    QString Data;
    QString User;
    QString PassWord;
    int TimeOutMS = WebTimeOutMS; // from the start to the whole reply

    // Start the request and return at once; the handler runs later, exactly once, also when
    // the request fails, times out or has no URL (then with status 0). Redirects are not
    // followed: a redirect is a reply of its own status. An exception of the handler shows
    // in the error box.
    static void Asynget(const TWebConn& conn, const TGUID& sessionIID, TOnXmlHttpReadyEvent onReady);
    static void AsynPost(const TWebConn& conn, const TGUID& sessionIID, TOnXmlHttpReadyEvent onReady);

    // A form POST that waits for its reply in a local event loop, showing "<verb>中...<n>秒"
    // on the callback every 20 ms. Null when there is no URL, when the computer is offline
    // (a loopback host needs no network), when no reply came, when the callback's
    // QueryStoped answered true, or after TimeOutMS. An exception of the callback aborts the
    // request and is raised after the task closed.
    static Ref<TXMLHTTPRequest> Post(const TWebConn& conn, IProgressTaskCallback* PtaskCB);

    // Post, then the reply as XML: null when Post answered null or the status does not count;
    // an empty document when the reply is no XML.
    static Ref<TXMLDOMDocument> PostForXML(const TWebConn& conn, IProgressTaskCallback* PtaskCB);
};

// Rate and percentage of a running download: fed with the bytes received and the total,
// it keeps what the progress display shows. Rates are measured once a second.
struct TProgressBindCB {
    int Position = 0;
    int Max = 100;
    QString StatusText;
    bool bCanceled = false; // set by whoever shows the progress when the user stops
    int KBs = 0;
    uint64_t FPriorProgress = 0;
    uint32_t FRateTick = 0; // tick of the last rate measurement

    void OnStartBinding();
    // progress × 100 / maximum when the maximum is known (> 0); answers false when the
    // download must stop (bCanceled).
    bool OnProgress(uint64_t progress, int64_t maximum);
    void OnStopBinding();
};

struct TWebFile {
    QString TaskName;
    QString Url;
    QString TargetFileName;

    // Downloads Url (following redirects) to TargetFileName, showing the percentage and the
    // rate on the callback every 20 ms. 0 when done; 1 when the user stopped it; otherwise an
    // error code: 0x80190000 + the HTTP status for a status that does not count, 0x800C0004
    // (no connection), 0x800C0005 (host not found), 0x800C000B (timed out), 0x800C0008 (other
    // transfer failures), E_FAIL when the target cannot be written. The target is replaced only
    // by a whole download; a failed or stopped one leaves it as it was. A transfer silent for
    // WebTimeOutMS ends as timed out.
    static HRESULT DownloadFile(const TWebFile& file, IProgressTaskCallback* PtaskCB);
};

} // namespace kv
