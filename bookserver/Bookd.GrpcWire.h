// gRPC's wire as the program's client speaks it, over one connection's HTTP/2 session: a call's
// path, metadata, timeout and messages read, its answer's messages and status written, and the
// connection's table of streams from each one's first frame to its close. It runs no call: a
// call is handed over when its request is whole, or as its messages come, and answered on the
// connection's thread; it never inflates a message.
#pragma once

#include "bookserver/Bookd.Http2.h"

#include <grpcpp/support/status_code_enum.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace google::protobuf {
class MessageLite;
} // namespace google::protobuf

namespace kv {

// A message with its 5-byte prefix (not compressed, its length).
std::string GrpcFramed(std::string_view Message);
// A message serialized straight after room for its prefix, the prefix then written: one buffer,
// no copy. False when it cannot be serialized (beyond 2 GB, as protobuf's own serializing).
bool GrpcFramed(const google::protobuf::MessageLite& Message, std::string& Framed);
// grpc-message's form of a text: printable ASCII but '%' as it is, every other byte as %XX; at
// most Cap bytes, cut before a whole UTF-8 character, never inside one.
std::string GrpcPercentEncoded(std::string_view Text, size_t Cap);
// A binary header's value (a key ending in "-bin"): base64, padded or not; nullopt when it is none.
std::optional<std::string> GrpcBase64Decoded(std::string_view Text);
// grpc-timeout: 1 to 8 digits and a unit (H, M, S, m, u, n), at most GrpcLongestTimeout;
// nullopt when it is none.
inline constexpr std::chrono::nanoseconds GrpcLongestTimeout = std::chrono::seconds(99999999);
std::optional<std::chrono::nanoseconds> GrpcTimeout(std::string_view Text);

struct TGrpcLimits {
    int64_t MessageBytes = 64 << 20;     // a request message whose prefix says more is refused at it
    size_t StatusMessageBytes = 6 << 10; // grpc-message, encoded: within gRPC's client's metadata bound
};

// A stream of a connection, by its id and a generation no other stream of the connection had:
// an answer for a stream that has gone matches none.
struct TGrpcCallId {
    int32_t Stream = 0;
    uint64_t Generation = 0;
};

struct TGrpcCall {
    TGrpcCallId Id;
    std::string Path;                                // "/package.Service/Method"
    std::map<std::string, std::string> Metadata;     // the program's own headers, "-bin" values decoded
    std::optional<std::chrono::nanoseconds> Timeout; // grpc-timeout of a unary call, when sent
    std::string Message;                             // a unary call's one request message

    // The call's bound: the server's own, or its timeout when that is shorter (never longer).
    std::chrono::nanoseconds Within(std::chrono::nanoseconds ServerBound) const {
        return Timeout ? std::min(*Timeout, ServerBound) : ServerBound;
    }
};

// Invariants:
//  1. A stream is in the table from its HEADERS (StreamBegins) until it closes; a stream that
//     Begins counted is told its end (Ended) exactly once, and one it refused never.
//  2. A request is refused, with a trailers-only answer, at its headers (not POST, not gRPC's
//     content type, an unknown path, a grpc-encoding other than identity, a bad "-bin" value or
//     timeout) or at a message's prefix (compressed, longer than MessageBytes, a second message
//     of a unary call): before any byte of its message is kept. Its later bytes are consumed and
//     dropped.
//  3. Every DATA byte is consumed as it is copied into the stream's message, or dropped.
//  4. An answer is HEADERS (:status 200, content-type application/grpc), its messages, then
//     trailers; an answer without a message is trailers-only. Nothing is sent after its status.
class TGrpcConnection final : private IHttp2Streams {
public:
    using TTime = THttp2Session::TTime;

    struct THandlers {
        // A stream's first frame: empty when it is counted, else the cause that refuses it
        // (RESOURCE_EXHAUSTED, a trailers-only answer once its headers are whole). Null: every
        // stream is counted.
        std::function<std::string(TGrpcCallId Id)> Begins;
        // Whether the server serves Path, and whether its request is streamed (its messages
        // handed over as they come); null: no method.
        std::function<bool(std::string_view Path, bool& StreamedRequest)> Method;
        // A call: a unary one with its request whole, a streamed one at its headers. The
        // handler may take the call's parts (its message): the connection keeps none of them.
        std::function<void(TGrpcCall& Call)> Called;
        // A message of a streamed request, and its end.
        std::function<void(TGrpcCallId Id, std::string& Message)> Message;
        std::function<void(TGrpcCallId Id)> RequestEnded;
        // Bytes of a call's answer framed for the peer as its windows took them: the answer's
        // progress, whatever the connection's other streams do.
        std::function<void(TGrpcCallId Id, size_t Bytes)> Progress;
        // Bytes of the stream's DATA came (its request's pace); its request is whole or no more
        // the wire's (its call handed over, or the wire refused it).
        std::function<void(TGrpcCallId Id, size_t Bytes)> Received;
        std::function<void(TGrpcCallId Id)> Whole;
        // The wire answered the stream itself: its request refused, trailers-only.
        std::function<void(TGrpcCallId Id)> Refused;
        // A stream counted closed (answered, reset, or its connection ended); Handed: its call
        // was handed over.
        std::function<void(TGrpcCallId Id, bool Handed)> Ended;
        // The connection's rates (THttp2Session's charges); null: no rate.
        std::function<bool(THttp2Charge What)> Charge;
        // Bytes of a request message not yet whole that a stream holds more (Bytes > 0, before
        // they are kept) or no longer (Bytes < 0); a text (the cause, empty: they are held)
        // refuses the stream with RESOURCE_EXHAUSTED and keeps none of them. Null: no bound.
        std::function<std::string(TGrpcCallId Id, int64_t Bytes)> Hold;
        // A request message's prefix announces Bytes (> 0): a text (the cause) refuses the stream
        // so before a byte of the message is kept. Null: no bound.
        std::function<std::string(TGrpcCallId Id, int64_t Bytes)> Admit;
    };

