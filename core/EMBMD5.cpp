// MD5 of RFC 1321 and the password digest with its code-page-936 byte form.
#include "core/EMBMD5.h"

#include "core/uCommFunc.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace kv {

namespace {

constexpr std::array<uint8_t, 64> Padding = {0x80};

// Per-operation shift amounts and the sine-derived constants, in operation order.
constexpr uint32_t Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr uint32_t Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

uint32_t RotateLeft(uint32_t x, uint32_t n) {
    return (x << n) | (x >> (32 - n));
}

uint32_t LoadLE(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreLE(uint32_t v, uint8_t* p) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

void TMD5::Init() {
    FContextState = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    FContextCount = {0, 0};
    FContextBuffer.fill(0);
}

void TMD5::Update(const uint8_t* bytes, size_t length) {
    size_t index = (FContextCount[0] >> 3) & 0x3F;
    uint64_t bits = (uint64_t(FContextCount[1]) << 32 | FContextCount[0]) + (uint64_t(length) << 3);
    FContextCount[0] = uint32_t(bits);
    FContextCount[1] = uint32_t(bits >> 32);
    size_t partLen = 64 - index;
    size_t i = 0;
    if (length >= partLen) {
        std::memcpy(&FContextBuffer[index], bytes, partLen);
        Transform(FContextBuffer.data());
        for (i = partLen; i + 63 < length; i += 64)
            Transform(bytes + i);
        index = 0;
    }
    if (length > i) std::memcpy(&FContextBuffer[index], bytes + i, length - i);
}

void TMD5::Update(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    Update(reinterpret_cast<const uint8_t*>(utf8.constData()), size_t(utf8.size()));
}

TMD5Digest TMD5::Final() {
    // Pads a copy, so that the object keeps the message as it stands.
    TMD5 copy;
    copy.FContextState = FContextState;
    copy.FContextCount = FContextCount;
    copy.FContextBuffer = FContextBuffer;
    uint8_t bits[8];
    StoreLE(FContextCount[0], bits);
    StoreLE(FContextCount[1], bits + 4);
    size_t index = (FContextCount[0] >> 3) & 0x3F;
    size_t padLen = index < 56 ? 56 - index : 120 - index;
    copy.Update(Padding.data(), padLen);
    copy.Update(bits, 8);
    TMD5Digest digest;
    for (int i = 0; i < 4; ++i)
        StoreLE(copy.FContextState[size_t(i)], &digest[size_t(4 * i)]);
    return digest;
}

QString TMD5::AsString() {
    TMD5Digest d = Final();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(d.data()), 16).toHex().toUpper());
}

QString TMD5::AsGUID() {
    TMD5Digest d = Final();
    TGUID g;
    g.D1 = uint32_t(d[0]) << 24 | uint32_t(d[1]) << 16 | uint32_t(d[2]) << 8 | d[3];
    g.D2 = uint16_t(d[4] << 8 | d[5]);
    g.D3 = uint16_t(d[6] << 8 | d[7]);
    for (size_t i = 0; i < 8; ++i)
        g.D4[i] = d[8 + i];
    return g.ToString();
}

void TMD5::Transform(const uint8_t* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLE(block + 4 * i);
    uint32_t a = FContextState[0], b = FContextState[1], c = FContextState[2], d = FContextState[3];
    for (uint32_t i = 0; i < 64; ++i) {
        uint32_t round = i / 16, f, k;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            k = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            k = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            k = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            k = (7 * i) % 16;
            break;
        }
        uint32_t next = b + RotateLeft(a + f + Sine[i] + x[k], Shift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    FContextState[0] += a;
    FContextState[1] += b;
    FContextState[2] += c;
    FContextState[3] += d;
}

namespace {

QString DigestOfBytes(const QByteArray& bytes, qsizetype count) {
    Ref<TMD5> md5 = MakeRef<TMD5>();
    md5->Update(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(std::min(count, bytes.size())));
    return md5->AsString().toLower();
}

// The bytes a password enters its digest with: each character's code page 936 bytes (the
// bytes every stored digest was made of), and for a character that code page lacks its
// GB18030 bytes. Those are never bytes of code page 936 (four-byte codes, or two-byte codes
// that code page leaves unused), so two texts of such characters never share their bytes; the
// euro sign keeps code page 936's 0x80. The few characters GB18030 cannot write either (a lone
// surrogate, some private-use characters) enter with their UTF-8 bytes.
QByteArray PasswordBytes(const QString& text) {
    QByteArray result;
    ForEachCodePage936Char(text, [&](qsizetype Pos, qsizetype Len, QByteArrayView Bytes) {
        if (!Bytes.isEmpty()) {
            result.append(Bytes);
            return;
        }
        const QStringView character = QStringView(text).mid(Pos, Len);
        QByteArray own;
        ForEachCharInCodePage("GB18030", character,
                              [&](qsizetype, qsizetype, QByteArrayView Code) { own = Code.toByteArray(); });
        result.append(own.isEmpty() ? character.toUtf8() : own);
    });
    return result;
}

} // namespace

QString MD5Str(const QString& text) {
    const QByteArray bytes = PasswordBytes(text);
    return DigestOfBytes(bytes, bytes.size());
}

QString MD5StrOldForm(const QString& text) {
    return DigestOfBytes(ToCodePage936(text), text.size());
}

} // namespace kv
