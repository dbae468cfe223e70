// zezer-bookd's front: its listening sockets, its event loops (epoll, a few threads for all
// connections), TLS by OpenSSL, and the reading of HTTP/2 frames both ways.
#include "bookserver/Bookd.Front.h"

#include "bookserver/Bookd.ConnectionCalls.h"
#include "bookserver/Bookd.Failures.h"
#include "bookserver/Bookd.LoginLimit.h"

#include "core/Exception.h"

#include <grpcpp/grpcpp.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kv {

namespace {

constexpr char Preface[] = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
constexpr int PrefaceBytes = 24;

// HTTP/2's frames, as far as the front reads them.
enum : uint8_t {
    Data = 0,
    Headers = 1,
    RstStream = 3,
    Settings = 4,
    PushPromise = 5,
    GoAway = 7,
    WindowUpdate = 8,
    Continuation = 9
};
enum : uint8_t { EndStream = 1, EndHeaders = 4, Padded = 8 };
constexpr uint32_t RefusedStreamCode = 7, EnhanceYourCalm = 11;
constexpr int InitialWindowSetting = 4;
constexpr int64_t DefaultWindow = 65535;

uint32_t Int32(const uint8_t* at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

// A frame's header, before its payload.
void AppendFrameHead(std::string& out, size_t length, uint8_t type, uint8_t flags, uint32_t stream) {
    const uint8_t head[9] = {uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), type, flags,
                             uint8_t(stream >> 24 & 0x7f), uint8_t(stream >> 16), uint8_t(stream >> 8),
                             uint8_t(stream)};
    out.append(reinterpret_cast<const char*>(head), 9);
}

// What gRPC is told of a stream whose message the front refused: the peer cancelled it.
constexpr size_t CancelBytes = 13;
std::string Cancel(uint32_t stream) {
    std::string frame;
    AppendFrameHead(frame, 4, RstStream, 0, stream);
    frame.append("\0\0\0\x08", 4); // CANCEL
    return frame;
}

// Why the front refuses a request's message: its prefix says more than a request may have, or
// it is compressed, which the program never sends (and gRPC would inflate whole before any bound).
constexpr char RefusedTooLarge[] = "its message passes the bytes a request may have";
constexpr char RefusedCompressed[] = "its message is compressed";

// What the peer is told: the call's end, as gRPC ends one that sent too large a message
// (RESOURCE_EXHAUSTED) or one compressed in a way it does not take (UNIMPLEMENTED), its headers
// as literals that leave the peer's table of headers as it was.
std::string Refusal(uint32_t stream, const char* why, int64_t limit) {
    const bool compressed = why == RefusedCompressed;
    std::string block = "\x88"; // :status 200
    const auto literal = [&](const std::string& name, const std::string& value) {
        block += '\0';
        block += char(name.size());
        block += name;
        block += char(value.size());
        block += value;
    };
    literal("content-type", "application/grpc");
    literal("grpc-status", compressed ? "12" : "8");
    literal("grpc-message", compressed ? std::string("compressed request messages are not taken")
                                       : "request message larger than " + std::to_string(limit) + " bytes");
    std::string frame;
    AppendFrameHead(frame, block.size(), Headers, EndHeaders | EndStream, stream);
    return frame + block;
}

// The connection's end for a peer beyond a rate: its streams up to the last it opened may be
// answered no more (ENHANCE_YOUR_CALM).
std::string GoAwayFrame(uint32_t lastStream) {
    std::string frame;
    AppendFrameHead(frame, 8, GoAway, 0, 0);
    const uint32_t code = EnhanceYourCalm;
    const uint8_t payload[8] = {uint8_t(lastStream >> 24 & 0x7f), uint8_t(lastStream >> 16), uint8_t(lastStream >> 8),
                                uint8_t(lastStream), uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8),
                                uint8_t(code)};
    frame.append(reinterpret_cast<const char*>(payload), 8);
    return frame;
}

void SetNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The peer's text as gRPC writes it; an IPv4 address that came as IPv6 as IPv4.
std::string PeerText(const sockaddr_storage& address) {
    char host[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
        return std::string("ipv4:") + host + ":" + std::to_string(ntohs(a.sin_port));
    }
    const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
    if (IN6_IS_ADDR_V4MAPPED(&a.sin6_addr)) {
        ::inet_ntop(AF_INET, &a.sin6_addr.s6_addr[12], host, sizeof host);
        return std::string("ipv4:") + host + ":" + std::to_string(ntohs(a.sin6_port));
    }
    ::inet_ntop(AF_INET6, &a.sin6_addr, host, sizeof host);
    return std::string("ipv6:[") + host + "]:" + std::to_string(ntohs(a.sin6_port));
}

// A bucket of a rate: Burst at most, Rate more a second.
class TRate {
public:
    TRate(double burst, double rate) : FBurst(burst), FRate(rate), FTokens(burst) {}
    // Whether one more fits now.
    bool Take(TClock::time_point now) {
        if (FAt != TClock::time_point()) FTokens = std::min(FBurst, FTokens + FRate * Seconds(now - FAt));
        FAt = now;
        if (FTokens < 1) return false;
        FTokens -= 1;
        return true;
    }

private:
    const double FBurst, FRate;
    double FTokens;
    TClock::time_point FAt;
};

// The requests of a connection not yet whole, read from the frames the peer sends (and what the
// server sends of them: its ends of streams, its windows): the bytes of each stream's message
// under way, its header block, the streams it opens, its resets and its frames that carry no
// request.
class TRequests {
public:
    explicit TRequests(const TFrontLimits& limits)
        : FLimits(limits) {}

    // Takes one of the address's frames that carry no request, or of its premature resets, from
    // the rates they share (its connections together: a connection made again starts no fresh
    // burst); false beyond the rate.
    std::function<bool(TClock::time_point)> TakeControl, TakeReset;

    // Whether a stream may open now (counted when it answers true).
    std::function<bool()> Admit;

    // Takes bytes the peer sent, up to the end of a frame that refused a message (Refused then
    // names its stream; Used says how many bytes were taken), or up to the last byte of the
    // head of a frame that opens a stream that may not open yet (Holding; the bytes from that
    // byte on are taken again later); answers why the connection must end (empty: it goes on).
    // Delta gains the change of the unfinished bytes.
    std::string Take(const uint8_t* p, size_t n, TClock::time_point now, int64_t& delta, size_t& used) {
        const size_t all = n;
        Holding = false;
        while (n > 0 && Refused == 0) {
            if (FPrefaceHave < PrefaceBytes) {
                const size_t take = std::min(n, size_t(PrefaceBytes - FPrefaceHave));
                if (std::memcmp(p, Preface + FPrefaceHave, take) != 0) return "it sent no HTTP/2 preface";
                FPrefaceHave += int(take);
                p += take;
                n -= take;
                continue;
            }
            if (FHeadHave < 9) {
                const size_t take = std::min(n, size_t(9 - FHeadHave));
                std::memcpy(FHead + FHeadHave, p, take);
                if (FHeadHave + int(take) == 9 && OpensStream()) {
                    // More requests not yet whole than a connection may have end it; a stream
                    // beyond the counts of calls waits.
                    if (!(FHead[4] & EndStream) && int(FStreams.size()) >= FLimits.Streams)
                        return "it opened more than " + std::to_string(FLimits.Streams) + " requests not yet whole";
                }
                if (FHeadHave + int(take) == 9 && OpensStream() && !(Admit && Admit())) {
                    // Its last byte waits: gRPC takes no stream of a head it does not have whole.
                    FHeadHave += int(take) - 1;
                    n -= take - 1;
                    Holding = true;
                    break;
                }
                FHeadHave += int(take);
                p += take;
                n -= take;
                if (FHeadHave == 9)
                    if (std::string why = StartFrame(now, delta); !why.empty()) return why;
                continue;
            }
            size_t take = size_t(std::min<int64_t>(FLeft, int64_t(n)));
            if (FType == Data) {
                if (FPadPending) {
                    FPadPending = false;
                    FPad = *p;
                    take = 1;
                    if (FPad > FLeft - 1) return "a DATA frame's padding passes its length";
                } else if (FLeft > FPad) {
                    take = size_t(std::min<int64_t>(FLeft - FPad, int64_t(n)));
                    if (const auto s = FStreams.find(FId); s != FStreams.end()) {
                        if (const char* refused = TakeData(s->second, p, take, now, delta)) {
                            // Beyond what a request may have: the rest of it passes to no call.
                            Forget(s, delta);
                            FRefusing = FId;
                            RefusedWhy = refused;
                        }
                    }
                }
            }
            FLeft -= int64_t(take);
            p += take;
            n -= take;
            if (FLeft == 0)
                if (std::string why = EndFrame(now, delta); !why.empty()) return why;
        }
        used = all - n;
        return {};
    }

