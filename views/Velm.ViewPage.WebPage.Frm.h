// The web page view (view kind 3): a web address shown in the embedded browser, with the
// browser's select all, copy, refresh and print. Pages shown there link back into the program:
// "velms:<path>" opens what the path names in the account book (asking its parameters first),
// "edown:<server>|<local>" downloads an attachment into the temporary folder and opens it.
// The browser's progress goes to the window's progress display as "下载中".
//
// Design:
//  1. Every navigation of the browser passes Navigate first; it answers whether the page took
//     the address over (the browser then does not go there). While another click is handled
//     every navigation is cancelled.
//  2. The local name of a download must stay inside the temporary folder: a name that leaves
//     it is refused with a message and nothing is downloaded.
#pragma once

#include "views/Velm.ViewPage.h"

#include <QString>

#include <functional>
#include <memory>

class QPrinter;
class QWebEngineView;

namespace kv {

class TFrmViewPage_WebPage : public TViewPageFrame {
    Q_OBJECT
public:
    TFrmViewPage_WebPage(QWidget* AOwner, IViewWindow* ViewWindow);
    ~TFrmViewPage_WebPage() override;

    // IViewPage
    void Clear() override;
    void SetNavtiveElement(IInterface* Element) override;
    // A text is the address to show: 0; any other data: 1.
    HRESULT LoadData(const Variant& Data, IProgressTaskCallback* Callback) override;
    // ICmdTarget: SelectAll, Copy, Refresh and Print.
    bool QueryCmdEnabled(const TGUID& Cmd) override;
    HRESULT ExecuteCmd(const TGUID& Cmd) override;

    // The hook of every navigation (design 1): true when the page took the address over.
    bool Navigate(const QString& Url);

    QWebEngineView* EmbedWB;
    // Opens a downloaded file on the desktop; QDesktopServices unless replaced.
    std::function<void(const QString& FileName)> OpenFile;

private:
    void OpenPath(IVelmAccountBookElement* Book, const QString& Path);
    void DownloadAndOpen(IVelmAccountBookElement* Book, const QString& Server, const QString& Local);
    void ShowProgress(int Percent);

    std::unique_ptr<QPrinter> FPrinter; // while the browser prints
};

} // namespace kv
