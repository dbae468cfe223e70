// The one rule of every room the server shares among holders (an address before its login, a
// user after it): the front's connections, streams, the bytes of requests not yet whole, calls,
// a user's memory. Each room counts what each holder holds in it and answers whether a holder
// may take more, and, when the room is full, whose places may be taken back for him, the
// most-holding holder first. It knows nothing of what it counts: the part that owns the room
// picks which place of a holder gives way (the one idle longest that may be taken back) and
// tells the room what moved. Not locked: its owner's lock guards it.
#pragma once

#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace kv {

// Invariants:
//  1. The room is Size, of which Kept is the Administrator's: apart and whole, others' holdings
//     stop Kept short of Size, and his beyond Kept count as others'. He is no holder of the
//     others' room and never gives way.
//  2. A holder's fair share is the others' room (Size - Kept) divided by the holders that hold
//     any of it now, the asking holder counted once whether he holds any or not; never below
//     Floor (a program's need).
//  3. Ask lets a holder take a place while there is room, but the last Floor places go only to
//     a holder who stays within his fair share. When the room is full, a holder within his share
//     takes back places of the holders above it (the most-holding first); a holder who holds
//     none, of any holder who holds some (the most-holding first): so k holders, whatever k,
//     never keep a (k+1)th out. Beyond his share, a holder is refused.
//  4. The holders are kept ordered by what they hold as their counts change (Add), never searched
//     for; a holder who holds nothing is forgotten.
//  5. A room whose places are never taken back (TTakeBack::No: calls under way, memory taken)
//     keeps the newcomer's place in advance: a holder's fair share counts one holder more than
//     those that hold any, whether he holds any or not, so that holders at their share leave
//     the next his; beyond it a holder is refused; the last Floor places go only to holders who
//     hold none, and to the Administrator beyond his room never. Ask answers Fits or Full.
class TRoom {
public:
    enum class TTakeBack { Yes, No };
    TRoom(int64_t Size, int64_t Kept, int64_t Floor, TTakeBack TakeBack = TTakeBack::Yes);

    // A holder's share of Room among Holders, never below Floor: the rule's one division, also
    // for a room whose holdings its owner does not count here (a limit it sets from the share).
    static int64_t ShareOf(int64_t Room, int64_t Holders, int64_t Floor) {
        return std::max(Floor, Room / std::max<int64_t>(1, Holders));
    }

    int64_t Size() const { return FSize; }
    int64_t Kept() const { return FKept; }
    int64_t Floor() const { return FFloor; }

    // What a holder holds (0: none); what all others than the Administrator hold, his beyond
    // his room among it; what the Administrator holds; how many holders hold any.
    int64_t Held(const QString& Holder) const;
    int64_t Others() const { return FOthers + std::max<int64_t>(0, FAdministrator - FKept); }
    int64_t Administrator() const { return FAdministrator; }
    int Holders() const { return int(FHeld.size()); }
    // The fair share of Holder (2. and 5. above).
    int64_t FairShare(const QString& Holder) const;

    enum class TAnswer {
        Fits,     // take it: Add
        TakeBack, // the room is full: take back places of Givers, then Ask again
        Full,     // refused
    };
    TAnswer Ask(const QString& Holder, int64_t Amount, bool Administrator = false) const;
    // The holders whose places may be taken back for Holder (3. above), the most-holding first.
    std::vector<QString> Givers(const QString& Holder, bool Administrator = false) const;
    // Whether Amount more of Holder fits, once places were taken back as the rule says (Ask, then
    // Givers in their order): TakeBack(Giver) gives up one place of the giver (its owner's choice
    // of which), telling the room (Add), and answers true; false when none of his may be. The
    // caller then Adds what fits.
    bool MakeRoom(const QString& Holder, int64_t Amount, bool Administrator,
                  const std::function<bool(const QString& Giver)>& TakeBack);
    // Amount (negative: given back) more of the holder's, or of the Administrator's.
    void Add(const QString& Holder, int64_t Amount, bool Administrator = false);

private:
    // Ask in a room without take-back (5. above).
    TAnswer AskKept(const QString& Holder, int64_t Amount, bool Administrator) const;
    // Free places of the others' room.
    int64_t Free() const { return FSize - FKept - Others(); }

    const int64_t FSize;
    const int64_t FKept;
    const int64_t FFloor;
    const TTakeBack FTakeBack;
    int64_t FOthers = 0;        // held by the holders
    int64_t FAdministrator = 0; // held by the Administrator
    std::map<QString, int64_t> FHeld;
    std::set<std::pair<int64_t, QString>, std::greater<>> FOrder; // (held, holder), the most first
};

} // namespace kv
