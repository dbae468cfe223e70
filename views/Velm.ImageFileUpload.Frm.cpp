// The picture upload frame: choosing, previewing, limits by tab and the shrunk JPEG.
#include "views/Velm.ImageFileUpload.Frm.h"

#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Variant.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace kv {

namespace {

// Lets the user choose a picture, previews it and produces the shrunk JPEG. A choice goes through
// LoadFile into FPicture, and TabChanged then reports what the current tab would make of it.
// FPicture and the current tab are the shared state: bSizeLimit compares the two, and
// SaveLimitToJpgStream encodes from them. The limits work on the picture's own size, since the
// decoded image may already be smaller.
QString SizeText(qint64 Bytes, const QSize& Size) {
    return Format(u"容量:%s,长:%d 宽:%d ", {FormatByteSize(Bytes), Size.width(), Size.height()});
}

} // namespace

TFrmImageFileUpload::TFrmImageFileUpload(QWidget* Parent) : QWidget(Parent) {
    setObjectName(u"FrmImageFileUpload"_qs);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(u"Panel1"_qs);
    Panel1->resize(520, 420);
    outer->addWidget(Panel1);
    auto* grid = new QGridLayout(Panel1);
    auto edit = [this](const QString& Name) {
        auto* e = new QLineEdit(Panel1);
        e->setObjectName(Name);
        e->setReadOnly(Name != u"EFileName"_qs);
        return e;
    };
    EFileName = edit(u"EFileName"_qs);
    EFilePath = edit(u"EFilePath"_qs);
    EImageInfo = edit(u"EImageInfo"_qs);
    BSelect = new QPushButton(u"选择(&S)..."_qs, Panel1);
    BSelect->setObjectName(u"BSelect"_qs);
    grid->addWidget(new QLabel(u"文件名称"_qs, Panel1), 0, 0);
    grid->addWidget(EFileName, 0, 1);
    grid->addWidget(BSelect, 0, 2);
    grid->addWidget(new QLabel(u"文件路径"_qs, Panel1), 1, 0);
    grid->addWidget(EFilePath, 1, 1, 1, 2);
    grid->addWidget(new QLabel(u"图形信息"_qs, Panel1), 2, 0);
    grid->addWidget(EImageInfo, 2, 1, 1, 2);
    TabControl1 = new QTabBar(Panel1);
    TabControl1->setObjectName(u"TabControl1"_qs);
    // The order of the tabs is the index into the limits of TabLimit; change both together.
    for (const QString& tab : {u"原图上传"_qs, u"1920*1024"_qs, u"1024*768"_qs, u"800*600"_qs, u"640*480"_qs})
        TabControl1->addTab(tab);
    grid->addWidget(TabControl1, 3, 0, 1, 3);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(u"Image1"_qs);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setMinimumSize(320, 240);
    Image1->setFrameShape(QFrame::StyledPanel);
    grid->addWidget(Image1, 4, 0, 1, 3);
    LCompressInfo = new QLabel(Panel1);
    LCompressInfo->setObjectName(u"LCompressInfo"_qs);
    grid->addWidget(LCompressInfo, 5, 0, 1, 3);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);

    OpenPictureDialog = [this](const QString& Start) {
        return QFileDialog::getOpenFileName(this, u"打开"_qs, Start,
                                            u"图形 (*.jpg *.jpeg *.bmp *.gif *.ico *.tif *.tiff)"_qs);
    };
    // The dialog is called through the member at each click, so a function assigned to
    // OpenPictureDialog later takes effect. An empty answer keeps the present picture.
    connect(BSelect, &QPushButton::clicked, this, Guarded([this] {
                const QString file = OpenPictureDialog(ImageFileName());
                if (!file.isEmpty()) LoadFile(file);
            }));
    // Connected last: the first tab added to a QTabBar becomes current and emits currentChanged,
    // and TabChanged would then use LCompressInfo before it is created.
    connect(TabControl1, &QTabBar::currentChanged, this, Guarded([this] { TabChanged(); }));
}

