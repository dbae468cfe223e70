// Date-range lists of dated rows: the queries and captions for a table of business dates, a
// catalog with and without a condition, what they read on a real book, and the element
// collection builder's lists and identity.
#include "elements/Sql.Collections.DateMarshal.h"

#include "TestVoucher.h"
#include "elements/Sql.EmCollections.Builder.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Stub converters supply the table, columns, date field and caption text, and the date-range
// collections turn them into a read query, a count query and a caption. The range comes from the
// book's BusinessDate, which the tests set before creating such a list, while a catalog's
// condition is asked for when a query is built. Refresh then runs the read query, and the
// converter turns the rows it returns into elements.
const TGUID LineTypeIID = TGUID::FromLiteral("{C75B43F3-FC37-4236-82E1-2C870689C24E}");

// A row of the in-store table: its GUID and number.
class TLineRow : public TInterfacedElement, public virtual IElement {
public:
    TLineRow(const TGUID& IID, QString SN) : FIID(IID), FSN(std::move(SN)) {}
    TGUID IID() override { return FIID; }
    QString Caption() override { return FSN; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }

private:
    TGUID FIID;
    QString FSN;
};

// The in-store rows as dated lines; optionally narrowed to a catalog.
class TLineConvert : public TLifeObject, public virtual IDateMarshalConvert {
public:
    QString ElementType() override { return u"配件入库清单"_qs; }
    // Row has the order of Get_FdList: IID at 0, SN at 1, with the date at 2 not needed here. A
    // new element is made on each call, which is why a second Refresh gives other objects.
    Ref<IInterface> VarArryToElement(const QList<Variant>& Row, int) override {
        TGUID iid;
        TVarOp{Row[0]}.AsGUID(iid);
        return MakeRef<TLineRow>(iid, Row[1].ToString());
    }
    QString Get_FdList() override { return u"IID,SN,VrDate"_qs; }
    QString Get_TbName() override { return u"V_InStoreRoom"_qs; }
    TGUID Get_TypeIID() override { return LineTypeIID; }
    QString Get_DateField() override { return u"VrDate"_qs; }
};

// The lists are given only this one object and find the catalog side through its second interface.
class TCatalogLineConvert : public TLineConvert, public virtual ICatalogConvert {
public:
    QString Condition;
    QString Get_CatalogSql() override { return Condition; }
    QString Get_CatalogDesc() override { return u"散户"_qs; }
    Ref<IInterface> Get_CatalogLink() override { return {}; }
    QString Get_CatalogLinkName() override { return {}; }
    TGUID Get_CatalogManagerIID() override { return GUID_NULL; }
};

struct TDateListTest : ::testing::Test {
    TVoucherFile File;
    // Opened from File, so File has to stay declared above it: members are initialised in
    // declaration order.
    TVoucherFile::TOpened Program = File.Open();
    Ref<TLineConvert> Convert = MakeRef<TLineConvert>();

    TDateListTest() { TestApp(); }
    static TOvDbElementCollection* AsList(const Ref<IInterface>& List) {
        return dynamic_cast<TOvDbElementCollection*>(List.get());
    }
};

const QString Row = u"select IID,SN,VrDate From V_InStoreRoom "_qs;

} // namespace

