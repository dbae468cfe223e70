// The HTML view page: showing and reloading the element's HTML, the program's link schemes,
// attachment downloads kept inside the temporary folder, and printing the marked part.
#include "views/Velm.ViewPage.Html.Frm.h"

#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.HtmlMaker.h"
#include "core/Velm.ResDLL.h"
#include "elements/Velm.CellsetOp.h"
#include "core/Velm.Prog.h"
#include "views/Velm.WmfDrawer.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBrowser>

namespace kv {
namespace {

// Shows HTML in a text browser limited to built-in pictures, and answers its links itself. Binding
// an element connects this view to it, and clearing, deactivating or destroying the page
// disconnects it. A load wraps the text in the document frame, keeps it in FHtml and shows it;
// printing later cuts its part from FHtml and lays it out in a separate document. Link clicks pass
// through Navigate to the program's schemes, an anchor or the desktop, and a download has its path
// checked before the shared downloader runs.
TAnnexDownloader& Downloader() {
    static TAnnexDownloader downloader;
    return downloader;
}

// The browser's page for a link of an unknown scheme puts this before the link.
const QString UnknownProtocolPage = u"res://ieframe.dll/unknownprotocol.htm#"_qs;

// A text browser that loads nothing from outside the page (header comment, design 1).
class THtmlBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    // A refused resource is an empty value, never a null one: for a null one the document
    // would read the named file itself.
    QVariant loadResource(int type, const QUrl& name) override {
        if (type != QTextDocument::ImageResource)
            return type == QTextDocument::StyleSheetResource ? QVariant(QString()) : QVariant(QByteArray());
        const QString scheme = name.scheme().toLower();
        // Stays null for another scheme or undecodable data, but the QVariant returned around it
        // is still a valid value.
        QImage image;
        if (scheme == u"res")
            image = TResDll{name.host()}.LoadBitmap(QFileInfo(name.path()).fileName());
        else if (scheme == u"data")
            image = DataImage(name.toString(QUrl::FullyEncoded));
        return QVariant(image);
    }

private:
    // "data:<type>[;base64],<data>"
    static QImage DataImage(const QString& url) {
        const int comma = url.indexOf(u',');
        if (comma < 0) return {};
        // Skips the 5 characters of "data:". In "data:image/png;base64,AAAA" the comma is at 21,
        // so the head is the 16 characters "image/png;base64".
        const QString head = url.mid(5, comma - 5);
        // Percent decoding comes before base64, since characters such as "+" or "=" may be escaped
        // in the address.
        QByteArray data = QByteArray::fromPercentEncoding(url.mid(comma + 1).toLatin1());
        if (head.endsWith(u";base64", Qt::CaseInsensitive)) data = QByteArray::fromBase64(data);
        QImage image;
        image.loadFromData(data);
        return image;
    }
};

} // namespace

TAnnexDownloader SetAnnexDownloader(TAnnexDownloader Value) {
    return std::exchange(Downloader(), std::move(Value));
}

TFrmViewPage_Html::TFrmViewPage_Html(QWidget* AOwner, IViewWindow* ViewWindow)
    : TViewPageFrame(AOwner, ViewWindow), EmbedWB(new THtmlBrowser(this)),
      OpenUrl([](const QUrl& url) { QDesktopServices::openUrl(url); }),
      OpenFile([](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); }) {
    setObjectName(u"FrmViewPage_Html"_qs);
    EmbedWB->setObjectName(u"EmbedWB"_qs);
    // With link opening off the browser still emits anchorClicked, which leaves the decision to
    // Navigate.
    EmbedWB->setOpenLinks(false);
    EmbedWB->setOpenExternalLinks(false);
    EmbedWB->setFrameShape(QFrame::NoFrame);
    EmbedWB->setContextMenuPolicy(Qt::CustomContextMenu);
    SetMainControl(EmbedWB);
    // The address is decoded to plain text because a "|" may arrive as "%7C", and HandleLink
    // searches for the plain character.
    connect(EmbedWB, &QTextBrowser::anchorClicked, this,
            Guarded([this](const QUrl& url) { Navigate(QUrl::fromPercentEncoding(url.toEncoded())); }));
    connect(EmbedWB, &QWidget::customContextMenuRequested, this, Guarded([this](const QPoint& pos) {
                if (InitElementMenu()) UIService().PopupMenu(*PpmVIewElement, EmbedWB->mapToGlobal(pos));
            }));
}

