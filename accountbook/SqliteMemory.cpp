// The allocator beneath SQLite: SQLite's own allocator does the work, this one counts and refuses
// around it, with a thread's own state and one shared counter per allocation; and the file layer
// beneath it that counts a call's temporary files the same way.
#include "accountbook/SqliteMemory.h"

#include "core/Exception.h"

#include <QString>

#include <sqlite3.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace kv {

namespace {

// What the thread's allocations count to.
struct TThreadMemory {
    TSqliteCall* Call = nullptr;   // the outermost call under way
    int64_t* Connection = nullptr; // the bytes of the connection the thread is inside
    int Cleanup = 0;               // TCleanup scopes living
};

thread_local constinit TThreadMemory Thread;
// The outermost calls begun in the process: each call's number, which no other call has.
std::atomic<uint64_t> CallNumbers{0};

// The number of the thread's call; 0 when none.
uint64_t CallNumber(const TThreadMemory& thread) {
    return thread.Call ? thread.Call->Number() : 0;
}

sqlite3_mem_methods Beneath{}; // SQLite's own, set once before SQLite starts
std::atomic<int64_t> TotalBytes{0};
std::atomic<int64_t> Idle{0};
std::atomic<int64_t> LargestPeak{0};
std::atomic<bool> Installed{false};

} // namespace

// The allocator's routines, which see the calls' counts.
struct TSqliteMemoryAccess {
    // Whether Bytes more may be counted on the thread, the process's total being After with
    // them; the call records a refusal.
    static bool Refused(const TThreadMemory& thread, int64_t Bytes, int64_t After, bool Beside = false) {
        TSqliteCall* call = thread.Call;
        TSqliteCall::TRefusal refusal = TSqliteCall::TRefusal::None;
        if (After > TSqliteMemory::Ceiling)
            refusal = TSqliteCall::TRefusal::Ceiling;
        else if (call && !thread.Cleanup) {
            const int64_t used = call->FUsed + Bytes;
            const int64_t budgeted = used - call->FBeside - (Beside ? Bytes : 0);
            const TSqliteShare* share = call->FShare;
            const int64_t shared = share ? share->FUsed.load(std::memory_order_relaxed) + Bytes : 0;
            if (budgeted > call->FBudget)
                refusal = TSqliteCall::TRefusal::Budget;
            else if (share && shared > share->Limit())
                refusal = TSqliteCall::TRefusal::Share;
            else if (share && !share->FKeeps && After > TSqliteMemory::Ceiling - TSqliteMemory::KeptBytes)
                refusal = TSqliteCall::TRefusal::Ceiling;
            else if (After > TSqliteMemory::NearCeiling &&
                     (used > TSqliteMemory::SmallShare || shared > TSqliteMemory::SmallUserShare))
                refusal = TSqliteCall::TRefusal::NearCeiling;
        }
        if (refusal == TSqliteCall::TRefusal::None) return false;
        if (call && call->FRefusal == TSqliteCall::TRefusal::None) call->FRefusal = refusal;
        return true;
    }

    // Bytes to the thread's call and its user's share.
    static void ChargeCall(const TThreadMemory& thread, int64_t Bytes, bool Beside = false) {
        if (TSqliteCall* call = thread.Call) {
            call->FUsed += Bytes;
            if (Beside) call->FBeside += Bytes;
            call->FPeak = std::max(call->FPeak, call->FUsed - call->FBeside);
            if (call->FShare) call->FShare->FUsed.fetch_add(Bytes, std::memory_order_relaxed);
        }
    }

    static void Charge(const TThreadMemory& thread, int64_t Bytes) {
        if (thread.Connection) *thread.Connection += Bytes;
        ChargeCall(thread, Bytes);
    }

