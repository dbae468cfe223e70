// gRPC's wire over one connection's HTTP/2 session: the forms of its headers and messages, and
// the table of the connection's streams.
#include "bookserver/Bookd.GrpcWire.h"

#include <QByteArray>
#include <QString>

#include <google/protobuf/message_lite.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace kv {

namespace {

// Turns the events of one HTTP/2 session into gRPC calls, and the calls' answers back into
// headers, framed messages and trailers. The session reports a stream's begin, headers, data, end
// and close, and each event works on that stream's entry in FStreams, whose State says what may
// still come. A request of one message is gathered whole and handed to the handlers at its end; a
// streamed one is handed over once its headers end, and its messages follow one by one. Answers
// name their call by stream and generation, and fail once it is finished or gone. Refuse answers a
// bad request in one place and gives back the bytes held for it.
constexpr char ContentType[] = "application/grpc";

std::string Text(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The bytes of the UTF-8 character that Lead begins (1 for a byte that begins none).
size_t CharacterBytes(const std::string_view text, size_t at) {
    const auto lead = uint8_t(text[at]);
    // Bytes below 0xc2 are ASCII, continuation bytes or the leads of overlong forms, and those
    // from 0xf5 lead nothing, so they count as one byte. 0xe4 gives 3, provided that two
    // continuation bytes follow within the text.
    const size_t n = lead < 0xc2 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : lead < 0xf5 ? 4 : 1;
    if (n == 1 || at + n > text.size()) return 1;
    for (size_t i = 1; i < n; ++i)
        if ((uint8_t(text[at + i]) & 0xc0) != 0x80) return 1;
    return n;
}

constexpr size_t GrpcPrefixBytes = 5;

// A message's prefix: not compressed, its length.
void PutPrefix(char* Prefix, uint32_t Length) {
    Prefix[0] = 0;
    // The length is big-endian: 300 (0x12c) makes the prefix 00 00 00 01 2c.
    Prefix[1] = char(Length >> 24);
    Prefix[2] = char(Length >> 16);
    Prefix[3] = char(Length >> 8);
    Prefix[4] = char(Length);
}

// Printable ASCII goes as it is; '%' does not, since it begins an escape.
bool Plain(uint8_t c) {
    return c >= 0x20 && c <= 0x7e && c != '%';
}

} // namespace

std::string GrpcFramed(std::string_view Message) {
    std::string framed(GrpcPrefixBytes, '\0');
    PutPrefix(framed.data(), uint32_t(Message.size()));
    framed.append(Message);
    return framed;
}

bool GrpcFramed(const google::protobuf::MessageLite& Message, std::string& Framed) {
    // Beyond 2 GB protobuf writes no message (its cached sizes are ints).
    const size_t size = Message.ByteSizeLong();
    // Returning here leaves Framed untouched; a false from the end of the method leaves it
    // overwritten.
    if (size > size_t(INT_MAX)) return false;
    Framed.resize(GrpcPrefixBytes + size);
    PutPrefix(Framed.data(), uint32_t(size));
    // The message is written straight behind the prefix, which saves a copy of it.
    uint8_t* const begin = reinterpret_cast<uint8_t*>(Framed.data()) + GrpcPrefixBytes;
    // The sizes ByteSizeLong cached: a message that changed meanwhile writes other than it said.
    return Message.SerializeWithCachedSizesToArray(begin) == begin + size;
}

// Cap bounds the encoded bytes, and a character is written whole or not at all, so a cut text
// still decodes to whole characters. A Chinese character of three bytes costs 9: with a Cap of 20
// two of them fit, and the third ends the text at 18.
std::string GrpcPercentEncoded(std::string_view Text, size_t Cap) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t at = 0; at < Text.size();) {
        const size_t n = CharacterBytes(Text, at);
        size_t cost = 0;
        for (size_t i = 0; i < n; ++i)
            cost += Plain(uint8_t(Text[at + i])) ? 1 : 3;
        if (out.size() + cost > Cap) break;
        for (size_t i = 0; i < n; ++i) {
            const auto c = uint8_t(Text[at + i]);
            if (Plain(c)) {
                out += char(c);
            } else {
                out += '%';
                out += Hex[c >> 4];
                out += Hex[c & 15];
            }
        }
        at += n;
    }
    return out;
}

