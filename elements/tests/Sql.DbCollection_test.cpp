// SQL lists on a real book: the compacted re-read that keeps its element objects, the change
// test against a second writer, a stopped and a failed read, the team a deleted voucher leaves,
// the "new" items of the menu, the HTML of a bare list and the faces the cellsets supply.
#include "elements/Sql.DbCollection.h"

#include "TestCellset.h"
#include "TestVoucher.h"
#include "core/tests/RecordingTaskCB.h"
#include "elements/Velm.ListItemCollection.h"

#include <QAction>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The in-store vouchers of the book by number.
class TInStoreList : public TDbVrCollection<TTestInStore> {
public:
    QString LastModified = u"select Max(ModifiedTime) from V_InStoreRoom"_qs;
    int FailAtRow = -1; // the row whose element cannot be made

    QString Caption() override { return u"入库单列表"_qs; }

protected:
    QString ReadSql() override {
        return u"select "_qs + Get_AccountBook()->Get_DataBaseModel()->Get_VrFdList(InStoreTypeIID) +
               u" from V_InStoreRoom order by SN"_qs;
    }
    QString LastModifiedSql() override { return LastModified; }
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) override {
        if (Index == FailAtRow) throw Exception(u"行无法读取"_qs);
        return TDbVrCollection<TTestInStore>::VarArryToElement(ArrList, Index);
    }
};

// A list row that renders its number as HTML.
class THtmlRow : public TLifeObject, public virtual IInnerHtmlElement {
public:
    explicit THtmlRow(QString Text) : FText(std::move(Text)) {}
    QString InnerHtml() override { return FText; }

private:
    QString FText;
};

// The voucher numbers as a bare list; rows without a number are skipped.
class TNumberList : public TDBSqlList {
protected:
    QString ReadSql() override { return u"select SN from V_InStoreRoom order by SN"_qs; }
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int) override {
        if (ArrList[0].ToString() == u"-") return {};
        return MakeRef<THtmlRow>(ArrList[0].ToString());
    }
};

struct TCollectionTest : ::testing::Test {
    TVoucherFile File;
    TVoucherFile::TOpened Program = File.Open();
    TVoucherFile::TOpened Other = File.Open(u"李四"_qs);
    Ref<TInStoreList> List = MakeRef<TInStoreList>();

    TCollectionTest() { TestApp(); }
    void SetUp() override { List->Set_AccountBook(Program.Book.get()); }

    QStringList Numbers() {
        QStringList sns;
        for (int i = 0; i < List->GetElements()->Count(); ++i)
            sns << dynamic_cast<TTestInStore*>(List->GetElements()->Get(i).get())->GetSN();
        return sns;
    }
    TTestInStore* At(int Index) { return dynamic_cast<TTestInStore*>(List->GetElements()->Get(Index).get()); }
};

} // namespace

TEST_F(TCollectionTest, CompactedReReadKeepsElementsAndTheChangeTestSeesTheOtherWriter) {
    const TGUID a = AddInStore(*Program.Conn, u"201507-001"_qs, 0);
    AddInStore(*Program.Conn, u"201507-002"_qs, 0);
    const TGUID c = AddInStore(*Program.Conn, u"201507-003"_qs, 0);
    ASSERT_EQ(List->Refresh(), S_OK);
    ASSERT_EQ(Numbers(), (QStringList{u"201507-001"_qs, u"201507-002"_qs, u"201507-003"_qs}));
    EXPECT_FALSE(List->QueryIsDirty());
    const Ref<IInterface> first = List->GetElements()->Get(0);
    const Ref<IInterface> second = List->GetElements()->Get(1);

    // Another program changes one voucher, deletes one and enters one.
    ASSERT_EQ(Other.Conn->ExecuteBatchSql(JoinSqls(
                  {Format(u"update V_InStoreRoom set Comments='改过',ModifiedTime=now() where IID=%s;", {G(a)}),
                   Format(u"delete from V_InStoreRoom where IID=%s;", {G(c)})})),
              S_OK);
    AddInStore(*Other.Conn, u"201507-004"_qs, 0);
    EXPECT_TRUE(List->QueryIsDirty());

    ASSERT_EQ(List->Refresh(), S_OK);
    EXPECT_EQ(Numbers(), (QStringList{u"201507-001"_qs, u"201507-002"_qs, u"201507-004"_qs}));
    EXPECT_EQ(List->GetElements()->Get(0), first);
    EXPECT_EQ(List->GetElements()->Get(1), second);
    EXPECT_EQ(At(0)->GetComments(), u"改过"_qs);
    EXPECT_FALSE(List->QueryIsDirty());

    // A list without a change query is never dirty and keeps no time.
    List->LastModified.clear();
    ASSERT_EQ(List->Refresh(), S_OK);
    EXPECT_EQ(List->Get_LastModifiedTime().Value, 0);
    AddInStore(*Other.Conn, u"201507-005"_qs, 0);
    EXPECT_FALSE(List->QueryIsDirty());
}

