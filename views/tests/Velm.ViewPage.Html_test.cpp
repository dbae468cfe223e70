// The HTML page as a user works it: what it shows and what it refuses to fetch, its links
// against a real account book (clicked on the page, and as a table of addresses), downloads
// whose local name would leave the temporary folder, the element it keeps joined, and the
// element's context menu.
#include "views/Velm.ViewPage.Html.Frm.h"
#include "views/Velm.ViewPage.WebPage.Frm.h"
#include "views/Velm.AnnexDownloader.h"

#include "core/UIService.h"
#include "core/tests/LoopbackHttpServer.h"
#include "core/tests/TestTempPath.h"
#include "elements/Kv.Voucher.h"
#include "elements/Sql.DbConvert.h"
#include "elements/Sql.DbSynax.h"
#include "elements/tests/TestVoucher.h"
#include "views/Velm.Printer.h"
#include "views/tests/TestPages.h"
#include "views/tests/TestPrinter.h"

#include <QBuffer>
#include <QDir>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

const TGUID AllIID = TGUID::FromLiteral("{0B1F4E02-6E0B-4C59-9A55-7C3E9D1B5A11}");

// The voucher book with the login's path resolver in place.
class TPageBook : public TVoucherBook {
public:
    void UseResolver(const Ref<ISyntaxManage>& Resolver) { FLoginData.SyntaxManage = Resolver; }
};

// The in-store manager with the list of all vouchers.
class TInStoreManager : public TKvVoucherManager {
public:
    TInStoreManager() { SetUniqueIID(InStoreTypeIID); }

protected:
    Ref<IVoucherConvert> CreateVoucherConvert() override {
        Ref<TDbVoucherConvert<TTestInStore>> convert = MakeRef<TDbVoucherConvert<TTestInStore>>();
        convert->Set_AccountBook(Get_AccountBook().get());
        return convert;
    }
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback*) override {
        List->Add(CreateVr_Collection_AllRow(AllIID));
        return S_OK;
    }
};

class THtmlSource : public TLifeObject, public virtual IHtmlAble {
public:
    IProgressTaskCallback* Asked = nullptr;
    HRESULT HtmlValue(IProgressTaskCallback* Callback, QString& Text) override {
        Asked = Callback;
        Text = u"<p>来自元素</p>"_qs;
        return S_OK;
    }
};

// An element with a menu for HTML pages.
class TMenuElement : public TCellList, public virtual IContextMenuAble {
public:
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override {
        if (UIGUID != IHtmlAble::InterfaceIID) return S_FALSE;
        Items << new QAction(u"审核"_qs) << new QAction(u"打印"_qs);
        return S_OK;
    }
};

struct HtmlPageTest : ::testing::Test, TPageFixture {
    TVoucherFile File;
    Ref<TBookConn> Conn = MakeRef<TBookConn>(File.File.FileName);
    Ref<TPageBook> Book = MakeRef<TPageBook>();
    Ref<TInStoreManager> Manager = MakeRef<TInStoreManager>();
    TFrmViewPage_Html* Page = nullptr;
    TGUID Voucher;
    QList<QUrl> Opened;
    QStringList OpenedFiles;

    void SetUp() override {
        Book->Model = MakeRef<TTestModel>();
        Book->Init_DataConn(Conn.get(), nullptr);
        Ref<TFakeAccount> user = MakeRef<TFakeAccount>(u"张三"_qs, QString());
        user->UserIID = CreateRandomGUID();
        user->Grant(InStoreTypeIID, 0x3F);
        Book->LoginAs(user);
        Manager->Set_AccountBook(Book.get());
        const Ref<ISyntaxManage> resolver = NewSynaxManage(Book.get());
        resolver->RegSyntaxObject(static_cast<ISyntax*>(Manager.get()), true);
        Book->UseResolver(resolver);
        Window->Book = Ref<IInterface>(static_cast<IVelmAccountBookElement*>(Book.get()));
        Voucher = AddInStore(*Conn, u"201507-001"_qs, 0);
        Page = Make<TFrmViewPage_Html>(0);
        Page->OpenUrl = [this](const QUrl& url) { Opened << url; };
        Page->OpenFile = [this](const QString& file) { OpenedFiles << file; };
    }
    void TearDown() override {
        SetAnnexDownloader({});
        Book->UseResolver({}); // the resolver holds the manager, which holds the book
    }

