// Reference counting, the ledger of living objects, the memo and identity of the base classes.
#include "core/uBaseClass.h"

#include "core/Exception.h"

#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <ctime>
#include <cxxabi.h>

namespace kv {

// Cuts the namespace off a demangled type name. The search for the last "::" runs backwards from
// the first '<', so qualifiers inside template arguments are not mistaken for the type's own:
// kv::TList<kv::TItem> gives TList<kv::TItem>. If demangling fails, the raw name is used.
QString ClassNameOf(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : type.name());
    // The demangler allocates its result with malloc, so it is released with free, which accepts
    // null after a failure.
    std::free(demangled);
    int lt = name.indexOf(u'<');
    int colon = name.lastIndexOf(QLatin1String("::"), lt < 0 ? -1 : lt);
    return colon < 0 ? name : name.mid(colon + 2);
}

namespace {

std::atomic<int64_t> LiveObjects{0};
std::atomic<bool> NamingOn{false};

// The named objects: each living object made while naming was on, with its serial.
struct TNamedLedger {
    std::mutex Lock;
    std::unordered_map<const TLifeObject*, uint64_t> Living;
    // The serial for the next named object. It is not reset when naming is switched off, so an
    // earlier mark keeps its meaning.
    uint64_t Next = 0;
};

// Never destroyed: counted objects may outlive the program's other statics.
TNamedLedger& Named() {
    static auto* ledger = new TNamedLedger;
    return *ledger;
}

} // namespace

TLifeObject::TLifeObject() {
    // Counted whether or not naming is on; the ledger's lock is taken only for named objects.
    LiveObjects.fetch_add(1, std::memory_order_relaxed);
    if (!NamingOn.load(std::memory_order_relaxed)) return;
    TNamedLedger& ledger = Named();
    std::lock_guard lock(ledger.Lock);
    ledger.Living.insert_or_assign(this, ledger.Next++);
}

TLifeObject::~TLifeObject() {
    LiveObjects.fetch_sub(1, std::memory_order_relaxed);
    if (!NamingOn.load(std::memory_order_relaxed)) return;
    TNamedLedger& ledger = Named();
    std::lock_guard lock(ledger.Lock);
    // Erasing does nothing for an object that was made before naming was switched on.
    ledger.Living.erase(this);
}

int64_t TLifeLedger::LiveCount() {
    return LiveObjects.load(std::memory_order_relaxed);
}

// Switching off also forgets the named objects, since destructors stop removing their entries from
// then on.
void TLifeLedger::SetNaming(bool on) {
    TNamedLedger& ledger = Named();
    std::lock_guard lock(ledger.Lock);
    NamingOn.store(on, std::memory_order_relaxed);
    if (!on) ledger.Living.clear();
}

bool TLifeLedger::Naming() {
    return NamingOn.load(std::memory_order_relaxed);
}

// Returns the serial the next named object will get, so after a mark of 5 LivingSince(5) lists
// objects numbered 5 and up.
uint64_t TLifeLedger::Mark() {
    TNamedLedger& ledger = Named();
    std::lock_guard lock(ledger.Lock);
    return ledger.Next;
}

QStringList TLifeLedger::LivingSince(uint64_t mark) {
    TNamedLedger& ledger = Named();
    std::lock_guard lock(ledger.Lock);
    std::vector<std::pair<uint64_t, const TLifeObject*>> made;
    for (const auto& [object, serial] : ledger.Living)
        if (serial >= mark) made.emplace_back(serial, object);
    // The map has no order of its own; sorting by serial lists the objects in the order they were
    // made.
    std::sort(made.begin(), made.end());
    QStringList names;
    // The type is read here and not at registration, because inside the base constructor typeid
    // would still give TLifeObject.
    for (const auto& [serial, object] : made) names << ClassNameOf(typeid(*object));
    return names;
}

HRESULT TLifeObject::QueryInterface(const TGUID&, Ref<IInterface>&) {
    return S_FALSE;
}

