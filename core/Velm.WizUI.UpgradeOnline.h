// The online upgrade's step panels: the version check with its download progress, and the
// confirmation that the installer is ready. Controls only; the upgrade context fills them.
#pragma once

#include "core/Velm.Wizard.Fm.h"

class QLabel;
class QPlainTextEdit;

namespace kv {

// 502 x 260: sheet "检查最新版本" holds Panel1, sheet "升级确认" Panel2.
class TFrmUpWizUI : public TWizStepPages {
public:
    TFrmUpWizUI();

    QWidget* Panel1;
    QLabel* LLastVer;
    QPlainTextEdit* Memo1;
    QWidget* plprogress; // 433 x 20: the download's progress is drawn here

    QWidget* Panel2;
    QLabel* LLastVer2;
    QPlainTextEdit* MNewInfo;
    QLabel* LRunInfo;
};

} // namespace kv