    // The stream whose message was refused by the frame that ended last (0: none); taken once,
    // with why.
    uint32_t Refused = 0;
    const char* RefusedWhy = "";
    // A frame that opens a stream waits for room (its head's last byte not taken).
    bool Holding = false;

    // The connection ends for a rate it passed (told so with a GOAWAY), not for a fault.
    bool Calm = false;

    bool HasPreface() const { return FPrefaceHave == PrefaceBytes; }
    uint32_t LastId() const { return FLastId; }

    // The server ended the stream (its trailers, a reset): gRPC holds nothing more of it.
    void Ended(uint32_t id, int64_t& delta) {
        if (const auto s = FStreams.find(id); s != FStreams.end()) Forget(s, delta);
    }
    // The server sent a frame of the stream: the peer's reset of it is no longer premature.
    void Answered(uint32_t id) { FUnanswered.erase(id); }
    // The server sent a frame of data: the peer may grow its windows again.
    void DataSent() { FUpdates = std::min(FUpdates + 2, MostUpdates); }
    // The server's windows: the peer's to send on the connection (0) or a stream.
    void WindowGrew(uint32_t id, int64_t by, TClock::time_point now) {
        if (id == 0) {
            FWindow += by;
            for (auto& [i, s] : FStreams)
                s.Last = now;
        } else if (const auto s = FStreams.find(id); s != FStreams.end()) {
            s->second.Window += by;
            s->second.Last = now;
        }
    }
    void InitialWindow(int64_t window, TClock::time_point now) {
        for (auto& [i, s] : FStreams) {
            s.Window += window - FInitialWindow;
            s.Last = now;
        }
        FInitialWindow = window;
    }

    // Why the connection must end for a stall at now (empty: it goes on). A stream that has no
    // window to send in does not stall.
    std::string Stalled(TClock::time_point now) const {
        const auto bound = std::chrono::milliseconds(FLimits.StallMs);
        if (FBlockOpen && now - FBlockSince > bound) return "its header block stalled";
        for (const auto& [id, s] : FStreams) {
            if (FWindow <= 0 || s.Window <= 0) continue;
            if (s.Unfinished > 0 && now - s.Last > bound)
                return "stream " + std::to_string(id) + " stalled with " + std::to_string(s.Unfinished) +
                       " bytes of its message";
            if (!s.Begun && !(FBlockOpen && FBlockStream == id) &&
                now - s.Last > std::chrono::milliseconds(FLimits.FirstMessageMs))
                return "stream " + std::to_string(id) + " sent no message within " +
                       std::to_string(FLimits.FirstMessageMs / 1000) + " s of its headers";
        }
        return {};
    }

private:
    struct TStream {
        int64_t Unfinished = 0;   // bytes of its message under way, its prefix included
        int64_t MessageLeft = -1; // of the message under way; -1: its prefix is not whole
        uint8_t Prefix[5] = {};
        int PrefixHave = 0;
        bool Begun = false;       // a byte of a message came
        int64_t Window = 0;       // the peer's to send on it
        TClock::time_point Last;  // of its last bytes, or of the last growth of its window
    };
    using TStreams = std::map<uint32_t, TStream>;

    void Forget(TStreams::iterator s, int64_t& delta) {
        delta -= s->second.Unfinished;
        FStreams.erase(s);
    }

    // The head in FHead opens a stream: HEADERS of a new stream of the peer's.
    bool OpensStream() const {
        return FHead[3] == Headers && (Int32(FHead + 5) & 0x7fffffff) % 2 == 1 && (Int32(FHead + 5) & 0x7fffffff) > FLastId;
    }

    std::string StartFrame(TClock::time_point now, int64_t& delta) {
        FLeft = int64_t(FHead[0]) << 16 | int64_t(FHead[1]) << 8 | FHead[2];
        FType = FHead[3];
        FFlags = FHead[4];
        FId = Int32(FHead + 5) & 0x7fffffff;
        FPad = 0;
        FPadPending = FType == Data && (FFlags & Padded);
        if (FPadPending && FLeft == 0) return "a padded DATA frame is empty";
        bool carriesRequest = FLeft > 0 && (FType == Headers || FType == Data || FType == Continuation);
        if (FType == Headers || FType == Continuation) {
            if (FType == Headers) {
                FBlockBytes = 0;
                FBlockFrames = 0;
                FBlockSince = now;
                FBlockOpen = !(FFlags & EndHeaders);
                FBlockStream = FId;
                const auto s = FStreams.find(FId);
                if (s != FStreams.end()) {
                    if (FFlags & EndStream) Forget(s, delta);
                } else if (FId % 2 == 1 && FId > FLastId) {
                    carriesRequest = true;
                    FLastId = FId;
                    // Its program may give the new stream a window beyond the first one.
                    FUpdates = std::min(FUpdates + 2, MostUpdates);
                    FUnanswered.insert(FId);
                    if (FUnanswered.size() > size_t(4 * FLimits.Streams)) FUnanswered.erase(FUnanswered.begin());
                    if (!(FFlags & EndStream)) {
                        TStream& opened = FStreams[FId];
                        opened.Last = now;
                        opened.Window = FInitialWindow;
                        if (int(FStreams.size()) > FLimits.Streams)
                            return "it opened more than " + std::to_string(FLimits.Streams) +
                                   " requests not yet whole";
                    }
                }
            } else if (FFlags & EndHeaders) {
                FBlockOpen = false;
            }
            FBlockBytes += FLeft;
            if (FBlockBytes > FLimits.HeaderBlockBytes)
                return "a header block passed " + std::to_string(FLimits.HeaderBlockBytes) + " bytes";
            if (++FBlockFrames > FLimits.HeaderBlockFrames)
                return "a header block passed " + std::to_string(FLimits.HeaderBlockFrames) + " frames";
        } else if (FType == RstStream) {
            Ended(FId, delta);
            // A reset of a stream the server has not answered yet leaves gRPC a call made for nothing.
            if (FUnanswered.erase(FId) && TakeReset && !TakeReset(now) && (Calm = true))
                return "it reset more streams the server had not answered than " +
                       std::to_string(int(FLimits.ResetRate)) + " a second";
        } else if (FType == Data) {
            // The frame's whole length counts to the windows, its padding too.
            FWindow -= FLeft;
            if (const auto s = FStreams.find(FId); s != FStreams.end()) s->second.Window -= FLeft;
            carriesRequest = carriesRequest || (FFlags & EndStream);
        }
        // Resets are counted apart (those of streams not yet answered), and a window's growth at
        // its frame's end, by its size.
        // A connection's first GOAWAY is its end, which its program sends as it closes.
        const bool firstGoAway = FType == GoAway && !std::exchange(FGoneAway, true);
        if (!carriesRequest && FType != WindowUpdate && FType != RstStream && !firstGoAway)
            if (std::string why = TakeControlFrame(now); !why.empty()) return why;
        if (FLeft == 0) return EndFrame(now, delta);
        return {};
    }

