// gRPC's wire over the server's HTTP/2 session: its forms (percent-encoding capped on a UTF-8
// boundary, binary metadata padded or not, timeouts), requests refused at their headers or
// prefix before their bytes are kept, calls handed over whole or as their messages come, and
// answers for streams that have gone dropped, the session fed bytes with no socket; and the
// program's own gRPC client served by the two layers over a loopback socket.
#include "bookserver/Bookd.GrpcWire.h"

#include "Http2Peer.h"
#include "accountbook/velm.DbxConn.h"
#include "accountbook/velm.DbxWire.h"

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace kv;
using namespace kv::test::h2;
namespace h2 = kv::test::h2;
using namespace std::chrono_literals;

namespace {

// The two paths stand for the two kinds of method: the handlers of TWire know both, and mark the
// second as one whose request is a stream.
constexpr char Noop[] = "/kv.dbx.TDbxSqlSVR/Noop";
constexpr char Upload[] = "/kv.dbx.TDbxSqlSVR/UploadAnnex";

// Undoes the percent-encoding of grpc-message so a refusal can be compared as UTF-8. "%E8" becomes
// the single byte 0xE8. A '%' with fewer than two characters after it is copied as it stands, and
// digits that are not hex make std::stoi throw.
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// One HEADERS frame that carries its whole block, hence END_HEADERS on it. A block too long for
// one frame goes through HeaderBlockIn instead, as the row of the 33 KB header list does.
std::string Call(uint32_t stream, const std::string& block, bool endStream = false) {
    return Raw(Headers, uint8_t(EndHeaders | (endStream ? EndStream : 0)), stream, block);
}

std::string Message(uint32_t stream, const std::string& message, bool endStream = false, uint8_t flag = 0) {
    std::string framed = GrpcFramed(message);
    // The first byte of the five-byte prefix is the compressed flag; writing 1 there claims
    // compression while the bytes that follow stay plain.
    framed[0] = char(flag);
    return Raw(h2::Data, endStream ? EndStream : 0, stream, framed);
}

// A connection whose calls are recorded, with the program's two kinds of method.
struct TWire {
    // The handlers capture this while Connection is being built, which works because the members
    // they fill are declared before it. Read then collects whatever the session queued at its
    // start.
    TWire() : Connection(Handlers(), Limits(), THttp2Limits{}, std::chrono::steady_clock::now()) { Read(); }
    static TGrpcLimits Limits() {
        TGrpcLimits limits;
        // Small enough for both edges to be tested: a message of 1000 bytes is taken, and a prefix
        // that announces 1001 is refused.
        limits.MessageBytes = 1000;
        return limits;
    }
    TGrpcConnection::THandlers Handlers() {
        TGrpcConnection::THandlers h;
        // The return value says whether the path is known, and streamed whether messages are to be
        // handed over one by one. A path that is neither of the two gives false and is refused.
        h.Method = [](std::string_view path, bool& streamed) {
            streamed = path == Upload;
            return path == Noop || path == Upload;
        };
        // The call is copied, so a test can look at it after the handler has returned. A reference
        // into Calls holds until the next call is pushed.
        h.Called = [this](TGrpcCall& call) { Calls.push_back(call); };
        h.Message = [this](TGrpcCallId, std::string& message) { Messages.push_back(message); };
        h.RequestEnded = [this](TGrpcCallId id) { RequestsEnded.push_back(id.Stream); };
        // Ends are counted per stream, so a second report for the same call would show as 2. A
        // request refused before it was handed over leaves no entry at all, which the refusal test
        // relies on.
        h.Ended = [this](TGrpcCallId id, bool handed) {
            if (handed) ++Ended[id.Stream];
        };
        h.Progress = [this](TGrpcCallId id, size_t n) { Progress[id.Stream] += n; };
        return h;
    }
    // Feeds the bytes as if one read had brought them, then drains the answer. The result is the
    // session's own verdict on the connection, so a refused call still gives true.
    bool Feed(const std::string& bytes) {
        const bool ok = Connection.Session().Feed(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                  bytes.size(), std::chrono::steady_clock::now());
        Read();
        return ok;
    }
    void Read() {
        THttp2Session& s = Connection.Session();
        // Take has to see the bytes before Written releases them. The loop goes round again
        // because the session may have more to send once the first bytes are gone.
        while (!s.Outbound().empty()) {
            Frames.Take(s.Outbound());
            s.Written(s.Outbound().size());
        }
    }
    // The fields of the last header block sent on a stream.
    TFields LastBlock(int32_t stream) const {
        // Blocks holds the header blocks of all streams in the order they were sent, so the search
        // runs from the end: for an answered call it finds the trailers, not the opening headers.
        // A stream without a block gives empty fields.
        for (auto it = Frames.Blocks.rbegin(); it != Frames.Blocks.rend(); ++it)
            if (it->first == stream) return it->second;
        return {};
    }

    std::vector<TGrpcCall> Calls;
    std::vector<std::string> Messages;
    std::vector<int32_t> RequestsEnded;
    std::map<int32_t, int> Ended;
    std::map<int32_t, size_t> Progress;
    TServerFrames Frames;
    // Declared last, so it is built after the containers its handlers write to and destroyed
    // before them.
    TGrpcConnection Connection;
};

} // namespace

