// One connection's HTTP/2 server session over nghttp2: the session's callbacks, its reader of the
// peer's frame heads and its outbound buffer. nghttp2 is called from here alone.
#include "bookserver/Bookd.Http2.h"

#include <QtGlobal>

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

namespace kv {

namespace {

// Turns nghttp2's out-of-memory code into an exception and lets other codes pass, so a caller for
// whom another failure matters looks at the result itself. Thrown inside a callback, it is caught
// by Guarded and ends the connection; outside one it reaches the caller.
void Check(int rv) {
    if (rv == NGHTTP2_ERR_NOMEM) throw std::bad_alloc();
}

// nghttp2's view of headers, which they outlive: on the stack for as many as an answer has.
class TNvOf {
public:
    // The array points into the strings of headers, so those must live until the submit call
    // returns. nghttp2 copies names and values there, as no NO_COPY flag is set. Eight fields fit
    // in FInline; a ninth moves all of them to FMore.
    explicit TNvOf(const THttp2Headers& headers) {
        if (headers.size() > std::size(FInline)) FMore.resize(headers.size());
        nghttp2_nv* nv = data();
        for (const auto& [name, value] : headers)
            *nv++ = {reinterpret_cast<uint8_t*>(const_cast<char*>(name.data())),
                     reinterpret_cast<uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
                     NGHTTP2_NV_FLAG_NONE};
        FSize = headers.size();
    }
    // FMore is filled only when FInline is too small, so its being empty tells which of the two is
    // in use.
    nghttp2_nv* data() { return FMore.empty() ? FInline : FMore.data(); }
    size_t size() const { return FSize; }

private:
    nghttp2_nv FInline[8];
    std::vector<nghttp2_nv> FMore;
    size_t FSize = 0;
};

} // namespace

// nghttp2's callbacks: each runs inside mem_recv or mem_send, and none lets an exception out.
struct THttp2Session::TCallbacks {
    // nghttp2 is C, and an exception must not unwind through its frames. The cause is kept by
    // Fail, and the returned code makes the running mem_recv or mem_send fail; the general error
    // text that follows does not replace the cause, since Fail keeps the first.
    template <typename F> static int Guarded(void* user, F&& f) {
        auto* self = static_cast<THttp2Session*>(user);
        try {
            return f(*self);
        } catch (const std::exception& e) {
            self->Fail(std::string("the server's layer above HTTP/2 failed: ") + e.what());
        } catch (...) {
            self->Fail("the server's layer above HTTP/2 failed");
        }
        return NGHTTP2_ERR_CALLBACK_FAILURE;
    }

    // A request's first HEADERS makes the stream's entry before the layer above hears of it, so
    // that layer can already use the id in StreamBegins.
    static int BeginHeaders(nghttp2_session*, const nghttp2_frame* frame, void* user) {
        return Guarded(user, [&](THttp2Session& self) {
            if (frame->hd.type != NGHTTP2_HEADERS) return 0;
            const int32_t id = frame->hd.stream_id;
            if (frame->headers.cat == NGHTTP2_HCAT_REQUEST) {
                Q_ASSERT(!self.FStreams.count(id));
                self.FStreams.emplace(id, TStream{});
                self.FAbove.StreamBegins(id);
            } else if (TStream* s = self.StreamOf(id)) {
                // Trailers are a header list of their own: their size is counted from zero, not on
                // top of the request's headers.
                s->HeaderBytes = 0;
            }
            return 0;
        });
    }

    static int Header(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t namelen,
                      const uint8_t* value, size_t valuelen, uint8_t, void* user) {
        return Guarded(user, [&](THttp2Session& self) {
            TStream* s = self.StreamOf(frame->hd.stream_id);
            if (!s) return 0;
            // As SETTINGS_MAX_HEADER_LIST_SIZE counts: nghttp2 does not bound what it receives.
            s->HeaderBytes += int64_t(namelen + valuelen + 32);
            // The 32 is the protocol's overhead per field: "te: trailers" counts 2 + 8 + 32 = 42
            // bytes. A list exactly at the bound still passes.
            if (s->HeaderBytes > self.FLimits.HeaderListBytes) {
                // Trailers beyond it reset the stream; a request's is refused with its cause once
                // its block ends, its fields beyond the bound not kept, and charged as a reset.
                if (frame->headers.cat != NGHTTP2_HCAT_REQUEST) return int(NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE);
                // HeaderBytes only grows within a block, so once a list is cut its later fields
                // land here too. The exchange makes the count, the report and the charge happen
                // once, and the rest is dropped quietly.
                if (!std::exchange(s->ListCut, true)) {
                    ++self.FCounts.CausedResets;
                    self.FAbove.HeaderListCut(frame->hd.stream_id, self.FLimits.HeaderListBytes);
                    if (!self.FAbove.Charge(THttp2Charge::Reset)) self.Calm();
                }
                return 0;
            }
            if (frame->headers.cat == NGHTTP2_HCAT_REQUEST)
                self.FAbove.Header(frame->hd.stream_id, {reinterpret_cast<const char*>(name), namelen},
                                   {reinterpret_cast<const char*>(value), valuelen});
            return 0;
        });
    }

