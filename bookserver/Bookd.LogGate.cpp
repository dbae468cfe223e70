// The bound on a served book's write-ahead log against readers that take turns.
#include "bookserver/Bookd.LogGate.h"

#include <algorithm>

namespace kv {

TLogGate::TRead::TRead(TLogGate& Gate, const std::function<void()>& Checkpoint,
                       const std::function<bool()>& GivenUp)
    : FGate(Gate) {
    std::unique_lock lock(FGate.FLock);
    const TClock::time_point until = TClock::now() + FGate.FWait;
    while (FGate.OverdueLocked(TClock::now()) && TClock::now() < until && !GivenUp()) {
        // A read that waits for its program holds the log with no next block to end it.
        FGate.EndParked(lock);
        if (FGate.FInFlight == 0 && !FGate.FCheckpointing) {
            FGate.FCheckpointing = true;
            lock.unlock();
            try {
                Checkpoint();
            } catch (...) {
                // The checkpoint logs its own failures; the call goes on as if it had waited.
            }
            lock.lock();
            FGate.FCheckpointing = false;
            if (!FGate.OverdueLocked(TClock::now())) break;
        }
        // Asked again now and then: a holder outside the gate (a login's read) may have gone, the
        // program may have given up.
        FGate.FChanged.wait_until(lock, std::min(until, TClock::now() + AskInterval));
    }
    ++FGate.FInFlight;
}

TLogGate::TRead::~TRead() {
    {
        std::lock_guard lock(FGate.FLock);
        FGate.FParked.erase(this);
        --FGate.FInFlight;
    }
    FGate.FChanged.notify_all();
}

void TLogGate::TRead::Parked(std::function<void()> End) {
    std::lock_guard lock(FGate.FLock);
    FGate.FParked[this] = std::move(End);
}

void TLogGate::TRead::Resumed() {
    std::lock_guard lock(FGate.FLock);
    FGate.FParked.erase(this);
}

void TLogGate::EndParked(std::unique_lock<std::mutex>& Lock) {
    if (FParked.empty()) return;
    std::map<const TRead*, std::function<void()>> parked;
    parked.swap(FParked);
    Lock.unlock();
    for (auto& [read, end] : parked) end();
    Lock.lock();
}

void TLogGate::Found(bool Beyond) {
    {
        std::lock_guard lock(FLock);
        if (!Beyond)
            FOver.reset();
        else if (!FOver)
            FOver = TClock::now();
    }
    if (!Beyond) FChanged.notify_all();
}

bool TLogGate::Overdue() const {
    std::lock_guard lock(FLock);
    return OverdueLocked(TClock::now());
}

bool TLogGate::OverdueLocked(TClock::time_point now) const {
    return FOver && now - *FOver >= FGrace;
}

} // namespace kv
