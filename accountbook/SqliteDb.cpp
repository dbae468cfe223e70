// The SQLite connection of a local account book: opening, translation on the way in, typed
// values on the way out, batches in one transaction, error kinds, the functions Jet had and
// SQLite lacks, the online backup and the compacted copy, and the process's list of open files
// with the locks that keep other processes off a file held alone and other servers off a
// served one.
#include "accountbook/SqliteDb.h"

#include "accountbook/DbError.h"
#include "accountbook/JetTranslator.h"
#include "accountbook/SqliteMemory.h"
#include "core/Guid.h"
#include "core/SysUtils.h"
#include "core/uCommFunc.h"

#include <QFile>
#include <QFileInfo>

// The pre-update hook tells the checks each row a transaction changes (ITransactionCheck).
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include <QHash>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <atomic>
#include <mutex>
#include <new>
#include <sstream>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

const char MemoryName[] = ":memory:";

// Whether a guarded statement's expanded size is checked (TSqliteDb::CheckExpandedSize).
std::atomic<bool> ExpandedSizeChecked{true};

// The files that connections of this process hold open, with the number of connections and
// holders, and the lock descriptor of each file ever opened; connections open and close on
// any thread.
struct TOpenFile {
    int Count = 0;
    std::unique_ptr<TFileLockHandle> Lock; // kept after the count falls to 0 (see the header)
    bool Served = false;                   // a TServedFileHold of this process holds the file
};

struct TOpenFiles {
    std::mutex Lock;
    std::unordered_map<QString, TOpenFile> Files;
};

TOpenFiles& OpenFiles() {
    static TOpenFiles files;
    return files;
}

// One key for every name of a file: its canonical path, or the absolute one while it does not
// exist.
QString OpenFileKey(const QString& fileName) {
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// One more user of the file in this process. The first one takes the lock (exclusive for a
// holder, shared for a connection); raises EFileInUse when another process has it.
void AcquireFile(const QString& key, const QString& fileName, bool exclusive) {
    std::lock_guard lock(OpenFiles().Lock);
    TOpenFile& file = OpenFiles().Files[key];
    if (file.Count > 0) {
        if (exclusive)
            throw EFileInUse(QStringLiteral("The database file %1 is open in this program").arg(fileName),
                             true);
        ++file.Count;
        return;
    }
    // The name may lead to another file now (a repair replaced it): that descriptor goes,
    // unless it holds the served file, which no connection of this process then opens.
    if (file.Lock && !file.Lock->IsFileOf(fileName)) {
        if (file.Served)
            throw EDatabaseIOError(QStringLiteral("The database file %1 was replaced while it is served").arg(fileName),
                                   SQLITE_CANTOPEN);
        file.Lock.reset();
    }
    if (!file.Lock) file.Lock = std::make_unique<TFileLockHandle>(fileName);
    if (!file.Lock->TryLock(exclusive)) {
        if (exclusive)
            throw EFileInUse(QStringLiteral("The database file %1 is open in another program").arg(fileName),
                             false);
        throw EFileInUse(Format(u"帐套文件正被其他程序独占使用(例如正在修复),请稍后再打开: %s", {fileName}),
                         false);
    }
    file.Count = 1;
}

void ReleaseFile(const QString& key) {
    std::lock_guard lock(OpenFiles().Lock);
    const auto it = OpenFiles().Files.find(key);
    if (it == OpenFiles().Files.end() || it->second.Count <= 0) return;
    if (--it->second.Count == 0 && it->second.Lock) it->second.Lock->Unlock();
}

// The byte that the locks of the whole file are taken on: at 1.25 GiB, apart from SQLite's
// lock bytes at 1 GiB and beyond them; a lock beyond the end of the file is valid and reads
// nothing. The served file's lock takes the next byte.
constexpr off_t FileLockByte = 0x50000000;
constexpr off_t ServedLockByte = FileLockByte + 1;

off_t LockByteOf(TFileLockByte byte) {
    return byte == TFileLockByte::Served ? ServedLockByte : FileLockByte;
}

// How a column's values are typed, from its declared type.
enum TColumnKind : uint8_t { ckNative, ckGuid, ckDate, ckCurrency, ckBool };

TColumnKind KindOfDeclType(const char* decl) {
    if (!decl) return ckNative;
    if (sqlite3_stricmp(decl, "GUID_TEXT") == 0) return ckGuid;
    if (sqlite3_stricmp(decl, "DATETIME_TEXT") == 0) return ckDate;
    if (sqlite3_stricmp(decl, "CURRENCY_REAL") == 0) return ckCurrency;
    if (sqlite3_stricmp(decl, "YESNO_INTEGER") == 0) return ckBool;
    return ckNative;
}

struct TStmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using TStmtPtr = std::unique_ptr<sqlite3_stmt, TStmtFinalizer>;

// A cell of the current row. SQLite hands it out unprotected: it is read with the sqlite3_value
// calls only while its row stands, on the one thread that uses the connection then (see
// TSqliteDb), which is what makes that safe. One column call for the cell, then its type and
// value without the checks that each column call makes again.
sqlite3_value* CellOf(sqlite3_stmt* stmt, int column) {
    return sqlite3_column_value(stmt, column);
}

// A text cell's UTF-8 bytes (null for Null), read once for both the repeat check and the parse.
struct TCellText {
    const char* Text;
    int Size;
    QString String() const { return Utf8Text(QByteArrayView(Text, Size)); }
};

TCellText TextOf(sqlite3_value* cell) {
    auto text = reinterpret_cast<const char*>(sqlite3_value_text(cell));
    return {text, sqlite3_value_bytes(cell)};
}

// Whether each byte of Eight is an upper-case hexadecimal digit, or a dash where Dashes has a
// byte's high bit, eight bytes at once: a list reads several GUIDs on every row.
bool HexDigitsAndDashes(uint64_t Eight, uint64_t Dashes) {
    constexpr uint64_t Ones = 0x0101010101010101ULL, Highs = 0x8080808080808080ULL;
    if (Eight & Highs) return false; // a byte beyond ASCII
    // Below 0x80, a byte plus 0x80 - C has its high bit once the byte is C or above, and carries
    // into no other byte.
    const auto from = [&](unsigned char c) { return Eight + Ones * (0x80 - c); };
    const uint64_t hex = ((from('0') & ~from('9' + 1)) | (from('A') & ~from('F' + 1))) & Highs;
    const uint64_t dash = ~((Eight ^ (Ones * '-')) + Ones * 0x7F) & Highs; // the byte is '-'
    return ((hex & ~Dashes) | (dash & Dashes)) == Highs;
}

// Whether a text is a GUID as TGUID writes it: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
bool IsWrittenGuid(const char* text, int size) {
    if (size != 38 || text[0] != '{' || text[37] != '}') return false;
    // The places 1 to 36 as eight bytes from 1, 9, 17, 25 and 29; the dashes stand at 9, 14,
    // 19 and 24.
    const auto eight = [](const char* at) {
        uint64_t bytes;
        std::memcpy(&bytes, at, sizeof bytes);
        return bytes;
    };
    static const uint64_t DashesFrom9 = eight("\x80\0\0\0\0\x80\0\0"), DashesFrom17 = eight("\0\0\x80\0\0\0\0\x80");
    return HexDigitsAndDashes(eight(text + 1), 0) && HexDigitsAndDashes(eight(text + 9), DashesFrom9) &&
           HexDigitsAndDashes(eight(text + 17), DashesFrom17) && HexDigitsAndDashes(eight(text + 25), 0) &&
           HexDigitsAndDashes(eight(text + 29), 0);
}

// The copies that a statement's translation and preparation make of its text (its translation
// in UTF-16, the UTF-8 SQLite prepares, the translator's pieces), counted to the call on the
// thread while they live, beside its budget (TSqliteMemory, 6.); nothing without the allocator.
class TStatementCopies {
public:
    explicit TStatementCopies(int64_t Chars) {
        if (!FBytes.Add(CopyBytesPerChar * Chars))
            throw ESqlError(QStringLiteral("服务器的内存不足以翻译语句"), SQLITE_NOMEM);
    }

private:
    static constexpr int64_t CopyBytesPerChar = 4;
    TSqliteCallBytes FBytes{true};
};

// The characters of a value that an error message quotes.
constexpr int MessageValueChars = 40;

// SQLite's message of a failed statement, which quotes a token or a name of the statement
// whole ("near "...": syntax error", "no such column: ..."): a long one keeps its start and
// its end.
QString SqliteMessage(const char* text) {
    constexpr qsizetype Head = 64, Tail = 32;
    const QString message = QString::fromUtf8(text);
    if (message.size() <= Head + Tail + 1) return message;
    return CutForMessage(message, Head) + message.right(Tail);
}

// --- Functions that Jet had and SQLite lacks -------------------------------------------------

// A date-time argument: the stored text form, or a day count.
bool ArgToDateTime(sqlite3_value* arg, TDateTime& out) {
    switch (sqlite3_value_type(arg)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        out = TDateTime(sqlite3_value_double(arg));
        return true;
    case SQLITE_TEXT: {
        auto text = reinterpret_cast<const char*>(sqlite3_value_text(arg));
        return TryStrToDateTime(text, sqlite3_value_bytes(arg), out);
    }
    default:
        return false;
    }
}

enum TDatePart : intptr_t { dpYear, dpMonth, dpDay, dpDateValue };
const char* const DatePartNames[] = {"Year", "Month", "Day", "DateValue"};

// Year(x), Month(x), Day(x): the part as an integer; DateValue(x): the day at 00:00:00 in the
// stored text form. NULL gives NULL; a value that is no date is an error, as in Jet.
void DatePartFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto part = TDatePart(reinterpret_cast<intptr_t>(sqlite3_user_data(ctx)));
    TDateTime value;
    if (!ArgToDateTime(argv[0], value)) {
        // The value may be as long as a statement may make it: the message shows its start.
        auto text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        const int size = sqlite3_value_bytes(argv[0]);
        const QString shown = CutForMessage(
            Utf8Text(QByteArrayView(text, std::min(size, 4 * MessageValueChars))), MessageValueChars);
        QByteArray msg =
            QStringLiteral("%1(): not a date: '%2'").arg(QLatin1String(DatePartNames[part]), shown).toUtf8();
        sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
        return;
    }
    // No exception may cross SQLite's frames: a day count far outside the calendar is the
    // statement's error.
    try {
        if (part == dpDateValue) {
            QByteArray text = DateTimeToDbText(DateOf(value)).toUtf8();
            sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            return;
        }
        int y, m, d;
        DecodeDate(value, y, m, d);
        sqlite3_result_int(ctx, part == dpYear ? y : part == dpMonth ? m : d);
    } catch (const Exception& e) {
        const QByteArray msg =
            QStringLiteral("%1(): %2").arg(QLatin1String(DatePartNames[part]), e.Message()).toUtf8();
        sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
    }
}

