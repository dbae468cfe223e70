// HTTP/2 as the wire has it (RFC 9113, RFC 7541), no more of it than the server's tests of
// hostile peers need: frames, HPACK literals and a request's headers.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <utility>

namespace kv::test::h2 {
enum : uint8_t {
    Data = 0,
    Headers = 1,
    RstStream = 3,
    Settings = 4,
    Ping = 6,
    GoAway = 7,
    WindowUpdate = 8,
    Continuation = 9
};
enum : uint8_t { Ack = 1, EndStream = 1, EndHeaders = 4 };
constexpr int FrameBytes = 16384; // the frame size every peer takes
constexpr int64_t DefaultWindow = 65535;

inline QByteArray Frame(uint8_t type, uint8_t flags, uint32_t stream, const QByteArray& payload) {
    QByteArray frame;
    const uint32_t length = uint32_t(payload.size());
    frame.append(char(length >> 16)).append(char(length >> 8)).append(char(length));
    frame.append(char(type)).append(char(flags));
    frame.append(char(stream >> 24 & 0x7f))
        .append(char(stream >> 16))
        .append(char(stream >> 8))
        .append(char(stream));
    return frame + payload;
}

inline uint32_t Int32(const char* at) {
    const auto* u = reinterpret_cast<const unsigned char*>(at);
    return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | u[3];
}

// An HPACK string: its length as an integer of a 7-bit prefix, not Huffman-coded.
inline void HpackString(QByteArray& out, const QByteArray& text) {
    uint32_t length = uint32_t(text.size());
    if (length < 127) {
        out.append(char(length));
    } else {
        out.append(char(127));
        length -= 127;
        for (; length >= 128; length >>= 7)
            out.append(char(length % 128 + 128));
        out.append(char(length));
    }
    out.append(text);
}

// A request's headers as literals without indexing: nothing of gRPC's metadata beyond what
// makes it a call.
inline QByteArray RequestHeaders(const QByteArray& path) {
    QByteArray block;
    for (const auto& [name, value] : {std::pair<QByteArray, QByteArray>{":method", "POST"},
                                      {":scheme", "http"},
                                      {":path", path},
                                      {":authority", "127.0.0.1"},
                                      {"content-type", "application/grpc"},
                                      {"te", "trailers"}}) {
        block.append(char(0));
        HpackString(block, name);
        HpackString(block, value);
    }
    return block;
}
} // namespace kv::test::h2
