// The reading of HTTP/2 frames as zezer-bookd's front passes them, fed the bytes as they come:
// the peer's (TRequests: the requests not yet whole, their bytes, streams, resets and frames
// that carry no request) and the server's (TAnswers: its ends of streams, its windows and the
// boundaries between its frames, and its end of a stream the front answered itself held back).
// It never decodes headers or messages.
#pragma once

#include "bookserver/Bookd.Failures.h"
#include "bookserver/Bookd.Front.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kv::frames {

constexpr char Preface[] = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
constexpr int PrefaceBytes = 24;

// HTTP/2's frames, as far as the front reads them.
enum : uint8_t {
    Data = 0,
    Headers = 1,
    RstStream = 3,
    Settings = 4,
    PushPromise = 5,
    Ping = 6,
    GoAway = 7,
    WindowUpdate = 8,
    Continuation = 9
};
enum : uint8_t { EndStream = 1, EndHeaders = 4, Padded = 8 };
constexpr uint32_t RefusedStreamCode = 7, EnhanceYourCalm = 11;
constexpr int InitialWindowSetting = 4;
constexpr int64_t DefaultWindow = 65535;

inline uint32_t Int32(const uint8_t* at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}
// The length of a frame's payload, from the first three bytes of its head.
inline int64_t FrameLength(const uint8_t* head) {
    return int64_t(head[0]) << 16 | int64_t(head[1]) << 8 | head[2];
}

// Why the front refuses a request's message: its prefix says more than a request may have, or
// it is compressed, which the program never sends (and gRPC would inflate whole before any bound).
constexpr char RefusedTooLarge[] = "its message passes the bytes a request may have";
constexpr char RefusedCompressed[] = "its message is compressed";

// The requests of a connection not yet whole, read from the frames the peer sends (and what the
// server sends of them: its ends of streams, its windows): the bytes of each stream's message
// under way, its header block, the streams it opens, its resets and its frames that carry no
// request.
class TRequests {
public:
    explicit TRequests(const TFrontLimits& limits)
        : FLimits(limits) {}

    // Takes one of the connection's frames that carry no request, or of its premature resets,
    // from its own rate and its address's (a connection made again starts a fresh burst of its
    // own, not of its address's); false when the connection ends for it.
    std::function<bool(TClock::time_point)> TakeControl, TakeReset;

    // Whether a stream may open now (counted when it answers true).
    std::function<bool()> Admit;

    // Takes bytes the peer sent, up to the end of a frame that refused a message (Refused then
    // names its stream; Used says how many bytes were taken), or up to the head of a frame that
    // opens a stream that may not open yet (Holding; the bytes from its head on are taken again
    // later); a frame's head is taken only whole (the bytes of one not yet whole are left for
    // later too). Answers why the connection must end (empty: it goes on). Delta gains the
    // change of the unfinished bytes.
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
                if (n < 9) break;
                std::memcpy(FHead, p, 9);
                if (OpensStream()) {
                    // More requests not yet whole than a connection may have end it; a stream
                    // beyond the counts of calls waits, its head whole: nothing of it has passed,
                    // and the peer's pings may pass before it.
                    if (!(FHead[4] & EndStream) && int(FStreams.size()) >= FLimits.Streams)
                        return "it opened more than " + std::to_string(FLimits.Streams) + " requests not yet whole";
                    if (!(Admit && Admit())) {
                        Holding = true;
                        break;
                    }
                }
                FHeadHave = 9;
                p += 9;
                n -= 9;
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

    // Takes a frame that carries no request from the rate (one the front passes itself: a ping
    // that goes ahead of a frame that waits); why the connection ends beyond it.
    std::string TakeControlFrame(TClock::time_point now) {
        if (TakeControl && !TakeControl(now)) {
            Calm = true;
            return "it sent more frames that carry no request than " + std::to_string(int(FLimits.ControlRate)) +
                   " a second";
        }
        return {};
    }

    bool HasPreface() const { return FPrefaceHave == PrefaceBytes; }
    uint32_t LastId() const { return FLastId; }

