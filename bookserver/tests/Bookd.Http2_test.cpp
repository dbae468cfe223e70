// The server's HTTP/2 session fed bytes, with no socket: its settings before the first read,
// hostile frames ended, refused or counted, the outbound bound against a peer that never reads,
// answers with trailers, windows given back, each stream reported once, pings and the shutdown.
#include "bookserver/Bookd.Http2.h"

#include "Http2Peer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace kv;
using namespace kv::test::h2;
namespace h2 = kv::test::h2;
using namespace std::chrono_literals;

namespace {

struct TRecorder final : IHttp2Streams {
    std::map<int32_t, int> Begun, Closed;
    std::map<int32_t, uint32_t> CloseCode;
    std::map<int32_t, int> HeaderCount;
    std::set<int32_t> HeadersDone, Whole;
    std::map<int32_t, int64_t> ListCut;
    std::map<int32_t, std::string> Body;
    std::map<int32_t, size_t> Sent;
    bool HoldData = false;
    int Controls = 0, Resets = 0;
    int RateLeft = 1 << 30;
    std::function<void(int32_t, bool)> OnHeadersEnd;

    void StreamBegins(int32_t s) override { ++Begun[s]; }
    void Header(int32_t s, std::string_view, std::string_view) override { ++HeaderCount[s]; }
    void HeaderListCut(int32_t s, int64_t bytes) override { ListCut[s] = bytes; }
    void HeadersEnd(int32_t s, bool ends) override {
        HeadersDone.insert(s);
        if (ends) Whole.insert(s);
        if (OnHeadersEnd) OnHeadersEnd(s, ends);
    }
    // A message ends at each 'E'.
    size_t Data(int32_t s, const uint8_t* bytes, size_t n, bool& messageEnds) override {
        Body[s].append(reinterpret_cast<const char*>(bytes), n);
        messageEnds = std::string_view(reinterpret_cast<const char*>(bytes), n).find('E') != std::string_view::npos;
        return HoldData ? 0 : n;
    }
    void RequestEnds(int32_t s) override { Whole.insert(s); }
    void AnswerSent(int32_t s, size_t n) override { Sent[s] += n; }
    void StreamCloses(int32_t s, uint32_t code) override {
        ++Closed[s];
        CloseCode[s] = code;
    }
    bool Charge(THttp2Charge what) override {
        ++(what == THttp2Charge::Control ? Controls : Resets);
        return --RateLeft >= 0;
    }
};

// A session and what its peer has seen of it; the peer reads everything unless told not to.
struct TConnection {
    explicit TConnection(const THttp2Limits& limits = {}) : Session(Peer, limits, T0) { Read(); }
    bool Feed(const std::string& bytes, bool read = true) {
        const bool ok = Session.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), T0);
        if (read) Read();
        return ok;
    }
    void Read() {
        while (!Session.Outbound().empty()) {
            Frames.Take(Session.Outbound());
            Session.Written(Session.Outbound().size());
        }
    }
    const std::chrono::steady_clock::time_point T0 = std::chrono::steady_clock::now();
    TRecorder Peer;
    THttp2Session Session;
    TServerFrames Frames;
};

// The HEADERS of Count requests, on streams 1, 3, 5...
std::string Requests(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += RequestFrame(uint32_t(2 * i + 1), "/a");
    return bytes;
}

std::string PingFrame(uint8_t flags = 0) {
    return Raw(h2::Ping, flags, 0, std::string(8, '\0'));
}

std::string Reset(uint32_t stream, uint32_t code) {
    return Raw(h2::RstStream, 0, stream, Be32(code));
}

// The peer opens its windows wide and asks for an answer of 4 MB, whose bytes the server makes
// at once; nothing is read.
bool AsksWideOpenForFourMegabytes(TConnection& c) {
    c.Peer.OnHeadersEnd = [&c](int32_t s, bool) {
        c.Session.Respond(s, {{":status", "200"}});
        c.Session.Send(s, std::string(4 << 20, 'x'));
    };
    const std::string wide = Setting(NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 0x7fffffff) +
                             Raw(WindowUpdate, 0, 0, Be32(0x7fffffff - uint32_t(DefaultWindow)));
    return c.Feed(ClientStart() + wide + RequestFrame(1, "/a", true), false);
}

} // namespace