    std::string TakeControlFrame(TClock::time_point now) {
        if (TakeControl && !TakeControl(now)) {
            Calm = true;
            return "it sent more frames that carry no request than " + std::to_string(int(FLimits.ControlRate)) +
                   " a second";
        }
        return {};
    }

    std::string EndFrame(TClock::time_point now, int64_t& delta) {
        FHeadHave = 0;
        Refused = std::exchange(FRefusing, 0);
        if (FType == Data && (FFlags & EndStream)) Ended(FId, delta);
        // A program's windows grow as it takes the server's answers: two updates (its stream's and
        // its connection's) for each frame of data the server sent; others carry nothing but
        // their frame.
        if (FType == WindowUpdate) {
            if (FUpdates > 0)
                --FUpdates;
            else
                return TakeControlFrame(now);
        }
        return {};
    }

    // Why the message whose bytes these are is refused (a prefix that says more than a request
    // may have, or a message compressed, which the program never sends); null: it is not.
    const char* TakeData(TStream& s, const uint8_t* p, size_t n, TClock::time_point now, int64_t& delta) {
        s.Last = now;
        s.Begun = s.Begun || n > 0;
        while (n > 0) {
            size_t take;
            if (s.MessageLeft < 0) {
                take = std::min(n, size_t(5 - s.PrefixHave));
                std::memcpy(s.Prefix + s.PrefixHave, p, take);
                s.PrefixHave += int(take);
                if (s.PrefixHave == 5) {
                    s.MessageLeft = Int32(s.Prefix + 1);
                    s.PrefixHave = 0;
                    if (s.Prefix[0] != 0) return RefusedCompressed;
                    if (s.MessageLeft > FLimits.MessageBytes) return RefusedTooLarge;
                }
            } else {
                take = size_t(std::min<int64_t>(s.MessageLeft, int64_t(n)));
                s.MessageLeft -= int64_t(take);
            }
            s.Unfinished += int64_t(take);
            delta += int64_t(take);
            if (s.MessageLeft == 0) {
                // Whole: gRPC gives it to the call, which counts what it holds.
                delta -= s.Unfinished;
                s.Unfinished = 0;
                s.MessageLeft = -1;
            }
            p += take;
            n -= take;
        }
        return nullptr;
    }

    const TFrontLimits& FLimits;
    uint32_t FRefusing = 0; // the stream whose message the frame under way refused
    int FPrefaceHave = 0;
    uint8_t FHead[9] = {};
    int FHeadHave = 0;
    uint8_t FType = 0, FFlags = 0;
    uint32_t FId = 0, FLastId = 0;
    int64_t FLeft = 0; // of the frame's payload
    bool FPadPending = false;
    int64_t FPad = 0;
    bool FBlockOpen = false;
    uint32_t FBlockStream = 0;
    int64_t FBlockBytes = 0;
    int FBlockFrames = 0;
    TClock::time_point FBlockSince;
    TStreams FStreams;
    std::set<uint32_t> FUnanswered; // streams opened that the server has sent nothing of
    int FUpdates = 0;               // window updates the server's data and the new streams have earned
    static constexpr int MostUpdates = 4096;
    bool FGoneAway = false;
    int64_t FWindow = DefaultWindow, FInitialWindow = DefaultWindow;
};

// The frames the server sends, read for the ends of streams, the windows it gives and the
// boundaries between its frames and header blocks.
class TAnswers {
public:
    // Between two frames and outside a header block: where a frame of the front's own may go.
    bool AtBoundary() const { return FSkip == 0 && FHeadHave == 0 && !FInBlock; }
    // The bytes up to the next boundary, or to the next frame's length.
    size_t ToBoundary() const { return FSkip > 0 ? size_t(FSkip) : size_t(9 - FHeadHave); }

    struct TSeen {
        virtual void Ended(uint32_t id) = 0;
        virtual void Answered(uint32_t id) = 0;
        virtual void DataSent() = 0;
        virtual void RefusedStream(uint32_t id) = 0; // made no call of it
        virtual void WindowGrew(uint32_t id, int64_t by) = 0;
        virtual void InitialWindow(int64_t window) = 0;
    };

    void Take(const uint8_t* p, size_t n, TSeen& seen) {
        while (n > 0) {
            if (FSkip > 0) {
                const size_t take = size_t(std::min<int64_t>(FSkip, int64_t(n)));
                // The payload of a frame that tells windows or an end: its first bytes are kept.
                const size_t keep = std::min(take, sizeof FPayload - std::min(sizeof FPayload, FPayloadHave));
                std::memcpy(FPayload + FPayloadHave, p, keep);
                FPayloadHave += keep;
                FSkip -= int64_t(take);
                p += take;
                n -= take;
                if (FSkip == 0) EndFrame(seen);
                continue;
            }
            const size_t take = std::min(n, size_t(9 - FHeadHave));
            std::memcpy(FHead + FHeadHave, p, take);
            FHeadHave += int(take);
            p += take;
            n -= take;
            if (FHeadHave < 9) continue;
            FHeadHave = 0;
            FPayloadHave = 0;
            FSkip = int64_t(FHead[0]) << 16 | int64_t(FHead[1]) << 8 | FHead[2];
            const uint8_t type = FHead[3], flags = FHead[4];
            const uint32_t id = Int32(FHead + 5) & 0x7fffffff;
            if (type == Headers || type == PushPromise) FInBlock = !(flags & EndHeaders);
            if (type == Continuation && (flags & EndHeaders)) FInBlock = false;
            if (id != 0 && (type == Headers || type == Data || type == RstStream)) seen.Answered(id);
            if (type == Data) seen.DataSent();
            if ((type == Headers && (flags & EndStream)) || (type == Data && (flags & EndStream))) seen.Ended(id);
            if (FSkip == 0) EndFrame(seen);
        }
    }

private:
    void EndFrame(TAnswers::TSeen& seen) {
        const uint8_t type = FHead[3], flags = FHead[4];
        const uint32_t id = Int32(FHead + 5) & 0x7fffffff;
        if (type == RstStream) {
            seen.Ended(id);
            if (FPayloadHave >= 4 && Int32(FPayload) == RefusedStreamCode) seen.RefusedStream(id);
        } else if (type == WindowUpdate && FPayloadHave >= 4) {
            seen.WindowGrew(id, Int32(FPayload) & 0x7fffffff);
        } else if (type == Settings && !(flags & 1)) {
            for (size_t at = 0; at + 6 <= FPayloadHave; at += 6)
                if ((FPayload[at] << 8 | FPayload[at + 1]) == InitialWindowSetting) seen.InitialWindow(Int32(FPayload + at + 2));
        }
    }