    QString VoucherPath() const {
        return InStoreTypeIID.ToString() + u".items["_qs + Voucher.ToString() + u"]"_qs;
    }
    // The SN of the voucher the window was last asked to open; empty when none.
    QString TouchedSN() {
        if (Window->Touched.isEmpty()) return {};
        auto* v = dynamic_cast<TTestInStore*>(Window->Touched.last().get());
        return v ? v->GetSN() : QString();
    }
};

TEST_F(HtmlPageTest, ShowsTextOrElementHtmlAndFetchesNothingFromOutside) {
    EXPECT_EQ(Page->LoadData(Variant(u"<p>你好</p>"_qs), nullptr), S_OK);
    EXPECT_TRUE(Page->EmbedWB->toPlainText().contains(u"你好"_qs));
    Ref<THtmlSource> source = MakeRef<THtmlSource>();
    EXPECT_EQ(Page->LoadData(Variant(Ref<IInterface>(source.get())), Window->Callback.get()), S_OK);
    EXPECT_EQ(source->Asked, static_cast<IProgressTaskCallback*>(Window->Callback.get()));
    EXPECT_TRUE(Page->EmbedWB->toPlainText().contains(u"来自元素"_qs));
    EXPECT_EQ(Page->LoadInnerHtml(u"<i>内嵌</i>"_qs), 0);
    EXPECT_TRUE(Page->EmbedWB->toPlainText().contains(u"内嵌"_qs));
    EXPECT_EQ(Page->LoadData(Variant(5), nullptr), S_FALSE);

    // A picture on disk and one on the web are named by the text: neither is read. Pictures
    // of the program's own library and pictures held in the text are shown.
    QImage dot(4, 4, QImage::Format_RGB32);
    dot.fill(Qt::red);
    const QString onDisk = QDir(File.File.Dir.path()).filePath(u"dot.png"_qs);
    ASSERT_TRUE(dot.save(onDisk));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    dot.save(&buffer, "PNG");
    const QString inText = u"data:image/png;base64,"_qs + QString::fromLatin1(png.toBase64());
    const QList<std::pair<QString, bool>> table = {
        {QUrl::fromLocalFile(onDisk).toString(), false},
        {onDisk, false},
        {u"http://127.0.0.1:9/dot.png"_qs, false},
        {u"res://KvUI.dll/FOLDER.BMP"_qs, true},
        {inText, true},
    };
    for (const auto& [src, shown] : table) {
        SCOPED_TRACE(src.left(60).toStdString());
        Page->LoadData(Variant(u"<img src=\""_qs + src + u"\">"_qs), nullptr);
        const QVariant image = Page->EmbedWB->document()->resource(QTextDocument::ImageResource, QUrl(src));
        EXPECT_EQ(image.isValid() && !image.value<QImage>().isNull(), shown);
    }
}

TEST_F(HtmlPageTest, ClickOnALinkOfTheIndexPageOpensTheList) {
    ASSERT_EQ(Manager->Refresh(), S_OK);
    Window->Route->Push(Ref<IInterface>(static_cast<ISyntax*>(Manager.get())));
    Page->SetNavtiveElement(static_cast<ISyntax*>(Manager.get()));
    ASSERT_EQ(Page->LoadData(Manager->Data(), nullptr), S_OK);
    ShowActive(Host.get());
    const QString before = Page->EmbedWB->toHtml();

    // Where the link to the list of all vouchers stands on the page.
    QTextCursor at;
    for (QTextBlock b = Page->EmbedWB->document()->begin(); b.isValid() && at.isNull(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorHref().contains(AllIID.ToString())) {
                at = QTextCursor(Page->EmbedWB->document());
                at.setPosition(it.fragment().position() + 1);
                break;
            }
    ASSERT_FALSE(at.isNull());
    QTest::mouseClick(Page->EmbedWB->viewport(), Qt::LeftButton, {}, Page->EmbedWB->cursorRect(at).center());
    ASSERT_EQ(Window->Touched.size(), 1);
    const Ref<IUniqueObject> list = Supports<IUniqueObject>(Window->Touched.last().get());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->IID(), AllIID);
    EXPECT_EQ(Page->EmbedWB->toHtml(), before); // the page did not navigate
}

