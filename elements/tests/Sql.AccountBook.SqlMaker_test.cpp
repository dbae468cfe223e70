// The row statements of vouchers and base data: their exact texts, and what they do on a book
// (every status change stamps ModifiedTime, so the count of the row as it was read finds it no
// more).
#include "elements/Sql.AccountBook.SqlMaker.h"

#include "accountbook/Velm.AccountBook.Buff.h"

#include "TestBook.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Builds statements for a single row from its GUID, table name and connection, and checks them
// first as text and then by running them on an in-memory book. The checks on a book rest on count
// queries: 1 means the row is there in the state described, 0 means it is gone or differs.
// ModifiedTime carries that state between steps, so a test has to know the stamp, or read it back,
// before asking for a count. Each test opens its own book, so rows do not carry over.
constexpr TGUID Row1 = TGUID::FromLiteral("{00000000-0000-0000-0000-000000000001}");

} // namespace

TEST(TVrCmdSqlMaker, TextsOfVoucherAndBaseDataRows) {
    const Ref<TTestBook> book = TTestBook::Open(u":memory:"_qs);
    TVrCmdSqlMaker vr{Row1, u"V_Order"_qs, book->Get_SqlDataConn()};
    TBeCmdSqlMaker be{Row1, u"EStoreRoom"_qs, book->Get_SqlDataConn()};
    const TDateTime stamp = EncodeDateTime(2015, 7, 23, 10, 5, 9, 0);
    const QString key = u"IID={guid {00000000-0000-0000-0000-000000000001}}"_qs;
    const struct {
        const char* name;
        QString sql, expected;
    } cases[] = {
        {"void", vr.InvalidSql(),
         u"update V_Order set Status=-5,ModifiedTime=now() where "_qs + key + u";"_qs},
        {"recheck", vr.RecheckSql(),
         u"update V_Order set Status=1,ModifiedTime=now() where IID={guid {00000000-0000-0000-0000-000000000001}};"_qs},
        {"withdraw recheck", vr.UncheckSql(),
         u"update V_Order set Status=0,ModifiedTime=now() where "_qs + key + u";"_qs},
        {"voucher exists", vr.ExistCountSql(), u"select Count(1) From V_Order Where "_qs + key + u";"_qs},
        {"voucher changed", vr.DirtySql(stamp),
         u"select Count(1) From V_Order Where (IID={guid {00000000-0000-0000-0000-000000000001}}) and "
         u"(ModifiedTime=#2015-07-23 10:05:09#);"_qs},
        {"voucher read", vr.ReadSql(u"IID,Status,SN"_qs),
         u"select top 1 IID,Status,SN From V_Order Where "_qs + key + u";"_qs},
        {"delete", be.DeleteSql(), u"delete From EStoreRoom where "_qs + key + u";"_qs},
        {"enable", be.EnableSql(),
         u"update EStoreRoom set Status=0,ModifiedTime=now() where "_qs + key + u";"_qs},
        {"disable", be.DisableSql(),
         u"update EStoreRoom set Status=-1,ModifiedTime=now() where "_qs + key + u";"_qs},
        {"base row exists", be.ExistCountSql(), u"select Count(1) From EStoreRoom Where "_qs + key + u";"_qs},
        {"base row changed", be.DirtySql(stamp),
         u"select Count(1) From EStoreRoom Where ("_qs + key +
             u") and (ModifiedTime=#2015-07-23 10:05:09#);"_qs},
        {"base row read", be.ReadSql(u"IID,Status"_qs),
         u"select top 1 IID,Status From EStoreRoom Where "_qs + key + u";"_qs},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.sql, row.expected);
    }
}

