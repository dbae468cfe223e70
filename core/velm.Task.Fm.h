// The task dialog: hosts a task context's frame and runs the task when the user confirms.
// It closes only when the task succeeded; a failed task leaves it open with the user's input.
#pragma once

#include "core/velm.Editor.Fm.h"

namespace kv {

class TFmTask : public TFmUIBase {
public:
    explicit TFmTask(QWidget* parent = nullptr) : TFmUIBase(parent) {}
    void Init(ITaskContext* context);

protected:
    void BtOKClick() override;
};

} // namespace kv
