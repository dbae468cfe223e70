// The edit engine: every editing of an object in a dialog runs here. It puts an edit context's
// frame into the edit, append or task dialog, shows it modally through the user-interface
// service and writes the object back only when the user confirmed.
#pragma once

#include "core/Interface.h"
#include "core/uUIdef.h"

#include <cstdint>

namespace kv {

// In every call the context's DetachUI runs exactly once at the end, before the dialog is
// freed, also when an exception passes. A write-back that fails raises an Exception: the
// caller must not save an object that does not hold the user's input.
class TEditEngine {
public:
    // Reads the buffer into the frame; on OK writes it back and answers true.
    static bool DoEditRec(void* buffer, const Ref<IBuffEditContext>& context);
    // Reads the object into the frame; on OK writes it back (with the chosen status when the
    // status menu closed the dialog) and answers true.
    static bool DoEditObj(IInterface* object, const Ref<IObjEditContext>& context);
    static bool EditObjWithDialog(IInterface* object, const Ref<IObjEditContext>& context) {
        return DoEditObj(object, context);
    }
    // As DoEditObj in the append dialog; on OK also answers the hold options' mask and
    // whether the user wants to add another. Cancelled: continueAppend is false and
    // holdMask stays.
    static bool DoAppend(IInterface* object, const Ref<IObjAppendContext>& context, int32_t& holdMask,
                         bool& continueAppend);
    // Shows the task dialog; true when it closed with OK (the task succeeded).
    static bool DoTask(const Ref<ITaskContext>& context);
};

} // namespace kv