// last(x): the value of the last row the query reads, in the order of its scan (Jet has no
// ORDER BY for it either).
void LastStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto slot = static_cast<sqlite3_value**>(sqlite3_aggregate_context(ctx, sizeof(sqlite3_value*)));
    if (!slot) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    sqlite3_value_free(*slot);
    *slot = sqlite3_value_dup(argv[0]);
    if (!*slot) sqlite3_result_error_nomem(ctx);
}

void LastFinal(sqlite3_context* ctx) {
    auto slot = static_cast<sqlite3_value**>(sqlite3_aggregate_context(ctx, 0));
    if (slot && *slot) {
        sqlite3_result_value(ctx, *slot);
        sqlite3_value_free(*slot);
        *slot = nullptr;
    } else {
        sqlite3_result_null(ctx);
    }
}

// row_as_read(Count, Sign): Count when it is a whole number of 1 or more; else the statement
// fails with SQLITE_CONSTRAINT_FUNCTION and RowNotAsReadText followed by the sign's text (cut as
// a message quotes a value), which the write that drew the sign alone can show.
void RowAsReadFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && sqlite3_value_int64(argv[0]) >= 1) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    auto text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int size = sqlite3_value_bytes(argv[1]);
    const QString sign = text ? CutForMessage(Utf8Text(QByteArrayView(text, std::min(size, 4 * MessageValueChars))),
                                              MessageValueChars)
                              : QString();
    const QByteArray msg = (QLatin1String(RowNotAsReadText) + sign).toUtf8();
    sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
    sqlite3_result_error_code(ctx, SQLITE_CONSTRAINT_FUNCTION);
}