    static void* Malloc(int Size) {
        const TThreadMemory& thread = Thread;
        // A block beyond what the call has left is refused before it is taken.
        if (thread.Call && !thread.Cleanup &&
            thread.Call->FUsed - thread.Call->FBeside + Size > thread.Call->FBudget) {
            Refused(thread, Size, 0);
            return nullptr;
        }
        void* block = Beneath.xMalloc(Size);
        if (!block) return nullptr;
        const int64_t size = Beneath.xSize(block);
        const int64_t after = TotalBytes.fetch_add(size, std::memory_order_relaxed) + size;
        if (Refused(thread, size, after)) {
            TotalBytes.fetch_sub(size, std::memory_order_relaxed);
            Beneath.xFree(block);
            return nullptr;
        }
        Charge(thread, size);
        return block;
    }

    static void Free(void* Block) {
        const int64_t size = Beneath.xSize(Block);
        Beneath.xFree(Block);
        TotalBytes.fetch_sub(size, std::memory_order_relaxed);
        Charge(Thread, -size);
    }

    // The growth is counted before the block grows: a block that grew cannot be given back.
    static void* Realloc(void* Block, int Size) {
        const TThreadMemory& thread = Thread;
        const int64_t before = Beneath.xSize(Block);
        const int64_t most = int64_t(Beneath.xRoundup(Size)) - before;
        int64_t counted = 0;
        if (most > 0) {
            const int64_t after = TotalBytes.fetch_add(most, std::memory_order_relaxed) + most;
            if (Refused(thread, most, after)) {
                TotalBytes.fetch_sub(most, std::memory_order_relaxed);
                return nullptr;
            }
            counted = most;
        }
        void* grown = Beneath.xRealloc(Block, Size);
        if (!grown) {
            if (counted) TotalBytes.fetch_sub(counted, std::memory_order_relaxed);
            return nullptr;
        }
        const int64_t change = Beneath.xSize(grown) - before;
        if (change != counted) TotalBytes.fetch_add(change - counted, std::memory_order_relaxed);
        Charge(thread, change);
        return grown;
    }

    static bool Keep(TSqliteCallBytes& Kept, int64_t Bytes) {
        if (!Installed.load(std::memory_order_relaxed) || Bytes <= 0) return true;
        TThreadMemory& thread = Thread;
        const int64_t after = TotalBytes.fetch_add(Bytes, std::memory_order_relaxed) + Bytes;
        if (Refused(thread, Bytes, after, Kept.FBeside)) {
            TotalBytes.fetch_sub(Bytes, std::memory_order_relaxed);
            return false;
        }
        Kept.FTotal += Bytes;
        TSqliteCall* call = thread.Call;
        if (!call) return true;
        if (!Kept.FCall) Kept.FCall = call->FNumber;
        if (Kept.FCall != call->FNumber) return true;
        Kept.FCallBytes += Bytes;
        ChargeCall(thread, Bytes, Kept.FBeside);
        return true;
    }

    // A temporary file opened on the thread: counted to its call, or refused (true) when the
    // call holds CallTempFiles.
    static bool TempFileRefused(TThreadMemory& thread) {
        TSqliteCall* call = thread.Call;
        if (!call || thread.Cleanup) return false;
        if (call->FTempFiles < TSqliteMemory::CallTempFiles) return false;
        if (call->FRefusal == TSqliteCall::TRefusal::None) call->FRefusal = TSqliteCall::TRefusal::TempFiles;
        return true;
    }

    static void TempFileOpened(TThreadMemory& thread) {
        if (thread.Call) ++thread.Call->FTempFiles;
    }

    // A temporary file counted to the call of the number closed: counted off while that call
    // is on this thread.
    static void TempFileClosed(uint64_t Call) {
        TThreadMemory& thread = Thread;
        if (Call != 0 && Call == CallNumber(thread) && thread.Call->FTempFiles > 0) --thread.Call->FTempFiles;
    }

