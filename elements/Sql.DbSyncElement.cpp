// Synchronisation of elements and lists: the status moves, the list read and the reuse of the
// element objects of the previous read.
#include "elements/Sql.DbSyncElement.h"

#include "elements/Sql.DbFillAbleEment.h"
#include "elements/Velm.RowStore.h"

#include "core/uCommFunc.h"

#include <QScopeGuard>

#include <vector>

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

void TDBSyncList::SetElementList(const Ref<IInterfaceList>& List) {
    Q_ASSERT_X(List && List->Count() == 0 && FElements->Count() == 0, "TDBSyncList::SetElementList",
               "an empty list, set before anything is read");
    // A list of the collection's own kind keeps the rows it shows until a new read has come
    // whole, so that a failed read shows them again.
    Q_ASSERT_X(Supports<IRestorableList>(List), "TDBSyncList::SetElementList", "a restorable list");
    FElements = List;
}

HRESULT TDBSyncList::Read(IProgressTaskCallback* PtaskCB) {
    if (Freading) return S_FALSE;
    Freading = true;
    const auto done = qScopeGuard([this] {
        Freading = false;
        FOldBuffs->Clear();
        FOldBuffIndex.clear();
    });
    // The rows shown before, put back when the read fails: a plain list's copied, a list of
    // the collection's own kind keeps its own aside.
    const Ref<IRestorableList> restorable = Supports<IRestorableList>(FElements);
    std::vector<Ref<IInterface>> shown;
    if (const auto* plain = restorable ? nullptr : dynamic_cast<TInterfaceList*>(FElements.get()))
        shown.assign(plain->Items().begin(), plain->Items().end());
    if (FCompacted) {
        // The index of the old elements by IID is made by the first row that misses its
        // position (see ReuseOldBuff).
        FOldBuffs->Clear();
        FOldBuffIndex.clear();
        for (int i = 0; i < FElements->Count(); ++i) FOldBuffs->Add(FElements->Get(i));
    }
    const auto putBack = [&] {
        if (restorable) {
            restorable->RestoreRows();
            return;
        }
        FElements->Clear();
        for (const Ref<IInterface>& row : shown) FElements->Add(row);
    };
    // A list kept aside is let go of when the read ends, whichever way.
    const auto dropAside = qScopeGuard([&restorable] {
        if (restorable) restorable->DropRowsAside();
    });
    if (restorable)
        restorable->SetRowsAside();
    else
        FElements->Clear();
    FIncomplete = true; // until the read answers 0; also when it raises
    FReadFailed = true;
    HRESULT result;
    try {
        result = ReadList(FElements.get(), PtaskCB);
    } catch (...) {
        putBack();
        throw;
    }
    FIncomplete = result != S_OK;
    FReadFailed = result < 0;
    if (FReadFailed) putBack();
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
    if (FOldBuffs->Count() == 0 || Row.isEmpty() || Row[0].IsClear()) return {};
    TGUID key;
    if (!TVarOp{Row[0]}.AsGUID(key)) return {};
    // A re-read mostly gives the rows in the order of the previous one: the old element at the
    // row's position is taken when it has the IID, without hashing. Otherwise the index of the
    // old elements is made once (with a mark when none has an IID) and asked.
    Ref<IInterface> old;
    const int position = FElements->Count();
    if (position < FOldBuffs->Count()) {
        const Ref<IInterface> candidate = FOldBuffs->Get(position);
        const Ref<IUniqueObject> unique = Supports<IUniqueObject>(candidate);
        if (unique && unique->IID() == key) old = candidate;
    }
    if (!old) {
        if (FOldBuffIndex.empty()) {
            FOldBuffIndex.reserve(size_t(FOldBuffs->Count()));
            for (int i = 0; i < FOldBuffs->Count(); ++i)
                if (const Ref<IUniqueObject> unique = Supports<IUniqueObject>(FOldBuffs->Get(i)))
                    FOldBuffIndex.try_emplace(unique->IID(), i);
            if (FOldBuffIndex.empty()) FOldBuffIndex.emplace(GUID_NULL, -1);
        }
        const auto found = FOldBuffIndex.find(key);
        if (found == FOldBuffIndex.end() || found->second < 0) return {};
        old = FOldBuffs->Get(found->second);
    }
    if (const Ref<IVArryPersistence> persistence = Supports<IVArryPersistence>(old)) persistence->LoadVArry(Row);
    return old;
}

} // namespace kv
