// The attachment picture page: cache, fetch, show, copy and print.
#include "views/Velm.ViewPage.AnnexImage.Frm.h"

#include "accountbook/DataConn.Dbx.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Variant.h"
#include "core/Velm.Prog.h"
#include "core/velm.HoldMenu.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMovie>
#include <QPainter>
#include <QSaveFile>
#include <QVBoxLayout>

namespace kv {

// The picture, shrunk to the control with its proportions kept (never enlarged), at the top
// left; an error text in its place when the picture could not be shown.
class TAnnexImageViewer : public QWidget {
public:
    explicit TAnnexImageViewer(QWidget* Parent) : QWidget(Parent) {}
    void SetImage(const QImage& Image) {
        FImage = Image;
        update();
    }
    void SetError(const QString& Text) {
        FError = Text;
        update();
    }
    const QString& Error() const { return FError; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // An error text hides the picture for as long as it is set, so ClearPicture empties it
        // before another picture is shown.
        if (!FError.isEmpty()) {
            painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, FError);
            return;
        }
        if (FImage.isNull()) return;
        QSize size = FImage.size();
        // A 1000 x 500 picture in a 400 x 400 control is drawn 400 x 200; one of 300 x 200 keeps
        // its size.
        if (size.width() > width() || size.height() > height()) size.scale(this->size(), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), size), FImage);
    }

private:
    QImage FImage;
    QString FError;
};

namespace {

// The stored name may be used as a file name inside the cache folder.
bool IsPlainFileName(const QString& Name) {
    // Separators, a colon or ".." could make the name point outside the cache folder. The test is
    // coarse: "a..b.png" is refused too.
    return !Name.isEmpty() && !Name.contains(u'/') && !Name.contains(u'\\') && !Name.contains(u"..") &&
           !Name.contains(QChar(0)) && !Name.contains(u':');
}

} // namespace

TFrmViewPage_AnnexImage::TFrmViewPage_AnnexImage(QWidget* AOwner, IViewWindow* ViewWindow)
    : TViewPageFrame(AOwner, ViewWindow) {
    setObjectName(u"FrmViewPage_AnnexImage"_qs);
    resize(533, 405);
    plImagViewer = new QFrame(this);
    plImagViewer->setObjectName(u"plImagViewer"_qs);
    plImagViewer->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(plImagViewer);
    layout->setContentsMargins(0, 0, 0, 0);
    // Both members point to the same widget; FViewer keeps its own type, for SetImage, SetError
    // and Error, which QWidget does not have.
    ImgViewer = FViewer = new TAnnexImageViewer(plImagViewer);
    ImgViewer->setObjectName(u"ImgViewer"_qs);
    ImgViewer->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(ImgViewer);
    connect(ImgViewer, &QWidget::customContextMenuRequested, this,
            Guarded([this](const QPoint& Pos) { ImgViewerContextPopup(Pos); }));
    SetMainControl(plImagViewer);
}

TFrmViewPage_AnnexImage::~TFrmViewPage_AnnexImage() {
    // The element was given a plain pointer to this page by ConnectView and may outlive the page,
    // so it is disconnected here.
    BindElement(nullptr);
}

void TFrmViewPage_AnnexImage::BindElement(IInterface* Element) {
    // Binding the same element again must not connect the view a second time.
    if (FNavtiveElement.get() == Element) return;
    // The old element is disconnected while FNavtiveElement still holds it, with the same
    // INativeViewer pointer that ConnectView received.
    if (const Ref<IUISilk> silk = Supports<IUISilk>(FNavtiveElement.get()))
        silk->DisConnectView(static_cast<INativeViewer*>(this));
    FNavtiveElement = Ref<IInterface>(Element);
    if (const Ref<IUISilk> silk = Supports<IUISilk>(FNavtiveElement.get()))
        silk->ConnectView(static_cast<INativeViewer*>(this));
}

void TFrmViewPage_AnnexImage::ClearPicture() {
    // The movie goes before the viewer is emptied; a frame arriving later would bring the old
    // picture back. Its buffer is its child and is deleted with it.
    if (FMovie) {
        FMovie->stop();
        delete FMovie;
        FMovie = nullptr;
    }
    FPicture.Clear();
    FViewer->SetImage({});
    FViewer->SetError({});
}

void TFrmViewPage_AnnexImage::SetError(const QString& Text) {
    // Clearing comes first, because ClearPicture also wipes the error text.
    ClearPicture();
    FViewer->SetError(Text);
}

QString TFrmViewPage_AnnexImage::ErrorText() const {
    return FViewer->Error();
}

void TFrmViewPage_AnnexImage::Clear() {
    ClearPicture();
    FAnnexImage = nullptr;
    BindElement(nullptr);
}

void TFrmViewPage_AnnexImage::SetNavtiveElement(IInterface* Element) {
    // BindElement returns early for the same element, but the picture is cleared in either case.
    BindElement(Element);
    ClearPicture();
}

bool TFrmViewPage_AnnexImage::Deactivate() {
    // Only the connection to the element ends here; the picture and FAnnexImage stay.
    BindElement(nullptr);
    return true;
}

QString TFrmViewPage_AnnexImage::CacheFolder() const {
    const Ref<IProgram> program = WindowProgram();
    return QDir(program ? program->Get_DataPath() : QString()).filePath(u"AnnexBuff"_qs);
}

HRESULT TFrmViewPage_AnnexImage::LoadData(const Variant& Data, IProgressTaskCallback* Callback) {
    return Show(Data, Callback, false);
}