TEST_F(HtmlPageTest, LinksByScheme) {
    Window->Route->Push(Ref<IInterface>(static_cast<ISyntax*>(Manager.get())));
    int downloads = 0;
    QString downloadedTo;
    SetAnnexDownloader([&](IVelmAccountBookElement* book, const QString& server, const QString& local,
                           IProgressTaskCallback*) {
        ++downloads;
        EXPECT_EQ(book, static_cast<IVelmAccountBookElement*>(Book.get()));
        EXPECT_EQ(server, u"2015/图.jpg"_qs);
        downloadedTo = local;
        return S_OK;
    });
    TScriptedUIService ui;
    struct TRow {
        QString Url;
        bool Handled;
        QString OpensSN; // the voucher the window opens
        int Downloads;
        int Opened; // addresses handed to the desktop
    };
    const QString path = VoucherPath();
    const QList<TRow> table = {
        {u"velms:"_qs + path, true, u"201507-001"_qs, 0, 0},
        {u"Velms:"_qs + path.toLower(), true, u"201507-001"_qs, 0, 0},
        {u"res://ieframe.dll/unknownprotocol.htm#velms:"_qs + path, true, u"201507-001"_qs, 0, 0},
        {u"velms:self.items["_qs + Voucher.ToString() + u"]"_qs, true, u"201507-001"_qs, 0, 0},
        {u"edown:2015/图.jpg"_qs, false, {}, 0, 0},
        {u"edown:2015/图.jpg|../../etc/图.jpg"_qs, true, {}, 0, 0},
        {u"edown:2015/图.jpg|/tmp/图.jpg"_qs, true, {}, 0, 0},
        {u"edown:2015/图.jpg|附件/图.jpg"_qs, true, {}, 1, 0},
        {u"https://example.com/a?b=1"_qs, false, {}, 0, 1},
        {u"mailto:a@example.com"_qs, false, {}, 0, 1},
        {u"file:///etc/passwd"_qs, false, {}, 0, 0},
        {u"javascript:alert(1)"_qs, false, {}, 0, 0},
    };
    for (const TRow& row : table) {
        SCOPED_TRACE(row.Url.toStdString());
        Window->Touched.clear();
        Opened.clear();
        downloads = 0;
        EXPECT_EQ(Page->Navigate(row.Url), row.Handled);
        EXPECT_EQ(TouchedSN(), row.OpensSN);
        EXPECT_EQ(downloads, row.Downloads);
        EXPECT_EQ(Opened.size(), row.Opened);
    }
    EXPECT_EQ(downloadedTo, QDir::cleanPath(QDir::tempPath()) + u"/附件/图.jpg"_qs);
    EXPECT_EQ(OpenedFiles, QStringList{downloadedTo});
    EXPECT_EQ(ui.ShownOf(TUIKind::Error).size(), 2); // the two names that leave the folder

    // While another link is handled every navigation is cancelled and nothing runs.
    Window->Touched.clear();
    Page->SmartBarRunCtr.TryEnter();
    EXPECT_TRUE(Page->Navigate(u"velms:"_qs + path));
    EXPECT_TRUE(Page->Navigate(u"https://example.com"_qs));
    Page->SmartBarRunCtr.Leave();
    EXPECT_TRUE(Window->Touched.isEmpty());
    // Without an account book the program's links are not handled.
    Window->Book.reset();
    EXPECT_FALSE(Page->Navigate(u"velms:"_qs + path));
    EXPECT_TRUE(Window->Touched.isEmpty());
}

