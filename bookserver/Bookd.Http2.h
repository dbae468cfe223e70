// One connection's HTTP/2 server session over nghttp2: fed the bytes the connection's loop read,
// it gives the bytes to write while the connection's outbound buffer has room, reports each
// stream to the layer above from its first frame to its close, and counts the peer's frames by
// their heads as they go in. It knows nothing of gRPC; only the thread that made it calls it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct nghttp2_session;

namespace kv {

// What a session lets its peer hold, and what it advertises.
struct THttp2Limits {
    int Streams = 16;               // SETTINGS_MAX_CONCURRENT_STREAMS, the connection's bound
    int HeaderListBytes = 32 << 10; // advertised, and counted as HPACK counts it (name, value, 32)
    int Continuations = 64;         // CONTINUATION frames after one HEADERS
    int SettingsEntries = 32;       // entries of one SETTINGS frame
    int OutboundAcks = 1000;        // SETTINGS and PING acknowledgements waiting to go
    int64_t StreamWindow = 1 << 20; // SETTINGS_INITIAL_WINDOW_SIZE
    int64_t ConnectionWindow = 16 << 20;
    // nghttp2's own bucket of the peer's resets: far above the program's cancels (a list closed
    // before its end, hundreds of times in a row).
    uint64_t ResetBurst = 1000, ResetRate = 200;
    int64_t OutboundBytes = 64 << 10; // the outbound buffer: no frame is made while it holds more
    // A DATA frame of a request shorter than this carries no more than its bytes' worth: one
    // that a program's sending explains (its message's or request's end, the window's last
    // bytes) is a request's; others are charged as frames without one.
    int64_t ShortData = 1 << 10;
    std::chrono::milliseconds PingAfter{60 * 1000}, PingAnswer{20 * 1000};
    // A peer that takes none of the server's bytes for this long while the outbound buffer is
    // at its bound ends (the loop reads nothing of it then, so its pings' clock would wait
    // PingAfter and PingAnswer more, its streams and their answers held all the while).
    std::chrono::milliseconds StallAfter{60 * 1000};
};

// The frame kinds counted as the peer sends them (any kind above Continuation is Other).
enum class THttp2Kind : uint8_t {
    Data,
    Headers,
    Priority,
    RstStream,
    Settings,
    PushPromise,
    Ping,
    GoAway,
    WindowUpdate,
    Continuation,
    Other
};
inline constexpr int Http2Kinds = int(THttp2Kind::Other) + 1;

// What a session charges to its connection, for the rates of the layer above.
enum class THttp2Charge : uint8_t {
    Control, // a frame that carries no request: no HEADERS that opens a stream, no DATA with bytes
             // of a live stream's request, no CONTINUATION of a live header block; and a DATA
             // frame of such bytes shorter than ShortData that neither ends its request or one of
             // its messages nor takes all of the window the server granted
    Reset    // a RST_STREAM the peer sent, or one the server sent because of the peer's frames
};

struct THttp2Counts {
    int64_t Frames[Http2Kinds] = {};
    int64_t Control = 0;
    int64_t PeerResets = 0;   // RST_STREAM frames the peer sent, of any stream
    int64_t CausedResets = 0; // RST_STREAM frames nghttp2 sent for the peer's frames
};

using THttp2Headers = std::vector<std::pair<std::string, std::string>>;

// The layer above a session. Every call comes from inside THttp2Session's methods, on its thread;
// it may call the session's answering methods (Respond, Send, Finish, Reset, Consume) but never
// delete the session.
class IHttp2Streams {
public:
    virtual ~IHttp2Streams() = default;
    // A stream's first frame: its HEADERS. Its headers follow, then HeadersEnd.
    virtual void StreamBegins(int32_t Stream) = 0;
    virtual void Header(int32_t Stream, std::string_view Name, std::string_view Value) = 0;
    // The request's header list passed Bytes (as HPACK counts it): its later fields are not told;
    // it is to be refused at HeadersEnd.
    virtual void HeaderListCut(int32_t Stream, int64_t Bytes) = 0;
    // The request's header block is whole; RequestEnds says it carried its end too.
    virtual void HeadersEnd(int32_t Stream, bool RequestEnds) = 0;
    // Bytes of the request's DATA; answers how many it consumed now (the rest: Consume, later).
    // MessageEnds: a message of the layer above ended within them.
    virtual size_t Data(int32_t Stream, const uint8_t* Bytes, size_t Length, bool& MessageEnds) = 0;
    // The request's END_STREAM came on DATA (or on trailers).
    virtual void RequestEnds(int32_t Stream) = 0;
    // Bytes of the stream's answer went to the outbound buffer in DATA frames.
    virtual void AnswerSent(int32_t Stream, size_t Bytes) = 0;
    // The stream closed (ErrorCode: its reset's, or 0), or the session ended with it open.
    virtual void StreamCloses(int32_t Stream, uint32_t ErrorCode) = 0;
    // A frame or reset charged to the connection; false: beyond its rate, the connection ends.
    virtual bool Charge(THttp2Charge What) = 0;
};

// Invariants:
//  1. The server's SETTINGS (its streams, header list, windows, no RFC 7540 priorities) are
//     submitted before the peer's first byte is read; the connection's window is raised then.
//  2. Each stream is reported StreamBegins once and StreamCloses once: from nghttp2's
//     on_begin_headers to its on_stream_close, or, for a stream open when the session ends, by
//     the session's walk of its table before nghttp2_session_del.
//  3. No frame is made while the outbound buffer holds OutboundBytes or more; it then holds at
//     most OutboundBytes and one frame.
//  4. Every frame head the peer sends is counted, and charged when it carries no request, before
//     nghttp2 reads the frame's payload (a short DATA frame once its payload was read); every RST_STREAM the peer sends, and every one nghttp2
//     sends for the peer's frames, is charged as a reset, and so is a request whose header list
//     passed HeaderListBytes. The resets the server chose (Reset, the end of a stream answered
//     before its request was whole) are not.
//  5. An answer's bytes are owned by its stream's entry, freed when the stream closes, when its
//     HEADERS are not sent, or by the walk: one owner.
//  6. A stream answered (its END_STREAM sent) before its request was whole is then reset with
//     NO_ERROR, so that it closes.
//  7. A connection quiet for PingAfter gets a PING; no answer within PingAnswer ends it.
//  8. Once the peer ended (PeerEnded), no stream stays open that waits for its request's bytes,
//     or with answer bytes the peer's windows can no longer take.
//  9. Shutdown sends the shutdown notice, then, once the peer answered its PING (or PingAnswer
//     passed), GOAWAY with the last stream the server took.
// 10. A connection whose outbound buffer stood at its bound, none of it taken, at each Tick of
//     StallAfter ends.
class THttp2Session {
public:
    using TTime = std::chrono::steady_clock::time_point;