    uint8_t FHead[9] = {};
    int FHeadHave = 0;
    int64_t FSkip = 0;
    bool FInBlock = false;
    uint8_t FPayload[64] = {};
    size_t FPayloadHave = 0;
};

struct TLoop;

// A buffer of one way: bytes read and not yet written; of the peer's way, those up to Parsed have
// been read as frames and may pass.
struct TBuffer {
    std::unique_ptr<uint8_t[]> Bytes;
    size_t Begin = 0, End = 0, Parsed = 0;
    size_t Room() const { return Bytes ? size_t(TFrontLimits::BufferBytes) - End : 0; }
    bool Empty() const { return Begin == End; }
    void Took(size_t n) {
        Begin += n;
        if (Begin == End) Begin = End = Parsed = 0;
    }
    void Compact() {
        if (Begin == 0 || Room() > size_t(TFrontLimits::BufferBytes) / 2) return;
        std::memmove(Bytes.get(), Bytes.get() + Begin, End - Begin);
        End -= Begin;
        Parsed -= Begin;
        Begin = 0;
    }
};

struct TConnection;

// What an epoll event names: a connection's socket of the peer or its end of the pair.
struct TEnd {
    TConnection* Connection;
    bool IsPeer;
};

struct TConnection : TAnswers::TSeen {
    TConnection(const TFrontLimits& limits, TLoop* loop) : Loop(loop), Requests(limits) {}
    TLoop* Loop;
    int Peer = -1, Pair = -1;
    SSL* Ssl = nullptr;
    bool Handshaking = false;
    std::string Text;  // the peer, as gRPC writes it
    QString Group;     // its address, as the counts keep it
    TClock::time_point Due = TClock::time_point::max(); // of its preface (or of its flush once gRPC closed)
    TClock::time_point Active;                           // bytes last moved either way
    uint8_t PrefaceBytesRead[PrefaceBytes] = {};
    int PrefaceRead = 0;
    TBuffer Up, Down;
    bool Opened = false;      // its preface came and gRPC has its pair's end
    bool PeerEnded = false;   // the peer's socket failed, or it closed and nothing is left to send it
    bool PeerClosed = false;  // the peer sent its end: it sends no more, what it sent still passes
    bool PairEnded = false;
    bool PairShut = false;    // gRPC was told the peer sends no more
    bool PeerWatched = false, PairWatched = false;
    TEnd PeerEnd{this, true}, PairEnd{this, false};
    TRequests Requests;
    TAnswers Answers;
    std::shared_ptr<TConnectionStreams> Streams; // from its pair on
    std::vector<std::pair<uint32_t, const char*>> Refusals; // refusals the peer is yet to be sent
    std::string Ending; // why it ends once its GOAWAY went (empty: it does not)
    bool GoAwayQueued = false;
    int64_t Held = 0; // unfinished bytes counted (under the front's lock)
    std::atomic<bool> Doomed{false};
    std::atomic<bool> GivesWay{false}; // a new connection takes its place
    bool Dead = false;
    TClock::time_point Now; // of the pump under way

    // What the server sends, as the pump reads it.
    int64_t Delta = 0;
    void Ended(uint32_t id) override { Requests.Ended(id, Delta); }
    void Answered(uint32_t id) override { Requests.Answered(id); }
    void DataSent() override { Requests.DataSent(); }
    void RefusedStream(uint32_t) override {
        if (Streams) Streams->ServerRefused();
    }
    void WindowGrew(uint32_t id, int64_t by) override { Requests.WindowGrew(id, by, Now); }
    void InitialWindow(int64_t window) override { Requests.InitialWindow(window, Now); }
};

struct TLoop {
    int Epoll = -1;
    int Wake = -1;
    TClock::time_point AcceptsAgain; // out of descriptors: its listeners rest until then
    std::thread Thread;
    std::vector<std::unique_ptr<TConnection>> Connections;
};

} // namespace

struct TConnectionFront::TImpl {
    TFrontLimits Limits;
    std::function<void(int)> Handover;
    std::shared_ptr<TStreamCounts> StreamCounts;
    SSL_CTX* Tls = nullptr;
    std::vector<int> Listeners;
    int Port = 0;
    std::vector<std::unique_ptr<TLoop>> Loops;
    std::atomic<bool> Stopping{false};

    // The counts shared by the loops.
    mutable std::mutex Lock;
    struct TAddress {
        int Connections = 0;
        int64_t Bytes = 0;
    };
    std::map<QString, TAddress> Addresses;
    // The rates of each address's frames that carry no request and premature resets, kept a
    // while after its last connection went.
    struct TRates {
        TRate Control, Resets;
        TClock::time_point Used;
    };
    std::map<QString, TRates> Rates;
    bool TakeRate(const QString& group, bool reset, TClock::time_point now);
    int Connections = 0;
    int Yielding = 0; // connections that give way to new ones and have not ended yet
    int64_t Bytes = 0;
    std::set<TConnection*> All;

    // The log's lines of ended and refused peers: a few a second, the rest counted.
    std::mutex LogLock;
    TRate LogLines{50, 5};
    int LeftOut = 0;

    explicit TImpl(const TFrontLimits& limits, std::function<void(int)> handover, std::shared_ptr<TStreamCounts> counts)
        : Limits(limits), Handover(std::move(handover)), StreamCounts(std::move(counts)) {}

    void Run(TLoop& loop);
    void Accept(TLoop& loop, int listener);
    TConnection* GiveWay(const QString& group, bool ofItsAddress); // under Lock
    void Pump(TConnection& c);
    void Watch(TConnection& c);
    void End(TConnection& c, const std::string& why);
    bool OpenPair(TConnection& c);
    bool ReadPeer(TConnection& c, uint8_t* to, size_t room, size_t& got);
    bool WritePeer(TConnection& c, size_t& wrote);
    void Count(TConnection& c, int64_t delta);
    void Scan(TLoop& loop, TClock::time_point now);
    void Said(const QString& line);
};

namespace {

int Alpn(SSL*, const unsigned char** out, unsigned char* outLength, const unsigned char* in, unsigned int inLength,
         void*) {
    static const unsigned char h2[] = {2, 'h', '2'};
    unsigned char* selected = nullptr;
    if (SSL_select_next_proto(&selected, outLength, h2, sizeof h2, in, inLength) != OPENSSL_NPN_NEGOTIATED)
        return SSL_TLSEXT_ERR_ALERT_FATAL;
    *out = selected;
    return SSL_TLSEXT_ERR_OK;
}

QString SslError() {
    const unsigned long e = ERR_get_error();
    char text[256] = {};
    ERR_error_string_n(e, text, sizeof text);
    ERR_clear_error();
    return QString::fromLatin1(text);
}

} // namespace

TFrontLimits TFrontLimits::Of(int64_t MessageBytes, int Streams, int64_t Descriptors, int64_t DescriptorsOfCalls) {
    TFrontLimits l;
    l.MessageBytes = MessageBytes;
    // A program's connection sends one large statement at a time; two for room. A shop's programs
    // behind one address rarely send one together; four for room. The server takes six.
    l.ConnectionBytes = 2 * MessageBytes;
    l.AddressBytes = 4 * MessageBytes;
    l.ServerBytes = 6 * MessageBytes;
    l.Streams = Streams;
    // Three descriptors a connection, from what the calls leave beside 64 of the server's own.
    constexpr int Most = 1024, Fewest = 64;
    const int64_t spare = Descriptors < 0 ? int64_t(3) * Most : (Descriptors - DescriptorsOfCalls - 64);
    l.Connections = int(std::clamp<int64_t>(spare / 3, Fewest, Most));
    l.AddressConnections = l.Connections / 4;
    return l;
}

