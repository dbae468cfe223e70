// The server's table of sessions: by id, each of an owner, in the order of their last calls,
// within a cap on all and on each owner's.
#pragma once

#include "bookserver/Bookd.Failures.h"

#include <QString>

#include <iterator>
#include <list>
#include <map>

namespace kv {

// Sessions by id, each of an owner, in the order of their last calls: a login, a call and the
// end of idle sessions touch only the sessions concerned, never all of them.
// Invariants:
//  1. FOrder holds every session, the one idle longest first; FOwners holds each owner's
//     sessions in the same order; FById finds each.
//  2. After Add, no more than the caps are held; the sessions that went were idle longest
//     (of the owner, at the owner's cap).
template <class TValue> class TSessionTable {
public:
    struct TEntry {
        QString Id;
        QString Owner;
        TValue Value;
        TClock::time_point LastCall;
        typename std::list<typename std::list<TEntry>::iterator>::iterator OwnerAt;
    };

    TSessionTable(int Cap, int OwnerCap) : FCap(Cap), FOwnerCap(OwnerCap) {}

    // A new session; the sessions idle beyond Idle end first, then those over a cap.
    void Add(const QString& Id, const QString& Owner, TValue Value, TClock::time_point Now,
             TClock::duration Idle) {
        while (!FOrder.empty() && Now - FOrder.front().LastCall > Idle)
            Erase(FOrder.begin());
        if (const auto owned = FOwners.find(Owner);
            owned != FOwners.end() && int(owned->second.size()) >= FOwnerCap)
            Erase(owned->second.front());
        if (int(FOrder.size()) >= FCap) Erase(FOrder.begin());
        FOrder.push_back({Id, Owner, std::move(Value), Now, {}});
        const auto at = std::prev(FOrder.end());
        auto& owned = FOwners[Owner];
        at->OwnerAt = owned.insert(owned.end(), at);
        FById.emplace(Id, at);
    }
    // The session of an id, its call now; null when there is none or it was idle beyond Idle
    // (it then ends).
    TValue* Call(const QString& Id, TClock::time_point Now, TClock::duration Idle) {
        const auto found = FById.find(Id);
        if (found == FById.end()) return nullptr;
        const auto at = found->second;
        if (Now - at->LastCall > Idle) {
            Erase(at);
            return nullptr;
        }
        at->LastCall = Now;
        FOrder.splice(FOrder.end(), FOrder, at);
        auto& owned = FOwners[at->Owner];
        owned.splice(owned.end(), owned, at->OwnerAt);
        return &at->Value;
    }
    // The session of an id as it is, without a call; null when there is none.
    TValue* Find(const QString& Id) {
        const auto found = FById.find(Id);
        return found == FById.end() ? nullptr : &found->second->Value;
    }
    void Remove(const QString& Id) {
        if (const auto found = FById.find(Id); found != FById.end()) Erase(found->second);
    }
    // Fn(value) for each session of the owner.
    template <class F> void ForOwner(const QString& Owner, F&& Fn) {
        if (const auto owned = FOwners.find(Owner); owned != FOwners.end())
            for (const auto at : owned->second)
                Fn(at->Value);
    }

private:
    void Erase(typename std::list<TEntry>::iterator At) {
        const auto owned = FOwners.find(At->Owner);
        owned->second.erase(At->OwnerAt);
        if (owned->second.empty()) FOwners.erase(owned);
        FById.erase(At->Id);
        FOrder.erase(At);
    }

    const int FCap;
    const int FOwnerCap;
    std::list<TEntry> FOrder;
    std::map<QString, std::list<typename std::list<TEntry>::iterator>> FOwners;
    std::map<QString, typename std::list<TEntry>::iterator> FById;
};

} // namespace kv
