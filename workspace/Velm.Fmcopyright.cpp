// The splash window.
#include "workspace/Velm.Fmcopyright.h"

#include "core/Velm.Fonts.h"
#include "core/Velm.Prog.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>

namespace kv {

// Paints a borderless splash with a frame, a logo and three lines of rights notice. The
// constructor fixes size and font, centres the window on the primary screen and loads the logo
// once. Each paint reads that stored picture and draws the program's name instead when it is null.
TFmCopyRight::TFmCopyRight(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setFixedSize(420, 291);
    QFont font = ProgramFont(QStringLiteral("SimSun"));
    font.setPixelSize(12);
    setFont(font);
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    LoadLogo();
}

int TFmCopyRight::LoadLogo() {
    IProgram* program = GetProgram();
    FLogo = program ? program->LoadResBitmap(QStringLiteral("ProgLogo")) : QImage();
    return FLogo.isNull() ? 1 : 0;
}

void TFmCopyRight::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    canvas.fillRect(rect(), Qt::white);
    canvas.setPen(QPen(QColor(0x00, 0x00, 0x80), 4));
    // Half of a 4-pixel pen falls outside its path, so the inset of 2 keeps the whole frame
    // visible: the left stroke covers x 0 to 4.
    canvas.drawRect(rect().adjusted(2, 2, -2, -2));
    const QRect logo(5, 4, 412, 152);
    if (!FLogo.isNull()) {
        canvas.drawImage(logo, FLogo);
    } else {
        QFont big = font();
        big.setPixelSize(36);
        canvas.setFont(big);
        canvas.setPen(QColor(0x00, 0x00, 0x80));
        canvas.drawText(logo, Qt::AlignCenter, GetProgram() ? GetProgram()->Get_ProgramName() : QString());
        canvas.setFont(font());
    }
    canvas.setPen(Qt::gray);
    canvas.drawLine(56, 179, 56 + 339, 179);
    canvas.setPen(Qt::black);
    const QString lines[3] = {QStringLiteral("配件进销存管理"), QStringLiteral("本程序受著作权法保护"),
                              QStringLiteral("未经许可不得复制或传播本程序的任何部分")};
    // The y given is the text baseline: 254, 266 and 278, one 12-pixel line apart.
    for (int i = 0; i < 3; ++i)
        canvas.drawText(QPoint(56, 244 + 12 * i + 10), lines[i]);
}

} // namespace kv