void NowFunc(sqlite3_context* ctx, int, sqlite3_value**) {
    const QByteArray text = DateTimeToDbText(Now()).toUtf8();
    sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

int RegisterFunctions(sqlite3* db) {
    const int scalar = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    for (intptr_t part = dpYear; part <= dpDateValue; ++part) {
        int rc = sqlite3_create_function_v2(db, DatePartNames[part], 1, scalar, reinterpret_cast<void*>(part),
                                            DatePartFunc, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    // Jet's now(): the local time with its milliseconds, in the stored form.
    int rc = sqlite3_create_function_v2(db, "jet_now", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, NowFunc, nullptr,
                                        nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_create_function_v2(db, "row_as_read", 2, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, RowAsReadFunc,
                                    nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    return sqlite3_create_function_v2(db, "last", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, nullptr,
                                      LastStep, LastFinal, nullptr);
}

bool IsLinkLevel(int code) {
    switch (code & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
        return true;
    default:
        return false;
    }
}

} // namespace

// --- The thread inside ------------------------------------------------------------------------

// Also what SQLite allocates and frees meanwhile on the thread counts to the connection.
class TSqliteDb::TInside {
public:
#ifdef ZEZER_SQLITE_THREAD_CHECK
    explicit TInside(const TSqliteDb* Db);
    ~TInside();
    TInside(const TInside&) = delete;
    TInside& operator=(const TInside&) = delete;

private:
    TSqliteConnectionScope FMemory;
    const TSqliteDb* FDb;
#else
    explicit TInside(const TSqliteDb* Db) : FMemory(Db->FMemory) {}

private:
    TSqliteConnectionScope FMemory;
#endif
};

#ifdef ZEZER_SQLITE_THREAD_CHECK

namespace {

struct TOverlapHandlerSlot {
    std::mutex Lock;
    TSqliteDb::TOverlapHandler Handler;
};

TOverlapHandlerSlot& OverlapHandler() {
    static TOverlapHandlerSlot slot;
    return slot;
}

QString ThreadName(std::thread::id Id) {
    std::ostringstream text;
    text << Id;
    return QString::fromStdString(text.str());
}

} // namespace

TSqliteDb::TOverlapHandler TSqliteDb::SetOverlapHandler(TOverlapHandler Handler) {
    const std::lock_guard lock(OverlapHandler().Lock);
    return std::exchange(OverlapHandler().Handler, std::move(Handler));
}

TSqliteDb::TInside::TInside(const TSqliteDb* Db) : FMemory(Db->FMemory), FDb(Db) {
    const std::thread::id me = std::this_thread::get_id();
    std::thread::id inside; // none: this thread comes in
    if (Db->FInside.compare_exchange_strong(inside, me, std::memory_order_acquire)) {
        Db->FDepth = 1;
        return;
    }
    if (inside == me) {
        ++Db->FDepth;
        return;
    }
    const QString message = QStringLiteral("The database %1 is used by thread %2 while thread %3 is inside it")
                                .arg(Db->FFileName, ThreadName(me), ThreadName(inside));
    TOverlapHandler handler;
    {
        const std::lock_guard lock(OverlapHandler().Lock);
        handler = OverlapHandler().Handler;
    }
    if (handler) handler(message); // a test's handler raises: nothing was entered
    qFatal("%s", qPrintable(message));
}

TSqliteDb::TInside::~TInside() {
    if (--FDb->FDepth == 0) FDb->FInside.store(std::thread::id(), std::memory_order_release);
}

#endif

// --- TSqliteCursor ------------------------------------------------------------------------------

TSqliteCursor::TSqliteCursor(TSqliteDb* db, sqlite3_stmt* stmt, QString sql)
    : FDb(db), FStmt(stmt), FSql(std::move(sql)), FGeneration(db->FGeneration) {
    // The text is kept for the messages of the rows' failures, for as long as the rows are read:
    // of a long statement (a value of megabytes in it), its start.
    constexpr qsizetype KeptChars = 64 * 1024;
    if (FSql.size() > KeptChars) FSql = FSql.left(KeptChars) + QStringLiteral("…");
    TypeColumns();
}

TSqliteCursor::TSqliteCursor(TSqliteCursor&& other) noexcept
    : FDb(other.FDb), FStmt(std::exchange(other.FStmt, nullptr)), FSql(std::move(other.FSql)),
      FGeneration(other.FGeneration), FKinds(std::move(other.FKinds)), FLastTexts(std::move(other.FLastTexts)) {}

TSqliteCursor& TSqliteCursor::operator=(TSqliteCursor&& other) noexcept {
    if (this != &other) {
        if (FStmt) {
            const TSqliteDb::TInside inside(FDb);
            sqlite3_finalize(FStmt);
        }
        FDb = other.FDb;
        FStmt = std::exchange(other.FStmt, nullptr);
        FSql = std::move(other.FSql);
        FGeneration = other.FGeneration;
        FKinds = std::move(other.FKinds);
        FLastTexts = std::move(other.FLastTexts);
    }
    return *this;
}

TSqliteCursor::~TSqliteCursor() {
    if (!FStmt) return; // moved away
    const TSqliteDb::TInside inside(FDb);
    sqlite3_finalize(FStmt);
}

void TSqliteCursor::TypeColumns() {
    const int n = sqlite3_column_count(FStmt);
    FKinds.resize(size_t(n));
    FLastTexts.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        FKinds[size_t(i)] = KindOfDeclType(sqlite3_column_decltype(FStmt, i));
}

bool TSqliteCursor::Next() {
    if (!FStmt) return false;
    const TSqliteDb::TInside inside(FDb);
    FDb->CheckOpen();
    if (FGeneration != FDb->FGeneration)
        throw EDatabaseError(QStringLiteral("账套连接错误"), SQLITE_MISUSE, FSql);
    // A statement that expired is compiled again by its step.
    if (FDb->FObserver) FDb->FObservedSql = FSql;
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    FDb->RaiseError(rc, FSql);
}

int TSqliteCursor::ColumnCount() const {
    return int(FKinds.size());
}

QString TSqliteCursor::ColumnName(int column) const {
    Q_ASSERT(column >= 0 && column < ColumnCount());
    const TSqliteDb::TInside inside(FDb);
    return QString::fromUtf8(sqlite3_column_name(FStmt, column));
}

bool TSqliteCursor::StoredCurrency(double value, Currency& amount) {
    try {
        amount = Currency::FromDouble(value);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool TSqliteCursor::SameTextAsLast(TLastText& last, const char* text, int size) {
    if (text && size == last.Size && std::memcmp(text, last.Text, size_t(size)) == 0) return true;
    last.Size = text && size <= int(sizeof(last.Text)) ? size : -1;
    if (last.Size > 0) std::memcpy(last.Text, text, size_t(size));
    return false;
}

std::optional<TGUID> TSqliteCursor::StoredGuid(int column, const char* text, int size) const {
    TLastText& last = FLastTexts[size_t(column)];
    if (!SameTextAsLast(last, text, size)) last.Guid = TGUID::TryParse(text, size);
    return last.Guid;
}

std::optional<TDateTime> TSqliteCursor::StoredDate(int column, const char* text, int size) const {
    TLastText& last = FLastTexts[size_t(column)];
    if (SameTextAsLast(last, text, size)) return last.Date;
    TDateTime value;
    if (TryStrToDateTime(text, size, value))
        last.Date = value;
    else
        last.Date = std::nullopt;
    return last.Date;
}

Variant TSqliteCursor::Value(int column) const {
    Q_ASSERT(column >= 0 && column < ColumnCount());
    const TSqliteDb::TInside inside(FDb);
    return CellValue(CellOf(FStmt, column), column);
}

Variant TSqliteCursor::CellValue(sqlite3_value* cell, int column) const {
    const int type = sqlite3_value_type(cell);
    switch (type) {
    case SQLITE_NULL:
        return Variant::Null();
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        switch (FKinds[size_t(column)]) {
        case ckBool:
            return Variant(sqlite3_value_double(cell) != 0);
        case ckDate:
            return Variant(TDateTime(sqlite3_value_double(cell)));
        case ckCurrency:
            if (Currency amount; StoredCurrency(sqlite3_value_double(cell), amount)) return Variant(amount);
            break; // out of Currency's range: the number as stored
        default:
            break;
        }
        if (type == SQLITE_INTEGER) return Variant(int64_t(sqlite3_value_int64(cell)));
        return Variant(sqlite3_value_double(cell));
    default: {
        // Text (and blobs, which the program never writes). A stored text that is no GUID
        // or date comes back as text, for the typed readers to report.
        const TCellText text = TextOf(cell);
        switch (FKinds[size_t(column)]) {
        case ckGuid:
            if (const std::optional<TGUID> value = StoredGuid(column, text.Text, text.Size)) return Variant(*value);
            break;
        case ckDate:
            if (const std::optional<TDateTime> value = StoredDate(column, text.Text, text.Size))
                return Variant(*value);
            break;
        default:
            break;
        }
        return Variant(text.String());
    }
    }
}

TSqliteCursor::TStoredCell TSqliteCursor::Stored(int column) const {
    Q_ASSERT(column >= 0 && column < ColumnCount());
    const TSqliteDb::TInside inside(FDb);
    TStoredCell stored;
    StoredCell(CellOf(FStmt, column), column, stored);
    return stored;
}

void TSqliteCursor::StoredRow(TStoredCell* Cells, int Count) const {
    Q_ASSERT(Count >= 0 && Count <= ColumnCount());
    const TSqliteDb::TInside inside(FDb);
    for (int i = 0; i < Count; ++i)
        StoredCell(CellOf(FStmt, i), i, Cells[i]);
}

void TSqliteCursor::StoredCell(sqlite3_value* cell, int column, TStoredCell& Cell) const {
    const auto answer = [&](TStoredCell::TKind kind, std::string_view text, int64_t bytes) {
        Cell.Kind = kind;
        Cell.Text = text;
        Cell.Bytes = bytes;
    };
    switch (sqlite3_value_type(cell)) {
    case SQLITE_TEXT:
        break;
    case SQLITE_BLOB:
        return answer(TStoredCell::Stored, {}, sqlite3_value_bytes(cell));
    default:
        answer(TStoredCell::Read, {}, 0);
        Cell.Value = CellValue(cell, column);
        return;
    }
    const TCellText text = TextOf(cell);
    if (!text.Text) return answer(TStoredCell::Stored, {}, text.Size);
    const std::string_view bytes(text.Text, size_t(text.Size));
    switch (FKinds[size_t(column)]) {
    case ckGuid:
        if (IsWrittenGuid(text.Text, text.Size)) return answer(TStoredCell::WrittenGuid, bytes, text.Size);
        if (const std::optional<TGUID> value = StoredGuid(column, text.Text, text.Size)) {
            answer(TStoredCell::Read, {}, text.Size);
            Cell.Value = Variant(*value);
            return;
        }
        break;
    case ckDate:
        if (const std::optional<TDateTime> value = StoredDate(column, text.Text, text.Size)) {
            answer(TStoredCell::Read, {}, text.Size);
            Cell.Value = Variant(*value);
            return;
        }
        break;
    default:
        break;
    }
    // A text that begins with U+FEFF reads with it: the same characters too.
    if (IsUtf8(bytes)) return answer(TStoredCell::Utf8Text, bytes, text.Size);
    answer(TStoredCell::Stored, {}, text.Size);
}

// The typed getters read the common cells directly; every other cell answers through
// CellValue, so that each answer is the Variant's by construction.

bool TSqliteCursor::IsNull(int column) const {
    Q_ASSERT(column >= 0 && column < ColumnCount());
    const TSqliteDb::TInside inside(FDb);
    return sqlite3_value_type(CellOf(FStmt, column)) == SQLITE_NULL;
}

int TSqliteCursor::ToInt(int column) const {
    Q_ASSERT(column >= 0 && column < ColumnCount());
    const TSqliteDb::TInside inside(FDb);
    const uint8_t kind = FKinds[size_t(column)];
    sqlite3_value* cell = CellOf(FStmt, column);
    switch (sqlite3_value_type(cell)) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER: {
        const int64_t value = sqlite3_value_int64(cell);
        if (kind == ckBool) return value != 0 ? -1 : 0;
        // A whole number in int's range is itself as a date or an amount too.
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()) return int(value);
        break;
    }
    case SQLITE_FLOAT: {
        if (kind == ckCurrency) break; // rounded as an amount first
        const double value = sqlite3_value_double(cell);
        if (kind == ckBool) return value != 0 ? -1 : 0;
        const double whole = std::nearbyint(value);
        if (whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max()) return int(whole);
        break;
    }
    default:
        break;
    }
    return CellValue(cell, column).ToInt();
}

double TSqliteCursor::ToDouble(int column) const {
    Q_ASSERT(column >= 0 && column < ColumnCount());
    const TSqliteDb::TInside inside(FDb);
    sqlite3_value* cell = CellOf(FStmt, column);
    switch (sqlite3_value_type(cell)) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        const double value = sqlite3_value_double(cell);
        switch (FKinds[size_t(column)]) {
        case ckBool:
            return value != 0 ? -1 : 0;
        case ckCurrency:
            if (Currency amount; StoredCurrency(value, amount)) return amount.ToDouble();
            return value;
        default:
            return value;
        }
    }
    default:
        return CellValue(cell, column).ToDouble();
    }
}

Currency TSqliteCursor::ToCurrency(int column) const {
    Q_ASSERT(column >= 0 && column < ColumnCount());
    const TSqliteDb::TInside inside(FDb);
    const uint8_t kind = FKinds[size_t(column)];
    sqlite3_value* cell = CellOf(FStmt, column);
    switch (sqlite3_value_type(cell)) {
    case SQLITE_NULL:
        return Currency();
    case SQLITE_INTEGER:
        if (kind == ckNative) {
            const int64_t value = sqlite3_value_int64(cell);
            if (value <= std::numeric_limits<int64_t>::max() / Currency::Scale &&
                value >= std::numeric_limits<int64_t>::min() / Currency::Scale)
                return Currency::FromInt64(value);
            break;
        }
        [[fallthrough]];
    case SQLITE_FLOAT:
        // An amount, a date or a number: the stored double rounded to 4 decimals.
        if (Currency amount; kind != ckBool && StoredCurrency(sqlite3_value_double(cell), amount)) return amount;
        break;
    default:
        break;
    }
    return CellValue(cell, column).ToCurrency();
}

TDateTime TSqliteCursor::ToDateTime(int column) const {
    Q_ASSERT(column >= 0 && column < ColumnCount());
    const TSqliteDb::TInside inside(FDb);
    const uint8_t kind = FKinds[size_t(column)];
    sqlite3_value* cell = CellOf(FStmt, column);
    switch (sqlite3_value_type(cell)) {
    case SQLITE_NULL:
        return TDateTime();
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        if (kind == ckDate || kind == ckNative) return TDateTime(sqlite3_value_double(cell));
        break;
    default:
        if (kind == ckDate) {
            const TCellText text = TextOf(cell);
            if (const std::optional<TDateTime> value = StoredDate(column, text.Text, text.Size)) return *value;
        }
        break;
    }
    return CellValue(cell, column).ToDateTime();
}

bool TSqliteCursor::ToBool(int column) const {
    Q_ASSERT(column >= 0 && column < ColumnCount());
    const TSqliteDb::TInside inside(FDb);
    sqlite3_value* cell = CellOf(FStmt, column);
    switch (sqlite3_value_type(cell)) {
    case SQLITE_NULL:
        return false;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        if (FKinds[size_t(column)] != ckCurrency) return sqlite3_value_double(cell) != 0;
        break;
    default:
        break;
    }
    return CellValue(cell, column).ToBool();
}

TGUID TSqliteCursor::ToGUID(int column) const {
    Q_ASSERT(column >= 0 && column < ColumnCount());
    const TSqliteDb::TInside inside(FDb);
    sqlite3_value* cell = CellOf(FStmt, column);
    switch (sqlite3_value_type(cell)) {
    case SQLITE_NULL:
        return GUID_NULL;
    case SQLITE_TEXT:
        if (FKinds[size_t(column)] == ckGuid) {
            const TCellText text = TextOf(cell);
            if (const std::optional<TGUID> value = StoredGuid(column, text.Text, text.Size)) return *value;
        }
        break;
    default:
        break;
    }
    return CellValue(cell, column).ToGUID();
}

QString TSqliteCursor::ToString(int column) const {
    Q_ASSERT(column >= 0 && column < ColumnCount());
    const TSqliteDb::TInside inside(FDb);
    const uint8_t kind = FKinds[size_t(column)];
    sqlite3_value* cell = CellOf(FStmt, column);
    switch (sqlite3_value_type(cell)) {
    case SQLITE_NULL:
        return QString();
    case SQLITE_INTEGER:
        if (kind == ckNative) return QString::number(sqlite3_value_int64(cell));
        break;
    case SQLITE_TEXT:
        if (kind == ckNative) return TextOf(cell).String();
        break;
    default:
        break;
    }
    return CellValue(cell, column).ToString();
}

void TSqliteCursor::ReadValues(QList<Variant>& values) const {
    const TSqliteDb::TInside inside(FDb);
    const int count = ColumnCount();
    // A list that a callee kept a copy of is left to it.
    if (values.size() != count || !values.isDetached()) values = QList<Variant>(count);
    Variant* cells = values.data();
    for (int i = 0; i < count; ++i)
        cells[i] = CellValue(CellOf(FStmt, i), i);
}

// --- TSqliteDb -----------------------------------------------------------------------------

TSqliteDb::TSqliteDb(const QString& fileName, TOpenMode mode) : FFileName(fileName) {
    Open(mode);
}

TSqliteDb::~TSqliteDb() {
    Close();
}

bool TSqliteDb::IsMemory() const {
    return FFileName == QLatin1String(MemoryName);
}

void TSqliteDb::Open(TOpenMode mode) {
    const TInside inside(this);
    if (!IsMemory()) {
        const bool exists = QFileInfo::exists(FFileName);
        if (mode == TOpenMode::OpenExisting && !exists)
            throw EDatabaseIOError(QStringLiteral("The database file %1 does not exist").arg(FFileName),
                                   SQLITE_CANTOPEN);
        if (mode == TOpenMode::CreateNew && exists)
            throw EDatabaseError(QStringLiteral("The database file %1 exists already").arg(FFileName),
                                 SQLITE_CANTOPEN);
    }
    // One thread uses the connection at a time, so SQLite's lock around every call of it
    // would only cost time.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (mode == TOpenMode::CreateNew) flags |= SQLITE_OPEN_CREATE;
    ++FGeneration;
    const int rc = sqlite3_open_v2(FFileName.toUtf8().constData(), &FDb, flags, nullptr);
    try {
        if (rc != SQLITE_OK) RaiseError(rc, {});
        sqlite3_extended_result_codes(FDb, 1);
        sqlite3_busy_timeout(FDb, BusyTimeoutMs);
        // Reading the schema is what tells a foreign file from an SQLite database.
        ExecNative("SELECT count(*) FROM sqlite_master", {});
        ExecNative("PRAGMA foreign_keys=OFF; PRAGMA synchronous=FULL", {});
        if (mode == TOpenMode::CreateNew)
            ExecNative("PRAGMA journal_mode=DELETE; PRAGMA encoding='UTF-8'", {});
        if (int frc = RegisterFunctions(FDb); frc != SQLITE_OK) RaiseError(frc, {});
        InstallHooks();
    } catch (...) {
        sqlite3_close_v2(FDb);
        FDb = nullptr;
        throw;
    }
    if (!IsMemory()) {
        try {
            FOpenKey = OpenFileKey(FFileName);
            AcquireFile(FOpenKey, FFileName, false);
        } catch (...) {
            sqlite3_close_v2(FDb);
            FDb = nullptr;
            FOpenKey.clear();
            throw;
        }
    }
}

void TSqliteDb::Close() {
    if (!FDb) return;
    const TInside inside(this);
    const TSqliteCall::TCleanup cleanup;
    RollbackQuietly();
    // Cursors still open keep the connection alive until they are destroyed.
    sqlite3_close_v2(FDb);
    FDb = nullptr;
    if (!FOpenKey.isEmpty()) {
        ReleaseFile(FOpenKey);
        FOpenKey.clear();
    }
}

bool TSqliteDb::IsFileOpen(const QString& fileName) {
    const QString key = OpenFileKey(fileName);
    std::lock_guard lock(OpenFiles().Lock);
    const auto it = OpenFiles().Files.find(key);
    return it != OpenFiles().Files.end() && it->second.Count > 0;
}

void TSqliteDb::Reopen() {
    Q_ASSERT(!IsMemory());
    Close();
    Open(TOpenMode::OpenExisting);
}

bool TSqliteDb::InTransaction() const {
    const TInside inside(this);
    return FDb && !sqlite3_get_autocommit(FDb);
}

bool TSqliteDb::IsFileMoved() const {
    if (!FDb || IsMemory()) return false;
    const TInside inside(this);
    int moved = 0;
    if (sqlite3_file_control(FDb, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return false;
    return moved != 0;
}

namespace {

using TAccess = ISqliteGuard::TAccess;

// The guard's question of an authorizer call; Object, Column and Schema as ISqliteGuard names
// them. Every code SQLite documents has its access; a code it adds later is Other.
TAccess AccessOf(int action, const char*& a, const char*& b, const char*& schema) {
    static const char Temp[] = "temp";
    const auto temp = [&](TAccess access) {
        schema = Temp;
        return access;
    };
    switch (action) {
    case SQLITE_SELECT:
        return TAccess::Select;
    case SQLITE_RECURSIVE:
        return TAccess::Recursive;
    case SQLITE_READ:
        return TAccess::Read;
    case SQLITE_INSERT:
        return TAccess::Insert;
    case SQLITE_UPDATE:
        return TAccess::Update;
    case SQLITE_DELETE:
        return TAccess::Delete;
    case SQLITE_FUNCTION:
        a = b; // the function's name comes second
        b = nullptr;
        return TAccess::Function;
    case SQLITE_ATTACH:
        return TAccess::Attach;
    case SQLITE_DETACH:
        return TAccess::Detach;
    case SQLITE_PRAGMA:
        return TAccess::Pragma;
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return TAccess::Transaction;
    case SQLITE_CREATE_TABLE:
        return TAccess::CreateTable;
    case SQLITE_CREATE_TEMP_TABLE:
        return temp(TAccess::CreateTable);
    case SQLITE_DROP_TABLE:
        return TAccess::DropTable;
    case SQLITE_DROP_TEMP_TABLE:
        return temp(TAccess::DropTable);
    case SQLITE_ALTER_TABLE:
        schema = a; // the schema comes first, the table second
        a = b;
        b = nullptr;
        return TAccess::AlterTable;
    case SQLITE_CREATE_INDEX:
        return TAccess::CreateIndex;
    case SQLITE_CREATE_TEMP_INDEX:
        return temp(TAccess::CreateIndex);
    case SQLITE_DROP_INDEX:
        return TAccess::DropIndex;
    case SQLITE_DROP_TEMP_INDEX:
        return temp(TAccess::DropIndex);
    case SQLITE_CREATE_VIEW:
        return TAccess::CreateView;
    case SQLITE_CREATE_TEMP_VIEW:
        return temp(TAccess::CreateView);
    case SQLITE_DROP_VIEW:
        return TAccess::DropView;
    case SQLITE_DROP_TEMP_VIEW:
        return temp(TAccess::DropView);
    case SQLITE_CREATE_TRIGGER:
        return TAccess::CreateTrigger;
    case SQLITE_CREATE_TEMP_TRIGGER:
        return temp(TAccess::CreateTrigger);
    case SQLITE_DROP_TRIGGER:
        return TAccess::DropTrigger;
    case SQLITE_DROP_TEMP_TRIGGER:
        return temp(TAccess::DropTrigger);
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
        return TAccess::VirtualTable;
    case SQLITE_REINDEX:
        return TAccess::Reindex;
    case SQLITE_ANALYZE:
        return TAccess::Analyze;
    default:
        return TAccess::Other;
    }
}

// Virtual-machine steps between two questions of MustStop.
constexpr int ProgressSteps = 1000;

// Qt's hash of a text (a QHash or QSet of names, as the translator's checks of a guarded
// statement hold) runs 256-bit vector code that leaves the upper halves of the vector registers
// in use. Until they are cleared, the SSE code that follows on the thread (SQLite's, the
// cursor's) runs slower on processors with 512-bit vectors: a hosted read of 100,000 rows took
// 78 ms so, 60 ms with them cleared. A statement clears them before it steps.
#if defined(__x86_64__)
__attribute__((target("avx"))) void ClearUpperHalves() {
    asm volatile("vzeroupper");
}

void ClearVectorUpperHalves() {
    static const bool avx = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
    if (avx) ClearUpperHalves();
}
#else
void ClearVectorUpperHalves() {}
#endif

} // namespace

int TSqliteDb::ProgressCheck(void* self) {
    auto* db = static_cast<TSqliteDb*>(self);
    if (db->MustStop()) return 1;
    if (db->FLogLimit > 0 && !db->FOwnStatement && db->InTransaction() &&
        db->TransactionLogBytes(false) > db->FLogLimit) {
        db->FLogStopped = true;
        return 1;
    }
    return 0;
}

int64_t TSqliteDb::TransactionLogBytes(bool Committing) const {
    int written = 0, cached = 0, highest = 0;
    sqlite3_db_status(FDb, SQLITE_DBSTATUS_CACHE_WRITE, &written, &highest, 0);
    if (Committing) sqlite3_db_status(FDb, SQLITE_DBSTATUS_CACHE_USED, &cached, &highest, 0);
    const int64_t counted = (written - FWrittenAtBegin) * FFrameBytes;
    if (counted + cached <= FLogLimit) return counted + cached;
    // The pages written count a page again each time the cache spills it, while the log keeps
    // one frame of a page for the transaction: past the bound, the log file tells. Its growth
    // since the transaction began; or, when the transaction started the log again from its
    // head (over frames already copied into the book), the whole file, which may count some of
    // those old frames too.
    // A log file that cannot be read tells nothing: the count stands.
    const int64_t now = WalFileBytes();
    const QByteArray salt = WalSalt();
    if (now < 0 || salt.isEmpty() || FWalSaltAtBegin.isEmpty() || FWalAtBegin < 0) return counted + cached;
    const int64_t logged = salt == FWalSaltAtBegin ? std::max<int64_t>(0, now - FWalAtBegin) : now;
    return std::min(counted, logged) + cached;
}

QByteArray TSqliteDb::WalSalt() const {
    if (FWalName.isEmpty()) return {};
    const int fd = ::open(FWalName.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char header[32];
    const ssize_t n = ::pread(fd, header, sizeof header, 0);
    ::close(fd);
    return n == ssize_t(sizeof header) ? QByteArray(header + 16, 8) : QByteArray();
}

int64_t TSqliteDb::WalFileBytes() const {
    struct stat st{};
    return !FWalName.isEmpty() && ::stat(FWalName.constData(), &st) == 0 ? int64_t(st.st_size) : -1;
}

void TSqliteDb::LimitTransactionLog(int64_t Bytes) {
    const TInside inside(this);
    CheckOpen();
    FLogLimit = Bytes;
    // A frame of the log is a page and its 24-byte head.
    FFrameBytes = OneValue(QStringLiteral("PRAGMA page_size")).ToInt64() + 24;
    FWalName = QFile::encodeName(FFileName + QStringLiteral("-wal"));
}

void TSqliteDb::CountLogFrames(std::atomic<int>* Frames) {
    const TInside inside(this);
    CheckOpen();
    if (!Frames) {
        sqlite3_wal_autocheckpoint(FDb, 1000);
        return;
    }
    sqlite3_wal_hook(
        FDb,
        [](void* frames, sqlite3*, const char*, int count) {
            static_cast<std::atomic<int>*>(frames)->store(count);
            return SQLITE_OK;
        },
        Frames);
}

QString TSqliteDb::TransactionLogText(int64_t Bytes) {
    return QStringLiteral("本次写入的修改超过服务器一次写入允许的%1 MB，已在提交前被服务器中止，本次的修改都已撤销，"
                          "请分几次写入")
        .arg(Bytes >> 20);
}

void TSqliteDb::RaiseLogLimit(const QString& jetSql) const {
    throw ESqlError(TransactionLogText(FLogLimit), SQLITE_TOOBIG, jetSql);
}

bool TSqliteDb::MustStop() const {
    return !FOwnStatement && FGuard && FGuard->MustStop();
}

void TSqliteDb::RaiseInterrupted(const QString& jetSql) const {
    throw ESqlError(QStringLiteral("SQLite error %1: %2")
                        .arg(SQLITE_INTERRUPT)
                        .arg(QString::fromUtf8(sqlite3_errstr(SQLITE_INTERRUPT))),
                    SQLITE_INTERRUPT, jetSql);
}

QString TSqliteDb::Translate(const QString& jetSql) {
    TJetTranslator::TWatch watch;
    const bool guarded = FGuard && !FOwnStatement;
    const bool watched = guarded || (FObserver && !FOwnStatement);
    if (guarded)
        watch.Check = [&] {
            if (MustStop()) RaiseInterrupted(jetSql);
        };
    if (watched) watch.Views = &ViewSizes();
    QString sqlite = TJetTranslator::Translate(jetSql, watched ? &watch : nullptr);
    if (!watched || (!watch.With && (watch.Expanded <= GuardedStatementTokens || !ExpandedSizeChecked.load())))
        return sqlite;
    const QString why = watch.With ? QStringLiteral("语句含 WITH（公用表表达式），服务器不执行")
                                   : QStringLiteral("The statement counts %1 tokens with what SQLite expands from it "
                                                    "(views, sub-selects, joins), more than the %2 a guarded "
                                                    "statement may hold")
                                         .arg(watch.Expanded)
                                         .arg(GuardedStatementTokens);
    if (FObserver) FObserver->RefusedText(jetSql, why);
    if (!guarded) return sqlite;
    throw ESqlError(why, watch.With ? SQLITE_AUTH : TooManyTokensCode, jetSql);
}

const TJetTranslator::TViewSizes& TSqliteDb::ViewSizes() {
    if (FViewsChecked) return FViewSizes;
    FOwnStatement = true;
    const auto rows = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* prepared = nullptr;
        int rc = sqlite3_prepare_v2(FDb, sql, -1, &prepared, nullptr);
        const TStmtPtr stmt(prepared);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW)
                row(stmt.get());
        if (rc != SQLITE_DONE) RaiseError(rc, QString::fromLatin1(sql));
    };
    try {
        int64_t version = -1;
        rows("PRAGMA main.schema_version", [&](sqlite3_stmt* st) { version = sqlite3_column_int64(st, 0); });
        if (version != FViewSchema) {
            QList<std::pair<QString, QString>> views;
            rows("SELECT name, sql FROM main.sqlite_master WHERE type = 'view'", [&](sqlite3_stmt* st) {
                views.append({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                              QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)))});
            });
            FViewSizes = TJetTranslator::ViewSizes(views);
            FViewSchema = version;
        }
    } catch (...) {
        FOwnStatement = false;
        throw;
    }
    FOwnStatement = false;
    FViewsChecked = true;
    return FViewSizes;
}

