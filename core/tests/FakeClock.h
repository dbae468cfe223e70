// A tick count that a test moves by hand, in place of the system's, for one scope.
#pragma once

#include "core/uBaseClass.h"

namespace kv::test {

class TFakeClock {
public:
    TFakeClock() {
        SetTickSource([this] { return Now; });
    }
    ~TFakeClock() { SetTickSource({}); }
    TFakeClock(const TFakeClock&) = delete;
    TFakeClock& operator=(const TFakeClock&) = delete;
    uint32_t Now = 1000;
};

} // namespace kv::test
