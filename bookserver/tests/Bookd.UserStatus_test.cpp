// The status that lets a user log in to a served book, as a local book's login compares it
// ("status=0"): users of a book written by other means, whose status is not set, a text or a
// blob "0" or another number, are refused through the program's own hosted login.
#include "TestServer.h"
#include "bookserver/tests/OldStatusRows.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

TEST(TBookUserStatus, OnlyAStatusEqualToZeroLogsIn) {
    THostedBooks books;
    books.Stop();
    WriteOldStatusRows(books.BookFile(u"账套"_qs));
    books.Start();
    for (const TOldStatusRow& row : OldStatusRows) {
        SCOPED_TRACE(row.Name);
        ASSERT_EQ(StoredStatus(books.BookFile(u"账套"_qs), row.User), row.Stored);
        EXPECT_EQ(bool(books.Connect(row.User, u"pw"_qs)), row.LogsIn);
    }
}
