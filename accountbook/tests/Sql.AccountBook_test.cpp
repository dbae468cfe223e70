// The SQL layer of the open book over a fresh local book: variable fields looked up, created or
// refused, the version check, log items by kind, the INSERT texts of the voucher logs, the
// keep-alive and the analysis views that only the view layer makes.
#include "accountbook/Sql.AccountBook.h"

#include "TestAccountBook.h"
#include "accountbook/Sql.AccountBook.LogItems.h"
#include "accountbook/Sql.AuthoritySet.h"
#include "core/KvProgConst.h"
#include "core/uCommFunc.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

constexpr TGUID VoucherIID = TGUID::FromLiteral("{7A3E0C11-5B2D-4F61-9C0E-2B8D4A6F1E33}");
constexpr TGUID UserIID = TGUID::FromLiteral("{3D2C1B0A-9F8E-4D7C-8B6A-5F4E3D2C1B0A}");

// Book and Conn are references into Open, so Open has to be declared before them: members are
// initialised in the order of their declaration. Account is only prepared here; a test that needs
// a logged-in user calls Login itself.
class TSqlAccountBookTest : public testing::Test {
protected:
    TProgramScope Program;
    TOpenBook Open;
    TTestAccountBook& Book = *Open.Book;
    TRecordingConn& Conn = *Open.Conn;
    // The apostrophe in the name makes the tests notice SQL text that doesn't double it: 王'五 has
    // to be written as '王''五'.
    Ref<TFakeAccount> Account = MakeRef<TFakeAccount>(QStringLiteral("王'五"), QString());

    void SetUp() override { Account->UserIID = UserIID; }
    int Rows(const QString& where) { return Conn.Count(u"DbValue"_qs, where); }
};

} // namespace

// The flag decides what a missing name leads to: false gives a null reference and leaves the table
// alone, true inserts a row. Asking again with true must find that row instead of adding a second
// one.
TEST_F(TSqlAccountBookTest, VarFieldByNameIsRefusedOrCreatedOnce) {
    const QString name = u"Back'Srv"_qs;
    const QString byName = QStringLiteral("FdName=%1").arg(S(name));
    EXPECT_FALSE(Book.GetVarFieldByName(name, false));
    EXPECT_EQ(Rows(byName), 0);

    Ref<IVarField> created = Book.GetVarFieldByName(name, true);
    ASSERT_TRUE(created);
    EXPECT_EQ(Rows(byName), 1);
    // Counting by the returned object's GUID ties the object to the stored row, which the count by
    // name alone would not show.
    EXPECT_EQ(Rows(QStringLiteral("IID=%1").arg(G(created->IID()))), 1);
    EXPECT_TRUE(created->Get_StrValue().isEmpty());
    EXPECT_EQ(created->Get_NumValue(), 0);

    Ref<IVarField> again = Book.GetVarFieldByName(name, true);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->IID(), created->IID());
    EXPECT_EQ(again->Get_Name(), name);
    EXPECT_EQ(Rows(byName), 1);
}

// The GUID alone identifies a field. The name matters only when the row is created, so a later
// call with another name returns the existing row under its first name.
TEST_F(TSqlAccountBookTest, VarFieldByGuidIsReadOrCreatedWithThatGuid) {
    const TGUID iid = CreateRandomGUID();
    EXPECT_FALSE(Book.GetVarField(iid));
    EXPECT_FALSE(Book.GetVarFieldEx(iid, u"名称"_qs, false));
    EXPECT_EQ(Rows(QStringLiteral("IID=%1").arg(G(iid))), 0);

    Ref<IVarField> created = Book.GetVarFieldEx(iid, u"名称"_qs, true);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->IID(), iid);
    EXPECT_EQ(Rows(QStringLiteral("IID=%1 and FdName=%2").arg(G(iid), S(u"名称"_qs))), 1);
    // The stored value serves as a marker: reading it back below proves that the later calls load
    // this row and don't replace it.
    created->Set_StrValue(u"值"_qs);

    Ref<IVarField> read = Book.GetVarFieldEx(iid, u"另一个"_qs, true);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Get_StrValue(), u"值"_qs);
    EXPECT_EQ(read->Get_Name(), u"名称"_qs);
    EXPECT_EQ(Rows(QStringLiteral("IID=%1").arg(G(iid))), 1);
    EXPECT_EQ(Book.GetVarField(iid)->Get_StrValue(), u"值"_qs);
}

