// Makes the progress callback that the program hands out to long operations.
#pragma once

#include "core/uinterface.h"

namespace kv {

// A new window progress callback (TWindowPTaskCB).
Ref<IProgressTaskCallback> NewWindowProgressCallback();

} // namespace kv