TEST_F(TDateListTest, BusinessDatesGiveTheRangesOfTheBooksLists) {
    struct TCase {
        const char* Name;
        TDateTime BusinessDate;
        int Kind;
        QString From, Too, Caption;
    };
    // Weeks run from Monday to Sunday: Sunday 2015-07-19 belongs to the week from the 13th, and
    // 2014-12-31 to the one ending in January. For the last month, 31 March has to give 1 to 28
    // February, so the day number cannot simply be kept.
    const TCase cases[] = {
        {"today", EncodeDate(2015, 7, 20), 0, u"2015-07-20"_qs, u"2015-07-20"_qs, u"本日配件入库清单"_qs},
        {"this week on a Sunday", EncodeDate(2015, 7, 19), 1, u"2015-07-13"_qs, u"2015-07-19"_qs,
         u"本周配件入库清单"_qs},
        {"this week across the year end", EncodeDate(2014, 12, 31), 1, u"2014-12-29"_qs, u"2015-01-04"_qs,
         u"本周配件入库清单"_qs},
        {"this month", EncodeDate(2016, 2, 3), 2, u"2016-02-01"_qs, u"2016-02-29"_qs, u"本月配件入库清单"_qs},
        {"last month after February", EncodeDate(2015, 3, 31), 3, u"2015-02-01"_qs, u"2015-02-28"_qs,
         u"上月配件入库清单"_qs},
        {"last month in January", EncodeDate(2015, 1, 15), 3, u"2014-12-01"_qs, u"2014-12-31"_qs,
         u"上月配件入库清单"_qs},
        {"this year", EncodeDate(2015, 7, 20), 4, u"2015-01-01"_qs, u"2015-12-31"_qs, u"本年配件入库清单"_qs},
        {"last year on New Year's day", EncodeDate(2016, 1, 1), 5, u"2015-01-01"_qs, u"2015-12-31"_qs,
         u"去年配件入库清单"_qs},
    };
    const TGUID iid = CreateRandomGUID();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Program.Book->BusinessDate = c.BusinessDate;
        const Ref<IInterface> list = NewDateRangeCollection(Program.Book.get(), c.Kind, Convert.get(), iid);
        // The upper bound runs to the last millisecond of the day, since a bare date would stand
        // for midnight and drop later times on that day.
        const QString between = u"VrDate between #"_qs + c.From + u" 00:00:00# and #"_qs + c.Too + u" 23:59:59.999#"_qs;
        // The texts are compared exactly: two blanks after Where and no brackets here, one blank
        // and brackets in the count.
        EXPECT_EQ(AsList(list)->ReadSql(), Row + u"Where  "_qs + between + u" order by VrDate desc;"_qs);
        EXPECT_EQ(AsList(list)->CntSql(), u"select Count(1) From V_InStoreRoom Where ("_qs + between + u");"_qs);
        EXPECT_EQ(AsList(list)->Caption(), c.Caption);
        EXPECT_EQ(AsList(list)->IID(), iid);
    }
    // Kind 7 has no date condition, so the business date left by the last case has no effect. The
    // kinds 8 and -1 below give an empty reference, not an unrestricted list.
    const Ref<IInterface> all = NewDateRangeCollection(Program.Book.get(), 7, Convert.get(), iid);
    EXPECT_EQ(AsList(all)->ReadSql(), Row + u"order by VrDate desc;"_qs);
    EXPECT_EQ(AsList(all)->CntSql(), u"select Count(1) From V_InStoreRoom;"_qs);
    EXPECT_EQ(AsList(all)->Caption(), u"所有配件入库清单"_qs);
    EXPECT_FALSE(NewDateRangeCollection(Program.Book.get(), 8, Convert.get(), iid));
    EXPECT_FALSE(NewDateRangeCollection(Program.Book.get(), -1, Convert.get(), iid));
}

TEST_F(TDateListTest, CatalogConditionJoinsTheDateAndABlankOneIsLeftOut) {
    const Ref<TCatalogLineConvert> catalog = MakeRef<TCatalogLineConvert>();
    const TElementCollectionBuilder builder{GUID_NULL, catalog, Program.Book};
    // Both lists are made before Condition is set; the changing results below show that the
    // queries are composed when asked for.
    const Ref<IInterface> all = builder.CreateAllRow(), year = builder.CreateYearRange(2014);
    const QString between = u"VrDate between #2014-01-01 00:00:00# and #2014-12-31 23:59:59.999#"_qs;

    // A single space, not an empty string: taken as a condition it would leave a bare Where with
    // nothing after it.
    catalog->Condition = u" "_qs;
    EXPECT_EQ(AsList(all)->ReadSql(), Row + u"order by VrDate desc;"_qs);
    EXPECT_EQ(AsList(all)->CntSql(), u"select Count(1) From V_InStoreRoom;"_qs);
    EXPECT_EQ(AsList(year)->ReadSql(), Row + u"Where ("_qs + between + u") order by VrDate desc;"_qs);

    catalog->Condition = u"Provider_IID is NULL"_qs;
    EXPECT_EQ(AsList(all)->ReadSql(), Row + u"Where Provider_IID is NULL order by VrDate desc;"_qs);
    EXPECT_EQ(AsList(all)->CntSql(), u"select Count(1) From V_InStoreRoom Where Provider_IID is NULL;"_qs);
    // With two conditions each gets its own brackets, so an "or" inside the catalog's condition
    // could not reach past the date.
    EXPECT_EQ(AsList(year)->CntSql(),
              u"select Count(1) From V_InStoreRoom Where (("_qs + between + u") and (Provider_IID is NULL));"_qs);
    EXPECT_EQ(AsList(year)->Caption(), u"散户.2014年配件入库清单"_qs);
}