TEST(THttp2Session, AdvertisesItsSettingsAndWindowBeforeReading) {
    THttp2Limits limits;
    TConnection c(limits);
    const std::vector<TSeenFrame> settings = c.Frames.Of(Settings);
    ASSERT_EQ(settings.size(), 1u);
    std::map<int, uint32_t> entries;
    for (size_t at = 0; at + 6 <= settings[0].Payload.size(); at += 6)
        entries[uint8_t(settings[0].Payload[at]) << 8 | uint8_t(settings[0].Payload[at + 1])] =
            Int32(settings[0].Payload.data() + at + 2);
    EXPECT_EQ(entries[NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS], 16u);
    EXPECT_EQ(entries[NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE], uint32_t(32 << 10));
    EXPECT_EQ(entries[NGHTTP2_SETTINGS_NO_RFC7540_PRIORITIES], 1u);
    EXPECT_EQ(entries[NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE], uint32_t(limits.StreamWindow));
    const std::vector<TSeenFrame> windows = c.Frames.Of(WindowUpdate, 0);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(Int32(windows[0].Payload.data()), uint32_t(limits.ConnectionWindow - DefaultWindow));
}

// Each row feeds a fresh session a client's start and then its frames; the session either
// goes on or ends, and says what it refused and counted.
TEST(THttp2Session, HostileFramesAreEndedRefusedOrCounted) {
    struct TRow {
        const char* Name;
        std::function<std::string()> Bytes;
        bool Goes;
        std::function<void(TConnection&)> Check;
        int Rate = 1 << 30;
    };
    const std::string start = ClientStart();
    const std::vector<TRow> rows = {
        {"a bad preface", [] { return std::string("GET / HTTP/1.1\r\nHost: a\r\n\r\n"); }, false,
         [](TConnection& c) { EXPECT_TRUE(c.Peer.Begun.empty()); }},
        {"a header block beyond the header list size",
         [&] {
             std::vector<std::pair<std::string, std::string>> many;
             for (int i = 0; i < 33; ++i)
                 many.emplace_back("x-field-" + std::to_string(i), std::string(1000, 'a'));
             return start + HeaderBlockIn(1, RequestBlock("/kv.dbx.TDbxSqlSVR/Noop", many), 16000, true) +
                    RequestFrame(3, "/kv.dbx.TDbxSqlSVR/Noop", true);
         },
         true,
         [](TConnection& c) {
             // Told, to be refused with its cause once its block ended; its fields past the
             // bound not kept; charged as a reset.
             EXPECT_EQ(c.Peer.ListCut, (std::map<int32_t, int64_t>{{1, 32 << 10}}));
             EXPECT_EQ(c.Peer.HeadersDone.count(1), 1u);
             EXPECT_EQ(c.Peer.HeaderCount[1], 6 + 31) << "the request's six and the 31 fields within the bound";
             EXPECT_TRUE(c.Frames.Of(h2::RstStream, 1).empty());
             EXPECT_EQ(c.Session.Counts().CausedResets, 1);
             EXPECT_EQ(c.Peer.Resets, 1);
             EXPECT_EQ(c.Peer.HeadersDone.count(3), 1u); // the next stream is served
         }},
        {"64 CONTINUATION frames",
         [&] {
             std::string bytes = start + Raw(Headers, 0, 1, RequestBlock("/a"));
             for (int i = 0; i < 63; ++i)
                 bytes += Raw(Continuation, 0, 1);
             return bytes + Raw(Continuation, EndHeaders, 1);
         },
         true, [](TConnection& c) { EXPECT_EQ(c.Peer.HeadersDone.count(1), 1u); }},
        {"65 CONTINUATION frames",
         [&] {
             std::string bytes = start + Raw(Headers, 0, 1, RequestBlock("/a"));
             for (int i = 0; i < 65; ++i)
                 bytes += Raw(Continuation, 0, 1);
             return bytes;
         },
         false, [](TConnection& c) { EXPECT_FALSE(c.Session.Failure().empty()); }},
        {"a 17th stream before the settings' acknowledgement", [&] { return start + Requests(17); }, true,
         [](TConnection& c) {
             EXPECT_EQ(c.Peer.Begun.size(), 16u);
             EXPECT_EQ(c.Session.OpenStreams(), 16);
             const auto resets = c.Frames.Of(h2::RstStream, 33);
             ASSERT_EQ(resets.size(), 1u);
             EXPECT_EQ(resets[0].Code(), uint32_t(NGHTTP2_REFUSED_STREAM));
             EXPECT_EQ(c.Session.Counts().CausedResets, 1);
         }},
        {"a 17th stream after it", [&] { return start + Raw(Settings, Ack, 0) + Requests(17); }, true,
         [](TConnection& c) {
             EXPECT_EQ(c.Peer.Begun.size(), 16u);
             ASSERT_EQ(c.Frames.Of(GoAway).size(), 1u);
             EXPECT_EQ(c.Frames.Of(GoAway)[0].Code(), uint32_t(NGHTTP2_PROTOCOL_ERROR));
         }},
        {"requests nghttp2 turns away (no :path, a bad header name)",
         [&] {
             return start +
                    Raw(Headers, EndHeaders, 1, LiteralBlock({{":method", "POST"}, {":scheme", "http"}})) +
                    Raw(Headers, EndHeaders, 3, RequestBlock("/a", {{"Upper-Case", "v"}}));
         },
         true,
         [](TConnection& c) {
             EXPECT_EQ(c.Session.OpenStreams(), 0); // none stays counted
             for (int32_t s : {1, 3}) {
                 ASSERT_EQ(c.Frames.Of(h2::RstStream, s).size(), 1u) << s;
                 EXPECT_EQ(c.Frames.Of(h2::RstStream, s)[0].Code(), uint32_t(NGHTTP2_PROTOCOL_ERROR));
                 EXPECT_EQ(c.Peer.Closed[s], 1);
                 EXPECT_EQ(c.Peer.HeadersDone.count(s), 0u);
             }
             EXPECT_EQ(c.Session.Counts().CausedResets, 2);
         }},
        {"resets of a closed stream",
         [&] {
             std::string bytes = start + RequestFrame(1, "/a") + Reset(1, NGHTTP2_CANCEL);
             for (int i = 0; i < 10; ++i)
                 bytes += Reset(1, NGHTTP2_CANCEL);
             return bytes;
         },
         true,
         [](TConnection& c) {
             EXPECT_EQ(c.Session.Counts().PeerResets, 11);
             EXPECT_EQ(c.Peer.Resets, 11);
             EXPECT_EQ(c.Peer.Closed[1], 1);
             EXPECT_EQ(c.Peer.CloseCode[1], uint32_t(NGHTTP2_CANCEL));
             EXPECT_TRUE(c.Frames.Of(GoAway).empty());
         }},
        {"a reset of a stream never opened", [&] { return start + Reset(99, NGHTTP2_CANCEL); }, true,
         [](TConnection& c) {
             EXPECT_EQ(c.Session.Counts().PeerResets, 1);
             ASSERT_EQ(c.Frames.Of(GoAway).size(), 1u);
             EXPECT_EQ(c.Frames.Of(GoAway)[0].Code(), uint32_t(NGHTTP2_PROTOCOL_ERROR));
         }},
        {"DATA on a closed stream",
         [&] {
             std::string bytes = start + RequestFrame(1, "/a") + Reset(1, NGHTTP2_CANCEL);
             for (int i = 0; i < 5; ++i)
                 bytes += Raw(h2::Data, 0, 1, "x");
             return bytes;
         },
         true,
         [](TConnection& c) {
             // The client's SETTINGS and the five DATA frames carry no request.
             EXPECT_EQ(c.Session.Counts().Control, 6);
             EXPECT_EQ(c.Peer.Controls, 6);
             EXPECT_EQ(c.Session.Counts().Frames[int(THttp2Kind::Data)], 5);
             EXPECT_TRUE(c.Peer.Body[1].empty());
         }},
        {"frames beyond the connection's rate",
         [&] { return start + PingFrame() + PingFrame() + PingFrame() + PingFrame(); }, false,
         [](TConnection& c) {
             ASSERT_FALSE(c.Frames.Of(GoAway).empty());
             EXPECT_EQ(c.Frames.Of(GoAway).back().Code(), uint32_t(NGHTTP2_ENHANCE_YOUR_CALM));
         },
         3},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TConnection c;
        c.Peer.RateLeft = row.Rate;
        EXPECT_EQ(c.Feed(row.Bytes()), row.Goes) << c.Session.Failure();
        row.Check(c);
        c.Session.Close();
        for (const auto& [stream, n] : c.Peer.Begun)
            EXPECT_EQ(c.Peer.Closed[stream], 1) << stream;
    }
}

