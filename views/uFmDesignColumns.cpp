// The column design dialog and its place in the column model's design slot.
#include "views/uFmDesignColumns.h"

#include "core/UIService.h"
#include "elements/Velm.ColumnsAble.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

// The buttons that reorder, rename or reset work on BackCellColumns and the list together, and
// SaveTo hands the result to the model. Button6 is the exception, as it changes the model
// directly.
TFmDesignColumns::TFmDesignColumns(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(u"自定义显示列"_qs);
    setWindowOpacity(245.0 / 255.0);
    CheckListBox1 = new QListWidget(this);
    CheckListBox1->setUniformItemSizes(true);
    Button1 = new QPushButton(u"确定"_qs, this);
    Button2 = new QPushButton(u"取消"_qs, this);
    EAsDefault = new QCheckBox(u"设为默认值"_qs, this);
    Button3 = new QPushButton(u"上移"_qs, this);
    Button4 = new QPushButton(u"下移"_qs, this);
    Button5 = new QPushButton(u"重置数据"_qs, this);
    Button6 = new QPushButton(u"系统缺省"_qs, this);
    Button7 = new QPushButton(u"更改列名"_qs, this);
    Button1->setDefault(true);

    auto* side = new QVBoxLayout;
    for (QPushButton* button : {Button3, Button4, Button7, Button5, Button6}) side->addWidget(button);
    side->addStretch();
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    auto* grid = new QGridLayout(this);
    grid->addWidget(CheckListBox1, 0, 0);
    grid->addLayout(side, 0, 1);
    grid->addWidget(bevel, 1, 0, 1, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(EAsDefault);
    bottom->addStretch();
    bottom->addWidget(Button1);
    bottom->addWidget(Button2);
    grid->addLayout(bottom, 2, 0, 1, 2);
    resize(360, 340);

    connect(Button1, &QPushButton::clicked, this, Guarded([this] { accept(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { reject(); }));
    connect(Button3, &QPushButton::clicked, this, Guarded([this] { AcUpExecute(); }));
    connect(Button4, &QPushButton::clicked, this, Guarded([this] { AcDownExecute(); }));
    connect(Button5, &QPushButton::clicked, this, Guarded([this] { AcReLocExecute(); }));
    connect(Button6, &QPushButton::clicked, this, Guarded([this] { AcSystemDefaultExecute(); }));
    connect(Button7, &QPushButton::clicked, this, Guarded([this] { AcRenameItemExecute(); }));
    connect(CheckListBox1, &QListWidget::itemChanged, this, Guarded([this] { CheckListBox1ClickCheck(); }));
}

// Row i of the list stands for BackCellColumns[i]. The other methods rely on this pairing, so
// anything that reorders one must reorder the other.
void TFmDesignColumns::Readfrom(IColumnsAble* Model) {
    BackBuff = Model;
    BackCellColumns = Model->Get_AllCellCounms();
    // Adding items and setting their check states emits itemChanged; the flag keeps
    // CheckListBox1ClickCheck from acting on a half-filled list.
    FFilling = true;
    CheckListBox1->clear();
    for (const TCellColumn& column : BackCellColumns) {
        auto* item = new QListWidgetItem(ShownCaption(column), CheckListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(column.Visible ? Qt::Checked : Qt::Unchecked);
    }
    FFilling = false;
    // The handler was muted during the fill, so the rule for the first row is applied once here.
    CheckListBox1ClickCheck();
}

// Order and new names are already in BackCellColumns, but ticks are kept current only in the list,
// so they are gathered here before the columns are handed over.
void TFmDesignColumns::SaveTo(IColumnsAble* Model) {
    for (int i = 0; i < std::min<int>(CheckListBox1->count(), BackCellColumns.size()); ++i)
        BackCellColumns[i].Visible = CheckListBox1->item(i)->checkState() == Qt::Checked;
    Model->Set_AllCellCounms(BackCellColumns);
}

// Keeps the first row ticked, so the first column stays visible. setCheckState emits itemChanged
// and enters this method again; that second call finds the row checked and ends.
void TFmDesignColumns::CheckListBox1ClickCheck() {
    if (FFilling || CheckListBox1->count() == 0) return;
    QListWidgetItem* first = CheckListBox1->item(0);
    if (first->checkState() != Qt::Checked) first->setCheckState(Qt::Checked);
}

// Swaps the columns and then the text and tick of their rows. With A ticked in row 0 and B
// unticked in row 1, moving B up gives B, A; the closing check then ticks B because it is now
// first, and A keeps its tick.
void TFmDesignColumns::ExchangeLines(int Index1, int Index2) {
    SwapCellColumns(BackCellColumns, Index1, Index2);
    QListWidgetItem* a = CheckListBox1->item(Index1);
    QListWidgetItem* b = CheckListBox1->item(Index2);
    FFilling = true;
    const QString text = a->text();
    const Qt::CheckState state = a->checkState();
    a->setText(b->text());
    a->setCheckState(b->checkState());
    b->setText(text);
    b->setCheckState(state);
    FFilling = false;
    CheckListBox1ClickCheck();
    // The selection follows the moved column, so pressing the same button again moves it further.
    CheckListBox1->setCurrentRow(Index2);
}

void TFmDesignColumns::AcUpExecute() {
    const int i = CheckListBox1->currentRow();
    if (i >= 1) ExchangeLines(i, i - 1);
}

void TFmDesignColumns::AcDownExecute() {
    const int i = CheckListBox1->currentRow();
    // currentRow is -1 when no row is current. With 5 rows, row 3 can still move to 4, and row 4
    // stays.
    if (i >= 0 && i < CheckListBox1->count() - 1) ExchangeLines(i, i + 1);
}

// Rereads the model, which drops the order, ticks and names changed since the last read.
void TFmDesignColumns::AcReLocExecute() {
    if (BackBuff) Readfrom(BackBuff);
}

// The defaults are set in the model before the list is refilled from it, so cancelling the dialog
// afterwards does not bring the earlier columns back.
void TFmDesignColumns::AcSystemDefaultExecute() {
    if (!BackBuff) return;
    BackBuff->IniTCellColumnsWithDefault();
    BackBuff->ClearCellColumnsOption();
    Readfrom(BackBuff);
}

void TFmDesignColumns::AcRenameItemExecute() {
    const int i = CheckListBox1->currentRow();
    if (i < 0 || i >= BackCellColumns.size()) return;
    QString text = BackCellColumns[i].Caption;
    if (!UIService().InputQuery(u"显示名称"_qs, u"请输入新的显示名称"_qs, text)) return;
    FFilling = true;
    CheckListBox1->item(i)->setText(text);
    FFilling = false;
    // Only DispCaption takes the new name; Caption keeps its value.
    BackCellColumns[i].DispCaption = text;
}

void RegisterColumnDesignDialog() {
    // Returns 0 when accepted and 1 otherwise; in the latter case AsDefault is left as the caller
    // set it.
    ColumnDesignDialogSlot() = [](IColumnsAble* Model, bool CanSave, bool& AsDefault) {
        TFmDesignColumns dialog(QApplication::activeWindow()); // centred on the window it serves
        dialog.Readfrom(Model);
        // A disabled box stays unticked, so AsDefault comes back false when CanSave is false.
        dialog.EAsDefault->setEnabled(CanSave);
        if (UIService().ExecDialog(dialog) != QDialog::Accepted) return 1;
        dialog.SaveTo(Model);
        AsDefault = dialog.EAsDefault->isChecked();
        return 0;
    };
}

} // namespace kv