TEST(TVrCmdSqlMaker, StatusChangesStampTheRowOnABook) {
    const Ref<TTestBook> book = TTestBook::Open(u":memory:"_qs);
    const Ref<ISqlDataConn> conn = book->Get_SqlDataConn();
    const TGUID iid = AddOrder(*conn, u"201507-001"_qs);
    TVrCmdSqlMaker vr{iid, OrderTable, conn};
    // Has to equal the ModifiedTime that AddOrder leaves in the row; otherwise the DirtySql count
    // below would be 0 before anything was changed.
    const TDateTime read = EncodeDateTime(2015, 7, 5, 8, 0, 0, 0);
    auto count = [&](const QString& sql) { return TSqlVar{conn, sql}.Query_IntValue(-1); };
    EXPECT_EQ(count(vr.ExistCountSql()), 1);
    EXPECT_EQ(count(vr.DirtySql(read)), 1);

    const struct {
        const char* name;
        QString sql;
        int status;
    } changes[] = {
        {"recheck", vr.RecheckSql(), 1},
        {"withdraw", vr.UncheckSql(), 0},
        {"void", vr.InvalidSql(), -5},
    };
    for (const auto& row : changes) {
        SCOPED_TRACE(row.name);
        // Each change starts from the row as it was read (changes within one second would
        // otherwise share their stamp).
        ASSERT_EQ(conn->ExecuteBatchSql(
                      Format(u"update V_Order set ModifiedTime=%s where IID=%s;", {D(read), G(iid)})),
                  S_OK);
        ASSERT_EQ(conn->ExecuteBatchSql(row.sql), S_OK);
        QList<Variant> values;
        ASSERT_TRUE(conn->ExecuteColArrySql(vr.ReadSql(u"Status,ModifiedTime"_qs), values));
        EXPECT_EQ(values.value(0).ToInt(), row.status);
        const TDateTime stamp = values.value(1).ToDateTime();
        // Value counts days, so 1.0 / 24 is one hour. The slack allows for a difference between
        // the database's now() and the program's Now(), while a stamp still in July 2015 fails.
        EXPECT_GE(stamp, TDateTime(Now().Value - 1.0 / 24));
        EXPECT_EQ(count(vr.DirtySql(read)), 0) << "the time it was read with finds the row no more";
        // The stamp read back must survive being written into the query as text, or a row just
        // read would count as changed.
        EXPECT_EQ(count(vr.DirtySql(stamp)), 1);
    }

    TBeCmdSqlMaker be{StoreRoomIID, u"EStoreRoom"_qs, conn};
    ASSERT_EQ(conn->ExecuteBatchSql(be.DisableSql()), S_OK);
    EXPECT_EQ((TSqlVar{conn, be.ReadSql(u"Status"_qs)}.Query_IntValue()), -1);
    ASSERT_EQ(conn->ExecuteBatchSql(be.EnableSql()), S_OK);
    EXPECT_EQ((TSqlVar{conn, be.ReadSql(u"Status"_qs)}.Query_IntValue(-9)), 0);
    ASSERT_EQ(conn->ExecuteBatchSql(be.DeleteSql()), S_OK);
    EXPECT_EQ(count(be.ExistCountSql()), 0);
    // A deleted row gives 0 here just as a changed one does; ExistCountSql is what tells the two
    // apart.
    EXPECT_EQ(count(be.DirtySql(read)), 0);
}

