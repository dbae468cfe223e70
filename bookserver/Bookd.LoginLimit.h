// The server's limit on guessing passwords: failed logins counted for each user of a book and
// for each address they come from; after a few, a login is taken only once a wait has passed,
// which doubles with every further failure up to a cap, and a success ends the count. The
// counts it keeps are bounded in number.
#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>

namespace kv {

struct TLoginLimitSettings {
    int FreeFailures = 5;         // of one user, before the waits start
    int FreeAddressFailures = 20; // from one address (a shop's counters may share one)
    std::chrono::milliseconds FirstWait{1000};
    std::chrono::milliseconds MaxWait{60 * 1000};
    // A count without a failure for this long is forgotten.
    std::chrono::milliseconds Forget{15 * 60 * 1000};
    std::size_t MaxCounts = 4096; // counts kept at most, users and addresses together
};

// Invariants:
//  1. A login of a user or from an address with n failures, n above its free failures, is
//     refused unchecked until FirstWait * 2^(n - free - 1), at most MaxWait, has passed since
//     the last failure; a refused login counts no failure.
//  2. A success ends the counts of its user and its address.
//  3. At most MaxCounts counts are kept: when full, forgotten ones go first, then those that
//     make nobody wait, then the one whose last failure is oldest.
// Thread-safe.
class TLoginLimit {
public:
    using TClock = std::chrono::steady_clock;
    // Now answers the time; tests give a clock of their own.
    explicit TLoginLimit(const TLoginLimitSettings& Settings = {}, std::function<TClock::time_point()> Now = {});

    // How long a login of the user of the book from the address must still wait: zero when it
    // is checked now.
    std::chrono::milliseconds WaitFor(const QString& Book, const QString& UserName, const QString& Address);
    void Failed(const QString& Book, const QString& UserName, const QString& Address);
    void Succeeded(const QString& Book, const QString& UserName, const QString& Address);
    std::size_t Counts();

private:
    struct TCount {
        int Failures = 0;
        TClock::time_point Last;
    };

    TClock::time_point Now() const;
    std::chrono::milliseconds Wait(const TCount& Count, int Free, TClock::time_point Now) const;
    void Fail(const QString& Key, TClock::time_point Now);
    void MakeRoom(TClock::time_point Now);

    const TLoginLimitSettings FSettings;
    const std::function<TClock::time_point()> FNow;
    std::mutex FLock;
    std::map<QString, TCount> FCounts; // "u" + book + user name in lower case, "a" + address
};

// The address part of a gRPC peer text ("ipv4:10.0.0.2:51234" -> "ipv4:10.0.0.2",
// "ipv6:[::1]:51234" -> "ipv6:[::1]"); other texts as they are.
QString PeerAddress(const QString& Peer);

} // namespace kv
