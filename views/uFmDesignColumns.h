// The dialog "自定义显示列": which columns of a list are shown, in which order and under which
// captions. It edits a copy of the column model's columns and hands them back only when the
// user accepts; only "系统缺省" reaches the model at once (default layout, saved layout gone).
#pragma once

#include "elements/Velm.Cellset.def.h"

#include <QDialog>

class QCheckBox;
class QListWidget;
class QPushButton;

namespace kv {

// Invariants:
//  1. Line i of the list shows BackCellColumns[i]; checked = visible.
//  2. The first line is always checked: the first column is always shown.
class TFmDesignColumns : public QDialog {
public:
    explicit TFmDesignColumns(QWidget* Parent = nullptr);

    void Readfrom(IColumnsAble* Model);
    void SaveTo(IColumnsAble* Model);

    QListWidget* CheckListBox1;
    QPushButton* Button1; // 确定
    QPushButton* Button2; // 取消
    QCheckBox* EAsDefault;
    QPushButton* Button3; // 上移
    QPushButton* Button4; // 下移
    QPushButton* Button5; // 重置数据
    QPushButton* Button6; // 系统缺省
    QPushButton* Button7; // 更改列名

    TCellColumns BackCellColumns;

private:
    void AcUpExecute();
    void AcDownExecute();
    void AcReLocExecute();
    void AcSystemDefaultExecute();
    void AcRenameItemExecute();
    void CheckListBox1ClickCheck();
    void ExchangeLines(int Index1, int Index2);

    IColumnsAble* BackBuff = nullptr;
    bool FFilling = false;
};

// Puts the dialog into the column model's design slot (at start-up).
void RegisterColumnDesignDialog();

} // namespace kv
