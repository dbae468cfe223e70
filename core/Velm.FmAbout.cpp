// The About box.
#include "core/Velm.FmAbout.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.Prog.h"
#include "core/Velm.WebConn.h"
#include "core/uinterface.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

// The resources of a static library register only when asked for by name, outside any namespace.
static void InitProgResources() {
    // The macro declares an external function and calls it. Inside a namespace the declaration
    // would name a function of that namespace, which the linker could not find.
    Q_INIT_RESOURCE(Prog);
}

namespace kv {

namespace {

// The font size is set in pixels to match the fixed pixel rectangles of the box. The label belongs
// to its parent, which deletes it.
QLabel* NewLabel(QWidget* parent, const QString& name, const QRect& geometry, int pixelSize, bool bold) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// The square picture of the maker's public account: the product's mark on the account's green.
QPixmap AccountPicture() {
    // The size equals that of the QRImage label, so scaling there does not distort it. The green
    // square leaves an even white margin: 8 + 113 + 8 = 129.
    QPixmap picture(129, 129);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2A, 0xAE, 0x67));
    painter.drawRoundedRect(QRect(8, 8, 113, 113), 14, 14);
    // Text is drawn with the pen, which was switched off to give the square no outline; without a
    // new pen the letter would not appear.
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(52);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(8, 8, 113, 113), Qt::AlignCenter, QStringLiteral("Z"));
    return picture;
}

} // namespace

// Builds the fixed layout with the texts that do not depend on the program. The logo, product
// name, version, group number and site link stay unset until LoadProg is called.
TFmAbout::TFmAbout(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    // A static initializer runs once per process, so later boxes do not register the resources
    // again; the comma expression only supplies its value.
    static const bool registered = (InitProgResources(), true);
    Q_UNUSED(registered);
    setWindowTitle(QStringLiteral("关于"));
    setFixedSize(503, 396);
    auto* panel = new QFrame(this);
    panel->setGeometry(8, 8, 487, 340);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    ProgImage = NewLabel(panel, QStringLiteral("ProgImage"), QRect(8, 8, 470, 95), 12, false);
    // A logo is stretched to the full 470 by 95 pixels without keeping its proportions, so one of
    // another shape looks distorted.
    ProgImage->setScaledContents(true);
    ProgImage->setAlignment(Qt::AlignCenter);
    ProductName = NewLabel(panel, QStringLiteral("ProductName"), QRect(16, 112, 300, 24), 16, true);
    LbVersion = NewLabel(panel, QStringLiteral("LbVersion"), QRect(16, 140, 300, 20), 14, false);
    lblQQg = NewLabel(panel, QStringLiteral("lblQQg"), QRect(16, 166, 300, 18), 12, false);
    LDescription = NewLabel(panel, QStringLiteral("LDescription"), QRect(16, 192, 310, 110), 12, false);
    LDescription->setWordWrap(true);
    LDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LDescription->setText(QStringLiteral(
        "本程序为汽车配件经销商与修理厂设计，管理配件的采购、销售、库存、订单与报价，"
        "客户与供应商的往来帐款，以及月末结算和各类统计报表。帐套可保存在本机，"
        "也可放在云端供多人同时使用。"));
    QRImage = NewLabel(panel, QStringLiteral("QRImage"), QRect(342, 112, 129, 129), 12, false);
    QRImage->setScaledContents(true);
    QRImage->setPixmap(AccountPicture());
    NewLabel(panel, QStringLiteral("LFollow"), QRect(338, 246, 140, 18), 12, false)
        ->setText(QStringLiteral("微信公众号扫码关注"));
    Label6 = NewLabel(panel, QStringLiteral("Label6"), QRect(16, 310, 300, 20), 12, false);
    Label6->setText(QStringLiteral("Velmora 网站"));
    // The handler reads FSiteURL at the click, not when connected, so the address that LoadProg
    // sets later is the one opened. Label6 emits the signal only once its text holds a link.
    connect(Label6, &QLabel::linkActivated, this, Guarded([this](const QString&) {
        if (!FSiteURL.isEmpty()) OpenURL(FSiteURL);
    }));
    BtOK = new QPushButton(QStringLiteral("确定"), this);
    BtOK->setObjectName(QStringLiteral("BtOK"));
    BtOK->setGeometry(410, 360, 85, 25);
    BtOK->setDefault(true);
    connect(BtOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TFmAbout::LoadProg(IProgram* Prog) {
    // Must be set before LoadLogo, which takes the program from this field. Prog may be null: the
    // texts below then end in an empty value and no link is made.
    FProg = Prog;
    LoadLogo();
    ProductName->setText(Format(u"Velmora for %s", {Prog ? Prog->Caption() : QString()}));
    LbVersion->setText(Format(u"Version %s", {Prog ? Prog->Get_TxtVersion() : QString()}));
    lblQQg->setText(Format(u"官方QQ群: %s", {Prog ? Prog->Get_QQGroupCode() : QString()}));
    FSiteURL = Prog ? MakerWebURL(Prog->Get_Option().get(), u"/") : QString();
    if (FSiteURL.isEmpty()) {
        Label6->setTextFormat(Qt::PlainText); // no site to open: no link
        Label6->setCursor(Qt::ArrowCursor);
        return;
    }
    Label6->setTextFormat(Qt::RichText);
    // Escaping keeps a quote or ampersand in the address from ending or changing the href
    // attribute; an & is written as &amp; and the label turns it back.
    Label6->setText(QStringLiteral("<a href=\"%1\" style=\"color:#0000FF\">Velmora 网站</a>").arg(FSiteURL.toHtmlEscaped()));
    Label6->setCursor(Qt::PointingHandCursor);
}

int TFmAbout::LoadLogo() {
    // The program's own picture comes first, and OwnLogo stands in when there is no program or its
    // picture is null. The result is 0 when a picture is shown, 1 when neither loads and the label
    // is emptied.
    QImage logo = FProg ? FProg->LoadResBitmap(QStringLiteral("ProgLogo")) : QImage();
    if (logo.isNull()) logo.load(OwnLogo);
    if (logo.isNull()) {
        ProgImage->clear();
        return 1;
    }
    ProgImage->setPixmap(QPixmap::fromImage(logo));
    return 0;
}

} // namespace kv