    TGrpcConnection(THandlers Handlers, const TGrpcLimits& Limits, const THttp2Limits& Http2, TTime Now);
    ~TGrpcConnection() override;
    TGrpcConnection(const TGrpcConnection&) = delete;
    TGrpcConnection& operator=(const TGrpcConnection&) = delete;

    THttp2Session& Session() { return FSession; }

    // An answer's message; false when the stream has gone or its status was sent.
    bool Send(TGrpcCallId Id, std::string_view Message);
    // An answer's message already framed (GrpcFramed), kept as it is until it is sent, Kept (what
    // counts it) with it.
    bool SendFramed(TGrpcCallId Id, std::string Framed, std::shared_ptr<void> Kept = nullptr);
    // The answer's end: grpc-status and grpc-message (trailers-only when no message was sent).
    bool Finish(TGrpcCallId Id, grpc::StatusCode Code, std::string_view Message);
    // Bytes of the call's answer not yet framed (0 when it has gone).
    size_t Queued(TGrpcCallId Id) const;
    // Bytes of request messages not yet whole, of all streams.
    int64_t Unfinished() const { return FUnfinished; }
    // The stream's id while it is open (nullopt: it is not).
    std::optional<TGrpcCallId> Current(int32_t Stream) const;
    // A request not yet whole is refused (a trailers-only answer); false when it is none.
    bool RefuseRequest(TGrpcCallId Id, grpc::StatusCode Code, const std::string& Why);
    int Streams() const { return int(FStreams.size()); }

private:
    enum class TState { Headers, Reading, Called, Answered, Done };
    struct TStream {
        uint64_t Generation = 0;
        TState State = TState::Headers;
        bool Streamed = false;
        bool Answering = false; // its HEADERS sent
        std::string Method, ContentType, Encoding, Timeout;
        std::string Refusal; // a header that refuses the call (its text)
        grpc::StatusCode RefusalCode = grpc::StatusCode::OK;
        bool ListCut = false; // its header list passed the bound: refused first
        TGrpcCall Call;
        uint8_t Prefix[5] = {};
        int PrefixBytes = 0;
        int64_t Expected = -1; // the length of the message under way, once its prefix is read
        int Messages = 0;
        int64_t Held = 0;    // bytes of its message under way, counted in FUnfinished
        bool Handed = false;  // its call handed over (Called)
        bool Counted = false; // Begins counted it
    };

    void StreamBegins(int32_t Stream) override;
    void Header(int32_t Stream, std::string_view Name, std::string_view Value) override;
    void HeaderListCut(int32_t Stream, int64_t Bytes) override;
    void HeadersEnd(int32_t Stream, bool RequestEnds) override;
    size_t Data(int32_t Stream, const uint8_t* Bytes, size_t Length, bool& MessageEnds) override;
    void RequestEnds(int32_t Stream) override;
    void AnswerSent(int32_t Stream, size_t Bytes) override;
    void StreamCloses(int32_t Stream, uint32_t ErrorCode) override;
    bool Charge(THttp2Charge What) override;

    TStream* Find(TGrpcCallId Id);
    void Refuse(int32_t Stream, TStream& S, grpc::StatusCode Code, const std::string& Why);
    void MessageWhole(int32_t Stream, TStream& S);
    void RequestWhole(TStream& S);
    void HandOver(TStream& S);
    // grpc-status and grpc-message (none when empty), after :status and content-type when the
    // answer is trailers-only.
    THttp2Headers StatusFields(grpc::StatusCode Code, std::string_view Message, bool TrailersOnly) const;
    void Release(TStream& S);

    THandlers FHandlers;
    const TGrpcLimits FLimits;
    std::map<int32_t, TStream> FStreams;
    uint64_t FGeneration = 0;
    int64_t FUnfinished = 0;
    THttp2Session FSession; // last: made after the table, closed before it
};

} // namespace kv