TEST(TGrpcWire, FormsOfItsHeaders) {
    struct TEncoded {
        const char* Name;
        std::string Text;
        // The cap counts encoded bytes. "请" is three bytes and encodes to nine, so "ab请" needs 2 +
        // 9 = 11: a cap of 11 keeps it, and a cap of 10 falls back to "ab".
        size_t Cap;
        std::string Expected;
    };
    for (const TEncoded& row :
         std::vector<TEncoded>{{"plain", "no such table", 100, "no such table"},
                               {"percent and controls", "100%\nx", 100, "100%25%0Ax"},
                               {"a whole character within the cap", "ab请求", 11, "ab%E8%AF%B7"},
                               {"never half a character", "ab请求", 10, "ab"},
                               {"a byte that begins no character", "a\xff", 10, "a%FF"},
                               {"the cap", std::string(20, 'a'), 5, "aaaaa"}}) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(GrpcPercentEncoded(row.Text, row.Cap), row.Expected);
    }
    struct TDecoded {
        const char* Name;
        std::string Text;
        // An empty text decodes to an empty string, which is a value; nullopt is kept for text
        // that is not base64.
        std::optional<std::string> Expected;
    };
    for (const TDecoded& row : std::vector<TDecoded>{{"padded", "5Lit5paH", "中文"},
                                                     {"padded with two", "YQ==", "a"},
                                                     {"unpadded", "YQ", "a"},
                                                     {"unpadded of two", "YWI", "ab"},
                                                     {"empty", "", ""},
                                                     {"no base64", "a$b!", std::nullopt}}) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(GrpcBase64Decoded(row.Text), row.Expected);
    }
    struct TTimeout {
        const char* Text;
        // The unit's case matters: 'm' is milliseconds and 'M' minutes. At most eight digits are
        // taken, so nine give nullopt, as do a missing number, a sign or an unknown unit.
        std::optional<std::chrono::nanoseconds> Expected;
    };
    // Results are clamped at 99999999 s. 27777 h is 99,997,200 s and stays as it is; 27778 h is
    // 100,000,800 s and is clamped. Multiplying 99999999 h out to nanoseconds first would give
    // about 3.6e20, beyond a 64-bit count.
    for (const TTimeout& row : std::vector<TTimeout>{{"100m", 100ms},
                                                     {"5S", 5s},
                                                     {"2H", 2h},
                                                     {"3M", 3min},
                                                     {"7u", 7us},
                                                     {"99999999n", 99999999ns},
                                                     {"99999999S", 99999999s},
                                                     // Clamped, before it is multiplied.
                                                     {"99999999H", 99999999s},
                                                     {"27778H", 99999999s},
                                                     {"27777H", 27777h},
                                                     {"123456789S", std::nullopt},
                                                     {"10x", std::nullopt},
                                                     {"S", std::nullopt},
                                                     {"-1S", std::nullopt}}) {
        SCOPED_TRACE(row.Text);
        EXPECT_EQ(GrpcTimeout(row.Text), row.Expected);
    }
}