// The frames' heads are counted as they come, whatever pieces the reads cut them into.
// Once the peer sent its end it sends no bytes and no window: its requests not yet whole are
// reset at once, and so is an answer once it waits for window; what the window it gave takes
// goes, and a stream answered within it ends as usual.
TEST(THttp2Session, AfterThePeersEndWhatItsWindowTakesGoesAndTheRestIsReset) {
    TConnection c;
    ASSERT_TRUE(c.Feed(ClientStart() + Setting(NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 100) +
                       RequestFrame(1, "/a", true) + RequestFrame(3, "/a") + RequestFrame(5, "/a", true) +
                       RequestFrame(7, "/a", true)));
    const THttp2Headers ok = {{":status", "200"}};
    // 1: answered within the window; 5: beyond it; 7: not yet answered; 3: its request not whole.
    ASSERT_TRUE(c.Session.Respond(1, ok) && c.Session.Send(1, std::string(60, 'a')) && c.Session.Finish(1, {{"t", "1"}}));
    ASSERT_TRUE(c.Session.Respond(5, ok) && c.Session.Send(5, std::string(150, 'b')));
    c.Read();
    EXPECT_EQ(c.Peer.Closed, (std::map<int32_t, int>{{1, 1}}));
    c.Session.PeerEnded();
    c.Read();
    EXPECT_EQ(c.Peer.Closed, (std::map<int32_t, int>{{1, 1}, {3, 1}, {5, 1}}));
    for (int32_t s : {3, 5}) {
        ASSERT_EQ(c.Frames.Of(h2::RstStream, s).size(), 1u) << s;
        EXPECT_EQ(c.Frames.Of(h2::RstStream, s)[0].Code(), uint32_t(NGHTTP2_CANCEL));
    }
    EXPECT_EQ(c.Peer.Sent[5], 100u);
    EXPECT_TRUE(c.Frames.Of(h2::RstStream, 1).empty());
    // 7's answer, made after, fits in its window: it goes whole.
    ASSERT_TRUE(c.Session.Respond(7, ok) && c.Session.Send(7, std::string(40, 'c')) && c.Session.Finish(7, {}));
    c.Read();
    EXPECT_EQ(c.Peer.Closed[7], 1);
    EXPECT_TRUE(c.Frames.Of(h2::RstStream, 7).empty());
    EXPECT_EQ(c.Peer.Sent[7], 40u);
    EXPECT_EQ(c.Peer.Resets, 0); // the server's own resets
}

