// The progress dialog of the quotations.
#include "vouchers/uFmAbjustVrProgress.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv {

// Every widget gets the dialog or the group box as its parent, directly or through a layout, so Qt
// deletes them with the dialog.
TFmAbjustVrProgress::TFmAbjustVrProgress(QWidget* Parent) : QDialog(Parent) {
    setObjectName(u"FmAbjustVrProgress"_qs);
    setWindowTitle(u"调整销售进度"_qs);
    resize(360, 220);

    auto* box = new QGroupBox(u"销售进度状态"_qs, this);
    auto* columns = new QGridLayout(box);
    EProgress = new QButtonGroup(this);
    int index = 0;
    for (const char16_t* text : {u"报价", u"成交", u"撤销"}) {
        auto* button = new QRadioButton(QString::fromUtf16(text), box);
        // The ids follow the order of the list: 报价 is 0, 成交 is 1 and 撤销 is 2. The same number is
        // the grid column, so index may grow only after both uses.
        EProgress->addButton(button, index);
        columns->addWidget(button, 0, index++);
    }
    // The empty column 3 takes the spare width and keeps the three items together on the left.
    columns->setColumnStretch(3, 1); // four columns, three items
    // A choice exists from the start; button(0) can be found only once the loop has filled the
    // group.
    EProgress->button(0)->setChecked(true);

    EPriceReason = new QPlainTextEdit(this);
    EPriceReason->setObjectName(u"EPriceReason"_qs);
    BtOK = new QPushButton(u"确定"_qs, this);
    BtOK->setObjectName(u"BtOK"_qs);
    BtOK->setDefault(true);
    BtCancel = new QPushButton(u"取消"_qs, this);
    BtCancel->setObjectName(u"BtCancel"_qs);
    // OK accepts without a check, so an empty explanation passes too.
    connect(BtOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtOK);
    buttons->addWidget(BtCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(new QLabel(u"调整说明"_qs, this));
    layout->addWidget(EPriceReason, 1);
    layout->addLayout(buttons);
}

// The result is the caption itself, so 成交 chosen gives "成交"; changing a caption in the constructor
// changes what callers receive. With nothing checked it is an empty string.
QString TFmAbjustVrProgress::Progress() const {
    const QAbstractButton* chosen = EProgress->checkedButton();
    return chosen ? chosen->text() : QString();
}

} // namespace kv
