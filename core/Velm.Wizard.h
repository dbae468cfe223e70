// The wizard engine: runs a wizard context in the modal wizard window through the
// user-interface service. Every wizard of the program that walks steps runs here.
#pragma once

namespace kv {

class IWizContext;

struct TWizEngine {
    // True when the wizard was finished (closed with OK), false when it was cancelled.
    static bool DoWizard(IWizContext* context);
};

} // namespace kv
