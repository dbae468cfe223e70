// Dated-row lists by finance period on a real book with rows in three closed periods and open
// ones: what each list reads, its exact queries and captions, and how the bars walk the chain
// of periods to the open rows and back. Also the marshal list that makes its convert once.
#include "elements/Kv.Collections.Element.h"

#include "TestVoucher.h"
#include "elements/Sql.Collections.Marshal.h"
#include "elements/Sql.EmCollections.Builder.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The kind's id, which the convert answers and which the first test expects again in the column
// layout's key and in the link.
const TGUID LineTypeIID = TGUID::FromLiteral("{C75B43F3-FC37-4236-82E1-2C870689C24E}");

// A row known by its number.
class TNumberedRow : public TInterfacedElement, public virtual IElement {
public:
    // The number doubles as the caption, which is how the tests tell which rows a list has read.
    explicit TNumberedRow(QString SN) : FSN(std::move(SN)) {}
    TGUID IID() override { return GUID_NULL; }
    QString Caption() override { return FSN; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }

private:
    QString FSN;
};

// The in-store voucher rows as dated lines.
class TLineConvert : public TLifeObject, public virtual IDateMarshalConvert {
public:
    int Rows = 0;
    QString ElementType() override { return u"配件入库清单"_qs; }
    // Row[0] is the number because Get_FdList names SN first, and the marshal list below selects
    // SN alone; a field put before SN in either would give the rows wrong captions.
    Ref<IInterface> VarArryToElement(const QList<Variant>& Row, int Flag) override {
        EXPECT_EQ(Flag, 0);
        ++Rows;
        return MakeRef<TNumberedRow>(Row[0].ToString());
    }
    QString Get_FdList() override { return u"SN,VrDate"_qs; }
    QString Get_TbName() override { return u"V_InStoreRoom"_qs; }
    TGUID Get_TypeIID() override { return LineTypeIID; }
    // The expected queries sort by this field: "order by VrDate desc".
    QString Get_DateField() override { return u"VrDate"_qs; }
};

// A period with a random id, so that rows stored under one period cannot turn up under another,
// and with neighbours that the fixture links.
class TChainPeriod : public TFakePeriod {
public:
    TChainPeriod(QString YM) : TFakePeriod(CreateRandomGUID()), FYM(std::move(YM)) {}
    // Counted references: two neighbours that point at each other keep each other alive until one
    // of the links is cleared.
    Ref<IPeriodElement> Prior, Next;
    Ref<IPeriodElement> Get_PriorPeriod() override { return Prior; }
    Ref<IPeriodElement> Get_NextPeriod() override { return Next; }
    // The list's caption starts with this text: "2015年6月" and the convert's "配件入库清单" give
    // "2015年6月配件入库清单".
    QString Get_YMCaption() override { return FYM; }

private:
    QString FYM;
};

// The members are made in the order they stand, so File must come before Program, which is opened
// from it.
struct TPeriodLinesTest : ::testing::Test {
    TVoucherFile File;
    TVoucherFile::TOpened Program = File.Open();
    Ref<TLineConvert> Convert = MakeRef<TLineConvert>();
    Ref<TChainPeriod> May = MakeRef<TChainPeriod>(u"2015年5月"_qs);
    Ref<TChainPeriod> June = MakeRef<TChainPeriod>(u"2015年6月"_qs);
    Ref<TChainPeriod> July = MakeRef<TChainPeriod>(u"2015年7月"_qs);
    TElementCollectionBuilder Builder;

    TPeriodLinesTest() {
        TestApp();
        Builder = TElementCollectionBuilder{CreateRandomGUID(), Convert, Program.Book};
        // Links May, June and July both ways. May keeps no Prior and July no Next, and the bar
        // test relies on both ends.
        May->Next = June;
        June->Prior = May;
        June->Next = July;
        July->Prior = June;
    }
    // Break the cycles at teardown.
    ~TPeriodLinesTest() override { May->Next = June->Next = nullptr; }

