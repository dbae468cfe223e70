// The maker of window progress callbacks.
#include "core/Velm.PTaskCB.Builder.h"

#include "core/Velm.PTaskCB.Window.h"

namespace kv {

Ref<IProgressTaskCallback> NewWindowProgressCallback() {
    return Ref<IProgressTaskCallback>(new TWindowPTaskCB());
}

} // namespace kv
