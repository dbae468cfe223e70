// A tool, not a test: sends mutated HTTP/2 frames and TLS records to two zezer-bookd programs of
// its own (one plain, one over TLS) for a stated time, made from sessions of the program's own
// calls that it records through a loopback relay first. Every few seconds it checks that both
// servers run, serve the Administrator and have reported no sanitizer's finding; on a failure it
// writes what it was sending to the findings folder and ends non-zero. It stops only the servers
// it started.
//   front_fuzz <zezer-bookd> <seconds> <seed> <findings folder>
#include "BookdProcess.h"
#include "RawHttp2.h"
#include "TestCertificate.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/DataConn.Cause.h"
#include "accountbook/DataConn.Dbx.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/tests/TestSupport.h"
#include "accountbook/velm.DbxConn.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "core/EMBMD5.h"
#include "core/Exception.h"
#include "core/KvProgConst.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace kv;
using namespace kv::test;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {

// An HTTP/2 client sends these 24 bytes before its first frame. TSession::Of splits them off so
// that changes to the frames leave them alone, and Place skips them nine times in ten, since a
// server may give up at a broken preface before it reads a frame.
const QByteArray Preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
const QString Book = u"账套"_qs;
const QString Clerk = u"clerk"_qs;
const QString ClerkPassword = u"pw"_qs;
constexpr int Peers = 4;        // connections under way at once, one per thread
// WriteFinding can name only what is still in this window, so a larger number keeps inputs from
// longer before a failed check, at the cost of memory: each holds its whole bytes.
constexpr int KeptInputs = 16;  // of each server, written with a finding
// A peer that finds a port closed brings the check forward, so this is the longest pause between
// two rounds and not a fixed beat.
constexpr auto CheckEvery = 3s; // the servers' health
constexpr auto SendFor = 2s;    // at most, of one input
// Trouble takes one of these texts in a server's output as a failure even while the server still
// runs, and ReportOf uses the earliest of them to find where the report begins.
const char* const Reports[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error"};

// Values at the edges of what a field of 31, 32 or 24 bits holds, or of a frame.
constexpr uint32_t Edges[] = {0,       1,        0x3fff,    0x4000,     0x4001,     0xffff,
                              0x10000, 0xffffff, 0x1000000, 0x7fffffff, 0x80000000, 0xffffffff};

void Say(const QString& text) {
    std::fprintf(stderr, "front_fuzz: %s\n", text.toLocal8Bit().constData());
}

// One object belongs to one input, and its draws run in a fixed order from seed and number. An
// added, removed or moved draw shifts the later ones, and the same seed then gives other inputs.
// The distribution's algorithm is the standard library's own, so another library may give other
// inputs too.
class TRandom {
public:
    // The run's seed and an input's number, all their bits.
    TRandom(uint64_t seed, uint64_t number) {
        // seed_seq keeps 32 bits of each value it is given, so both 64-bit numbers go in as two
        // halves; passed whole, they would lose their upper bits.
        std::seed_seq seeds{uint32_t(seed), uint32_t(seed >> 32), uint32_t(number), uint32_t(number >> 32)};
        FEngine.seed(seeds);
    }
    // 0 .. n-1; 0 when n is 0.
    uint64_t Below(uint64_t n) {
        // Without the test, n - 1 would wrap to the largest 64-bit number. The zero case takes
        // nothing from the engine. Callers that index with the result must still see to it that
        // element 0 exists.
        return n == 0 ? 0 : std::uniform_int_distribution<uint64_t>(0, n - 1)(FEngine);
    }
    // Below(100) gives 0 to 99, so Chance(30) holds for 0 to 29, thirty draws in a hundred; 0
    // never holds and 100 always does.
    bool Chance(int percent) { return int(Below(100)) < percent; }
    uint32_t Edge() { return Chance(80) ? Edges[Below(std::size(Edges))] : uint32_t(FEngine()); }
    QByteArray Bytes(int count) {
        QByteArray bytes(count, '\0');
        for (char& c : bytes)
            c = char(Below(256));
        return bytes;
    }

private:
    std::mt19937_64 FEngine;
};

// Highest byte first, as HTTP/2 writes its numbers: 0x00004001 becomes 00 00 40 01. The four bytes
// from offset on must exist already; nothing is appended.
void Put32(QByteArray& at, qsizetype offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[offset + i] = char(value >> (24 - 8 * i));
}

QByteArray Int32Bytes(uint32_t value) {
    QByteArray bytes(4, '\0');
    Put32(bytes, 0, value);
    return bytes;
}

// ---- Recorded sessions as frames ------------------------------------------------------------

struct TFrame {
    uint8_t Type = 0, Flags = 0;
    uint32_t Stream = 0; // with its reserved bit
    QByteArray Payload;
    // When set, Bytes writes this into the header but still sends the payload whole. The receiver
    // then looks for the next frame at a place where none starts, which is what the "length"
    // mutation is after.
    std::optional<uint32_t> Length; // a length other than the payload's, once mutated
};

// A client's bytes of one connection: the preface, the frames, and what followed the last whole
// frame.
struct TSession {
    // The three parts together hold everything recorded, so nothing is lost when a recording has
    // no preface (Start is empty) or ends within a frame (the rest is in Tail).
    QByteArray Start;
    std::vector<TFrame> Frames;
    QByteArray Tail;

    // Splits by the nine-byte header: three bytes of length, one of type, one of flags, four of
    // stream. It stops at the first frame whose payload is not all there.
    static TSession Of(const QByteArray& bytes) {
        TSession session;
        // Without the preface the parse starts at 0 and the first bytes are taken as a frame's
        // header.
        qsizetype at = bytes.startsWith(Preface) ? Preface.size() : 0;
        session.Start = bytes.left(at);
        while (bytes.size() - at >= 9) {
            const auto* u = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
            // The length has 24 bits, highest byte first: 00 01 00 is 256, and the next frame then
            // starts 9 + 256 = 265 bytes on.
            const qsizetype length = u[0] << 16 | u[1] << 8 | u[2];
            if (bytes.size() - at - 9 < length) break;
            session.Frames.push_back(
                {u[3], u[4], h2::Int32(bytes.constData() + at + 5), bytes.mid(at + 9, length), {}});
            at += 9 + length;
        }
        session.Tail = bytes.mid(at);
        return session;
    }

    // Writes the frames back in the layout Of reads. A payload of 5 bytes with Length 16384 goes
    // out as the length 00 40 00 and 5 bytes, so the server takes the following frames for the
    // rest of that payload.
    QByteArray Bytes() const {
        QByteArray bytes = Start;
        for (const TFrame& f : Frames) {
            const uint32_t length = f.Length.value_or(uint32_t(f.Payload.size())) & 0xffffff;
            bytes.append(char(length >> 16)).append(char(length >> 8)).append(char(length));
            bytes.append(char(f.Type)).append(char(f.Flags)).append(Int32Bytes(f.Stream)).append(f.Payload);
        }
        return bytes + Tail;
    }
};

// A frame of one of the types, at random; null when there is none.
TFrame* AnyOf(std::vector<TFrame>& frames, TRandom& random, std::initializer_list<uint8_t> types) {
    // The pointers lead into the caller's vector, so a mutation changes the frame in place. They
    // hold until a frame is inserted or erased.
    std::vector<TFrame*> found;
    for (TFrame& f : frames)
        if (std::find(types.begin(), types.end(), f.Type) != types.end()) found.push_back(&f);
    return found.empty() ? nullptr : found[random.Below(found.size())];
}

// The vector must not be empty: Below(0) answers 0 and there would be no element 0. The mutations
// that call this test for it first.
TFrame& AnyFrame(std::vector<TFrame>& frames, TRandom& random) {
    return frames[random.Below(frames.size())];
}

// A frame put among the others (or after them) at random.
void InsertFrame(std::vector<TFrame>& frames, TRandom& random, TFrame frame) {
    // The frame comes by value, so a caller may pass an element of the same vector: the copy is
    // made before the insertion moves the elements. The + 1 lets the new frame land behind the
    // last one.
    frames.insert(frames.begin() + qsizetype(random.Below(frames.size() + 1)), std::move(frame));
}

// Where a header block starts in a HEADERS or CONTINUATION frame's payload.
qsizetype BlockStart(const TFrame& f) {
    // Flag 0x8 puts a pad length of one byte in front, flag 0x20 five bytes of priority, so both
    // together give 6. After a change of flags the result can exceed the payload; the "hpack"
    // mutation limits it to the payload's size.
    if (f.Type != h2::Headers) return 0;
    return (f.Flags & 0x8 ? 1 : 0) + (f.Flags & 0x20 ? 5 : 0);
}

// An HPACK integer of the prefix bits whose continuation never ends within 63 bits.
QByteArray EndlessInteger(TRandom& random, uint8_t prefix) {
    // The first byte has its prefix bits all set, which says that the number goes on. Each 0xff
    // adds seven bits and says so again; the last byte has its top bit clear and ends it. With
    // twelve 0xff and a 0x7f the continuation carries 13 * 7 = 91 bits, more than a 64-bit integer
    // holds.
    QByteArray bytes(1, char(prefix));
    bytes.append(QByteArray(1 + int(random.Below(12)), char(0xff)));
    bytes.append(char(random.Chance(50) ? 0x7f : 0x0f));
    return bytes;
}

// A mutation of a session's frames; false when the session had nothing it changes.
using TFrameChange = bool (*)(std::vector<TFrame>&, TRandom&);

// The name goes into the input's Kinds, and from there into inputs.txt and the closing counts.
// When Apply answers false the frames are as they were and Mutate leaves the name out.
struct TFrameMutation {
    const char* Name;
    TFrameChange Apply;
};

// Mutate draws an index into this table followed by ByteMutations, so a new entry takes part at
// once, with the same weight as the others. It also changes what an existing seed produces.
const TFrameMutation FrameMutations[] = {
    {"frame-insert",
     [](std::vector<TFrame>& frames, TRandom& random) {
         if (!frames.empty() && random.Chance(60)) {
             InsertFrame(frames, random, AnyFrame(frames, random));
         } else {
             // Nine in ten have a type from 0 to 10, the ten that HTTP/2 itself defines and the
             // next one; the rest may be of any value. The payload is random and need not fit the
             // type.
             const uint8_t type = random.Chance(90) ? uint8_t(random.Below(11)) : uint8_t(random.Below(256));
             const uint32_t stream = random.Chance(30) ? 0 : uint32_t(random.Below(64));
             InsertFrame(frames, random,
                         {type, uint8_t(random.Below(256)), stream, random.Bytes(int(random.Below(65))), {}});
         }
         return true;
     }},
    {"frame-delete",
     [](std::vector<TFrame>& frames, TRandom& random) {
         if (frames.empty()) return false;
         frames.erase(frames.begin() + qsizetype(random.Below(frames.size())));
         return true;
     }},
    {"frame-repeat",
     [](std::vector<TFrame>& frames, TRandom& random) {
         if (frames.empty()) return false;
         const qsizetype at = qsizetype(random.Below(frames.size()));
         // Mostly 1 to 8 copies; in one case of ten up to 300, which makes a burst of the same
         // frame on one connection.
         const int times = 1 + int(random.Below(random.Chance(10) ? 300 : 8));
         frames.insert(frames.begin() + at, size_t(times), frames[at]);
         return true;
     }},
    {"frame-swap",
     [](std::vector<TFrame>& frames, TRandom& random) {
         // Both draws may hit the same frame, and the order then stays as it was.
         if (frames.size() < 2) return false;
         std::swap(AnyFrame(frames, random), AnyFrame(frames, random));
         return true;
     }},
    {"length",
     [](std::vector<TFrame>& frames, TRandom& random) {
         if (frames.empty()) return false;
         TFrame& f = AnyFrame(frames, random);
         const uint32_t size = uint32_t(f.Payload.size());
         // For an empty payload size - 1 wraps to 0xffffffff, and the mask below turns it into
         // 0xffffff, the largest length the header can state. 16384 is the largest frame a
         // receiver accepts unless its settings say more, and 16385 is one above it.
         const uint32_t lengths[] = {
             0, size - 1, size + 1, 16384, 16385, 0xffffff, uint32_t(random.Below(size + 100))};
         f.Length = lengths[random.Below(std::size(lengths))] & 0xffffff;
         return true;
     }},
    {"type",
     [](std::vector<TFrame>& frames, TRandom& random) {
         if (frames.empty()) return false;
         // Flags and payload stay, so the server reads a payload made for one type by the rules of
         // another.
         AnyFrame(frames, random).Type =
             random.Chance(85) ? uint8_t(random.Below(11)) : uint8_t(random.Below(256));
         return true;
     }},
    {"flags",
     [](std::vector<TFrame>& frames, TRandom& random) {
         if (frames.empty()) return false;
         TFrame& f = AnyFrame(frames, random);
         // The flag bits that HTTP/2 gives a meaning in the frames used here: end of stream or
         // acknowledgement, end of headers, padded, priority. The exclusive-or turns one of them
         // over, so a flag that was set is taken away as well.
         static const uint8_t bits[] = {0x1, 0x4, 0x8, 0x20};
         f.Flags = random.Chance(70) ? uint8_t(f.Flags ^ bits[random.Below(4)]) : uint8_t(random.Below(256));
         return true;
     }},
    {"stream",
     [](std::vector<TFrame>& frames, TRandom& random) {
         if (frames.empty()) return false;
         TFrame& f = AnyFrame(frames, random);
         // A client's streams have odd numbers, so a step of 2 leads to a neighbouring stream of
         // the client, while 2 belongs to the server's side. For stream 0 the subtraction wraps to
         // 0xfffffffe, which has the reserved bit set too.
         const uint32_t streams[] = {0,
                                     1,
                                     2,
                                     f.Stream + 2,
                                     f.Stream - 2,
                                     0x7fffffff,
                                     f.Stream | 0x80000000,
                                     AnyFrame(frames, random).Stream,
                                     uint32_t(random.Below(1000))};
         f.Stream = streams[random.Below(std::size(streams))];
         return true;
     }},
    {"padding",
     [](std::vector<TFrame>& frames, TRandom& random) {
         TFrame* f = AnyOf(frames, random, {h2::Data, h2::Headers});
         if (!f) return false;
         const int size = int(f->Payload.size());
         const int pads[] = {0, 1, size, size + 1, 255, int(random.Below(256))};
         // The pad length is a single byte, hence the limit of 255. With a payload of 10 bytes,
         // the value size + 1 and no padding appended, the frame claims 11 bytes of padding while
         // 10 follow the length byte.
         const int pad = std::min(255, pads[random.Below(std::size(pads))]);
         f->Flags |= 0x8;
         f->Payload.prepend(char(pad));
         if (random.Chance(70)) f->Payload.append(QByteArray(pad, '\0'));
         return true;
     }},
    {"window",
     [](std::vector<TFrame>& frames, TRandom& random) {
         // Half of the time a recorded WINDOW_UPDATE is looked for and overwritten, which keeps
         // its stream; otherwise, or when there is none, a new one goes in for the connection
         // (stream 0) or for a stream taken from another frame.
         TFrame* f = random.Chance(50) ? AnyOf(frames, random, {h2::WindowUpdate}) : nullptr;
         QByteArray increment = Int32Bytes(random.Edge());
         // The field should have four bytes. This makes it 0 to 5 bytes long: up to three of the
         // old ones and up to two random ones.
         if (random.Chance(10))
             increment = increment.left(int(random.Below(4))) + random.Bytes(int(random.Below(3)));
         if (f) {
             f->Payload = increment;
         } else {
             const uint32_t stream =
                 random.Chance(50) || frames.empty() ? 0 : AnyFrame(frames, random).Stream;
             InsertFrame(frames, random, {h2::WindowUpdate, 0, stream, increment, {}});
         }
         return true;
     }},
    {"settings",
     [](std::vector<TFrame>& frames, TRandom& random) {
         QByteArray payload;
         // One to six entries of six bytes, two for the identifier and four for the value. The
         // same identifier may come more than once in a frame, with different values.
         for (int i = 0, n = 1 + int(random.Below(6)); i < n; ++i) {
             const uint16_t id =
                 random.Chance(90) ? uint16_t(1 + random.Below(9)) : uint16_t(random.Below(65536));
             payload.append(char(id >> 8)).append(char(id)).append(Int32Bytes(random.Edge()));
         }
         // Taking off 1 to 5 bytes leaves a size that is no multiple of six: two entries, 12
         // bytes, less 5 are 7. At least one byte remains, since there is at least one entry.
         if (random.Chance(10)) payload.chop(1 + int(random.Below(5)));
         // An acknowledgement should be empty and settings belong to stream 0; one time in ten
         // each of these two rules is broken on its own.
         const uint8_t flags = random.Chance(10) ? h2::Ack : 0;
         const uint32_t stream = random.Chance(10) ? 1 : 0;
         TFrame* f = random.Chance(50) ? AnyOf(frames, random, {h2::Settings}) : nullptr;
         if (f)
             *f = {h2::Settings, flags, stream, payload, {}};
         else
             InsertFrame(frames, random, {h2::Settings, flags, stream, payload, {}});
         return true;
     }},
    {"hpack",
     [](std::vector<TFrame>& frames, TRandom& random) {
         TFrame* f = AnyOf(frames, random, {h2::Headers, h2::Continuation});
         if (!f) return false;
         const qsizetype start = std::min(BlockStart(*f), f->Payload.size());
         // The place may be the very end of the payload, so the insertions can append. The case
         // that changes a byte in place has to test for it, as no byte stands there.
         const qsizetype at = start + qsizetype(random.Below(f->Payload.size() - start + 1));
         switch (random.Below(6)) {
         case 0: // an integer of a literal's name index, a string's length or an index, endless
             f->Payload.insert(at, EndlessInteger(random, random.Chance(50) ? 0x7f : 0xff));
             break;
         case 1: // an index of no entry
             // 0x80 is the index 0, which HPACK assigns to no entry. The four bytes code 127 + 127
             // + 127 * 128 + 15 * 16384 = 262270, far beyond the static table.
             f->Payload.insert(at, random.Chance(50) ? QByteArray(1, char(0x80))
                                                     : QByteArray("\xff\xff\xff\x0f", 4));
             break;
         case 2: // a string's length, its Huffman bit or its size changed
             if (at < f->Payload.size())
                 f->Payload[at] = char(random.Chance(50) ? f->Payload[at] ^ 0x80 : random.Below(256));
             else
                 f->Payload.append(char(0x7f));
             break;
         case 3: // the dynamic table's size, to nothing or beyond the setting
             // Goes to the start of the block and not to a random place, because a change of the
             // table's size is allowed only before the first header field. 0x20 sets the size to
             // 0; 0x3f has the five size bits all set and so begins a longer number.
             f->Payload.insert(start,
                               random.Chance(50) ? QByteArray(1, char(0x20)) : EndlessInteger(random, 0x3f));
             break;
         case 4: // a literal whose string runs past the block
             // 00 starts a literal with a new name, and 7f e1 1f state the name's length: 127 + 97
             // + 31 * 128 = 4192 bytes, without Huffman coding.
             f->Payload.insert(at, QByteArray("\x00\x7f\xe1\x1f", 4));
             break;
         default: // the block cut
             f->Payload.truncate(at);
             break;
         }
         return true;
     }},
    {"continuation",
     [](std::vector<TFrame>& frames, TRandom& random) {
         for (size_t i = 0; i < frames.size(); ++i) {
             TFrame& f = frames[i];
             // Goes from the front and passes over each fitting frame three times in ten, so that
             // a later request is sometimes the one split. When all are passed over, the answer is
             // false. Two bytes are needed to leave one on either side of the cut.
             if (f.Type != h2::Headers || f.Payload.size() < 2 || random.Chance(30)) continue;
             const qsizetype cut = 1 + qsizetype(random.Below(f.Payload.size() - 1));
             // The end-of-headers flag is copied to the second part before it is cleared in the
             // first, so the pair still ends the block exactly where the single frame did. A
             // change of order here would lose the flag.
             TFrame rest{
                 h2::Continuation, uint8_t(f.Flags & h2::EndHeaders), f.Stream, f.Payload.mid(cut), {}};
             if (random.Chance(20)) rest.Stream += 2;
             f.Flags &= ~h2::EndHeaders;
             f.Payload.truncate(cut);
             // The insertion may move the vector's storage, after which f is no longer usable; the
             // function returns right behind it.
             frames.insert(frames.begin() + qsizetype(i) + 1, std::move(rest));
             return true;
         }
         return false;
     }},
    {"message",
     [](std::vector<TFrame>& frames, TRandom& random) {
         TFrame* f = AnyOf(frames, random, {h2::Data});
         // The change touches either the byte at 0 or the 32-bit number in the bytes 1 to 4, so a
         // shorter payload is left alone.
         if (!f || f->Payload.size() < 5) return false;
         if (random.Chance(40))
             f->Payload[0] = char(random.Chance(50) ? 1 : random.Below(256));
         else
             Put32(f->Payload, 1, random.Edge());
         return true;
     }},
};

// A mutation of the bytes as they go.
using TByteChange = void (*)(QByteArray&, TRandom&);

// These work on the serialized session, after the frame mutations, and may therefore hit a header,
// a payload or the border between two frames. They answer nothing, so their names are recorded
// even when the bytes were too few to change.
struct TByteMutation {
    const char* Name;
    TByteChange Apply;
};

// A place at random, past the preface mostly.
qsizetype Place(const QByteArray& bytes, TRandom& random) {
    // The bytes must not be empty. The size is compared first because a start at the end would
    // leave Below nothing to choose from and give a place behind the last byte.
    const qsizetype from = random.Chance(90) && bytes.size() > Preface.size() ? Preface.size() : 0;
    return from + qsizetype(random.Below(bytes.size() - from));
}

const TByteMutation ByteMutations[] = {
    {"bitflip",
     [](QByteArray& bytes, TRandom& random) {
         // One to eight flips, each at a place of its own draw; the same bit drawn twice is back
         // at its old value.
         for (int i = 0, n = 1 + int(random.Below(8)); i < n && !bytes.isEmpty(); ++i)
             bytes[Place(bytes, random)] ^= char(1 << random.Below(8));
     }},
    {"bytes",
     [](QByteArray& bytes, TRandom& random) {
         static const char values[] = {0, char(0xff), 0x7f, char(0x80), 1};
         for (int i = 0, n = 1 + int(random.Below(4)); i < n && !bytes.isEmpty(); ++i)
             bytes[Place(bytes, random)] =
                 random.Chance(70) ? values[random.Below(5)] : char(random.Below(256));
     }},
    {"cut",
     [](QByteArray& bytes, TRandom& random) {
         // Keeps at least one byte and drops at least one: of 10 bytes, 1 to 9 remain.
         if (bytes.size() > 1) bytes.truncate(1 + qsizetype(random.Below(bytes.size() - 1)));
     }},
};

// ---- TLS records --------------------------------------------------------------------------

struct TRecord {
    // Offsets into the bytes that were scanned. They are right only until those bytes change,
    // which is why MutateRecords makes one kind of change per call.
    qsizetype At, Size; // header included
};

std::vector<TRecord> RecordsOf(const QByteArray& bytes) {
    std::vector<TRecord> records;
    for (qsizetype at = 0; bytes.size() - at >= 5;) {
        const auto* u = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
        // A record is five bytes of header and the body whose length stands in bytes 3 and 4: 00
        // 20 gives 5 + 32 = 37. The limit to what is left keeps a cut last record within the
        // buffer; fewer than five bytes at the end are not listed.
        const qsizetype size = std::min<qsizetype>(5 + (u[3] << 8 | u[4]), bytes.size() - at);
        records.push_back({at, size});
        at += size;
    }
    return records;
}

// A record's header of the type and length, as TLS 1.2 and 1.3 write it.
QByteArray RecordHeader(uint8_t type, int length) {
    // The length goes out with its high byte first, 16385 as 40 01, and must fit in 16 bits. The
    // caller decides whether a body of that length really follows.
    return QByteArray(1, char(type)) + "\x03\x03" + char(length >> 8) + char(length);
}

// The records changed at random: the mutation's name.
const char* MutateRecords(QByteArray& bytes, TRandom& random) {
    const std::vector<TRecord> records = RecordsOf(bytes);
    // Without a whole header to go by, the bytes are treated as one record. They may even be
    // empty, so Size can be 0 and the cases below that index a byte test for that.
    const TRecord r = records.empty() ? TRecord{0, bytes.size()} : records[random.Below(records.size())];
    switch (random.Below(6)) {
    case 0:
        // The value for the exclusive-or is 1 to 255 and never 0, so a single hit always changes
        // its byte.
        for (int i = 0, n = 1 + int(random.Below(4)); i < n && r.Size > 0; ++i)
            bytes[r.At + qsizetype(random.Below(r.Size))] ^= char(1 + random.Below(255));
        return "record-flip";
    case 1:
        // The first way drops the rest of this record and all records after it. The second takes a
        // piece out of the middle and closes the gap, so this record's header then claims bytes of
        // the one behind it.
        if (random.Chance(50))
            bytes.truncate(r.At + qsizetype(random.Below(r.Size)));
        else
            bytes.remove(r.At + qsizetype(random.Below(r.Size)), 1 + qsizetype(random.Below(r.Size)));
        return "record-cut";
    case 2: {
        static const uint8_t types[] = {23, 22, 21, 20};
        // A bare header of length 0, of one of the four types from change_cipher_spec (20) to
        // application data (23). Put before or behind the chosen record, it leaves the real
        // records whole.
        bytes.insert(random.Chance(50) ? r.At : r.At + r.Size, RecordHeader(types[random.Below(4)], 0));
        return "record-empty";
    }
    case 3: {
        // TLS allows 16384 bytes of plain text in a record; TLS 1.3 lets encryption add 256 to
        // that and TLS 1.2 2048. So 16640 and 18432 are the two limits and 16641 and 18433 are one
        // above them; 65535 is the most the field holds.
        static const int lengths[] = {16385, 16640, 16641, 18432, 18433, 65535};
        const int length = lengths[random.Below(std::size(lengths))];
        // One time in five the body is shorter than the header says, so that the server waits for
        // the remainder or takes the next records for it.
        bytes.insert(r.At, RecordHeader(23, length) +
                               random.Bytes(random.Chance(80) ? length : int(random.Below(length))));
        return "record-large";
    }
    case 4:
        // The copies follow the original directly. TLS numbers its records while decrypting, so
        // the same encrypted bytes do not fit the next number.
        bytes.insert(r.At + r.Size, bytes.mid(r.At, r.Size).repeated(1 + int(random.Below(4))));
        return "record-repeat";
    default:
        if (r.Size > 0) bytes[r.At] = char(random.Chance(50) ? 20 + random.Below(5) : random.Below(256));
        return "record-type";
    }
}

// ---- One peer's connection ------------------------------------------------------------------

// A connection of the tool from a loopback address, plain or over TLS; TLS runs over memory
// buffers, so that the records it makes can be changed before they go. Every wait is bounded.
class TPeer {
public:
    TPeer(int port, const std::string& from, SSL_CTX* tls) {
        FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &at.sin_addr);
        ::bind(FFd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Makes a blocked send return after 200 ms with EAGAIN. Without it SendRaw would stay
        // inside send while the server reads nothing, and would not come to look at its deadline.
        const timeval tick = {0, 200 * 1000};
        ::setsockopt(FFd, SOL_SOCKET, SO_SNDTIMEO, &tick, sizeof tick);
        if (::connect(FFd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            // errno has to be read before another call changes it. A refusal means that nothing
            // listens, and TFuzzer has the servers checked at once for it; other failures to
            // connect are merely counted.
            Refused = errno == ECONNREFUSED;
            FEnded = true;
            return;
        }
        if (!tls) return;
        FSsl = SSL_new(tls);
        FIn = BIO_new(BIO_s_mem());
        FOut = BIO_new(BIO_s_mem());
        // Hands both buffers over to FSsl, which frees them with itself. FIn and FOut stay as
        // borrowed pointers and end with it.
        SSL_set_bio(FSsl, FIn, FOut);
        SSL_set_connect_state(FSsl);
        const auto until = TClock::now() + 3s;
        for (;;) {
            // A step of the handshake reads from FIn and writes to FOut, so what it wrote is sent
            // before its result is looked at: the step that completes the handshake may leave the
            // client's last message there. All steps together have three seconds.
            const int done = SSL_do_handshake(FSsl);
            Flush();
            if (done == 1) break;
            if (SSL_get_error(FSsl, done) != SSL_ERROR_WANT_READ || !Receive(until)) {
                FEnded = true;
                break;
            }
        }
        // OpenSSL keeps its errors in a queue per thread, and SSL_get_error consults it. An entry
        // left by this connection would be taken for an error of the thread's next one.
        ERR_clear_error();
    }
    ~TPeer() {
        if (FSsl) SSL_free(FSsl); // frees both buffers
        if (FFd >= 0) ::close(FFd);
    }
    TPeer(const TPeer&) = delete;
    TPeer& operator=(const TPeer&) = delete;

    bool Ended() const { return FEnded; }

    // The HTTP/2 bytes, over TLS as records; one byte at a time when ByteWrites, for a start.
    void Send(const QByteArray& bytes, bool byteWrites) {
        // With byteWrites up to 2048 bytes go one at a time, over TLS each as a record of its own,
        // and what is left follows in one piece. The limit keeps a long recording from using up
        // its time on single bytes.
        const auto until = TClock::now() + SendFor;
        qsizetype at = 0;
        if (byteWrites)
            for (; at < std::min<qsizetype>(bytes.size(), 2048) && !FEnded && TClock::now() < until; ++at)
                FSsl ? Seal(bytes.mid(at, 1)) : SendRaw(bytes.mid(at, 1), until);
        if (at < bytes.size() && !FEnded) FSsl ? Seal(bytes.mid(at)) : SendRaw(bytes.mid(at), until);
    }

    // The records TLS makes of the bytes, in pieces of sizes at random; sent by SendRaw.
    QByteArray Records(const QByteArray& bytes, TRandom& random) {
        for (qsizetype at = 0; at < bytes.size();) {
            // A piece has 1 to 16384 bytes, the most one record carries, so a write makes one
            // record here. They are returned and not flushed, so that MutateRecords can change
            // them; TLS meanwhile counts them as sent. Needs a connection over TLS.
            const int piece = int(std::min<qsizetype>(bytes.size() - at, 1 + qsizetype(random.Below(16384))));
            if (SSL_write(FSsl, bytes.constData() + at, piece) <= 0) break;
            at += piece;
        }
        ERR_clear_error();
        return Pending();
    }

    void SendRaw(const QByteArray& bytes, TClock::time_point until) {
        // A send may take part of the bytes, and the loop goes on from there. The deadline is
        // looked at when a send takes nothing; when it has passed, or on a real error, the
        // connection counts as ended and later sends do nothing.
        for (qsizetype at = 0; at < bytes.size() && !FEnded;) {
            const ssize_t n = ::send(FFd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            if (n > 0)
                at += n;
            else if (!(n < 0 && (errno == EAGAIN || errno == EINTR)) || TClock::now() > until)
                FEnded = true;
        }
    }

    // What comes for Ms (less once the server ends the connection), answering its settings
    // and pings.
    void Read(int ms) {
        const auto until = TClock::now() + std::chrono::milliseconds(ms);
        while (!FEnded && TClock::now() < until) {
            if (!Receive(until)) break;
            if (FSsl) {
                char plain[16384];
                int n;
                // Takes everything that can be decrypted from what has arrived. Reading can also
                // make TLS write something of its own, such as an alert, and the Flush below sends
                // it.
                while ((n = SSL_read(FSsl, plain, sizeof plain)) > 0)
                    FReceived.append(plain, n);
                ERR_clear_error();
                Flush();
            }
            Answer();
        }
    }

    // Ends the connection: by a reset (no linger) when Reset, else by a close (over TLS with
    // its close_notify, now and then).
    void Close(bool reset, bool notify) {
        // May be called again, and the destructor may follow: the descriptor is -1 after the first
        // close, so a number that another thread has since been given is not closed by mistake.
        if (FFd < 0) return;
        if (reset) {
            // Lingering switched on with a time of 0 makes close drop what is unsent and send a
            // reset in place of the orderly end.
            const linger none = {1, 0};
            ::setsockopt(FFd, SOL_SOCKET, SO_LINGER, &none, sizeof none);
        } else if (FSsl && notify && !FEnded) {
            // SSL_shutdown only writes its message into FOut, so it has to be flushed while the
            // socket is still open. The server's own message is not waited for.
            SSL_shutdown(FSsl);
            Flush();
        }
        ::close(FFd);
        FFd = -1;
    }

    bool Refused = false; // nothing listened on the port

private:
    void Seal(const QByteArray& bytes) {
        // The memory buffer grows as needed, so a result of 0 or less is not a full buffer but a
        // TLS connection that can write no more.
        if (SSL_write(FSsl, bytes.constData(), int(bytes.size())) <= 0) FEnded = true;
        ERR_clear_error();
        Flush();
    }
    QByteArray Pending() {
        QByteArray bytes;
        char buffer[16384];
        int n;
        while ((n = BIO_read(FOut, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, n);
        return bytes;
    }
    void Flush() {
        // A plain connection has no buffer to empty, so nothing happens there and callers need not
        // tell the two apart.
        if (FSsl) SendRaw(Pending(), TClock::now() + SendFor);
    }
    // Waits for bytes until Until: into TLS's buffer, or as HTTP/2; false once the connection
    // ended or the time is up.
    bool Receive(TClock::time_point until) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - TClock::now()).count();
        pollfd p = {FFd, POLLIN, 0};
        // A negative time would make poll wait without end, so a deadline already past is caught
        // before the call.
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) return false;
        char buffer[65536];
        // Does not block even if poll announced bytes that are no longer there. That case answers
        // true with nothing read, and the caller's loop tries again until its own deadline; a
        // result of 0 is the server's orderly end.
        const ssize_t n = ::recv(FFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) {
            if (!(n < 0 && (errno == EAGAIN || errno == EINTR))) FEnded = true;
            return !FEnded;
        }
        if (FSsl)
            BIO_write(FIn, buffer, int(n));
        else
            FReceived.append(buffer, n);
        return true;
    }
    // Answers the whole frames received; keeps the rest.
    void Answer() {
        // Bytes may arrive in pieces that do not match the frames, so a part of a frame stays in
        // FReceived until a later Receive completes it.
        while (FReceived.size() >= 9) {
            const auto* u = reinterpret_cast<const unsigned char*>(FReceived.constData());
            const qsizetype length = u[0] << 16 | u[1] << 8 | u[2];
            if (FReceived.size() < 9 + length) break;
            const bool ack = u[4] & h2::Ack;
            if (u[3] == h2::Settings && !ack) Send(h2::Frame(h2::Settings, h2::Ack, 0, {}), false);
            if (u[3] == h2::Ping && !ack && length == 8)
                Send(h2::Frame(h2::Ping, h2::Ack, 0, FReceived.mid(9, 8)), false);
            // Done last, because u points into FReceived and the two answers above still read
            // through it.
            FReceived.remove(0, 9 + length);
        }
    }

    int FFd = -1;
    SSL* FSsl = nullptr;
    BIO* FIn = nullptr;  // the server's records, for TLS to read
    BIO* FOut = nullptr; // TLS's records, to send
    bool FEnded = false;
    QByteArray FReceived; // HTTP/2 from the server, not yet a whole frame
};

// ---- The relay that records the program's own sessions ----------------------------------------

// Listens on a loopback port and forwards each connection to the server's port, keeping what
// each client sent.
class TRecordingRelay {
public:
    // The port is left to the kernel and read back with getsockname. If a step fails, Port() stays
    // 0 and no thread starts; Stop then returns an empty list.
    explicit TRecordingRelay(int serverPort) : FServerPort(serverPort) {
        FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (::bind(FListener, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(FListener, 16) != 0 ||
            ::getsockname(FListener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            return;
        FPort = ntohs(at.sin_port);
        FThreads.emplace_back([this] { Accept(); });
    }
    ~TRecordingRelay() { Stop(); }

    int Port() const { return FPort; }

    // Ends every connection; the bytes each client sent, in the order they came.
    std::vector<QByteArray> Stop() {
        // The threads look at this flag when their poll times out, after 100 ms at most; one that
        // is blocked in a send needs up to the send's bound of five seconds.
        FStop = true;
        for (std::thread& t : FThreads)
            t.join();
        FThreads.clear();
        if (FListener >= 0) ::close(FListener);
        FListener = -1;
        std::lock_guard lock(FMutex);
        return FRecorded;
    }

private:
    void Accept() {
        while (!FStop) {
            pollfd p = {FListener, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // A peer that takes nothing for seconds ends the relay's connection, and its recording.
            const timeval bound = {5, 0};
            for (const int fd : {client, server})
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
            sockaddr_in to = {};
            to.sin_family = AF_INET;
            to.sin_port = htons(uint16_t(FServerPort));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
                ::close(server);
                ::close(client);
                continue;
            }
            size_t index;
            {
                std::lock_guard lock(FMutex);
                // The slot is made before the pump starts, so the recordings stand in the order of
                // acceptance. The pump gets the index and not a reference, since the vector may
                // move its elements when the next connection adds one.
                index = FRecorded.size();
                FRecorded.emplace_back();
            }
            FThreads.emplace_back([this, index, client, server] { Pump(index, client, server); });
        }
    }
    void Pump(size_t index, int client, int server) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buffer[65536];
        for (bool open = true; open && !FStop;) {
            if (::poll(p, 2, 100) <= 0) continue;
            // Index 0 is the client and 1 the server, so p[1 - i] is the side to pass the bytes on
            // to. When one side ends, both are closed.
            for (int i = 0; i < 2 && open; ++i) {
                if (!p[i].revents) continue;
                const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    open = false;
                    break;
                }
                if (i == 0) {
                    // Only what the client sent is kept, and before it is passed on, so the
                    // recording also has the bytes of a request that the server did not take. The
                    // lock is needed because Accept may be adding a slot at the time.
                    std::lock_guard lock(FMutex);
                    FRecorded[index].append(buffer, n);
                }
                for (ssize_t at = 0; at < n && open;) {
                    const ssize_t sent = ::send(p[1 - i].fd, buffer + at, size_t(n - at), MSG_NOSIGNAL);
                    open = sent > 0;
                    // A failed send gives -1, which must not move the position back; open is false
                    // by then and ends the loop.
                    at += std::max<ssize_t>(sent, 0);
                }
            }
        }
        ::close(client);
        ::close(server);
    }

    int FServerPort;
    int FListener = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::vector<std::thread> FThreads; // the accepting thread's alone until Stop
    std::mutex FMutex;
    std::vector<QByteArray> FRecorded;
};

// What the program's calls raised; empty when none did.
QString Failure(const std::function<void()>& call) {
    try {
        call();
        return {};
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
}

// The program's own calls through the relay: a clerk's login, a batch that inserts, a value
// read, a list read of some hundred rows, a password change and back, an annex upload, and the
// list of users of the login dialog. Empty when each went; else what failed.
QString RecordProgramCalls(int relayPort) {
    QStringList failed;
    const QString error = Failure([&] {
        const Ref<ISqlDataConn> conn = HostedSqlConn(relayPort, Book, Clerk, ClerkPassword);
        // The steps after this one need the connection, so a refused login ends the recording. A
        // failure of a later step is noted and the next one still runs.
        if (!conn) {
            failed << u"the clerk's login"_qs;
            return;
        }
        if (conn->ExecuteBatchSql(JoinSqls({u"insert into LNewLog(UserName) values ('recorded one')"_qs,
                                            u"insert into LNewLog(UserName) values ('recorded two')"_qs})) !=
            S_OK)
            failed << WithFailureCause(u"the batch"_qs, conn.get());
        Variant count;
        conn->ExecuteOneValueSql(u"select count(*) from LNewLog"_qs, count);
        int rows = 0;
        // The limit of 300 goes with the rows that MakeBook puts in, to which the batch above has
        // added two. Fewer rows mean that the list was not read whole, and the recording would not
        // be worth changing.
        if (conn->ExecuteRowQuerySql(
                u"读取"_qs, QString(), nullptr, [&](const TSqlRow&, int) { ++rows; },
                u"select VIID, UserName, UserIID, EstablishTime from LNewLog"_qs) != S_OK ||
            rows < 300)
            failed << WithFailureCause(u"the list read of %1 rows"_qs.arg(rows), conn.get());
        const Ref<IDbxSessionUser> user = Supports<IDbxSessionUser>(conn);
        // The second change restores the first password, so that the book ends with the one it
        // began with. The order of the conditions matters: without the first change the second
        // would be tried with a wrong old password.
        if (!user || user->ChangePassword(ClerkPassword, u"pw2"_qs) != S_OK ||
            user->ChangePassword(u"pw2"_qs, ClerkPassword) != S_OK)
            failed << WithFailureCause(u"the password change"_qs, conn.get());
        QByteArray annex(4096, 'x');
        QBuffer stream(&annex);
        stream.open(QIODevice::ReadOnly);
        const Ref<IAnnexConn> annexes = Supports<IAnnexConn>(conn);
        if (!annexes || annexes->UploadAnnex(stream, u"附件.jpg"_qs, nullptr) != S_OK)
            failed << WithFailureCause(u"the annex upload"_qs, conn.get());
        const QList<Variant> users =
            TDbxSqlSVRProxy(
                TCLDConnBuilder{KvProgConst().Program_Name, u"127.0.0.1"_qs, QString::number(relayPort)}
                    .ConnectAccountBook(Book))
                .Query_AcountBook_UserList();
        if (users.isEmpty()) failed << u"the list of users"_qs;
    });
    // Comes in addition to the steps that failed before the exception, so the message shows how
    // far the calls got.
    if (!error.isEmpty()) failed << error;
    return failed.join(u"; "_qs);
}

// ---- The servers and their health --------------------------------------------------------------

// A folder with the book, the clerk and a few hundred rows to list.
void MakeBook(const QString& folder) {
    QDir().mkpath(folder);
    const std::unique_ptr<TSqliteDb> db = CreateAccountBook(QDir(folder).filePath(Book + u".wdb"_qs));
    db->ExecuteEffect(
        u"insert into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) "
        "values (%1,0,%2,%2,%3,'');"_qs.arg(G(CreateRandomGUID()), S(Clerk), S(MD5Str(ClerkPassword))));
    // Counts from 1 to 300 and makes a row of each number. RecordProgramCalls expects at least
    // that many, so both numbers have to change together.
    db->ExecuteSqliteScript(u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
                            "insert into LNewLog(UserName) select 'row ' || i from n;"_qs);
}

// The values are indexes into TargetNames, so the two lists must keep the same order. Tls and
// TlsRecords go to the same server and differ in whether the records are changed after encryption.
enum class TTarget { Plain, Tls, TlsRecords };
const char* const TargetNames[] = {"plain", "tls", "tls-records"};

struct TInput {
    uint64_t Number = 0; // with the run's seed, the seed of its mutations
    size_t Recording = 0;
    TTarget Target = TTarget::Plain;
    QByteArray Bytes;   // HTTP/2, over TLS inside the records
    QByteArray Records; // the changed TLS records as sent, for TlsRecords
    QStringList Kinds;  // the mutations, then how it went
};

// The mutex makes this type impossible to copy or move, so Run builds the two in place and hands
// out references.
struct TServer {
    const char* Name;
    TBookdProcess Process;
    TUncTls Tls;
    std::mutex Mutex;
    // Guarded by Mutex. An input is complete before it is put in and is not changed afterwards, so
    // its peer may go on sending from it while it is written out or dropped from the queue.
    std::deque<std::shared_ptr<const TInput>> Last; // the inputs sent last, the newest at the end
};

// Why the server is not well: it ended, it reported a sanitizer's finding, or the Administrator
// could not log in, post a row and read it back; empty when it is well.
QString Trouble(TServer& server, bool askAdministrator) {
    TChildProgram& child = server.Process.Server;
    const bool running = child.Running();
    const QByteArray output = child.Output();
    // Looked for before the exit state, because a report says more than the code or signal that
    // follows it.
    for (const char* report : Reports)
        if (output.contains(report)) {
            // The report is whole once the sanitizer has ended the server after it.
            if (running) child.WaitForFinished(10000);
            return u"its output holds \"%1\""_qs.arg(QLatin1String(report));
        }
    // An end with code 0 is trouble as well while the servers should be serving. The last step of
    // Run expects exactly that end and compares with this very text, so the two must be changed
    // together.
    if (!running)
        return child.Crashed() ? u"it ended by a signal"_qs
                               : u"it ended with code %1"_qs.arg(child.ExitCode());
    if (!askAdministrator) return {};
    QString why;
    const QString error = Failure([&] {
        const Ref<ISqlDataConn> conn =
            HostedSqlConn(server.Process.Port, Book, u"Administrator"_qs, QString(), server.Tls);
        if (!conn) {
            why = u"the Administrator's login was refused"_qs;
            return;
        }
        const QString countSql = u"select count(*) from LNewLog where UserName='served'"_qs;
        Variant before, after;
        conn->ExecuteOneValueSql(countSql, before);
        if (conn->ExecuteBatchSql(u"insert into LNewLog(UserName) values ('served');"_qs) != S_OK) {
            why = u"the Administrator's post failed"_qs;
            return;
        }
        conn->ExecuteOneValueSql(countSql, after);
        // One post must add exactly one row: with 4 rows before, 5 are right, while 4 means a lost
        // row and 6 a doubled one.
        if (after.ToInt() != before.ToInt() + 1)
            why = u"the Administrator read %1 rows back after %2 and a post"_qs.arg(after.ToInt())
                      .arg(before.ToInt());
    });
    if (!error.isEmpty()) why = u"the Administrator's round failed: %1"_qs.arg(error);
    // A server that fails as it ends refuses the round before its report is whole: the report
    // names the cause.
    if (!why.isEmpty() && !child.WaitForFinished(5000)) return why;
    // With false this second call returns before the login, so it goes no deeper. It also runs
    // after a round that went well, and so finds a report or an end that came about during the
    // round.
    const QString ended = Trouble(server, false);
    return ended.isEmpty() ? why : ended + u"; "_qs + why;
}

// ---- The inputs ---------------------------------------------------------------------------------

struct TCounts {
    // A peer keeps counts of its own and adds them here when its thread ends, so the sums are
    // complete only after TFuzzer::Stop.
    std::map<std::string, int64_t> Kinds;
    int64_t Inputs = 0;
    int64_t NotConnected = 0;
    void Add(const TCounts& other) {
        for (const auto& [kind, n] : other.Kinds)
            Kinds[kind] += n;
        Inputs += other.Inputs;
        NotConnected += other.NotConnected;
    }
};

// An input of the recording: its frames then its bytes changed by one to four mutations.
TInput Mutate(const std::vector<QByteArray>& corpus, uint64_t number, TRandom& random) {
    // The corpus must not be empty. The same seed and number give the same input only with the
    // same recordings, which is why Run writes them beside the findings.
    TInput input;
    input.Number = number;
    input.Recording = random.Below(corpus.size());
    TSession session = TSession::Of(corpus[input.Recording]);
    std::vector<const TByteMutation*> later;
    const size_t kinds = std::size(FrameMutations) + std::size(ByteMutations);
    for (int i = 0, n = 1 + int(random.Below(4)); i < n; ++i) {
        const size_t pick = random.Below(kinds);
        if (pick >= std::size(FrameMutations)) {
            // Byte mutations wait until the frames are put together, whatever their place in the
            // draw. With 14 frame mutations and 3 byte mutations, a pick of 15 is entry 1 of the
            // second table, "bytes".
            later.push_back(&ByteMutations[pick - std::size(FrameMutations)]);
        } else if (FrameMutations[pick].Apply(session.Frames, random)) {
            input.Kinds << QString::fromLatin1(FrameMutations[pick].Name);
        }
    }
    input.Bytes = session.Bytes();
    for (const TByteMutation* m : later) {
        m->Apply(input.Bytes, random);
        input.Kinds << QString::fromLatin1(m->Name);
    }
    const int target = int(random.Below(100));
    // Of a hundred inputs about 50 go to the plain server, 35 over TLS and 15 as changed TLS
    // records.
    input.Target = target < 50 ? TTarget::Plain : target < 85 ? TTarget::Tls : TTarget::TlsRecords;
    return input;
}

class TFuzzer {
public:
    TFuzzer(std::vector<QByteArray> corpus, uint64_t seed, TServer& plain, TServer& tls)
        : FCorpus(std::move(corpus)), FSeed(seed), FPlain(plain), FTls(tls) {
        // One context serves all peers, each connection making its own SSL object from it.
        // Certificates are not verified here; the Administrator's round connects with the
        // certificate's file instead.
        FClientTls = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_verify(FClientTls, SSL_VERIFY_NONE, nullptr);
        // The protocol list has its wire form: a length byte and then the name, so 2 stands before
        // "h2".
        static const unsigned char h2[] = {2, 'h', '2'};
        SSL_CTX_set_alpn_protos(FClientTls, h2, sizeof h2);
    }
    ~TFuzzer() {
        // The threads must have ended before the context is freed, since they make new connections
        // from it.
        Stop();
        SSL_CTX_free(FClientTls);
    }

    void Start() {
        for (int i = 0; i < Peers; ++i)
            FThreads.emplace_back([this] { Run(); });
    }
    void Stop() {
        // Each peer finishes the input it is at, with its bounded waits, before the join returns.
        // A second call finds no threads and does nothing.
        FStop = true;
        for (std::thread& t : FThreads)
            t.join();
        FThreads.clear();
    }
    // Whether a peer found a server's port closed since the last time asked.
    bool TakeServerGone() { return FServerGone.exchange(false); }
    TCounts Counts() {
        std::lock_guard lock(FMutex);
        return FCounts;
    }

private:
    void Run() {
        TCounts counts;
        while (!FStop) {
            // The counter is shared, so no number is used twice. What an input holds depends on
            // its number and not on the thread that took it; a number whose connection fails is
            // used up.
            const uint64_t number = FNext++;
            TRandom random(FSeed, number);
            auto input = std::make_shared<TInput>(Mutate(FCorpus, number, random));
            TServer& server = input->Target == TTarget::Plain ? FPlain : FTls;
            const std::string from = "127.0.0." + std::to_string(2 + random.Below(250));
            TPeer connection(server.Process.Port, from,
                             input->Target == TTarget::Plain ? nullptr : FClientTls);
            if (connection.Ended()) {
                ++counts.NotConnected;
                if (connection.Refused) FServerGone = true;
                continue;
            }
            const bool byteWrites = random.Chance(5);
            const bool reset = random.Chance(30);
            if (byteWrites) input->Kinds << u"byte-writes"_qs;
            if (reset) input->Kinds << u"reset"_qs;
            if (input->Target == TTarget::TlsRecords) {
                input->Records = connection.Records(input->Bytes, random);
                input->Kinds << QString::fromLatin1(MutateRecords(input->Records, random));
            }
            {
                std::lock_guard lock(server.Mutex);
                // Put in before it is sent: if the server falls during the sending, the input is
                // already among those that WriteFinding saves.
                server.Last.push_back(input);
                if (server.Last.size() > KeptInputs) server.Last.pop_front();
            }
            if (input->Target == TTarget::TlsRecords)
                connection.SendRaw(input->Records, TClock::now() + SendFor);
            else
                connection.Send(input->Bytes, byteWrites);
            // Waits 20 to 219 ms for answers, less when the server ends the connection. A settings
            // or ping frame that arrives is acknowledged, so that the session goes on as a
            // client's would.
            connection.Read(20 + int(random.Below(200)));
            connection.Close(reset, random.Chance(50));
            ++counts.Inputs;
            ++counts.Kinds[TargetNames[int(input->Target)]];
            for (const QString& kind : input->Kinds)
                ++counts.Kinds[kind.toStdString()];
        }
        std::lock_guard lock(FMutex);
        FCounts.Add(counts);
    }

    const std::vector<QByteArray> FCorpus;
    const uint64_t FSeed;
    TServer& FPlain;
    TServer& FTls;
    SSL_CTX* FClientTls;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FServerGone{false};
    std::atomic<uint64_t> FNext{0};
    std::vector<std::thread> FThreads;
    std::mutex FMutex;
    TCounts FCounts;
};

bool WriteFile(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The server's report from its first line on, at most some lines; its last lines without one.
QByteArray ReportOf(const QByteArray& output) {
    qsizetype at = -1;
    for (const char* report : Reports) {
        const qsizetype found = output.indexOf(report);
        if (found >= 0 && (at < 0 || found < at)) at = found;
    }
    const QList<QByteArray> lines =
        (at < 0 ? output.right(4000) : output.mid(output.lastIndexOf('\n', at) + 1)).split('\n');
    return lines.mid(0, 80).join('\n');
}

// Writes the server's last inputs and both servers' output into the folder; prints where.
void WriteFinding(const QString& folder, TServer& troubled, const QString& why, TServer& plain,
                  TServer& tls) {
    const QString dir = QDir(folder).filePath(u"finding-%1"_qs.arg(QString::fromLatin1(troubled.Name)));
    QDir().mkpath(dir);
    QStringList index;
    std::lock_guard lock(troubled.Mutex);
    for (const auto& input : troubled.Last) {
        // The number is filled up with zeros to eight digits, 42 as input-00000042, so that the
        // files sort in the order of their numbers.
        const QString stem = QDir(dir).filePath(u"input-%1"_qs.arg(input->Number, 8, 10, QChar(u'0')));
        WriteFile(stem + u".h2"_qs, input->Bytes);
        if (!input->Records.isEmpty()) WriteFile(stem + u".tls"_qs, input->Records);
        index << u"input-%1: %2 of recording %3: %4"_qs.arg(input->Number, 8, 10, QChar(u'0'))
                     .arg(QString::fromLatin1(TargetNames[int(input->Target)]))
                     .arg(input->Recording)
                     .arg(input->Kinds.join(u", "_qs));
    }
    index.prepend(
        u"%1 server: %2; its last inputs, the newest last:"_qs.arg(QString::fromLatin1(troubled.Name), why));
    WriteFile(QDir(dir).filePath(u"inputs.txt"_qs), (index.join(u'\n') + u'\n').toUtf8());
    WriteFile(QDir(dir).filePath(u"server-plain.log"_qs), plain.Process.Server.Output());
    WriteFile(QDir(dir).filePath(u"server-tls.log"_qs), tls.Process.Server.Output());
    Say(u"FINDING: the %1 server: %2"_qs.arg(QString::fromLatin1(troubled.Name), why));
    std::fprintf(stderr, "%s\n", ReportOf(troubled.Process.Server.Output()).constData());
    Say(u"the inputs (.h2: HTTP/2 as sent, inside TLS for the tls server; .tls: the changed records) and the "
        "servers' output are in %1"_qs.arg(dir));
}

QString Megabytes(int64_t bytes) {
    return QString::number(double(bytes) / (1 << 20), 'f', 1) + u" MB"_qs;
}

int Run(const QString& program, int seconds, uint64_t seed, const QString& findings) {
    std::signal(SIGPIPE, SIG_IGN); // the tool's writes to a connection the server ended
    QDir().mkpath(findings);
    // Declared before the servers and so removed after them: their books and the certificate lie
    // in it.
    QTemporaryDir work;
    MakeBook(work.filePath(u"plain"_qs));
    MakeBook(work.filePath(u"tls"_qs));
    const TTestCertificate cert(work.path(), u"server"_qs);
    TServer plain{"plain", TBookdProcess(program, work.filePath(u"plain"_qs)), {}, {}, {}};
    TServer tls{"tls",
                TBookdProcess(program, work.filePath(u"tls"_qs), 0,
                              {u"--tls-cert"_qs, cert.CertFile, u"--tls-key"_qs, cert.KeyFile}),
                TUncTls{true, cert.CertFile},
                {},
                {}};
    // Ends with 2, as do failed recordings and wrong arguments; 1 is kept for a finding and 0 for
    // a run without one.
    for (TServer* server : {&plain, &tls})
        if (server->Process.Port == 0) {
            Say(u"the %1 server did not start: %2"_qs.arg(
                QString::fromLatin1(server->Name), QString::fromLocal8Bit(server->Process.Server.Output())));
            return 2;
        }

    // Recording goes through the plain server, where the bytes are readable HTTP/2. The same
    // recordings then serve the TLS server, packed into records by TPeer.
    TRecordingRelay relay(plain.Process.Port);
    const QString failed = RecordProgramCalls(relay.Port());
    std::vector<QByteArray> corpus;
    // Stop has ended the pumps before the list is read. Connections that sent nothing are left
    // out, so "recording 3" in inputs.txt is the file session-3.h2 and not necessarily the fourth
    // connection.
    for (const QByteArray& recorded : relay.Stop())
        if (!recorded.isEmpty()) corpus.push_back(recorded);
    if (!failed.isEmpty() || corpus.empty()) {
        Say(u"the program's calls through the relay failed: %1"_qs.arg(
            failed.isEmpty() ? u"nothing recorded"_qs : failed));
        return 2;
    }
    QDir().mkpath(QDir(findings).filePath(u"corpus"_qs));
    qsizetype recordedBytes = 0;
    for (size_t i = 0; i < corpus.size(); ++i) {
        WriteFile(QDir(findings).filePath(u"corpus/session-%1.h2"_qs.arg(i)), corpus[i]);
        recordedBytes += corpus[i].size();
    }
    Say(u"%1 recorded sessions (%2 bytes) in %3/corpus; sending for %4 s, seed %5"_qs.arg(corpus.size())
            .arg(recordedBytes)
            .arg(findings)
            .arg(seconds)
            .arg(seed));

    // What each server held before the first input.
    const int64_t plainBefore = ProcessStatusBytes(plain.Process.Server.Pid(), "VmRSS:");
    const int64_t tlsBefore = ProcessStatusBytes(tls.Process.Server.Pid(), "VmRSS:");
    TFuzzer fuzzer(corpus, seed, plain, tls);
    fuzzer.Start();
    QElapsedTimer clock;
    clock.start();
    qint64 slowestRound = 0;
    auto nextCheck = TClock::now() + CheckEvery;
    for (bool last = false; !last;) {
        // When the time is up the loop makes one more round of both servers before it ends, so
        // that inputs sent since the last check are covered too.
        last = clock.elapsed() >= qint64(seconds) * 1000;
        if (!last && !fuzzer.TakeServerGone() && TClock::now() < nextCheck) {
            std::this_thread::sleep_for(100ms);
            continue;
        }
        // Set before the round, so a slow round counts towards the pause. The peers go on sending
        // meanwhile, and the round shows whether the servers still serve under that load.
        nextCheck = TClock::now() + CheckEvery;
        for (TServer* server : {&plain, &tls}) {
            QElapsedTimer round;
            round.start();
            const QString why = Trouble(*server, true);
            slowestRound = std::max(slowestRound, round.elapsed());
            if (!why.isEmpty()) {
                // First of all, so that no further input pushes the ones around the failure out of
                // the server's queue.
                fuzzer.Stop();
                WriteFinding(findings, *server, why, plain, tls);
                return 1;
            }
        }
    }
    // Must come before Counts: the peers hand in their numbers as their threads end.
    fuzzer.Stop();

    const TCounts counts = fuzzer.Counts();
    Say(u"%1 inputs in %2 s (%3 connections not made); the Administrator's slowest round %4 ms"_qs
            .arg(counts.Inputs)
            .arg(clock.elapsed() / 1000)
            .arg(counts.NotConnected)
            .arg(slowestRound));
    for (const auto& [kind, n] : counts.Kinds)
        std::fprintf(stderr, "  %-14s %lld\n", kind.c_str(), static_cast<long long>(n));
    for (TServer* server : {&plain, &tls}) {
        const pid_t pid = server->Process.Server.Pid();
        Say(u"the %1 server: resident %2 before the first input, %3 now, at most %4"_qs.arg(
            QString::fromLatin1(server->Name), Megabytes(server == &plain ? plainBefore : tlsBefore),
            Megabytes(ProcessStatusBytes(pid, "VmRSS:")), Megabytes(ProcessStatusBytes(pid, "VmHWM:"))));
    }
    // Stopped as its operator stops it: what a sanitizer finds at the end (leaks) is a finding too.
    for (TServer* server : {&plain, &tls}) {
        TChildProgram& child = server->Process.Server;
        child.Terminate();
        if (!child.WaitForFinished(60000)) {
            WriteFinding(findings, *server, u"it did not end within 60 s of SIGTERM"_qs, plain, tls);
            return 1;
        }
        const QString why = Trouble(*server, false);
        // Here the end is wanted, so the text for code 0 is let through. A report in the output
        // still counts, as Trouble looks for it before the exit code.
        if (!why.isEmpty() && why != u"it ended with code 0"_qs) {
            WriteFinding(findings, *server, why, plain, tls);
            return 1;
        }
    }
    Say(u"no finding"_qs);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool secondsOk = false, seedOk = false;
    // With a wrong number of arguments neither flag becomes true, so one test below covers a
    // missing argument, a text that is no number and a time of 0 or less.
    const int seconds = args.size() == 5 ? args[2].toInt(&secondsOk) : 0;
    const uint64_t seed = args.size() == 5 ? args[3].toULongLong(&seedOk) : 0;
    if (!secondsOk || !seedOk || seconds <= 0) {
        std::fputs("usage: front_fuzz <zezer-bookd> <seconds> <seed> <findings folder>\n", stderr);
        return 2;
    }
    return Run(QFileInfo(args[1]).absoluteFilePath(), seconds, seed, args[4]);
}
