// Attachment downloads.
#include "views/Velm.AnnexDownloader.h"

#include "accountbook/DataConn.Dbx.h"
#include "accountbook/velm.DbxFtp.api.proxy.h"
#include "core/SysUtils.h"
#include "core/Velm.WebConn.h"
#include "views/Velm.ViewPage.Html.Frm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kv {

// Fetches an attachment into a local file by one of three ways. DownloadAnnexFile prefers the
// annex interface of the book's connection, then the book's file server, then a web address built
// from a field of the book. The first way that applies is final: its failure is returned and the
// next way is not tried. The address tests here choose the field for the web way.
bool HasLanAddress(const QString& UNC) {
    return UNC.contains(QStringLiteral("192.168"));
}

bool IsLanHost(const QString& UNC) {
    return UNC.contains(QStringLiteral("192.168")) || UNC.contains(QStringLiteral(".lan.")) ||
           UNC.contains(QStringLiteral("localhost"));
}

namespace {

// Opening truncates, so an earlier file of that name is lost even when the download fails. Any
// result but S_OK, a stop included, deletes the partial file.
HRESULT ThroughConnection(IAnnexConn* Annex, const QString& Server, const QString& LocalFile,
                          IProgressTaskCallback* Callback) {
    QFile file(LocalFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return E_FAIL;
    const HRESULT result = Annex->DownloadAnnex(file, Server, Callback);
    file.close();
    if (result != S_OK) file.remove();
    return result;
}

} // namespace

HRESULT DownloadAnnexFile(IVelmAccountBookElement* Book, const QString& Server, const QString& LocalFile,
                          IProgressTaskCallback* Callback, const TLanTest& IsLan, bool UseConnection) {
    if (!Book) return S_FALSE;
    QDir().mkpath(QFileInfo(LocalFile).absolutePath());
    const Ref<ISqlAccountBookElement> sqlBook = Supports<ISqlAccountBookElement>(Book);
    const Ref<ISqlDataConn> conn = sqlBook ? sqlBook->Get_SqlDataConn() : Ref<ISqlDataConn>();
    if (const Ref<IAnnexConn> annex = UseConnection ? Supports<IAnnexConn>(conn) : Ref<IAnnexConn>())
        return ThroughConnection(annex.get(), Server, LocalFile, Callback);
    if (sqlBook) {
        const TFtpWorker ftp{sqlBook};
        if (ftp.IsFileServerSite() == 1) return ftp.DownloadFile(LocalFile, Server, Callback);
    }
    // The test runs on the book's address, not on the finished download address.
    const QString fieldName = IsLan(Book->Get_UNC()) ? QStringLiteral("DownloadURLL") : QStringLiteral("DownloadURLP");
    const Ref<IVarField> field = Book->GetVarFieldByName(fieldName, false);
    if (!field) return S_FALSE;
    TWebFile web;
    web.TaskName = QFileInfo(LocalFile).fileName();
    web.Url = Format(u"%s/%s", {field->Get_StrValue(), Server});
    web.TargetFileName = LocalFile;
    return TWebFile::DownloadFile(web, Callback);
}

void RegisterAnnexDownloader() {
    SetAnnexDownloader([](IVelmAccountBookElement* Book, const QString& Server, const QString& LocalFile,
                          IProgressTaskCallback* Callback) {
        // IsLan and UseConnection keep their defaults here: the "192.168" test, with the book's
        // own connection allowed.
        return DownloadAnnexFile(Book, Server, LocalFile, Callback);
    });
}

} // namespace kv
