// The online upgrade from start to end: runs the upgrade wizard and, when it finished with a
// newer version, starts the verified installer and closes the main window as the user would.
#pragma once

#include "core/Guid.h"

namespace kv {

class IProgram;

struct TUpgradeEvent {
    // 0 when the wizard was finished, 1 when it was cancelled. Only a finished wizard with a
    // verified installer starts it (the program slot StartProgram); when it started, the main
    // windows close through their own close handling, queued after this call.
    static int DoUpgrade(IProgram* Prog, const TGUID& AccountBookIID);
};

} // namespace kv