    // Runs when a frame is complete, for HEADERS after its CONTINUATIONs. RequestWhole is set
    // before the layer above is called, so whatever it does in that call already finds the request
    // ended.
    static int FrameRecv(nghttp2_session*, const nghttp2_frame* frame, void* user) {
        return Guarded(user, [&](THttp2Session& self) {
            const int32_t id = frame->hd.stream_id;
            const bool ends = frame->hd.flags & NGHTTP2_FLAG_END_STREAM;
            switch (frame->hd.type) {
            case NGHTTP2_HEADERS:
                if (TStream* s = self.StreamOf(id)) {
                    if (ends) s->RequestWhole = true;
                    if (frame->headers.cat == NGHTTP2_HCAT_REQUEST)
                        self.FAbove.HeadersEnd(id, ends);
                    else if (ends)
                        self.FAbove.RequestEnds(id);
                }
                break;
            case NGHTTP2_DATA:
                if (TStream* s = self.StreamOf(id)) {
                    // CountHead marked the frame as short when its head came; only now is it known
                    // whether a message ended in its payload. A short frame that ended none is
                    // charged like a control frame, and clearing the mark keeps it to one charge.
                    if (std::exchange(s->ShortData, false) && !s->MessageEnded) self.ChargeControl();
                    if (ends) {
                        s->RequestWhole = true;
                        self.FAbove.RequestEnds(id);
                    }
                }
                break;
            case NGHTTP2_PING:
                if (frame->hd.flags & NGHTTP2_FLAG_ACK) {
                    self.FPinging = false;
                    // During a shutdown the answered PING shows that the peer has read the notice,
                    // so the final GOAWAY with the last stream id can go out.
                    if (self.FShuttingDown) self.GoAway();
                }
                break;
            default:
                break;
            }
            return 0;
        });
    }

    // Automatic window updates are off, so received bytes reopen the windows only when they are
    // consumed. Of a 1000-byte chunk of which the layer above takes 600, 600 are consumed at once
    // and 400 stay in Unconsumed until Consume or Retire gives them back.
    static int DataChunk(nghttp2_session* session, uint8_t, int32_t id, const uint8_t* data, size_t len,
                         void* user) {
        return Guarded(user, [&](THttp2Session& self) {
            TStream* s = self.StreamOf(id);
            if (!s) {
                // No stream is left to credit, but the bytes still used up the connection's
                // window, which all streams share.
                Check(nghttp2_session_consume_connection(session, len));
                return 0;
            }
            bool ended = false;
            const size_t took = std::min(len, self.FAbove.Data(id, data, len, ended));
            // Looked up again, because the call above may have changed the table.
            if ((s = self.StreamOf(id))) {
                s->Unconsumed += int64_t(len - took);
                // A frame can come in several chunks: a message end seen in one of them holds for
                // the whole frame, until CountHead clears it at the next DATA head that carries
                // bytes.
                s->MessageEnded = s->MessageEnded || ended;
            }
            if (took) Check(nghttp2_session_consume(session, id, took));
            return 0;
        });
    }

    static int StreamClose(nghttp2_session*, int32_t id, uint32_t code, void* user) {
        return Guarded(user, [&](THttp2Session& self) {
            self.Retire(id, code);
            return 0;
        });
    }

