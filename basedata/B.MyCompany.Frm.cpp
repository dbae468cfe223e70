// The company frame, its logo and its context.
#include "basedata/B.MyCompany.Frm.h"

#include "basedata/B.MyCompany.h"

#include "Core.UI/Velm.ValidCheck.h"
#include "core/UIService.h"
#include "views/Velm.Picture.Helper.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

namespace {

// Lets the user edit the own company and its logo. ReadObj copies the company's texts into the
// frame and decodes its stored picture; the logo button replaces that picture with one from a
// file; WriteObj copies everything back into the element, where the element's own saving takes
// over. The frame's FLogo holds picture, bytes and class name together, so what is shown and what
// is stored come from one value. This size bounds both the panel and a chosen picture.
const QSize LogoPanelSize(256, 128);

QByteArray BitmapBytes(const QImage& Image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save needs a device open for writing; the buffer then fills bytes in memory without
    // a temporary file.
    buffer.open(QIODevice::WriteOnly);
    Image.save(&buffer, "BMP");
    return bytes;
}

} // namespace

// ---- The logo ----

TCompanyLogo TCompanyLogo::FromFile(const QString& FileName, const QSize& MaxSize) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The raw bytes are kept beside the decoded image because a JPEG that fits is stored with them
    // unchanged.
    const QByteArray bytes = file.readAll();
    QImage image;
    if (!image.loadFromData(bytes)) return {};
    // One side too large is enough, and nothing is scaled. With a limit of 256 x 128, a 400 x 100
    // picture gives a 256 x 100 cut drawn at x = (256 - 400) / 2 = -72, y = 0, so 72 pixels are
    // lost on the left and on the right.
    if (image.width() > MaxSize.width() || image.height() > MaxSize.height()) {
        QImage cut(qMin(image.width(), MaxSize.width()), qMin(image.height(), MaxSize.height()),
                   QImage::Format_RGB32);
        // A new QImage has undefined pixels, and RGB32 keeps no transparency: white is what shows
        // through the clear parts of a picture.
        cut.fill(Qt::white);
        QPainter painter(&cut);
        painter.drawImage((cut.width() - image.width()) / 2, (cut.height() - image.height()) / 2, image);
        // Painting must be finished before the cut is copied and encoded.
        painter.end();
        return {cut, BitmapBytes(cut), u"TBitmap"_qs};
    }
    // Only an uncut JPEG reaches this point and escapes a second lossy encoding. A PNG that fits
    // is stored as BMP bytes, and so is a JPEG that was cut above.
    if (QImageReader::imageFormat(FileName) == "jpeg") return {image, bytes, u"TJpegImage"_qs};
    return {image, BitmapBytes(image), u"TBitmap"_qs};
}

TCompanyLogo TCompanyLogo::FromBase64(const QString& ClassName, const QString& Text) {
    TPicture picture;
    try {
        PictureLoadFromBase64(picture, ClassName, Text);
    } catch (const EInvalidGraphic&) {
        return {}; // a stored picture that is no picture shows no logo and is kept as stored
    }
    // Loading can end without an exception and still leave no graphic, which counts as no logo.
    if (!picture.HasGraphic()) return {};
    return {picture.Image, picture.Bytes, picture.ClassName};
}

QString TCompanyLogo::ToBase64() const {
    return PictureSaveToBase64(TPicture{ClassName, Bytes, Image, Image.size()});
}

// ---- The frame ----

