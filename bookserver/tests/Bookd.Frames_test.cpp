// The reading of HTTP/2 frames fed as bytes, with no socket: the unfinished bytes of requests
// counted without their padding, the server's ends of streams giving their room back, the
// server's end of a stream the front answered itself held back from the peer, and the frames
// that count as carrying no request.
#include "bookserver/Bookd.Frames.h"

#include "RawHttp2.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>
#include <vector>

using namespace kv;
using namespace kv::frames;

namespace {

TFrontLimits SmallLimits() {
    TFrontLimits limits;
    limits.MessageBytes = 1000;
    limits.Streams = 1;
    return limits;
}

// A request message's prefix of Length bytes, uncompressed.
QByteArray Prefix(uint32_t length) {
    return QByteArray(1, '\0') + char(length >> 24) + char(length >> 16) + char(length >> 8) + char(length);
}

// A DATA frame padded with Pad bytes (its pad-length byte first).
QByteArray PaddedData(uint32_t stream, const QByteArray& bytes, int pad, uint8_t flags = 0) {
    return test::h2::Frame(test::h2::Data, uint8_t(Padded | flags), stream, char(pad) + bytes + QByteArray(pad, '\0'));
}

// The peer's bytes, fed to the reader one byte at a time, as they may come; what it leaves
// (a frame's head not yet whole, a frame that waits) is fed again with the next, as the front does.
struct TPeer {
    TFrontLimits Limits = SmallLimits();
    TRequests Requests{Limits};
    bool Room = true; // for a new stream
    int64_t Unfinished = 0;
    std::string Why;
    QByteArray Left; // not yet taken

    TPeer() {
        Requests.Admit = [this] { return Room; };
        Feed("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n");
    }
    void Feed(const QByteArray& bytes) {
        for (const char b : bytes) {
            Left += b;
            size_t used = 0;
            Why = Requests.Take(reinterpret_cast<const uint8_t*>(Left.constData()), size_t(Left.size()), TClock::now(),
                                Unfinished, used);
            if (!Why.empty()) return;
            Left.remove(0, qsizetype(used));
            ASSERT_LT(Left.size(), Requests.Holding ? 9 + 4096 : 9) << "only a head not yet whole, or a frame that waits, is left";
        }
    }
};

QByteArray Open(uint32_t stream) {
    return test::h2::Frame(test::h2::Headers, test::h2::EndHeaders, stream, test::h2::RequestHeaders("/a/b"));
}

} // namespace

// A padded DATA frame's padding is no byte of the message: the unfinished bytes are the
// message's, its prefix read where it is, and the message is whole at its last byte however
// the frames pad it. A prefix beyond the limit is refused in a padded frame too; padding over
// the whole frame ends the connection.
TEST(TFrames, PaddedDataCountsTheMessageAloneAndReadsItsPrefix) {
    TPeer peer;
    peer.Feed(Open(1));
    peer.Feed(PaddedData(1, Prefix(100) + QByteArray(20, 'm'), 10));
    ASSERT_EQ(peer.Why, "");
    EXPECT_EQ(peer.Unfinished, 25) << "the prefix and twenty bytes, none of the padding";
    peer.Feed(PaddedData(1, QByteArray(80, 'm'), 200, EndStream));
    ASSERT_EQ(peer.Why, "");
    EXPECT_EQ(peer.Unfinished, 0) << "whole";
    EXPECT_EQ(peer.Requests.Refused, 0u);

    TPeer large;
    large.Feed(Open(1));
    large.Feed(PaddedData(1, Prefix(1001), 7));
    EXPECT_EQ(large.Requests.Refused, 1u);
    EXPECT_STREQ(large.Requests.RefusedWhy, RefusedTooLarge);
    EXPECT_EQ(large.Unfinished, 0);

    TPeer over;
    over.Feed(Open(1));
    over.Feed(test::h2::Frame(test::h2::Data, Padded, 1, QByteArray(1, char(5)) + "abc"));
    EXPECT_EQ(over.Why, "a DATA frame's padding passes its length");
}

// A frame that opens a stream without room waits whole, its head included: nothing of it is
// taken until room comes, and then all of it is.
TEST(TFrames, AFrameThatOpensAStreamWithoutRoomWaitsWhole) {
    TPeer peer;
    peer.Room = false;
    const QByteArray open = Open(1);
    peer.Feed(open);
    ASSERT_EQ(peer.Why, "");
    EXPECT_TRUE(peer.Requests.Holding);
    EXPECT_EQ(peer.Left, open) << "not a byte of it taken";
    peer.Room = true;
    peer.Feed(test::h2::Frame(test::h2::Data, 0, 1, Prefix(3)));
    EXPECT_FALSE(peer.Requests.Holding);
    EXPECT_EQ(peer.Left, QByteArray());
    EXPECT_EQ(peer.Unfinished, 5);
}