// SQLite's authorizer must not run statements: a write of a watched table is only marked
// here, and its check reads once the statement is prepared, before it runs (BeginWritten).
int TSqliteDb::Authorize(void* self, int action, const char* a, const char* b, const char* schema, const char*) {
    auto* db = static_cast<TSqliteDb*>(self);
    const TAccess access = AccessOf(action, a, b, schema);
    if (!db->FWatched.empty()) db->MarkWritten(access, a);
    if (db->FOwnStatement) return SQLITE_OK;
    if (db->FObserver) db->FObserver->Access(db->FObservedSql, access, a, b, schema);
    if (!db->FGuard) return SQLITE_OK;
    switch (db->FGuard->Authorize(access, a, b, schema)) {
    case ISqliteGuard::TVerdict::Allow:
        return SQLITE_OK;
    case ISqliteGuard::TVerdict::AsNull:
        return access == TAccess::Read ? SQLITE_IGNORE : SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

void TSqliteDb::SetGuard(ISqliteGuard* Guard) {
    const TInside inside(this);
    CheckOpen();
    FGuard = Guard;
    FViewsChecked = false;
    InstallHooks();
}

ISqliteObserver* TSqliteDb::SetObserver(ISqliteObserver* Observer) {
    const TInside inside(this);
    ISqliteObserver* before = std::exchange(FObserver, Observer);
    FViewsChecked = false;
    if (FDb && (Observer != nullptr) != (before != nullptr)) InstallHooks();
    return before;
}

void TSqliteDb::MarkWritten(TAccess Access, const char* Table) {
    switch (Access) {
    case TAccess::Insert:
    case TAccess::Update:
    case TAccess::Delete:
    case TAccess::DropTable:
    case TAccess::AlterTable:
        break;
    default:
        return;
    }
    if (!Table) return;
    for (TWatchedTable& watched : FWatched) {
        if (sqlite3_stricmp(watched.Name, Table) != 0) continue;
        watched.Written = true;
        // Set while SQLite compiles the write, which then deletes no table whole unseen.
        if (!FRowHook) {
            sqlite3_preupdate_hook(
                FDb,
                [](void* self, sqlite3*, int op, const char* schema, const char* table, sqlite3_int64 oldRowId,
                   sqlite3_int64 newRowId) {
                    static_cast<TSqliteDb*>(self)->RowChanging(op, schema, table, oldRowId, newRowId);
                },
                this);
            FRowHook = true;
        }
    }
}

void TSqliteDb::RowChanging(int Op, const char* Schema, const char* Table, int64_t OldRowId, int64_t NewRowId) {
    if (FRowFailure || !Schema || !Table || sqlite3_stricmp(Schema, "main") != 0) return;
    TRowChange change;
    change.FDb = FDb;
    change.Kind = Op == SQLITE_INSERT ? TRowChange::TKind::Insert
                  : Op == SQLITE_DELETE ? TRowChange::TKind::Delete
                                        : TRowChange::TKind::Update;
    change.OldRowId = OldRowId;
    change.NewRowId = NewRowId;
    for (const TWatchedTable& watched : FWatched) {
        if (!watched.Begun || sqlite3_stricmp(watched.Name, Table) != 0) continue;
        // Nothing may leave SQLite's callback: the failure fails the statement once it ran.
        try {
            watched.Check->RowChanging(change, watched.Table);
        } catch (...) {
            FRowFailure = std::current_exception();
            return;
        }
    }
}

void ITransactionCheck::RowChanging(const TRowChange&, int) {}

int TRowChange::ColumnCount() const {
    return sqlite3_preupdate_count(FDb);
}

TTypedValue TRowChange::Old(int Column) const {
    sqlite3_value* value = nullptr;
    if (const int rc = sqlite3_preupdate_old(FDb, Column, &value); rc != SQLITE_OK || !value) {
        if (rc == SQLITE_NOMEM) throw std::bad_alloc();
        throw ESqlError(QStringLiteral("The value before of column %1 could not be read").arg(Column), rc);
    }
    // As "typeof(x), x||''" reads it (ReadTypedRows of the checks).
    const auto text = [&](sqlite3_value* cell) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(cell));
        if (!bytes) throw std::bad_alloc();
        return Utf8Text(QByteArrayView(bytes, sqlite3_value_bytes(cell)));
    };
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return {TStorage::Integer, QString::number(sqlite3_value_int64(value))};
    case SQLITE_FLOAT: {
        // Written as SQLite writes a number, on a copy: the hook's value stays as it is.
        const std::unique_ptr<sqlite3_value, decltype(&sqlite3_value_free)> copy(sqlite3_value_dup(value),
                                                                                 &sqlite3_value_free);
        if (!copy) throw std::bad_alloc();
        return {TStorage::Real, text(copy.get())};
    }
    case SQLITE_TEXT:
        return {TStorage::Text, text(value)};
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_value_blob(value));
        const int size = sqlite3_value_bytes(value);
        if (!bytes && size > 0) throw std::bad_alloc();
        return {TStorage::Blob, Utf8Text(QByteArrayView(bytes, size))};
    }
    default:
        return {};
    }
}