TEST_F(TCollectionTest, StoppedReadKeepsItsRowsAndTheNextRefreshReadsAgain) {
    for (int i = 1; i <= 5; ++i)
        AddInStore(*Program.Conn, Format(u"201507-%.3d", {i}), 0);
    const Ref<TRecordingTaskCB> progress = MakeRef<TRecordingTaskCB>();
    progress->StopWhen = [this] { return List->GetElements()->Count() >= 2; };
    EXPECT_EQ(List->Synchronization(0, progress.get()), S_FALSE);
    EXPECT_EQ(Numbers(), (QStringList{u"201507-001"_qs, u"201507-002"_qs}));
    EXPECT_EQ(progress->Tasks, QStringList{u"入库单列表"_qs});
    EXPECT_EQ(progress->Open, 0);
    EXPECT_EQ(List->Get_Synstatus(), SynStatusBlank);

    EXPECT_EQ(List->RefreshWhenBlank(), S_OK);
    EXPECT_EQ(Numbers().size(), 5);

    // A row that cannot become an element fails the read; the list keeps what it showed
    // before the read (nothing yet), not the rows read before the failure.
    List = MakeRef<TInStoreList>();
    List->Set_AccountBook(Program.Book.get());
    List->FailAtRow = 3;
    EXPECT_EQ(List->Refresh(), E_FAIL);
    EXPECT_EQ(Numbers().size(), 0);
    // A query the book refuses fails it as well.
    List->FailAtRow = -1;
    List->LastModified = u"select Max(NoSuchColumn) from V_InStoreRoom"_qs;
    EXPECT_EQ(List->Refresh(), E_FAIL);
    EXPECT_FALSE(List->QueryIsDirty());
}

// The read itself, by values and by type alike: the change time is there before the first row,
// rows come in order, and a stop, a failing row or a refused query end it with their result.
TEST_F(TCollectionTest, ListReadByValuesAndByTypeKeepsItsInvariants) {
    for (int i = 1; i <= 5; ++i)
        AddInStore(*Program.Conn, Format(u"201507-%.3d", {i}), 0);
    const QString lastModified = u"select Max(ModifiedTime) from V_InStoreRoom"_qs;
    const double latest = Program.Conn->Value(lastModified).ToDateTime().Value;
    ASSERT_NE(latest, 0);
    const QString readSql = u"select SN from V_InStoreRoom order by SN"_qs;
    const QStringList all{u"201507-001"_qs, u"201507-002"_qs, u"201507-003"_qs, u"201507-004"_qs, u"201507-005"_qs};

    struct TCase {
        const char* Name;
        QString LastModifiedSql;
        QString ReadSql;
        int StopAfter; // rows handed over before the user stops; -1 never
        int FailAt;    // the row whose step raises; -1 none
        HRESULT Result;
        QStringList Rows;
        double LastModified; // -1: the latest change; -2: not read
    };
    const QList<TCase> cases{
        {"every row", lastModified, readSql, -1, -1, S_OK, all, -1},
        {"no change query", QString(), readSql, -1, -1, S_OK, all, 0},
        {"stopped", lastModified, readSql, 2, -1, S_FALSE, all.mid(0, 2), -1},
        {"a row raises", lastModified, readSql, -1, 3, E_FAIL, all.mid(0, 3), -1},
        {"refused change query", u"select Max(NoSuchColumn) from V_InStoreRoom"_qs, readSql, -1, -1, E_FAIL, {}, -2},
        {"refused read", lastModified, u"select NoSuchColumn from V_InStoreRoom"_qs, -1, -1, E_FAIL, {}, -1},
    };
    for (const TCase& c : cases)
        for (const bool typed : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (typed ? " by type" : " by values"));
            const Ref<TRecordingTaskCB> progress = MakeRef<TRecordingTaskCB>();
            QStringList rows;
            progress->StopWhen = [&] { return c.StopAfter >= 0 && rows.size() >= c.StopAfter; };
            TSqlListRead read{Program.Conn, u"读取"_qs, c.LastModifiedSql, c.ReadSql, QString(), progress.get()};
            TDateTime modified = EncodeDateTime(2000, 1, 1, 0, 0, 0, 0);
            QList<double> modifiedAtRow;
            const auto step = [&](const QString& SN, int Index) {
                modifiedAtRow << modified.Value;
                if (Index == c.FailAt) throw Exception(u"行无法读取"_qs);
                EXPECT_EQ(Index, rows.size());
                rows << SN;
            };
            const HRESULT result =
                typed ? read.Run(modified, TSqlRowFunc([&](const TSqlRow& Row, int Index) { step(Row.ToString(0), Index); }))
                      : read.Run(modified, TArrayToElementFunc([&](const QList<Variant>& Values, int Index) {
                            step(Values[0].ToString(), Index);
                        }));
            EXPECT_EQ(result, c.Result);
            EXPECT_EQ(rows, c.Rows);
            const double expected = c.LastModified == -1 ? latest : c.LastModified;
            if (c.LastModified != -2) {
                EXPECT_EQ(modified.Value, expected);
            }
            for (const double atRow : modifiedAtRow)
                EXPECT_EQ(atRow, expected);
        }
}

