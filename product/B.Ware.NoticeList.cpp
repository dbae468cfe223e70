// The noticed-ware register: the list of wares seen and the queue of those awaiting a notice.
#include "product/B.Ware.NoticeList.h"

#include <QList>

#include <deque>

namespace kv {

namespace {

struct TRegister {
    QList<Ref<IInterface>> Noticed;
    std::deque<Ref<IInterface>> Queue;
};

TRegister& Register() {
    static TRegister state;
    return state;
}

} // namespace

void TNoticeList::Add(const Ref<IInterface>& Ware) {
    if (!Ware) return;
    TRegister& state = Register();
    if (state.Noticed.contains(Ware)) return;
    state.Noticed.append(Ware);
    state.Queue.push_back(Ware);
}

void TNoticeList::Clear() {
    TRegister& state = Register();
    state.Noticed.clear();
    state.Queue.clear();
}

Ref<IInterface> TNoticeList::TakeNext() {
    TRegister& state = Register();
    if (state.Queue.empty()) return {};
    Ref<IInterface> ware = state.Queue.front();
    state.Queue.pop_front();
    return ware;
}

} // namespace kv
