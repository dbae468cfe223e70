// The online upgrade's step panels.
#include "core/Velm.WizUI.UpgradeOnline.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace kv {

namespace {

QLabel* BoldLabel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(QStringLiteral("最新版本信息"), parent);
    label->setObjectName(name);
    label->setGeometry(16, 8, 440, 20);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPlainTextEdit* InfoMemo(QWidget* parent, const QString& name, int height) {
    // This text stands until the context replaces it with the outcome of the check.
    auto* memo = new QPlainTextEdit(QStringLiteral("获取版本信息中..."), parent);
    memo->setObjectName(name);
    memo->setGeometry(16, 32, 460, height);
    memo->setReadOnly(true);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setBackgroundVisible(false);
    QPalette palette = memo->palette();
    // A text edit paints its background with the Base colour; taking the parent's Window colour
    // makes the memo look like plain text on the panel.
    palette.setColor(QPalette::Base, parent->palette().color(QPalette::Window));
    memo->setPalette(palette);
    return memo;
}

} // namespace

TFrmUpWizUI::TFrmUpWizUI() {
    resize(502, 260);
    // The order of the AddPage calls fixes the panel numbers: Panel1 is 0 and Panel2 is 1, which
    // the context relies on when it attaches step minus 1.
    Panel1 = AddPage(QStringLiteral("检查最新版本"), QStringLiteral("Panel1"));
    LLastVer = BoldLabel(Panel1, QStringLiteral("LLastVer"));
    Memo1 = InfoMemo(Panel1, QStringLiteral("Memo1"), 150);
    plprogress = new QWidget(Panel1);
    plprogress->setObjectName(QStringLiteral("plprogress"));
    // The memo ends at 32 + 150 = 182, which leaves a gap of 10 above this row.
    plprogress->setGeometry(16, 192, 433, 20);

    Panel2 = AddPage(QStringLiteral("升级确认"), QStringLiteral("Panel2"));
    LLastVer2 = BoldLabel(Panel2, QStringLiteral("LLastVer2"));
    MNewInfo = InfoMemo(Panel2, QStringLiteral("MNewInfo"), 150);
    LRunInfo = new QLabel(QStringLiteral("程序下载成功，点击 完成 按钮执行升级程序。"), Panel2);
    LRunInfo->setObjectName(QStringLiteral("LRunInfo"));
    LRunInfo->setGeometry(16, 192, 460, 20);
}

} // namespace kv