QSize TFrmImageFileUpload::TabLimit(int Tab) {
    static const QSize limits[] = {{0, 0}, {1920, 1024}, {1024, 768}, {800, 600}, {640, 480}};
    return Tab >= 0 && Tab < 5 ? limits[Tab] : QSize(0, 0);
}

// Cross products decide which side binds. For 3000 x 1000 into 800 x 600, 800 * 1000 is less than
// 600 * 3000, so the width binds and the result is 800 x 266. For 1000 x 3000 the height binds:
// 200 x 600.
QSize TFrmImageFileUpload::FitSize(const QSize& Size, const QSize& Limit) {
    const qint64 w = Size.width(), h = Size.height(), W = Limit.width(), H = Limit.height();
    if (w <= 0 || h <= 0 || (w <= W && h <= H)) return Size;
    // In whole numbers: the scale W / w against H / h, and Trunc(H / h * w) exactly.
    if (W * h >= H * w) return QSize(int(H * w / h), int(H));
    return QSize(int(W), int(W * h / w));
}

QString TFrmImageFileUpload::ImageFileName() const {
    if (EFilePath->text().isEmpty()) return EFileName->text();
    // An absolute path typed as the file name is taken as it is, because QDir::filePath does not
    // join those.
    return QDir(EFilePath->text()).filePath(EFileName->text());
}

bool TFrmImageFileUpload::bSizeLimit() const {
    const QSize limit = TabLimit(TabControl1->currentIndex());
    const QSize size = FPicture.Size;
    return !limit.isEmpty() && FPicture.HasGraphic() && (size.width() > limit.width() || size.height() > limit.height());
}

// Call it only while bSizeLimit() holds: tab 0 has the limit 0 x 0, to which FitSize would shrink
// the picture. JPEG has no alpha channel, hence the conversion to RGB32. The aspect ratio is
// ignored since the target size already keeps the original's proportions.
void TFrmImageFileUpload::SaveLimitToJpgStream(QIODevice& Stream) const {
    const QSize size = FitSize(FPicture.Size, TabLimit(TabControl1->currentIndex()));
    const QImage shrunk = FPicture.Image.convertToFormat(QImage::Format_RGB32)
                              .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    shrunk.save(&Stream, "JPEG");
}

void TFrmImageFileUpload::LoadFile(const QString& FileName) {
    const QFileInfo info(FileName);
    // Name and folder are set before decoding, so a file that fails still shows which one was
    // chosen.
    EFileName->setText(info.fileName());
    EFilePath->setText(QDir::toNativeSeparators(info.absolutePath()));
    // Cleared here because PictureLoadByExt leaves the picture untouched for an extension without
    // a class, and nothing is loaded when the file does not open.
    FPicture.Clear();
    Image1->clear();
    EImageInfo->clear();
    QFile file(FileName);
    try {
        if (file.open(QIODevice::ReadOnly)) PictureLoadByExt(FPicture, info.suffix(), file);
    } catch (const EInvalidGraphic& e) {
        FPicture.Clear();
        EImageInfo->setText(e.Message());
    }
    if (FPicture.HasGraphic()) {
        // An image that fits the label on both sides is shown unscaled; 300 x 200 in 320 x 240 is
        // not enlarged, 300 x 500 is scaled down.
        Image1->setPixmap(QPixmap::fromImage(
            FPicture.Image.size().boundedTo(Image1->size()) == FPicture.Image.size()
                ? FPicture.Image
                : FPicture.Image.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        EImageInfo->setText(SizeText(info.size(), FPicture.Size));
    }
    // A new picture does not emit currentChanged, so the compression text is renewed by hand.
    TabChanged();
}

void TFrmImageFileUpload::TabChanged() {
    const int tab = TabControl1->currentIndex();
    if (tab <= 0 || !FPicture.HasGraphic()) {
        LCompressInfo->clear();
        return;
    }
    if (!bSizeLimit()) {
        LCompressInfo->setText(u"无压缩"_qs);
        return;
    }
    // The JPEG is really encoded to learn its byte count, then dropped.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    SaveLimitToJpgStream(buffer);
    LCompressInfo->setText(u"压缩"_qs +
                           SizeText(bytes.size(), FitSize(FPicture.Size, TabLimit(tab))));
}

} // namespace kv
