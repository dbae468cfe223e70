// Reference counting, Supports, identity and the getter memo of the base classes.
#include "core/uBaseClass.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

class TCounted : public TUniqueElement, public virtual IElement {
public:
    explicit TCounted(int* destroyed = nullptr) : FDestroyed(destroyed) {}
    ~TCounted() override {
        if (FDestroyed) ++*FDestroyed;
    }
    QString Caption() override { return QStringLiteral("caption"); }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }

    int Changes = 0;
    int Runs = 0;
    int Number() { return ++Runs; }
    QString Text() { return QString::number(++Runs); }
    void Proc() { ++Runs; }

protected:
    void UniqueIIDChanged() override {
        ++Changes;
        SeenAtChange = IID();
    }

public:
    TGUID SeenAtChange;

private:
    int* FDestroyed;
};

// A controller that refuses IElement in its current state and otherwise lets its type decide.
class TRefusing : public TUniqueElement, public virtual IElement {
public:
    HRESULT QueryInterface(const TGUID& iid, Ref<IInterface>& out) override {
        if (iid == IElement::InterfaceIID && Closed) return E_NOINTERFACE;
        return TUniqueElement::QueryInterface(iid, out);
    }
    QString Caption() override { return {}; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    bool Closed = true;
};

class TPlainController : public TLifeObject {
public:
    TAggregatedUniqueElement Helper{this};
    TContainedUniqueElement Contained{this};
};

class TIdentifiedController : public TUniqueElement {
public:
    TAggregatedUniqueElement Helper{this};
};

constexpr TGUID SomeGuid = TGUID::FromLiteral("{D30DAE80-D3F8-41CC-A155-0AEAF6B52E4E}");

} // namespace

