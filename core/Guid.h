// TGUID: the 16-byte identity of every object, type, command and row of the program.
// Owns the text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (written upper case,
// read in either case) and random generation. Never depends on the machine's locale.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

class QUuid;

namespace kv {

struct TGUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    std::array<uint8_t, 8> D4{};

    // Parses the braced text form at compile time; a malformed literal fails to compile.
    static constexpr TGUID FromLiteral(std::string_view text);
    // Parses the braced text form in either case; surrounding white space is not accepted.
    static std::optional<TGUID> TryParse(QStringView text);
    // The same for a UTF-8 text of Size bytes (a stored cell read without widening it).
    static std::optional<TGUID> TryParse(const char* Text, qsizetype Size);
    // As TryParse, but raises Exception naming the text when it is not a GUID.
    static TGUID Parse(QStringView text);
    static TGUID FromUuid(const QUuid& uuid);

    QString ToString() const; // upper case with braces
    QUuid ToUuid() const;
    bool IsNull() const { return *this == TGUID{}; }

    friend constexpr bool operator==(const TGUID&, const TGUID&) = default;
    friend constexpr auto operator<=>(const TGUID&, const TGUID&) = default;

private:
    static constexpr int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    static constexpr uint64_t HexRun(std::string_view s, size_t from, size_t count) {
        uint64_t v = 0;
        for (size_t i = from; i < from + count; ++i) {
            int d = HexDigit(s[i]);
            if (d < 0) throw "TGUID literal: not a hexadecimal digit";
            v = v * 16 + uint64_t(d);
        }
        return v;
    }
};

inline constexpr TGUID GUID_NULL{};

constexpr TGUID TGUID::FromLiteral(std::string_view s) {
    if (s.size() != 38 || s[0] != '{' || s[37] != '}' || s[9] != '-' || s[14] != '-' || s[19] != '-' ||
        s[24] != '-')
        throw "TGUID literal: expected {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    TGUID g;
    g.D1 = uint32_t(HexRun(s, 1, 8));
    g.D2 = uint16_t(HexRun(s, 10, 4));
    g.D3 = uint16_t(HexRun(s, 15, 4));
    g.D4[0] = uint8_t(HexRun(s, 20, 2));
    g.D4[1] = uint8_t(HexRun(s, 22, 2));
    for (size_t i = 0; i < 6; ++i)
        g.D4[2 + i] = uint8_t(HexRun(s, 25 + 2 * i, 2));
    return g;
}

// A fresh random GUID (version 4); raises EOSError when the system's generator fails.
TGUID CreateRandomGUID();

size_t qHash(const TGUID& g, size_t seed = 0) noexcept;

} // namespace kv

template <> struct std::hash<kv::TGUID> {
    size_t operator()(const kv::TGUID& g) const noexcept { return kv::qHash(g); }
};
