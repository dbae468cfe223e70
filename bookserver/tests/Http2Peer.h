// A peer's view of the server's HTTP/2 session in the tests of its layers: the client's first
// bytes, the server's bytes cut into frames, and their header blocks decoded.
#pragma once

#include "RawHttp2.h"

#include <nghttp2/nghttp2.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::test::h2 {

inline std::string Bytes(const QByteArray& bytes) {
    return bytes.toStdString();
}

inline std::string Raw(uint8_t type, uint8_t flags, uint32_t stream, const std::string& payload = {}) {
    return Bytes(Frame(type, flags, stream, QByteArray::fromStdString(payload)));
}

inline std::string Be32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// The preface and an empty SETTINGS frame, as a client opens.
inline std::string ClientStart() {
    return "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n" + Raw(Settings, 0, 0);
}

// A SETTINGS frame of one entry.
inline std::string Setting(uint16_t id, uint32_t value) {
    return Raw(Settings, 0, 0, std::string{char(id >> 8), char(id)} + Be32(value));
}

using TFields = std::vector<std::pair<std::string, std::string>>;

// Header fields as HPACK literals without indexing, in the order given.
inline std::string LiteralBlock(const TFields& fields) {
    QByteArray block;
    for (const auto& [name, value] : fields) {
        block.append(char(0));
        HpackString(block, QByteArray::fromStdString(name));
        HpackString(block, QByteArray::fromStdString(value));
    }
    return Bytes(block);
}

// A request's header block: gRPC's pseudo headers and content type, then Extra.
inline std::string RequestBlock(const std::string& path, const TFields& extra = {}) {
    return Bytes(RequestHeaders(QByteArray::fromStdString(path))) + LiteralBlock(extra);
}

// A request's HEADERS frame.
inline std::string RequestFrame(uint32_t stream, const std::string& path, bool endStream = false,
                                const TFields& extra = {}) {
    return Raw(Headers, uint8_t(EndHeaders | (endStream ? EndStream : 0)), stream, RequestBlock(path, extra));
}

// A header block cut into a HEADERS frame and CONTINUATION frames of at most Piece bytes.
inline std::string HeaderBlockIn(uint32_t stream, const std::string& block, size_t piece,
                                 bool endStream = false) {
    std::string out;
    for (size_t at = 0; at < block.size() || at == 0; at += piece) {
        const bool last = at + piece >= block.size();
        const uint8_t flags = uint8_t((last ? EndHeaders : 0) | (at == 0 && endStream ? EndStream : 0));
        out += Raw(at == 0 ? Headers : Continuation, flags, stream, block.substr(at, piece));
        if (block.empty()) break;
    }
    return out;
}

struct TSeenFrame {
    uint8_t Type = 0, Flags = 0;
    int32_t Stream = 0;
    std::string Payload;
    uint32_t Code() const { return Int32(Payload.data() + (Type == GoAway ? 4 : 0)); } // RST_STREAM, GOAWAY
};

// The server's bytes taken so far, read as frames (a frame not yet whole is left).
class TServerFrames {
public:
    TServerFrames() { nghttp2_hd_inflate_new(&FInflater); }
    ~TServerFrames() { nghttp2_hd_inflate_del(FInflater); }
    TServerFrames(const TServerFrames&) = delete;
    TServerFrames& operator=(const TServerFrames&) = delete;

    void Take(std::string_view bytes) {
        FBytes.append(bytes);
        while (FBytes.size() >= 9) {
            const auto* h = reinterpret_cast<const uint8_t*>(FBytes.data());
            const size_t length = size_t(h[0]) << 16 | size_t(h[1]) << 8 | h[2];
            if (FBytes.size() < 9 + length) break;
            TSeenFrame f{h[3], h[4], int32_t(Int32(FBytes.data() + 5) & 0x7fffffff),
                         FBytes.substr(9, length)};
            if (f.Type == Headers) Decode(f);
            All.push_back(std::move(f));
            FBytes.erase(0, 9 + length);
        }
    }

    std::vector<TSeenFrame> Of(uint8_t type, int32_t stream = -1) const {
        std::vector<TSeenFrame> out;
        for (const TSeenFrame& f : All)
            if (f.Type == type && (stream < 0 || f.Stream == stream)) out.push_back(f);
        return out;
    }
    // The frame kinds of a stream in the order sent.
    std::vector<uint8_t> KindsOf(int32_t stream) const {
        std::vector<uint8_t> out;
        for (const TSeenFrame& f : All)
            if (f.Stream == stream) out.push_back(f.Type);
        return out;
    }

    std::vector<TSeenFrame> All;
    // Each decoded header block, in order: the stream's id and its fields.
    std::vector<std::pair<int32_t, TFields>> Blocks;

private:
    void Decode(const TSeenFrame& f) {
        TFields fields;
        const auto* in = reinterpret_cast<const uint8_t*>(f.Payload.data());
        size_t left = f.Payload.size();
        for (;;) {
            nghttp2_nv nv;
            int flags = 0;
            const ssize_t n = nghttp2_hd_inflate_hd2(FInflater, &nv, &flags, in, left, 1);
            if (n < 0) break;
            in += n;
            left -= size_t(n);
            if (flags & NGHTTP2_HD_INFLATE_EMIT)
                fields.emplace_back(std::string(reinterpret_cast<char*>(nv.name), nv.namelen),
                                    std::string(reinterpret_cast<char*>(nv.value), nv.valuelen));
            if (flags & NGHTTP2_HD_INFLATE_FINAL) {
                nghttp2_hd_inflate_end_headers(FInflater);
                break;
            }
            if (n == 0 && left == 0) break;
        }
        Blocks.emplace_back(f.Stream, std::move(fields));
    }

    std::string FBytes;
    nghttp2_hd_inflater* FInflater = nullptr;
};

inline std::string FieldOf(const TFields& fields, const std::string& name) {
    for (const auto& [n, v] : fields)
        if (n == name) return v;
    return {};
}

} // namespace kv::test::h2