// A DATA frame of a request's bytes carries no more than its bytes' worth: one-byte and empty
// frames are charged as frames without a request; a short frame that ends a message or the
// request, or takes the last of the window the server granted, is not, nor is one of 1 KB.
TEST(THttp2Session, ShortDataFramesAreChargedUnlessTheProgramsSendingExplainsThem) {
    THttp2Limits limits;
    limits.StreamWindow = 4096;
    TConnection c(limits);
    c.Peer.HoldData = true; // the window is not given back
    ASSERT_TRUE(c.Feed(ClientStart() + Raw(Settings, Ack, 0) + RequestFrame(1, "/a")));
    const int64_t before = c.Session.Counts().Control;
    const struct {
        const char* Name;
        std::string Frame;
        bool Charged;
    } rows[] = {
        {"one byte", Raw(h2::Data, 0, 1, "a"), true},
        {"empty", Raw(h2::Data, 0, 1), true},
        {"one byte that ends a message", Raw(h2::Data, 0, 1, "E"), false},
        {"1 KB", Raw(h2::Data, 0, 1, std::string(1024, 'b')), false},
        {"all but 570 bytes of the window", Raw(h2::Data, 0, 1, std::string(4096 - 2 - 1024 - 570, 'c')),
         false},
        {"the window's last 570 bytes", Raw(h2::Data, 0, 1, std::string(570, 'd')), false},
        {"one byte that ends the request", RequestFrame(3, "/a") + Raw(h2::Data, EndStream, 3, "z"), false},
        {"empty, ending the request", RequestFrame(5, "/a") + Raw(h2::Data, EndStream, 5), true},
    };
    int64_t charged = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        ASSERT_TRUE(c.Feed(row.Frame));
        charged += row.Charged;
        EXPECT_EQ(c.Session.Counts().Control - before, charged);
        EXPECT_EQ(c.Peer.Controls, c.Session.Counts().Control);
    }
    EXPECT_EQ(c.Peer.Body[1].size(), size_t(4096));
}

