// zezer-bookd's front: it listens on the server's port, accepts each peer's connection (ending
// TLS itself) and runs its loops, which feed each connection's bytes to what the server made of
// it (IServedConnection: HTTP/2 and the calls) and write what that has to send. It bounds the
// connections, their handshakes and their rates; it never reads a frame's content.
#pragma once

#include "bookserver/Bookd.Connection.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace kv {

// What the front lets peers hold.
struct TFrontLimits {
    // Rooms of the server's rule (TRoom), of holders: a connection's user, or its address while
    // it has none (a new one holds as its address). When a room is full, a new connection takes
    // the place of an idle one (no stream), else of one whose streams are behind their pace
    // (TConnectionStanding's GivesWayFrom), of the holder who holds the most above his fair
    // share (of any holder, when its address holds none), the one idle longest; never a
    // stranger's accepted within KeptMs (but for a new connection of an address from which a
    // login was made lately), nor an Administrator's; else one of its own holder's so. Else it
    // is closed at once.
    int Connections = 0;        // in all
    int AddressConnections = 0; // of one address (an IPv6 address's /64 network)
    int KeptMs = 2 * 1000;
    // Of Connections, the Administrator's room, apart and whole (others' stop that many short):
    // a shop's eight programs. A new connection that finds the others' room full takes a place
    // there when its address is one his password held from lately (KnowHisAddresses), until it
    // shows whose it is: his stays his, another user's moves to his share, one that shows none
    // within KeptMs gives way to the next such newcomer there. Beyond it, his connections count
    // as others'.
    int AdministratorConnections = 0;
    // The TLS handshake and the first bytes of a valid HTTP/2 preface, from its accept.
    int PrefaceMs = 10 * 1000;
    // A stop writes what its connections have to send (their shutdown notice, GOAWAY) this long at most.
    int StopMs = 1000;
    // Frames that carry no request (settings, pings, windows, priorities, empty frames, frames
    // that name no live stream): a burst and a rate a second, far beyond what a program sends,
    // of each connection and of its address's connections together. Beyond its own, a
    // connection ends (with a GOAWAY); while its address's are spent, one that sent more than a
    // sixty-fourth of the rate in the last second ends, one that sent less goes on.
    double ControlBurst = 2000, ControlRate = 1000;
    // Resets the peer sent, or that the server sent because of its frames, so too: far above a
    // program's cancels (a list closed before its end, hundreds of times in a row), as
    // nghttp2's own bucket of them (THttp2Limits).
    double ResetBurst = 1000, ResetRate = 200;
    // TLS handshakes begun by an address's connections: beyond, a new connection is closed before
    // its handshake (a program makes one a connection, eight programs of a shop eight).
    double HandshakeBurst = 64, HandshakeRate = 16;
    // Plain connections an address opens (each an HTTP/2 session): as many at once as it may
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
    static constexpr int64_t ReadBytes = 16 << 10; // read from a peer at a time

    // The limits in a process of Descriptors open files (-1: no bound) of which the calls take
    // DescriptorsOfCalls: a connection takes one.
    static TFrontLimits Of(int64_t Descriptors, int64_t DescriptorsOfCalls);
};

// Invariants:
//  1. A connection's IServedConnection is made once its TLS handshake ended (ALPN h2), at once
//     for a plain one, and is called on its loop's thread alone; every byte the peer sends goes to
//     Feed in order, and its Outbound is written in order. While OutboundFull, the peer is not read.
//  2. Work posted for a connection runs on its loop, then its bytes are written; work posted for
//     a connection that has ended is dropped. Posting never blocks on a peer.
//  3. An ended connection's socket is closed, its IServedConnection closed (its streams released)
//     and its counts given back, in one step on its loop.
//  4. When a room of connections is full, a new one takes the place of another holder's by the
//     rule (TFrontLimits), else, of an address of the Administrator's, a place in his room; of a
//     holder's, one whose user's session ended gives way first,
//     whatever it has open, then his idlest with no stream, then his idlest whose streams are
//     behind their pace; never an Administrator's (his stays his once his session ended, until
//     it ends or carries another's).
//  5. Between two looks of a loop at its open connections' events (all that are ready), its TLS
//     handshakes take at most HandshakeRoundMs and one step more: a flood of handshakes slows
//     handshakes alone, and strangers' slow those of no address from which a login was made
//     lately. A handshake whose peer reset or closed its connection ends at once.
//  6. A thread of its own accepts, and signs nothing: no handshake delays a new connection.
//  7. A rate of frames is charged to the connection that sends them: one that sends what a
//     program sends is never ended for another's flood from its address.
class TConnectionFront {
public:
    // Maker makes what each connection carries.
    TConnectionFront(const TFrontLimits& Limits, TConnectionMaker Maker);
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
    // Starts accepting; Stop sends every connection's shutdown, writes for WithinMs at most
    // (-1: StopMs) while they end, then ends every connection and the listening, with no thread left.
    void Start();
    void Stop(int WithinMs = -1);

    // The connections open now (for the tests and the log).
    int ConnectionCount() const;
    // A login was made from the address of Group within a day (of the last 1,024 addresses that
    // made one): its TLS handshakes go before strangers', its plain connections have no rate.
    bool KnownAddress(const QString& Group) const;
    // Whether the Administrator's password held from the address of Group lately: its new
    // connections may take his room (TFrontLimits). From the accepting thread; before Start.
    void KnowHisAddresses(std::function<bool(const QString& Group)> HisAddress);

    struct TImpl;

private:
    std::unique_ptr<TImpl> F;
};

} // namespace kv