std::optional<std::string> GrpcBase64Decoded(std::string_view Text) {
    // fromRawData only borrows Text's bytes, so Text must outlive the decoding; the result is a
    // copy of its own.
    const auto result =
        QByteArray::fromBase64Encoding(QByteArray::fromRawData(Text.data(), qsizetype(Text.size())),
                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return std::string(result.decoded.constData(), size_t(result.decoded.size()));
}

std::optional<std::chrono::nanoseconds> GrpcTimeout(std::string_view Text) {
    using namespace std::chrono;
    // One to eight digits and a unit: "100m" is 100 milliseconds, while "m" alone or nine digits
    // are no timeout. Eight digits keep the value below 100,000,000.
    if (Text.size() < 2 || Text.size() > 9) return std::nullopt;
    int64_t value = 0;
    for (const char c : Text.substr(0, Text.size() - 1)) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // The unit's nanoseconds; the time is clamped before it is multiplied, to the longest the
    // seconds' unit can say (8 digits of hours would pass what 64 bits of nanoseconds hold).
    int64_t unit;
    switch (Text.back()) {
    case 'H':
        unit = nanoseconds(hours(1)).count();
        break;
    case 'M':
        unit = nanoseconds(minutes(1)).count();
        break;
    case 'S':
        unit = nanoseconds(seconds(1)).count();
        break;
    case 'm':
        unit = nanoseconds(milliseconds(1)).count();
        break;
    case 'u':
        unit = nanoseconds(microseconds(1)).count();
        break;
    case 'n':
        unit = 1;
        break;
    default:
        return std::nullopt;
    }
    // Comparing by division keeps the product from overflowing, as it is formed only when it stays
    // within the longest timeout.
    return value > GrpcLongestTimeout.count() / unit ? GrpcLongestTimeout : nanoseconds(value * unit);
}

TGrpcConnection::TGrpcConnection(THandlers Handlers, const TGrpcLimits& Limits, const THttp2Limits& Http2,
                                 TTime Now)
    : FHandlers(std::move(Handlers)), FLimits(Limits), FSession(*this, Http2, Now) {}

TGrpcConnection::~TGrpcConnection() {
    // The session's walk tells the calls still open their end while the table is whole.
    FSession.Close();
}

// An id whose generation is not the entry's finds nothing. The pointer holds only until the stream
// closes, which a handler's answer can bring about.
TGrpcConnection::TStream* TGrpcConnection::Find(TGrpcCallId Id) {
    const auto it = FStreams.find(Id.Stream);
    return it == FStreams.end() || it->second.Generation != Id.Generation ? nullptr : &it->second;
}

void TGrpcConnection::StreamBegins(int32_t Stream) {
    TStream& s = FStreams[Stream];
    s.Generation = ++FGeneration;
    s.Call.Id = {Stream, s.Generation};
    // Begins admits the stream with an empty text or gives the reason against it. The refusal
    // waits for HeadersEnd, which sends it before looking at anything else. A stream not admitted
    // is not Counted, and the handlers hear no more of it, not even its end.
    const std::string refusal = FHandlers.Begins ? FHandlers.Begins(s.Call.Id) : std::string();
    s.Counted = refusal.empty();
    if (!s.Counted) {
        s.RefusalCode = grpc::StatusCode::RESOURCE_EXHAUSTED;
        s.Refusal = refusal;
    }
}

void TGrpcConnection::Header(int32_t Stream, std::string_view Name, std::string_view Value) {
    TStream& s = FStreams.at(Stream);
    // The values are only collected here and judged in HeadersEnd, so the order in which the
    // headers come does not matter.
    if (Name == ":method") {
        s.Method = Value;
    } else if (Name == ":path") {
        s.Call.Path = Value;
    } else if (Name == "content-type") {
        s.ContentType = Value;
    } else if (Name == "grpc-encoding") {
        s.Encoding = Value;
    } else if (Name == "grpc-timeout") {
        s.Timeout = Value;
    } else if (Name.empty() || Name[0] == ':' || Name == "te" || Name == "user-agent" ||
               Name.substr(0, 5) == "grpc-") {
        // HTTP/2's own and gRPC's reserved headers are no metadata of the program.
    } else if (EndsWith(Name, "-bin")) {
        if (std::optional<std::string> value = GrpcBase64Decoded(Value))
            s.Call.Metadata[std::string(Name)] = std::move(*value);
        else if (s.Refusal.empty()) {
            s.RefusalCode = grpc::StatusCode::INTERNAL;
            s.Refusal = Text(QStringLiteral("请求头 %1 的值不是 Base64 编码")
                                 .arg(QString::fromUtf8(Name.data(), qsizetype(Name.size()))));
        }
    } else {
        s.Call.Metadata[std::string(Name)] = Value;
    }
}

void TGrpcConnection::HeaderListCut(int32_t Stream, int64_t Bytes) {
    TStream& s = FStreams.at(Stream);
    // This overrides an earlier refusal. HeadersEnd tests ListCut before the method and content
    // type, which may be among the headers that were cut.
    s.ListCut = true;
    s.RefusalCode = grpc::StatusCode::RESOURCE_EXHAUSTED;
    s.Refusal = Text(QStringLiteral("请求的头部超过了服务器允许的%1 KB，服务器拒绝了这次调用").arg(Bytes / 1024));
}

// Gives back what Data took through Hold, as a negative count, and takes it off FUnfinished. Held
// becomes zero, so a second call for the same bytes does nothing.
void TGrpcConnection::Release(TStream& S) {
    FUnfinished -= S.Held;
    if (S.Held && FHandlers.Hold) FHandlers.Hold(S.Call.Id, -S.Held);
    S.Held = 0;
}

// Ends a request with a status and no message. The state changes before the answer is sent, so
// Data passes over whatever the peer still sends. The message's memory is freed at once, since the
// entry stays until the stream closes.
void TGrpcConnection::Refuse(int32_t Stream, TStream& S, grpc::StatusCode Code, const std::string& Why) {
    Release(S);
    S.Call.Message.clear();
    S.Call.Message.shrink_to_fit();
    S.State = TState::Answered;
    // Only an admitted stream is reported. One that was already handed over told Whole then and
    // tells it again here, so that handler must bear a second call.
    if (S.Counted) {
        RequestWhole(S);
        if (FHandlers.Refused) FHandlers.Refused(S.Call.Id);
    }
    FSession.RespondOnly(Stream, StatusFields(Code, Why, true));
}

void TGrpcConnection::RequestWhole(TStream& S) {
    if (FHandlers.Whole) FHandlers.Whole(S.Call.Id);
}

THttp2Headers TGrpcConnection::StatusFields(grpc::StatusCode Code, std::string_view Message,
                                            bool TrailersOnly) const {
    THttp2Headers fields;
    // With no message before it, the status travels in the response's only header block, which
    // must then carry the HTTP fields too. The HTTP status is 200 even for a failed call;
    // grpc-status tells the failure.
    if (TrailersOnly) fields = {{":status", "200"}, {"content-type", ContentType}};
    fields.emplace_back("grpc-status", std::to_string(int(Code)));
    if (!Message.empty())
        fields.emplace_back("grpc-message", GrpcPercentEncoded(Message, FLimits.StatusMessageBytes));
    return fields;
}

// State and Handed are set before the handler is called, since it may answer at once and
// SendFramed and Finish accept only a Called stream. That answer may also close the stream, so S
// must not be used after Called. Handed outlasts the state, so progress and the end are still
// reported after Finish.
void TGrpcConnection::HandOver(TStream& S) {
    S.State = TState::Called;
    S.Handed = true;
    // Its request's pace is the call's from now: a streamed request's messages are read by its
    // handler, whose waits are bounded.
    RequestWhole(S);
    // The handler takes the call whole: the table keeps its id alone.
    TGrpcCall call = std::move(S.Call);
    // A streamed request goes on gathering its messages in this fresh call.
    S.Call = TGrpcCall{};
    S.Call.Id = call.Id;
    if (FHandlers.Called) FHandlers.Called(call);
}

void TGrpcConnection::HeadersEnd(int32_t Stream, bool RequestEnds) {
    TStream& s = FStreams.at(Stream);
    const std::string_view type = s.ContentType;
    // The character after the 16 of "application/grpc" decides: "application/grpc+proto" passes,
    // "application/grpc-web" does not. A longer type that shares the prefix has that character, so
    // the index is in range.
    const bool grpc =
        type == ContentType || (type.substr(0, sizeof ContentType - 1) == ContentType &&
                                (type[sizeof ContentType - 1] == '+' || type[sizeof ContentType - 1] == ';'));
    if (!s.Counted || s.ListCut) return Refuse(Stream, s, s.RefusalCode, s.Refusal);
    if (s.Method != "POST" || !grpc)
        return Refuse(Stream, s, grpc::StatusCode::INTERNAL,
                      Text(QStringLiteral("请求不是 gRPC 调用（POST，application/grpc）")));
    if (!s.Refusal.empty()) return Refuse(Stream, s, s.RefusalCode, s.Refusal);
    bool streamed = false;
    // Method says whether the path is known and sets streamed, which decides how the rest of the
    // request is read.
    if (!FHandlers.Method || !FHandlers.Method(s.Call.Path, streamed))
        return Refuse(Stream, s, grpc::StatusCode::UNIMPLEMENTED,
                      Text(QStringLiteral("服务器没有方法 %1")
                               .arg(QString::fromUtf8(s.Call.Path.data(), qsizetype(s.Call.Path.size())))));
    if (!s.Encoding.empty() && s.Encoding != "identity")
        return Refuse(Stream, s, grpc::StatusCode::UNIMPLEMENTED,
                      Text(QStringLiteral("服务器不接收压缩的请求消息")));
    if (!s.Timeout.empty()) {
        const std::optional<std::chrono::nanoseconds> timeout = GrpcTimeout(s.Timeout);
        if (!timeout)
            return Refuse(Stream, s, grpc::StatusCode::INTERNAL,
                          Text(QStringLiteral("请求的 grpc-timeout 无法识别")));
        // A streamed request (an upload) is bounded by its parts' pace, not by one deadline.
        if (!streamed) s.Call.Timeout = timeout;
    }
    s.Streamed = streamed;
    s.State = TState::Reading;
    if (streamed) {
        // The handler gets a streamed call before any of its messages.
        HandOver(s);
        if (RequestEnds) this->RequestEnds(Stream);
    } else if (RequestEnds) {
        // A request that ends with its headers has no message, and RequestEnds refuses it.
        this->RequestEnds(Stream);
    }
}

// The peer's data may be cut anywhere, so the loop takes either a piece of the prefix or a piece
// of the message, and the entry keeps the place between calls. All of Length is reported as taken,
// also when the stream was refused or answered and the rest is dropped. MessageEnds is only ever
// set to true, so the caller must clear it first.
size_t TGrpcConnection::Data(int32_t Stream, const uint8_t* Bytes, size_t Length, bool& MessageEnds) {
    TStream* s = &FStreams.at(Stream);
    if (s->Counted && FHandlers.Received && Length > 0) FHandlers.Received(s->Call.Id, Length);
    size_t at = 0;
    while (at < Length && (s->State == TState::Reading || (s->State == TState::Called && s->Streamed))) {
        // A negative Expected means that the prefix is being read. If 3 of its bytes end one
        // piece, PrefixBytes stays 3 and the next piece gives the other 2.
        if (s->Expected < 0) {
            const size_t n = std::min<size_t>(5 - s->PrefixBytes, Length - at);
            std::memcpy(s->Prefix + s->PrefixBytes, Bytes + at, n);
            s->PrefixBytes += int(n);
            at += n;
            if (s->PrefixBytes < 5) break;
            s->PrefixBytes = 0;
            // In 64 bits the largest length, 4,294,967,295, stays positive and cannot be taken for
            // the negative Expected.
            const int64_t length = int64_t(s->Prefix[1]) << 24 | int64_t(s->Prefix[2]) << 16 |
                                   int64_t(s->Prefix[3]) << 8 | s->Prefix[4];
            if (s->Prefix[0] & 1) {
                Refuse(Stream, *s, grpc::StatusCode::UNIMPLEMENTED,
                       Text(QStringLiteral("服务器不接收压缩的请求消息")));
                break;
            }
            if (s->Prefix[0] != 0) {
                Refuse(Stream, *s, grpc::StatusCode::INTERNAL,
                       Text(QStringLiteral("请求消息的前缀无法识别")));
                break;
            }
            if (length > FLimits.MessageBytes) {
                Refuse(Stream, *s, grpc::StatusCode::RESOURCE_EXHAUSTED,
                       Text(QStringLiteral("服务器资源不足或数据过大：请求消息长%1字节，超过服务器接收的%2字节")
                                .arg(length)
                                .arg(FLimits.MessageBytes)));
                break;
            }
            // A second message is refused at its prefix, before any of its bytes are held.
            if (!s->Streamed && s->Messages > 0) {
                Refuse(Stream, *s, grpc::StatusCode::INTERNAL,
                       Text(QStringLiteral("此方法的请求只含一条消息")));
                break;
            }
            // Admit is asked once with the whole announced length, before a byte of it is stored;
            // Hold below is asked for each piece that really arrives.
            if (FHandlers.Admit && length > 0) {
                if (const std::string why = FHandlers.Admit({Stream, s->Generation}, length); !why.empty()) {
                    Refuse(Stream, *s, grpc::StatusCode::RESOURCE_EXHAUSTED, why);
                    break;
                }
            }
            s->Expected = length;
        } else {
            const size_t n = size_t(
                std::min<int64_t>(s->Expected - int64_t(s->Call.Message.size()), int64_t(Length - at)));
            if (FHandlers.Hold && n > 0) {
                if (const std::string why = FHandlers.Hold({Stream, s->Generation}, int64_t(n)); !why.empty()) {
                    Refuse(Stream, *s, grpc::StatusCode::RESOURCE_EXHAUSTED, why);
                    break;
                }
            }
            s->Call.Message.append(reinterpret_cast<const char*>(Bytes + at), n);
            // Held grows only after Hold agreed, so Release gives back no piece that was refused.
            s->Held += int64_t(n);
            FUnfinished += int64_t(n);
            at += n;
        }
        // Tested after the prefix as well as after a piece: an empty message has no bytes to wait
        // for and is whole as soon as its length 0 is read.
        if (s->Expected >= 0 && int64_t(s->Call.Message.size()) == s->Expected) {
            MessageEnds = true;
            MessageWhole(Stream, *s);
            // The handler may have answered, and the stream closed since.
            const auto it = FStreams.find(Stream);
            if (it == FStreams.end()) break;
            s = &it->second;
        }
    }
    return Length;
}

// Expected goes back to -1 for the next prefix. A streamed message is released and moved out
// before the handler gets it, which may close the stream, so S is not used afterwards.
void TGrpcConnection::MessageWhole(int32_t Stream, TStream& S) {
    ++S.Messages;
    S.Expected = -1;
    if (!S.Streamed) return; // handed over with its request's end
    Release(S);
    std::string message = std::move(S.Call.Message);
    S.Call.Message.clear();
    if (FHandlers.Message) FHandlers.Message({Stream, S.Generation}, message);
}

void TGrpcConnection::RequestEnds(int32_t Stream) {
    TStream& s = FStreams.at(Stream);
    // A request already refused or answered needs nothing more at its end.
    if (s.State != TState::Reading && s.State != TState::Called) return;
    // The end came inside a message or inside its prefix.
    if (s.Expected >= 0 || s.PrefixBytes > 0)
        return Refuse(Stream, s, grpc::StatusCode::INTERNAL, Text(QStringLiteral("请求消息未完整即已结束")));
    if (s.Streamed) {
        if (FHandlers.RequestEnded) FHandlers.RequestEnded({Stream, s.Generation});
        return;
    }
    // Data refuses a second message, so this finds the request that had none.
    if (s.Messages != 1)
        return Refuse(Stream, s, grpc::StatusCode::INTERNAL,
                      Text(QStringLiteral("此方法的请求只含一条消息")));
    // Released first, because the handler that HandOver calls may close the stream and take the
    // entry with it.
    Release(s);
    HandOver(s);
}

void TGrpcConnection::AnswerSent(int32_t Stream, size_t Bytes) {
    const auto it = FStreams.find(Stream);
    // Bytes of a refusal are not reported, as no handler holds that call.
    if (it != FStreams.end() && it->second.Handed && FHandlers.Progress)
        FHandlers.Progress({Stream, it->second.Generation}, Bytes);
}

void TGrpcConnection::StreamCloses(int32_t Stream, uint32_t) {
    const auto it = FStreams.find(Stream);
    if (it == FStreams.end()) return;
    Release(it->second);
    // Copied before the erase, because Ended is called last: by then the id finds nothing, and a
    // late Send or Finish from the handler returns false.
    const bool handed = it->second.Handed, counted = it->second.Counted;
    const uint64_t generation = it->second.Generation;
    FStreams.erase(it);
    if (counted && FHandlers.Ended) FHandlers.Ended({Stream, generation}, handed);
}

bool TGrpcConnection::Charge(THttp2Charge What) {
    // Without a Charge handler nothing is limited.
    return !FHandlers.Charge || FHandlers.Charge(What);
}

bool TGrpcConnection::Send(TGrpcCallId Id, std::string_view Message) {
    return SendFramed(Id, GrpcFramed(Message));
}

bool TGrpcConnection::SendFramed(TGrpcCallId Id, std::string Framed, std::shared_ptr<void> Kept) {
    TStream* s = Find(Id);
    if (!s || s->State != TState::Called) return false;
    // The response's headers wait for the first message, so that a call finished without one can
    // still answer in a single header block.
    if (!s->Answering) {
        static const THttp2Headers Headers = {{":status", "200"}, {"content-type", ContentType}};
        if (!FSession.Respond(Id.Stream, Headers)) return false;
        s->Answering = true;
    }
    return FSession.Send(Id.Stream, std::move(Framed), std::move(Kept));
}

bool TGrpcConnection::Finish(TGrpcCallId Id, grpc::StatusCode Code, std::string_view Message) {
    TStream* s = Find(Id);
    if (!s || s->State != TState::Called) return false;
    // Set before the status is sent, so a second Finish or a later Send is turned away.
    s->State = TState::Done;
    return s->Answering ? FSession.Finish(Id.Stream, StatusFields(Code, Message, false))
                        : FSession.RespondOnly(Id.Stream, StatusFields(Code, Message, true));
}

std::optional<TGrpcCallId> TGrpcConnection::Current(int32_t Stream) const {
    const auto it = FStreams.find(Stream);
    if (it == FStreams.end()) return std::nullopt;
    return TGrpcCallId{Stream, it->second.Generation};
}

bool TGrpcConnection::RefuseRequest(TGrpcCallId Id, grpc::StatusCode Code, const std::string& Why) {
    TStream* s = Find(Id);
    // Works only until the request is handed over; from then on the call is ended by Finish. A
    // streamed request is past this point once its headers are accepted.
    if (!s || (s->State != TState::Headers && s->State != TState::Reading)) return false;
    Refuse(Id.Stream, *s, Code, Why);
    return true;
}

size_t TGrpcConnection::Queued(TGrpcCallId Id) const {
    const auto it = FStreams.find(Id.Stream);
    return it == FStreams.end() || it->second.Generation != Id.Generation ? 0 : FSession.Queued(Id.Stream);
}

} // namespace kv