TConnectionFront::TConnectionFront(const TFrontLimits& Limits, std::function<void(int)> Handover,
                                   std::shared_ptr<TStreamCounts> Streams)
    : F(std::make_unique<TImpl>(Limits, std::move(Handover), std::move(Streams))) {}

TConnectionFront::~TConnectionFront() {
    Stop();
    for (const int fd : F->Listeners)
        ::close(fd);
    if (F->Tls) SSL_CTX_free(F->Tls);
}

void TConnectionFront::UseTls(const QByteArray& CertPem, const QByteArray& KeyPem) {
    SSL_CTX* tls = SSL_CTX_new(TLS_server_method());
    const auto fail = [&](const QString& what) {
        const QString cause = SslError();
        SSL_CTX_free(tls);
        throw Exception(QStringLiteral("zezer-bookd: %1: %2").arg(what, cause));
    };
    if (!tls) fail(QStringLiteral("cannot make a TLS context"));
    SSL_CTX_set_min_proto_version(tls, TLS1_2_VERSION);
    // TLS 1.2 offers only suites of forward secrecy and authenticated encryption, as 1.3 does.
    if (SSL_CTX_set_cipher_list(tls, "ECDHE+AESGCM:ECDHE+CHACHA20") != 1) fail(QStringLiteral("cannot set its suites"));
    SSL_CTX_set_options(tls, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    SSL_CTX_set_mode(tls, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_alpn_select_cb(tls, Alpn, nullptr);
    BIO* certs = BIO_new_mem_buf(CertPem.constData(), int(CertPem.size()));
    X509* cert = PEM_read_bio_X509(certs, nullptr, nullptr, nullptr);
    bool ok = cert && SSL_CTX_use_certificate(tls, cert) == 1;
    X509_free(cert);
    while (ok) {
        X509* chained = PEM_read_bio_X509(certs, nullptr, nullptr, nullptr);
        if (!chained) break;
        if (SSL_CTX_add0_chain_cert(tls, chained) != 1) {
            X509_free(chained);
            ok = false;
        }
    }
    ERR_clear_error(); // the end of the chain's certificates
    BIO_free(certs);
    if (!ok) fail(QStringLiteral("the certificate cannot be used"));
    BIO* keys = BIO_new_mem_buf(KeyPem.constData(), int(KeyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keys, nullptr, nullptr, nullptr);
    BIO_free(keys);
    ok = key && SSL_CTX_use_PrivateKey(tls, key) == 1 && SSL_CTX_check_private_key(tls) == 1;
    EVP_PKEY_free(key);
    if (!ok) fail(QStringLiteral("the key is not the certificate's"));
    F->Tls = tls;
}

void TConnectionFront::Listen(const QString& Address, int Port) {
    const QString named = Address + QLatin1Char(':') + QString::number(Port);
    QByteArray host = Address.toUtf8();
    if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int e = ::getaddrinfo(host.isEmpty() ? nullptr : host.constData(), std::to_string(Port).c_str(),
                                    &hints, &found);
        e != 0)
        throw Exception(QStringLiteral("zezer-bookd: cannot listen on %1: %2")
                            .arg(named, QString::fromLocal8Bit(::gai_strerror(e))));
    int port = Port;
    int error = 0;
    // "::" alone takes IPv4 peers too (as mapped addresses); beside an IPv4 address of its own
    // an IPv6 socket takes IPv6 alone.
    bool withIpv4 = false;
    for (const addrinfo* a = found; a; a = a->ai_next)
        withIpv4 = withIpv4 || a->ai_family == AF_INET;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (a->ai_family == AF_INET6 && withIpv4) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        sockaddr_storage at = {};
        std::memcpy(&at, a->ai_addr, a->ai_addrlen);
        if (a->ai_family == AF_INET6)
            reinterpret_cast<sockaddr_in6&>(at).sin6_port = htons(uint16_t(port));
        else
            reinterpret_cast<sockaddr_in&>(at).sin_port = htons(uint16_t(port));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&at), a->ai_addrlen) != 0 || ::listen(fd, 512) != 0) {
            error = errno;
            ::close(fd);
            if (error == EADDRINUSE) break;
            continue;
        }
        socklen_t length = sizeof at;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
        port = ntohs(at.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(at).sin6_port
                                              : reinterpret_cast<sockaddr_in&>(at).sin_port);
        F->Listeners.push_back(fd);
    }
    ::freeaddrinfo(found);
    if (error == EADDRINUSE || F->Listeners.empty()) {
        for (const int fd : F->Listeners)
            ::close(fd);
        F->Listeners.clear();
        if (error == EADDRINUSE)
            throw Exception(QStringLiteral("zezer-bookd: cannot listen on %1: the port is in use (by another "
                                           "zezer-bookd or another program)")
                                .arg(named));
        throw Exception(QStringLiteral("zezer-bookd: cannot listen on %1: %2")
                            .arg(named, QString::fromLocal8Bit(std::strerror(error))));
    }
    F->Port = port;
}

int TConnectionFront::Port() const {
    return F->Port;
}

void TConnectionFront::Start() {
    Q_ASSERT(F->Loops.empty() && !F->Listeners.empty());
    F->Stopping = false;
    const int loops = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    for (int i = 0; i < loops; ++i) {
        auto loop = std::make_unique<TLoop>();
        loop->Epoll = ::epoll_create1(EPOLL_CLOEXEC);
        loop->Wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event wake = {};
        wake.events = EPOLLIN;
        wake.data.ptr = nullptr;
        ::epoll_ctl(loop->Epoll, EPOLL_CTL_ADD, loop->Wake, &wake);
        for (const int fd : F->Listeners) {
            epoll_event listen = {};
            listen.events = EPOLLIN | EPOLLEXCLUSIVE;
            listen.data.u64 = uint64_t(fd) << 1 | 1; // odd: a listener (an end's address is even)
            ::epoll_ctl(loop->Epoll, EPOLL_CTL_ADD, fd, &listen);
        }
        F->Loops.push_back(std::move(loop));
    }
    for (auto& loop : F->Loops)
        loop->Thread = std::thread([this, l = loop.get()] { F->Run(*l); });
}

void TConnectionFront::Stop() {
    if (F->Loops.empty()) return;
    F->Stopping = true;
    // No call that ends wakes a loop that is gone.
    F->StreamCounts->DetachWakes();
    for (auto& loop : F->Loops) {
        const uint64_t one = 1;
        (void)!::write(loop->Wake, &one, sizeof one);
    }
    for (auto& loop : F->Loops) {
        loop->Thread.join();
        for (auto& c : loop->Connections)
            if (!c->Dead) F->End(*c, {});
        loop->Connections.clear();
        ::close(loop->Epoll);
        ::close(loop->Wake);
    }
    F->Loops.clear();
    for (const int fd : F->Listeners)
        ::close(fd);
    F->Listeners.clear();
}

int64_t TConnectionFront::UnfinishedBytes() const {
    std::lock_guard lock(F->Lock);
    return F->Bytes;
}

int TConnectionFront::ConnectionCount() const {
    std::lock_guard lock(F->Lock);
    return F->Connections;
}