void TFrmViewPage_AnnexImage::ReLoadNavtive() {
    const Ref<IViewElement> element = Supports<IViewElement>(FNavtiveElement.get());
    // Elements shown by another kind of view are left alone.
    if (!element || element->ViewBy() != vkAnnexImage) return;
    Show(element->Data(), WindowCallback().get(), true);
}

// Takes the picture's bytes from the cache folder, or downloads them when Fetch is set or the
// cached file cannot be opened, then decodes them by the name's extension and shows them. Without
// an IAnnexImage, a name or an extension the page stays empty and the result is S_FALSE. Where a
// step fails with an error result, its text stands in place of the picture.
HRESULT TFrmViewPage_AnnexImage::Show(const Variant& Data, IProgressTaskCallback* Callback, bool Fetch) {
    ClearPicture();
    FAnnexImage = Data.AsInterface<IAnnexImage>();
    if (!FAnnexImage) return S_FALSE;
    const QString name = FAnnexImage->Get_AnnexName();
    // No picture stored: an empty page, as a name without an extension gives.
    if (name.isEmpty()) return S_FALSE;
    // The name is tested before it becomes part of a path that is read and written below.
    if (!IsPlainFileName(name)) {
        SetError(Format(u"图形名称无效: %s", {name}));
        return E_FAIL;
    }
    const QString ext = QFileInfo(name).suffix();
    if (ext.isEmpty()) return S_FALSE;
    const QString file = QDir(CacheFolder()).filePath(name);

    QByteArray bytes;
    QFile cached(file);
    if (!Fetch && cached.open(QIODevice::ReadOnly)) {
        bytes = cached.readAll();
    } else {
        const Ref<IAnnexConn> conn = FAnnexImage->Get_AnnexConn();
        if (!conn) {
            SetError(u"本账套没有附件存储"_qs);
            return E_FAIL;
        }
        QBuffer target(&bytes);
        target.open(QIODevice::WriteOnly);
        const HRESULT result = conn->DownloadAnnex(target, name, Callback);
        target.close();
        // Any result but S_OK counts as a failure, S_FALSE included, and the bytes received so far
        // are dropped.
        if (result != S_OK) {
            SetError(Format(u"图形下载失败: %s", {name}));
            return result;
        }
        // The cache takes only a whole fetch; a folder or file that cannot be written leaves
        // the picture shown but not cached.
        if (QDir().mkpath(CacheFolder())) {
            // QSaveFile writes to a temporary file and replaces the target only on commit, so a
            // short write leaves an earlier cached file as it was.
            QSaveFile save(file);
            if (save.open(QIODevice::WriteOnly) && save.write(bytes) == bytes.size()) save.commit();
        }
    }
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    try {
        // When the loader returns false the page stays empty without an error text.
        if (!PictureLoadByExt(FPicture, ext, source)) return S_OK;
    } catch (const EInvalidGraphic& e) {
        SetError(e.Message());
        return E_FAIL;
    }
    FViewer->SetImage(FPicture.Image);
    if (FPicture.IsAnimated()) {
        // QMovie reads from its device while it plays, so it cannot use the local source buffer,
        // which ends with this method.
        auto* buffer = new QBuffer(this);
        buffer->setData(FPicture.Bytes);
        FMovie = new QMovie(buffer, "gif", this);
        // QMovie does not own its device; as a child of the movie the buffer lives exactly as long
        // as it is needed.
        buffer->setParent(FMovie);
        connect(FMovie, &QMovie::frameChanged, this, [this] { FViewer->SetImage(FMovie->currentImage()); });
        // A single frame needs no playing. Qt reports 0 when it cannot tell the number of frames,
        // and the movie is then started as well.
        if (FMovie->frameCount() != 1) FMovie->start();
    }
    return S_OK;
}

bool TFrmViewPage_AnnexImage::QueryCmdEnabled(const TGUID& Cmd) {
    return Cmd == CmdCopy;
}

HRESULT TFrmViewPage_AnnexImage::ExecuteCmd(const TGUID& Cmd) {
    if (Cmd != CmdCopy) return S_FALSE;
    PictureToClipboard(FPicture);
    return S_OK;
}

int TFrmViewPage_AnnexImage::PageSetup() {
    return FPaper.Setup();
}

bool TFrmViewPage_AnnexImage::ToWMF(TWmfPages& Pages, IProgressTaskCallback*) {
    Pages.clear();
    int widthMM = 0, heightMM = 0;
    // InnerRect has to come before BeginPage, which takes the paper size it fills in.
    const QRect inner = FPaper.InnerRect(widthMM, heightMM);
    TWmfDrawer drawer;
    drawer.BeginPage(widthMM, heightMM);
    drawer.SetFontBase(11, 1.25);
    // This is the picture as loaded, not the frame an animation has reached on the screen.
    drawer.DrawPicture(inner, FPicture.Image);
    Pages << drawer.EndPage();
    return true;
}

void TFrmViewPage_AnnexImage::ImgViewerContextPopup(const QPoint& Pos) {
    QList<QAction*> items;
    // The attachment object supplies the menu items; without IContextMenuAble the list stays empty
    // and no menu opens.
    if (const Ref<IContextMenuAble> able = Supports<IContextMenuAble>(FAnnexImage.get()))
        able->InitContextMenu(items, GUID_NULL);
    RefillMenu(PpmVIewElement, items);
    if (!items.isEmpty()) UIService().PopupMenu(*PpmVIewElement, ImgViewer->mapToGlobal(Pos));
}

} // namespace kv