// The answer is true only when the record parses, carries this program's GUID, is marked as
// required and has a higher version number. The cases break these conditions one at a time, and a
// missing or unreadable record means no upgrade rather than an error.
TEST_F(TSqlAccountBookTest, QueryMustUpgradeOnlyForANewerRequiredVersionOfThisProgram) {
    const QString program = KvProgConst().Program_IID.ToString();
    const QString other = CreateRandomGUID().ToString();
    auto version = [](const QString& iid, const char* must, const char* num) {
        return QStringLiteral("<Version ProgramIID=\"%1\" Mustupgrade=\"%2\" VersionNum=\"%3\"/>")
            .arg(iid, QString::fromLatin1(must), QString::fromLatin1(num));
    };
    struct TCase {
        const char* name;
        std::optional<QString> xml; // no row when empty
        bool expected;
    };
    // The last three cases close in on the limit: 13.4999 and 13.5 give false, 13.5001 gives true,
    // so the comparison is strict and must keep at least four decimals. Version 99 without the
    // required mark still gives false.
    const TCase cases[] = {
        {"no row", std::nullopt, false},
        {"no XML", u"14.0"_qs, false},
        {"no version record", u"<Upgrade/>"_qs, false},
        {"broken GUID", version(u"{nope}"_qs, "True", "14"), false},
        {"another program", version(other, "True", "14"), false},
        {"not required", version(program, "False", "99"), false},
        {"same version", version(program, "True", "13.5"), false},
        {"older version", version(program, "True", "13.4999"), false},
        {"newer required version", version(program, "True", "13.5001"), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one row, so it is removed first; otherwise the XML of the previous case
        // would still be there.
        Conn.Run(QStringLiteral("delete From DbValue Where IID=%1;").arg(G(KvProgConst().Program_IID)));
        if (c.xml)
            Book.GetVarFieldEx(KvProgConst().Program_IID, KvProgConst().Program_Name, true)
                ->Set_XmlValue(*c.xml);
        EXPECT_EQ(Book.QueryMustUpgrade(), c.expected);
    }
}

// Five kinds share three tables: a red reversal is read from LInvalidLog like a voiding, and a red
// voucher from LNewLog like a creation.
TEST_F(TSqlAccountBookTest, LogItemsReadTheTableOfTheirKind) {
    struct TCase {
        const char* name;
        TGUID kind;
        const char* table;
    };
    const TCase cases[] = {{"creation", NewLogKindIID, "LNewLog"},
                           {"review", RecheckLogKindIID, "LRecheckLog"},
                           {"voiding", InvalidLogKindIID, "LInvalidLog"},
                           {"red reversal", RedLogKindIID, "LInvalidLog"},
                           {"red voucher", RedNewLogKindIID, "LNewLog"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a row the answer is a null reference, not an empty item. This check relies on
        // the delete at the end of the loop, because "red voucher" uses the same table as
        // "creation".
        EXPECT_FALSE(Book.GetLogItem(VoucherIID, c.kind));
        Conn.Run(QStringLiteral("insert into %1(VIID,UserName,UserIID) values (%2,%3,%4);")
                     .arg(QString::fromLatin1(c.table), G(VoucherIID), S(u"李四"_qs), G(UserIID)));
        Ref<ILogItem> item = Book.GetLogItem(VoucherIID, c.kind);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->IID(), VoucherIID);
        EXPECT_EQ(item->Get_UserName(), u"李四"_qs);
        EXPECT_EQ(item->Get_UserIID(), UserIID);
        // The insert names no time, so the table has to fill it in. Date values count in days,
        // which makes 1.0 / 24 a tolerance of one hour.
        EXPECT_LT(std::abs(double(item->Get_EstablishTime()) - double(Now())), 1.0 / 24);
        Conn.Run(QStringLiteral("delete From %1;").arg(QString::fromLatin1(c.table)));
    }

    // An unknown kind or the null GUID must be turned down before the database is asked, so the
    // number of recorded queries may not grow.
    const qsizetype queries = Conn.Queries.size();
    EXPECT_FALSE(Book.GetLogItem(VoucherIID, CreateRandomGUID()));
    EXPECT_FALSE(Book.GetLogItem(VoucherIID, GUID_NULL));
    EXPECT_EQ(Conn.Queries.size(), queries);
}

TEST_F(TSqlAccountBookTest, LogInsertTextsNameTheLoggedInUser) {
    // This has to run before Login: the insert texts carry the user's name and GUID, and without a
    // user the call throws instead of writing a row with no author.
    EXPECT_THROW(Book.NewLogInsertSql(VoucherIID), Exception);

    Book.Login(Account.get(), nullptr);
    const QString values =
        QStringLiteral("(VIID,UserName,UserIID) values (%1,'王''五',%2);").arg(G(VoucherIID), G(UserIID));
    EXPECT_EQ(Book.NewLogInsertSql(VoucherIID), u"insert into LNewlog"_qs + values);
    EXPECT_EQ(Book.RecheckLogInsertSql(VoucherIID), u"insert into LRecheckLog"_qs + values);
    EXPECT_EQ(Book.InvalidLogInsertSql(VoucherIID), u"insert into LInValidLog"_qs + values);

    // The texts run on the book, and the log items read back what they wrote.
    EXPECT_EQ(
        Conn.ExecuteBatchSql(JoinSqls({Book.NewLogInsertSql(VoucherIID), Book.RecheckLogInsertSql(VoucherIID),
                                       Book.InvalidLogInsertSql(VoucherIID)})),
        S_OK);
    // Reading the rows back shows that the table names work in SQL although their letter case
    // differs from the one used elsewhere, as in LNewlog and LNewLog. The apostrophe is doubled
    // only in the SQL text, so the item and its HTML show it once.
    for (const TGUID& kind : {NewLogKindIID, RecheckLogKindIID, InvalidLogKindIID}) {
        Ref<ILogItem> item = Book.GetLogItem(VoucherIID, kind);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->Get_UserName(), u"王'五"_qs);
        EXPECT_TRUE(item->InnerHtml().contains(u":王'五</A>"_qs));
    }
    Book.Logout();
}