void TConnectionFront::TImpl::Run(TLoop& loop) {
    constexpr int Events = 64;
    epoll_event events[Events];
    auto scanned = TClock::now();
    while (!Stopping) {
        const int n = ::epoll_wait(loop.Epoll, events, Events, 250);
        bool woken = false;
        for (int i = 0; i < n && !Stopping; ++i) {
            const epoll_event& e = events[i];
            if (e.data.ptr == nullptr) {
                uint64_t count;
                (void)!::read(loop.Wake, &count, sizeof count);
                woken = true;
                continue;
            }
            if (e.data.u64 & 1) {
                Accept(loop, int(e.data.u64 >> 1));
                continue;
            }
            const TEnd& end = *static_cast<const TEnd*>(e.data.ptr);
            TConnection& c = *end.Connection;
            if (c.Dead) continue;
            // A peer that hung up sends and takes nothing more; gRPC's end hung up: what it
            // wrote still goes to the peer.
            if (e.events & (EPOLLHUP | EPOLLERR) && !(e.events & EPOLLIN)) {
                if (end.IsPeer) {
                    End(c, {});
                    continue;
                }
                c.PairEnded = true;
            }
            Pump(c);
        }
        const auto now = TClock::now();
        if (woken || now - scanned >= std::chrono::milliseconds(250)) {
            Scan(loop, now);
            scanned = now;
        }
        // Out of descriptors, the listeners rest a moment; then they take connections again.
        if (loop.AcceptsAgain != TClock::time_point() && now >= loop.AcceptsAgain) {
            loop.AcceptsAgain = {};
            for (const int fd : Listeners) {
                epoll_event listen = {};
                listen.events = EPOLLIN | EPOLLEXCLUSIVE;
                listen.data.u64 = uint64_t(fd) << 1 | 1;
                ::epoll_ctl(loop.Epoll, EPOLL_CTL_ADD, fd, &listen);
            }
        }
        // The ended go once no event of this round can name them.
        std::erase_if(loop.Connections, [](const auto& c) { return c->Dead; });
    }
}

void TConnectionFront::TImpl::Scan(TLoop& loop, TClock::time_point now) {
    for (auto& c : loop.Connections) {
        if (c->Dead) continue;
        if (c->Doomed) {
            End(*c, "the server's bound of bytes of requests not yet whole was reached and it held the most");
            continue;
        }
        if (c->GivesWay) {
            End(*c, "it gave way to a new connection: it carried no session");
            continue;
        }
        if (c->Streams && c->Streams->GivesWay()) {
            End(*c, "it gave way to a peer of an address that held fewer streams: it carried no session, and its "
                    "address held the most streams of peers without one");
            continue;
        }
        if (now > c->Due) {
            End(*c, !c->Ending.empty() ? c->Ending
                    : c->PairEnded || c->PeerClosed
                        ? std::string()
                        : "its TLS handshake or its HTTP/2 preface did not come in time");
            continue;
        }
        if (std::string why = c->Requests.Stalled(now); !why.empty()) {
            End(*c, why);
            continue;
        }
        // A stream held back for room tries again.
        if (c->Requests.Holding) Pump(*c);
    }
}

void TConnectionFront::TImpl::Accept(TLoop& loop, int listener) {
    for (int i = 0; i < 16; ++i) {
        sockaddr_storage address = {};
        socklen_t length = sizeof address;
        const int fd =
            ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: the listeners rest a moment, the connections go on.
            if ((errno == EMFILE || errno == ENFILE) && loop.AcceptsAgain == TClock::time_point()) {
                for (const int l : Listeners)
                    ::epoll_ctl(loop.Epoll, EPOLL_CTL_DEL, l, nullptr);
                loop.AcceptsAgain = TClock::now() + std::chrono::milliseconds(100);
            }
            return;
        }
        auto c = std::make_unique<TConnection>(Limits, &loop);
        c->Peer = fd;
        c->Text = PeerText(address);
        c->Group = AddressGroup(QString::fromStdString(c->Text));
        c->Active = TClock::now();
        {
            std::lock_guard lock(Lock);
            TAddress& a = Addresses[c->Group];
            const bool addressFull = a.Connections >= Limits.AddressConnections;
            const bool serverFull = Connections - Yielding >= Limits.Connections;
            if (addressFull || serverFull) {
                // One that carries no session and no call gives way: of its own address when that
                // is full, else of the address that holds the most, the idlest; else a stranger's
                // of an address that holds more connections than this one's.
                TConnection* way = GiveWay(c->Group, addressFull);
                if (!way) {
                    if (a.Connections == 0) Addresses.erase(c->Group);
                    ::close(fd);
                    continue;
                }
                way->GivesWay = true;
                ++Yielding;
                const uint64_t one = 1;
                (void)!::write(way->Loop->Wake, &one, sizeof one);
            }
            ++a.Connections;
            ++Connections;
            All.insert(c.get());
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        c->Due = TClock::now() + std::chrono::milliseconds(Limits.PrefaceMs);
        if (Tls) {
            c->Ssl = SSL_new(Tls);
            SSL_set_fd(c->Ssl, fd);
            SSL_set_accept_state(c->Ssl);
            c->Handshaking = true;
        }
        TConnection& connection = *c;
        loop.Connections.push_back(std::move(c));
        Pump(connection);
    }
}

TConnection* TConnectionFront::TImpl::GiveWay(const QString& group, bool ofItsAddress) {
    // First one with no session and no call: of the address that holds the most, the idlest.
    TConnection* way = nullptr;
    int wayAddress = 0;
    for (TConnection* d : All) {
        if (d->GivesWay || d->Doomed || (ofItsAddress && d->Group != group)) continue;
        if (d->Streams && !d->Streams->IsIdle()) continue;
        const int address = Addresses[d->Group].Connections;
        if (!way || address > wayAddress || (address == wayAddress && d->Active < way->Active)) {
            way = d;
            wayAddress = address;
        }
    }
    if (way || ofItsAddress) return way;
    // Else a stranger's (no session) with calls under way, of the address that holds the most
    // connections, more than the new one's would: peers of few addresses keep no other out.
    const auto at = Addresses.find(group);
    wayAddress = (at == Addresses.end() ? 0 : at->second.Connections) + 1;
    for (TConnection* d : All) {
        if (d->GivesWay || d->Doomed || !d->Streams || d->Streams->HasSession()) continue;
        const int address = Addresses[d->Group].Connections;
        if (address > wayAddress || (way && address == wayAddress && d->Active < way->Active)) {
            way = d;
            wayAddress = address;
        }
    }
    return way;
}

bool TConnectionFront::TImpl::OpenPair(TConnection& c) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    SetNonBlocking(pair[0]);
    SetNonBlocking(pair[1]);
    // gRPC's end has the room of a network socket for its answers: it writes a block of rows
    // without waiting for the front to take its parts. The front's end writes no more than
    // its buffer at a time, and keeps the system's room.
    const int bytes = int(TFrontLimits::PairBytes);
    ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    c.Pair = pair[0];
    c.Opened = true;
    c.Streams = std::make_shared<TConnectionStreams>(StreamCounts, c.Group, c.Loop->Wake);
    c.Requests.Admit = [streams = c.Streams.get()] { return streams->TryOpen(); };
    c.Requests.TakeControl = [this, group = c.Group](TClock::time_point now) { return TakeRate(group, false, now); };
    c.Requests.TakeReset = [this, group = c.Group](TClock::time_point now) { return TakeRate(group, true, now); };
    HandOverConnection(pair[1], c.Text, c.Streams);
    c.Up.Bytes = std::make_unique<uint8_t[]>(size_t(TFrontLimits::BufferBytes));
    c.Down.Bytes = std::make_unique<uint8_t[]>(size_t(TFrontLimits::BufferBytes));
    std::memcpy(c.Up.Bytes.get(), c.PrefaceBytesRead, PrefaceBytes);
    c.Up.End = c.Up.Parsed = PrefaceBytes;
    c.Due = TClock::time_point::max();
    Handover(pair[1]);
    return true;
}

