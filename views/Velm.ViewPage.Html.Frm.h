// The HTML view page (view kind 0): the HTML of an element (a text, or its IHtmlAble) in the
// program's document frame, shown in a text browser. Links call back into the program:
// "velms:self.<path>" resolves the path from the route's current element, any other "velms:"
// path from the account book, and the window opens what was found; "edown:<server>|<local>"
// downloads an attachment into the temporary folder and opens it; web and mail addresses go
// to the desktop. The page keeps the shown element and joins its view link, so that the element
// can have it reloaded; a reload of the same element keeps the scroll position. The page
// prints the part marked "Body_Print" (else "V_Body_Showdow", else the whole body) on its
// paper, over as many pages as it needs.
//
// Design:
//  1. The page never follows a link itself and never fetches what the text names: images come
//     only from the program's resource library ("res://<library>/<name>") or from data held in
//     the text ("data:"); every other resource (files, web addresses, style sheets) stays empty.
//  2. Only http, https and mailto addresses reach the desktop; others are ignored. A link
//     inside the page ("#name") scrolls there.
//  3. The local name of a download must stay inside the temporary folder: a name with a
//     folder part that leaves it, or an absolute name, is refused and nothing is downloaded.
#pragma once

#include "core/uUIdef.h"
#include "views/Velm.ViewPage.h"
#include "views/Velm.WmfDrawer.h"

#include <QString>
#include <QUrl>

#include <functional>

class QTextBrowser;

namespace kv {

// Downloads the attachment Server of the account book into the file LocalFile (its folders
// made first); 0 when done, 1 when stopped, else an error code. The attachment service fills
// it at start-up; without it nothing is downloaded.
using TAnnexDownloader = std::function<HRESULT(IVelmAccountBookElement* AccountBook, const QString& Server,
                                               const QString& LocalFile, IProgressTaskCallback* Callback)>;
// Installs the downloader; answers the one installed before.
TAnnexDownloader SetAnnexDownloader(TAnnexDownloader Downloader);

// The outer HTML of the first element whose id is Id; empty when there is none.
QString HtmlElementById(const QString& Html, const QString& Id);

class TFrmViewPage_Html : public TViewPageFrame, public virtual IHtmlView, public virtual IPaperWMF {
    Q_OBJECT
public:
    TFrmViewPage_Html(QWidget* AOwner, IViewWindow* ViewWindow);
    ~TFrmViewPage_Html() override;

    // IViewPage
    void Clear() override;
    void SetNavtiveElement(IInterface* Element) override;
    HRESULT LoadData(const Variant& Data, IProgressTaskCallback* Callback) override;
    bool Deactivate() override;
    // ICmdTarget: SelectAll and Copy.
    bool QueryCmdEnabled(const TGUID& Cmd) override;
    HRESULT ExecuteCmd(const TGUID& Cmd) override;
    // IViewer: nothing to redraw.
    void RefreshUI() override {}
    // INativeViewer: the window shows its current element again, which reloads the page.
    void ReLoadNavtive() override;
    // IHtmlView
    int LoadInnerHtml(const QString& InnerHtml) override;
    // IPaperWMF: no title; the program's page set-up on the page's paper; the printed part
    // of the page, false when the page shows nothing.
    QString Get_PrintTitle() override { return {}; }
    int PageSetup() override;
    bool ToWMF(TWmfPages& Pages, IProgressTaskCallback* Callback) override;
    // The paper: A4 with the stored default paper over it, read once per page.
    TPrintPaperInfo& PrintPagedetail();

    // The browser's navigation to an address (a link click): true when the page handled it.
    bool Navigate(const QString& Url);
    // A "velms:" or "edown:" link (the part after the scheme in Rest); false when not handled.
    bool HandleLink(const QString& Scheme, const QString& Rest);
    Ref<IInterface> NavtiveElement() const { return FNavtiveElement; }

    QTextBrowser* EmbedWB;
    // Opens a web or mail address on the desktop; QDesktopServices unless replaced.
    std::function<void(const QUrl& Url)> OpenUrl;
    // Opens a downloaded file on the desktop; QDesktopServices unless replaced.
    std::function<void(const QString& FileName)> OpenFile;

    // The temporary-folder path of a download's local name; empty when the name would leave
    // the folder.
    static QString LocalDownloadPath(const QString& LocalName);

private:
    void BindElement(IInterface* Element);
    void ShowHtml(const QString& Html);
    HRESULT DownloadAndOpen(IVelmAccountBookElement* Book, const QString& Server, const QString& Local);

    Ref<IInterface> FNavtiveElement;
    QString FHtml; // the document shown
    TPagePaper FPaper;
    int FKeepScroll = -1; // the scroll position to show again after a reload of the same element
};

} // namespace kv