void TSqliteDb::BeginWritten() {
    for (TWatchedTable& watched : FWatched)
        if (watched.Written && !watched.Begun) {
            watched.Check->Begun(*this, watched.Table);
            watched.Begun = true;
        }
}

// The watched tables of one operation (a statement or a batch, with its transaction) from the
// guard and the check, while it lives; an operation run from inside another one's (a check's
// own reads) keeps the outer one's.
class TSqliteDb::TWatchScope {
public:
    TWatchScope(TSqliteDb& Db, ITransactionCheck* Check) : FDb(Db) {
        if (Db.FWatching) return;
        FOuter = true;
        Db.FWatching = true;
        Q_ASSERT(Db.FWatched.empty());
        ITransactionCheck* const guard = Db.FGuard;
        for (ITransactionCheck* check : {guard, Check}) {
            if (!check) continue;
            const std::span<const char* const> tables = check->WatchedTables();
            for (size_t i = 0; i < tables.size(); ++i)
                Db.FWatched.push_back({check, int(i), tables[i]});
        }
    }
    ~TWatchScope() {
        if (!FOuter) return;
        FDb.FWatched.clear();
        FDb.FWatching = false;
        FDb.FRowFailure = nullptr;
        if (FDb.FRowHook && FDb.FDb) sqlite3_preupdate_hook(FDb.FDb, nullptr, nullptr);
        FDb.FRowHook = false;
    }
    TWatchScope(const TWatchScope&) = delete;
    TWatchScope& operator=(const TWatchScope&) = delete;

private:
    TSqliteDb& FDb;
    bool FOuter = false;
};