TEST(TLifeObject, LastReleaseDestroysExactlyOnce) {
    int destroyed = 0;
    {
        Ref<TCounted> a(new TCounted(&destroyed));
        Ref<IElement> b = Supports<IElement>(a);
        Ref<IUniqueObject> c = b;
        EXPECT_EQ(a->RefCount(), 3);
        a.reset();
        b.reset();
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(TLifeObject, SupportsHonoursRefusalAndFallsBackToType) {
    Ref<TRefusing> r(new TRefusing);
    EXPECT_FALSE(Supports<IElement>(r));
    EXPECT_TRUE(Supports<IUniqueObject>(r));
    r->Closed = false;
    EXPECT_TRUE(Supports<IElement>(r));
    EXPECT_FALSE(Supports<IParentUniqueElement>(r));
    EXPECT_FALSE(Supports<IElement>(static_cast<TRefusing*>(nullptr)));
}

// Supports remembers the last cast of each interface per class: objects of classes that hold
// IElement at other places, or not at all, asked in turn, must each get their own answer.
TEST(TLifeObject, SupportsAnswersEachClassInTurnAsItsType) {
    struct TPadding {
        virtual ~TPadding() = default;
        int64_t Pad[3] = {};
    };
    class TLate : public TPadding, public TCounted {};
    const Ref<IInterface> objects[] = {Ref<IInterface>(static_cast<IElement*>(new TCounted)),
                                       Ref<IInterface>(static_cast<IElement*>(new TLate)),
                                       Ref<IInterface>(new TPlainController),
                                       Ref<IInterface>(static_cast<IElement*>(new TCounted)),
                                       Ref<IInterface>(static_cast<IElement*>(new TLate))};
    for (int round = 0; round < 3; ++round)
        for (const Ref<IInterface>& object : objects) {
            EXPECT_EQ(Supports<IElement>(object).get(), dynamic_cast<IElement*>(object.get()));
            EXPECT_EQ(Supports<IUniqueObject>(object).get(), dynamic_cast<IUniqueObject*>(object.get()));
        }
}

// The ledger counts every living object and names, by its own class, each one made since a
// mark while it lives; an object that its owner frees (a widget answering interfaces) is
// neither counted nor owned by a Ref to it.
TEST(TLifeLedger, NamesTheObjectsMadeSinceAMarkWhileTheyLive) {
    ASSERT_TRUE(TLifeLedger::Naming()) << "the test main names the objects";
    const Ref<TCounted> before = MakeRef<TCounted>();
    const int64_t living = TLifeLedger::LiveCount();
    const uint64_t mark = TLifeLedger::Mark();
    Ref<TCounted> counted = MakeRef<TCounted>();
    struct TOwned : TUncountedObject, virtual IUniqueObject {
        TGUID IID() override { return SomeGuid; }
    } owned;
    {
        TPlainController controller; // its helpers count on it: no objects of their own
        Ref<IUniqueObject> unowned(&owned);
        EXPECT_EQ(TLifeLedger::LivingSince(mark), QStringList({u"TCounted"_qs, u"TPlainController"_qs}));
        EXPECT_EQ(TLifeLedger::LiveCount(), living + 2);
    }
    EXPECT_EQ(owned.IID(), SomeGuid);
    counted.reset();
    EXPECT_EQ(TLifeLedger::LivingSince(mark), QStringList());
    EXPECT_EQ(TLifeLedger::LiveCount(), living);
}

TEST(TUniqueElement, SetUniqueIIDFiresOnlyOnChangeAfterStoring) {
    Ref<TCounted> e(new TCounted);
    EXPECT_EQ(e->IID(), GUID_NULL);
    EXPECT_TRUE(e->IsUndefined());
    e->SetUniqueIID(GUID_NULL);
    EXPECT_EQ(e->Changes, 0);
    e->SetUniqueIID(SomeGuid);
    EXPECT_EQ(e->Changes, 1);
    EXPECT_EQ(e->SeenAtChange, SomeGuid);
    e->SetUniqueIID(SomeGuid);
    EXPECT_EQ(e->Changes, 1);
    e->SetRandomUniqueIID();
    EXPECT_EQ(e->Changes, 2);
    EXPECT_FALSE(e->IsUndefined());
    EXPECT_EQ(e->Get_ColumnUniqueString(), QStringLiteral("TCounted"));
}

TEST(TAggregatedUniqueElement, CountsOnControllerAndAnswersItsGuid) {
    Ref<TPlainController> c(new TPlainController);
    {
        Ref<IUniqueObject> part(&c->Helper);
        EXPECT_EQ(c->RefCount(), 2);
        EXPECT_EQ(part->IID(), GUID_NULL);
        Ref<IUniqueObject> contained(&c->Contained);
        EXPECT_EQ(contained->IID(), GUID_NULL);
        EXPECT_EQ(c->RefCount(), 3);
        // The contained part answers its own interfaces; the aggregated one asks the controller.
        EXPECT_TRUE(Supports<IParentUniqueElement>(contained));
        EXPECT_FALSE(Supports<IParentUniqueElement>(part));
    }
    EXPECT_EQ(c->RefCount(), 1);

    Ref<TIdentifiedController> ic(new TIdentifiedController);
    ic->SetUniqueIID(SomeGuid);
    EXPECT_EQ(ic->Helper.IID(), SomeGuid);
}

TEST(TSmartBuff, MemoIsPerGetterAndPerObject) {
    Ref<TCounted> a(new TCounted), b(new TCounted);
    TSmartBuff& buff = a->SmartBuff();
    EXPECT_EQ(buff.Get_SmartValue(a.get(), &TCounted::Number), 1);
    EXPECT_EQ(buff.Get_SmartValue(a.get(), &TCounted::Number), 1);
    EXPECT_EQ(buff.Get_SmartValue(b.get(), &TCounted::Number), 1);
    EXPECT_EQ(buff.Get_SmartValue(a.get(), &TCounted::Text), QStringLiteral("2"));
    EXPECT_EQ(a->Runs, 2);

    buff.ClearSmartVlaue(a.get(), &TCounted::Number);
    EXPECT_EQ(buff.Get_SmartValue(a.get(), &TCounted::Number), 3);
    EXPECT_EQ(buff.Get_SmartValue(a.get(), &TCounted::Text), QStringLiteral("2"));
    EXPECT_EQ(buff.Entries().size(), 4u);           // the dead entry stays until ClearAll
    buff.ClearSmartVlaue(a.get(), &TCounted::Proc); // no entry: nothing happens
    buff.ClearAll();
    EXPECT_TRUE(buff.Entries().empty());
}

TEST(TSmartBuff, TickValueRecomputesAfterTimeOutAcrossWrap) {
    uint32_t now = 0xFFFFFF00u; // close to the wrap of the tick counter
    SetTickSource([&] { return now; });
    Ref<TCounted> a(new TCounted);
    TSmartBuff& buff = a->SmartBuff();
    EXPECT_EQ(buff.Get_TickValue(300000, a.get(), &TCounted::Text), QStringLiteral("1"));
    now += 300000;
    EXPECT_EQ(buff.Get_TickValue(300000, a.get(), &TCounted::Text), QStringLiteral("1"));
    now += 1;
    EXPECT_EQ(buff.Get_TickValue(300000, a.get(), &TCounted::Text), QStringLiteral("2"));
    EXPECT_EQ(buff.Get_TickValue(300000, a.get(), &TCounted::Text), QStringLiteral("2"));
    SetTickSource({});
}

// A getter that reads other memoised getters while the memo re-runs it: the memo grows
// under the run, and the new value must still land in the getter's entry.
class TNested : public TCounted {
public:
    QString Outer() {
        ++Runs;
        if (Runs > 1) SmartBuff().Get_SmartValue(this, &TNested::Inner);
        return QString::number(Runs);
    }
    int Inner() { return 7; }
    QString SelfReading() { return SmartBuff().Get_TickValue(0, this, &TNested::SelfReading); }
};

TEST(TSmartBuff, TickValueRerunThatGrowsTheMemoKeepsItsValue) {
    uint32_t now = 1000;
    SetTickSource([&] { return now; });
    Ref<TNested> a(new TNested);
    TSmartBuff& buff = a->SmartBuff();
    EXPECT_EQ(buff.Get_TickValue(10, a.get(), &TNested::Outer), QStringLiteral("1"));
    now += 11;
    EXPECT_EQ(buff.Get_TickValue(10, a.get(), &TNested::Outer), QStringLiteral("2"));
    EXPECT_EQ(buff.Get_TickValue(10, a.get(), &TNested::Outer), QStringLiteral("2"));
    EXPECT_EQ(buff.Entries().size(), 2u);
    SetTickSource({});
}

TEST(TSmartBuff, GetterReadingItsOwnMemoRaises) {
    Ref<TNested> a(new TNested);
    EXPECT_THROW(a->SmartBuff().Get_TickValue(0, a.get(), &TNested::SelfReading), Exception);
    // The refusal leaves the memo usable.
    EXPECT_EQ(a->SmartBuff().Get_SmartValue(a.get(), &TNested::Inner), 7);
}

TEST(TSmartBuff, RunOnceRunsOncePerObject) {
    Ref<TCounted> a(new TCounted), b(new TCounted);
    TSmartMethod memo;
    memo.RunOnce(a.get(), &TCounted::Proc);
    memo.RunOnce(a.get(), &TCounted::Proc);
    memo.RunOnce(b.get(), &TCounted::Proc);
    EXPECT_EQ(a->Runs, 1);
    EXPECT_EQ(b->Runs, 1);
}

// A new order moves the items themselves: every item once at its place, its count unchanged.
TEST(TInterfaceList, ReorderPlacesEveryItemOnceWithoutCounting) {
    const struct {
        const char* Name;
        std::vector<int> Order;
    } cases[] = {{"as it was", {0, 1, 2, 3, 4}},
                 {"a fixed item, a pair and a ring of two", {0, 2, 1, 4, 3}},
                 {"one ring of five", {1, 2, 3, 4, 0}},
                 {"reversed", {4, 3, 2, 1, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Ref<TInterfaceList> list = MakeRef<TInterfaceList>();
        std::vector<Ref<TCounted>> items;
        for (int i = 0; i < 5; ++i) {
            items.push_back(MakeRef<TCounted>());
            list->Add(items.back());
        }
        list->Reorder(c.Order);
        ASSERT_EQ(list->Count(), 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(list->Get(i).get(), static_cast<IInterface*>(items[size_t(c.Order[size_t(i)])].get()));
            EXPECT_EQ(items[size_t(i)]->RefCount(), 2);
        }
    }
}