TFrmViewPage_Html::~TFrmViewPage_Html() {
    // An element that outlives the page must not stay connected to a destroyed view.
    BindElement(nullptr);
}

void TFrmViewPage_Html::BindElement(IInterface* Element) {
    // Binding the same element again returns here, so each connection is matched by one
    // disconnection.
    if (FNavtiveElement.get() == Element) return;
    if (const Ref<IUISilk> silk = Supports<IUISilk>(FNavtiveElement.get()))
        silk->DisConnectView(static_cast<IHtmlView*>(this));
    FNavtiveElement = Ref<IInterface>(Element);
    if (const Ref<IUISilk> silk = Supports<IUISilk>(FNavtiveElement.get()))
        silk->ConnectView(static_cast<IHtmlView*>(this));
}

void TFrmViewPage_Html::Clear() {
    // Drops a pending scroll position, which belonged to the element being released.
    FKeepScroll = -1;
    EmbedWB->clear();
    BindElement(nullptr);
}

void TFrmViewPage_Html::SetNavtiveElement(IInterface* Element) {
    // Has to run first: BindElement replaces the element compared here, and clearing the browser
    // loses the scroll value. A different or null element gives -1, meaning no position to
    // restore.
    FKeepScroll = Element && Element == FNavtiveElement.get() ? EmbedWB->verticalScrollBar()->value() : -1;
    BindElement(Element);
    EmbedWB->clear();
}

bool TFrmViewPage_Html::Deactivate() {
    BindElement(nullptr);
    return true;
}

void TFrmViewPage_Html::ShowHtml(const QString& Html) {
    // Empty input is stored as an empty string, although the browser still gets the frame, so that
    // ToWMF can tell that there is nothing to print.
    FHtml = Html.isEmpty() ? QString() : TDocumentHtmlMaker::HtmlDoc(Html);
    EmbedWB->setHtml(TDocumentHtmlMaker::HtmlDoc(Html));
    if (FKeepScroll < 0) return;
    EmbedWB->document()->documentLayout()->documentSize(); // lays the page out, so the range is known
    // The exchange resets the field to -1, so a position is restored once and not again at the
    // next load.
    EmbedWB->verticalScrollBar()->setValue(std::exchange(FKeepScroll, -1));
}

HRESULT TFrmViewPage_Html::LoadData(const Variant& Data, IProgressTaskCallback* Callback) {
    if (Data.VarType() == TVarType::String) {
        ShowHtml(Data.ToString());
        return S_OK;
    }
    const Ref<IHtmlAble> able = Data.AsInterface<IHtmlAble>();
    if (!able) return S_FALSE;
    QString html;
    able->HtmlValue(Callback, html); // stopped by the user: what was made is shown
    ShowHtml(html);
    return S_OK;
}

int TFrmViewPage_Html::LoadInnerHtml(const QString& InnerHtml) {
    ShowHtml(InnerHtml);
    return 0;
}

void TFrmViewPage_Html::ReLoadNavtive() {
    if (ViewWindow()) ViewWindow()->ViewCurrent();
}

bool TFrmViewPage_Html::QueryCmdEnabled(const TGUID& Cmd) {
    return Cmd == CmdSelectAll || Cmd == CmdCopy;
}

HRESULT TFrmViewPage_Html::ExecuteCmd(const TGUID& Cmd) {
    if (Cmd == CmdSelectAll) {
        EmbedWB->selectAll();
        return S_OK;
    }
    if (Cmd == CmdCopy) {
        EmbedWB->copy();
        return S_OK;
    }
    return S_FALSE;
}