void TSqliteDb::InstallHooks() {
    sqlite3_set_authorizer(FDb, &TSqliteDb::Authorize, this);
    if (FGuard)
        sqlite3_progress_handler(FDb, ProgressSteps, &TSqliteDb::ProgressCheck, this);
    else
        sqlite3_progress_handler(FDb, 0, nullptr, nullptr);
}

bool TSqliteDb::IsInterrupted(int Code) {
    return (Code & 0xff) == SQLITE_INTERRUPT;
}

TSqliteDb::TFailureKind TSqliteDb::FailureKindOf(int Code) {
    switch (Code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return TFailureKind::Locked;
    case SQLITE_CONSTRAINT: return TFailureKind::Constraint;
    case SQLITE_READONLY: return TFailureKind::ReadOnly;
    case SQLITE_FULL: return TFailureKind::DiskFull;
    case SQLITE_IOERR: return TFailureKind::IOError;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return TFailureKind::Corrupt;
    case SQLITE_CANTOPEN: return TFailureKind::CantOpen;
    case SQLITE_PERM:
    case SQLITE_AUTH: return TFailureKind::NoPermission;
    case SQLITE_INTERRUPT: return TFailureKind::Interrupted;
    default: return TFailureKind::Other;
    }
}

void TSqliteDb::LimitLength(int Bytes, int PatternBytes) {
    const TInside inside(this);
    CheckOpen();
    sqlite3_limit(FDb, SQLITE_LIMIT_LENGTH, Bytes);
    sqlite3_limit(FDb, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, PatternBytes);
}

bool TSqliteDb::IsTooBig(int Code) {
    return (Code & 0xff) == SQLITE_TOOBIG;
}