    // Runs once a frame has been serialized by mem_send, not when the socket took it.
    static int FrameSend(nghttp2_session* session, const nghttp2_frame* frame, void* user) {
        return Guarded(user, [&](THttp2Session& self) {
            const int32_t id = frame->hd.stream_id;
            TStream* s = self.StreamOf(id);
            switch (frame->hd.type) {
            case NGHTTP2_RST_STREAM:
                // A reset that this class did not submit comes from nghttp2 itself, in reaction to
                // what the peer sent, so it is charged to the peer's reset rate. OwnReset marks
                // the ones that are not.
                if (!s || !s->OwnReset) {
                    ++self.FCounts.CausedResets;
                    if (!self.FAbove.Charge(THttp2Charge::Reset)) self.Calm();
                }
                break;
            case NGHTTP2_DATA:
                if (s && frame->hd.length) self.FAbove.AnswerSent(id, frame->hd.length);
                [[fallthrough]];
            case NGHTTP2_HEADERS:
                // The answer ended before its request: the stream closes only by a reset.
                if ((s = self.StreamOf(id)) && (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) &&
                    !s->RequestWhole && !s->OwnReset) {
                    // OwnReset is set before the submit, so that this reset is not charged to the
                    // peer when it comes through here in turn. NO_ERROR tells the peer that the
                    // answer it has is complete.
                    s->OwnReset = true;
                    Check(nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, id, NGHTTP2_NO_ERROR));
                }
                break;
            default:
                break;
            }
            return 0;
        });
    }

    // When the answer's HEADERS cannot go out, its body has no use. Without Answer, Send and
    // Finish return false and Queued gives 0, while Answered stays set, so no second answer can
    // start.
    static int FrameNotSend(nghttp2_session*, const nghttp2_frame* frame, int, void* user) {
        return Guarded(user, [&](THttp2Session& self) {
            if (frame->hd.type == NGHTTP2_HEADERS)
                if (TStream* s = self.StreamOf(frame->hd.stream_id)) s->Answer.reset();
            return 0;
        });
    }

    // The source of an answer's DATA, called by nghttp2 when the windows have room. It returns the
    // bytes copied, or a code: deferred when nothing is queued and the answer goes on, or a
    // temporary failure, which costs the stream but not the connection.
    static ssize_t Read(nghttp2_session* session, int32_t id, uint8_t* buf, size_t length, uint32_t* flags,
                        nghttp2_data_source*, void* user) {
        // Guarded returns only a status, so the byte count leaves the lambda through this
        // variable.
        ssize_t sent = 0;
        const int rv = Guarded(user, [&](THttp2Session& self) {
            TStream* s = self.StreamOf(id);
            if (!s || !s->Answer) return int(NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE);
            TAnswer& a = *s->Answer;
            size_t n = 0;
            // One DATA frame may join several parts. With parts of 5 and 10 bytes and a length of
            // 12, it copies 5 and drops the first part, then copies 7; At is then 7 and Queued 3.
            while (n < length && !a.Parts.empty()) {
                const std::string& part = a.Parts.front().Bytes;
                const size_t take = std::min(length - n, part.size() - a.At);
                std::memcpy(buf + n, part.data() + a.At, take);
                n += take;
                a.At += take;
                if (a.At == part.size()) {
                    // Dropping the part also lets go of its Kept, so what counts the bytes is
                    // released when they are framed.
                    a.Parts.pop_front();
                    a.At = 0;
                }
            }
            a.Queued -= n;
            sent = ssize_t(n);
            // Checked in the same call that copies the last bytes. An answer that is drained but
            // not ended returns its bytes now and defers on the next call.
            if (a.Queued == 0 && a.Ended) {
                *flags |= NGHTTP2_DATA_FLAG_EOF;
                if (!a.Trailers.empty()) {
                    // END_STREAM goes on the trailers, never on the last DATA.
                    *flags |= NGHTTP2_DATA_FLAG_NO_END_STREAM;
                    TNvOf nv(a.Trailers);
                    const int r = nghttp2_submit_trailer(session, id, nv.data(), nv.size());
                    Check(r);
                    if (r < 0) return int(NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE);
                }
            } else if (n == 0) {
                // nghttp2 does not ask again for a deferred stream until Resume is called, which
                // Send and Finish do.
                return int(NGHTTP2_ERR_DEFERRED);
            }
            return 0;
        });
        return rv < 0 ? rv : sent;
    }
};

