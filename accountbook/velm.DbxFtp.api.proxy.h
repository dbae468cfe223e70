// Transfers from a server: the copy of a download into a file or stream with its speed meter
// and progress ("速度:%s/秒"), the byte-size texts, and the hosted file service: its client,
// the site record read from an account book's variable field and the download of a stored
// file into a local one. A download that fails or is stopped leaves its target as it was.
#pragma once

#include "accountbook/velm.DbxConn.h"
#include "core/Guid.h"
#include "core/Interface.h"
#include "core/uBaseClass.h"

#include <QString>

#include <cstdint>
#include <memory>

class QIODevice;

namespace kv {

class IProgressTaskCallback;
class ISqlAccountBookElement;
class TDbxDownload;

// "0", "<1KB", "%dKB", "0.0MB" or "0.00GB" of a count of bytes.
QString ByteSizeText(uint64_t Bytes);

// Bytes per second over windows of 1000 ms; before the first window ends (and once 101 ms
// have gone), the bytes so far over the time so far.
class TSpeedMeter {
public:
    TSpeedMeter();
    void Add(uint64_t Bytes);
    uint64_t Speed() const { return FSpeed; }
    // "速度:%s/秒" with the speed's byte-size text; empty while the speed is 0.
    QString SpeedText() const;

private:
    uint32_t FStart;
    uint32_t FWindowStart;
    uint64_t FTotal = 0;
    uint64_t FWindowBytes = 0;
    uint64_t FSpeed = 0;
    bool FWindowDone = false;
};

// Copies a download into Target against its size, reporting every 20 ms (percentage with the
// size, the speed text without) and asking whether to stop. S_OK when exactly TotalSize bytes
// came (any size when TotalSize < 0), S_FALSE when stopped, E_FAIL when the stream ended short
// or long or a write failed. A stream that the server ended with a failure raises as the proxy
// does, so that its caller keeps the server's cause.
HRESULT TransferCopy(TDbxDownload& Source, QIODevice& Target, int64_t TotalSize, IProgressTaskCallback* pTaskCB);

// Copies a download into the file LocalFileName through "<name>.part", which replaces the file
// only after a complete copy; otherwise the part is removed and the file stays as it was.
// The result as TransferCopy (which may raise), or E_FAIL when the part cannot be written or
// moved.
HRESULT TransferToFile(TDbxDownload& Source, const QString& LocalFileName, IProgressTaskCallback* pTaskCB);

// The client of a file server.
class TDbxFtpAPIClient {
public:
    explicit TDbxFtpAPIClient(TDbxConnectionPtr Connection);
    bool TryOpenFileSRV(const QString& UserName, const QString& PassWord, QString& SessionIIDStr);
    std::unique_ptr<TDbxDownload> Safe_DownloadSizeFile(const QString& SessionIIDStr, const QString& FileName);

private:
    TDbxConnectionPtr FConnection;
};

// A file server as an account book names it.
struct TDbxFTPSite {
    QString DbxFTPName;
    QString UserName;
    QString PassWord;
    int Port = 0;
    QString Path;
    TUncTls Tls = {}; // how the site is reached: as the book that names it

    // Reads the attributes FtpWebName, UserName, PassWord, Path and Port; false when the text
    // does not parse or has no FtpWebName.
    bool LoadFromXml(const QString& Xml);
    // The stored file ServerFileName into LocalFileName: S_OK, S_FALSE when no server or
    // session could be had or the user stopped, E_FAIL on failure, or the server's code.
    HRESULT Download(const QString& LocalFileName, const QString& ServerFileName,
                     IProgressTaskCallback* pTaskCB) const;
};

// The site kind of a file server of this program.
inline constexpr TGUID DbxFileServerSiteIID = TGUID::FromLiteral("{DA45BAF5-D8A6-4DB3-A252-0081C035F115}");

struct TFtpWorker {
    Ref<ISqlAccountBookElement> AccountBook;

    // "FtpL" for an address that names the local network ("192.168", ".lan.", "localhost"),
    // else "FtpP".
    QString SiteFieldName() const;
    // 1 when the book's site field names a file server of this program, else 0.
    int IsFileServerSite() const;
    // S_FALSE at once without such a site; else the site's download, reached as the book's
    // own server is (plain or TLS).
    HRESULT DownloadFile(const QString& LocalFileName, const QString& ServerFileName,
                         IProgressTaskCallback* pTaskCB) const;
};

} // namespace kv