    // Null for a list of another class; the callers use the result unchecked, so it is meant for
    // what the builder and the bar links give.
    static TOvDbElementCollection* AsList(const Ref<IInterface>& List) {
        return dynamic_cast<TOvDbElementCollection*>(List.get());
    }
    // Refreshes the list and returns its captions sorted, so that an expectation does not depend
    // on the order in which the query gives the rows.
    static QStringList Read(const Ref<IInterface>& List) {
        auto* list = AsList(List);
        EXPECT_EQ(list->Refresh(), S_OK);
        QStringList sns;
        for (int i = 0; i < list->GetElements()->Count(); ++i)
            sns << Supports<IElement>(list->GetElements()->Get(i))->Caption();
        sns.sort();
        return sns;
    }
};

} // namespace

TEST_F(TPeriodLinesTest, EachListReadsTheRowsOfItsPeriod) {
    AddInStore(*Program.Conn, u"M1"_qs, 0, May->IID());
    AddInStore(*Program.Conn, u"J1"_qs, 0, June->IID());
    AddInStore(*Program.Conn, u"J2"_qs, -1, June->IID());
    // Without a period argument the row belongs to the open list, whose query asks for VPeriodIID
    // is NULL.
    AddInStore(*Program.Conn, u"N1"_qs, 0);
    AddInStore(*Program.Conn, u"N2"_qs, -2);

    const Ref<IInterface> june = Builder.CreatePeriodCollection(June.get());
    const Ref<IInterface> open = Builder.CreateNoPeriodCollection();
    // The lines keep every row a period closed, whatever the voucher's state.
    EXPECT_EQ(Read(june), QStringList({u"J1"_qs, u"J2"_qs}));
    // A period without rows is no failure: Read still expects S_OK from the refresh, and the list
    // is just empty.
    EXPECT_EQ(Read(Builder.CreatePeriodCollection(July.get())), QStringList());
    EXPECT_EQ(Read(open), QStringList({u"N1"_qs, u"N2"_qs}));

    EXPECT_EQ(AsList(june)->ReadSql(), u"select SN,VrDate From V_InStoreRoom Where (VPeriodIID ={guid "_qs +
                                           June->IID().ToString() + u"}) order by VrDate desc;"_qs);
    // The count has the same condition as the read but no sorting; a change to one condition must
    // be made in the other, or the count no longer fits the rows.
    EXPECT_EQ(AsList(june)->CntSql(), u"select Count(1) From V_InStoreRoom Where (VPeriodIID ={guid "_qs +
                                          June->IID().ToString() + u"});"_qs);
    EXPECT_EQ(AsList(open)->ReadSql(),
              u"select SN,VrDate From V_InStoreRoom Where (VPeriodIID is NULL) order by VrDate desc;"_qs);
    EXPECT_EQ(AsList(open)->CntSql(), u"select Count(1) From V_InStoreRoom Where (VPeriodIID is NULL);"_qs);
    EXPECT_EQ(AsList(june)->Caption(), u"2015年6月配件入库清单"_qs);
    EXPECT_EQ(AsList(open)->Caption(), u"本期待结配件入库清单"_qs);
    // Every list has an identity of its own; all share the kind's column layout.
    EXPECT_NE(AsList(june)->IID(), AsList(open)->IID());
    // The builder's own id is not passed on to its lists here, unlike in the voucher lists' test,
    // where both lists carry it.
    EXPECT_NE(AsList(june)->IID(), Builder.UnqueIID);
    EXPECT_EQ(AsList(june)->Get_ColumnUniqueString(), LineTypeIID.ToString() + u"-0"_qs);
    EXPECT_EQ(AsList(june)->Href(), LineTypeIID.ToString() + u".folders["_qs + AsList(june)->IID().ToString() + u"]"_qs);
}

