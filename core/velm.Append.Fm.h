// The append dialog: the edit dialog with "保存后,继续新增" (save and add another) and the hold
// options that keep values for the next new entry. It only answers the user's choices; the
// caller saves and opens the next dialog.
#pragma once

#include "core/velm.Editor.Fm.h"
#include "core/velm.HoldMenu.h"

class QCheckBox;

namespace kv {

// BOption is visible exactly while cbContinue is checked; it drops down the hold options.
class TFmAppend : public TFmEditor {
public:
    explicit TFmAppend(QWidget* parent = nullptr);
    // As the edit dialog's, and loads the hold options of an append context.
    void Init(IEditContext* context) override;

    QCheckBox* cbContinue;
    QToolButton* BOption;
    THoldMenu HoldMenus;

protected:
    void BOptionClick();
};

} // namespace kv