bool TFrmViewPage_Html::Navigate(const QString& Url) {
    bool handled = true; // while the guard is held every navigation is cancelled
    RunGuarded([&] {
        QString url = Url;
        if (url.startsWith(UnknownProtocolPage, Qt::CaseInsensitive))
            url.remove(0, UnknownProtocolPage.size());
        for (const QString& scheme : {u"velms:"_qs, u"edown:"_qs})
            if (url.startsWith(scheme, Qt::CaseInsensitive)) {
                handled = HandleLink(scheme, url.mid(scheme.size()));
                return;
            }
        // From here on the answer is false, even when the page scrolls to an anchor or passes the
        // address to the desktop.
        handled = false;
        if (url.startsWith(u'#')) {
            EmbedWB->scrollToAnchor(url.mid(1));
            return;
        }
        const QUrl address(url);
        const QString scheme = address.scheme().toLower();
        if (scheme == u"http" || scheme == u"https" || scheme == u"mailto") OpenUrl(address);
    });
    return handled;
}

bool TFrmViewPage_Html::HandleLink(const QString& Scheme, const QString& Rest) {
    const Ref<IVelmAccountBookElement> book = ActiveAccountBook();
    if (!book) return false;
    if (Scheme == u"velms:") {
        Ref<IInterface> found;
        if (Rest.startsWith(u"self.", Qt::CaseInsensitive)) {
            const Ref<IRoute> route = ViewWindow() ? ViewWindow()->Get_Route() : Ref<IRoute>();
            const Ref<IInterface> current = route ? route->Current() : Ref<IInterface>();
            // Skips the 5 characters of "self.", so "self.A" asks the current element for "A".
            // Without a route or current element nothing is found.
            if (current) found = book->QuerySyntaxObjectFrom(current.get(), Rest.mid(5));
        } else {
            found = book->QuerySyntaxObject(Rest);
        }
        // A path that resolves to nothing is still passed on, as null, and the link counts as
        // handled.
        if (ViewWindow()) ViewWindow()->TouchUnknown(found.get());
        return true;
    }
    // The first bar splits the link: "x|a/b.txt" gives server "x" and local name "a/b.txt". Later
    // bars stay in the local name.
    const int bar = Rest.indexOf(u'|');
    if (bar < 0) return false;
    DownloadAndOpen(book.get(), Rest.left(bar), Rest.mid(bar + 1));
    return true;
}

QString TFrmViewPage_Html::LocalDownloadPath(const QString& LocalName) {
    const QString folder = QDir::cleanPath(QDir::tempPath());
    // Backslashes become slashes so that cleanPath sees every folder part, whichever separator the
    // link used.
    const QString name = QString(LocalName).replace(u'\\', u'/');
    if (name.isEmpty() || QDir::isAbsolutePath(name)) return {};
    const QString path = QDir::cleanPath(folder + u'/' + name);
    // The slash after the folder matters: with "/tmp", "a/../b.txt" becomes "/tmp/b.txt" and
    // passes, while "../tmpx/f" becomes "/tmpx/f" and would pass a test for "/tmp" alone.
    if (!path.startsWith(folder + u'/')) return {};
    return path;
}

HRESULT TFrmViewPage_Html::DownloadAndOpen(IVelmAccountBookElement* Book, const QString& Server,
                                           const QString& Local) {
    const QString path = LocalDownloadPath(Local);
    if (path.isEmpty()) {
        UIService().MessageBox(TUIKind::Error, QString(), Format(u"文件名 \"%s\" 无效"_qs, {Local}));
        return E_FAIL;
    }
    if (!Downloader()) return S_FALSE;
    const Ref<IProgram> program = WindowProgram();
    const Ref<IProgressTaskCallback> callback =
        program ? program->NewWindowProgressCallback() : Ref<IProgressTaskCallback>();
    const HRESULT result = Downloader()(Book, Server, path, callback.get());
    // A stopped or failed download is not opened; its code goes back to the caller.
    if (result == S_OK && OpenFile) OpenFile(path);
    return result;
}

// ---- Printing ----

namespace {

// A document that takes its pictures from the page's browser.
class TPrintDocument : public QTextDocument {
public:
    explicit TPrintDocument(QTextBrowser* Browser) : FBrowser(Browser) {}

protected:
    // Goes through the browser's override, so printing obeys the same resource limits as the
    // screen. The browser is borrowed and must outlive this document.
    QVariant loadResource(int type, const QUrl& name) override { return FBrowser->loadResource(type, name); }

private:
    QTextBrowser* FBrowser;
};

} // namespace