    // Gives Bytes of what it keeps back (at most what it keeps): to the total, and to the call
    // (and its user's share) while the call it counted to lives on this thread; a call that ended
    // took its bytes off the share then.
    static void GiveBack(TSqliteCallBytes& Kept, int64_t Bytes) {
        Bytes = std::min(Bytes, Kept.FTotal);
        if (Bytes <= 0) return;
        TotalBytes.fetch_sub(Bytes, std::memory_order_relaxed);
        Kept.FTotal -= Bytes;
        const int64_t ofCall = std::min(Bytes, Kept.FCallBytes);
        TThreadMemory& thread = Thread;
        if (ofCall > 0 && Kept.FCall != 0 && Kept.FCall == CallNumber(thread))
            ChargeCall(thread, -ofCall, Kept.FBeside);
        Kept.FCallBytes -= ofCall;
    }
};

namespace {

// The file layer beneath SQLite (7. above): the system's default, with a temporary file counted to
// the call whose thread opens it.
sqlite3_vfs* System = nullptr;
sqlite3_vfs Counting{};

// A temporary file: its count's owner, then the system's file.
struct TTempFile {
    sqlite3_file Base;
    uint64_t Call; // the number of the call it counts to; 0: none
    sqlite3_file* Inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_file* InnerOf(sqlite3_file* File) {
    return reinterpret_cast<TTempFile*>(File)->Inner();
}

int TempClose(sqlite3_file* File) {
    TTempFile* temp = reinterpret_cast<TTempFile*>(File);
    sqlite3_file* inner = temp->Inner();
    const int rc = inner->pMethods ? inner->pMethods->xClose(inner) : SQLITE_OK;
    TSqliteMemoryAccess::TempFileClosed(temp->Call);
    return rc;
}

int TempRead(sqlite3_file* File, void* Buffer, int Amount, sqlite3_int64 Offset) {
    sqlite3_file* inner = InnerOf(File);
    return inner->pMethods->xRead(inner, Buffer, Amount, Offset);
}

int TempWrite(sqlite3_file* File, const void* Buffer, int Amount, sqlite3_int64 Offset) {
    sqlite3_file* inner = InnerOf(File);
    return inner->pMethods->xWrite(inner, Buffer, Amount, Offset);
}

int TempTruncate(sqlite3_file* File, sqlite3_int64 Size) {
    sqlite3_file* inner = InnerOf(File);
    return inner->pMethods->xTruncate(inner, Size);
}

int TempSync(sqlite3_file* File, int Flags) {
    sqlite3_file* inner = InnerOf(File);
    return inner->pMethods->xSync(inner, Flags);
}

int TempFileSize(sqlite3_file* File, sqlite3_int64* Size) {
    sqlite3_file* inner = InnerOf(File);
    return inner->pMethods->xFileSize(inner, Size);
}

int TempLock(sqlite3_file* File, int Level) {
    sqlite3_file* inner = InnerOf(File);
    return inner->pMethods->xLock(inner, Level);
}

int TempUnlock(sqlite3_file* File, int Level) {
    sqlite3_file* inner = InnerOf(File);
    return inner->pMethods->xUnlock(inner, Level);
}

int TempCheckReservedLock(sqlite3_file* File, int* Out) {
    sqlite3_file* inner = InnerOf(File);
    return inner->pMethods->xCheckReservedLock(inner, Out);
}

int TempFileControl(sqlite3_file* File, int Op, void* Arg) {
    sqlite3_file* inner = InnerOf(File);
    return inner->pMethods->xFileControl(inner, Op, Arg);
}

int TempSectorSize(sqlite3_file* File) {
    sqlite3_file* inner = InnerOf(File);
    return inner->pMethods->xSectorSize(inner);
}

int TempDeviceCharacteristics(sqlite3_file* File) {
    sqlite3_file* inner = InnerOf(File);
    return inner->pMethods->xDeviceCharacteristics(inner);
}

// A temporary file needs neither shared memory nor mapping: version 1 of the methods.
const sqlite3_io_methods TempMethods = {
    1,       TempClose, TempRead, TempWrite, TempTruncate,          TempSync,        TempFileSize,
    TempLock, TempUnlock, TempCheckReservedLock, TempFileControl, TempSectorSize, TempDeviceCharacteristics,
    nullptr, nullptr,   nullptr,  nullptr,   nullptr,               nullptr,
};

int CountedOpen(sqlite3_vfs*, sqlite3_filename Name, sqlite3_file* File, int Flags, int* OutFlags) {
    constexpr int Temporary =
        SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_SUBJOURNAL;
    if (!(Flags & Temporary)) return System->xOpen(System, Name, File, Flags, OutFlags);
    File->pMethods = nullptr;
    TThreadMemory& thread = Thread;
    if (TSqliteMemoryAccess::TempFileRefused(thread)) return SQLITE_NOMEM;
    TTempFile* temp = reinterpret_cast<TTempFile*>(File);
    temp->Inner()->pMethods = nullptr;
    const int rc = System->xOpen(System, Name, temp->Inner(), Flags, OutFlags);
    if (rc != SQLITE_OK) {
        // The system's layer leaves no method of a file it did not open, as SQLite asks.
        return rc;
    }
    temp->Call = CallNumber(thread);
    TSqliteMemoryAccess::TempFileOpened(thread);
    File->pMethods = &TempMethods;
    return SQLITE_OK;
}

void InstallCountedFiles() {
    System = sqlite3_vfs_find(nullptr);
    if (!System) throw Exception(QStringLiteral("SQLite has no file layer to count temporary files on"));
    Counting = *System;
    Counting.szOsFile = int(sizeof(TTempFile)) + System->szOsFile;
    Counting.zName = "zezer-counted";
    Counting.pNext = nullptr;
    Counting.xOpen = &CountedOpen;
    if (sqlite3_vfs_register(&Counting, 1) != SQLITE_OK)
        throw Exception(QStringLiteral("SQLite did not take the file layer that counts temporary files"));
}

} // namespace

void TSqliteMemory::Install() {
    static std::mutex lock;
    const std::lock_guard guard(lock);
    if (Installed.load()) return;
    sqlite3_mem_methods own{};
    if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &own) != SQLITE_OK || !own.xMalloc)
        throw Exception(QStringLiteral("SQLite does not tell its allocator, so its memory cannot be bounded"));
    Beneath = own;
    sqlite3_mem_methods counting = own;
    counting.xMalloc = &TSqliteMemoryAccess::Malloc;
    counting.xFree = &TSqliteMemoryAccess::Free;
    counting.xRealloc = &TSqliteMemoryAccess::Realloc;
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &counting) != SQLITE_OK ||
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) != SQLITE_OK)
        throw Exception(QStringLiteral("SQLite was used before its memory could be bounded: the allocator must be "
                                       "installed before the process opens any database"));
    // SQLite's own start-up allocations are the process's, counted to no connection or call.
    const int rc = sqlite3_initialize();
    if (rc != SQLITE_OK)
        throw Exception(QStringLiteral("SQLite did not start: %1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
    InstallCountedFiles();
    // A large block the process frees (a statement's copies, a value of megabytes) goes back to
    // the system: glibc would raise its threshold past the first such block and keep the later
    // ones in its arenas, free but resident, beside what is counted here. The free top of a heap
    // goes back beyond a megabyte: the server's threads each have a heap of their own, and while
    // each kept up to 16 MB free at its top (the page caches of connections that went, the
    // smaller blocks of their statements), a user's reads ended again and again left some
    // 80 MB of them resident beside what is counted. At the default (128 KB) a reply's every
    // block would give it back and take it again.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
    Installed.store(true);
}

bool TSqliteMemory::IsInstalled() {
    return Installed.load();
}

int64_t TSqliteMemory::Total() {
    return TotalBytes.load(std::memory_order_relaxed);
}

int64_t TSqliteMemory::TakeLargestCallPeak() {
    return LargestPeak.exchange(0);
}

bool TSqliteMemory::KeepIdle(int64_t Bytes) {
    int64_t idle = Idle.load();
    do
        if (idle + Bytes > IdleShare) return false;
    while (!Idle.compare_exchange_weak(idle, idle + Bytes));
    return true;
}

void TSqliteMemory::EndIdle(int64_t Bytes) {
    Idle.fetch_sub(Bytes);
}

TSqliteCall::TSqliteCall(int64_t Budget, TSqliteShare* Share) : FShare(Share), FBudget(Budget) {
    FOuter = Thread.Call;
    if (FOuter) return;
    Thread.Call = this;
    FNumber = CallNumbers.fetch_add(1, std::memory_order_relaxed) + 1;
}

TSqliteCall::~TSqliteCall() {
    if (FOuter) return;
    // One that left its thread is on none.
    if (!FAway) Thread.Call = nullptr;
    // A share holds what its live calls hold: what a call's connection kept or another's freed
    // stays with no one's share.
    if (FShare) FShare->FUsed.fetch_sub(FUsed, std::memory_order_relaxed);
    int64_t largest = LargestPeak.load();
    while (FPeak > largest && !LargestPeak.compare_exchange_weak(largest, FPeak)) {
    }
}

TSqliteCall* TSqliteCall::Current() {
    return Thread.Call;
}

void TSqliteCall::Leave() {
    if (FOuter) return;
    Q_ASSERT(Thread.Call == this && !FAway && !Thread.Connection && !Thread.Cleanup);
    Thread.Call = nullptr;
    FAway = true;
}

void TSqliteCall::Enter() {
    if (FOuter) return;
    if (!FAway) {
        Q_ASSERT(Thread.Call == this);
        return;
    }
    Q_ASSERT(!Thread.Call);
    Thread.Call = this;
    FAway = false;
}

TSqliteCall::TRefusal TSqliteCall::Refusal() const {
    return FOuter ? FOuter->FRefusal : FRefusal;
}

int64_t TSqliteCall::Budget() const {
    return FOuter ? FOuter->FBudget : FBudget;
}

int64_t TSqliteCall::Used() const {
    return FOuter ? FOuter->FUsed : FUsed;
}

int64_t TSqliteCall::Peak() const {
    return FOuter ? FOuter->FPeak : FPeak;
}

TSqliteShare* TSqliteCall::Share() const {
    return FOuter ? FOuter->FShare : FShare;
}

int TSqliteCall::TempFiles() const {
    return FOuter ? FOuter->FTempFiles : FTempFiles;
}

TSqliteCall::TCleanup::TCleanup() {
    ++Thread.Cleanup;
}

TSqliteCall::TCleanup::~TCleanup() {
    --Thread.Cleanup;
}

TSqliteCallBytes::~TSqliteCallBytes() {
    TSqliteMemoryAccess::GiveBack(*this, FTotal);
}

bool TSqliteCallBytes::Add(int64_t Bytes) {
    return TSqliteMemoryAccess::Keep(*this, Bytes);
}

bool TSqliteCallBytes::Set(int64_t Bytes) {
    if (Bytes >= FTotal) return Add(Bytes - FTotal);
    TSqliteMemoryAccess::GiveBack(*this, FTotal - Bytes);
    return true;
}

TSqliteAnswerBytes::~TSqliteAnswerBytes() {
    if (FBytes == 0) return;
    TotalBytes.fetch_sub(FBytes, std::memory_order_relaxed);
    if (FShare) FShare->FUsed.fetch_sub(FBytes, std::memory_order_relaxed);
}

bool TSqliteAnswerBytes::Keep(int64_t Bytes, bool Refusable) {
    if (!Installed.load(std::memory_order_relaxed) || Bytes <= 0) return true;
    if (FShare) {
        const int64_t after = FShare->FUsed.fetch_add(Bytes, std::memory_order_relaxed) + Bytes;
        if (Refusable && after > FShare->Limit()) {
            FShare->FUsed.fetch_sub(Bytes, std::memory_order_relaxed);
            return false;
        }
    }
    TotalBytes.fetch_add(Bytes, std::memory_order_relaxed);
    FBytes += Bytes;
    return true;
}

TSqliteConnectionScope::TSqliteConnectionScope(int64_t& Bytes) : FBefore(Thread.Connection) {
    Thread.Connection = &Bytes;
}

TSqliteConnectionScope::~TSqliteConnectionScope() {
    Thread.Connection = FBefore;
}

} // namespace kv