    // The server ended the stream (its trailers, a reset): gRPC holds nothing more of it, and
    // the peer's frames that name it name no live stream.
    void Ended(uint32_t id, int64_t& delta) {
        FLive.erase(id);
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
        FLeft = FrameLength(FHead);
        FType = FHead[3];
        FFlags = FHead[4];
        FId = Int32(FHead + 5) & 0x7fffffff;
        FPad = 0;
        FPadPending = FType == Data && (FFlags & Padded);
        if (FPadPending && FLeft == 0) return "a padded DATA frame is empty";
        // Only a frame of a request not yet whole carries one: a frame that names no live stream
        // (a reset of a stream never opened, data of a stream whose request was whole or that
        // has ended) is counted as one that carries none.
        bool carriesRequest = false;
        if (FType == Headers || FType == Continuation) {
            if (FType == Continuation) {
                carriesRequest = FLeft > 0 && FBlockOpen && FId == FBlockStream;
            } else {
                FBlockBytes = 0;
                FBlockFrames = 0;
                FBlockSince = now;
                FBlockOpen = !(FFlags & EndHeaders);
                FBlockStream = FId;
                const auto s = FStreams.find(FId);
                if (s != FStreams.end()) {
                    carriesRequest = true;
                    if (FFlags & EndStream) Forget(s, delta);
                } else if (FId % 2 == 1 && FId > FLastId) {
                    carriesRequest = true;
                    FLastId = FId;
                    FLive.insert(FId);
                    if (FLive.size() > size_t(4 * FLimits.Streams)) FLive.erase(FLive.begin());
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
            }
            if (FType == Continuation && (FFlags & EndHeaders)) FBlockOpen = false;
            FBlockBytes += FLeft;
            if (FBlockBytes > FLimits.HeaderBlockBytes)
                return "a header block passed " + std::to_string(FLimits.HeaderBlockBytes) + " bytes";
            if (++FBlockFrames > FLimits.HeaderBlockFrames)
                return "a header block passed " + std::to_string(FLimits.HeaderBlockFrames) + " frames";
        } else if (FType == RstStream) {
            // The reset of a live stream is counted apart (one the server has not answered yet
            // leaves gRPC a call made for nothing); of any other, as a frame that carries no request.
            carriesRequest = FLive.contains(FId);
            Ended(FId, delta);
            if (FUnanswered.erase(FId) && carriesRequest && TakeReset && !TakeReset(now) && (Calm = true))
                return "it reset more streams the server had not answered than " +
                       std::to_string(int(FLimits.ResetRate)) + " a second";
        } else if (FType == Data) {
            // The frame's whole length counts to the windows, its padding too.
            FWindow -= FLeft;
            if (const auto s = FStreams.find(FId); s != FStreams.end()) {
                s->second.Window -= FLeft;
                carriesRequest = FLeft > 0 || (FFlags & EndStream);
            }
        }
        // A window's growth is counted at its frame's end, by its size.
        // A connection's first GOAWAY is its end, which its program sends as it closes.
        const bool firstGoAway = FType == GoAway && !std::exchange(FGoneAway, true);
        if (!carriesRequest && FType != WindowUpdate && !firstGoAway)
            if (std::string why = TakeControlFrame(now); !why.empty()) return why;
        if (FLeft == 0) return EndFrame(now, delta);
        return {};
    }

    std::string EndFrame(TClock::time_point now, int64_t& delta) {
        FHeadHave = 0;
        Refused = std::exchange(FRefusing, 0);
        // The front answers a refused stream itself: it is live no more.
        if (Refused) FLive.erase(Refused);
        // The peer's end of its request: the stream is live until the server's end of it.
        if (FType == Data && (FFlags & EndStream))
            if (const auto s = FStreams.find(FId); s != FStreams.end()) Forget(s, delta);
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
    std::set<uint32_t> FLive;       // streams opened that neither side has reset and the server has not ended
    int FUpdates = 0;               // window updates the server's data and the new streams have earned
    static constexpr int MostUpdates = 4096;
    bool FGoneAway = false;
    int64_t FWindow = DefaultWindow, FInitialWindow = DefaultWindow;
};

// Whether a header block leaves the peer's table of headers as it was: indexed fields and
// literals without indexing alone (RFC 7541, 6.1 and 6.2.2-3), read to its end.
bool LeavesHeaderTable(const uint8_t* p, size_t n);

// The frames the server sends, read for the ends of streams, the windows it gives and the
// boundaries between its frames and header blocks. A frame's head is held until it is whole;
// gRPC's end of a stream the front answered itself (its headers, when they leave the peer's
// table of headers as it was, its reset and its windows) is not passed on: the peer gets one
// end of it.
class TAnswers {
public:
    // Between two frames and outside a header block: where a frame of the front's own may go.
    bool AtBoundary() const { return FSkip == 0 && FHeadHave == 0 && !FInBlock; }
    // The bytes up to the next boundary, or to the next frame's length.
    size_t ToBoundary() const { return FSkip > 0 ? size_t(FSkip) : size_t(9 - FHeadHave); }
    // The bytes read and held, which Take may write before what it reads.
    size_t Held() const { return size_t(FHeadHave) + (FMode == TMode::Hold ? 9 + FHoldHave : 0); }
    // The front answered the stream: what gRPC sends of its end does not pass. The last
    // streams so answered are kept.
    void AnsweredByFront(uint32_t id) {
        if (FAnswered.size() >= 64) FAnswered.erase(FAnswered.begin());
        FAnswered.push_back(id);
    }

    struct TSeen {
        virtual void Ended(uint32_t id) = 0;
        virtual void Answered(uint32_t id) = 0;
        virtual void DataSent() = 0;
        virtual void RefusedStream(uint32_t id) = 0; // made no call of it
        virtual void WindowGrew(uint32_t id, int64_t by) = 0;
        virtual void InitialWindow(int64_t window) = 0;
    };

    // Reads the N bytes that follow Held() bytes at Out and writes what passes at Out, in place:
    // the bytes written.
    size_t Take(uint8_t* out, size_t n, TSeen& seen) {
        const uint8_t* p = out + Held();
        uint8_t* o = out;
        while (n > 0) {
            if (FSkip > 0) {
                const size_t take = size_t(std::min<int64_t>(FSkip, int64_t(n)));
                // The payload of a frame that tells windows or an end: its first bytes are kept.
                const size_t keep = std::min(take, sizeof FPayload - std::min(sizeof FPayload, FPayloadHave));
                std::memcpy(FPayload + FPayloadHave, p, keep);
                FPayloadHave += keep;
                if (FMode == TMode::Pass) {
                    std::memmove(o, p, take);
                    o += take;
                } else if (FMode == TMode::Hold) {
                    std::memcpy(FHold + FHoldHave, p, take);
                    FHoldHave += take;
                }
                FSkip -= int64_t(take);
                p += take;
                n -= take;
                if (FSkip == 0) o = EndFrame(o, seen);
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
            FSkip = FrameLength(FHead);
            const uint8_t type = FHead[3], flags = FHead[4];
            const uint32_t id = Int32(FHead + 5) & 0x7fffffff;
            FMode = TMode::Pass;
            if (id != 0 && std::find(FAnswered.begin(), FAnswered.end(), id) != FAnswered.end()) {
                if (type == RstStream || type == WindowUpdate)
                    FMode = TMode::Drop;
                else if (type == Headers && flags == (EndHeaders | EndStream) && FSkip <= int64_t(sizeof FHold))
                    FMode = TMode::Hold;
            }
            if (FMode == TMode::Pass) {
                std::memcpy(o, FHead, 9);
                o += 9;
            }
            if (type == Headers || type == PushPromise) FInBlock = !(flags & EndHeaders);
            if (type == Continuation && (flags & EndHeaders)) FInBlock = false;
            if (id != 0 && (type == Headers || type == Data || type == RstStream)) seen.Answered(id);
            if (type == Data) seen.DataSent();
            if ((type == Headers && (flags & EndStream)) || (type == Data && (flags & EndStream))) seen.Ended(id);
            if (FSkip == 0) o = EndFrame(o, seen);
        }
        return size_t(o - out);
    }

private:
    enum class TMode { Pass, Drop, Hold };

    uint8_t* EndFrame(uint8_t* o, TAnswers::TSeen& seen) {
        const uint8_t type = FHead[3], flags = FHead[4];
        const uint32_t id = Int32(FHead + 5) & 0x7fffffff;
        if (type == RstStream) {
            seen.Ended(id);
            if (FPayloadHave >= 4 && Int32(FPayload) == RefusedStreamCode) seen.RefusedStream(id);
            if (FMode == TMode::Drop) std::erase(FAnswered, id);
        } else if (type == WindowUpdate && FPayloadHave >= 4) {
            seen.WindowGrew(id, Int32(FPayload) & 0x7fffffff);
        } else if (type == Settings && !(flags & 1)) {
            for (size_t at = 0; at + 6 <= FPayloadHave; at += 6)
                if ((FPayload[at] << 8 | FPayload[at + 1]) == InitialWindowSetting) seen.InitialWindow(Int32(FPayload + at + 2));
        }
        // Headers held: dropped when the peer's table of headers stays as it was without them.
        if (FMode == TMode::Hold && !LeavesHeaderTable(FHold, FHoldHave)) {
            std::memcpy(o, FHead, 9);
            std::memcpy(o + 9, FHold, FHoldHave);
            o += 9 + FHoldHave;
        }
        FHoldHave = 0;
        FMode = TMode::Pass;
        return o;
    }

    uint8_t FHead[9] = {};
    int FHeadHave = 0;
    int64_t FSkip = 0;
    bool FInBlock = false;
    uint8_t FPayload[64] = {};
    size_t FPayloadHave = 0;
    TMode FMode = TMode::Pass;
    uint8_t FHold[256] = {};
    size_t FHoldHave = 0;
    std::vector<uint32_t> FAnswered; // streams the front answered
};

} // namespace kv::frames
