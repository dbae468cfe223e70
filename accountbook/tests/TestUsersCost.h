// What a write to a book of many users costs, as the tests and the benchmark of the check of
// the table of users measure it: a book made to hold thousands of users with notes of a few KB
// each, the peak of the process's memory, and processor time rather than the clock's.
#pragma once

#include "accountbook/SqliteDb.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace kv::test {

// The statement that adds Count users (named user-1, user-2, …, enabled, without rights) whose
// notes hold NoteBytes characters each, for a connection of its own beside the program.
inline QString LargeUsersSql(int Count, int NoteBytes = 4000) {
    return QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<%1) "
                          "insert into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML,Comments) "
                          "select printf('{%08X-0000-4000-8000-00000000000A}', i), 0, 'user-'||i, 'user-'||i, "
                          "'d41d8cd98f00b204e9800998ecf8427e', '<__AuthorityElements></__AuthorityElements>', "
                          "substr(replace(hex(zeroblob(%2)),'0','c'),1,%3) from n where %1>0;")
        .arg(Count)
        .arg((NoteBytes + 1) / 2)
        .arg(NoteBytes);
}

inline void AddLargeUsers(TSqliteDb& Db, int Count, int NoteBytes = 4000) {
    Db.ExecuteSqliteScript(LargeUsersSql(Count, NoteBytes));
}

// The peak of the process's resident memory since the last ResetPeakMemory, in bytes; -1 when
// the system does not tell.
inline int64_t PeakMemory() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Starts PeakMemory anew from the memory in use; false when the system does not let it.
inline bool ResetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The processor time of the calling thread, or of the whole process (an in-process server's
// threads too), in milliseconds: what a call cost, not how long it waited on a busy machine.
inline double CpuMs(clockid_t Clock = CLOCK_THREAD_CPUTIME_ID) {
    timespec t{};
    clock_gettime(Clock, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// What Work costs at its cheapest of Times runs, in processor milliseconds of Clock, and the
// most memory one run took beyond what was in use before it.
struct TCost {
    double CpuMs = 1e9;
    int64_t PeakBytes = 0;
};
template <class F> TCost CostOf(F&& Work, clockid_t Clock = CLOCK_THREAD_CPUTIME_ID, int Times = 5) {
    TCost cost;
    for (int i = 0; i < Times; ++i) {
        ResetPeakMemory();
        const int64_t start = PeakMemory();
        const double began = CpuMs(Clock);
        Work();
        cost.CpuMs = std::min(cost.CpuMs, CpuMs(Clock) - began);
        cost.PeakBytes = std::max(cost.PeakBytes, PeakMemory() - start);
    }
    return cost;
}

} // namespace kv::test