bool TSqliteDb::IsRowNotAsRead(int Code, const QString& Message, const QString& Sign) {
    return Code == SQLITE_CONSTRAINT_FUNCTION && !Sign.isEmpty() &&
           Message.contains(QLatin1String(RowNotAsReadText) + Sign);
}

bool TSqliteDb::IsOutOfMemory(int Code) {
    return (Code & 0xff) == SQLITE_NOMEM || Code == SQLITE_IOERR_NOMEM;
}

void TSqliteDb::ReleaseMemory() {
    const TInside inside(this);
    if (FDb) sqlite3_db_release_memory(FDb);
}

void TSqliteDb::CheckExpandedSize(bool On) {
    ExpandedSizeChecked.store(On);
}

void TSqliteDb::CheckOpen() const {
    if (!FDb) throw EDatabaseError(QStringLiteral("账套连接错误"), SQLITE_MISUSE);
}

// A write into a file that was deleted or replaced under the open book would be lost without
// an error: such a file is a lost link. Reads still see the data as it was and skip the test.
void TSqliteDb::CheckWritable() const {
    CheckOpen();
    if (IsFileMoved())
        throw EDatabaseIOError(
            QStringLiteral("The account book file %1 was moved or deleted while open").arg(FFileName),
            SQLITE_IOERR);
}

void TSqliteDb::RaiseError(int code, const QString& jetSql) const {
    // Stopped at the bound of the transaction's log, wherever in the transaction it was.
    if (IsInterrupted(code) && FLogStopped) RaiseLogLimit(jetSql);
    QString message = QStringLiteral("SQLite error %1: %2")
                          .arg(code)
                          .arg(SqliteMessage(FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(code)));
    if (IsLinkLevel(code))
        throw EDatabaseIOError(QStringLiteral("%1 (file %2)").arg(message, FFileName), code, jetSql);
    throw ESqlError(message, code, jetSql);
}

void TSqliteDb::ExecNative(const char* sql, const QString& context) {
    FOwnStatement = true;
    const int rc = sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr);
    FOwnStatement = false;
    if (rc != SQLITE_OK) RaiseError(rc, context);
}

void TSqliteDb::RollbackQuietly() {
    if (!InTransaction()) return;
    // Also after the call ran out of its memory: the undoing takes little.
    const TSqliteCall::TCleanup cleanup;
    FOwnStatement = true;
    sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    FOwnStatement = false;
}

sqlite3_stmt* TSqliteDb::Prepare(const QString& sqliteText, const QString& jetSql) {
    // SQLite's prepare asks nobody (no progress handler, no interrupt between tokens without
    // blanks): the guard is asked before it, and Translate lets through only as many tokens as
    // it prepares in a bounded time.
    if (MustStop()) RaiseInterrupted(jetSql);
    const QByteArray utf8 = sqliteText.toUtf8();
    sqlite3_stmt* prepared = nullptr;
    const char* tail = nullptr;
    if (FObserver) FObservedSql = jetSql;
    const int rc = sqlite3_prepare_v2(FDb, utf8.constData(), int(utf8.size()), &prepared, &tail);
    if (rc != SQLITE_OK) RaiseError(rc, jetSql);
    TStmtPtr stmt(prepared);
    if (!stmt) throw ESqlError(QStringLiteral("The command holds no statement"), SQLITE_MISUSE, jetSql);
    // Jet refuses a second statement in one command; SQLite would skip it silently.
    for (const char* p = tail; p < utf8.constData() + utf8.size(); ++p)
        if (*p != ';' && !std::strchr(" \t\r\n\f\v", *p))
            throw ESqlError(QStringLiteral("The command holds more than one statement"), SQLITE_MISUSE,
                            jetSql);
    if ((FGuard || FObserver) && !sqlite3_stmt_readonly(stmt.get())) {
        // The rows of a write are read before the authorizer's answers apply to them, and a
        // conflict clause deletes rows unasked: neither runs under a guard.
        TJetTranslator::TWatch watch;
        watch.Check = [&] {
            if (MustStop()) RaiseInterrupted(jetSql);
        };
        const char* refused = sqlite3_column_count(stmt.get()) > 0                ? "answers rows"
                              : TJetTranslator::HasConflictClause(jetSql, &watch) ? "has a conflict clause"
                                                                                  : nullptr;
        if (refused && FObserver) FObserver->RefusedWrite(jetSql, refused);
        if (!FGuard) return stmt.release();
        if (refused)
            throw ESqlError(QStringLiteral("A statement that writes and %1 is not authorized")
                                .arg(QLatin1String(refused)),
                            SQLITE_AUTH, jetSql);
    }
    ClearVectorUpperHalves();
    return stmt.release();
}

void TSqliteDb::RunStatement(const QString& sqliteText, const QString& jetSql) {
    TStmtPtr stmt(Prepare(sqliteText, jetSql));
    StepToEnd(stmt.get(), jetSql);
}

void TSqliteDb::StepToEnd(sqlite3_stmt* stmt, const QString& jetSql) {
    const auto run = [&] {
        BeginWritten();
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (FRowFailure) std::rethrow_exception(std::exchange(FRowFailure, nullptr));
        if (rc != SQLITE_DONE) RaiseError(rc, jetSql);
        // SQLite prepares a statement again when the schema changed after it was prepared: a
        // watched table that only the new form writes was written unchecked.
        for (const TWatchedTable& watched : FWatched)
            if (watched.Written && !watched.Begun)
                throw ESqlError(QStringLiteral("The statement wrote %1 only after the book's schema changed under it")
                                    .arg(QLatin1String(watched.Name)),
                                SQLITE_SCHEMA, jetSql);
    };
    const bool writes = !sqlite3_stmt_readonly(stmt);
    if (FGuard && writes) FGuard->BeforeWrite();
    if (FGuard && !InTransaction() && writes)
        RunInTransaction(jetSql, run);
    else
        run();
}

void TSqliteDb::RunInTransaction(const QString& jetSql, const std::function<void()>& body) {
    ExecNative("BEGIN IMMEDIATE", jetSql);
    if (FLogLimit > 0) {
        int written = 0, highest = 0;
        sqlite3_db_status(FDb, SQLITE_DBSTATUS_CACHE_WRITE, &written, &highest, 0);
        FWrittenAtBegin = written;
        FWalAtBegin = WalFileBytes();
        FWalSaltAtBegin = WalSalt();
        FLogStopped = false;
    }
    try {
        body();
        // Before the checks: a transaction beyond the bound is stopped as itself.
        if (FLogLimit > 0 && FGuard && TransactionLogBytes(true) > FLogLimit) RaiseLogLimit(jetSql);
        for (TWatchedTable& watched : FWatched)
            if (watched.Begun) watched.Check->BeforeCommit(*this, watched.Table);
        if (FGuard) FGuard->Committing();
        // A commit whose allocation a budget refused might stop between writing its pages
        // and making them the book's: it is bounded by the ceiling alone.
        const TSqliteCall::TCleanup committing;
        ExecNative("COMMIT", jetSql);
    } catch (...) {
        RollbackQuietly();
        throw;
    }
}

int64_t TSqliteDb::ExecuteEffect(const QString& jetSql, ITransactionCheck* Check) {
    const TInside inside(this);
    CheckWritable();
    const TStatementCopies copies(jetSql.size());
    const QString sqlite = Translate(jetSql);
    const TWatchScope watching(*this, Check);
    const int64_t before = sqlite3_total_changes64(FDb);
    // A check reads the table before the statement and again before the commit; a guarded
    // write has a transaction of its own (StepToEnd).
    if (Check && !FGuard)
        RunInTransaction(jetSql, [&] { RunStatement(sqlite, jetSql); });
    else
        RunStatement(sqlite, jetSql);
    return sqlite3_total_changes64(FDb) - before;
}

TSqliteCursor TSqliteDb::Query(const QString& jetSql) {
    const TInside inside(this);
    CheckOpen();
    const TStatementCopies copies(jetSql.size());
    const QString sqlite = Translate(jetSql);
    const TWatchScope watching(*this, nullptr);
    sqlite3_stmt* st = Prepare(sqlite, jetSql);
    // A guarded write answers no rows (Prepare refused any): it runs now, checked in its own
    // transaction, and its cursor is empty.
    if (FGuard && !sqlite3_stmt_readonly(st)) {
        TStmtPtr write(st);
        CheckWritable();
        StepToEnd(write.get(), jetSql);
        return TSqliteCursor(this, nullptr, jetSql);
    }
    return TSqliteCursor(this, st, jetSql);
}

Variant TSqliteDb::OneValue(const QString& jetSql) {
    const TInside inside(this);
    TSqliteCursor cursor = Query(jetSql);
    return cursor.Next() ? cursor.Value(0) : Variant::Null();
}