TEST_F(HtmlPageTest, KeepsItsElementJoinedAndOffersItsMenu) {
    Ref<TMenuElement> first = MakeRef<TMenuElement>();
    Ref<TCellList> second = MakeRef<TCellList>();
    auto viewers = [](IInterface* element) {
        QList<IViewer*> out;
        Supports<IUISilk>(element)->DoForInUI([&](IViewer* v) { out << v; });
        return out;
    };
    Page->SetNavtiveElement(static_cast<IContextMenuAble*>(first.get()));
    EXPECT_EQ(viewers(static_cast<IContextMenuAble*>(first.get())).size(), 1);
    // The element asks its views to reload: the window shows it again.
    for (IViewer* v : viewers(static_cast<IContextMenuAble*>(first.get())))
        Supports<INativeViewer>(v)->ReLoadNavtive();
    EXPECT_EQ(Window->ViewCurrents, 1);
    Page->SetNavtiveElement(second.get());
    EXPECT_TRUE(viewers(static_cast<IContextMenuAble*>(first.get())).isEmpty());
    EXPECT_EQ(viewers(second.get()).size(), 1);
    // Shown again (a reload), the page keeps its place; another element starts at the top.
    QString lines;
    for (int i = 0; i < 200; ++i)
        lines += u"<p>第 %1 行</p>"_qs.arg(i);
    ShowActive(Host.get());
    Page->LoadData(Variant(lines), nullptr);
    QScrollBar* bar = Page->EmbedWB->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 600);
    bar->setValue(600);
    Page->SetNavtiveElement(second.get());
    Page->LoadData(Variant(lines), nullptr);
    EXPECT_EQ(bar->value(), 600);
    Page->SetNavtiveElement(static_cast<IContextMenuAble*>(first.get()));
    Page->LoadData(Variant(lines), nullptr);
    EXPECT_EQ(bar->value(), 0);
    Page->SetNavtiveElement(second.get());

    Page->Deactivate();
    EXPECT_TRUE(viewers(second.get()).isEmpty());
    EXPECT_FALSE(Page->NavtiveElement());

    // The menu of the route's current element, asked for HTML pages.
    TScriptedUIService ui;
    ui.ChooseMenuItem(u"审核"_qs);
    Window->Route->Push(Ref<IInterface>(static_cast<IContextMenuAble*>(first.get())));
    ShowActive(Host.get());
    emit Page->EmbedWB->customContextMenuRequested(QPoint(10, 10));
    EXPECT_EQ(ui.ShownOf(TUIKind::Menu).size(), 1);
    EXPECT_EQ(Page->PpmVIewElement->actions().size(), 2);
}

// An attachment link downloads through the web address the book names for its downloads:
// "DownloadURLL" on the local network, else "DownloadURLP"; without the field nothing is
// fetched, and a failed download leaves no file.
TEST_F(HtmlPageTest, AttachmentsComeFromTheBooksDownloadAddress) {
    TLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    QTemporaryDir dir;
    const QString target = dir.filePath(u"附件/图.jpg"_qs);
    struct TCase {
        const char* name;
        const char* field;   // the field the book holds; none: no field
        bool lan;            // the book's address counts as the local network
        int status;          // the server's answer
        HRESULT result;
        const char* path;    // what was asked for; none: nothing
    };
    const TCase cases[] = {
        {"no field", nullptr, false, 200, S_FALSE, nullptr},
        {"web address", "DownloadURLP", false, 200, S_OK, "/files/2015/图.jpg"},
        {"local network address", "DownloadURLL", true, 200, S_OK, "/files/2015/图.jpg"},
        {"the other network's field is not used", "DownloadURLL", false, 200, S_FALSE, nullptr},
        {"missing on the server", "DownloadURLP", false, 404, HRESULT(0x80190000 + 404), "/files/2015/图.jpg"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(target);
        Conn->ExecuteBatchSql(u"delete from DbValue;"_qs);
        if (c.field)
            Book->GetVarFieldByName(QString::fromUtf8(c.field), true)->Set_StrValue(server.Url(u"/files"_qs));
        server.Requests.clear();
        if (c.path) server.Answer(c.status, "JPEG");
        const HRESULT result = DownloadAnnexFile(Book.get(), u"2015/图.jpg"_qs, target, nullptr,
                                                 [&c](const QString&) { return c.lan; });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(QFile::exists(target), c.result == S_OK);
        if (c.path) {
            ASSERT_EQ(server.Requests.size(), 1);
            EXPECT_EQ(QUrl::fromPercentEncoding(server.Requests[0].Path), QString::fromUtf8(c.path));
        } else {
            EXPECT_TRUE(server.Requests.isEmpty());
        }
    }
    struct {
        const char* unc;
        bool page, web;
    } lans[] = {{"JLD:192.168.1.5|帐套", true, true}, {"JLD:shop.lan.example|帐套", false, true},
                {"JLD:localhost|帐套", false, true}, {"JET4:/home/shop/帐套.wdb", false, false}};
    for (const auto& l : lans) {
        EXPECT_EQ(HasLanAddress(QString::fromUtf8(l.unc)), l.page) << l.unc;
        EXPECT_EQ(IsLanHost(QString::fromUtf8(l.unc)), l.web) << l.unc;
    }
}

} // namespace

