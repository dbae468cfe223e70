// Silk: the links from an element to the views that show it and the lists (teams) that
// hold it, and from a frame to its views and inner frames. Every link is a plain pointer
// with explicit connect and disconnect, so no link keeps anything alive and none makes a
// reference cycle. User-interface thread only.
#pragma once

#include "core/uBaseClass.h"
#include "core/uinterface.h"

#include <vector>

namespace kv {

class TSilkHolder;

// Base of an object that silks hold by plain pointer (a view, a team, a linked frame silk).
// Invariants:
//  1. The object knows every silk slot that holds it: one entry per slot.
//  2. When it is destroyed it empties those slots, so no silk calls it afterwards.
//  3. A silk that is destroyed first removes its entries here.
// An object that does not derive from TSilkPeer must disconnect itself before it dies.
class TSilkPeer {
public:
    TSilkPeer() = default;
    TSilkPeer(const TSilkPeer&) = delete;
    TSilkPeer& operator=(const TSilkPeer&) = delete;
    virtual ~TSilkPeer();

    // The number of silk slots that hold this object.
    int SilkLinkCount() const { return int(FHolders.size()); }

private:
    template <class I> friend class TSilkSlots;
    std::vector<TSilkHolder*> FHolders;
};

// The side of a silk that holds plain links.
class TSilkHolder {
public:
    virtual ~TSilkHolder() = default;
    bool IsCalling() const { return FCalling > 0; }

protected:
    friend class TSilkPeer;
    template <class I> friend class TSilkSlots;
    // Empties every slot that holds the peer without telling it: the peer is dying.
    virtual void ForgetPeer(TSilkPeer* peer) = 0;
    virtual void Compact() = 0;

    // Marks a pass over the slots; slots are emptied, never erased, while one runs.
    class TCallScope {
    public:
        explicit TCallScope(TSilkHolder& holder) : FHolder(holder) { ++FHolder.FCalling; }
        ~TCallScope() {
            if (--FHolder.FCalling == 0) FHolder.Compact();
        }

    private:
        TSilkHolder& FHolder;
    };

private:
    int FCalling = 0;
};

// The slots of one kind of link of a silk, in the order they were made.
template <class I> class TSilkSlots {
public:
    explicit TSilkSlots(TSilkHolder* owner) : FOwner(owner) {}
    TSilkSlots(const TSilkSlots&) = delete;
    TSilkSlots& operator=(const TSilkSlots&) = delete;
    ~TSilkSlots() { Clear(); }

    bool Contains(I* item) const;
    void Append(I* item);
    void Remove(I* item); // empties the first slot that holds the item
    void Clear();         // empties every slot
    void Forget(TSilkPeer* peer);
    void Compact();
    size_t Size() const { return FSlots.size(); }
    I* At(size_t index) const { return FSlots[index].Item; } // null for an empty slot

private:
    struct TSlot {
        I* Item = nullptr;
        TSilkPeer* Peer = nullptr;
    };
    void Empty(TSlot& slot);

    TSilkHolder* FOwner;
    std::vector<TSlot> FSlots;
};

// The views part that both silks share.
// Invariants:
//  1. A view is held at most once, in the order it connected.
//  2. A disconnected view is never called again; a view connected during a pass over the
//     views is first called by the next pass.
//  3. The silk holds no reference on anything it links.
class TViewsSilk : public TAggregatedObject, public virtual IUISilk, public TSilkHolder, public TSilkPeer {
public:
    explicit TViewsSilk(IInterface* controller) : TAggregatedObject(controller) {}

    void ConnectView(IViewer* viewer) override;
    void DisConnectView(IViewer* viewer) override;
    void RefreshUI() override;

protected:
    void CallViews(const TViewerProc& proc); // each connected view, in order
    void ForgetPeer(TSilkPeer* peer) override;
    void Compact() override;

private:
    TSilkSlots<IViewer> FViews{this};
};

// The silk part of an element: the views connected to it and the teams (lists) it belongs
// to, a team as often as it registered. Aggregated: its interfaces count references on the
// element (the controller), and the element it names to teams and views is the controller.
class TSilkElement : public TViewsSilk, public virtual ITeamSilk {
public:
    explicit TSilkElement(IInterface* controller) : TViewsSilk(controller) {}

    void LinkFrameUiSilk(IUISilk* silk) override; // an element has no frames: does nothing
    void DoForInUI(const TViewerProc& proc) override;

    // Assumes each team is a reference-counted object that somebody holds.
    void RegTeam(ITeam* team) override;
    // The element leaves all its teams: each team's cell views drop its row at once, the
    // team removes the element and redraws; then the element belongs to no team.
    void LeaveandRefreshTeamsView() override;
    // Every team that answers IUISilk redraws.
    void RefreshTeamsUI();
    // The teams the element belongs to now, in the order they registered: plain links, valid
    // while the caller runs (a team that dies leaves first, see TSilkPeer).
    std::vector<ITeam*> Teams() const;

protected:
    void ForgetPeer(TSilkPeer* peer) override;
    void Compact() override;

private:
    TSilkSlots<ITeam> FTeams{this};
};

// The silk part of a frame or page that shows several elements: relays to its own views
// and then to the silks of linked inner frames, in link order. Aggregated like TSilkElement.
class TUiSilk : public TViewsSilk {
public:
    explicit TUiSilk(IInterface* controller) : TViewsSilk(controller) {}

    void LinkFrameUiSilk(IUISilk* silk) override; // once per silk
    // Own views first, then each linked frame's; a frame reached again through a cycle of
    // links is skipped.
    void DoForInUI(const TViewerProc& proc) override;

protected:
    void ForgetPeer(TSilkPeer* peer) override;
    void Compact() override;

private:
    TSilkSlots<IUISilk> FFrameUiSilks{this};
    bool FRelaying = false;
};

} // namespace kv
