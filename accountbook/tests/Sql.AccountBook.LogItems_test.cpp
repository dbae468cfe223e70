// Voucher log items: the snippet of each kind with its time text and the user's name as HTML
// text, the column rules of a read row, and the read of the first row or none.
#include "accountbook/Sql.AccountBook.LogItems.h"

#include "TestAccountBook.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kv;
using namespace kv::test;

// The five kinds get the same user and time, so a differing snippet can only come from the class.
// The texts are compared whole, down to the spelling of the colour ("Red" for a red voucher, "red"
// for a reversal), and the name's angle brackets, ampersand and quotes must come out as entities.
TEST(TVoucherLog, SnippetOfEachKindWithTheUserEscaped) {
    struct TCase {
        const char* name;
        Ref<TVoucherLog> item;
        QString expected;
    };
    const TCase cases[] = {
        {"creation", MakeRef<TNewLog>(),
         u"<A style=\"COLOR: Black\" title=\"2015-03-04 05:06:07\">制单:&lt;b&gt; &amp; &quot;x&quot;</A>"_qs},
        {"red voucher", MakeRef<TRedNewLog>(),
         u"<A style=\"COLOR: Red\" title=\"2015-03-04\">红票:&lt;b&gt; &amp; &quot;x&quot;</A>"_qs},
        {"red reversal", MakeRef<TRedLog>(),
         u"<A style=\"COLOR: red\" title=\"2015-03-04 05:06:07\">冲红:&lt;b&gt; &amp; &quot;x&quot;</A>"_qs},
        {"review", MakeRef<TRecheckLog>(),
         u"<A style=\"COLOR: Green\" title=\"2015-03-04 05:06:07\">复核:&lt;b&gt; &amp; &quot;x&quot;</A>"_qs},
        {"voiding", MakeRef<TInvalidLog>(),
         u"<A style=\"COLOR: red\" title=\"2015-03-04 05:06:07\">作废:&lt;b&gt; &amp; &quot;x&quot;</A>"_qs},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.item->detail.UserName = u"<b> & \"x\""_qs;
        // A time of day other than midnight is needed here: the red voucher must show "2015-03-04"
        // alone, while the other kinds show "2015-03-04 05:06:07".
        c.item->detail.EstablishTime = EncodeDateTime(2015, 3, 4, 5, 6, 7, 0);
        EXPECT_EQ(c.item->InnerHtml(), c.expected);
    }
}

// Columns are taken by position: 0 is the user name, 1 the user's GUID as text, 2 the time, and a
// further column is passed over without an error.
TEST(TVoucherLog, ColumnsOfARow) {
    Ref<TNewLog> item = MakeRef<TNewLog>();
    const TGUID user = CreateRandomGUID();
    item->Set_Value(0, u"赵六"_qs);
    item->Set_Value(1, user.ToString());
    item->Set_Value(2, EncodeDate(2015, 3, 4));
    item->Set_Value(3, u"ignored"_qs);
    // Null comes after real values on purpose: it must leave the name and GUID already held as
    // they are, whereas text that is no GUID throws.
    item->Set_Value(0, Variant::Null());
    item->Set_Value(1, Variant::Null());
    EXPECT_EQ(item->Get_UserName(), u"赵六"_qs);
    EXPECT_EQ(item->Get_UserIID(), user);
    EXPECT_EQ(item->Get_EstablishTime(), EncodeDate(2015, 3, 4));
    EXPECT_THROW(item->Set_Value(1, u"no guid"_qs), Exception);
}

TEST(TVoucherLog, ReadsTheVouchersRowOrAnswersOne) {
    Ref<TRecordingConn> conn = MakeRef<TRecordingConn>();
    const TGUID voucher = CreateRandomGUID();
    Ref<TRecheckLog> item = MakeRef<TRecheckLog>();
    item->SetUniqueIID(voucher);
    // S_FALSE is a success code in COM, so a caller that tests only for failure would not notice
    // that no row was found.
    EXPECT_EQ(item->Read(conn.get()), S_FALSE);
    EXPECT_TRUE(item->Get_UserName().isEmpty());

    conn->Run(QStringLiteral("insert into LRecheckLog(VIID,UserName,UserIID) values (%1,'钱七',%2);")
                  .arg(G(voucher), G(GUID_NULL)));
    // The row of another voucher shows that the filter on VIID picks the row, since "top 1" alone
    // could return either.
    conn->Run(QStringLiteral("insert into LRecheckLog(VIID,UserName,UserIID) values (%1,'other',%2);")
                  .arg(G(CreateRandomGUID()), G(GUID_NULL)));
    EXPECT_EQ(item->Read(conn.get()), S_OK);
    EXPECT_EQ(item->Get_UserName(), u"钱七"_qs);
    // The order of the selected columns has to match the positions 0 to 2 that Set_Value expects.
    EXPECT_EQ(conn->Queries.last(),
              QStringLiteral("select top 1 UserName,UserIID,EstablishTime From LRecheckLog "
                             "Where VIID=%1;")
                  .arg(G(voucher)));

    // A malformed GUID in the table must surface from Read as an exception, not as S_FALSE.
    conn->Run(QStringLiteral("update LRecheckLog set UserIID='bad' where UserName='钱七';"));
    EXPECT_THROW(item->Read(conn.get()), Exception);
}