// Makes the nghttp2 session and queues the server's SETTINGS and the connection's window at once,
// so Outbound has bytes before the peer sent any. nghttp2 keeps this object's address for its
// callbacks, so the object must stay where it is.
THttp2Session::THttp2Session(IHttp2Streams& Above, const THttp2Limits& Limits, TTime Now)
    : FAbove(Above), FLimits(Limits), FLastHeard(Now), FTakingSince(Now), FThread(std::this_thread::get_id()) {
    nghttp2_session_callbacks* callbacks = nullptr;
    Check(nghttp2_session_callbacks_new(&callbacks));
    nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, TCallbacks::BeginHeaders);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, TCallbacks::Header);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, TCallbacks::FrameRecv);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, TCallbacks::DataChunk);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, TCallbacks::StreamClose);
    nghttp2_session_callbacks_set_on_frame_send_callback(callbacks, TCallbacks::FrameSend);
    nghttp2_session_callbacks_set_on_frame_not_send_callback(callbacks, TCallbacks::FrameNotSend);
    nghttp2_option* option = nullptr;
    if (nghttp2_option_new(&option) != 0) {
        nghttp2_session_callbacks_del(callbacks);
        throw std::bad_alloc();
    }
    // Closed streams are not kept in nghttp2's memory; without automatic window updates, the
    // windows reopen only through the consume calls here.
    nghttp2_option_set_no_closed_streams(option, 1);
    nghttp2_option_set_no_auto_window_update(option, 1);
    nghttp2_option_set_max_continuations(option, size_t(Limits.Continuations));
    nghttp2_option_set_max_settings(option, size_t(Limits.SettingsEntries));
    nghttp2_option_set_max_outbound_ack(option, size_t(Limits.OutboundAcks));
    nghttp2_option_set_stream_reset_rate_limit(option, Limits.ResetBurst, Limits.ResetRate);
    const int rv = nghttp2_session_server_new2(&FSession, callbacks, this, option);
    nghttp2_option_del(option);
    // The session has its own copy of the callbacks and options. Both are freed before rv is
    // judged, so a failure leaks neither.
    nghttp2_session_callbacks_del(callbacks);
    if (rv != 0) throw std::bad_alloc();
    const nghttp2_settings_entry settings[] = {
        {NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, uint32_t(Limits.Streams)},
        {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, uint32_t(Limits.StreamWindow)},
        {NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, uint32_t(Limits.HeaderListBytes)},
        {NGHTTP2_SETTINGS_NO_RFC7540_PRIORITIES, 1}};
    try {
        Check(nghttp2_submit_settings(FSession, NGHTTP2_FLAG_NONE, settings, std::size(settings)));
        // Stream 0 stands for the connection. The initial window in SETTINGS applies to streams
        // only, so the connection's window has to be set separately.
        Check(nghttp2_session_set_local_window_size(FSession, NGHTTP2_FLAG_NONE, 0,
                                                    int32_t(Limits.ConnectionWindow)));
        Pump();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the session is freed by hand.
        nghttp2_session_del(FSession);
        throw;
    }
}

THttp2Session::~THttp2Session() {
    Close();
}

// Must not run inside a callback, as it frees the session that is calling. A second call does
// nothing, so the destructor may follow an explicit Close.
void THttp2Session::Close() {
    Q_ASSERT(std::this_thread::get_id() == FThread);
    Q_ASSERT(FDepth == 0);
    if (!FSession) return;
    // nghttp2_session_del calls no callback: the streams still open are reported here.
    while (!FStreams.empty())
        Retire(FStreams.begin()->first, NGHTTP2_CANCEL);
    nghttp2_session_del(FSession);
    FSession = nullptr;
}

// Null when the stream never began or was retired. Code that calls the layer above or Pump looks
// the stream up again rather than keep the pointer.
THttp2Session::TStream* THttp2Session::StreamOf(int32_t Stream) {
    const auto it = FStreams.find(Stream);
    return it == FStreams.end() ? nullptr : &it->second;
}

// The entry is erased before StreamCloses, so a call made from there on this stream finds nothing.
// A second Retire of the same id returns early, and so the close is told once.
void THttp2Session::Retire(int32_t Stream, uint32_t ErrorCode) {
    const auto it = FStreams.find(Stream);
    if (it == FStreams.end()) return;
    // What the layer above held of a stream that closed goes back to the connection's window.
    const int64_t unconsumed = it->second.Unconsumed;
    FStreams.erase(it);
    // Without this, bytes left untaken by closed streams would shrink the connection's window for
    // good, until no stream could receive.
    if (unconsumed > 0 && FSession) Check(nghttp2_session_consume_connection(FSession, size_t(unconsumed)));
    FAbove.StreamCloses(Stream, ErrorCode);
}

