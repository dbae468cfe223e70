// Fetches a voucher's attached file into a local file: through the hosted book's own
// connection when it has one, else from the book's file server, else from the web address the
// book names for its downloads. The pages' "edown:" links go through it.
#pragma once

#include "core/uBaseClass.h"

#include <QString>

#include <functional>

namespace kv {

class IProgressTaskCallback;
class IVelmAccountBookElement;

// Whether an account-book address is reached on the local network (picks the download field).
using TLanTest = std::function<bool(const QString& UNC)>;

// The address holds "192.168" (the HTML page's test).
bool HasLanAddress(const QString& UNC);
// The address holds "192.168", ".lan." or "localhost".
bool IsLanHost(const QString& UNC);

// Server into LocalFile (its folders made first): 0 when done, 1 when nothing was downloaded
// (no way to the file, or stopped), else an error code. A failed or stopped download leaves no
// LocalFile behind. The web way reads the field "DownloadURLL" for a LAN address, else
// "DownloadURLP", and fetches "<field value>/<Server>". Without UseConnection a hosted book's
// own connection is passed over.
HRESULT DownloadAnnexFile(IVelmAccountBookElement* Book, const QString& Server, const QString& LocalFile,
                          IProgressTaskCallback* Callback, const TLanTest& IsLan = HasLanAddress,
                          bool UseConnection = true);

// Installs DownloadAnnexFile as the HTML page's downloader.
void RegisterAnnexDownloader();

} // namespace kv