// Link numbers are places in the bar's text counted from 0: in "[主页]|2015年5月|[>]" the ">" is 2,
// and once "[<]" is there it is 3 and "<" is 1.
TEST_F(TPeriodLinesTest, BarsWalkAlongThreePeriods) {
    Ref<IInterfaceList> bar;
    // The oldest period has no "<"; ">" is always there.
    EXPECT_EQ(NavBarText(Builder.CreatePeriodCollection(May.get()), &bar), u"[主页]|2015年5月|[>]"_qs);
    const Ref<IInterface> june = FollowNavLink(bar, 2);
    EXPECT_EQ(AsList(june)->Caption(), u"2015年6月配件入库清单"_qs);
    EXPECT_EQ(NavBarText(june, &bar), u"[主页]|[<]|2015年6月|[>]"_qs);
    EXPECT_EQ(AsList(FollowNavLink(bar, 1))->Caption(), u"2015年5月配件入库清单"_qs);
    // Must be followed before the next NavBarText, which puts July's bar into the same variable.
    const Ref<IInterface> july = FollowNavLink(bar, 3);

    // The newest period leads on to the open rows, and they lead back to it.
    EXPECT_EQ(NavBarText(july, &bar), u"[主页]|[<]|2015年7月|[>]"_qs);
    // July has no next period, yet its ">" is there and leads to the list of the open rows.
    const Ref<IInterface> open = FollowNavLink(bar, 3);
    EXPECT_EQ(AsList(open)->Caption(), u"本期待结配件入库清单"_qs);
    EXPECT_EQ(NavBarText(open), u"[主页]|本期未结"_qs);
    // The same list object is asked again and now shows "<", so the bar follows the book's current
    // period at the time it is built, not at the time the list was made.
    Program.Book->CurrentPeriod = July;
    EXPECT_EQ(NavBarText(open, &bar), u"[主页]|[<]|本期未结"_qs);
    EXPECT_EQ(AsList(FollowNavLink(bar, 1))->Caption(), u"2015年7月配件入库清单"_qs);
    // Takes July back from the book before teardown, where the periods, declared after Program, go
    // first.
    Program.Book->CurrentPeriod = nullptr;
}

namespace {

// The dated lines as one marshal list, counting the converts it makes.
class TLineMarshalList : public TMarshalCollection {
public:
    // Tells whether the list keeps its convert: the count must stay 1 however often the list is
    // refreshed.
    int Made = 0;
    // Set to false, the list gets a null convert, which the second half of the test needs.
    bool WithConvert = true;
    QString Caption() override { return u"入库"_qs; }
    // Sorted by SN so that the test can expect "B" at index 1.
    QString ReadSql() override { return u"select SN From V_InStoreRoom order by SN;"_qs; }
    QString CntSql() override { return u"select Count(1) From V_InStoreRoom;"_qs; }

protected:
    Ref<IMarshalConvert> CreateMarshalConvert() override {
        ++Made;
        // Both branches are spelled as the same Ref type, since the conditional operator needs a
        // common one.
        return WithConvert ? Ref<IMarshalConvert>(MakeRef<TLineConvert>()) : Ref<IMarshalConvert>();
    }
};

} // namespace

TEST_F(TPeriodLinesTest, MarshalListMakesItsConvertOnceAndFailsWithoutOne) {
    AddInStore(*Program.Conn, u"A"_qs, 0);
    AddInStore(*Program.Conn, u"B"_qs, 0);
    const Ref<TLineMarshalList> list = MakeRef<TLineMarshalList>();
    list->Set_AccountBook(Program.Book.get());
    ASSERT_EQ(list->Refresh(), S_OK);
    // The second refresh is the point of the test: it must reuse the convert, and it must replace
    // the rows, or the count below would be 4 instead of 2.
    ASSERT_EQ(list->Refresh(), S_OK);
    EXPECT_EQ(list->GetElements()->Count(), 2);
    EXPECT_EQ(Supports<IElement>(list->GetElements()->Get(1))->Caption(), u"B"_qs);
    EXPECT_EQ(list->Made, 1);

    const Ref<TLineMarshalList> bare = MakeRef<TLineMarshalList>();
    bare->WithConvert = false;
    bare->Set_AccountBook(Program.Book.get());
    // Without a convert the refresh reports E_FAIL although the table has two rows, and the list
    // stays empty.
    EXPECT_EQ(bare->Refresh(), E_FAIL);
    EXPECT_EQ(bare->GetElements()->Count(), 0);
}