bool TSqliteDb::FirstRow(const QString& jetSql, QList<Variant>& values) {
    const TInside inside(this);
    values.clear();
    TSqliteCursor cursor = Query(jetSql);
    if (!cursor.Next()) return false;
    cursor.ReadValues(values);
    return true;
}

int TSqliteDb::ExecuteBatch(const QString& batch) {
    return ExecuteStatements(TJetTranslator::SplitBatch(batch));
}

int TSqliteDb::ExecuteStatements(const QStringList& jetStatements, ITransactionCheck* Check) {
    const TInside inside(this);
    CheckWritable();
    if (jetStatements.isEmpty()) return 0;
    int64_t chars = 0;
    for (const QString& jet : jetStatements)
        chars += jet.size();
    const TStatementCopies copies(chars);
    // Every statement is translated before the transaction starts: a form the layer cannot
    // translate leaves the book untouched.
    QStringList translated;
    translated.reserve(jetStatements.size());
    for (const QString& jet : jetStatements)
        translated << Translate(jet);
    const TWatchScope watching(*this, Check);
    if (!FGuard) {
        RunInTransaction(jetStatements.first(), [&] {
            for (qsizetype i = 0; i < translated.size(); ++i)
                RunStatement(translated[i], jetStatements[i]);
        });
        return int(jetStatements.size());
    }
    // A session's statements make no table that a later one uses, and their preparation, which
    // nothing can stop, is done before their turn among the writers.
    std::vector<TStmtPtr> prepared;
    prepared.reserve(size_t(translated.size()));
    for (qsizetype i = 0; i < translated.size(); ++i)
        prepared.emplace_back(Prepare(translated[i], jetStatements[i]));
    FGuard->BeforeWrite();
    RunInTransaction(jetStatements.first(), [&] {
        for (qsizetype i = 0; i < translated.size(); ++i)
            StepToEnd(prepared[size_t(i)].get(), jetStatements[i]);
    });
    return int(jetStatements.size());
}

void TSqliteDb::ExecuteSqliteScript(const QString& sqliteText) {
    const TInside inside(this);
    CheckWritable();
    ExecNative(sqliteText.toUtf8().constData(), sqliteText);
}

void TSqliteDb::BackupTo(const QString& fileName) {
    const TInside inside(this);
    CheckOpen();
    const QString part = fileName + QStringLiteral(".part");
    std::error_code ignored;
    std::filesystem::remove(part.toStdString(), ignored);
    auto fail = [&](const QString& cause, int code) {
        std::filesystem::remove(part.toStdString(), ignored);
        throw EDatabaseError(QStringLiteral("Backup of %1 to %2 failed: %3").arg(FFileName, fileName, cause),
                             code);
    };
    sqlite3* target = nullptr;
    int rc = sqlite3_open_v2(part.toUtf8().constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    if (rc != SQLITE_OK) {
        QString cause = QString::fromUtf8(target ? sqlite3_errmsg(target) : sqlite3_errstr(rc));
        sqlite3_close(target);
        fail(cause, rc);
    }
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", FDb, "main");
    if (!backup) {
        QString cause = QString::fromUtf8(sqlite3_errmsg(target));
        rc = sqlite3_errcode(target);
        sqlite3_close(target);
        fail(cause, rc);
    }
    int waited = 0;
    do {
        rc = sqlite3_backup_step(backup, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            sqlite3_sleep(20);
            waited += 20;
        }
    } while ((rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited < BusyTimeoutMs);
    sqlite3_backup_finish(backup);
    QString cause = QString::fromUtf8(sqlite3_errstr(rc));
    const int closed = sqlite3_close(target);
    if (rc != SQLITE_DONE) fail(cause, rc);
    if (closed != SQLITE_OK) fail(QString::fromUtf8(sqlite3_errstr(closed)), closed);
    std::error_code error;
    std::filesystem::rename(part.toStdString(), fileName.toStdString(), error);
    if (error) fail(QString::fromStdString(error.message()), SQLITE_CANTOPEN);
}

void TSqliteDb::VacuumInto(const QString& fileName) {
    const TInside inside(this);
    CheckOpen();
    if (QFileInfo::exists(fileName))
        throw EDatabaseError(
            QStringLiteral("Compacting %1 into %2 failed: the file exists already").arg(FFileName, fileName),
            SQLITE_CANTOPEN);
    TStmtPtr stmt(Prepare(QStringLiteral("VACUUM INTO ?1"), {}));
    const QByteArray target = fileName.toUtf8();
    sqlite3_bind_text(stmt.get(), 1, target.constData(), int(target.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE) return;
    const QString cause = QString::fromUtf8(sqlite3_errmsg(FDb));
    stmt.reset();
    std::error_code ignored;
    std::filesystem::remove(fileName.toStdString(), ignored);
    throw EDatabaseError(QStringLiteral("Compacting %1 into %2 failed: %3").arg(FFileName, fileName, cause),
                         rc);
}

// --- Locks of the file --------------------------------------------------------------------

TExclusiveFileHold::TExclusiveFileHold(const QString& fileName) : FKey(OpenFileKey(fileName)) {
    AcquireFile(FKey, fileName, true);
}

TExclusiveFileHold::~TExclusiveFileHold() {
    ReleaseFile(FKey);
}

TServedFileHold::TServedFileHold(const QString& fileName) : FKey(OpenFileKey(fileName)) {
    std::lock_guard lock(OpenFiles().Lock);
    TOpenFile& file = OpenFiles().Files[FKey];
    if (file.Served)
        throw EFileInUse(QStringLiteral("The database file %1 is served already by this program").arg(fileName), true);
    // As AcquireFile: a descriptor of a file the name no longer leads to goes only while no
    // connection of this process has it open.
    if (file.Lock && !file.Lock->IsFileOf(fileName)) {
        if (file.Count > 0)
            throw EDatabaseIOError(
                QStringLiteral("The database file %1 was replaced while this program has it open").arg(fileName),
                SQLITE_CANTOPEN);
        file.Lock.reset();
    }
    if (!file.Lock) file.Lock = std::make_unique<TFileLockHandle>(fileName);
    if (!file.Lock->TryLock(true, TFileLockByte::Served)) {
        if (errno == EBADF)
            throw EDatabaseIOError(QStringLiteral("The database file %1 cannot be written").arg(fileName),
                                   SQLITE_READONLY);
        // Another descriptor holds it: another server, or this one through a hard link.
        throw EFileInUse(QStringLiteral("The database file %1 is served already by another server, under this name "
                                        "or another (a link to the same file)")
                             .arg(fileName),
                         false);
    }
    file.Served = true;
}

TServedFileHold::~TServedFileHold() {
    std::lock_guard lock(OpenFiles().Lock);
    TOpenFile& file = OpenFiles().Files[FKey];
    if (file.Lock) file.Lock->Unlock(TFileLockByte::Served);
    file.Served = false;
}

TFileLockHandle::TFileLockHandle(const QString& fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    FFd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    // A book the user may only read can still be shared.
    if (FFd < 0 && (errno == EACCES || errno == EROFS)) FFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (FFd < 0)
        throw EDatabaseIOError(QStringLiteral("The database file %1 cannot be opened: %2")
                                   .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))),
                               SQLITE_CANTOPEN);
}

TFileLockHandle::~TFileLockHandle() {
    if (FFd >= 0) ::close(FFd);
}

bool TFileLockHandle::TryLock(bool exclusive, TFileLockByte byte) {
    struct flock range = {};
    range.l_type = exclusive ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = LockByteOf(byte);
    range.l_len = 1;
    // Refused (EAGAIN, EACCES) when another descriptor holds a conflicting lock; a descriptor
    // open for reading only cannot take the exclusive lock (EBADF).
    return ::fcntl(FFd, F_OFD_SETLK, &range) == 0;
}

void TFileLockHandle::Unlock(TFileLockByte byte) {
    struct flock range = {};
    range.l_type = F_UNLCK;
    range.l_whence = SEEK_SET;
    range.l_start = LockByteOf(byte);
    range.l_len = 1;
    ::fcntl(FFd, F_OFD_SETLK, &range);
}

bool TFileLockHandle::IsFileOf(const QString& fileName) const {
    struct stat mine = {}, named = {};
    return ::fstat(FFd, &mine) == 0 && ::stat(QFile::encodeName(fileName).constData(), &named) == 0 &&
           mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

QString TSqliteDb::IntegrityCheck() {
    const TInside inside(this);
    TSqliteCursor cursor = Query(QStringLiteral("PRAGMA integrity_check"));
    QStringList lines;
    while (cursor.Next())
        lines << cursor.Value(0).ToString();
    return lines.join(QLatin1Char('\n'));
}

} // namespace kv