QString HtmlElementById(const QString& Html, const QString& Id) {
    // The character after the id must be a quote, space, slash or ">", so "Body_Print" does not
    // match "Body_Print2". That character may already be the closing ">", which is why the final
    // one is optional.
    const QRegularExpression open(u"<([A-Za-z][A-Za-z0-9]*)\\b[^>]*\\bid\\s*=\\s*[\"']?"_qs +
                                      QRegularExpression::escape(Id) + u"[\"'\\s/>][^>]*>?"_qs,
                                  QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch start = open.match(Html);
    if (!start.hasMatch()) return {};
    const QString tag = start.captured(1);
    // The closing tag that matches, counting nested tags of the same name.
    const QRegularExpression nested(u"<(/?)"_qs + QRegularExpression::escape(tag) + u"\\b[^>]*>"_qs,
                                    QRegularExpression::CaseInsensitiveOption);
    // The scan starts at the found tag itself, so for "<div id=a><div></div></div>" the depth runs
    // 1, 2, 1, 0 and the text ends at the second closing tag.
    int depth = 0;
    QRegularExpressionMatchIterator it = nested.globalMatch(Html, start.capturedStart());
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        depth += m.captured(1).isEmpty() ? 1 : -1;
        if (depth == 0) return Html.mid(start.capturedStart(), m.capturedEnd() - start.capturedStart());
    }
    // An element that is never closed runs to the end of the text.
    return Html.mid(start.capturedStart());
}

TPrintPaperInfo& TFrmViewPage_Html::PrintPagedetail() { return FPaper.Get(); }

int TFrmViewPage_Html::PageSetup() { return FPaper.Setup(); }

bool TFrmViewPage_Html::ToWMF(TWmfPages& Pages, IProgressTaskCallback* Callback) {
    Q_UNUSED(Callback);
    Pages.clear();
    if (FHtml.isEmpty()) return false;
    QString part = HtmlElementById(FHtml, u"Body_Print"_qs);
    if (part.isEmpty()) part = HtmlElementById(FHtml, u"V_Body_Showdow"_qs);
    if (part.isEmpty()) {
        part = FHtml;
    } else {
        // The part keeps the document's head, with its styles.
        static const QRegularExpression head(u"<head\\b.*</head\\s*>"_qs, QRegularExpression::CaseInsensitiveOption |
                                                                             QRegularExpression::DotMatchesEverythingOption);
        // When the document has no head the match captures nothing and the part is printed without
        // one.
        part = u"<html>"_qs + head.match(FHtml).captured(0) + u"<body>"_qs + part + u"</body></html>"_qs;
    }
    int widthMM = 0, heightMM = 0;
    const QRect inner = FPaper.InnerRect(widthMM, heightMM);
    // Margins that leave no room end the job here, with the page list already emptied.
    if (inner.width() <= 0 || inner.height() <= 0) return false;
    TPrintDocument document(EmbedWB);
    document.setDefaultFont(EmbedWB->document()->defaultFont());
    // Must be set before setHtml, because a default style sheet applies only to HTML inserted
    // after it.
    document.setDefaultStyleSheet(EmbedWB->document()->defaultStyleSheet());
    document.setHtml(part);
    // Pages of the inner height, one under another: what does not fit one paper goes on the next.
    document.setPageSize(QSizeF(inner.width(), inner.height()));
    const int count = std::max(1, document.pageCount());
    for (int i = 0; i < count; ++i) {
        TWmfDrawer drawer;
        drawer.BeginPage(widthMM, heightMM);
        QPainter& canvas = *drawer.Canvas;
        canvas.save();
        // Moves page i of the long layout up to the top margin. With top 100 and height 900, page
        // 1 is shifted by -800, so its first line at 900 lands at 100.
        canvas.translate(inner.left(), inner.top() - i * inner.height());
        const QRectF clip(0, i * inner.height(), inner.width(), inner.height());
        // Set after the translation, so the rectangle is in document coordinates; it keeps text of
        // neighbouring pages out of the margins.
        canvas.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        // Default text prints black whatever text colour the screen palette has.
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&canvas, context);
        canvas.restore();
        Pages << drawer.EndPage();
    }
    return true;
}

} // namespace kv