TEST_F(TCollectionTest, DeletedVoucherLeavesTheList) {
    AddInStore(*Program.Conn, u"201507-001"_qs, 0);
    AddInStore(*Program.Conn, u"201507-002"_qs, 0);
    ASSERT_EQ(List->Refresh(), S_OK);
    ASSERT_EQ(List->Refresh(), S_OK); // reused elements do not join twice
    const Ref<ITeamSilk> silk = Supports<ITeamSilk>(List->GetElements()->Get(0));
    ASSERT_TRUE(silk);
    silk->LeaveandRefreshTeamsView();
    EXPECT_EQ(Numbers(), QStringList{u"201507-002"_qs});
}

TEST_F(TCollectionTest, NewItemOnlyInTheCellViewAndWithTheRight) {
    const auto menu = [this](const TGUID& View) {
        QList<QAction*> items;
        List->InitContextMenu(items, View);
        QStringList texts;
        for (QAction* item : items)
            texts << (item->isSeparator() ? u"-"_qs : item->text());
        qDeleteAll(items);
        return texts;
    };
    EXPECT_EQ(menu(ICellView::InterfaceIID), (QStringList{u"-"_qs, u"新建 入库单 (&N)"_qs, u"-"_qs}));
    EXPECT_EQ(menu(IHtmlView::InterfaceIID), QStringList());
    Program.User->Grant(InStoreTypeIID, 0x3F & ~2);
    EXPECT_EQ(menu(ICellView::InterfaceIID), QStringList());
}

TEST_F(TCollectionTest, BareListHtmlIsTheLastRowFirst) {
    AddInStore(*Program.Conn, u"A"_qs, 0);
    AddInStore(*Program.Conn, u"-"_qs, 0);
    AddInStore(*Program.Conn, u"B"_qs, 0);
    AddInStore(*Program.Conn, u"C"_qs, 0);
    const Ref<TNumberList> list = MakeRef<TNumberList>();
    list->Set_AccountBook(Program.Book.get());
    ASSERT_EQ(list->Refresh(), S_OK);
    EXPECT_EQ(list->InnerHtml(), u"<br>CBA"_qs);
    EXPECT_FALSE(list->QueryIsDirty());
    EXPECT_EQ(list->Get_LastModifiedTime().Value, 0);
}

namespace {

// A table face of the cellsets: answers ICellSet (its Data) or ISumAble for its collection.
class TFakeCells : public TContainedObject, public virtual ISumAble {
public:
    using TContainedObject::TContainedObject;
    Currency GetSum() override { return {}; }
};

class TSumRow : public TLifeObject, public virtual ISumAble {
public:
    Currency GetSum() override { return {}; }
};

} // namespace

TEST(TDBListItemCollection, FacesComeFromTheSuppliedHelpers) {
    const Ref<TDBListItemCollection> list = MakeRef<TRecentElementList>();
    EXPECT_FALSE(Supports<ISumAble>(list));
    EXPECT_TRUE(list->Data().IsEmpty());
    EXPECT_EQ(list->Caption(), u"当前录入列表"_qs);
    EXPECT_EQ(list->Get_TypeIID(), ListCollectionTypeIID);

    TCollectionHelperSlots& helperSlots = CollectionHelperSlots();
    int made = 0;
    helperSlots.CollectoinOp = {{ISumAble::InterfaceIID}, [&](IInterface* Controller) {
                                    ++made;
                                    return std::make_unique<TFakeCells>(Controller);
                                }};
    // Sums only while the first row has them; the helper is made once.
    EXPECT_FALSE(Supports<ISumAble>(list));
    list->GetElements()->Add(MakeRef<THtmlRow>(u"x"_qs));
    EXPECT_FALSE(Supports<ISumAble>(list));
    list->GetElements()->Clear();
    list->GetElements()->Add(MakeRef<TSumRow>());
    const Ref<ISumAble> sums = Supports<ISumAble>(list);
    ASSERT_TRUE(sums);
    EXPECT_NE(dynamic_cast<TFakeCells*>(sums.get()), nullptr);
    EXPECT_EQ(Supports<ISumAble>(list), sums);
    EXPECT_EQ(made, 1);
    helperSlots = TCollectionHelperSlots();
}

// The list pages load what a list gives as its data: its cellset, not a mere truth value.
TEST(TDBListItemCollection, ItsDataIsItsCellset) {
    TCellsetHelpersScope helpers;
    const Ref<TLIstItemCollection> list = MakeRef<TLIstItemCollection>();
    list->GetElements()->Add(MakeRef<THtmlRow>(u"x"_qs));
    const Ref<ICellSet> cells = list->Data().AsInterface<ICellSet>();
    ASSERT_TRUE(cells);
    EXPECT_EQ(cells->Get_Elements()->Count(), 1);
}
