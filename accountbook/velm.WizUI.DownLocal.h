// The hosted-book download's step panels: where to save the book, what happens after the
// download, and the notice for users who may not download. Controls only; the download
// context fills and reads them.
#pragma once

#include "core/Velm.Wizard.Fm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace kv {

// Sheet "选择数据保存位置" holds Panel1, "备份后行为" Panel2, "无权限进行操作" Panel3.
class TFrmDLWizUI : public TWizStepPages {
public:
    TFrmDLWizUI();

    QWidget* Panel1;
    QToolButton* SpeedButton1; // "文件名称>>": proposes a name
    QLineEdit* EAccountBookFileName;
    QToolButton* SpeedButton2; // "存放目录...": the folder selection
    QLineEdit* EDir;

    QWidget* Panel2;
    QLabel* ELocalFullPath;
    QCheckBox* ELoc;
    QCheckBox* ESaveAndOpen;

    QWidget* Panel3;
    QLabel* LNotice;
};

} // namespace kv
