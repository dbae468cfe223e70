// The program object's functions that show something of their own: the About box and the
// online upgrade. The program object hands both to TProgFunc.
#pragma once

#include "core/Guid.h"

namespace kv {

class IProgram;

struct TProgFunc {
    IProgram* Prog = nullptr;
    TGUID AccountBookIID; // the open book the upgrade asks for; GUID_NULL when none is open

    // Shows the About box modally; 0.
    int ShowAbout() const;
    // The upgrade wizard: 0 when it was finished, 1 when it was cancelled.
    int DoUpgrade() const;
};

} // namespace kv