// A working link gets one keep-alive call, and a broken one is closed before it is opened again.
// The user sees a notice only if that reconnect fails; with nobody logged in, even a broken link
// is left untouched.
TEST_F(TSqlAccountBookTest, KeepConnectedOnlyForALoggedInUser) {
    struct TCase {
        const char* name;
        bool login;
        bool broken;
        bool reconnectFails;
        QStringList calls;
        int notices;
    };
    const TCase cases[] = {
        {"nobody logged in, broken link", false, true, true, {}, 0},
        {"working link", true, false, false, {u"KeepAlive 120000"_qs}, 0},
        {"broken link repaired", true, true, false, {u"Disconnect"_qs, u"Connect"_qs}, 0},
        {"broken link not repaired", true, true, true, {u"Disconnect"_qs, u"Connect"_qs}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded calls and notices outlive a case, so both are emptied before the next one
        // is counted.
        Conn.LinkCalls.clear();
        Program.PopUp->Shown.clear();
        Conn.Broken = c.broken;
        Conn.ReconnectFails = c.reconnectFails;
        if (c.login) Book.Login(Account.get(), nullptr);
        Book.KeepConnected();
        EXPECT_EQ(Conn.LinkCalls, c.calls);
        // ASSERT stops the test on a wrong count, so the access to Shown[0] below can't run on an
        // empty list.
        ASSERT_EQ(int(Program.PopUp->Shown.size()), c.notices);
        if (c.notices) {
            const TMSNMSG& notice = Program.PopUp->Shown[0];
            EXPECT_EQ(notice.Flag, 4);
            EXPECT_EQ(notice.Title, u"网络通讯异常"_qs);
            EXPECT_EQ(notice.Content, u"系统尝试重新连接服务器失败"_qs);
            EXPECT_EQ(notice.ActionCnt, 0);
        }
        Book.Logout();
    }
}

// The book doesn't build analysis views itself: it answers null until a maker is put into
// AccountBookSlots, then hands over itself and the source.
TEST_F(TSqlAccountBookTest, AnalysisViewsComeFromTheViewLayer) {
    Ref<TFakeElement> source = MakeRef<TFakeElement>(u"单据"_qs);
    EXPECT_FALSE(Book.CreateClueView(source.get()));
    EXPECT_FALSE(Book.CreateMapView(nullptr));
    EXPECT_FALSE(Book.CreatePivotView(nullptr));
    EXPECT_FALSE(Book.Get_BaseFolder(GUID_NULL, GUID_NULL, nullptr));
    Ref<IContextMenuAble> menu;
    EXPECT_FALSE(Book.QueryContextMenuAble(menu));
    EXPECT_TRUE(Book.QueryLoginValid());

    IInterface* asked = nullptr;
    AccountBookSlots().NewClueView = [&](ISqlAccountBookElement* book, IInterface* s) -> Ref<IViewElement> {
        EXPECT_EQ(book, static_cast<ISqlAccountBookElement*>(&Book));
        // The source is noted before the throw, so it can still be checked afterwards. The
        // exception has to reach the caller and not be turned into a null view.
        asked = s;
        throw Exception(u"no relation diagram"_qs);
    };
    EXPECT_THROW(Book.CreateClueView(source.get()), Exception);
    EXPECT_EQ(asked, static_cast<IInterface*>(source.get()));
}

TEST_F(TSqlAccountBookTest, RightsSetsAreMadeOfTheBooksItems) {
    const QString xml =
        QStringLiteral("<root><Row IID=\"%1\" OPs=\"3\"/></root>").arg(KvAuthorityIIDs[2].ToString());
    Ref<IAuthoritySet2> set = Supports<IAuthoritySet2>(Book.PowerXmlToAuthoritySet(xml));
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->Get_PowerXml().contains(
        QStringLiteral("IID=\"%1\" OPs=\"3\"").arg(KvAuthorityIIDs[2].ToString())));
    // The hash is taken from the XML text as it was passed in, not from the text that the set
    // writes out again.
    EXPECT_EQ(Supports<IHashObject>(set)->Get_HashValue(), StrToHashValue(xml));
    // An element list without entries doesn't give an empty set: the result has the same text as a
    // newly made standard set.
    EXPECT_EQ(Book.XmlToAuthoritySet(u"<__AuthorityElements/>"_qs)->Get_Xml(),
              AuthorityElementsToTagText(NewKvAuthorityElements()));
}
