// The C library's allocator with a cap, preloaded (LD_PRELOAD) into a server that a test starts:
// every request for more than ZEZER_TEST_MALLOC_CAP bytes fails as it fails when memory runs
// out, the others are served as usual. So a test meets a server that cannot hold one large value.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" {

void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);

namespace {

size_t Cap() {
    static const size_t cap = [] {
        const char* text = std::getenv("ZEZER_TEST_MALLOC_CAP");
        return text ? size_t(std::strtoull(text, nullptr, 10)) : SIZE_MAX;
    }();
    return cap;
}

void* Refused() {
    errno = ENOMEM;
    return nullptr;
}

} // namespace

void* malloc(size_t Size) {
    return Size > Cap() ? Refused() : __libc_malloc(Size);
}

void* calloc(size_t Count, size_t Size) {
    return Size != 0 && Count > Cap() / Size ? Refused() : __libc_calloc(Count, Size);
}

void* realloc(void* Block, size_t Size) {
    return Size > Cap() ? Refused() : __libc_realloc(Block, Size);
}

} // extern "C"