// The count of the row that holds a save's write finds it with that write's mark and the values
// its statements left in the row, read through quotes, dates, GUIDs and keywords inside texts,
// the last of two updates of a column, an insert's as an update's; never another writer's
// change under the same mark, whichever column it changed. What the batch writes elsewhere (in
// another row or table) or by an expression is not compared.
TEST(TVrCmdSqlMaker, TheRowHoldsAWriteOnlyWithItsMarkAndItsValues) {
    const Ref<TTestBook> book = TTestBook::Open(u":memory:"_qs);
    const Ref<ISqlDataConn> conn = book->Get_SqlDataConn();
    auto count = [&](const QString& sql) { return TSqlVar{conn, sql}.Query_IntValue(-1); };
    const TDateTime mark = EncodeDateTime(2015, 7, 23, 10, 5, 9, 123);
    // One millisecond after mark, so the comparison has to reach the milliseconds; cut to seconds,
    // both would be 10:05:09.
    const TDateTime otherMark = EncodeDateTime(2015, 7, 23, 10, 5, 9, 124);
    const TGUID iid = AddOrder(*conn, u"201507-001"_qs);
    const TGUID otherRow = AddOrder(*conn, u"201507-002"_qs);
    TVrCmdSqlMaker vr{iid, OrderTable, conn};
    // Makes a new set on each call, so the GUID added for the insert further down does not get
    // into the updates.
    const auto columns = [&] {
        TColumns c(conn, OrderTable);
        // Holds quotes, a comma, a semicolon, a where clause, # and an unclosed bracket: a reader
        // that split the statement on these without tracking the quotes would lose the column or
        // the condition.
        c.Str("Comments", u"他说 'a,b; where IID=' # {x} (y"_qs);
        c.Str("SN", u"甲"_qs);
        c.Date("VrDate", EncodeDateTime(2015, 7, 6, 0, 0, 0, 0));
        // With the four implied decimals of Delphi's Currency, 125000 is 12.5, a hundredth below
        // the 12.51 written further down.
        c.Curr("WareAmount", Currency::FromRaw(125000));
        c.Guid("Provider_IID", Row1);
        // Given as bare SQL, so the row holds NULL and not the word; the case that writes ''
        // checks that the two are told apart.
        c.Add("Address", u"NULL"_qs);
        return c;
    };
    // SN is written as 甲 and then as 乙, so the row must be held with 乙. MarkSql goes last because
    // the second statement sets ModifiedTime to now() and would overwrite an earlier mark.
    const QString updates = JoinSqls({
        columns().Update(iid),
        u"update V_Order set SN='乙',ModifiedTime=now() where IID="_qs + G(iid) + u";"_qs,
        u"update V_Order set Comments='别的' where IID="_qs + G(otherRow) + u";"_qs,
        u"update V_Order set WaresetLineCnt=WaresetLineCnt+1 where IID="_qs + G(iid) + u";"_qs,
        u"update LNewLog set UserName='张三' where VIID="_qs + G(iid) + u";"_qs,
        vr.MarkSql(mark),
    });
    ASSERT_EQ(conn->ExecuteBatchSql(updates), S_OK) << conn->Get_LastFailure().Message.toStdString();
    EXPECT_EQ(count(vr.HeldSql(mark, updates)), 1);
    EXPECT_EQ(count(vr.HeldSql(otherMark, updates)), 0);

    const struct {
        const char* name;
        QString set;
    } others[] = {
        {"comments", u"Comments='李四改'"_qs},
        {"the first of two values", u"SN='甲'"_qs},
        {"a date", u"VrDate=#2015-07-07#"_qs},
        {"an amount", u"WareAmount=12.51"_qs},
        {"a GUID", u"Provider_IID=NULL"_qs},
        {"a null", u"Address=''"_qs},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        // Writes the same mark along with the foreign value, so the mark still matches and only
        // the column can make the count 0.
        ASSERT_EQ(conn->ExecuteBatchSql(u"update V_Order set "_qs + other.set + u",ModifiedTime="_qs + D(mark) +
                                        u" where IID="_qs + G(iid) + u";"_qs),
                  S_OK);
        EXPECT_EQ(count(vr.HeldSql(mark, updates)), 0) << vr.HeldSql(mark, updates).toStdString();
        // Running the batch again restores the column for the next case. It also adds one more to
        // WaresetLineCnt, and the count of 1 shows that this moving value is left out.
        ASSERT_EQ(conn->ExecuteBatchSql(updates), S_OK);
        EXPECT_EQ(count(vr.HeldSql(mark, updates)), 1);
    }

    // An insert of the row.
    const TGUID added = CreateRandomGUID();
    TVrCmdSqlMaker addedVr{added, OrderTable, conn};
    TColumns insert = columns();
    insert.Guid("IID", added);
    // Here SN is written once, so 甲 is the value to hold. The mark follows the insert because
    // there is no row to mark before it.
    const QString inserts = JoinSqls({insert.Insert(), addedVr.MarkSql(mark)});
    ASSERT_EQ(conn->ExecuteBatchSql(inserts), S_OK);
    EXPECT_EQ(count(addedVr.HeldSql(mark, inserts)), 1);
    // Leaves ModifiedTime alone, so the mark still fits and the changed SN alone brings the count
    // to 0.
    ASSERT_EQ(conn->ExecuteBatchSql(u"update V_Order set SN='丙' where IID="_qs + G(added) + u";"_qs), S_OK);
    EXPECT_EQ(count(addedVr.HeldSql(mark, inserts)), 0);
}
