// Silk: plain two-way links between silks and the views, teams and frames they call.
#include "core/velm.Silk.h"

#include <algorithm>

namespace kv {

// Links silks to views, teams and frames by plain pointer and records each link on both sides, so
// either end can die first. Append and Empty keep a slot and its entry in the peer in step; a
// dying TSilkPeer makes the silks it lists forget it. Calls to linked objects run inside a
// TCallScope, during which slots are emptied but not erased, so indexes stay valid until the
// outermost scope compacts them.
TSilkPeer::~TSilkPeer() {
    std::vector<TSilkHolder*> holders;
    holders.swap(FHolders);
    std::sort(holders.begin(), holders.end());
    // A silk is listed once per slot, but one ForgetPeer call empties all its slots for this peer:
    // a team registered twice by one element needs one call.
    holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
    for (TSilkHolder* holder : holders)
        holder->ForgetPeer(this);
}

template <class I> bool TSilkSlots<I>::Contains(I* item) const {
    return std::any_of(FSlots.begin(), FSlots.end(), [item](const TSlot& s) { return s.Item == item; });
}

template <class I> void TSilkSlots<I>::Append(I* item) {
    Q_ASSERT_X(item, "TSilkSlots::Append", "a silk links only existing objects");
    if (!FOwner->IsCalling()) Compact();
    TSlot slot{item, dynamic_cast<TSilkPeer*>(item)};
    if (slot.Peer) slot.Peer->FHolders.push_back(FOwner);
    FSlots.push_back(slot);
}

template <class I> void TSilkSlots<I>::Empty(TSlot& slot) {
    if (slot.Peer) {
        auto& holders = slot.Peer->FHolders;
        // Erases a single entry, because the silk may hold the same peer in further slots that
        // still need theirs.
        auto it = std::find(holders.begin(), holders.end(), FOwner);
        if (it != holders.end()) holders.erase(it);
    }
    slot = TSlot{};
}

template <class I> void TSilkSlots<I>::Remove(I* item) {
    auto it = std::find_if(FSlots.begin(), FSlots.end(), [item](const TSlot& s) { return s.Item == item; });
    if (it == FSlots.end()) return;
    Empty(*it);
    if (!FOwner->IsCalling()) Compact();
}

template <class I> void TSilkSlots<I>::Clear() {
    for (TSlot& slot : FSlots)
        if (slot.Item) Empty(slot);
    if (!FOwner->IsCalling()) FSlots.clear();
}

template <class I> void TSilkSlots<I>::Forget(TSilkPeer* peer) {
    // Leaves the peer's own list alone: its destructor has already swapped that list out.
    for (TSlot& slot : FSlots)
        if (slot.Peer == peer) slot = TSlot{};
    if (!FOwner->IsCalling()) Compact();
}

template <class I> void TSilkSlots<I>::Compact() {
    FSlots.erase(std::remove_if(FSlots.begin(), FSlots.end(), [](const TSlot& s) { return !s.Item; }),
                 FSlots.end());
}

// The template bodies live in this source file, so slots for another interface need a line here to
// link.
template class TSilkSlots<IViewer>;
template class TSilkSlots<ITeam>;
template class TSilkSlots<IUISilk>;

// ---- TViewsSilk

void TViewsSilk::ConnectView(IViewer* viewer) {
    if (viewer && !FViews.Contains(viewer)) FViews.Append(viewer);
}

void TViewsSilk::DisConnectView(IViewer* viewer) {
    if (viewer) FViews.Remove(viewer);
}

void TViewsSilk::RefreshUI() {
    DoForInUI([](IViewer* viewer) { viewer->RefreshUI(); });
}

void TViewsSilk::CallViews(const TViewerProc& proc) {
    TCallScope scope(*this);
    // Fixed before the first call, so a view connected by proc waits for the next pass. If A of A,
    // B, C disconnects B and connects D, the slots become A, empty, C, D; this pass ends after C.
    const size_t count = FViews.Size();
    for (size_t i = 0; i < count; ++i)
        if (IViewer* viewer = FViews.At(i)) proc(viewer);
}

void TViewsSilk::ForgetPeer(TSilkPeer* peer) {
    FViews.Forget(peer);
}

void TViewsSilk::Compact() {
    FViews.Compact();
}

// ---- TSilkElement

void TSilkElement::LinkFrameUiSilk(IUISilk*) {}

void TSilkElement::DoForInUI(const TViewerProc& proc) {
    CallViews(proc);
}

void TSilkElement::RegTeam(ITeam* team) {
    if (team) FTeams.Append(team);
}

void TSilkElement::LeaveandRefreshTeamsView() {
    IInterface* element = Controller();
    Ref<IInterface> keep(element); // the last team to drop the element must not free it under us
    // Declared after keep and so destroyed before it: the slots are compacted while the element is
    // still held.
    TCallScope scope(*this);
    const size_t count = FTeams.Size();
    for (size_t i = 0; i < count; ++i) {
        Ref<ITeam> team(FTeams.At(i));
        if (!team) continue;
        Ref<IUISilk> teamSilk = Supports<IUISilk>(team);
        if (teamSilk)
            teamSilk->DoForInUI([element](IViewer* viewer) {
                if (Ref<ICellView> cells = Supports<ICellView>(viewer)) {
                    int row = cells->IndexOfRow(element);
                    if (row >= 0) cells->SendViewMessage(row);
                }
            });
        team->RemoveElement(element);
        if (teamSilk) teamSilk->RefreshUI();
    }
    FTeams.Clear();
}

void TSilkElement::RefreshTeamsUI() {
    TCallScope scope(*this);
    const size_t count = FTeams.Size();
    for (size_t i = 0; i < count; ++i)
        if (Ref<IUISilk> teamSilk = Supports<IUISilk>(FTeams.At(i))) teamSilk->RefreshUI();
}

std::vector<ITeam*> TSilkElement::Teams() const {
    std::vector<ITeam*> teams;
    for (size_t i = 0; i < FTeams.Size(); ++i)
        if (ITeam* team = FTeams.At(i)) teams.push_back(team);
    return teams;
}

void TSilkElement::ForgetPeer(TSilkPeer* peer) {
    // The peer's entry names the silk, not the list, so both lists must be searched.
    TViewsSilk::ForgetPeer(peer);
    FTeams.Forget(peer);
}

void TSilkElement::Compact() {
    TViewsSilk::Compact();
    FTeams.Compact();
}

// ---- TUiSilk

void TUiSilk::LinkFrameUiSilk(IUISilk* silk) {
    if (silk && !FFrameUiSilks.Contains(silk)) FFrameUiSilks.Append(silk);
}

void TUiSilk::DoForInUI(const TViewerProc& proc) {
    if (FRelaying) return; // reached again through a cycle of frame links
    CallViews(proc);
    TCallScope scope(*this);
    // Cleared also when proc raises. If A and B link each other, a call on A reaches A's views,
    // then B's, and returns at once on coming back to A. A frame linked by two inner frames is no
    // cycle and is called through each.
    FRelaying = true;
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FRelaying};
    const size_t frames = FFrameUiSilks.Size();
    for (size_t i = 0; i < frames; ++i)
        if (IUISilk* frame = FFrameUiSilks.At(i)) frame->DoForInUI(proc);
}

void TUiSilk::ForgetPeer(TSilkPeer* peer) {
    TViewsSilk::ForgetPeer(peer);
    FFrameUiSilks.Forget(peer);
}

void TUiSilk::Compact() {
    TViewsSilk::Compact();
    FFrameUiSilks.Compact();
}

} // namespace kv