TEST(THttp2Session, FramesAreCountedByTheirHeadsAcrossReads) {
    TConnection c;
    const std::string bytes = ClientStart() + PingFrame() + RequestFrame(1, "/a") +
                              Raw(h2::Data, 0, 1, "abc") + Raw(WindowUpdate, 0, 0, Be32(100)) +
                              Raw(h2::Data, EndStream, 1, "de");
    for (char b : bytes)
        ASSERT_TRUE(c.Feed(std::string(1, b)));
    const THttp2Counts& n = c.Session.Counts();
    EXPECT_EQ(n.Frames[int(THttp2Kind::Settings)], 1);
    EXPECT_EQ(n.Frames[int(THttp2Kind::Ping)], 1);
    EXPECT_EQ(n.Frames[int(THttp2Kind::Headers)], 1);
    EXPECT_EQ(n.Frames[int(THttp2Kind::Data)], 2);
    EXPECT_EQ(n.Frames[int(THttp2Kind::WindowUpdate)], 1);
    EXPECT_EQ(n.Control, 4); // with the short DATA that ends no message, once its payload was read
    EXPECT_EQ(c.Peer.Body[1], "abcde");
    EXPECT_EQ(c.Peer.Whole.count(1), 1u);
}

TEST(THttp2Session, AnAnswerIsHeadersDataAndTrailersWithTheEndOnTheTrailers) {
    TConnection c;
    c.Peer.OnHeadersEnd = [&](int32_t s, bool) {
        ASSERT_TRUE(c.Session.Respond(s, {{":status", "200"}, {"content-type", "application/grpc"}}));
        ASSERT_TRUE(c.Session.Send(s, "first "));
    };
    ASSERT_TRUE(c.Feed(ClientStart() + RequestFrame(1, "/a", true)));
    ASSERT_TRUE(c.Session.Send(1, "second"));
    ASSERT_TRUE(c.Session.Finish(1, {{"grpc-status", "0"}}));
    c.Read();
    EXPECT_FALSE(c.Session.Send(1, "late"));
    const std::vector<uint8_t> kinds = c.Frames.KindsOf(1);
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), Headers);
    EXPECT_EQ(kinds.back(), Headers);
    std::string body;
    for (const TSeenFrame& f : c.Frames.Of(h2::Data, 1)) {
        EXPECT_FALSE(f.Flags & EndStream);
        body += f.Payload;
    }
    EXPECT_EQ(body, "first second");
    EXPECT_TRUE(c.Frames.Of(Headers, 1).back().Flags & EndStream);
    EXPECT_EQ(FieldOf(c.Frames.Blocks.back().second, "grpc-status"), "0");
    EXPECT_EQ(c.Peer.Sent[1], body.size());
    EXPECT_EQ(c.Peer.Closed[1], 1);
    EXPECT_TRUE(c.Frames.Of(h2::RstStream).empty());
}

// An answer's parts go in their order whatever frames they fall in: short parts share a frame,
// a long one spans frames; Queued counts what is not framed yet.
TEST(THttp2Session, AnAnswersPartsGoInTheirOrderAcrossFrames) {
    TConnection c;
    std::string sent;
    c.Peer.OnHeadersEnd = [&](int32_t s, bool) {
        ASSERT_TRUE(c.Session.Respond(s, {{":status", "200"}}));
        for (const size_t size : {3, 1, 40000, 5, 16384, 2}) {
            std::string part;
            for (size_t i = 0; i < size; ++i)
                part += char('a' + (sent.size() + i) % 26);
            sent += part;
            ASSERT_TRUE(c.Session.Send(s, std::move(part)));
        }
        EXPECT_EQ(c.Session.Queued(s), sent.size());
    };
    ASSERT_TRUE(c.Feed(ClientStart() + RequestFrame(1, "/a", true)));
    ASSERT_TRUE(c.Session.Finish(1, {{"grpc-status", "0"}}));
    c.Read();
    EXPECT_EQ(c.Session.Queued(1), 0u);
    std::string body;
    for (const TSeenFrame& f : c.Frames.Of(h2::Data, 1))
        body += f.Payload;
    EXPECT_EQ(body, sent);
    EXPECT_GT(c.Frames.Of(h2::Data, 1).size(), 3u);
    EXPECT_EQ(c.Peer.Sent[1], sent.size());
}