// Keeps the first cause, as later errors are often its consequence. It returns false so that a
// caller can fail and return in one statement.
bool THttp2Session::Fail(const std::string& Why) {
    if (FFailure.empty()) FFailure = Why;
    return false;
}

// Only records the end code, because it may run inside an nghttp2 callback. Pump or Send then
// terminates the session with it, which sends the peer a GOAWAY.
void THttp2Session::Calm() {
    Fail("the peer sent frames beyond its rate");
    FEndCode = NGHTTP2_ENHANCE_YOUR_CALM;
}

// Sends the final GOAWAY once: streams up to the named id are still served, and the peer may retry
// later ones elsewhere.
void THttp2Session::GoAway() {
    if (FGoneAway || !FSession) return;
    FGoneAway = true;
    Check(nghttp2_submit_goaway(FSession, NGHTTP2_FLAG_NONE,
                                nghttp2_session_get_last_proc_stream_id(FSession), NGHTTP2_NO_ERROR, nullptr,
                                0));
}

// Reads a 9-byte frame head: 24 bits of length, type, flags, then a 31-bit stream id whose top bit
// is reserved and masked off. Length bytes 0, 1, 0 mean 256. Frames that advance no request are
// charged as control frames, resets on their own rate.
void THttp2Session::CountHead(const uint8_t* h) {
    const uint32_t length = uint32_t(h[0]) << 16 | uint32_t(h[1]) << 8 | h[2];
    const uint8_t type = h[3];
    const int32_t id =
        int32_t((uint32_t(h[5]) << 24 | uint32_t(h[6]) << 16 | uint32_t(h[7]) << 8 | h[8]) & 0x7fffffff);
    // Types from Other upwards share one counter, so an unknown type cannot index past the array.
    ++FCounts.Frames[std::min<int>(type, int(THttp2Kind::Other))];
    TStream* s = StreamOf(id);
    bool carries = false;
    switch (type) {
    case NGHTTP2_RST_STREAM:
        ++FCounts.PeerResets;
        if (!FAbove.Charge(THttp2Charge::Reset)) Calm();
        return;
    case NGHTTP2_HEADERS:
        // HEADERS carry something when they open a stream, with an id above the last one
        // processed, or bring trailers to a request not yet whole.
        carries = s ? !s->RequestWhole : id > nghttp2_session_get_last_proc_stream_id(FSession);
        break;
    case NGHTTP2_CONTINUATION:
        carries = s && !s->RequestWhole;
        break;
    case NGHTTP2_DATA:
        carries = length > 0 && s && !s->RequestWhole;
        if (carries) {
            // Judged once its payload is read: whether a message ends within it.
            const int64_t window =
                std::min(nghttp2_session_get_stream_local_window_size(FSession, id),
                         nghttp2_session_get_local_window_size(FSession));
            // A frame that fills the window is as long as the peer was allowed to make it, so it
            // is not held against it: with 100 bytes of window, a 100-byte frame is not short.
            s->ShortData = int64_t(length) < FLimits.ShortData && !(h[4] & NGHTTP2_FLAG_END_STREAM) &&
                           int64_t(length) < window;
            s->MessageEnded = false;
        }
        break;
    default:
        break;
    }
    if (!carries) ChargeControl();
}

// Reached from CountHead for frames that carry nothing, and from FrameRecv for short DATA that
// ended no message.
void THttp2Session::ChargeControl() {
    ++FCounts.Control;
    if (!FAbove.Charge(THttp2Charge::Control)) Calm();
}

// FDepth marks that nghttp2 is running. The callbacks may reach Respond or Send, whose Pump then
// returns at once instead of entering nghttp2 a second time.
bool THttp2Session::Receive(const uint8_t* Bytes, size_t Length) {
    ++FDepth;
    const ssize_t rv = nghttp2_session_mem_recv(FSession, Bytes, Length);
    --FDepth;
    if (rv == NGHTTP2_ERR_NOMEM) throw std::bad_alloc();
    if (rv < 0) return Fail(nghttp2_strerror(int(rv)));
    return FFailure.empty();
}

