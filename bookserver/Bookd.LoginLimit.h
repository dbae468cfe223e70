// The server's limit on guessing passwords: failed logins counted for each user of a book from
// each address, for each address, and for each user over all addresses; after a few, a login
// is taken only once a wait has passed, which doubles with every further failure up to a cap.
// A user's own addresses are never slowed by failures of his name elsewhere. The counts it
// keeps are bounded in number by what the guessers can do within a wait.
#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace kv {

struct TLoginLimitSettings {
    int FreeFailures = 5;         // of one user from one address, before his next login there waits
    int FreeAddressFailures = 20; // from one address whatever the names (a shop's counters may share one)
    // Of one user from all addresses together, before a login of his from an address he never
    // logged in from waits.
    int FreeUserFailures = 50;
    std::chrono::milliseconds FirstWait{1000};
    std::chrono::milliseconds MaxWait{60 * 1000};
    // A count without a failure for this long is forgotten.
    std::chrono::milliseconds Forget{15 * 60 * 1000};
    std::size_t MaxCounts = 4096;    // counts below their free failures kept at most (invariant 7)
    std::size_t KnownAddresses = 16; // of each user, the latest he logged in from
};

// What the check of a login's password found.
enum class TLoginOutcome {
    Succeeded,
    Failed,     // the book has the name: counts for the user and the address
    UnknownName // counts for the address alone
};

// Invariants:
//  1. An address is an IPv4 address or an IPv6 address's /64 network (an IPv4 address that
//     comes as IPv6 is the IPv4 address); a user is a name of a book, in any case.
//  2. A failure counts on its address; when the book has the name, also on the user from that
//     address and on the user over all addresses. No count is kept for a name the book lacks.
//  3. A count of n failures, n at or above its free failures, makes a login wait until
//     FirstWait * 2^(n - free), at most MaxWait, has passed since its last failure. The count of
//     the user over all addresses makes wait only a login from an address he never logged in
//     from (of the latest KnownAddresses he did). A login that comes before its waits have
//     passed is refused: its outcome is neither counted nor told.
//  4. Whether a login waits is decided in the step that counts its outcome (Settle, under the
//     lock), before the outcome is told; WaitFor before the check only spares the book's read.
//     So logins sent at once get no more answers than the same logins one after another.
//  5. A success ends the count of the user from its address and takes the failures of that
//     count out of the address's count: other names' failures from the address stay counted,
//     so a user's own logins give his guesses at other names no fresh start. It makes the
//     address one of the user's (kept for users who logged in, KnownAddresses each); his count
//     over all addresses stays.
//  6. A count without a failure for Forget is forgotten (counts as none).
//  7. At most MaxCounts counts below their free failures are kept: a failure drops the
//     forgotten counts that are at or beyond theirs, then those below theirs beyond MaxCounts,
//     oldest last failure first. A count at or beyond its free failures is never dropped until
//     forgotten, so a flood of new names and addresses neither clears a count that makes anyone
//     wait nor leaves a newcomer's failure uncounted. The table then holds more than MaxCounts,
//     by at most one count for every FreeFailures failures the server took within Forget (the
//     longest a count makes anyone wait). Making room never scans the table.
//  8. The addresses of the user named by KeepAddressesOf (of every book) are kept in its file
//     too, written whenever a login of his from an address not the latest of his book stands,
//     and read back by the next server: at most KnownAddresses of each book, and KeptBooks books.
// Thread-safe.
class TLoginLimit {
public:
    using TClock = std::chrono::steady_clock;
    // Now answers the time; tests give a clock of their own.
    explicit TLoginLimit(const TLoginLimitSettings& Settings = {}, std::function<TClock::time_point()> Now = {});

    // How long a login of the user of the book from the address (a gRPC peer text, with or
    // without its port) must still wait: zero when its password may be checked now. Counts
    // nothing: the answer is only a guess before the check, Settle decides.
    std::chrono::milliseconds WaitFor(const QString& Book, const QString& UserName, const QString& Address);
    // The login's password was checked: zero when it stands, its outcome counted (and to be
    // told); otherwise the wait that refuses it, nothing counted.
    std::chrono::milliseconds Settle(const QString& Book, const QString& UserName, const QString& Address,
                                     TLoginOutcome Outcome);
    std::size_t Counts();

    // The addresses of the user of UserName (of any book) are kept across restarts in File,
    // read from it now (what it cannot read is left out).
    void KeepAddressesOf(const QString& UserName, const QString& File);
    // Whether the user of UserName logged in from the address (a peer text or its address) lately
    // (of the latest KnownAddresses of any of his books); AnyKnown: whether any address of his is.
    bool KnownAddress(const QString& UserName, const QString& Address, bool& AnyKnown);
    static constexpr std::size_t KeptBooks = 256;

private:
    // Kind ('a' address, 'u' user from an address, 'n' user over all addresses), book, user
    // name in lower case, address.
    using TKey = std::tuple<char, QString, QString, QString>;
    struct TCount {
        int Failures = 0;
        TClock::time_point Last;
        int Free = 0;
    };
    using TCounts = std::map<TKey, TCount>;

    TClock::time_point Now() const;
    std::chrono::milliseconds Wait(const TKey& Key, TClock::time_point Now) const;
    std::chrono::milliseconds WaitOf(const QString& Book, const QString& Name, const QString& Address,
                                     TClock::time_point Now) const;
    bool Forgotten(const TCount& Count, TClock::time_point Now) const;
    bool Held(const TCount& Count) const { return Count.Failures >= Count.Free; }
    std::set<std::pair<TClock::time_point, TKey>>& IndexOf(const TCount& Count);
    void Fail(const TKey& Key, int Free, TClock::time_point Now);
    // Takes Failures out of the count (the count goes when none stay); its last failure stays.
    void Forgive(const TKey& Key, int Failures, TClock::time_point Now);
    void Drop(const TKey& Key);
    void MakeRoom(TClock::time_point Now);

    const TLoginLimitSettings FSettings;
    const std::function<TClock::time_point()> FNow;
    std::mutex FLock;
    TCounts FCounts;
    // The counts by their last failure: those below their free failures, and the others.
    std::set<std::pair<TClock::time_point, TKey>> FBelow;
    std::set<std::pair<TClock::time_point, TKey>> FHeld;
    // Of each user (name in lower case, book): the addresses he logged in from, latest last.
    std::map<std::pair<QString, QString>, std::deque<QString>> FKnown;
    QString FKeptName; // in lower case; empty: none kept
    QString FKeptFile;
    void WriteKept(); // under FLock
};

// The address part of a gRPC peer text ("ipv4:10.0.0.2:51234" -> "ipv4:10.0.0.2",
// "ipv6:[::1]:51234" -> "ipv6:[::1]"); other texts as they are.
QString PeerAddress(const QString& Peer);
// The address a count is kept for, of a peer text or its address: an IPv6 address's /64
// network, an IPv4 address that came as IPv6 as IPv4; other texts as they are.
QString AddressGroup(const QString& Address);

} // namespace kv
