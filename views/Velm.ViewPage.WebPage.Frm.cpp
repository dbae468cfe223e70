// The web page view: the embedded browser, the navigation check that takes the program's links
// over, attachment downloads, the window's commands and the progress display.
#include "views/Velm.ViewPage.WebPage.Frm.h"

#include "core/SysUtils.h"
#include "core/UIService.h"
#include "views/Velm.AnnexDownloader.h"
#include "views/Velm.Printer.h"
#include "views/Velm.ViewPage.Html.Frm.h"

#include <QDesktopServices>
#include <QPrinter>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

namespace kv {

namespace {

// A browser page whose every navigation asks the view page first.
class TWebPage : public QWebEnginePage {
public:
    // Shows a web address in an embedded browser and lets links in the shown page open objects of
    // the program. TWebPage hands a navigation request to Navigate, which under the frame's click
    // guard sends "velms:" links to OpenPath and "edown:" links to DownloadAndOpen; an address
    // neither claims goes on to the browser. Printing runs in the background, with FPrinter
    // marking a job in progress.
    TWebPage(TFrmViewPage_WebPage* Frame) : QWebEnginePage(Frame), FFrame(Frame) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        // Starts as true so that an exception in Navigate leaves the navigation cancelled.
        bool handled = true;
        // The address is decoded before it is matched, so "edown:a%7Cb" arrives as "edown:a|b" and
        // its separator can be found.
        Guard([&] { handled = FFrame->Navigate(QUrl::fromPercentEncoding(url.toEncoded())); });
        return !handled;
    }

private:
    TFrmViewPage_WebPage* FFrame;
};

// The browser's sandbox cannot run for the superuser; it is turned off then, before the
// browser first starts.
QWidget* NewBrowser(QWidget* Parent) {
    // A value already present in the environment is kept.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return new QWebEngineView(Parent);
}

} // namespace

TFrmViewPage_WebPage::TFrmViewPage_WebPage(QWidget* AOwner, IViewWindow* ViewWindow) :
    TViewPageFrame(AOwner, ViewWindow), EmbedWB(static_cast<QWebEngineView*>(NewBrowser(this))),
    OpenFile([](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); }) {
    setObjectName(u"FrmViewPage_WebPage"_qs);
    EmbedWB->setObjectName(u"EmbedWB"_qs);
    // Has to be in place before the first address is set, because the view's default page would
    // not ask Navigate.
    EmbedWB->setPage(new TWebPage(this));
    EmbedWB->setContextMenuPolicy(Qt::NoContextMenu); // the page has no element menu
    SetMainControl(EmbedWB);
    // Releasing the printer here, whether or not printing succeeded, is what allows the next
    // CmdPrint to start.
    connect(EmbedWB, &QWebEngineView::printFinished, this, [this](bool) { FPrinter.reset(); });
    connect(EmbedWB, &QWebEngineView::loadProgress, this, Guarded([this](int percent) { ShowProgress(percent); }));
}

// Defined here, where QPrinter is a complete type; the header only declares it, and the unique_ptr
// needs the full type to delete it.
TFrmViewPage_WebPage::~TFrmViewPage_WebPage() = default;

void TFrmViewPage_WebPage::Clear() {
    EmbedWB->setUrl(QUrl(u"about:blank"_qs));
}

void TFrmViewPage_WebPage::SetNavtiveElement(IInterface*) {
    EmbedWB->setUrl(QUrl(u"about:blank"_qs));
}

HRESULT TFrmViewPage_WebPage::LoadData(const Variant& Data, IProgressTaskCallback*) {
    if (Data.VarType() != TVarType::String) return S_FALSE;
    EmbedWB->setUrl(QUrl(Data.ToString()));
    return S_OK;
}

bool TFrmViewPage_WebPage::QueryCmdEnabled(const TGUID& Cmd) {
    return Cmd == CmdSelectAll || Cmd == CmdCopy || Cmd == CmdRefresh || Cmd == CmdPrint;
}