// Each row is one request that is refused: a trailers-only answer of its status and a Chinese
// cause, no call, nothing of its message kept, and its stream ended once.
TEST(TGrpcWire, RefusalsAreTrailersOnlyBeforeAnyByteOfTheirMessageIsKept) {
    struct TRow {
        const char* Name;
        // What the peer sends after its connection start. Some rows leave the request open, so
        // their answer has to come without waiting for the request's end.
        std::string Bytes;
        grpc::StatusCode Status;
        // A part of the message to look for, not its whole text.
        QString Cause;
    };
    // Byte strings with zeros are given their length, or they would end at the first one. The
    // prefix ending in 03 e9 announces 3 * 256 + 233 = 1001 bytes, one over the limit, and the 900
    // bytes after it would show in Unfinished if they were kept. The prefix ending in 09 announces
    // nine bytes and two follow. The long header is cut into pieces of 16000 bytes to stay under
    // HTTP/2's default frame size of 16384.
    const std::vector<TRow> rows = {
        {"the program's probe", Call(1, RequestBlock("/kv.probe/None"), true),
         grpc::StatusCode::UNIMPLEMENTED, "/kv.probe/None"},
        {"an unknown method", Call(1, RequestBlock("/kv.dbx.TDbxSqlSVR/Drop")) + Message(1, "x", true),
         grpc::StatusCode::UNIMPLEMENTED, "服务器没有方法"},
        {"not POST",
         Call(1,
              LiteralBlock({{":method", "GET"}, {":scheme", "http"}, {":path", Noop}, {":authority", "a"}}),
              true),
         grpc::StatusCode::INTERNAL, "不是 gRPC 调用"},
        {"another content type",
         Call(1, LiteralBlock({{":method", "POST"},
                               {":scheme", "http"},
                               {":path", Noop},
                               {":authority", "a"},
                               {"content-type", "text/plain"}})),
         grpc::StatusCode::INTERNAL, "不是 gRPC 调用"},
        {"a grpc-encoding", Call(1, RequestBlock(Noop, {{"grpc-encoding", "gzip"}})) + Message(1, "x", true),
         grpc::StatusCode::UNIMPLEMENTED, "压缩"},
        {"a compressed message", Call(1, RequestBlock(Noop)) + Message(1, "x", true, 1),
         grpc::StatusCode::UNIMPLEMENTED, "压缩"},
        {"a prefix beyond the limit",
         Call(1, RequestBlock(Noop)) + Raw(h2::Data, 0, 1, std::string("\0\0\0\x03\xe9", 5)) +
             Raw(h2::Data, 0, 1, std::string(900, 'x')),
         grpc::StatusCode::RESOURCE_EXHAUSTED, "请求消息长1001字节"},
        {"a second message of a unary call",
         Call(1, RequestBlock(Noop)) + Message(1, "one") + Message(1, "two", true),
         grpc::StatusCode::INTERNAL, "只含一条消息"},
        {"no message", Call(1, RequestBlock(Noop), true), grpc::StatusCode::INTERNAL, "只含一条消息"},
        {"a message cut short",
         Call(1, RequestBlock(Noop)) + Raw(h2::Data, EndStream, 1, std::string("\0\0\0\0\x09xy", 7)),
         grpc::StatusCode::INTERNAL, "未完整"},
        {"metadata that is no base64", Call(1, RequestBlock(Noop, {{"x-dbx-user-bin", "a$b"}}), true),
         grpc::StatusCode::INTERNAL, "x-dbx-user-bin"},
        {"a timeout of no form", Call(1, RequestBlock(Noop, {{"grpc-timeout", "soon"}}), true),
         grpc::StatusCode::INTERNAL, "grpc-timeout"},
        {"a header list of 33 KB",
         HeaderBlockIn(1, RequestBlock(Noop, {{"x-long", std::string(33 << 10, 'h')}}), 16000),
         grpc::StatusCode::RESOURCE_EXHAUSTED, "请求的头部超过了服务器允许的32 KB"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // A fresh connection for each row, since every row uses stream 1 and HTTP/2 does not let a
        // stream number be used twice.
        TWire w;
        // Feed must still succeed: a refusal ends its stream and leaves the connection usable.
        ASSERT_TRUE(w.Feed(ClientStart() + row.Bytes));
        EXPECT_TRUE(w.Calls.empty());
        EXPECT_EQ(w.Connection.Unfinished(), 0);
        // Trailers-only means one HEADERS frame that also ends the stream, with no DATA. Opening
        // headers followed by trailers would make two.
        const std::vector<TSeenFrame> headers = w.Frames.Of(Headers, 1);
        ASSERT_EQ(headers.size(), 1u);
        EXPECT_TRUE(headers[0].Flags & EndStream);
        EXPECT_TRUE(w.Frames.Of(h2::Data, 1).empty());
        const TFields fields = w.LastBlock(1);
        // The HTTP status is 200 even for a refusal; gRPC carries the outcome in grpc-status.
        EXPECT_EQ(FieldOf(fields, ":status"), "200");
        EXPECT_EQ(FieldOf(fields, "content-type"), "application/grpc");
        EXPECT_EQ(FieldOf(fields, "grpc-status"), std::to_string(int(row.Status)));
        EXPECT_TRUE(
            QString::fromStdString(PercentDecoded(FieldOf(fields, "grpc-message"))).contains(row.Cause))
            << FieldOf(fields, "grpc-message");
        // The stream must be gone from the connection as well, including in the rows whose request
        // was never ended by the peer.
        EXPECT_EQ(w.Connection.Streams(), 0);
        EXPECT_TRUE(w.Ended.empty()); // no call was handed over
    }
}

// gRPC's content type, with a subtype or parameters, and nothing that merely begins like it.
TEST(TGrpcWire, OnlyGrpcsContentTypesMakeACall) {
    for (const auto& [type, taken] :
         std::vector<std::pair<std::string, bool>>{{"application/grpc", true},
                                                   {"application/grpc+proto", true},
                                                   {"application/grpc;charset=utf-8", true},
                                                   {"application/grpcweb", false},
                                                   {"application/json", false},
                                                   {"", false}}) {
        SCOPED_TRACE(type);
        TWire w;
        TFields fields = {{":method", "POST"}, {":scheme", "http"}, {":path", Noop}, {":authority", "a"}};
        // The empty string in the table stands for a request without the header, not for a header
        // with an empty value.
        if (!type.empty()) fields.emplace_back("content-type", type);
        ASSERT_TRUE(w.Feed(ClientStart() + Call(1, LiteralBlock(fields)) + Message(1, "m", true)));
        // A complete message follows the headers in each row, so the content type alone decides
        // between one call and none.
        EXPECT_EQ(w.Calls.size(), taken ? 1u : 0u);
    }
}

// The largest message is taken; its bytes may come a byte at a time; metadata is decoded,
// padded or not; the timeout is kept; the answer is HEADERS, one prefixed message, trailers.
TEST(TGrpcWire, AUnaryCallIsHandedOverWholeAndAnswered) {
    TWire w;
    // Exactly the limit of TWire, so an off-by-one in the size check would refuse it.
    const std::string request(1000, 'q');
    const std::string bytes = Call(1, RequestBlock(Noop, {{"x-dbx-user-bin", "566h55CG5ZGY"},
                                                          {"x-dbx-db-bin", "S3YxM0RhdGE"},
                                                          {"grpc-timeout", "5S"},
                                                          {"x-plain", "v"}})) +
                              Message(1, request, true);
    ASSERT_TRUE(w.Feed(ClientStart()));
    // Feeding one byte at a time splits the frame headers, the header block and the message prefix
    // at every possible place. The last byte is held back to show that nothing is handed over
    // before it.
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        ASSERT_TRUE(w.Feed(bytes.substr(i, 1)));
    EXPECT_TRUE(w.Calls.empty());
    // Unfinished counts the bytes of the message without its five-byte prefix, here 1000 - 1 =
    // 999.
    EXPECT_EQ(w.Connection.Unfinished(), int64_t(request.size()) - 1);
    ASSERT_TRUE(w.Feed(bytes.substr(bytes.size() - 1)));
    ASSERT_EQ(w.Calls.size(), 1u);
    const TGrpcCall& call = w.Calls[0];
    EXPECT_EQ(call.Path, Noop);
    EXPECT_EQ(call.Message, request);
    EXPECT_EQ(call.Metadata.at("x-dbx-user-bin"), "管理员");
    // The eleven characters sent lack the '=' that would pad them to twelve, and still decode to
    // the eight bytes of the name.
    EXPECT_EQ(call.Metadata.at("x-dbx-db-bin"), "Kv13Data");
    EXPECT_EQ(call.Metadata.at("x-plain"), "v");
    // A header that belongs to the transport is not passed on as metadata.
    EXPECT_EQ(call.Metadata.count("te"), 0u);
    EXPECT_EQ(call.Timeout, std::chrono::nanoseconds(5s));
    // Within gives the smaller of the peer's timeout and the server's own bound: 5 s against 60 s
    // is 5 s, and against 2 s it is 2 s.
    EXPECT_EQ(call.Within(60s), std::chrono::nanoseconds(5s));
    EXPECT_EQ(call.Within(2s), std::chrono::nanoseconds(2s));
    EXPECT_EQ(w.Connection.Unfinished(), 0);

    ASSERT_TRUE(w.Connection.Send(call.Id, "reply"));
    ASSERT_TRUE(w.Connection.Finish(call.Id, grpc::StatusCode::OK, ""));
    // The call is over for its sender as soon as Finish returns, although Read has not yet taken a
    // byte of the answer.
    EXPECT_FALSE(w.Connection.Send(call.Id, "late"));
    w.Read();
    const std::vector<TSeenFrame> data = w.Frames.Of(h2::Data, 1);
    ASSERT_EQ(data.size(), 1u);
    // A flag of 0, the length 5 in four big-endian bytes, then the text: 5 + 5 = 10 bytes.
    EXPECT_EQ(data[0].Payload, std::string("\0\0\0\0\x05reply", 10));
    EXPECT_FALSE(data[0].Flags & EndStream);
    // Progress counts the prefix too, so it comes to 10 for a reply of five characters.
    EXPECT_EQ(w.Progress[1], data[0].Payload.size());
    ASSERT_EQ(w.Frames.Of(Headers, 1).size(), 2u);
    // With a single stream on the connection the last block is the trailers and the one before it
    // the answer's opening headers.
    EXPECT_EQ(FieldOf(w.Frames.Blocks[w.Frames.Blocks.size() - 2].second, "content-type"),
              "application/grpc");
    EXPECT_EQ(FieldOf(w.LastBlock(1), "grpc-status"), "0");
    EXPECT_EQ(w.Ended[1], 1);
    EXPECT_EQ(w.Connection.Streams(), 0);
}

// An upload's call begins at its headers, its messages are handed over as they come, its
// answers go while its request is open, and its end comes after them.
TEST(TGrpcWire, AStreamedRequestHandsOverItsMessagesAsTheyCome) {
    TWire w;
    // No message has been sent and the request is still open, yet the call is already there.
    ASSERT_TRUE(w.Feed(ClientStart() + Call(1, RequestBlock(Upload, {{"grpc-timeout", "1m"}}))));
    ASSERT_EQ(w.Calls.size(), 1u);
    EXPECT_FALSE(w.Calls[0].Timeout); // an upload is bounded by its parts' pace
    // Without a timeout of its own the call takes the server's bound unchanged.
    EXPECT_EQ(w.Calls[0].Within(60s), std::chrono::nanoseconds(60s));
    const TGrpcCallId id = w.Calls[0].Id;
    const std::string two = GrpcFramed("part two") + GrpcFramed("part three");
    // The cut at byte 7 falls after the prefix and two letters of "part two". That DATA frame
    // completes no message; the next brings the remaining six letters and all of "part three", so
    // two messages come out of one frame.
    ASSERT_TRUE(w.Feed(Message(1, "part one") + Raw(h2::Data, 0, 1, two.substr(0, 7)) +
                       Raw(h2::Data, 0, 1, two.substr(7))));
    EXPECT_EQ(w.Messages, (std::vector<std::string>{"part one", "part two", "part three"}));
    ASSERT_TRUE(w.Connection.Send(id, "taken"));
    w.Read();
    EXPECT_EQ(w.Frames.Of(h2::Data, 1).size(), 1u);
    EXPECT_TRUE(w.RequestsEnded.empty());
    // An empty DATA frame may end the request. It brings no message, so Messages stays at three
    // and the end alone is reported.
    ASSERT_TRUE(w.Feed(Raw(h2::Data, EndStream, 1)));
    EXPECT_EQ(w.RequestsEnded, std::vector<int32_t>{1});
    ASSERT_TRUE(w.Connection.Finish(id, grpc::StatusCode::OK, ""));
    w.Read();
    EXPECT_EQ(w.Ended[1], 1);
    // Both sides ended the stream normally, so no reset is needed to close it.
    EXPECT_TRUE(w.Frames.Of(h2::RstStream).empty());
}

// A call whose stream the peer reset, or whose connection ended, is told its end once; an
// answer for it, or for a stream of another generation, is dropped.
TEST(TGrpcWire, AnAnswerForAStreamThatHasGoneIsDropped) {
    TWire w;
    // Stream 1 is a unary call already handed over and waiting for its answer; stream 3 is an
    // upload still open. The two are ended in different ways below.
    ASSERT_TRUE(w.Feed(ClientStart() + Call(1, RequestBlock(Noop)) + Message(1, "a", true) +
                       Call(3, RequestBlock(Upload))));
    ASSERT_EQ(w.Calls.size(), 2u);
    const TGrpcCallId first = w.Calls[0].Id, upload = w.Calls[1].Id;
    // The stream number is right and the stream is open, but the generation is not, so the answer
    // is dropped. The number alone would let a late answer reach a stream of the same number
    // elsewhere.
    EXPECT_FALSE(w.Connection.Send({first.Stream, first.Generation + 7}, "x"));
    ASSERT_TRUE(w.Feed(Raw(h2::RstStream, 0, 1, Be32(NGHTTP2_CANCEL))));
    EXPECT_EQ(w.Ended[1], 1);
    EXPECT_FALSE(w.Connection.Send(first, "x"));
    EXPECT_FALSE(w.Connection.Finish(first, grpc::StatusCode::OK, ""));
    // Asking about a call that has gone gives 0, not an error.
    EXPECT_EQ(w.Connection.Queued(first), 0u);
    // The dropped answer must leave no trace on the wire, not even its opening headers.
    EXPECT_TRUE(w.Frames.Of(Headers, 1).empty());
    w.Connection.Session().Close();
    // Closing the session ends the upload and does not report stream 1 a second time.
    EXPECT_EQ(w.Ended, (std::map<int32_t, int>{{1, 1}, {3, 1}}));
    EXPECT_FALSE(w.Connection.Finish(upload, grpc::StatusCode::OK, ""));
}

namespace {

// A server of one thread on a loopback port: each connection's bytes fed to its TGrpcConnection,
// each call answered after the read that brought it, as a worker's completion comes back to the
// loop; a method answers on the loop's thread.
class TLoopbackServer {
public:
    struct TMethod {
        using TCall = std::function<void(TGrpcConnection& wire, const TGrpcCall& call)>;
        using TMessage =
            std::function<void(TGrpcConnection& wire, TGrpcCallId id, const std::string& message)>;
        using TEnd = std::function<void(TGrpcConnection& wire, TGrpcCallId id)>;
        // A streamed request's methods set Message and RequestEnded.
        TMethod(TCall call, TMessage message = {}, TEnd requestEnded = {})
            : Call(std::move(call)), Message(std::move(message)), RequestEnded(std::move(requestEnded)) {}
        TCall Call;       // a unary call whole, or a streamed request's call at its headers
        // Whether this is set decides in Handlers if the method counts as streamed.
        TMessage Message; // a streamed request's messages
        // Called without a check, so leaving it empty in a method that has Message would throw
        // std::bad_function_call on the loop's thread.
        TEnd RequestEnded;
    };

    explicit TLoopbackServer(std::map<std::string, TMethod> methods) : FMethods(std::move(methods)) {
        // The listener does not block, so the accept loop in Run stops once no connection is
        // waiting.
        FListener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Used twice: as the size given to bind, then as the in-and-out length of getsockname. The
        // port is left at 0 for the system to choose, and getsockname reads back which one it
        // chose.
        socklen_t length = sizeof address;
        if (FListener < 0 || bind(FListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(FListener, 16) != 0 ||
            getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the test's listener could not be made");
        Port = ntohs(address.sin_port);
        // Started last, once Port is set and the socket listens, so a client may connect as soon
        // as the constructor has returned.
        FThread = std::thread([this] { Run(); });
    }
    ~TLoopbackServer() {
        // The order matters: the loop sees the flag after at most one poll timeout plus its
        // current turn, join waits for that, and the listener is closed when the thread no longer
        // uses it.
        FStop = true;
        FThread.join();
        close(FListener);
    }

    int Port = 0;
    // What the calls brought, for the test to look at once they are answered.
    std::mutex Lock;
    // Written on the loop's thread, so a test takes Lock to read it. A call is recorded before its
    // answer is queued, so a client that has its answer will find the call here.
    std::vector<TGrpcCall> Calls;
    std::atomic<int> Ended{0};

private:
    struct TConnection {
        int Fd = -1;
        std::unique_ptr<TGrpcConnection> Wire;
        // Answers queued by the handlers while the session is being fed. They run after Feed has
        // returned, so a method does not call back into the wire from inside one of its handlers.
        std::vector<std::function<void()>> Waiting;
    };

    void Run() {
        // A list, because the handlers keep a reference to their TConnection: elements must not
        // move when others are added or erased.
        std::list<TConnection> connections;
        while (!FStop) {
            std::vector<pollfd> polls{{FListener, POLLIN, 0}};
            // Reading is not asked for while the outbound buffer is full, or unread bytes would
            // make poll return at once again and again. Writing is asked for when there is
            // something to write, for the same reason.
            for (TConnection& c : connections) {
                const THttp2Session& s = c.Wire->Session();
                polls.push_back(
                    {c.Fd, short((s.OutboundFull() ? 0 : POLLIN) | (s.Outbound().empty() ? 0 : POLLOUT)), 0});
            }
            // The results are not looked at: poll serves as the wait, and each connection takes a
            // step after it. The 20 ms bound lets the loop notice FStop and call Tick when the
            // sockets are quiet.
            poll(polls.data(), polls.size(), 20);
            for (int fd; (fd = accept4(FListener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
                // The element is placed in the list first, so that the handlers made on the next
                // lines refer to its final address.
                TConnection& c = connections.emplace_back();
                c.Fd = fd;
                c.Wire = std::make_unique<TGrpcConnection>(Handlers(c), TGrpcLimits{}, THttp2Limits{},
                                                           std::chrono::steady_clock::now());
            }
            for (auto it = connections.begin(); it != connections.end();) {
                if (Step(*it)) {
                    ++it;
                } else {
                    // The wire goes first, while the TConnection its handlers refer to still
                    // exists. Answers still waiting are discarded with the element.
                    it->Wire.reset();
                    close(it->Fd);
                    it = connections.erase(it);
                }
            }
        }
        for (TConnection& c : connections) {
            c.Wire.reset();
            close(c.Fd);
        }
    }

    TGrpcConnection::THandlers Handlers(TConnection& c) {
        TGrpcConnection::THandlers h;
        h.Method = [this](std::string_view path, bool& streamed) {
            const auto it = FMethods.find(std::string(path));
            streamed = it != FMethods.end() && it->second.Message;
            return it != FMethods.end();
        };
        h.Called = [this, &c](TGrpcCall& call) {
            {
                std::lock_guard guard(Lock);
                Calls.push_back(call);
            }
            // The call is copied into the closure because it runs after the handler's argument has
            // gone.
            c.Waiting.push_back([this, &c, call] { FMethods.at(call.Path).Call(*c.Wire, call); });
            // Later messages and the request's end bring just an id, so the path is kept to find
            // their method again.
            Paths[call.Id.Stream] = call.Path;
        };
        h.Message = [this, &c](TGrpcCallId id, std::string& message) {
            c.Waiting.push_back(
                [this, &c, id, message] { FMethods.at(Paths[id.Stream]).Message(*c.Wire, id, message); });
        };
        h.RequestEnded = [this, &c](TGrpcCallId id) {
            c.Waiting.push_back([this, &c, id] { FMethods.at(Paths[id.Stream]).RequestEnded(*c.Wire, id); });
        };
        h.Ended = [this](TGrpcCallId, bool handed) { Ended += handed; };
        return h;
    }

    // One turn of a connection: read, answer the calls that came, write; false: it ends.
    bool Step(TConnection& c) {
        THttp2Session& s = c.Wire->Session();
        const auto now = std::chrono::steady_clock::now();
        bool open = true;
        if (!s.OutboundFull()) {
            uint8_t buffer[16384];
            const ssize_t n = read(c.Fd, buffer, sizeof buffer);
            // A read of 0 bytes means the peer has closed. EAGAIN means nothing has come yet, and
            // the turn goes on so that waiting answers and queued bytes still move.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return false;
            if (n > 0) open = s.Feed(buffer, size_t(n), now);
        }
        std::vector<std::function<void()>> waiting;
        // Swapped out before running, so anything an answer might queue goes to the next turn and
        // cannot disturb this loop.
        waiting.swap(c.Waiting);
        for (const auto& answer : waiting)
            answer();
        // Tick stands first so that it runs even when open is already false; the other way round
        // the && would skip it.
        open = s.Tick(now) && open;
        while (!s.Outbound().empty()) {
            const ssize_t n = write(c.Fd, s.Outbound().data(), s.Outbound().size());
            // A full socket buffer ends the turn; what is left stays in the outbound buffer, and
            // POLLOUT brings the loop back for it.
            if (n <= 0) break;
            s.Written(size_t(n));
        }
        // A session that takes no more input is kept until its last bytes are written, so the peer
        // can still read why it ended.
        return (open || !s.Outbound().empty()) && !s.IsDone();
    }

    const std::map<std::string, TMethod> FMethods;
    std::map<int32_t, std::string> Paths; // of the streamed calls (one connection in these tests)
    int FListener = -1;
    // Set by the thread that destroys the server and read by the loop.
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

template <typename T> std::string Serialized(const T& message) {
    std::string bytes;
    message.SerializeToString(&bytes);
    return bytes;
}

} // namespace

// The program's own channel (its arguments: retries off, 64 MB messages, no compression) and
// its stubs against the two layers: a unary call and its metadata, a method the server lacks,
// streamed answers (one far beyond the client's window), an upload answered part by part, and
// refusals whose Chinese cause comes whole, or cut at a character.
TEST(TGrpcWire, TheProgramsClientIsServed) {
    const std::string refusal = "服务器同时等待首条消息的调用已达其上限（8个），本次调用未执行，请稍后再试";
    std::string longCause;
    // Each character here is three bytes of UTF-8, so the text is 1000 * 15 = 15000 bytes and
    // three times that once percent-encoded.
    for (int i = 0; i < 1000; ++i)
        longCause += "帐套服务器";
    // Declared before the server, as are the two texts, because the methods hold references to
    // them; the server's destructor joins its thread before they go.
    size_t uploaded = 0;
    TLoopbackServer server({
        {"/kv.dbx.TDbxSqlSVR/Noop", {[](TGrpcConnection& wire, const TGrpcCall& call) {
             dbx::SessionRequest request;
             // A failed ASSERT leaves just this lambda: the call then gets no answer, and the
             // client runs into its deadline.
             ASSERT_TRUE(request.ParseFromString(call.Message));
             dbx::ResultReply reply;
             reply.set_result(42);
             // The request's own text comes back in the reply, which shows that the message
             // crossed in both directions.
             reply.set_cause("会话 " + request.sessioniidstr());
             wire.Send(call.Id, Serialized(reply));
             wire.Finish(call.Id, grpc::StatusCode::OK, "");
         }}},
        // Three small blocks, or forty of 128 KB: far beyond the client's window of a stream.
        {"/kv.dbx.TDbxSqlSVR/ExecuteQuerySql", {[](TGrpcConnection& wire, const TGrpcCall& call) {
             dbx::SqlRequest request;
             ASSERT_TRUE(request.ParseFromString(call.Message));
             const bool big = request.sqlstr() == "big";
             for (int block = 1; block <= (big ? 40 : 3); ++block) {
                 dbx::RowBlock rows;
                 // Small block n has n rows, so three blocks give 1 + 2 + 3 = 6 rows. A big block
                 // has a single row whose letter changes from block to block, so a lost or swapped
                 // neighbour would show.
                 for (int row = 0; row < (big ? 1 : block); ++row)
                     rows.add_rows()->add_values()->set_text(
                         big ? std::string(128 << 10, char('a' + block % 26))
                             : "第" + std::to_string(block) + "块");
                 wire.Send(call.Id, Serialized(rows));
             }
             // Called while megabytes may still be queued; the status must follow the last block,
             // not overtake it.
             wire.Finish(call.Id, grpc::StatusCode::OK, "");
         }}},
        {"/kv.dbx.TDbxSqlSVR/ExecuteBatchSql", {[&](TGrpcConnection& wire, const TGrpcCall& call) {
             dbx::SqlRequest request;
             ASSERT_TRUE(request.ParseFromString(call.Message));
             // Finished without a Send, so the client gets a status and no reply.
             wire.Finish(call.Id, grpc::StatusCode::RESOURCE_EXHAUSTED,
                         request.sqlstr() == "long" ? longCause : refusal);
         }}},
        // Each part of an upload answered with the bytes stored so far, while the request is open.
        {"/kv.dbx.TDbxSqlSVR/UploadAnnex",
         {[&](TGrpcConnection&, const TGrpcCall&) { uploaded = 0; },
          [&](TGrpcConnection& wire, TGrpcCallId id, const std::string& message) {
              dbx::UploadUp up;
              ASSERT_TRUE(up.ParseFromString(message));
              // The head gets no answer. The client counts on this: its first Read has to match
              // its first part of data.
              if (up.Part_case() != dbx::UploadUp::kData) return;
              uploaded += up.data().size();
              dbx::UploadDown down;
              down.set_progress("{\"Position\": " + std::to_string(uploaded) + "}");
              wire.Send(id, Serialized(down));
          },
          [&](TGrpcConnection& wire, TGrpcCallId id) {
              dbx::UploadDown down;
              // Sent once the client has ended its side, as the last message before the status.
              down.set_result(0);
              wire.Send(id, Serialized(down));
              wire.Finish(id, grpc::StatusCode::OK, "");
          }}},
    });
    TDbxConnection connection(QStringLiteral("127.0.0.1"), server.Port, QStringLiteral("管理员"),
                              QStringLiteral("口令"));
    const auto stub = dbx::TDbxSqlSVR::NewStub(connection.Channel());

    {
        grpc::ClientContext context;
        connection.PrepareCall(context, false);
        dbx::SessionRequest request;
        request.set_sessioniidstr("{0A3B}");
        dbx::ResultReply reply;
        const grpc::Status status = stub->Noop(&context, request, &reply);
        ASSERT_TRUE(status.ok()) << status.error_message();
        EXPECT_EQ(reply.result(), 42);
        EXPECT_EQ(reply.cause(), "会话 {0A3B}");
        std::lock_guard guard(server.Lock);
        // Noop is the first call made on this server, so the size is still exactly one.
        ASSERT_EQ(server.Calls.size(), 1u);
        const TGrpcCall& call = server.Calls[0];
        EXPECT_EQ(call.Metadata.at(DbxUserKey), "管理员");
        EXPECT_EQ(call.Metadata.at(DbxPasswordKey), "口令");
        ASSERT_TRUE(call.Timeout);
        // What travels is the time left until the client's deadline, not the configured value, so
        // the test checks a range.
        EXPECT_GT(*call.Timeout, std::chrono::nanoseconds(0));
        EXPECT_LE(*call.Timeout, std::chrono::milliseconds(TDbxTimeouts::SilenceMs.load()));
    }
    {
        grpc::GenericStub generic(connection.Channel());
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + 60s);
        const grpc::Slice empty;
        // One empty slice makes a valid message of zero bytes.
        const grpc::ByteBuffer request(&empty, 1);
        grpc::ByteBuffer reply;
        std::promise<grpc::Status> done;
        // A generic stub takes any path, so this reaches the server without a generated method.
        // The callback runs on a gRPC thread; waiting on the future keeps the locals it refers to
        // alive until then.
        generic.UnaryCall(&context, "/kv.probe/None", grpc::StubOptions(), &request, &reply,
                          [&](grpc::Status s) { done.set_value(std::move(s)); });
        EXPECT_EQ(done.get_future().get().error_code(), grpc::StatusCode::UNIMPLEMENTED);
    }
    // The first value of each row of a query's answer.
    const auto query = [&](const std::string& sql) {
        grpc::ClientContext context;
        connection.PrepareCall(context, true);
        // If the flow of data stalled, the test would fail after a minute and not hang.
        context.set_deadline(std::chrono::system_clock::now() + 60s);
        dbx::SqlRequest request;
        request.set_sqlstr(sql);
        const auto reader = stub->ExecuteQuerySql(&context, request);
        std::vector<std::string> seen;
        for (dbx::RowBlock rows; reader->Read(&rows);)
            for (const dbx::Row& row : rows.rows())
                seen.push_back(row.values(0).text());
        // Read gives false at the end of the stream and on failure alike, so the status has to be
        // asked for to tell them apart.
        const grpc::Status status = reader->Finish();
        EXPECT_TRUE(status.ok()) << status.error_message();
        return seen;
    };
    EXPECT_EQ(query("select"),
              (std::vector<std::string>{"第1块", "第2块", "第2块", "第3块", "第3块", "第3块"}));
    const std::vector<std::string> big = query("big");
    // Forty blocks of 128 KB are 5 MB, so this arrives complete just when sending resumes each
    // time the client opens its window again.
    ASSERT_EQ(big.size(), 40u);
    for (int block = 1; block <= 40; ++block)
        EXPECT_EQ(big[block - 1], std::string(128 << 10, char('a' + block % 26)));
    {
        grpc::ClientContext context;
        connection.PrepareCall(context, true);
        context.set_deadline(std::chrono::system_clock::now() + 60s);
        const auto stream = stub->UploadAnnex(&context);
        dbx::UploadUp up;
        up.mutable_head()->set_filename("a.jpg");
        ASSERT_TRUE(stream->Write(up));
        dbx::UploadDown down;
        for (int part = 1; part <= 3; ++part) {
            // Data and head share one oneof, so setting the data drops the head from the message.
            up.set_data(std::string(DbxChunkSize, 'p'));
            ASSERT_TRUE(stream->Write(up));
            // Reading after each write proves that a part is answered while the request is open: a
            // server that waited for the request's end would leave both sides waiting until the
            // deadline.
            ASSERT_TRUE(stream->Read(&down));
            EXPECT_EQ(down.progress(), "{\"Position\": " + std::to_string(part * DbxChunkSize) + "}");
        }
        // Ends the client's side, which sets off RequestEnded on the server; the result read next
        // comes from there.
        ASSERT_TRUE(stream->WritesDone());
        ASSERT_TRUE(stream->Read(&down));
        EXPECT_EQ(down.Part_case(), dbx::UploadDown::kResult);
        const grpc::Status status = stream->Finish();
        ASSERT_TRUE(status.ok()) << status.error_message();
    }
    // A Chinese character takes nine bytes encoded and three decoded, so a cap of C bytes holds C
    // / 9 whole characters, or (C / 9) * 3 bytes of text. A cap of 100, for example, would keep 11
    // characters, or 33 bytes. The short text must come back complete.
    for (const auto& [sql, expected] : std::vector<std::pair<std::string, std::string>>{
             {"short", refusal}, {"long", longCause.substr(0, (TGrpcLimits{}.StatusMessageBytes / 9) * 3)}}) {
        SCOPED_TRACE(sql);
        grpc::ClientContext context;
        connection.PrepareCall(context, false);
        dbx::SqlRequest request;
        request.set_sqlstr(sql);
        dbx::ResultReply reply;
        const grpc::Status status = stub->ExecuteBatchSql(&context, request, &reply);
        EXPECT_EQ(status.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
        EXPECT_EQ(status.error_message(), expected);
    }
}
