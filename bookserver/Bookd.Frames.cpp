// The reading of HTTP/2 frames both ways as zezer-bookd's front passes them.
#include "bookserver/Bookd.Frames.h"

namespace kv::frames {

// Whether a header block leaves the peer's table of headers as it was: indexed fields and
// literals without indexing alone (RFC 7541, 6.1 and 6.2.2-3), read to its end.
bool LeavesHeaderTable(const uint8_t* p, size_t n) {
    const uint8_t* end = p + n;
    // An integer of a Prefix-bit prefix; false past the block or beyond 2^28.
    const auto integer = [&](int prefix, uint64_t& value) {
        if (p >= end) return false;
        const uint8_t most = uint8_t((1 << prefix) - 1);
        value = *p++ & most;
        if (value < most) return true;
        for (int shift = 0; shift <= 21; shift += 7) {
            if (p >= end) return false;
            const uint8_t b = *p++;
            value += uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return true;
        }
        return false;
    };
    const auto string = [&] {
        uint64_t length = 0;
        if (!integer(7, length) || length > uint64_t(end - p)) return false;
        p += length;
        return true;
    };
    while (p < end) {
        uint64_t index = 0;
        if (*p & 0x80) {
            if (!integer(7, index)) return false;
        } else if ((*p & 0xe0) == 0) { // without indexing, or never indexed
            if (!integer(4, index) || (index == 0 && !string()) || !string()) return false;
        } else {
            return false; // indexed as it goes, or a change of the table's size
        }
    }
    return true;
}

} // namespace kv::frames