    THttp2Session(IHttp2Streams& Above, const THttp2Limits& Limits, TTime Now);
    ~THttp2Session();
    THttp2Session(const THttp2Session&) = delete;
    THttp2Session& operator=(const THttp2Session&) = delete;

    // Takes bytes the peer sent; false when the connection must end (Failure says why; the
    // outbound bytes, a GOAWAY among them, may still be written).
    bool Feed(const uint8_t* Bytes, size_t Length, TTime Now);
    // The bytes to write, and how many of them were written.
    std::string_view Outbound() const;
    void Written(size_t Bytes);
    // The outbound buffer is at its bound: the loop stops reading the peer until it has room
    // (nghttp2 ends a connection whose acknowledgements waiting to go pass OutboundAcks).
    bool OutboundFull() const;
    // Neither side has more to say: the connection closes once Outbound is written.
    bool IsDone() const;
    const std::string& Failure() const { return FFailure; }
    // The pings of a quiet connection: false when its answer did not come in time. NextTick says
    // when the loop calls it next.
    bool Tick(TTime Now);
    TTime NextTick() const;
    // The server stops: the shutdown notice, then GOAWAY with the last stream taken.
    void Shutdown(TTime Now);
    // The peer sent its end: it sends no more bytes and no window. Its streams whose requests are
    // not whole, and those whose answers wait for window, are reset (CANCEL), now and whenever
    // an answer's window runs out; what the window it gave takes still goes.
    void PeerEnded();
    // Reports every stream still open as closed and lets go of nghttp2 (not inside a callback).
    void Close();