// Cuts the input at frame boundaries, so that each head is counted and charged before nghttp2 acts
// on it. Input may be split anywhere: after 4 bytes of a head, the next call takes the other 5.
bool THttp2Session::Feed(const uint8_t* Bytes, size_t Length, TTime Now) {
    Q_ASSERT(std::this_thread::get_id() == FThread);
    Q_ASSERT(FDepth == 0 && FSession);
    FLastHeard = Now;
    size_t at = 0;
    while (at < Length && FFailure.empty()) {
        size_t n;
        if (FHeads.Payload > 0) {
            n = size_t(std::min<int64_t>(FHeads.Payload, int64_t(Length - at)));
            FHeads.Payload -= int64_t(n);
        } else {
            // A frame's head: counted whole, before nghttp2 reads any byte of its payload (a
            // frame without one it acts on at its head's last byte).
            n = std::min<size_t>(9 - FHeads.HeadBytes, Length - at);
            std::memcpy(FHeads.Head + FHeads.HeadBytes, Bytes + at, n);
            FHeads.HeadBytes += int(n);
            if (FHeads.HeadBytes == 9) {
                FHeads.HeadBytes = 0;
                FHeads.Payload =
                    int64_t(FHeads.Head[0]) << 16 | int64_t(FHeads.Head[1]) << 8 | FHeads.Head[2];
                CountHead(FHeads.Head);
                // A head that passed the peer's rate is not given to nghttp2 whole: the connection
                // ends before the frame has any effect.
                if (!FFailure.empty()) break;
            }
        }
        Receive(Bytes + at, n);
        at += n;
    }
    // Runs after a failure too, so that a GOAWAY reaches the outbound buffer.
    Pump();
    return FFailure.empty();
}

// Moves what nghttp2 has to send into the buffer. Calls from inside a callback do nothing; the
// outer Feed, or another entry that called Pump, sends for them afterwards.
void THttp2Session::Pump() {
    if (FDepth || !FSession) return;
    if (FEndCode && !FEnded) {
        FEnded = true;
        Check(nghttp2_session_terminate_session(FSession, FEndCode));
    }
    // Once the peer has stopped sending, each pass may use up a window and strand more streams.
    // Their resets need another pass, and OwnReset keeps a stream from being reset twice, so the
    // loop ends.
    do {
        Send();
    } while (FPeerEnded && FFailure.empty() && ResetStranded());
}

void THttp2Session::Send() {
    // The bound is checked before a frame, not after, so the buffer can pass it by one: with a
    // bound of 100 and 90 bytes pending, a 30-byte frame still goes in and gives 120.
    while (FOut.size() - FOutAt < size_t(FLimits.OutboundBytes)) {
        const uint8_t* data = nullptr;
        ++FDepth;
        const ssize_t n = nghttp2_session_mem_send(FSession, &data);
        --FDepth;
        if (n == NGHTTP2_ERR_NOMEM) throw std::bad_alloc();
        if (n < 0) {
            Fail(nghttp2_strerror(int(n)));
            break;
        }
        if (n == 0) break;
        if (FOutAt > 0 && FOutAt == FOut.size()) {
            FOut.clear();
            FOutAt = 0;
        }
        // Copied because nghttp2's data is valid only until its next mem_send call.
        FOut.append(reinterpret_cast<const char*>(data), size_t(n));
        // A callback run by this mem_send may have called Calm, after Pump's own check; the
        // session is terminated here so that the next pass picks up the GOAWAY.
        if (FEndCode && !FEnded) {
            FEnded = true;
            Check(nghttp2_session_terminate_session(FSession, FEndCode));
        }
    }
}

// With the peer's side ended, neither request bytes nor window updates can come. Streams that need
// either are reset; one with a whole request and no answer yet is left to finish.
bool THttp2Session::ResetStranded() {
    const int32_t window = nghttp2_session_get_remote_window_size(FSession);
    bool any = false;
    for (auto& [id, s] : FStreams) {
        if (s.OwnReset) continue;
        const bool waitsForWindow =
            s.Answer && s.Answer->Queued > 0 &&
            std::min(window, nghttp2_session_get_stream_remote_window_size(FSession, id)) <= 0;
        if (s.RequestWhole && !waitsForWindow) continue;
        s.OwnReset = true;
        // The reset is only queued: the stream leaves the table when a later Send sends it, so the
        // loop's iterator stays valid.
        Check(nghttp2_submit_rst_stream(FSession, NGHTTP2_FLAG_NONE, id, NGHTTP2_CANCEL));
        any = true;
    }
    return any;
}

