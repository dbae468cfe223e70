// TGUID text form, parsing and random generation.
#include "core/Guid.h"

#include "core/Exception.h"

#include <QUuid>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <sys/random.h>

namespace kv {

namespace {

// The value of each hex digit, -1 for every other character code below 256: a list parses
// several GUIDs on every row.
constexpr std::array<int8_t, 256> HexDigits = [] {
    std::array<int8_t, 256> digits{};
    digits.fill(-1);
    for (int i = 0; i < 10; ++i) digits[size_t('0' + i)] = int8_t(i);
    for (int i = 0; i < 6; ++i) digits[size_t('a' + i)] = digits[size_t('A' + i)] = int8_t(10 + i);
    return digits;
}();

int HexValue(char16_t c) {
    return c < HexDigits.size() ? HexDigits[c] : -1;
}

int HexValue(char c) {
    return HexDigits[uint8_t(c)]; // a byte of a longer UTF-8 sequence is no digit
}

// Where the 16 bytes' hex pairs stand in the text form.
constexpr int BytePositions[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};

// The text form in UTF-16 code units or in UTF-8 bytes: a character beyond ASCII fails both
// as a digit and as a brace or dash, so that both forms accept the same texts.
template <class C> std::optional<TGUID> ParseText(const C* s, qsizetype size) {
    if (size != 38 || s[0] != C('{') || s[37] != C('}') || s[9] != C('-') || s[14] != C('-') ||
        s[19] != C('-') || s[24] != C('-'))
        return std::nullopt;
    uint8_t bytes[16];
    int bad = 0; // negative once any digit was not one
    for (int i = 0; i < 16; ++i) {
        const int high = HexValue(s[BytePositions[i]]), low = HexValue(s[BytePositions[i] + 1]);
        bad |= high | low;
        bytes[i] = uint8_t(high << 4 | low);
    }
    if (bad < 0) return std::nullopt;
    TGUID g;
    g.D1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    g.D2 = uint16_t(bytes[4] << 8 | bytes[5]);
    g.D3 = uint16_t(bytes[6] << 8 | bytes[7]);
    std::memcpy(g.D4.data(), bytes + 8, 8);
    return g;
}

} // namespace

std::optional<TGUID> TGUID::TryParse(QStringView s) {
    return ParseText(s.utf16(), s.size());
}

std::optional<TGUID> TGUID::TryParse(const char* Text, qsizetype Size) {
    return ParseText(Text, Size);
}

TGUID TGUID::Parse(QStringView text) {
    if (auto g = TryParse(text)) return *g;
    throw Exception(QStringLiteral("'%1' is not a valid GUID").arg(text.toString()));
}

TGUID TGUID::FromUuid(const QUuid& u) {
    TGUID g;
    g.D1 = u.data1;
    g.D2 = u.data2;
    g.D3 = u.data3;
    std::memcpy(g.D4.data(), u.data4, 8);
    return g;
}

QUuid TGUID::ToUuid() const {
    return QUuid(D1, D2, D3, D4[0], D4[1], D4[2], D4[3], D4[4], D4[5], D4[6], D4[7]);
}

QString TGUID::ToString() const {
    static const char digits[] = "0123456789ABCDEF";
    QChar buf[38];
    int n = 0;
    auto put = [&](uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i)
            buf[n++] = QLatin1Char(digits[(v >> (4 * i)) & 0xF]);
    };
    buf[n++] = u'{';
    put(D1, 8);
    buf[n++] = u'-';
    put(D2, 4);
    buf[n++] = u'-';
    put(D3, 4);
    buf[n++] = u'-';
    put(D4[0], 2);
    put(D4[1], 2);
    buf[n++] = u'-';
    for (int i = 2; i < 8; ++i)
        put(D4[i], 2);
    buf[n++] = u'}';
    return QString(buf, n);
}

namespace {

// Bumped in every child the process forks: a child must not hand out the random bytes that its
// parent holds already, or both would make the same GUIDs.
std::atomic<unsigned> ForkCount{0};

void CountFork() {
    ForkCount.fetch_add(1, std::memory_order_relaxed);
}

void FillRandom(unsigned char* bytes, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t r = getrandom(bytes + got, size - got, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw EOSError(errno);
        }
        got += size_t(r);
    }
}

// The system's random bytes, fetched for a thread a block at a time: a posting makes a GUID for
// every line and every stock row, and one system call for each costs more than the rest.
struct TRandomBlock {
    unsigned char Bytes[1024];
    size_t Used = sizeof Bytes;
    unsigned Fork = 0; // ForkCount when the bytes were fetched
};

} // namespace

TGUID CreateRandomGUID() {
    static const bool forkCounted = pthread_atfork(nullptr, nullptr, CountFork) == 0;
    thread_local TRandomBlock block;
    const unsigned fork = ForkCount.load(std::memory_order_relaxed);
    if (block.Used + 16 > sizeof block.Bytes || block.Fork != fork || !forkCounted) {
        FillRandom(block.Bytes, sizeof block.Bytes);
        block.Used = 0;
        block.Fork = fork;
    }
    unsigned char* bytes = block.Bytes + block.Used;
    block.Used += 16;
    bytes[6] = (bytes[6] & 0x0F) | 0x40; // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80; // RFC 4122 variant
    TGUID g;
    g.D1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    g.D2 = uint16_t((bytes[4] << 8) | bytes[5]);
    g.D3 = uint16_t((bytes[6] << 8) | bytes[7]);
    std::memcpy(g.D4.data(), bytes + 8, 8);
    std::memset(bytes, 0, 16); // a byte handed out is kept nowhere
    return g;
}

namespace {

// Spreads every bit of the value over all bits of the result, so that tables that take only
// the low bits of a hash see GUIDs that differ only in their last bytes apart.
uint64_t Mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

} // namespace

size_t qHash(const TGUID& g, size_t seed) noexcept {
    uint64_t a, b;
    std::memcpy(&a, &g, 8);
    std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
    return size_t(Mix(Mix(a) ^ b) ^ seed);
}

} // namespace kv
