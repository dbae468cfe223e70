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

// The value of each hex digit below 128, -1 for the other characters: a list parses several
// GUIDs on every row.
constexpr std::array<int8_t, 128> HexDigits = [] {
    std::array<int8_t, 128> digits{};
    digits.fill(-1);
    for (int i = 0; i < 10; ++i) digits[size_t('0' + i)] = int8_t(i);
    for (int i = 0; i < 6; ++i) digits[size_t('a' + i)] = digits[size_t('A' + i)] = int8_t(10 + i);
    return digits;
}();

int HexValue(QChar c) {
    const char16_t u = c.unicode();
    return u < HexDigits.size() ? HexDigits[u] : -1;
}

bool ReadHex(QStringView s, qsizetype from, qsizetype count, uint64_t& out) {
    out = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        int d = HexValue(s[i]);
        if (d < 0) return false;
        out = out * 16 + uint64_t(d);
    }
    return true;
}

} // namespace

std::optional<TGUID> TGUID::TryParse(QStringView s) {
    if (s.size() != 38 || s[0] != u'{' || s[37] != u'}' || s[9] != u'-' || s[14] != u'-' || s[19] != u'-' ||
        s[24] != u'-')
        return std::nullopt;
    TGUID g;
    uint64_t v;
    if (!ReadHex(s, 1, 8, v)) return std::nullopt;
    g.D1 = uint32_t(v);
    if (!ReadHex(s, 10, 4, v)) return std::nullopt;
    g.D2 = uint16_t(v);
    if (!ReadHex(s, 15, 4, v)) return std::nullopt;
    g.D3 = uint16_t(v);
    for (int i = 0; i < 2; ++i) {
        if (!ReadHex(s, 20 + 2 * i, 2, v)) return std::nullopt;
        g.D4[i] = uint8_t(v);
    }
    for (int i = 0; i < 6; ++i) {
        if (!ReadHex(s, 25 + 2 * i, 2, v)) return std::nullopt;
        g.D4[2 + i] = uint8_t(v);
    }
    return g;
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
