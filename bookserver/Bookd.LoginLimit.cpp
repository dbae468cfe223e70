// The limit on guessing passwords.
#include "bookserver/Bookd.LoginLimit.h"

#include "bookserver/Bookd.Failures.h"

#include <QFile>
#include <QHostAddress>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>

namespace kv {

// Failures are counted per IPv4 address, but per /64 for IPv6, where one host may pick freely
// among the lower 64 bits. So "ipv6:[1:2:3:4:5:6:7:8]:5" becomes "ipv6:[1:2:3:4::]/64", while a
// text that doesn't parse as a bracketed IPv6 address comes back as PeerAddress left it.
QString AddressGroup(const QString& Address) {
    const QString address = PeerAddress(Address);
    const QLatin1String ipv6("ipv6:[");
    if (!address.startsWith(ipv6) || !address.endsWith(QLatin1Char(']'))) return address;
    QHostAddress host;
    if (!host.setAddress(address.mid(ipv6.size(), address.size() - ipv6.size() - 1))) return address;
    // An IPv4 address mapped into IPv6 has to share the count of its plain IPv4 form; masked to
    // its /64, it would fall into one group with every other mapped address.
    bool isIpv4 = false;
    const quint32 ipv4 = host.toIPv4Address(&isIpv4);
    if (isIpv4) return QStringLiteral("ipv4:") + QHostAddress(ipv4).toString();
    Q_IPV6ADDR bytes = host.toIPv6Address();
    std::fill(bytes.c + 8, bytes.c + 16, quint8(0));
    return QStringLiteral("ipv6:[%1]/64").arg(QHostAddress(bytes).toString());
}

TLoginLimit::TLoginLimit(const TLoginLimitSettings& Settings, std::function<TClock::time_point()> Now)
    : FSettings(Settings), FNow(std::move(Now)) {
    Q_ASSERT(Settings.FreeFailures > 0 && Settings.FreeAddressFailures > 0 && Settings.FreeUserFailures > 0);
}

TLoginLimit::TClock::time_point TLoginLimit::Now() const {
    return FNow ? FNow() : TClock::now();
}

bool TLoginLimit::Forgotten(const TCount& Count, TClock::time_point Now) const {
    return Now - Count.Last > FSettings.Forget;
}

// The index depends on the count's present state, so an entry is taken out before Failures or Last
// changes and put back afterwards; otherwise the erase would look in the wrong set or for the
// wrong time.
std::set<std::pair<TLoginLimit::TClock::time_point, TLoginLimit::TKey>>& TLoginLimit::IndexOf(const TCount& Count) {
    return Held(Count) ? FHeld : FBelow;
}

// The wait runs from the last failure. With a FirstWait of 1 s and 5 free failures, a held count
// of 8 gives 1 s << 3 = 8 s, or MaxWait if that is shorter; 3 s after the failure, 5 s are left.
std::chrono::milliseconds TLoginLimit::Wait(const TKey& Key, TClock::time_point Now) const {
    const auto found = FCounts.find(Key);
    if (found == FCounts.end() || Forgotten(found->second, Now) || !Held(found->second))
        return std::chrono::milliseconds(0);
    const TCount& count = found->second;
    // Doubles from FirstWait; the shift stops well before it could overflow.
    const std::chrono::milliseconds full = std::min(
        FSettings.MaxWait, FSettings.FirstWait * (int64_t(1) << std::min(count.Failures - count.Free, 30)));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(count.Last + full - Now);
    return std::max(left, std::chrono::milliseconds(0));
}

// The longest of the waits applies. The name's count over all addresses is left out for an address
// the name has logged in from, so failures made elsewhere don't keep its user waiting there.
std::chrono::milliseconds TLoginLimit::WaitOf(const QString& Book, const QString& Name, const QString& Address,
                                              TClock::time_point Now) const {
    std::chrono::milliseconds wait = std::max(Wait({'a', {}, {}, Address}, Now), Wait({'u', Book, Name, Address}, Now));
    const auto known = FKnown.find({Name, Book});
    if (known == FKnown.end() || std::find(known->second.begin(), known->second.end(), Address) == known->second.end())
        wait = std::max(wait, Wait({'n', Book, Name, {}}, Now));
    return wait;
}

std::chrono::milliseconds TLoginLimit::WaitFor(const QString& Book, const QString& UserName, const QString& Address) {
    const auto now = Now();
    const QString address = AddressGroup(Address);
    std::lock_guard lock(FLock);
    return WaitOf(Book, UserName.toLower(), address, now);
}

// Returns zero once the outcome is recorded. The wait is asked again under the lock that also
// covers the counting, because other attempts may have failed since WaitFor; if one is due, even a
// success is refused and nothing changes.
std::chrono::milliseconds TLoginLimit::Settle(const QString& Book, const QString& UserName, const QString& Address,
                                              TLoginOutcome Outcome) {
    const auto now = Now();
    const QString name = UserName.toLower();
    const QString address = AddressGroup(Address);
    std::lock_guard lock(FLock);
    if (const auto wait = WaitOf(Book, name, address, now); wait.count() > 0) return wait;
    switch (Outcome) {
    case TLoginOutcome::Succeeded: {
        // His own failures there leave the address's count too; other names' stay in it.
        const TKey own{'u', Book, name, address};
        // Read before Drop removes the count: with 3 failures of his own among the address's 12,
        // the address keeps 9.
        const auto found = FCounts.find(own);
        const int failures = found == FCounts.end() || Forgotten(found->second, now) ? 0 : found->second.Failures;
        Drop(own);
        Forgive({'a', {}, {}, address}, failures, now);
        std::deque<QString>& known = FKnown[{name, Book}];
        const bool latest = !known.empty() && known.back() == address;
        std::erase(known, address);
        known.push_back(address);
        while (known.size() > FSettings.KnownAddresses)
            known.pop_front();
        // When the address was already the latest, the list is unchanged and the file needs no
        // rewrite.
        if (!latest && name == FKeptName && !Book.isEmpty()) WriteKept();
        break;
    }
    // A failure for an existing name adds to three counts; an unknown name adds to the address's
    // alone, so invented names create no counts of their own.
    case TLoginOutcome::Failed:
        Fail({'u', Book, name, address}, FSettings.FreeFailures, now);
        Fail({'n', Book, name, {}}, FSettings.FreeUserFailures, now);
        [[fallthrough]];
    case TLoginOutcome::UnknownName:
        Fail({'a', {}, {}, address}, FSettings.FreeAddressFailures, now);
        break;
    }
    return std::chrono::milliseconds(0);
}

// Free is stored only when the count is created. A count older than Forget starts again, so this
// failure becomes its first.
void TLoginLimit::Fail(const TKey& Key, int Free, TClock::time_point Now) {
    auto found = FCounts.find(Key);
    if (found != FCounts.end()) IndexOf(found->second).erase({found->second.Last, Key});
    // Out of the indexes, the count itself makes no room.
    MakeRoom(Now);
    if (found == FCounts.end()) found = FCounts.emplace(Key, TCount{0, Now, Free}).first;
    if (Forgotten(found->second, Now)) found->second.Failures = 0;
    ++found->second.Failures;
    found->second.Last = Now;
    IndexOf(found->second).insert({Now, Key});
}

// Last stays as it was, so a wait that remains still runs from the same failure.
void TLoginLimit::Forgive(const TKey& Key, int Failures, TClock::time_point Now) {
    const auto found = FCounts.find(Key);
    if (found == FCounts.end() || Failures <= 0) return;
    if (found->second.Failures <= Failures) {
        Drop(Key);
        return;
    }
    IndexOf(found->second).erase({found->second.Last, Key});
    // It may fall below its free failures: room for it there first, as for a failure.
    MakeRoom(Now);
    found->second.Failures -= Failures;
    IndexOf(found->second).insert({found->second.Last, Key});
}

void TLoginLimit::Drop(const TKey& Key) {
    const auto found = FCounts.find(Key);
    if (found == FCounts.end()) return;
    IndexOf(found->second).erase({found->second.Last, Key});
    FCounts.erase(found);
}

// Held counts leave here only by age, so a flood of new keys can't push out a running wait. Those
// below their free failures are bounded by number, oldest first, down to MaxCounts - 1, which
// leaves a place for the caller's. The key is copied because Drop erases the set entry that holds
// it.
void TLoginLimit::MakeRoom(TClock::time_point Now) {
    while (!FHeld.empty() && Now - FHeld.begin()->first > FSettings.Forget)
        Drop(TKey(FHeld.begin()->second));
    while (!FBelow.empty() && FBelow.size() >= FSettings.MaxCounts)
        Drop(TKey(FBelow.begin()->second));
}

// Name and file are set before the file is opened, so with no file yet the first login can still
// create it.
void TLoginLimit::KeepAddressesOf(const QString& UserName, const QString& File) {
    std::lock_guard lock(FLock);
    FKeptName = UserName.toLower();
    FKeptFile = File;
    QFile file(File);
    // The read is bounded to 512 bytes for each address that may be kept, whatever the file's
    // size.
    if (!file.open(QIODevice::ReadOnly)) return;
    // A line a book's address, "<book>\t<address>", the latest of each book last.
    const QList<QByteArray> lines =
        file.read(int64_t(KeptBooks * FSettings.KnownAddresses) * 512).split('\n');
    for (const QByteArray& line : lines) {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        if (fields.size() != 2 || fields[0].isEmpty() || fields[1].isEmpty()) continue;
        const std::pair<QString, QString> key{FKeptName, fields[0]};
        // Entries of any name count towards KeptBooks here; a book already present still takes
        // further addresses.
        if (!FKnown.contains(key) && FKnown.size() >= KeptBooks) continue;
        std::deque<QString>& known = FKnown[key];
        std::erase(known, fields[1]);
        known.push_back(fields[1]);
        while (known.size() > FSettings.KnownAddresses)
            known.pop_front();
    }
}

// Runs under the caller's FLock. Addresses go out oldest first, so reading them back restores the
// order.
void TLoginLimit::WriteKept() {
    if (FKeptFile.isEmpty()) return;
    QByteArray text;
    int books = 0;
    // FKnown sorts by name, then book, so the empty book is the lowest key of a name and the walk
    // meets all its books in one run.
    for (auto at = FKnown.lower_bound({FKeptName, QString()});
         at != FKnown.end() && at->first.first == FKeptName; ++at) {
        if (at->first.second.isEmpty() || ++books > int(KeptBooks)) continue;
        for (const QString& address : at->second)
            text += (at->first.second + QLatin1Char('\t') + address).toUtf8() + '\n';
    }
    // QSaveFile replaces the old file only at commit, so a failed write leaves the previous list
    // in place.
    QSaveFile file(FKeptFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        Log(QStringLiteral("zezer-bookd: the addresses of %1 could not be kept in %2")
                .arg(FKeptName, FKeptFile));
}

// AnyKnown separates a name with no address recorded for any book from one known only elsewhere;
// both return false.
bool TLoginLimit::KnownAddress(const QString& UserName, const QString& Address, bool& AnyKnown) {
    const QString name = UserName.toLower();
    const QString address = AddressGroup(Address);
    std::lock_guard lock(FLock);
    AnyKnown = false;
    for (auto at = FKnown.lower_bound({name, QString()}); at != FKnown.end() && at->first.first == name;
         ++at) {
        if (at->first.second.isEmpty() || at->second.empty()) continue; // another service's account
        AnyKnown = true;
        if (std::find(at->second.begin(), at->second.end(), address) != at->second.end()) return true;
    }
    return false;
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