// The peer sends no more but may still read, so the session stays open for the answers that can be
// completed.
void THttp2Session::PeerEnded() {
    Q_ASSERT(std::this_thread::get_id() == FThread);
    if (!FSession || FPeerEnded) return;
    FPeerEnded = true;
    Pump();
}

// The view holds only until the buffer next changes. The caller writes from it and reports what
// was taken with Written.
std::string_view THttp2Session::Outbound() const {
    return std::string_view(FOut).substr(FOutAt);
}

void THttp2Session::Written(size_t Bytes) {
    Q_ASSERT(std::this_thread::get_id() == FThread);
    Q_ASSERT(Bytes <= FOut.size() - FOutAt);
    FOutAt += Bytes;
    FTaken += Bytes;
    if (FOutAt == FOut.size()) {
        FOut.clear();
        // The front is erased only when more than half is taken, so fewer bytes are moved than
        // were written. Of 100 bytes, 40 taken leaves the buffer alone; at 60 the other 40 move
        // down.
        FOutAt = 0;
    } else if (FOutAt * 2 > FOut.size()) {
        FOut.erase(0, FOutAt);
        FOutAt = 0;
    }
    // The room just freed may let frames in that the bound had held back.
    Pump();
}

bool THttp2Session::OutboundFull() const {
    return FOut.size() - FOutAt >= size_t(FLimits.OutboundBytes);
}

// Unsent bytes come first, even after a failure, so that a last GOAWAY is written before the
// connection is dropped.
bool THttp2Session::IsDone() const {
    if (FOutAt != FOut.size()) return false;
    return !FSession || !FFailure.empty() ||
           (!nghttp2_session_want_read(FSession) && !nghttp2_session_want_write(FSession));
}

// The time-driven checks: a peer that takes no bytes, and one that has gone silent. False means
// the connection has failed.
bool THttp2Session::Tick(TTime Now) {
    Q_ASSERT(std::this_thread::get_id() == FThread);
    if (!FSession || !FFailure.empty()) return FFailure.empty();
    // The stall clock runs only while the buffer is full and nothing was taken since the last
    // tick; any byte taken restarts it.
    if (!OutboundFull() || FTaken != FTakenAtTick) {
        FTakenAtTick = FTaken;
        FTakingSince = Now;
    } else if (Now - FTakingSince >= FLimits.StallAfter) {
        return Fail("the peer took none of the server's bytes for " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(Now - FTakingSince).count()) +
                    " s");
    }
    if (FPinging) {
        if (Now - FPingSent < FLimits.PingAnswer) return true;
        FPinging = false;
        if (!FShuttingDown) return Fail("the peer did not answer the server's PING");
        // A stop does not wait for a peer that does not answer.
        GoAway();
    } else if (Now - FLastHeard >= FLimits.PingAfter) {
        Check(nghttp2_submit_ping(FSession, NGHTTP2_FLAG_NONE, nullptr));
        FPinging = true;
        FPingSent = Now;
    }
    Pump();
    return FFailure.empty();
}

// The earliest time at which Tick may have something to do, for the caller's timer. It moves with
// input, output and PINGs, so it must be asked again after them.
THttp2Session::TTime THttp2Session::NextTick() const {
    const TTime ping = FPinging ? FPingSent + FLimits.PingAnswer : FLastHeard + FLimits.PingAfter;
    return OutboundFull() ? std::min(ping, FTakingSince + FLimits.StallAfter) : ping;
}

// Begins a graceful stop: the notice asks the peer to open no more streams, while those it has go
// on.
void THttp2Session::Shutdown(TTime Now) {
    Q_ASSERT(std::this_thread::get_id() == FThread);
    if (!FSession || FShuttingDown) return;
    FShuttingDown = true;
    Check(nghttp2_submit_shutdown_notice(FSession));
    // The last stream id is told once the peer answered a PING sent after the notice: a stream
    // it opened meanwhile is then known.
    Check(nghttp2_submit_ping(FSession, NGHTTP2_FLAG_NONE, nullptr));
    // Shares the keep-alive's PING state, so Tick bounds the wait and calls GoAway itself when no
    // answer comes.
    FPinging = true;
    FPingSent = Now;
    Pump();
}