HRESULT TFrmViewPage_WebPage::ExecuteCmd(const TGUID& Cmd) {
    if (Cmd == CmdSelectAll) {
        EmbedWB->triggerPageAction(QWebEnginePage::SelectAll);
    } else if (Cmd == CmdCopy) {
        EmbedWB->triggerPageAction(QWebEnginePage::Copy);
    } else if (Cmd == CmdRefresh) {
        EmbedWB->reload();
    } else if (Cmd == CmdPrint) {
        // The browser prints in the background; the printer lives until it is done.
        if (FPrinter) return S_FALSE;
        FPrinter = NewPrinterAtOnce(EmbedWB->title());
        // FPrinter stays null when no printer was made, so a later print command can try again.
        if (!FPrinter) return S_FALSE;
        EmbedWB->print(FPrinter.get());
    } else {
        return E_NOTIMPL;
    }
    return S_OK;
}

bool TFrmViewPage_WebPage::Navigate(const QString& Url) {
    bool handled = true; // while the guard is held every navigation is cancelled
    RunGuarded([&] {
        // Reached only when the guard was free. From here an address belongs to the browser unless
        // a branch claims it, and without an account book none is claimed.
        handled = false;
        const Ref<IVelmAccountBookElement> book = ActiveAccountBook();
        if (!book) return;
        if (Url.startsWith(u"velms:"_qs, Qt::CaseInsensitive)) {
            // Set before the path is opened, so an error while opening it still keeps the browser
            // from going there.
            handled = true;
            // Both prefixes are six characters long: "velms:a/b" leaves "a/b".
            OpenPath(book.get(), Url.mid(6));
        } else if (Url.startsWith(u"edown:"_qs, Qt::CaseInsensitive)) {
            const QString rest = Url.mid(6);
            const int bar = rest.indexOf(u'|');
            // Without a separator the link is not claimed. With "edown:s/1.doc|a.doc" the bar is
            // at 7, giving the server name "s/1.doc" and the local name "a.doc"; further bars stay
            // in the local name.
            if (bar < 0) return;
            handled = true;
            DownloadAndOpen(book.get(), rest.left(bar), rest.mid(bar + 1));
        }
    });
    return handled;
}

void TFrmViewPage_WebPage::OpenPath(IVelmAccountBookElement* Book, const QString& Path) {
    const Ref<IInterface> found = Book->QuerySyntaxObject(Path);
    if (const Ref<IUIParamElement> param = Supports<IUIParamElement>(found)) {
        // Any answer but 0 ends the link here, with nothing opened.
        if (param->ShowParamDialog() != 0) return;
        Ref<IInterface> result;
        param->Get_ResultElement(result);
        if (Supports<IViewElement>(result)) GoTo(result.get());
        // An element with parameters is never opened itself: if its result is not a view element,
        // the click has no further effect.
        return;
    }
    if (Supports<IViewElement>(found)) GoTo(found.get());
}

void TFrmViewPage_WebPage::DownloadAndOpen(IVelmAccountBookElement* Book, const QString& Server,
                                           const QString& Local) {
    const QString path = TFrmViewPage_Html::LocalDownloadPath(Local);
    if (path.isEmpty()) {
        UIService().MessageBox(TUIKind::Error, QString(), Format(u"文件名 \"%s\" 无效"_qs, {Local}));
        return;
    }
    const Ref<IProgram> program = WindowProgram();
    // Stays null without a program; the download is then called with no progress callback.
    const Ref<IProgressTaskCallback> callback =
        program ? program->NewWindowProgressCallback() : Ref<IProgressTaskCallback>();
    // The page asks the book's site settings only, never the hosted book's own connection.
    if (DownloadAnnexFile(Book, Server, path, callback.get(), IsLanHost, false) == S_OK && OpenFile) OpenFile(path);
}

void TFrmViewPage_WebPage::ShowProgress(int Percent) {
    if (const Ref<IProgressTaskCallback> callback = WindowCallback()) callback->ShowPosition(u"下载中"_qs, 0, Percent);
}

} // namespace kv