    // Answers. Respond sends HEADERS with a body to come (Send, then Finish with the trailers);
    // RespondOnly sends HEADERS that end the stream (a trailers-only answer). Each answers false
    // when the stream is not open or already answered so. The body's bytes wait in the stream
    // until the peer's windows take them: the layer above bounds them by Queued.
    bool Respond(int32_t Stream, const THttp2Headers& Headers);
    bool RespondOnly(int32_t Stream, const THttp2Headers& Headers);
    // Bytes are kept as they come (moved in, not copied) until they are framed, Kept (what
    // counts them) as long as they are.
    bool Send(int32_t Stream, std::string Bytes, std::shared_ptr<void> Kept = nullptr);
    bool Finish(int32_t Stream, THttp2Headers Trailers);
    // Ends the stream with RST_STREAM(Code).
    bool Reset(int32_t Stream, uint32_t Code);
    // Drops the bytes of the stream's answer not yet framed (its call was given up: its status
    // goes next, Finish).
    void Drop(int32_t Stream);
    // Request bytes the layer above has now consumed (it held them at Data).
    void Consume(int32_t Stream, size_t Bytes);
    // Bytes of the stream's answer not yet framed.
    size_t Queued(int32_t Stream) const;
    int OpenStreams() const { return int(FStreams.size()); }
    const THttp2Counts& Counts() const { return FCounts; }

    struct TCallbacks;

private:
    // The bytes of an answer not yet framed: its parts as Send took them, the first one framed
    // up to At.
    struct TPart {
        std::string Bytes;
        std::shared_ptr<void> Kept;
    };
    struct TAnswer {
        std::deque<TPart> Parts;
        size_t At = 0;
        size_t Queued = 0;
        bool Ended = false;
        THttp2Headers Trailers;
    };
    struct TStream {
        int64_t HeaderBytes = 0;
        bool ListCut = false; // its request's header list passed HeaderListBytes
        // Its DATA frame under way is short, and is charged unless a message ends within it.
        bool ShortData = false, MessageEnded = false;
        int64_t Unconsumed = 0;
        bool RequestWhole = false;
        bool Answered = false;
        bool OwnReset = false;
        std::unique_ptr<TAnswer> Answer;
    };
    // The reader of the peer's frame heads: the preface, then each frame's head and payload.
    struct THeads {
        int64_t Payload = 24; // bytes before the next head: the client preface first
        uint8_t Head[9] = {};
        int HeadBytes = 0;
    };

    TStream* StreamOf(int32_t Stream);
    bool Receive(const uint8_t* Bytes, size_t Length);
    void CountHead(const uint8_t* Head);
    void ChargeControl();
    void Pump();
    // Frames what nghttp2 has to send while the outbound buffer has room.
    void Send();
    // After the peer's end: the streams it strands are reset; whether any was.
    bool ResetStranded();
    bool Fail(const std::string& Why);
    // The connection ends with GOAWAY(ENHANCE_YOUR_CALM) once nghttp2 is out of its callbacks.
    void Calm();
    // GOAWAY with the last stream the server took, once.
    void GoAway();
    void Resume(int32_t Stream);
    void Retire(int32_t Stream, uint32_t ErrorCode);

    IHttp2Streams& FAbove;
    const THttp2Limits FLimits;
    nghttp2_session* FSession = nullptr;
    std::map<int32_t, TStream> FStreams;
    THeads FHeads;
    THttp2Counts FCounts;
    std::string FOut;
    size_t FOutAt = 0;
    std::string FFailure;
    int FDepth = 0; // inside nghttp2's mem_recv or mem_send
    TTime FLastHeard;
    TTime FPingSent{};
    // The bytes the peer took in all; their count and the time at the Tick that last saw the
    // outbound buffer below its bound or some of it taken.
    uint64_t FTaken = 0, FTakenAtTick = 0;
    TTime FTakingSince;
    bool FPinging = false;
    bool FShuttingDown = false, FGoneAway = false;
    bool FPeerEnded = false;
    uint32_t FEndCode = 0;
    bool FEnded = false;
    const std::thread::id FThread;
};

} // namespace kv
