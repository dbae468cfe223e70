// The server's table of sessions: by id, each of an owner (whose caps it counts to) and of a
// member (whose it is), in the order of their last calls, within a cap on all and on each
// owner's; at the cap on all, a login ends a session of the owner who holds the most, never
// another's only one.
#pragma once

#include "bookserver/Bookd.Failures.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <iterator>
#include <list>
#include <map>
#include <set>
#include <utility>

namespace kv {

// Sessions by id, each of an owner and of a member (the owner himself, or another whose sessions
// count to the owner), in the order of their last calls: a login, a call and the end of idle
// sessions touch only the sessions concerned, never all of them. A kept owner's
// sessions (the Administrator's) count to his own cap alone: no other owner's login ends one.
// Invariants:
//  1. FOrder holds every session, the one idle longest first; FOwners holds each owner's
//     sessions in the same order; FById finds each, FByMember each by its member; FCounts holds
//     each owner that is not kept with the number of his sessions, and FCounted their sum.
//  2. After Add, no owner holds more than OwnerCap, and the owners that are not kept no more
//     than Cap together. A session that Add ended was idle beyond Idle, or it was the one idle
//     longest of the owner at his cap, or, at Cap, of the owner who then held the most (the new
//     one counted to its owner; of equals, the new one's own owner), never his only one.
template <class TValue> class TSessionTable {
public:
    struct TEntry {
        QString Id;
        QString Owner;
        TValue Value;
        TClock::time_point LastCall;
        typename std::list<typename std::list<TEntry>::iterator>::iterator OwnerAt;
        QString Member;
        typename std::multimap<QString, typename std::list<TEntry>::iterator>::iterator MemberAt;
    };

    TSessionTable(int Cap, int OwnerCap) : FCap(Cap), FOwnerCap(OwnerCap) {}

    // Told the id of every session that ends, however it ends (removed, idle, or at a cap), in
    // the step that ends it.
    std::function<void(const QString& Id)> Ended;

    // A new session of Member (empty: Owner himself), counted to Owner (Kept: one whose sessions
    // no other's login ends); the sessions idle beyond Idle end first, then one over a cap
    // (invariant 2). False, with nothing changed but the idle sessions' end, when the owners that
    // are not kept hold Cap and each of them holds one session only, the new one's owner none.
    bool Add(const QString& Id, const QString& Owner, TValue Value, TClock::time_point Now, TClock::duration Idle,
             bool Kept = false, const QString& Member = QString()) {
        while (!FOrder.empty() && Now - FOrder.front().LastCall > Idle)
            Erase(FOrder.begin());
        auto owned = FOwners.find(Owner);
        const int held = owned == FOwners.end() ? 0 : int(owned->second.Sessions.size());
        if (held >= FOwnerCap) {
            Erase(owned->second.Sessions.front());
        } else if (!Kept && FCounted >= FCap) {
            if (FCounts.empty()) return false;
            const auto most = FCounts.rbegin();
            if (held > 0 && held + 1 >= int(most->first))
                Erase(owned->second.Sessions.front());
            else if (most->first > 1)
                Erase(FOwners.find(most->second)->second.Sessions.front());
            else
                return false;
        }
        FOrder.push_back({Id, Owner, std::move(Value), Now, {}, Member.isEmpty() ? Owner : Member, {}});
        const auto at = std::prev(FOrder.end());
        owned = FOwners.try_emplace(Owner, TOwner{{}, Kept}).first;
        Count(owned, +1);
        at->OwnerAt = owned->second.Sessions.insert(owned->second.Sessions.end(), at);
        at->MemberAt = FByMember.emplace(at->Member, at);
        FById.emplace(Id, at);
        return true;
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
        auto& owned = FOwners.find(at->Owner)->second.Sessions;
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
            for (const auto at : owned->second.Sessions)
                Fn(at->Value);
    }
    // Fn(id, value) for each session of the member.
    template <class F> void ForMember(const QString& Member, F&& Fn) {
        const auto [from, to] = FByMember.equal_range(Member);
        for (auto at = from; at != to; ++at)
            Fn(at->second->Id, at->second->Value);
    }
    bool HasMember(const QString& Member) const { return FByMember.contains(Member); }
    // The sessions held: of all owners, of those that are not kept, of one owner.
    int Size() const { return int(FOrder.size()); }
    int Counted() const { return FCounted; }
    int Held(const QString& Owner) const {
        const auto owned = FOwners.find(Owner);
        return owned == FOwners.end() ? 0 : int(owned->second.Sessions.size());
    }

private:
    struct TOwner {
        std::list<typename std::list<TEntry>::iterator> Sessions;
        bool Kept = false;
    };
    using TOwners = std::map<QString, TOwner>;

    // The owner's count changes by Change, his sessions already changed by Change (+1: about to).
    void Count(typename TOwners::iterator Owned, int Change) {
        if (Owned->second.Kept) return;
        const size_t now = Owned->second.Sessions.size() + size_t(Change > 0 ? 1 : 0);
        const size_t before = Change > 0 ? now - 1 : now + 1;
        if (before > 0) FCounts.erase({before, Owned->first});
        if (now > 0) FCounts.insert({now, Owned->first});
        FCounted += Change;
    }
    void Erase(typename std::list<TEntry>::iterator At) {
        const auto owned = FOwners.find(At->Owner);
        owned->second.Sessions.erase(At->OwnerAt);
        Count(owned, -1);
        if (owned->second.Sessions.empty()) FOwners.erase(owned);
        FByMember.erase(At->MemberAt);
        FById.erase(At->Id);
        const QString id = At->Id;
        FOrder.erase(At);
        if (Ended) Ended(id);
    }

    const int FCap;
    const int FOwnerCap;
    std::list<TEntry> FOrder;
    TOwners FOwners;
    std::map<QString, typename std::list<TEntry>::iterator> FById;
    std::multimap<QString, typename std::list<TEntry>::iterator> FByMember;
    std::set<std::pair<size_t, QString>> FCounts; // of the owners not kept: the one who holds the most last
    int FCounted = 0;
};

} // namespace kv