// What counts a part of an answer (its Kept) goes with the part's last byte framed, or with its
// stream, whichever comes first: a part the first window takes goes at once; one that waits for
// the window goes with its stream, reset by the peer or open at the session's close.
TEST(THttp2Session, WhatCountsAPartGoesWithItsBytes) {
    TConnection c;
    std::map<int32_t, std::vector<std::weak_ptr<int>>> kept; // of each stream, its parts' in order
    c.Peer.OnHeadersEnd = [&](int32_t s, bool) {
        ASSERT_TRUE(c.Session.Respond(s, {{":status", "200"}}));
        for (const size_t size : {1000, 100000, 10}) {
            const auto counted = std::make_shared<int>(0);
            kept[s].push_back(counted);
            ASSERT_TRUE(c.Session.Send(s, std::string(size, 'k'), counted));
        }
    };
    const auto gone = [&](int32_t s) {
        std::vector<bool> out;
        for (const auto& part : kept[s])
            out.push_back(part.expired());
        return out;
    };
    ASSERT_TRUE(c.Feed(ClientStart() + RequestFrame(1, "/a", true)));
    EXPECT_EQ(gone(1), (std::vector<bool>{true, false, false})) << "the window holds the second part's last bytes back";
    ASSERT_TRUE(c.Feed(Reset(1, NGHTTP2_CANCEL)));
    EXPECT_EQ(gone(1), (std::vector<bool>{true, true, true}));
    // The connection's window is spent: nothing of this one goes.
    ASSERT_TRUE(c.Feed(RequestFrame(3, "/a", true)));
    EXPECT_EQ(gone(3), (std::vector<bool>{false, false, false}));
    c.Session.Close();
    EXPECT_EQ(gone(3), (std::vector<bool>{true, true, true}));
}

// A stream answered while its request is open (a refusal at its prefix) is then reset with
// NO_ERROR, which is the server's choice and no charge; a trailers-only answer ends the stream.
TEST(THttp2Session, AnAnswerBeforeTheRequestIsWholeEndsWithAReset) {
    TConnection c;
    c.Peer.OnHeadersEnd = [&](int32_t s, bool) {
        c.Session.RespondOnly(s, {{":status", "200"}, {"grpc-status", "8"}});
    };
    ASSERT_TRUE(c.Feed(ClientStart() + RequestFrame(1, "/a") + RequestFrame(3, "/a", true)));
    ASSERT_TRUE(c.Feed(Raw(h2::Data, 0, 1, "more bytes of a refused request")));
    EXPECT_EQ(c.Frames.KindsOf(1), (std::vector<uint8_t>{Headers, h2::RstStream}));
    EXPECT_EQ(c.Frames.Of(h2::RstStream, 1)[0].Code(), uint32_t(NGHTTP2_NO_ERROR));
    EXPECT_EQ(c.Frames.KindsOf(3), (std::vector<uint8_t>{Headers}));
    EXPECT_EQ(c.Session.Counts().CausedResets, 0);
    EXPECT_EQ(c.Peer.Resets, 0);
    EXPECT_EQ(c.Peer.Closed[1], 1);
    EXPECT_EQ(c.Peer.Closed[3], 1);
    EXPECT_EQ(c.Session.OpenStreams(), 0);
}

// An answer whose stream the peer resets before its HEADERS went is dropped with its bytes:
// nothing of it is sent, and nothing more can be added to it.
TEST(THttp2Session, AnAnswerThatNeverWentIsDroppedWithItsStream) {
    TConnection c;
    c.Peer.OnHeadersEnd = [&](int32_t s, bool) {
        ASSERT_TRUE(c.Session.Respond(s, {{":status", "200"}}));
        ASSERT_TRUE(c.Session.Send(s, std::string(100000, 'x')));
        EXPECT_EQ(c.Session.Queued(s), 100000u);
    };
    ASSERT_TRUE(c.Feed(ClientStart() + RequestFrame(1, "/a", true) + Reset(1, NGHTTP2_CANCEL)));
    EXPECT_EQ(c.Frames.KindsOf(1), std::vector<uint8_t>{});
    EXPECT_EQ(c.Session.Queued(1), 0u);
    EXPECT_FALSE(c.Session.Send(1, "more"));
    EXPECT_FALSE(c.Session.Finish(1, {{"grpc-status", "0"}}));
    EXPECT_EQ(c.Peer.Closed[1], 1);
    EXPECT_EQ(c.Session.OpenStreams(), 0);
}