// The server's end of a stream (its trailers, its reset) gives back the stream's unfinished
// bytes and its room: a connection of one stream opens the next only after it.
TEST(TFrames, TheServersEndOfAStreamGivesItsRoomBack) {
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "trailers");
        TPeer peer;
        peer.Feed(Open(1) + test::h2::Frame(test::h2::Data, 0, 1, Prefix(100) + QByteArray(10, 'm')));
        ASSERT_EQ(peer.Unfinished, 15);
        peer.Requests.Ended(1, peer.Unfinished);
        EXPECT_EQ(peer.Unfinished, 0);
        peer.Feed(Open(3));
        EXPECT_EQ(peer.Why, "") << "room for the next stream";
        peer.Feed(Open(5));
        EXPECT_EQ(peer.Why, "it opened more than 1 requests not yet whole");
    }
}

// Every frame the peer sends is counted by its head: a frame of a request not yet whole (its
// headers, its data, the end of it) carries one, and so does the reset of a live stream (counted
// apart, when premature); any frame that names no live stream counts as one that carries no
// request, whatever its kind.
TEST(TFrames, AFrameThatNamesNoLiveStreamCarriesNoRequest) {
    using test::h2::Frame;
    const QByteArray reset = QByteArray("\0\0\0\x08", 4);
    const struct {
        const char* Name;
        QByteArray Before; // fed first; the server then ends stream 1 when ServerEnds
        bool ServerEnds;
        QByteArray Frame;
        int Control, Resets; // taken by the frame
    } rows[] = {
        {"a new stream's headers", {}, false, Open(1), 0, 0},
        {"data of a request not yet whole", Open(1), false, Frame(Data, 0, 1, Prefix(3)), 0, 0},
        {"the empty end of a request not yet whole", Open(1), false, Frame(Data, EndStream, 1, {}), 0, 0},
        {"the reset of a live stream not yet answered", Open(1), false, Frame(RstStream, 0, 1, reset), 0, 1},
        {"a reset of a stream never opened", {}, false, Frame(RstStream, 0, 7, reset), 1, 0},
        {"a reset of a stream never opened below one opened", Open(9), false, Frame(RstStream, 0, 7, reset), 1, 0},
        {"a reset of a stream the server ended", Open(1), true, Frame(RstStream, 0, 1, reset), 1, 0},
        {"a reset of a stream reset before", Open(1) + Frame(RstStream, 0, 1, reset), false,
         Frame(RstStream, 0, 1, reset), 1, 0},
        {"data of a stream whose request was whole", Open(1) + Frame(Data, EndStream, 1, Prefix(0)), false,
         Frame(Data, 0, 1, "d"), 1, 0},
        {"data of a stream the server ended", Open(1), true, Frame(Data, 0, 1, "d"), 1, 0},
        {"data of a stream never opened", {}, false, Frame(Data, 0, 5, "d"), 1, 0},
        {"headers of a stream whose request was whole", Open(1) + Frame(Data, EndStream, 1, Prefix(0)), false,
         Frame(Headers, EndHeaders | EndStream, 1, QByteArray("\x88", 1)), 1, 0},
        {"a ping", {}, false, Frame(Ping, 0, 0, QByteArray(8, 'p')), 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TPeer peer;
        int control = 0, resets = 0;
        peer.Requests.TakeControl = [&](TClock::time_point) { return ++control, true; };
        peer.Requests.TakeReset = [&](TClock::time_point) { return ++resets, true; };
        peer.Feed(row.Before);
        if (row.ServerEnds) peer.Requests.Ended(1, peer.Unfinished);
        control = resets = 0;
        peer.Feed(row.Frame);
        ASSERT_EQ(peer.Why, "");
        EXPECT_EQ(control, row.Control);
        EXPECT_EQ(resets, row.Resets);
    }
}

namespace {

// What the reader of the server's frames saw of the streams, and what it passed.
struct TServer : TAnswers::TSeen {
    TAnswers Answers;
    std::vector<uint32_t> EndedStreams;
    QByteArray Passed;
    void Ended(uint32_t id) override { EndedStreams.push_back(id); }
    void Answered(uint32_t) override {}
    void DataSent() override {}
    void RefusedStream(uint32_t) override {}
    void WindowGrew(uint32_t, int64_t) override {}
    void InitialWindow(int64_t) override {}

    // Feeds the bytes in pieces of Piece, each placed after what the reader holds, as the
    // front's buffer has them.
    void Feed(const QByteArray& bytes, int piece) {
        for (qsizetype at = 0; at < bytes.size(); at += piece) {
            const QByteArray part = bytes.mid(at, piece);
            QByteArray room(qsizetype(Answers.Held()) + part.size(), '\0');
            std::memcpy(room.data() + Answers.Held(), part.constData(), size_t(part.size()));
            const size_t written = Answers.Take(reinterpret_cast<uint8_t*>(room.data()), size_t(part.size()), *this);
            Passed += room.left(qsizetype(written));
        }
    }
};

// gRPC's trailers as it ends a cancelled call: literals without indexing.
QByteArray CancelledTrailers(uint32_t stream) {
    QByteArray block;
    for (const auto& [name, value] : {std::pair<QByteArray, QByteArray>{":status", "200"},
                                      {"content-type", "application/grpc"},
                                      {"grpc-status", "1"},
                                      {"grpc-message", "CANCELLED"}}) {
        block.append(char(0));
        test::h2::HpackString(block, name);
        test::h2::HpackString(block, value);
    }
    return test::h2::Frame(test::h2::Headers, test::h2::EndHeaders | test::h2::EndStream, stream, block);
}

} // namespace

// The server's frames pass as they came, in pieces of any size; of a stream the front answered
// itself, the trailers that leave the peer's table of headers as they found it, the reset and
// the windows are held back (their ends still seen), while trailers that index a header pass.
TEST(TFrames, TheServersEndOfAStreamTheFrontAnsweredIsHeldBackWhereThePeersTableAllows) {
    const QByteArray others = test::h2::Frame(test::h2::Headers, test::h2::EndHeaders, 3, QByteArray("\x88", 1)) +
                              test::h2::Frame(test::h2::Data, 0, 3, QByteArray(300, 'r')) +
                              test::h2::Frame(test::h2::WindowUpdate, 0, 0, QByteArray("\0\0\x10\0", 4));
    const QByteArray reset = test::h2::Frame(test::h2::RstStream, 0, 1, QByteArray(4, '\0'));
    const QByteArray window = test::h2::Frame(test::h2::WindowUpdate, 0, 1, QByteArray("\0\0\0\x05", 4));
    QByteArray indexing = test::h2::Frame(test::h2::Headers, test::h2::EndHeaders | test::h2::EndStream, 5,
                                          QByteArray("\x40\x01x\x01y", 5));
    for (const int piece : {1, 7, 4096}) {
        SCOPED_TRACE(piece);
        TServer plain;
        plain.Feed(others + CancelledTrailers(1) + reset, piece);
        EXPECT_EQ(plain.Passed, others + CancelledTrailers(1) + reset) << "nothing answered by the front";

        TServer server;
        server.Answers.AnsweredByFront(1);
        server.Answers.AnsweredByFront(5);
        server.Feed(window + others + CancelledTrailers(1) + reset + indexing + others, piece);
        EXPECT_EQ(server.Passed, others + indexing + others);
        EXPECT_EQ(server.EndedStreams, (std::vector<uint32_t>{1, 1, 5}));
        EXPECT_TRUE(server.Answers.AtBoundary());
        EXPECT_EQ(server.Answers.Held(), 0u);
    }
}

// A header block leaves the peer's table as it was only with indexed fields and literals
// without indexing (or never indexed), each read to its end.
TEST(TFrames, AHeaderBlockLeavesThePeersTableOnlyWithoutIndexing) {
    const struct {
        const char* Name;
        QByteArray Block;
        bool Leaves;
    } rows[] = {
        {"empty", {}, true},
        {"indexed", QByteArray("\x88\x83", 2), true},
        {"indexed, a long index", QByteArray("\xff\x80\x01", 3), true},
        {"literal without indexing, new name", QByteArray("\x00\x01n\x01v", 5), true},
        {"literal without indexing, indexed name", QByteArray("\x0f\x10\x02vv", 5), true},
        {"never indexed", QByteArray("\x10\x01n\x01v", 5), true},
        {"incremental indexing", QByteArray("\x40\x01n\x01v", 5), false},
        {"a change of the table's size", QByteArray("\x20", 1), false},
        {"a string cut short", QByteArray("\x00\x05n", 3), false},
        {"an index cut short", QByteArray("\xff", 1), false},
        {"an integer beyond its bound", QByteArray("\xff\xff\xff\xff\xff\x7f", 6), false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(LeavesHeaderTable(reinterpret_cast<const uint8_t*>(row.Block.constData()), size_t(row.Block.size())),
                  row.Leaves)
            << row.Name;
}