int TLifeObject::_AddRef() {
    return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int TLifeObject::_Release() {
    // The release half publishes this thread's writes and the acquire half lets the last holder
    // see those of the others before it deletes. The count is kept in a local because no member
    // may be read after the delete.
    int n = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    Q_ASSERT_X(n >= 0, "TLifeObject::_Release", "released more often than referenced");
    if (n == 0) delete this;
    return n;
}

namespace {

TTickSource& TickSource() {
    static TTickSource source;
    return source;
}

} // namespace

// Milliseconds from the installed source, or from the monotonic clock if there is none: 5 s and
// 250000000 ns give 5250. The 32-bit result wraps after about 49.7 days, so compare ticks by
// unsigned subtraction.
uint32_t GetTickCount() {
    if (const TTickSource& source = TickSource()) return source();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

void SetTickSource(TTickSource source) {
    TickSource() = std::move(source);
}

namespace {

TRandomSource& RandomSource() {
    static TRandomSource source;
    return source;
}

} // namespace

// A range of zero or less gives 0 without asking the source. The global generator returns 0 to
// Range - 1.
int Random(int Range) {
    if (Range <= 0) return 0;
    if (const TRandomSource& source = RandomSource()) return source(Range);
    return int(QRandomGenerator::global()->bounded(Range));
}

void SetRandomSource(TRandomSource source) {
    RandomSource() = std::move(source);
}

int TSmartBuff::IndexOf(const TMethodKey& key) const {
    for (size_t i = 0; i < FSmartValues.size(); ++i)
        if (FSmartValues[i].EventMethod == key) return int(i);
    return -1;
}

// Calls the getter and times it, without touching FSmartValues. Other getters may run nested
// inside it, but a key already on the FRunning stack throws, which stops endless recursion.
TSmartBuff::TSmartValue TSmartBuff::Run(const TMethodKey& key, const std::function<std::any()>& run) {
    if (std::find(FRunning.begin(), FRunning.end(), key) != FRunning.end())
        throw Exception(QStringLiteral("A memoised getter reads its own value while it runs"));
    FRunning.push_back(key);
    // Pops the key even if run throws; nested runs have popped theirs by then, so the last entry
    // is this one.
    const auto done = qScopeGuard([this] { FRunning.pop_back(); });
    TSmartValue entry;
    entry.EventMethod = key;
    entry.LastRunTick = GetTickCount();
    entry.Value = run();
    // Unsigned subtraction stays right across a wrap: a start of 4294967290 and an end of 4 give
    // 10 ms.
    entry.EventTickCount = int32_t(GetTickCount() - entry.LastRunTick);
    return entry;
}

// Does not look for an existing entry, so the key should be absent; with duplicates IndexOf finds
// the first.
int TSmartBuff::Append(const TMethodKey& key, const std::function<std::any()>& run) {
    TSmartValue entry = Run(key, run);
    FSmartValues.push_back(std::move(entry));
    return int(FSmartValues.size()) - 1;
}

int TSmartBuff::Rerun(const TMethodKey& key, const std::function<std::any()>& run) {
    // The new value is built apart from the memo, so if run throws this method has not replaced
    // the old entry.
    TSmartValue entry = Run(key, run);
    // The run may have added entries, cleared this one or emptied the memo.
    const int i = IndexOf(key);
    if (i < 0) {
        FSmartValues.push_back(std::move(entry));
        return int(FSmartValues.size()) - 1;
    }
    FSmartValues[size_t(i)] = std::move(entry);
    return i;
}

TSmartBuff& TSmartElement::SmartBuff() {
    if (!FSmartBuff) FSmartBuff = std::make_unique<TSmartBuff>();
    return *FSmartBuff;
}

TGUID TSimpleUniqueElement::CreateRandomGUID() {
    return kv::CreateRandomGUID();
}

QString TSimpleUniqueElement::Get_ColumnUniqueString() {
    return ClassName();
}

void TUniqueElement::SetUniqueIID(const TGUID& guid) {
    // Setting the same GUID again does not call UniqueIIDChanged; on a real change the field is
    // stored first, so the call sees the new value.
    if (guid == FGUID) return;
    FGUID = guid;
    UniqueIIDChanged();
}

void TUniqueElement::SetRandomUniqueIID() {
    SetUniqueIID(CreateRandomGUID());
}

HRESULT TAggregatedObject::QueryInterface(const TGUID& iid, Ref<IInterface>& out) {
    HRESULT hr = FController->QueryInterface(iid, out);
    // S_FALSE means the controller gave no answer of its own, and the controller itself is handed
    // out instead. Any other result, errors included, is passed on.
    if (hr != S_FALSE) return hr;
    out = Ref<IInterface>(FController); // the controller's own type decides
    return S_OK;
}

HRESULT TContainedObject::QueryInterface(const TGUID&, Ref<IInterface>&) {
    return S_FALSE;
}

TGUID ControllerIID(IInterface* controller) {
    if (Ref<IUniqueObject> unique = Supports<IUniqueObject>(controller)) return unique->IID();
    return GUID_NULL;
}

Ref<IInterface> TInterfaceList::Get(int index) {
    Q_ASSERT_X(index >= 0 && index < Count(), "TInterfaceList::Get", "index out of range");
    return FItems[size_t(index)];
}

int TInterfaceList::Add(const Ref<IInterface>& item) {
    FItems.push_back(item);
    return Count() - 1;
}

// Order[i] is the old index of the item that ends at i: A B C with {2, 0, 1} becomes C A B. Each
// index must occur exactly once, because a cycle ends only on coming back to its start.
void TInterfaceList::Reorder(std::span<const int> Order) {
    Q_ASSERT_X(Order.size() == FItems.size(), "TInterfaceList::Reorder", "not a permutation of the items");
    // Each cycle of the permutation moved round in place: no reference is counted and no
    // second array of the items is made.
    std::vector<bool> placed(FItems.size());
    for (size_t start = 0; start < FItems.size(); ++start) {
        if (placed[start]) continue;
        // Lifting out the first item leaves a gap that each step fills from the next place in the
        // cycle; the lifted item closes the last gap.
        Ref<IInterface> first = std::move(FItems[start]);
        size_t at = start;
        for (;;) {
            placed[at] = true;
            const size_t from = size_t(Order[at]);
            if (from == start) {
                FItems[at] = std::move(first);
                break;
            }
            FItems[at] = std::move(FItems[from]);
            at = from;
        }
    }
}

} // namespace kv