// A peer that opens its windows wide and never reads: no frame is made while the outbound
// buffer is at its bound; the answer waits in its stream, and goes as the peer reads.
TEST(THttp2Session, APeerThatNeverReadsStopsFramesAtTheBound) {
    THttp2Limits limits;
    TConnection c(limits);
    ASSERT_TRUE(AsksWideOpenForFourMegabytes(c));
    const size_t bound = size_t(limits.OutboundBytes) + 16384 + 9;
    EXPECT_LE(c.Session.Outbound().size(), bound);
    EXPECT_TRUE(c.Session.OutboundFull());
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(c.Feed(PingFrame(), false));
    EXPECT_LE(c.Session.Outbound().size(), bound);
    EXPECT_GT(c.Session.Queued(1), size_t(3 << 20));
    c.Read();
    c.Session.Finish(1, {{"grpc-status", "0"}});
    c.Read();
    size_t body = 0;
    for (const TSeenFrame& f : c.Frames.Of(h2::Data, 1))
        body += f.Payload.size();
    EXPECT_EQ(body, size_t(4 << 20));
    EXPECT_EQ(c.Frames.Of(h2::Ping).size(), 50u);
}

// A peer that takes none of the bytes waiting at the bound ends once StallAfter passed so,
// whatever else it sends; any byte it takes starts that clock again.
TEST(THttp2Session, APeerThatTakesNoneOfTheBytesAtTheBoundEndsAfterItsBound) {
    THttp2Limits limits;
    limits.StallAfter = 5s;
    TConnection c(limits);
    ASSERT_TRUE(AsksWideOpenForFourMegabytes(c));
    ASSERT_TRUE(c.Session.OutboundFull());
    const auto t0 = c.T0;
    EXPECT_EQ(c.Session.NextTick(), t0 + limits.StallAfter);
    EXPECT_TRUE(c.Session.Tick(t0 + limits.StallAfter - 1ms));
    // It takes a little: at the bound again, its clock starts from the Tick that sees it.
    c.Session.Written(1000);
    ASSERT_TRUE(c.Session.OutboundFull());
    const auto t1 = t0 + limits.StallAfter;
    EXPECT_TRUE(c.Session.Tick(t1));
    EXPECT_EQ(c.Session.NextTick(), t1 + limits.StallAfter);
    for (int i = 0; i < 50; ++i) // pings it sends are no bytes taken
        c.Session.Feed(reinterpret_cast<const uint8_t*>(PingFrame().data()), 17, t1 + 1s);
    EXPECT_TRUE(c.Session.Tick(t1 + limits.StallAfter - 1ms));
    EXPECT_FALSE(c.Session.Tick(t1 + limits.StallAfter));
    EXPECT_NE(c.Session.Failure().find("took none"), std::string::npos) << c.Session.Failure();
    // Below the bound, nothing waits on the peer: no such clock runs.
    TConnection idle(limits);
    ASSERT_TRUE(idle.Feed(ClientStart()));
    EXPECT_TRUE(idle.Session.Tick(idle.T0 + 10 * limits.StallAfter));
}

// Bytes the server drops (of a stream closed, or held by the layer above when its stream
// closes) go back to the connection's window: the peer can go on sending.
TEST(THttp2Session, DroppedBytesGiveTheirWindowBack) {
    THttp2Limits limits;
    limits.StreamWindow = DefaultWindow;
    limits.ConnectionWindow = DefaultWindow;
    TConnection c(limits);
    c.Peer.HoldData = true;
    const std::string chunk(16000, 'd');
    std::string bytes = ClientStart() + Raw(Settings, Ack, 0) + RequestFrame(1, "/a");
    for (int i = 0; i < 3; ++i)
        bytes += Raw(h2::Data, 0, 1, chunk);
    ASSERT_TRUE(c.Feed(bytes + Reset(1, NGHTTP2_CANCEL)));
    c.Peer.HoldData = false;
    // Beyond the connection's first window in all: refused as a flow-control error unless the
    // bytes above came back.
    bytes = RequestFrame(3, "/a");
    for (int i = 0; i < 3; ++i)
        bytes += Raw(h2::Data, 0, 3, chunk);
    ASSERT_TRUE(c.Feed(bytes + Reset(3, NGHTTP2_CANCEL)));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(c.Feed(Raw(h2::Data, 0, 3, chunk))) << i;
    ASSERT_TRUE(c.Feed(RequestFrame(5, "/a") + Raw(h2::Data, EndStream, 5, chunk)));
    EXPECT_EQ(c.Peer.Body[5], chunk);
    EXPECT_TRUE(c.Frames.Of(GoAway).empty());
}

