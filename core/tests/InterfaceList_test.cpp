// The interface list: identity, order, references held and bad indexes.
#include "core/InterfaceList.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Uses bare counted objects to check that the list, reached through IInterfaceList, keeps its
// order, finds items by pointer and holds a reference for each entry.
class TItem : public TLifeObject {};

TEST(TInterfaceList, KeepsOrderComparesIdentityAndHoldsReferences) {
    Ref<IInterfaceList> list = MakeRef<TInterfaceList>();
    Ref<TItem> a = MakeRef<TItem>(), b = MakeRef<TItem>(), c = MakeRef<TItem>();
    list->Add(a);
    list->Add(b);
    list->Insert(1, c);
    list->Add(a);
    // The list is now a, c, b, a: two entries and the local variable make three references.
    EXPECT_EQ(a->RefCount(), 3);
    EXPECT_EQ(list->Get(1).get(), static_cast<IInterface*>(c.get()));
    EXPECT_EQ(list->IndexOf(b.get()), 2);

    EXPECT_EQ(list->Remove(a.get()), 0) << "the first occurrence goes";
    EXPECT_EQ(list->IndexOf(a.get()), 2);
    EXPECT_EQ(list->Remove(MakeRef<TItem>().get()), -1);
    list->Clear();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(a->RefCount(), 1);
}

TEST(TInterfaceList, IndexOutsideTheListRaises) {
    Ref<IInterfaceList> list = MakeRef<TInterfaceList>();
    list->Add(MakeRef<TItem>());
    EXPECT_THROW(list->Get(1), Exception);
    EXPECT_THROW(list->Get(-1), Exception);
    EXPECT_THROW(list->Delete(1), Exception);
    // With one entry, Get and Delete accept only index 0, while Insert also accepts the count, 1.
    // A null entry is counted too.
    EXPECT_THROW(list->Insert(2, nullptr), Exception);
    list->Insert(1, nullptr); // inserting at the end is allowed
    EXPECT_EQ(list->Count(), 2);
}

} // namespace