namespace {

struct HtmlPrintTest : ::testing::Test, TPageFixture {};

TEST_F(HtmlPrintTest, PrintsTheMarkedPartOverAsManyPagesAsItNeeds) {
    TPdfPrinterScope pdf;
    auto* page = Make<TFrmViewPage_Html>(0);
    ASSERT_TRUE(page);
    TWmfPages pages;
    EXPECT_FALSE(page->ToWMF(pages, nullptr)) << "a page that shows nothing prints nothing";

    QString rows;
    for (int i = 0; i < 200; ++i) rows += QStringLiteral("<p>明细行%1</p>").arg(i);
    page->LoadInnerHtml(u"<div>屏幕抬头</div><div id=\"Body_Print\"><h1>单据</h1>"_qs + rows + u"</div>"_qs);
    ASSERT_TRUE(page->ToWMF(pages, nullptr));
    EXPECT_GT(pages.size(), 2) << "what does not fit one paper goes on the next";
    PrintMetafiles(*NewPrinter(), QString(), pages, 1, true);
    const QString text = pdf.PageTexts(1).join(u' ');
    EXPECT_TRUE(text.contains(u"单据"_qs));
    EXPECT_TRUE(text.contains(u"明细行0 "_qs));
    EXPECT_TRUE(text.contains(u"明细行199"_qs)) << "the last line is on the last page";
    EXPECT_FALSE(text.contains(u"屏幕抬头"_qs)) << "only the marked part prints";

    page->LoadInnerHtml(u"<div id=\"V_Body_Showdow\">影子</div><p>其它</p>"_qs);
    ASSERT_TRUE(page->ToWMF(pages, nullptr));
    PrintMetafiles(*NewPrinter(), QString(), pages, 1, true);
    EXPECT_EQ(pdf.PageTexts(2), QStringList{u"影子"_qs});
    page->LoadInnerHtml(u"<p>全部正文</p>"_qs);
    ASSERT_TRUE(page->ToWMF(pages, nullptr));
    PrintMetafiles(*NewPrinter(), QString(), pages, 1, true);
    EXPECT_EQ(pdf.PageTexts(3), QStringList{u"全部正文"_qs}) << "without a mark the whole body";
}

TEST(HtmlElementById, TheWholeElementWithItsNestedTags) {
    const QString html = u"<div id=a><div>x</div>y</div><div id='Body_Print'><div><div>内</div></div>尾</div>后"_qs;
    EXPECT_EQ(HtmlElementById(html, u"Body_Print"_qs), u"<div id='Body_Print'><div><div>内</div></div>尾</div>"_qs);
    EXPECT_EQ(HtmlElementById(html, u"a"_qs), u"<div id=a><div>x</div>y</div>"_qs);
    EXPECT_TRUE(HtmlElementById(html, u"Body"_qs).isEmpty()) << "an id is matched whole";
}

// A top-level element that asks for parameters first; the user's answer is scripted.
class TParamElement : public TUniqueElement, public virtual IUIParamElement {
public:
    TParamElement() { SetRandomUniqueIID(); }
    int Answer = 1;
    int Asked = 0;
    Ref<IInterface> Result;
    int ShowParamDialog() override {
        ++Asked;
        return Answer;
    }
    HRESULT Get_ResultElement(Ref<IInterface>& Element) override {
        if (Result) Element = Result;
        return S_OK;
    }
};

// The web page's links on the same book: a parameter element reached by its path, the
// voucher's path, downloads from the book's web address on the loopback server, and names
// that leave the temporary folder.
struct WebPageTest : HtmlPageTest {
    TFrmViewPage_WebPage* Web = nullptr;
    Ref<TParamElement> Param = MakeRef<TParamElement>();
    QStringList WebOpened;

