// The limit on guessing passwords.
#include "bookserver/Bookd.LoginLimit.h"

#include <algorithm>

namespace kv {

namespace {

QString UserKey(const QString& Book, const QString& UserName) {
    return QStringLiteral("u%1|%2").arg(Book, UserName.toLower());
}

QString AddressKey(const QString& Address) {
    return QStringLiteral("a") + Address;
}

bool IsAddressKey(const QString& Key) {
    return Key.startsWith(QLatin1Char('a'));
}

} // namespace

TLoginLimit::TLoginLimit(const TLoginLimitSettings& Settings, std::function<TClock::time_point()> Now)
    : FSettings(Settings), FNow(std::move(Now)) {}

TLoginLimit::TClock::time_point TLoginLimit::Now() const {
    return FNow ? FNow() : TClock::now();
}

std::chrono::milliseconds TLoginLimit::Wait(const TCount& Count, int Free, TClock::time_point Now) const {
    const int beyond = Count.Failures - Free;
    if (beyond <= 0) return std::chrono::milliseconds(0);
    // Doubles from FirstWait; the shift stops well before it could overflow.
    const std::chrono::milliseconds full =
        std::min(FSettings.MaxWait, FSettings.FirstWait * (int64_t(1) << std::min(beyond - 1, 30)));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Count.Last + full - Now);
    return std::max(left, std::chrono::milliseconds(0));
}

std::chrono::milliseconds TLoginLimit::WaitFor(const QString& Book, const QString& UserName,
                                               const QString& Address) {
    const auto now = Now();
    std::lock_guard lock(FLock);
    std::chrono::milliseconds wait(0);
    if (auto found = FCounts.find(UserKey(Book, UserName)); found != FCounts.end())
        wait = std::max(wait, Wait(found->second, FSettings.FreeFailures, now));
    if (auto found = FCounts.find(AddressKey(Address)); found != FCounts.end())
        wait = std::max(wait, Wait(found->second, FSettings.FreeAddressFailures, now));
    return wait;
}

void TLoginLimit::Fail(const QString& Key, TClock::time_point Now) {
    auto found = FCounts.find(Key);
    if (found == FCounts.end()) {
        MakeRoom(Now);
        found = FCounts.emplace(Key, TCount{}).first;
    } else if (Now - found->second.Last > FSettings.Forget) {
        found->second.Failures = 0;
    }
    ++found->second.Failures;
    found->second.Last = Now;
}

void TLoginLimit::MakeRoom(TClock::time_point Now) {
    if (FCounts.size() < FSettings.MaxCounts) return;
    std::erase_if(FCounts, [&](const auto& entry) { return Now - entry.second.Last > FSettings.Forget; });
    if (FCounts.size() < FSettings.MaxCounts) return;
    // Of the counts that make nobody wait, else of all: the one whose last failure is oldest.
    const auto waiting = [&](const auto& entry) {
        return entry.second.Failures >
               (IsAddressKey(entry.first) ? FSettings.FreeAddressFailures : FSettings.FreeFailures);
    };
    auto oldest = FCounts.end();
    for (bool ofWaiting : {false, true}) {
        for (auto it = FCounts.begin(); it != FCounts.end(); ++it)
            if (waiting(*it) == ofWaiting && (oldest == FCounts.end() || it->second.Last < oldest->second.Last))
                oldest = it;
        if (oldest != FCounts.end()) break;
    }
    FCounts.erase(oldest);
}

void TLoginLimit::Failed(const QString& Book, const QString& UserName, const QString& Address) {
    const auto now = Now();
    std::lock_guard lock(FLock);
    Fail(UserKey(Book, UserName), now);
    Fail(AddressKey(Address), now);
}

void TLoginLimit::Succeeded(const QString& Book, const QString& UserName, const QString& Address) {
    std::lock_guard lock(FLock);
    FCounts.erase(UserKey(Book, UserName));
    FCounts.erase(AddressKey(Address));
}

std::size_t TLoginLimit::Counts() {
    std::lock_guard lock(FLock);
    return FCounts.size();
}

QString PeerAddress(const QString& Peer) {
    if (!Peer.startsWith(QLatin1String("ipv4:")) && !Peer.startsWith(QLatin1String("ipv6:"))) return Peer;
    const qsizetype colon = Peer.lastIndexOf(QLatin1Char(':'));
    // "ipv6:[::1]:5" ends its address with "]"; a text without a port keeps its whole.
    if (colon <= 4 || (Peer.startsWith(QLatin1String("ipv6:")) && Peer.at(colon - 1) != QLatin1Char(']')))
        return Peer;
    return Peer.left(colon);
}

} // namespace kv
