// zezer-bookd's front: it listens on the server's port, accepts each peer's connection (ending
// TLS itself), hands gRPC a socket pair's end in its place and pumps the bytes both ways, reading
// the HTTP/2 frames as they pass. It bounds what a peer makes gRPC hold before any call of the
// server sees it; it never decodes headers or messages, and holds no more of a connection than
// its two buffers.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace grpc {
class ServerContext;
}

namespace kv {

class TStreamCounts;

// What the front lets a peer hold. "Unfinished" are the bytes of request messages not yet whole
// (their gRPC prefix included): gRPC holds them until the message is whole, before any account,
// session or count of the server sees them.
struct TFrontLimits {
    int64_t MessageBytes = 0;    // a message whose prefix says more (or that is compressed) is refused at once
    int64_t ConnectionBytes = 0; // unfinished bytes of a connection; beyond: it ends
    int64_t AddressBytes = 0;    // of an address's connections together; beyond: the one that sent ends
    int64_t ServerBytes = 0;     // of all connections; beyond: the connection holding the most ends
    int Streams = 0;             // requests of a connection not yet whole (no end of stream yet)
    int HeaderBlockBytes = 32 << 10; // a request's header block (its HEADERS and CONTINUATION)
    int Connections = 0;             // in all; beyond: a new one is closed at once
    int AddressConnections = 0;      // of one address (an IPv6 address's /64 network)
    int HeaderBlockFrames = 64;      // the frames of a header block
    int StallMs = 15 * 1000;         // a stream with unfinished bytes, or a header block, sends nothing so long
                                     // while it may send: ends
    int PrefaceMs = 10 * 1000;       // the TLS handshake and the connection preface, from its accept
    int FirstMessageMs = 10 * 1000;  // a request's message begins within this of its headers, while it may send
    // Frames that carry no request (settings, pings, windows, priorities, empty frames, frames
    // that name no live stream): a burst and a rate a second, far beyond what a program sends,
    // of each connection and of its address's connections together. Beyond its own, a
    // connection ends (with a GOAWAY); while its address's are spent, one that sent more than a
    // sixty-fourth of the rate in the last second ends, one that sent less goes on.
    double ControlBurst = 2000, ControlRate = 1000;
    // Resets of streams the server has not answered yet (gRPC made a call of each), so too.
    double ResetBurst = 200, ResetRate = 50;
    // TLS handshakes begun by an address's connections: beyond, a new connection is closed before
    // its handshake (a program makes one a connection, eight programs of a shop eight).
    double HandshakeBurst = 64, HandshakeRate = 16;
    // Plain connections an address opens (each a transport of gRPC's): as many at once as it may
    // hold, and 16 a second; beyond, a new one is closed before its preface. Those of an address
    // from which a login was made lately are not counted.
    double ConnectionBurst = 256, ConnectionRate = 16;
    // The listeners' queue of connections not yet accepted. Accepting is a thread's of its own,
    // a few microseconds a connection, that waits for no handshake: the queue holds what comes
    // while it waits for the counts' lock (the system may cap it lower, net.core.somaxconn).
    static constexpr int ListenQueue = 4096;
    // A loop's round gives the steps of TLS handshakes this much of its time at most; the steps
    // that wait take their turns by address, the one whose last step ran longest ago first, and
    // those of an address from which a login was made lately before any stranger's.
    static constexpr int HandshakeRoundMs = 10;
    // TLS key updates a connection's peer sends (a program sends none for gigabytes): beyond, it ends.
    double KeyUpdateBurst = 16, KeyUpdateRate = 1;
    static constexpr int64_t BufferBytes = 64 << 10; // each way, of an open connection
    static constexpr int64_t PairBytes = 4 << 20;    // the system's buffer of gRPC's answers, of a connection

    // The limits for requests of at most MessageBytes and connections of Streams streams, in a
    // process of Descriptors open files (-1: no bound) of which ServerCalls calls take theirs:
    // a connection takes three (the peer's socket and the pair).
    static TFrontLimits Of(int64_t MessageBytes, int Streams, int64_t Descriptors, int64_t DescriptorsOfCalls);
};

// Invariants:
//  1. Every byte passes in order, each way, but for the peer's PINGs that pass ahead of a frame
//     that waits (invariant 5); the front adds only a CANCEL of a stream it refused
//     (to gRPC) and that stream's end (to the peer), and a GOAWAY to a peer beyond a rate after
//     which nothing more passes, each between frames and outside header blocks.
//  2. A connection's unfinished bytes are counted to it, its address and the server from when
//     they are read until its message is whole, its stream ends (either side) or it ends; no
//     count passes its bound after the read that brought it there.
//  3. A connection holds at most its two buffers of BufferBytes: a full buffer stops the reading
//     of its side (the peer's or gRPC's) until it has room.
//  4. An ended connection's sockets are closed (gRPC's transport ends with its end of the pair),
//     and its counts given back, in one step; the streams of its calls stay counted until they end.
//  5. No frame that opens a stream reaches gRPC while the stream's connection, address or pool
//     (TStreamCounts) has no room: the peer's bytes from that frame's head on wait, whole, but
//     for its PINGs read after it within the buffer, which pass ahead of it (gRPC ends a
//     connection whose answer to its keepalive ping does not come).
//  6. A connection that carries a session never gives way to a new one; one that carries a call
//     only to a new one of an address that holds fewer connections.
//  7. Between two looks of a loop at its open connections' events (all that are ready), its TLS
//     handshakes take at most HandshakeRoundMs and one step more: a flood of handshakes slows
//     handshakes alone, and strangers' slow those of no address from which a login was made
//     lately. A handshake whose peer reset or closed its connection ends at once.
//  8. A thread of its own accepts, and signs nothing: no handshake delays a new connection.
//  9. A rate of frames is charged to the connection that sends them: one that sends what a
//     program sends is never ended for another's flood from its address.
class TConnectionFront {
public:
    // Handover takes gRPC's end of a connection's socket pair (and owns it); Streams counts the
    // streams of all connections until their calls end (a frame that would open one beyond its
    // bounds waits, and the peer's frames after it but for its pings, until one ends).
    TConnectionFront(const TFrontLimits& Limits, std::function<void(int)> Handover,
                     std::shared_ptr<TStreamCounts> Streams);
    ~TConnectionFront();
    TConnectionFront(const TConnectionFront&) = delete;
    TConnectionFront& operator=(const TConnectionFront&) = delete;

    // Over TLS (1.2 or later, ALPN "h2") with the certificate chain and key (PEM); raises
    // Exception when the key is not the certificate's. Before Listen.
    void UseTls(const QByteArray& CertPem, const QByteArray& KeyPem);
    // Binds and listens on each address Address resolves to (port 0: a free one, the same for
    // all); raises Exception naming "host:port" and whether the port is in use.
    void Listen(const QString& Address, int Port);
    int Port() const;
    // Starts accepting; Stop ends every connection and the listening, with no thread left.
    void Start();
    void Stop();

    // What the front's connections hold now: unfinished bytes and connections (for the tests
    // and the log).
    int64_t UnfinishedBytes() const;
    int ConnectionCount() const;

    struct TImpl;

private:
    std::unique_ptr<TImpl> F;
};

// The peer of a call, as gRPC names one ("ipv4:10.0.0.2:51234", "ipv6:[::1]:51234"): for a
// connection the front handed to gRPC, the peer the front accepted; unique among live connections.
QString PeerOf(const grpc::ServerContext* Context);

} // namespace kv
