// Synchronisation of elements and lists: the status moves, the list read and the reuse of the
// element objects of the previous read.
#include "elements/Sql.DbSyncElement.h"

#include "elements/Sql.DbFillAbleEment.h"

#include "core/uCommFunc.h"

#include <QScopeGuard>

namespace kv {

HRESULT RunSynchronization(int Direction, int& Status, bool MarkReading, const std::function<HRESULT()>& Read,
                           const std::function<HRESULT()>& Write) {
    HRESULT result;
    switch (Direction) {
    case 0: {
        const int before = Status;
        if (MarkReading) Status = SynStatusReading;
        try {
            result = Read();
        } catch (...) {
            Status = before;
            throw;
        }
        if (result != S_OK) Status = before;
        break;
    }
    case 1:
        result = Write();
        break;
    default:
        return S_FALSE;
    }
    if (result == S_OK) Status = SynStatusSynced;
    return result;
}

HRESULT TDBSyncElement::RefreshWhenBlank() {
    return Get_Synstatus() == SynStatusBlank ? Refresh() : S_OK;
}

int TDBSyncElement::DisActive() {
    Set_SynStatus(SynStatusBlank);
    return 0;
}

TDBSyncList::TDBSyncList() : FOldBuffs(MakeRef<TInterfaceList>()), FElements(MakeRef<TInterfaceList>()) {}

HRESULT TDBSyncList::Read(IProgressTaskCallback* PtaskCB) {
    if (Freading) return S_FALSE;
    Freading = true;
    const auto done = qScopeGuard([this] {
        Freading = false;
        FOldBuffs->Clear();
    });
    if (FCompacted) {
        FOldBuffs->Clear();
        for (int i = 0; i < FElements->Count(); ++i)
            FOldBuffs->Add(FElements->Get(i));
    }
    FElements->Clear();
    FIncomplete = true; // until the read answers 0; also when it raises
    const HRESULT result = ReadList(FElements.get(), PtaskCB);
    FIncomplete = result != S_OK;
    return result;
}

HRESULT TDBSyncList::Synchronization(int Direction, IProgressTaskCallback* PtaskCB) {
    // After the status was put back, a read that left the list incomplete makes it Blank. A
    // read refused because one is under way touches neither list nor status.
    const auto mark = qScopeGuard([this] {
        if (Freading || !FIncomplete) return;
        FIncomplete = false;
        Set_SynStatus(SynStatusBlank);
    });
    return TDBSyncElement::Synchronization(Direction, PtaskCB);
}

Ref<IInterface> TDBSyncList::ReuseOldBuff(const QList<Variant>& Row) {
    if (Row.isEmpty() || Row[0].IsClear()) return {};
    TGUID key;
    if (!TVarOp{Row[0]}.AsGUID(key)) return {};
    for (int i = 0; i < FOldBuffs->Count(); ++i) {
        const Ref<IInterface> old = FOldBuffs->Get(i);
        const Ref<IUniqueObject> unique = Supports<IUniqueObject>(old);
        if (!unique || unique->IID() != key) continue;
        if (const Ref<IVArryPersistence> persistence = Supports<IVArryPersistence>(old))
            persistence->LoadVArry(Row);
        return old;
    }
    return {};
}

} // namespace kv