// Starts an answer whose body follows through Send and Finish. Answered is set before the submit,
// so a stream gets one attempt even when that fails.
bool THttp2Session::Respond(int32_t Stream, const THttp2Headers& Headers) {
    Q_ASSERT(std::this_thread::get_id() == FThread);
    TStream* s = StreamOf(Stream);
    if (!s || s->Answered) return false;
    s->Answered = true;
    // Made before the submit, because Read takes its bytes from it as soon as Pump runs.
    s->Answer = std::make_unique<TAnswer>();
    nghttp2_data_provider provider{};
    provider.read_callback = TCallbacks::Read;
    TNvOf nv(Headers);
    const int rv = nghttp2_submit_response(FSession, Stream, nv.data(), nv.size(), &provider);
    Check(rv);
    if (rv < 0) {
        s->Answer.reset();
        return false;
    }
    Pump();
    return true;
}

// With no data provider, END_STREAM goes on the HEADERS. Answer stays null, so a later Send or
// Finish returns false.
bool THttp2Session::RespondOnly(int32_t Stream, const THttp2Headers& Headers) {
    Q_ASSERT(std::this_thread::get_id() == FThread);
    TStream* s = StreamOf(Stream);
    if (!s || s->Answered) return false;
    s->Answered = true;
    TNvOf nv(Headers);
    const int rv = nghttp2_submit_response(FSession, Stream, nv.data(), nv.size(), nullptr);
    Check(rv);
    if (rv < 0) return false;
    Pump();
    return true;
}

void THttp2Session::Resume(int32_t Stream) {
    // Not deferred (the source has not been read yet) is no failure.
    Check(nghttp2_session_resume_data(FSession, Stream));
    Pump();
}

bool THttp2Session::Send(int32_t Stream, std::string Bytes, std::shared_ptr<void> Kept) {
    Q_ASSERT(std::this_thread::get_id() == FThread);
    TStream* s = StreamOf(Stream);
    if (!s || !s->Answer || s->Answer->Ended) return false;
    // An empty text adds no part, but the call still succeeds while the answer is open.
    if (!Bytes.empty()) {
        s->Answer->Queued += Bytes.size();
        s->Answer->Parts.push_back({std::move(Bytes), std::move(Kept)});
    }
    Resume(Stream);
    return true;
}

// The end takes effect in Read once the queued bytes are drained. With Trailers empty, END_STREAM
// goes on the last DATA instead.
bool THttp2Session::Finish(int32_t Stream, THttp2Headers Trailers) {
    Q_ASSERT(std::this_thread::get_id() == FThread);
    TStream* s = StreamOf(Stream);
    if (!s || !s->Answer || s->Answer->Ended) return false;
    s->Answer->Ended = true;
    s->Answer->Trailers = std::move(Trailers);
    Resume(Stream);
    return true;
}

// OwnReset keeps the reset from being charged to the peer, and makes a second call return false.
bool THttp2Session::Reset(int32_t Stream, uint32_t Code) {
    Q_ASSERT(std::this_thread::get_id() == FThread);
    TStream* s = StreamOf(Stream);
    if (!s || s->OwnReset) return false;
    s->OwnReset = true;
    Check(nghttp2_submit_rst_stream(FSession, NGHTTP2_FLAG_NONE, Stream, Code));
    Pump();
    return true;
}

// Throws away bytes not yet framed, and their Kept; frames already in the outbound buffer still
// go. Ended and Trailers stay, so an answer that was finished can still close with its trailers.
void THttp2Session::Drop(int32_t Stream) {
    Q_ASSERT(std::this_thread::get_id() == FThread);
    TStream* s = StreamOf(Stream);
    if (!s || !s->Answer) return;
    s->Answer->Parts.clear();
    s->Answer->At = 0;
    s->Answer->Queued = 0;
}

void THttp2Session::Consume(int32_t Stream, size_t Bytes) {
    Q_ASSERT(std::this_thread::get_id() == FThread);
    TStream* s = StreamOf(Stream);
    if (!s) return;
    // Capped at what is outstanding, so a caller cannot open the window beyond what was received:
    // with 400 unconsumed, a call for 1000 returns 400.
    const size_t n = std::min(Bytes, size_t(s->Unconsumed));
    if (n == 0) return;
    s->Unconsumed -= int64_t(n);
    Check(nghttp2_session_consume(FSession, Stream, n));
    Pump();
}

// Counts bytes waiting for Read, not those already framed in the outbound buffer.
size_t THttp2Session::Queued(int32_t Stream) const {
    const auto it = FStreams.find(Stream);
    if (it == FStreams.end() || !it->second.Answer) return 0;
    return it->second.Answer->Queued;
}

} // namespace kv
