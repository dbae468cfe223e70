// The rule of the server's shared rooms (the design is in the header).
#include "bookserver/Bookd.Rooms.h"

#include <QtGlobal>

#include <algorithm>

namespace kv {

TRoom::TRoom(int64_t Size, int64_t Kept, int64_t Floor, TTakeBack TakeBack)
    : FSize(Size), FKept(Kept), FFloor(Floor), FTakeBack(TakeBack) {
    Q_ASSERT(Size > 0 && Kept >= 0 && Kept < Size && Floor >= 0);
}

int64_t TRoom::Held(const QString& Holder) const {
    const auto h = FHeld.find(Holder);
    return h == FHeld.end() ? 0 : h->second;
}

int64_t TRoom::FairShare(const QString& Holder) const {
    const bool counted = FHeld.contains(Holder) && FTakeBack == TTakeBack::Yes;
    return ShareOf(FSize - FKept, int64_t(FHeld.size()) + (counted ? 0 : 1), FFloor);
}

TRoom::TAnswer TRoom::Ask(const QString& Holder, int64_t Amount, bool Administrator) const {
    Q_ASSERT(Amount >= 0);
    if (Amount == 0) return TAnswer::Fits; // nothing more
    if (FTakeBack == TTakeBack::No) return AskKept(Holder, Amount, Administrator);
    const auto givers = [&] { return !Givers(Holder, Administrator).empty() ? TAnswer::TakeBack : TAnswer::Full; };
    if (Administrator) {
        if (FOthers + FAdministrator + Amount <= FSize) return TAnswer::Fits;
        return givers();
    }
    const int64_t free = Free();
    const bool within = Held(Holder) + Amount <= FairShare(Holder);
    if (Amount <= free && (within || free - Amount >= FFloor)) return TAnswer::Fits;
    return within ? givers() : TAnswer::Full;
}

TRoom::TAnswer TRoom::AskKept(const QString& Holder, int64_t Amount, bool Administrator) const {
    const int64_t free = Free();
    if (Administrator) {
        // Within his room; beyond it, what passes it stops Floor short as a holder's does.
        const int64_t beyond = std::max<int64_t>(0, FAdministrator + Amount - FKept) -
                               std::max<int64_t>(0, FAdministrator - FKept);
        return beyond == 0 || beyond + FFloor <= free ? TAnswer::Fits : TAnswer::Full;
    }
    if (Held(Holder) + Amount > FairShare(Holder) || Amount > free) return TAnswer::Full;
    return !FHeld.contains(Holder) || free - Amount >= FFloor ? TAnswer::Fits : TAnswer::Full;
}

std::vector<QString> TRoom::Givers(const QString& Holder, bool Administrator) const {
    if (FTakeBack == TTakeBack::No) return {};
    // Who holds none takes from anyone who holds some; who holds some, from those above the
    // share; the Administrator, from those above the share of the holders there are.
    const bool none = !Administrator && !FHeld.contains(Holder);
    const int64_t share = Administrator ? std::max(FFloor, (FSize - FKept) / std::max<int64_t>(1, FHeld.size()))
                                        : FairShare(Holder);
    std::vector<QString> givers;
    for (const auto& [held, holder] : FOrder) {
        if (!none && held <= share) break;
        if (holder != Holder) givers.push_back(holder);
    }
    return givers;
}

bool TRoom::MakeRoom(const QString& Holder, int64_t Amount, bool Administrator,
                     const std::function<bool(const QString& Giver)>& TakeBack) {
    // Each place taken back frees one: the loop ends.
    for (;;) {
        switch (Ask(Holder, Amount, Administrator)) {
        case TAnswer::Fits:
            return true;
        case TAnswer::Full:
            return false;
        case TAnswer::TakeBack:
            break;
        }
        const std::vector<QString> givers = Givers(Holder, Administrator);
        if (std::none_of(givers.begin(), givers.end(), TakeBack)) return false;
    }
}

void TRoom::Add(const QString& Holder, int64_t Amount, bool Administrator) {
    if (Amount == 0) return;
    if (Administrator) {
        FAdministrator += Amount;
        Q_ASSERT(FAdministrator >= 0);
        return;
    }
    const auto h = FHeld.find(Holder);
    const int64_t was = h == FHeld.end() ? 0 : h->second;
    const int64_t now = was + Amount;
    Q_ASSERT(now >= 0); // never gives back more than it holds
    if (was > 0) FOrder.erase({was, Holder});
    if (now > 0) {
        FOrder.emplace(now, Holder);
        FHeld[Holder] = now;
    } else if (h != FHeld.end()) {
        FHeld.erase(h);
    }
    FOthers += Amount;
}

} // namespace kv
