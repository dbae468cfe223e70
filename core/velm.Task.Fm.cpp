// The task dialog's OK: check, run, and close only on success.
#include "core/velm.Task.Fm.h"

namespace kv {

void TFmTask::Init(ITaskContext* context) {
    InitContext(context);
}

void TFmTask::BtOKClick() {
    if (!EditContext->DoOK()) return;
    Ref<ITaskContext> task = Supports<ITaskContext>(EditContext);
    if (task && task->Execute() == S_OK) accept();
}

} // namespace kv
