// zezer-xlsread: reads one .xls workbook and writes its cells to standard output in the stream
// of Velm.XlsPipe. The program starts it for every .xls file it opens, so that a damaged file
// harms the reader's process alone; it limits its own address space and processor time before it reads.
//   zezer-xlsread [--cpu-seconds <n>] [--memory-mib <n>] <file>
// Exit status: 0 the stream was written whole; 1 the file is no workbook it can read; 2 wrong use;
// 3 reading it needed more memory than the limit allows.
#include "views/Velm.XlsPipe.h"

#include <QFile>
#include <QString>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#ifdef ZEZER_XLSREAD_FAULTS
#include <QByteArray>

#include <atomic>
#include <csignal>
#include <functional>
#include <random>
#include <vector>
#endif

using namespace kv;

namespace {

int Usage() {
    std::fprintf(stderr, "usage: zezer-xlsread [--cpu-seconds <n>] [--memory-mib <n>] <file>\n");
    return 2;
}

// A whole number of at least 1 from an argument; 0 when it is none.
long Positive(const char* text) {
    bool ok = false;
    const long value = QString::fromLocal8Bit(text).toLong(&ok);
    return ok && value > 0 ? value : 0;
}

// The sanitizers reserve terabytes of address space for their shadow memory, so under them
// only the processor time is limited. GCC says they are on by its macros, clang by its features.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZEZER_XLSREAD_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(ZEZER_XLSREAD_SANITIZED)
constexpr bool LimitsAddressSpace = false;
#else
constexpr bool LimitsAddressSpace = true;
#endif

// Lowers the limit to soft and hard, or to what this process was already given when that is less.
bool Limit(int resource, rlim_t soft, rlim_t hard) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0) return false;
    if (limit.rlim_max != RLIM_INFINITY) hard = std::min(hard, limit.rlim_max);
    limit = {std::min(soft, hard), hard};
    return setrlimit(resource, &limit) == 0;
}

void WriteOut(QByteArrayView bytes) {
    if (std::fwrite(bytes.data(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()))
        throw EXlsCells("cannot write the cell stream");
}

#ifdef ZEZER_XLSREAD_FAULTS
// The test build's faults, chosen by the environment variable ZEZER_XLSREAD_FAULT, so that the
// tests see what the program makes of a reader that dies, runs away or writes nonsense:
// "crash" dies of a segmentation fault at the first cell, "cut" ends without the stream's end,
// "garbage" writes random bytes after the stream's head, "hang" waits for ever, "spin" runs the
// processor for ever, "swell" takes 512 MiB (touched) before it reads, which a lower limit
// refuses and none lets pass; "large" writes, whatever the file, a whole stream of one sheet of
// 2,000,000 numbers, 8,000 rows of 250 columns, once the file that ZEZER_XLSREAD_GATE names
// (if any) exists.
class TFaultySink : public TXlsCellSink {
public:
    TFaultySink(TXlsPipeWriter& writer, QByteArray fault) : FWriter(writer), FFault(std::move(fault)) {}
    void Sheet(const QByteArray& Name) override { FWriter.Sheet(Name); }
    void Cell(const TXlsCell& Cell) override {
        if (FFault == "crash") {
            std::fflush(stdout);
            std::raise(SIGSEGV);
        }
        FWriter.Cell(Cell);
    }

private:
    TXlsPipeWriter& FWriter;
    QByteArray FFault;
};

// Runs a fault that needs no workbook; false for the faults that do, and for none.
bool RunFault(const QByteArray& fault) {
    if (fault == "garbage") {
        std::mt19937 random(20261213);
        QByteArray bytes("ZXLS\x01", 5);
        for (int i = 0; i < 4096; ++i) bytes.append(char(random()));
        WriteOut(bytes);
        return true;
    }
    if (fault == "large") {
        const QByteArray gate = qgetenv("ZEZER_XLSREAD_GATE");
        while (!gate.isEmpty() && access(gate.constData(), F_OK) != 0) usleep(10000);
        TXlsPipeWriter writer(WriteOut);
        writer.Sheet("大表");
        for (uint32_t row = 0; row < 8000; ++row)
            for (uint16_t column = 0; column < 250; ++column) {
                TXlsCell cell;
                cell.Row = row;
                cell.Column = column;
                cell.Kind = TXlsCell::TKind::Number;
                cell.Value = row * 1000.0 + column;
                writer.Cell(cell);
            }
        writer.End();
        return true;
    }
    if (fault == "hang") {
        for (;;) pause();
    }
    if (fault == "spin") {
        std::atomic<unsigned long> turns = 0;
        for (;;) turns.fetch_add(1, std::memory_order_relaxed);
    }
    if (fault == "swell") {
        std::vector<std::vector<char>> blocks;
        for (int i = 0; i < 32; ++i) blocks.emplace_back(size_t(16) << 20, char(1)); // touched, so really taken
    }
    return false;
}
#endif

} // namespace

int main(int argc, char** argv) {
    // Nothing the program had open reaches the reader: its book, its sockets.
    close_range(3, ~0U, 0);
    long cpuSeconds = 0, memoryMiB = 0;
    int at = 1;
    for (; at + 1 < argc && std::strncmp(argv[at], "--", 2) == 0; at += 2) {
        long* value = std::strcmp(argv[at], "--cpu-seconds") == 0  ? &cpuSeconds
                      : std::strcmp(argv[at], "--memory-mib") == 0 ? &memoryMiB
                                                                   : nullptr;
        if (!value || !(*value = Positive(argv[at + 1]))) return Usage();
    }
    if (at + 1 != argc) return Usage();
    if (cpuSeconds && !Limit(RLIMIT_CPU, rlim_t(cpuSeconds), rlim_t(cpuSeconds + 1))) {
        std::perror("zezer-xlsread: cannot limit the processor time");
        return 2;
    }
    const bool addressSpaceLimited = memoryMiB && LimitsAddressSpace;
    if (addressSpaceLimited && !Limit(RLIMIT_AS, rlim_t(memoryMiB) << 20, rlim_t(memoryMiB) << 20)) {
        std::perror("zezer-xlsread: cannot limit the address space");
        return 2;
    }
    try {
#ifdef ZEZER_XLSREAD_FAULTS
        const QByteArray fault = qgetenv("ZEZER_XLSREAD_FAULT");
        if (RunFault(fault)) return std::fflush(stdout) == 0 ? 0 : 1;
        QByteArray held; // "cut": the whole stream, written without its last byte
        TXlsPipeWriter writer(fault == "cut" ? std::function<void(QByteArrayView)>([&held](QByteArrayView bytes) {
            held.append(bytes);
        })
                                             : WriteOut);
        TFaultySink sink(writer, fault);
        ReadXlsCells(QFile::decodeName(argv[at]), sink);
        writer.End();
        if (fault == "cut") WriteOut(held.chopped(1));
#else
        TXlsPipeWriter writer(WriteOut);
        ReadXlsCells(QFile::decodeName(argv[at]), writer);
        writer.End();
#endif
        if (std::fflush(stdout) != 0) throw EXlsCells("cannot write the cell stream");
        return 0;
    } catch (const EXlsCells& e) {
        std::fprintf(stderr, "zezer-xlsread: %s: %s\n", argv[at], e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zezer-xlsread: %s: out of memory\n", argv[at]);
        return 3;
    }
}
