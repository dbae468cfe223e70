// The roots of the element chain: the account book told once per change, and the clear refusal
// of every operation that needs a book when none is set.
#include "elements/Sql.DBElement.h"

#include "TestBook.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kv;
using namespace kv::test;

namespace {

// Runs two element roots through the same three checks: one change call per new book, a refusal
// without a book, and access through a book once set. TCountingElement sits on top of either root,
// answers the IID and records what AccountBookChanged receives, null included. The ExpectXxx
// templates hold the checks, and the tests at the end choose the root and the class name expected
// in the refusal.
template <class Root> class TCountingElement : public Root {
public:
    QList<ISqlAccountBookElement*> Changes;
    TGUID IID() override { return GUID_NULL; }

protected:
    void AccountBookChanged(ISqlAccountBookElement* NewAccountBook) override { Changes << NewAccountBook; }
};

// These are classes rather than aliases because the refusal text is expected to begin with the
// class name, which the tests pass as a string. Renaming one means changing its string too.
class TSimpleCounting : public TCountingElement<TSimpleDbELement> {};
class TAggregateCounting : public TCountingElement<TDBElement> {};

template <class E> void ExpectChangesOncePerBook() {
    const Ref<E> e = MakeRef<E>();
    const Ref<TTestBook> a = TTestBook::Open(u":memory:"_qs), b = TTestBook::Open(u":memory:"_qs);
    e->Set_AccountBook(a.get());
    e->Set_AccountBook(a.get());
    e->Set_AccountBook(b.get());
    e->Set_AccountBook(nullptr);
    e->Set_AccountBook(nullptr);
    // Five calls leave three records: the second a and the second null change nothing and must add
    // none.
    EXPECT_EQ(e->Changes, (QList<ISqlAccountBookElement*>{a.get(), b.get(), nullptr}));
    EXPECT_FALSE(e->HasAccountBook());
}

template <class E> void ExpectRefusedWithoutBook(const QString& className) {
    const Ref<E> e = MakeRef<E>();
    const QString text = className + u"未设置 AccountBook"_qs;
    // The last operation asks through the syntax object, so that path must refuse with the same
    // text.
    const std::function<void()> operations[] = {
        [&] { e->Get_AccountBook(); },
        [&] { e->Get_SqlDataConn(); },
        [&] { e->Get_ActiveAccountElement(); },
        [&] { e->GetAccountBookSyntax()->Get_AccountBook(); },
    };
    for (const auto& operation : operations) {
        try {
            operation();
            // A nonfatal failure, so the remaining operations are still tried.
            ADD_FAILURE() << "no error raised";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), text);
        }
    }
}

template <class E> void ExpectReachesTheBook() {
    const Ref<E> e = MakeRef<E>();
    const Ref<TTestBook> book = TTestBook::Open(u":memory:"_qs);
    e->Set_AccountBook(book.get());
    EXPECT_EQ(e->Get_AccountBook().get(), static_cast<ISqlAccountBookElement*>(book.get()));
    EXPECT_EQ(e->Get_SqlDataConn(), book->Get_SqlDataConn());
    EXPECT_EQ(e->Get_ActiveAccountElement(), nullptr);
    // Both ways to the syntax object must end at the same one.
    EXPECT_EQ(Supports<IAccountBookSyntax>(e.get()), e->GetAccountBookSyntax());
}

} // namespace

TEST(TSimpleDbELement, AccountBookChangedOncePerChange) {
    ExpectChangesOncePerBook<TSimpleCounting>();
}

TEST(TDBElement, AccountBookChangedOncePerChange) {
    ExpectChangesOncePerBook<TAggregateCounting>();
}

TEST(TSimpleDbELement, WithoutAccountBookEveryAccessRaisesNamingTheClass) {
    ExpectRefusedWithoutBook<TSimpleCounting>(u"TSimpleCounting"_qs);
}

TEST(TDBElement, WithoutAccountBookEveryAccessRaisesNamingTheClass) {
    ExpectRefusedWithoutBook<TAggregateCounting>(u"TAggregateCounting"_qs);
}

TEST(TSimpleDbELement, ReachesConnectionAndUserThroughTheBook) {
    ExpectReachesTheBook<TSimpleCounting>();
}

TEST(TDBElement, ReachesConnectionAndUserThroughTheBook) {
    ExpectReachesTheBook<TAggregateCounting>();
}
