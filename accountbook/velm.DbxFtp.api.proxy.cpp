// Transfers from a server and the hosted file service.
#include "accountbook/velm.DbxFtp.api.proxy.h"

#include "accountbook/Velm.AccountBook.def.h"
#include "accountbook/velm.DbxCall.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "accountbook/velm.DbxWire.h"
#include "core/SysUtils.h"
#include "core/Velm.WebConn.h"
#include "core/uinterface.h"
#include "core/velm.Progress.types.h"
#include "core/velm.XMLWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <grpcpp/grpcpp.h>

namespace kv {

// Copies the chunks of a server download into a local file with speed and progress shown, and
// fetches a book's stored files from the hosted file server that the book names. TFtpWorker picks
// the site field by the book's address and fills a TDbxFTPSite from its XML; the site connects,
// opens a session, starts the stream and hands it to TransferToFile. The session comes before the
// file request, which carries its id. Without a server or session the answer is S_FALSE; a failed
// transfer gives E_FAIL or the server's own code.
QString ByteSizeText(uint64_t Bytes) {
    if (Bytes == 0) return QStringLiteral("0");
    if (Bytes < 1024) return QStringLiteral("<1KB");
    // Integer division cuts the rest off: 1536 bytes show as "1KB" and 1048575 as "1023KB".
    if (Bytes < 1048576) return Format(u"%dKB", {int64_t(Bytes / 1024)});
    if (Bytes < 1073741824) return FormatFloat(u"0.0MB", double(Bytes) / 1048576.0);
    return FormatFloat(u"0.00GB", double(Bytes) / 1073741824.0);
}

// FWindowStart copies FStart, which works because FStart is declared first and so is initialized
// first.
TSpeedMeter::TSpeedMeter() : FStart(GetTickCount()), FWindowStart(FStart) {}

void TSpeedMeter::Add(uint64_t Bytes) {
    FTotal += Bytes;
    FWindowBytes += Bytes;
    const uint32_t now = GetTickCount();
    // Unsigned subtraction gives the right distance even when the 32-bit tick count wraps in
    // between.
    const uint32_t window = now - FWindowStart;
    if (window >= 1000) {
        // Scaled by the window's real length, which may be well over a second: 3000000 bytes in
        // 1500 ms give 2000000 a second.
        FSpeed = FWindowBytes * 1000 / window;
        FWindowBytes = 0;
        FWindowStart = now;
        FWindowDone = true;
    } else if (!FWindowDone && now - FStart >= 101) {
        // A first estimate, so that a speed shows before one second is over: 50000 bytes after 200
        // ms give 250000. The divisor is at least 101.
        FSpeed = FTotal * 1000 / (now - FStart);
    }
}

QString TSpeedMeter::SpeedText() const {
    if (FSpeed == 0) return {};
    return Format(u"速度:%s/秒", {ByteSizeText(FSpeed)});
}

// Each pass writes the chunk, checks the size, then reports and asks for a stop. After a failed
// write the stream is left open; the download's destructor cancels it.
HRESULT TransferCopy(TDbxDownload& Source, QIODevice& Target, int64_t TotalSize, IProgressTaskCallback* pTaskCB) {
    TTimeTriger trigger;
    trigger.Init(20);
    TSpeedMeter meter;
    int64_t copied = 0;
    QByteArray bytes;
    while (Source.Read(bytes)) {
        if (Target.write(bytes) != bytes.size()) return E_FAIL;
        copied += bytes.size();
        meter.Add(uint64_t(bytes.size()));
        // A stream longer than announced ends at the first excess: with 1000 announced, 1024
        // copied bytes fail here. The excess is already in Target, so the caller has to discard
        // it, as TransferToFile does.
        if (TotalSize >= 0 && copied > TotalSize) {
            Source.Cancel();
            return E_FAIL;
        }
        if (pTaskCB) {
            if (trigger.Triggered()) {
                if (TotalSize > 0)
                    pTaskCB->ShowPosition(meter.SpeedText(), trigger.ElapsedMS(),
                                          RoundPercent(copied, TotalSize));
                else
                    pTaskCB->ShowText(meter.SpeedText());
            }
            // Asked after every chunk, not only when the trigger lets the display change, so a
            // stop does not wait for the next report.
            if (pTaskCB->QueryStoped()) {
                Source.Cancel();
                return S_FALSE;
            }
        }
    }
    // A stream cut short is no complete file.
    return TotalSize < 0 || copied == TotalSize ? S_OK : E_FAIL;
}

// When TransferCopy raises, the QSaveFile is destroyed without a commit and discards its temporary
// file, so the target stays untouched on that path too.
HRESULT TransferToFile(TDbxDownload& Source, const QString& LocalFileName, IProgressTaskCallback* pTaskCB) {
    // QSaveFile writes beside the target and renames over it only on commit.
    QSaveFile file(LocalFileName);
    if (!file.open(QIODevice::WriteOnly)) return E_FAIL;
    const HRESULT result = TransferCopy(Source, file, Source.FileSize(), pTaskCB);
    if (result != S_OK) {
        file.cancelWriting();
        return result;
    }
    return file.commit() ? S_OK : E_FAIL;
}

TDbxFtpAPIClient::TDbxFtpAPIClient(TDbxConnectionPtr Connection) : FConnection(std::move(Connection)) {}

// The session id is handed back whatever the flag says; Download goes by the id alone.
bool TDbxFtpAPIClient::TryOpenFileSRV(const QString& UserName, const QString& PassWord, QString& SessionIIDStr) {
    dbx::OpenSessionRequest request;
    request.set_username(ToUtf8(UserName));
    request.set_password(ToUtf8(PassWord));
    const dbx::OpenSessionReply reply = DbxCall<dbx::OpenSessionReply>(
        FConnection, &dbx::TDbxFtpAPI::Stub::PrepareAsyncTryOpenFileSRV, request, "TryOpenFileSRV");
    SessionIIDStr = FromUtf8(reply.sessioniidstr());
    return reply.result();
}

std::unique_ptr<TDbxDownload> TDbxFtpAPIClient::Safe_DownloadSizeFile(const QString& SessionIIDStr,
                                                                      const QString& FileName) {
    dbx::TDbxFtpAPI::Stub stub(FConnection->Channel());
    auto context = std::make_unique<grpc::ClientContext>();
    // As a stream the call gets no deadline; the watch that TakeDownload makes ends it after too
    // long a silence.
    FConnection->PrepareCall(*context, true);
    dbx::FileRequest request;
    request.set_sessioniidstr(ToUtf8(SessionIIDStr));
    request.set_filename(ToUtf8(FileName));
    auto reader = stub.Safe_DownloadSizeFile(context.get(), request);
    // The context goes along with the reader because it must outlive the call.
    return TakeDownload(std::move(context), std::move(reader), FConnection->Address());
}

bool TDbxFTPSite::LoadFromXml(const QString& Xml) {
    auto doc = MakeRef<TXMLDOMDocument>();
    if (!doc->LoadXml(Xml)) return false;
    try {
        if (!ReadReplyText(*doc, QStringLiteral("//@FtpWebName"), DbxFTPName)) return false;
        ReadReplyText(*doc, QStringLiteral("//@UserName"), UserName);
        ReadReplyText(*doc, QStringLiteral("//@PassWord"), PassWord);
        ReadReplyText(*doc, QStringLiteral("//@Path"), Path);
        // Port changes only when the attribute was read; a new site without one keeps 0, which
        // Download refuses.
        int32_t port = 0;
        if (ReadReplyInt(*doc, QStringLiteral("//@Port"), port)) Port = port;
    } catch (const Exception&) {
        return false;
    }
    return true;
}

HRESULT TDbxFTPSite::Download(const QString& LocalFileName, const QString& ServerFileName,
                              IProgressTaskCallback* pTaskCB) const {
    TTaskScope task(pTaskCB, QStringLiteral("附件"));
    if (DbxFTPName.isEmpty() || Port <= 0) return S_FALSE;
    // Port is above 0 here, so its text is not empty and the builder's default port does not come
    // in.
    const TDbxConnectionPtr connection =
        TDbxConnBuilder{DbxFTPName, QString::number(Port), UserName, PassWord, Tls}.Build_DbxConnection(
            QStringLiteral("服务"), pTaskCB);
    if (!connection) return S_FALSE;
    TDbxFtpAPIClient client(connection);
    QString session;
    try {
        // The transport account identifies the site; the answer's flag is not read.
        client.TryOpenFileSRV(QString(), QString(), session);
    } catch (const std::exception&) {
        // Stopped, or not known whether the file is there: no file is written, and only S_OK
        // opens one.
        return S_FALSE;
    }
    // The session counts only when its id parses as a GUID; the file request then takes the text
    // made from that GUID.
    const auto guid = TGUID::TryParse(session);
    if (!guid) return S_FALSE;
    try {
        TTaskScope file(pTaskCB, QFileInfo(LocalFileName).fileName());
        const std::unique_ptr<TDbxDownload> download = client.Safe_DownloadSizeFile(guid->ToString(), ServerFileName);
        // The server's code is looked at before the local file is opened, so a refused download
        // writes nothing.
        if (download->Result() != S_OK) return download->Result();
        return TransferToFile(*download, LocalFileName, pTaskCB);
    } catch (const EDbxCallStopped&) {
        return S_FALSE; // the user stopped the wait and was told
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

QString TFtpWorker::SiteFieldName() const {
    const QString unc = AccountBook->Get_SqlDataConn()->Get_UNC();
    // The marks are searched anywhere in the address and with their case: "localhost,7650" gives
    // "FtpL".
    const bool lan = unc.contains(QLatin1String("192.168")) || unc.contains(QLatin1String(".lan.")) ||
                     unc.contains(QLatin1String("localhost"));
    return lan ? QStringLiteral("FtpL") : QStringLiteral("FtpP");
}

int TFtpWorker::IsFileServerSite() const {
    const Ref<IVarField> field = AccountBook->GetVarFieldByName(SiteFieldName(), false);
    return field && field->Get_IIDValue() == DbxFileServerSiteIID ? 1 : 0;
}

HRESULT TFtpWorker::DownloadFile(const QString& LocalFileName, const QString& ServerFileName,
                                 IProgressTaskCallback* pTaskCB) const {
    // The field's value is used below without a null test, which relies on this check having found
    // the field.
    if (IsFileServerSite() != 1) return S_FALSE;
    TDbxFTPSite site;
    const Ref<IVarField> field = AccountBook->GetVarFieldByName(SiteFieldName(), false);
    // The result is not read: Port is read last, so a record that fails to load leaves it at 0 and
    // Download answers S_FALSE.
    site.LoadFromXml(field->Get_XmlValue());
    site.Tls = HostedTlsOf(AccountBook->Get_SqlDataConn()->Get_UNC());
    return site.Download(LocalFileName, ServerFileName, pTaskCB);
}

} // namespace kv
