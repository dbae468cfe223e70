// The noticed-ware register: every ware whose stock a query saw below zero since the last
// logout, once each, and the queue of those still awaiting a notice. One per process, on the
// user-interface thread; the ware element feeds it, the negative-stock reminder drains it.
#pragma once

#include "core/Interface.h"

namespace kv {

class TNoticeList {
public:
    TNoticeList() = delete;

    // Queues the ware unless this very element (by identity) was queued before.
    static void Add(const Ref<IInterface>& Ware);
    // Forgets every ware and empties the queue (at logout).
    static void Clear();
    // The oldest ware awaiting a notice, taken off the queue; null when none waits.
    static Ref<IInterface> TakeNext();
};

} // namespace kv
