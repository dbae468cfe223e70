// A call of the server as the book's services see it: its peer, its metadata, whether it was
// given up, its deadline, the messages of its answer (and of an upload's request) and the status
// it ends with, and the rest of a streamed call, made a turn at a time as its peer goes on. It
// knows nothing of how the call came to the server; Bookd.Calls serves the services' calls over
// the server's own HTTP/2 sessions and gRPC's wire.
#pragma once

#include <QString>

#include <grpcpp/support/status_code_enum.h>

#include <chrono>
#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace google::protobuf {
class MessageLite;
}

namespace kv {

// The status a call ends with: a code of gRPC's wire and its message (UTF-8). Spelled as gRPC's
// own status is.
class TCallStatus {
public:
    TCallStatus() = default;
    TCallStatus(grpc::StatusCode Code, std::string Message) : FCode(Code), FMessage(std::move(Message)) {}

    static const TCallStatus OK;

    bool ok() const { return FCode == grpc::StatusCode::OK; }
    grpc::StatusCode error_code() const { return FCode; }
    const std::string& error_message() const { return FMessage; }

private:
    grpc::StatusCode FCode = grpc::StatusCode::OK;
    std::string FMessage;
};

inline const TCallStatus TCallStatus::OK{};

// What an implementation owes the services: Peer and TryCancel may be called from any thread
// while the call's handler runs (the stream watch does), every other member by the handler
// alone; once the call is gone (given up, or its peer went), Write and TryRead answer false and
// IsCancelled true, and nothing more of its answer goes out.
class TServedCall {
public:
    virtual ~TServedCall() = default;

    // The peer, as gRPC names one ("ipv4:10.0.0.2:51234", "ipv6:[::1]:51234"): the one the front
    // accepted; unique among live connections.
    virtual QString Peer() const = 0;
    // A value of the call's metadata as its program sent it (a "-bin" key's decoded); empty when
    // it sent none. Valid while the handler runs.
    virtual std::string_view Metadata(const char* Key) const = 0;
    // Whether the call was given up: by its program, at its deadline or by TryCancel.
    virtual bool IsCancelled() const = 0;
    // Gives the call up: a write or a read under way returns false at once, and its program is
    // told Why at once (the first one given).
    virtual void TryCancel(const TCallStatus& Why) = 0;
    // When the program stops waiting for the answer; nullopt when it set no time.
    virtual std::optional<std::chrono::steady_clock::time_point> Deadline() const = 0;
    // Keeps Kept until the server has ended the call (its answer taken by the peer, or given up),
    // which may be long after the handler returned.
    virtual void KeepUntilEnded(std::shared_ptr<void> Kept) = 0;
    // A login made the session on the call's connection, before its answer goes: the connection
    // is the session's user's, and its address is known from now on (its TLS handshakes go
    // before strangers').
    virtual void LoggedIn(const std::string& Session) = 0;

    // A message of the answer's stream, on its way at once (it never waits for the peer); false
    // once the call is gone. Kept (what counts the message's bytes) lives as long as they do.
    virtual bool Write(const google::protobuf::MessageLite& Message,
                       std::shared_ptr<void> Kept = nullptr) = 0;
    // Whether more of the answer waits for its peer than a turn of its rest writes ahead: the
    // rest (TAnswerRest) stops for this turn.
    virtual bool Full() const = 0;
    // The request's next message, for a call whose request is a stream, without waiting: true
    // with it; false when none came yet (the rest of the call, TAnswerRest, waits for one), or,
    // Ended set, at the request's end, once the call is gone or when the message does not parse.
    virtual bool TryRead(google::protobuf::MessageLite& Message, bool& Ended) = 0;
};

// The rest of a streamed answer, made as its peer takes it: the call's layer asks for more on a
// worker while less than a turn's worth waits for the peer (TServedCall::Full), never waiting on
// the peer itself. It keeps what it reads from (a cursor, a file) and what the call holds (its
// admission, its lease) between its turns, and is destroyed on a worker, whether it ended or
// its call was given up.
class TAnswerRest {
public:
    virtual ~TAnswerRest() = default;
    // Writes the answer's next messages until the call is Full or the answer ends: nullopt while
    // more is to come, the call's status once it ended (given up or failed included).
    virtual std::optional<TCallStatus> More(TServedCall& Call) = 0;
};

// What the handler of a streamed answer returns: the call's status, or the rest of its answer.
struct TStreamedAnswer {
    TStreamedAnswer(TCallStatus Done) : Status(std::move(Done)) {}
    template <class TRest>
        requires std::derived_from<TRest, TAnswerRest>
    TStreamedAnswer(std::unique_ptr<TRest> Next) : Rest(std::move(Next)) {}
    TCallStatus Status;
    std::unique_ptr<TAnswerRest> Rest;
};

// The peer of a call (TServedCall::Peer).
inline QString PeerOf(const TServedCall* Call) {
    return Call->Peer();
}

// A streamed answer of TAnswer messages.
template <class TAnswer> class TServedWriter {
public:
    explicit TServedWriter(TServedCall& Call) : FCall(Call) {}
    bool Write(const TAnswer& Message, std::shared_ptr<void> Kept = nullptr) {
        return FCall.Write(Message, std::move(Kept));
    }

private:
    TServedCall& FCall;
};

// A call streamed both ways: TRequest messages read, TAnswer messages written.
template <class TAnswer, class TRequest> class TServedStream {
public:
    explicit TServedStream(TServedCall& Call) : FCall(Call) {}
    bool TryRead(TRequest* Message, bool& Ended) { return FCall.TryRead(*Message, Ended); }
    bool Write(const TAnswer& Message, std::shared_ptr<void> Kept = nullptr) {
        return FCall.Write(Message, std::move(Kept));
    }

private:
    TServedCall& FCall;
};

} // namespace kv