    void SetUp() override {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
        HtmlPageTest::SetUp();
        const Ref<ISyntaxManage> resolver = NewSynaxManage(Book.get());
        resolver->RegSyntaxObject(static_cast<ISyntax*>(Manager.get()), true);
        resolver->RegSyntaxObject(static_cast<IUIParamElement*>(Param.get()), true);
        Book->UseResolver(resolver);
        Web = Make<TFrmViewPage_WebPage>(vkWebPage);
        ASSERT_TRUE(Web);
        Web->OpenFile = [this](const QString& file) { WebOpened << file; };
    }
};

TEST_F(WebPageTest, LinksOpenPathsAndDownloadInsideTheTemporaryFolder) {
    TTempPathScope temp; // the download's folder goes with the test
    TLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    Book->GetVarFieldByName(u"DownloadURLP"_qs, true)->Set_StrValue(server.Url(u"/files"_qs));
    TScriptedUIService ui;
    const QString voucher = u"velms:"_qs + VoucherPath();
    const QString param = u"velms:"_qs + Param->IID().ToString();
    const QString local = u"zezer-web/说明.txt"_qs;
    const QString target = QDir::cleanPath(QDir::tempPath()) + u"/"_qs + local;
    QFile::remove(target);
    struct TRow {
        const char* Name;
        QString Url;
        bool Handled;
        int Pushed;
        int Requests;
    };
    const QList<TRow> table = {
        {"a voucher's path opens it", voucher, true, 1, 0},
        {"a cancelled parameter dialog opens nothing", param, true, 0, 0},
        {"a download into the temporary folder", u"edown:2015/说明.txt|"_qs + local, true, 0, 1},
        {"a name that leaves the folder is refused", u"edown:2015/说明.txt|../../etc/说明.txt"_qs, true, 0, 0},
        {"without a bar the browser goes on", u"edown:2015/说明.txt"_qs, false, 0, 0},
        {"web addresses stay with the browser", server.Url(u"/page"_qs), false, 0, 0},
    };
    for (const TRow& row : table) {
        SCOPED_TRACE(row.Name);
        Pushed.clear();
        server.Requests.clear();
        if (row.Requests) server.Answer(200, "文字");
        EXPECT_EQ(Web->Navigate(row.Url), row.Handled);
        EXPECT_EQ(Pushed.size(), row.Pushed);
        EXPECT_EQ(server.Requests.size(), row.Requests);
    }
    EXPECT_EQ(Param->Asked, 1);
    EXPECT_EQ(WebOpened, QStringList{target});
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(ui.ShownOf(TUIKind::Error).size(), 1);
    QFile::remove(target);

    // A confirmed dialog opens the element it chose.
    Param->Answer = 0;
    Param->Result = ReadInStore(Book.get(), Voucher);
    Pushed.clear();
    EXPECT_TRUE(Web->Navigate(param));
    EXPECT_EQ(Pushed.size(), 1);
    // While another link is handled every navigation is cancelled; without a book none is taken.
    Web->SmartBarRunCtr.TryEnter();
    EXPECT_TRUE(Web->Navigate(server.Url(u"/page"_qs)));
    Web->SmartBarRunCtr.Leave();
    Window->Book.reset();
    EXPECT_FALSE(Web->Navigate(voucher));
}

// The browser itself on a page of the loopback server: a program link followed in the page
// reaches the page's hook and opens the voucher; the browser stays on its page.
TEST_F(WebPageTest, TheBrowsersClickOnAProgramLinkOpensTheVoucher) {
    TLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    TLoopbackHttpServer::TAnswer page;
    page.Body = (u"<html><body><a id='v' href='velms:"_qs + VoucherPath() + u"'>入库单</a></body></html>"_qs).toUtf8();
    page.ContentType = "text/html; charset=utf-8";
    server.Answer(page);
    Host->resize(640, 360);
    ShowActive(Host.get());
    QSignalSpy loaded(Web->EmbedWB, &QWebEngineView::loadFinished);
    ASSERT_EQ(Web->LoadData(Variant(server.Url(u"/page"_qs)), nullptr), S_OK);
    if (!loaded.wait(20000) || !loaded.last().value(0).toBool())
        GTEST_SKIP() << "the browser does not load pages under this platform";
    EXPECT_TRUE(Window->Callback->Texts.contains(u"下载中"_qs)) << "the load's progress is shown";
    // The browser draws nothing under the offscreen platform, so the click is the page's own
    // script; the browser lets a script follow a link of an unknown scheme only as it lets a
    // user's click, which this setting stands for.
    Web->EmbedWB->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    Pushed.clear();
    Web->EmbedWB->page()->runJavaScript(u"document.getElementById('v').click();"_qs);
    (void)QTest::qWaitFor([&] { return !Pushed.isEmpty(); }, 60000);
    ASSERT_EQ(Pushed.size(), 1);
    EXPECT_EQ(Web->EmbedWB->url(), QUrl(server.Url(u"/page"_qs)));
}

} // namespace