bool TConnectionFront::TImpl::ReadPeer(TConnection& c, uint8_t* to, size_t room, size_t& got) {
    got = 0;
    if (c.Ssl) {
        const int n = SSL_read(c.Ssl, to, int(room));
        if (n > 0) {
            got = size_t(n);
            return true;
        }
        const int e = SSL_get_error(c.Ssl, n);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return true;
        ERR_clear_error();
        if (e == SSL_ERROR_ZERO_RETURN) {
            c.PeerClosed = true;
            return true;
        }
        c.PeerEnded = true;
        return false;
    }
    const ssize_t n = ::recv(c.Peer, to, room, 0);
    if (n > 0) {
        got = size_t(n);
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    if (n == 0) {
        c.PeerClosed = true;
        return true;
    }
    c.PeerEnded = true;
    return false;
}

bool TConnectionFront::TImpl::WritePeer(TConnection& c, size_t& wrote) {
    wrote = 0;
    const uint8_t* from = c.Down.Bytes.get() + c.Down.Begin;
    const size_t size = c.Down.End - c.Down.Begin;
    if (c.Ssl) {
        const int n = SSL_write(c.Ssl, from, int(size));
        if (n > 0) {
            wrote = size_t(n);
            return true;
        }
        const int e = SSL_get_error(c.Ssl, n);
        if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) return true;
        ERR_clear_error();
        return false;
    }
    const ssize_t n = ::send(c.Peer, from, size, MSG_NOSIGNAL);
    if (n > 0) {
        wrote = size_t(n);
        return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

void TConnectionFront::TImpl::Pump(TConnection& c) {
    std::string why;
    const auto now = TClock::now();
    c.Now = now;
    c.Delta = 0;
    for (bool moved = true; moved && why.empty();) {
        moved = false;
        if (c.Handshaking) {
            const int r = SSL_do_handshake(c.Ssl);
            if (r == 1) {
                c.Handshaking = false;
                moved = true;
            } else {
                const int e = SSL_get_error(c.Ssl, r);
                if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
                    ERR_clear_error();
                    why = "its TLS handshake failed";
                }
                break;
            }
        }
        // The peer's preface alone, until it is whole.
        if (!c.Opened) {
            if (c.PeerEnded || c.PeerClosed) break;
            size_t got = 0;
            if (!ReadPeer(c, c.PrefaceBytesRead + c.PrefaceRead, size_t(PrefaceBytes - c.PrefaceRead), got)) break;
            if (got == 0) break;
            moved = true;
            size_t used = 0;
            why = c.Requests.Take(c.PrefaceBytesRead + c.PrefaceRead, got, now, c.Delta, used);
            if (!why.empty()) break;
            c.PrefaceRead += int(got);
            if (c.Requests.HasPreface() && !OpenPair(c)) why = "no socket pair could be made for it";
            continue;
        }
        // The peer's frames: read while no stream waits for room and it has not ended.
        if (!c.PeerClosed && !c.PeerEnded && !c.Requests.Holding && c.Ending.empty()) {
            // Room is kept for the cancels the front puts between the frames it read.
            constexpr size_t Kept = 64 * CancelBytes;
            const size_t room = c.Up.Room() > Kept ? c.Up.Room() - Kept : 0;
            if (room > 0) {
                size_t got = 0;
                if (!ReadPeer(c, c.Up.Bytes.get() + c.Up.End, room, got)) break; // failed: End below
                if (got > 0) {
                    c.Up.End += got;
                    c.Active = now;
                    moved = true;
                }
                if (c.PeerClosed) {
                    // It sends no more: what it sent passes, and what gRPC answers, for a while.
                    c.Due = std::min(c.Due, now + std::chrono::milliseconds(Limits.StallMs));
                    moved = true;
                }
            }
        }
        // The frames read; what passes is what they let pass.
        while (c.Up.Parsed < c.Up.End && why.empty() && c.Ending.empty()) {
            size_t used = 0;
            uint8_t* at = c.Up.Bytes.get() + c.Up.Parsed;
            const size_t size = c.Up.End - c.Up.Parsed;
            const bool held = c.Requests.Holding;
            why = c.Requests.Take(at, size, now, c.Delta, used);
            c.Up.Parsed += used;
            if (!why.empty()) break;
            if (held && !c.Requests.Holding) moved = true;
            if (const uint32_t refused = std::exchange(c.Requests.Refused, 0)) {
                if (CancelBytes > c.Up.Room()) {
                    why = "it sent too many messages beyond what a request may have at once";
                    break;
                }
                if (int(c.Refusals.size()) >= Limits.Streams) {
                    why = "it took none of the refusals of its last " + std::to_string(Limits.Streams) + " requests";
                    break;
                }
                std::memmove(at + used + CancelBytes, at + used, size - used);
                std::memcpy(at + used, Cancel(refused).data(), CancelBytes);
                c.Up.Parsed += CancelBytes;
                c.Up.End += CancelBytes;
                c.Refusals.emplace_back(refused, c.Requests.RefusedWhy);
                Said(QStringLiteral("a request from %1 was refused: %2")
                         .arg(PeerAddress(QString::fromStdString(c.Text)), QLatin1String(c.Requests.RefusedWhy)));
                moved = true;
                continue;
            }
            if (c.Requests.Holding || used == 0) break;
        }
        if (!why.empty()) {
            if (!c.Requests.Calm) break;
            // Beyond a rate: the peer is told so (GOAWAY) and nothing more of it passes.
            c.Ending = std::exchange(why, {});
            c.Due = std::min(c.Due, now + std::chrono::milliseconds(2000));
            moved = true;
        }
        if (c.Up.Parsed > c.Up.Begin && !c.PairEnded && c.Ending.empty()) {
            const ssize_t n = ::send(c.Pair, c.Up.Bytes.get() + c.Up.Begin, c.Up.Parsed - c.Up.Begin, MSG_NOSIGNAL);
            if (n > 0) {
                c.Up.Took(size_t(n));
                c.Up.Compact();
                moved = true;
            } else if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))) {
                c.PairEnded = true;
            }
        }
        // Once all it sent has passed, gRPC learns that the peer sends no more.
        if (c.PeerClosed && c.Up.Empty() && !c.PairShut && !c.PairEnded) {
            ::shutdown(c.Pair, SHUT_WR);
            c.PairShut = true;
        }
        // The front's own frames go to the peer between two of gRPC's, outside its header blocks.
        size_t downRoom = c.Down.Room();
        const bool goAway = !c.Ending.empty() && !c.GoAwayQueued;
        if (!c.Refusals.empty() || goAway) {
            if (c.Answers.AtBoundary()) {
                std::string frames;
                for (const auto& [id, refused] : c.Refusals)
                    frames += Refusal(id, refused, Limits.MessageBytes);
                if (goAway) frames += GoAwayFrame(c.Requests.LastId());
                if (frames.size() <= c.Down.Room()) {
                    std::memcpy(c.Down.Bytes.get() + c.Down.End, frames.data(), frames.size());
                    c.Down.End += frames.size();
                    c.Refusals.clear();
                    c.GoAwayQueued = c.GoAwayQueued || goAway;
                    moved = true;
                }
                downRoom = c.Refusals.empty() ? c.Down.Room() : 0;
            } else {
                downRoom = std::min(downRoom, c.Answers.ToBoundary());
            }
        }
        // Nothing of gRPC's follows a GOAWAY.
        if (c.GoAwayQueued) downRoom = 0;
        if (!c.PairEnded && downRoom > 0) {
            const ssize_t n = ::recv(c.Pair, c.Down.Bytes.get() + c.Down.End, downRoom, 0);
            if (n > 0) {
                c.Answers.Take(c.Down.Bytes.get() + c.Down.End, size_t(n), c);
                c.Down.End += size_t(n);
                moved = true;
            } else if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))) {
                c.PairEnded = true;
            }
        }
        if (!c.Down.Empty()) {
            size_t wrote = 0;
            if (!WritePeer(c, wrote)) {
                c.PeerEnded = true;
                break;
            }
            if (wrote > 0) {
                c.Down.Took(wrote);
                c.Down.Compact();
                c.Active = now;
                c.Streams->Took();
                moved = true;
            }
        }
    }
    if (c.Delta != 0) Count(c, c.Delta);
    if (c.Dead) return;
    if (!why.empty()) {
        if (!c.Opened && !c.Ssl) {
            // A peer that sent no preface is answered as HTTP/2 answers one: the server's settings
            // and its end (PROTOCOL_ERROR); a program that spoke TLS to it learns so from them.
            std::string bye;
            AppendFrameHead(bye, 0, Settings, 0, 0);
            AppendFrameHead(bye, 8, GoAway, 0, 0);
            bye.append("\0\0\0\0\0\0\0\x01", 8);
            (void)!::send(c.Peer, bye.data(), bye.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        End(c, why);
        return;
    }
    if (c.GoAwayQueued && c.Pair >= 0) {
        // gRPC's transport ends with its end of the pair, and with it the connection's calls.
        ::close(c.Pair);
        c.Pair = -1;
        c.PairEnded = true;
    }
    // Either side gone: the other learns it by its socket's end, once what it was sent went.
    if (c.PeerEnded || (c.PeerClosed && !c.Opened) || (c.PairEnded && c.Down.Empty())) {
        End(c, c.Ending);
        return;
    }
    if (c.PairEnded && c.Pair >= 0) {
        // gRPC ended the connection: what it wrote goes to the peer, within the stall bound.
        ::close(c.Pair);
        c.Pair = -1;
        c.Due = std::min(c.Due, now + std::chrono::milliseconds(Limits.StallMs));
    }
    Watch(c);
}

// Each socket is watched once for both ways, by their edges: every event pumps all four ways
// until none moves, so a buffer that a write emptied is filled again in the same pump.
void TConnectionFront::TImpl::Watch(TConnection& c) {
    const auto watch = [&](int fd, bool& watched, TEnd& end) {
        if (fd < 0 || watched) return;
        epoll_event e = {};
        e.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
        e.data.ptr = &end;
        ::epoll_ctl(c.Loop->Epoll, EPOLL_CTL_ADD, fd, &e);
        watched = true;
    };
    watch(c.Peer, c.PeerWatched, c.PeerEnd);
    watch(c.Pair, c.PairWatched, c.PairEnd);
}

void TConnectionFront::TImpl::Count(TConnection& c, int64_t delta) {
    std::string why;
    {
        std::lock_guard lock(Lock);
        TAddress& a = Addresses[c.Group];
        c.Held += delta;
        a.Bytes += delta;
        Bytes += delta;
        if (delta <= 0) return;
        if (c.Held > Limits.ConnectionBytes) {
            why = "its requests not yet whole passed " + std::to_string(Limits.ConnectionBytes) + " bytes";
        } else if (a.Bytes > Limits.AddressBytes) {
            why = "the requests not yet whole of its address passed " + std::to_string(Limits.AddressBytes) +
                  " bytes";
        } else if (Bytes > Limits.ServerBytes) {
            // Beyond the server's bound, the connections holding the most end until it holds.
            int64_t left = Bytes;
            for (const TConnection* d : All)
                if (d->Doomed) left -= d->Held;
            while (left > Limits.ServerBytes) {
                TConnection* most = nullptr;
                for (TConnection* d : All)
                    if (!d->Doomed && (!most || d->Held > most->Held)) most = d;
                if (!most || most->Held <= 0) break;
                left -= most->Held;
                most->Doomed = true;
                const uint64_t one = 1;
                (void)!::write(most->Loop->Wake, &one, sizeof one);
            }
        }
    }
    if (!why.empty()) End(c, why);
}

void TConnectionFront::TImpl::End(TConnection& c, const std::string& why) {
    if (c.Dead) return;
    c.Dead = true;
    if (!why.empty())
        Said(QStringLiteral("a connection from %1 was ended: %2")
                 .arg(PeerAddress(QString::fromStdString(c.Text)), QString::fromStdString(why)));
    if (c.Ssl) SSL_free(c.Ssl);
    c.Ssl = nullptr;
    // What the peer sent and no one read is taken first: a close over it would be a reset, which
    // a program takes for a fault of the network rather than the server's end.
    uint8_t sink[16384];
    for (int i = 0; i < 16 && ::recv(c.Peer, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    ::close(c.Peer);
    if (c.Pair >= 0) ::close(c.Pair);
    c.Peer = c.Pair = -1;
    c.Up.Bytes.reset();
    c.Down.Bytes.reset();
    // Its streams that became no call count no more; its calls count until they end.
    if (c.Streams) c.Streams->Close();
    std::lock_guard lock(Lock);
    auto a = Addresses.find(c.Group);
    a->second.Bytes -= c.Held;
    Bytes -= c.Held;
    c.Held = 0;
    if (--a->second.Connections == 0) Addresses.erase(a);
    --Connections;
    if (c.GivesWay) --Yielding;
    All.erase(&c);
}

bool TConnectionFront::TImpl::TakeRate(const QString& group, bool reset, TClock::time_point now) {
    std::lock_guard lock(Lock);
    auto at = Rates.find(group);
    if (at == Rates.end()) {
        // The rates of addresses quiet for a minute go (they would be full again).
        if (Rates.size() >= 1024)
            std::erase_if(Rates, [&](const auto& r) { return now - r.second.Used > std::chrono::minutes(1); });
        at = Rates.emplace(group, TRates{TRate(Limits.ControlBurst, Limits.ControlRate),
                                         TRate(Limits.ResetBurst, Limits.ResetRate), now})
                 .first;
    }
    at->second.Used = now;
    return (reset ? at->second.Resets : at->second.Control).Take(now);
}

void TConnectionFront::TImpl::Said(const QString& line) {
    int leftOut = 0;
    {
        std::lock_guard lock(LogLock);
        if (!LogLines.Take(TClock::now())) {
            ++LeftOut;
            return;
        }
        leftOut = std::exchange(LeftOut, 0);
    }
    Log(leftOut == 0 ? line
                     : line + QStringLiteral(" (%1 lines of the same kind before it were left out)").arg(leftOut));
}

QString PeerOf(const grpc::ServerContext* Context) {
    const std::string peer = Context->peer();
    if (const std::string accepted = PeerOfFd(peer); !accepted.empty()) return QString::fromStdString(accepted);
    return QString::fromStdString(peer);
}

} // namespace kv
