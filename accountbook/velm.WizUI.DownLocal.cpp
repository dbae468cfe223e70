// The hosted-book download's step panels.
#include "accountbook/velm.WizUI.DownLocal.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

namespace {

// Hands back the same pointer with its own type, so a control can be created, named and stored in
// one expression.
template <class T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The button belongs to its Qt parent, which deletes it; callers only borrow the pointer.
QToolButton* FlatButton(QWidget* parent, const QString& caption, const char* name) {
    auto* button = Named(new QToolButton(parent), name);
    button->setText(caption);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

} // namespace

TFrmDLWizUI::TFrmDLWizUI() {
    resize(502, 260);

    // The three AddPage calls must keep this order, because TDLWizContext attaches its steps 1 to
    // 3 by page index 0 to 2.
    Panel1 = AddPage(QStringLiteral("选择数据保存位置"), QStringLiteral("Panel1"));
    SpeedButton1 = FlatButton(Panel1, QStringLiteral("文件名称>>"), "SpeedButton1");
    EAccountBookFileName = Named(new QLineEdit(Panel1), "EAccountBookFileName");
    SpeedButton2 = FlatButton(Panel1, QStringLiteral("存放目录..."), "SpeedButton2");
    EDir = Named(new QLineEdit(Panel1), "EDir");
    {
        auto* grid = new QGridLayout(Panel1);
        grid->setContentsMargins(16, 16, 16, 16);
        grid->setVerticalSpacing(12);
        grid->addWidget(SpeedButton1, 0, 0);
        grid->addWidget(EAccountBookFileName, 0, 1);
        grid->addWidget(SpeedButton2, 1, 0);
        grid->addWidget(EDir, 1, 1);
        // Extra width goes to the column of the edits, while the buttons keep their size.
        grid->setColumnStretch(1, 1);
        // Row 2 holds no control; it takes the spare height so that both rows stay at the top.
        grid->setRowStretch(2, 1);
    }

    Panel2 = AddPage(QStringLiteral("备份后行为"), QStringLiteral("Panel2"));
    auto* info = new QLabel(QStringLiteral("你已获得下载云端帐套的需要信息,点击完成将进行数据下载"), Panel2);
    info->setWordWrap(true);
    ELocalFullPath = Named(new QLabel(Panel2), "ELocalFullPath");
    ELocalFullPath->setWordWrap(true);
    // Lets the user mark the path with the mouse and copy it, which a plain label does not allow.
    ELocalFullPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ELoc = Named(new QCheckBox(QStringLiteral("导出后在资源管理器中定位"), Panel2), "ELoc");
    // ELoc starts checked, whereas ESaveAndOpen keeps Qt's unchecked default; the context reads
    // both through its getters.
    ELoc->setChecked(true);
    ESaveAndOpen = Named(new QCheckBox(QStringLiteral("导出后用  打开 导出帐套"), Panel2), "ESaveAndOpen");
    {
        auto* column = new QVBoxLayout(Panel2);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(info);
        column->addSpacing(8);
        // No member keeps this caption, as nothing changes it later; Panel2 owns and deletes it.
        column->addWidget(new QLabel(QStringLiteral("导出文件名称"), Panel2));
        column->addWidget(ELocalFullPath);
        column->addSpacing(8);
        column->addWidget(ELoc);
        column->addWidget(ESaveAndOpen);
        column->addStretch();
    }

    Panel3 = AddPage(QStringLiteral("无权限进行操作"), QStringLiteral("Panel3"));
    LNotice = Named(new QLabel(QStringLiteral("为了您的数据安全，请以 Administrator 用户名登录方可继续操作。"), Panel3),
                    "LNotice");
    // Without wrapping, the long notice would stay on one line and widen the page's minimum size.
    LNotice->setWordWrap(true);
    {
        auto* column = new QVBoxLayout(Panel3);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(LNotice);
        column->addStretch();
    }
}

} // namespace kv