TEST_F(TDateListTest, BuilderListsReadNewElementsEachTime) {
    AddInStore(*Program.Conn, u"A"_qs, 0);
    AddInStore(*Program.Conn, u"B"_qs, -1);
    Program.Book->BusinessDate = EncodeDate(2015, 7, 20);
    const TElementCollectionBuilder builder{CreateRandomGUID(), Convert, Program.Book};

    const Ref<IInterface> month = builder.CreateThisMonth();
    ASSERT_EQ(AsList(month)->Refresh(), S_OK);
    // Both rows count, though their statuses are 0 and -1: this converter adds no status
    // condition.
    ASSERT_EQ(AsList(month)->GetElements()->Count(), 2);
    // Holding the reference keeps the old element alive, so a new one cannot reuse its address and
    // make the comparison below misleading.
    const Ref<IInterface> first = AsList(month)->GetElements()->Get(0);
    ASSERT_EQ(AsList(month)->Refresh(), S_OK);
    EXPECT_NE(AsList(month)->GetElements()->Get(0).get(), first.get());
    ASSERT_EQ(AsList(builder.CreatePriorMonth())->Refresh(), S_OK);
    EXPECT_EQ(AsList(builder.CreatePriorMonth())->GetElements()->Count(), 0);

    // The business date is far from the computer's: the full date, not "今日".
    EXPECT_EQ(AsList(builder.CreateToday())->Caption(), u"2015年 7月 20 日配件入库清单"_qs);
    // 2015-07-20 is the Monday that opens ISO week 30.
    EXPECT_EQ(AsList(builder.CreateThisWeek())->Caption(), u"2015年30周配件入库清单"_qs);
    EXPECT_EQ(AsList(builder.CreateAllRow())->IID(), builder.UnqueIID);
    // Month lists get a new IID on each creation, while the all-rows list above keeps the
    // builder's, which its link is built from.
    EXPECT_NE(AsList(builder.CreateThisMonth())->IID(), AsList(builder.CreateThisMonth())->IID());
    EXPECT_EQ(AsList(builder.CreateThisYear())->Get_ColumnUniqueString(), LineTypeIID.ToString() + u"-0"_qs);
    EXPECT_EQ(AsList(builder.CreateAllRow())->Href(),
              LineTypeIID.ToString() + u".folders["_qs + builder.UnqueIID.ToString() + u"]"_qs);

    // The year list's bar leads to the years around it and to the year's month chart.
    const Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
    const Ref<IInterface> year = builder.CreateThisYear();
    dynamic_cast<IViewElement2*>(year.get())->Init_NavBars(bar.get());
    ASSERT_EQ(bar->Count(), 5);
    EXPECT_EQ(Supports<IElement>(Supports<IShortCutElement>(bar->Get(3))->QueryLinkElement())->Caption(),
              u"2015年 配件入库清单 月度计数图表"_qs);
    EXPECT_EQ(Supports<IElement>(bar->Get(2))->Caption(), u"2015年 明细"_qs);
    // The bar holds a shortcut; the list for 2014 comes from following it with QueryLinkElement.
    const Ref<IInterface> prior = Supports<IShortCutElement>(bar->Get(1))->QueryLinkElement();
    EXPECT_EQ(AsList(prior)->Caption(), u"2014年配件入库清单"_qs);
}
