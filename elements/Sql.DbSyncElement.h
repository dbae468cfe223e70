// Reading and writing on demand: the synchronisation status of an element of either root and
// the list root, whose read refills one element list that views share and, when compacted,
// lets rows of the next read refill the element objects of the previous one.
// The status says only what the last read or write did; nothing here runs SQL itself.
#pragma once

#include "elements/Sql.DBElement.h"

#include "core/Variant.h"

#include <QList>

#include <functional>
#include <unordered_map>

namespace kv {

// Synchronisation status (ISynchronizationAble.Get_Synstatus).
inline constexpr int SynStatusBlank = 0;   // never read, key changed or deactivated
inline constexpr int SynStatusSynced = 1;  // the last read or write succeeded, or filled from a row
inline constexpr int SynStatusReading = 4; // aggregate elements only: a read is under way

// Direction 0 runs Read, 1 runs Write, any other answers 1 and runs nothing; an answer of 0
// makes Status Synced. With MarkReading, Status is Reading while Read runs and goes back to
// what it was when Read does not answer 0 or raises.
HRESULT RunSynchronization(int Direction, int& Status, bool MarkReading, const std::function<HRESULT()>& Read,
                           const std::function<HRESULT()>& Write);

// States: Blank --Synchronization(0 or 1) answering 0--> Synced; any state --Set_SynStatus,
// SetUniqueIID with a new key (the fill-able elements), DisActive--> Blank. A read or write
// answering anything but 0 leaves the status as it was.
template <class Root, bool MarkReading>
class TSyncElementOf : public Root, public virtual ISynchronizationAble {
public:
    HRESULT Synchronization(int Direction, IProgressTaskCallback* PtaskCB) override {
        return RunSynchronization(
            Direction, FSynstatus, MarkReading, [&] { return Read(PtaskCB); }, [&] { return Write(); });
    }
    int Get_Synstatus() override { return FSynstatus; }
    void Set_SynStatus(int Value) override { FSynstatus = Value; }
    // False: the base knows no way to tell.
    bool QueryIsDirty() override { return false; }
    Ref<ISynchronizationAble> GetSynchronizationAble() { return this; }
    HRESULT Refresh() { return Synchronization(0, nullptr); }

protected:
    // E_NOTIMPL unless a subclass reads or writes.
    virtual HRESULT Read(IProgressTaskCallback*) { return E_NOTIMPL; }
    virtual HRESULT Write() { return E_NOTIMPL; }

private:
    int FSynstatus = SynStatusBlank;
};

class TDbSimpleSyncElement : public TSyncElementOf<TSimpleDbELement, false> {};

// The status is Reading while a read runs.
class TDBSyncElement : public TSyncElementOf<TDBElement, true> {
public:
    // Reads only while the status is Blank; 0 otherwise.
    HRESULT RefreshWhenBlank();
    // Back to Blank, so that the next RefreshWhenBlank reads; 0. Subclasses answering
    // IDisActiveAble hand their DisActive to it.
    int DisActive();
};

// A list that tells whether its last read failed: its rows are then those of the read
// before, and a view says that the list could not be read.
class IReadFailAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{6C0E3B7A-2F51-4D8E-9A47-0B9E52D1C3F8}");
    virtual bool IsLastReadFailed() = 0;
};

// Invariants:
//  1. GetElements answers the same list object for the list's whole life; a read clears and
//     refills it, so holders of the list see every read.
//  2. A read that starts while one of this list is under way answers 1 and touches nothing.
//  3. The elements of the previous read are kept for reuse only during a read of a compacted
//     list; afterwards no old element is held.
//  4. A read that the user stops keeps the rows read so far; a read that fails (answers a
//     failure code or raises) puts back the rows the list held before it, so that a view
//     keeps what it showed. Either way the status becomes Blank: the list is incomplete, and
//     the next RefreshWhenBlank reads it again.
//  5. IsLastReadFailed is true from a failed read until a read answers 0 or 1.
class TDBSyncList : public TDBSyncElement, public virtual IReadFailAble {
public:
    TDBSyncList();
    HRESULT Synchronization(int Direction, IProgressTaskCallback* PtaskCB) override;
    bool IsLastReadFailed() override { return FReadFailed; }
    Ref<IInterfaceList> GetElements() { return FElements; }
    bool IsCompacted() const { return FCompacted; }
    void SetCompacted(bool Value) { FCompacted = Value; }

protected:
    // Puts a list of the collection's own kind (one that makes its elements as they are
    // asked for, say) in place of the empty element list; only from a constructor.
    void SetElementList(const Ref<IInterfaceList>& List);
    HRESULT Read(IProgressTaskCallback* PtaskCB) override;
    // Fills List (the cleared element list) with the elements read.
    virtual HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) = 0;
    // For the reading step of a compacted list: the first element of the previous read whose
    // IID is the GUID in column 0 of Row, refilled with the whole row when it answers
    // IVArryPersistence; null when column 0 holds no GUID or no old element has it.
    Ref<IInterface> ReuseOldBuff(const QList<Variant>& Row);

private:
    bool Freading = false;
    bool FIncomplete = false; // the last read cleared the list and did not end with 0
    bool FReadFailed = false; // the last read answered a failure code or raised
    bool FCompacted = false;
    Ref<IInterfaceList> FOldBuffs;
    // The position in FOldBuffs of the first old element of each IID, so that a re-read of
    // many rows finds each old element at once.
    std::unordered_map<TGUID, int> FOldBuffIndex;
    Ref<IInterfaceList> FElements;
};

} // namespace kv