TFrmCompany::TFrmCompany(QWidget* Parent) : QWidget(Parent) {
    setObjectName(u"FrmCompany"_qs);
    resize(660, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    lbTitle = new QLabel(u"本公司信息"_qs, this);
    QFont font = lbTitle->font();
    font.setBold(true);
    font.setUnderline(true);
    lbTitle->setFont(font);
    lbTitle->setFixedHeight(21);
    lbTitle->setContentsMargins(16, 0, 0, 0);
    layout->addWidget(lbTitle);

    auto* fields = new QWidget(this);
    layout->addWidget(fields, 1);
    TEditFrameBuilder rows(fields);
    ECompanyName = rows.Edit(u"ECompanyName"_qs, u"公司名称"_qs, 100);
    EAccountBookCode = rows.Edit(u"EAccountBookCode"_qs, u"账套识别"_qs, 50, 1);
    EAddress = rows.WideEdit(u"EAddress"_qs, u"地址"_qs, 200);
    EZip = rows.Edit(u"EZip"_qs, u"邮编"_qs, 50);
    EPhone = rows.Edit(u"EPhone"_qs, u"电话"_qs, 50, 1);
    EFax = rows.Edit(u"EFax"_qs, u"传真"_qs, 50);
    EWeb = rows.Edit(u"EWeb"_qs, u"网站"_qs, 200, 1);
    EArea = rows.WideEdit(u"EArea"_qs, u"销售区域"_qs, 200);
    EAD = rows.WideEdit(u"EAD"_qs, u"宣传语"_qs, 200);

    BLogo = new QToolButton(fields);
    BLogo->setObjectName(u"BLogo"_qs);
    BLogo->setText(u"公司图标..."_qs);
    BLogo->setAutoRaise(true);
    pLogo = new QFrame(fields);
    pLogo->setObjectName(u"pLogo"_qs);
    pLogo->setFrameShape(QFrame::Box);
    // The frame is drawn inside the fixed size, so its width is added on both sides to leave the
    // full 256 x 128 for the picture; a frame 1 wide gives 258 x 130. The shape must be set first,
    // because frameWidth depends on it.
    pLogo->setFixedSize(LogoPanelSize.width() + 2 * pLogo->frameWidth(),
                        LogoPanelSize.height() + 2 * pLogo->frameWidth());
    auto* logoLayout = new QVBoxLayout(pLogo);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    Elogo = new QLabel(pLogo);
    Elogo->setObjectName(u"Elogo"_qs);
    Elogo->setAlignment(Qt::AlignCenter);
    logoLayout->addWidget(Elogo);
    // The button and the panel are no plain edits, so they go straight into the builder's grid, on
    // the row it gives out next.
    const int row = rows.NextRow();
    rows.Grid()->addWidget(BLogo, row, 0, Qt::AlignTop);
    rows.Grid()->addWidget(pLogo, row, 1, 1, 3, Qt::AlignLeft | Qt::AlignTop);
    // The empty row below takes the spare height, which keeps the fields together at the top.
    rows.Grid()->setRowStretch(row + 1, 1);

    // A replaceable function: BLogoClick knows only the file name it answers, and treats an unset
    // function like a cancelled dialog.
    OpenPictureDialog1 = [this] {
        return QFileDialog::getOpenFileName(this, u"公司图标"_qs, QString(),
                                            u"图片 (*.bmp *.jpg *.jpeg *.png *.gif *.ico)"_qs);
    };
    // BLogoClick throws for an unusable file, and Qt does not support exceptions leaving a slot,
    // hence the Guarded wrapper.
    connect(BLogo, &QToolButton::clicked, this, Guarded([this] { BLogoClick(); }));
}

void TFrmCompany::SetLogo(const TCompanyLogo& Logo) {
    FLogo = Logo;
    Elogo->setPixmap(Logo.IsEmpty() ? QPixmap() : QPixmap::fromImage(Logo.Image));
}

void TFrmCompany::BLogoClick() {
    const QString file = OpenPictureDialog1 ? OpenPictureDialog1() : QString();
    if (file.isEmpty()) return;
    const TCompanyLogo logo = TCompanyLogo::FromFile(file, LogoPanelSize);
    // Thrown before SetLogo, so the frame keeps the logo it had.
    if (logo.IsEmpty()) throw Exception(Format(u"%s 不是可用的图片文件", {QFileInfo(file).fileName()}));
    SetLogo(logo);
}

// ---- The context ----

bool TCompanyEditContext::DoOK() {
    return TValidCheck::Validate([&] { TValidCheck::Check_BlankEdit(Frm->ECompanyName, u"公司名称"_qs); });
}

HRESULT TCompanyEditContext::ReadObj(IInterface* Object) {
    auto* company = dynamic_cast<TMyCompanyElement*>(Object);
    // Any other object leaves the frame's fields untouched.
    if (!company) return S_FALSE;
    const TVelmDataView::MyComany& d = company->Detail;
    Frm->ECompanyName->setText(d.CompanyName);
    Frm->EAccountBookCode->setText(d.AccountBookCode);
    Frm->EAddress->setText(d.Address);
    Frm->EPhone->setText(d.Phone);
    Frm->EZip->setText(d.Zip);
    Frm->EFax->setText(d.Fax);
    Frm->EAD->setText(d.AD);
    Frm->EWeb->setText(d.Web);
    Frm->EArea->setText(d.Area);
    Frm->SetLogo(TCompanyLogo::FromBase64(d.ImgClassName, d.ImgB64Data));
    return S_OK;
}

HRESULT TCompanyEditContext::WriteObj(IInterface* Object) {
    auto* company = dynamic_cast<TMyCompanyElement*>(Object);
    if (!company) return E_FAIL;
    // Changes the element in memory only. AccountBookIID has no field in the frame and keeps its
    // value.
    TVelmDataView::MyComany& d = company->Detail;
    d.CompanyName = Frm->ECompanyName->text();
    d.AccountBookCode = Frm->EAccountBookCode->text();
    d.Address = Frm->EAddress->text();
    d.Phone = Frm->EPhone->text();
    d.Zip = Frm->EZip->text();
    d.Fax = Frm->EFax->text();
    d.AD = Frm->EAD->text();
    d.Web = Frm->EWeb->text();
    d.Area = Frm->EArea->text();
    const TCompanyLogo& logo = Frm->Logo();
    // Without a logo both texts are blanked together, so no class name stays behind without its
    // data.
    d.ImgB64Data = logo.IsEmpty() ? QString() : logo.ToBase64();
    d.ImgClassName = logo.IsEmpty() ? QString() : logo.ClassName;
    return S_OK;
}

} // namespace kv