TEST(THttp2Session, StreamsOpenAtTheEndAreReportedOnceByTheWalk) {
    TConnection c;
    ASSERT_TRUE(c.Feed(ClientStart() + RequestFrame(1, "/a") + RequestFrame(3, "/a") + RequestFrame(5, "/a") +
                       Reset(3, NGHTTP2_CANCEL)));
    EXPECT_EQ(c.Peer.Closed, (std::map<int32_t, int>{{3, 1}}));
    c.Session.Close();
    c.Session.Close();
    EXPECT_EQ(c.Peer.Closed, (std::map<int32_t, int>{{1, 1}, {3, 1}, {5, 1}}));
    EXPECT_EQ(c.Peer.Begun, c.Peer.Closed);
}

TEST(THttp2Session, AQuietConnectionIsPingedAndEndsWithoutAnAnswer) {
    THttp2Limits limits;
    TConnection c(limits);
    ASSERT_TRUE(c.Feed(ClientStart()));
    const auto t0 = c.T0;
    EXPECT_EQ(c.Session.NextTick(), t0 + limits.PingAfter);
    ASSERT_TRUE(c.Session.Tick(t0 + limits.PingAfter - 1ms));
    c.Read();
    EXPECT_TRUE(c.Frames.Of(h2::Ping).empty());
    ASSERT_TRUE(c.Session.Tick(t0 + limits.PingAfter));
    c.Read();
    ASSERT_EQ(c.Frames.Of(h2::Ping).size(), 1u);
    // Answered: the connection lives past the answer's bound.
    const std::string ack = Raw(h2::Ping, Ack, 0, c.Frames.Of(h2::Ping)[0].Payload);
    ASSERT_TRUE(
        c.Session.Feed(reinterpret_cast<const uint8_t*>(ack.data()), ack.size(), t0 + limits.PingAfter + 1s));
    EXPECT_TRUE(c.Session.Tick(t0 + limits.PingAfter + limits.PingAnswer));
    // Quiet again, and no answer this time.
    const auto t1 = t0 + limits.PingAfter + 1s + limits.PingAfter;
    ASSERT_TRUE(c.Session.Tick(t1));
    EXPECT_EQ(c.Session.NextTick(), t1 + limits.PingAnswer);
    EXPECT_TRUE(c.Session.Tick(t1 + limits.PingAnswer - 1ms));
    EXPECT_FALSE(c.Session.Tick(t1 + limits.PingAnswer));
    EXPECT_FALSE(c.Session.Failure().empty());
}

// The stop's notice (GOAWAY naming the largest id), a PING, and at its answer GOAWAY with the
// last stream the server took; the streams under way finish, and then the session is done.
TEST(THttp2Session, AShutdownTellsTheLastStreamOnceThePeerAnswered) {
    TConnection c;
    ASSERT_TRUE(
        c.Feed(ClientStart() + Raw(Settings, Ack, 0) + RequestFrame(1, "/a") + RequestFrame(3, "/a", true)));
    c.Session.Shutdown(c.T0);
    c.Read();
    ASSERT_EQ(c.Frames.Of(GoAway).size(), 1u);
    EXPECT_EQ(Int32(c.Frames.Of(GoAway)[0].Payload.data()), 0x7fffffffu);
    ASSERT_EQ(c.Frames.Of(h2::Ping).size(), 1u);
    ASSERT_TRUE(
        c.Feed(RequestFrame(5, "/a", true) + Raw(h2::Ping, Ack, 0, c.Frames.Of(h2::Ping)[0].Payload)));
    ASSERT_EQ(c.Frames.Of(GoAway).size(), 2u);
    EXPECT_EQ(Int32(c.Frames.Of(GoAway)[1].Payload.data()), 5u);
    EXPECT_FALSE(c.Session.IsDone());
    for (int32_t s : {1, 3, 5})
        c.Session.RespondOnly(s, {{":status", "200"}, {"grpc-status", "0"}});
    c.Read();
    EXPECT_TRUE(c.Session.IsDone());
    EXPECT_EQ(c.Session.OpenStreams(), 0);
}
