// The analysis view elements and clue lines: the pivot and map views of a list (their texts,
// data, bars with and without a map row, the cause handed on), the diagram view of a document, and a
// clue line read from its row on a real book.
#include "elements/Orvane.DbClue.h"
#include "elements/Sql.ClueViewElement.h"
#include "elements/Sql.MapViewElement.h"
#include "elements/Sql.PiVotViewElement.h"

#include "accountbook/Velm.AccountBook.h"
#include "elements/Velm.ListItemCollection.h"
#include "elements/tests/TestCellset.h"
#include "elements/tests/TestVoucher.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

class TMapCellRow : public TCellRow, public virtual IMapValueRow {
public:
    using TCellRow::TCellRow;
    QString Get_IDCard() override { return u"430100"_qs; }
};

class TDiagramDoc : public TUniqueElement, public virtual IClueElement {
public:
    TDiagramDoc() { SetRandomUniqueIID(); }
    TGUID IID() override { return TUniqueElement::IID(); }
    QString Caption() override { return u"XS-001"_qs; }
    QString Hint() override { return u"出库单 XS-001"_qs; }
    QString TypeName() override { return u"出库单"_qs; }
    Ref<IClueLine> Get_SourceLine() override { return {}; }
    HRESULT GetFriends(IProgressTaskCallback*, Ref<IInterfaceList>&) override { return S_OK; }
    HRESULT GetDestLines(IProgressTaskCallback*, Ref<IInterfaceList>&) override { return S_OK; }
    HRESULT GetOtherDests(IProgressTaskCallback*, Ref<IInterfaceList>&) override { return S_OK; }
};

struct AnalysisViewTest : ::testing::Test {
    TCellsetHelpersScope Helpers;
    TVoucherFile File;
    TVoucherFile::TOpened Open = File.Open();

    AnalysisViewTest() {
        RegisterPivotView();
        RegisterClueView();
        RegisterClueLines();
    }
    ~AnalysisViewTest() override { AccountBookSlots() = {}; }

    // A filter list over rows of the kind, titled "出库单".
    template <class Row> Ref<TFilterByCellViewCollection> ListOf(int Rows) {
        const Ref<TInterfaceList> rows = MakeRef<TInterfaceList>();
        for (int i = 0; i < Rows; ++i) rows->Add(Ref<IInterface>(static_cast<IPriorityListItem*>(MakeRef<Row>(QList<Variant>{i}).get())));
        const Ref<TFilterByCellViewCollection> list = NewListItemCollection<TFilterByCellViewCollection>(rows.get(), nullptr);
        list->FTitle = u"出库单"_qs;
        list->FilterStr = u"=现款销售"_qs;
        list->FNavtiveElement = Ref<IInterface>(static_cast<IPriorityListItem*>(MakeRef<TCellRow>(QList<Variant>{}).get()));
        return list;
    }
};

TEST_F(AnalysisViewTest, PivotViewOfAListAndItsBar) {
    const Ref<TFilterByCellViewCollection> list = ListOf<TCellRow>(2);
    const Ref<IViewElement> view = Open.Book->CreatePivotView(list.get());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Caption(), u"出库单 -分析"_qs);
    EXPECT_EQ(view->TypeName(), u"透视分析"_qs);
    EXPECT_EQ(view->Hint(), u"=现款销售"_qs);
    EXPECT_EQ(view->ViewBy(), 10);
    EXPECT_EQ(view->IID(), list->IID());
    EXPECT_EQ(view->Data().AsInterface<ICellSet>().get(), Supports<ICellSet>(static_cast<IViewElement2*>(list.get())).get());
    // The analysed list's cause is handed on as it is.
    EXPECT_EQ(Supports<ICauseElement>(view.get()).get(), static_cast<ICauseElement*>(list.get()));
    // No map row, no map maker: "分析" and the chain back.
    EXPECT_EQ(NavBarText(Ref<IInterface>(view)), u"分析|[=现款销售]"_qs);

    // A first row on the map gives "地图" once the books make map views; an empty list never.
    AccountBookSlots().NewMapView = [](ISqlAccountBookElement*, IViewElement*) { return Ref<IViewElement>(); };
    const Ref<IViewElement> mapped = Open.Book->CreatePivotView(ListOf<TMapCellRow>(1).get());
    EXPECT_EQ(NavBarText(Ref<IInterface>(mapped)), u"[地图]|分析|[=现款销售]"_qs);
    const Ref<IViewElement> empty = Open.Book->CreatePivotView(ListOf<TMapCellRow>(0).get());
    EXPECT_EQ(NavBarText(Ref<IInterface>(empty)), u"分析|[=现款销售]"_qs);
    // A list without a cause: none handed on.
    const Ref<TCellList> plain = MakeCellList({{1}});
    EXPECT_FALSE(Supports<ICauseElement>(Open.Book->CreatePivotView(plain.get()).get()));
}

TEST_F(AnalysisViewTest, MapViewOfAListAndItsBar) {
    RegisterMapView();
    const Ref<TFilterByCellViewCollection> list = ListOf<TMapCellRow>(1);
    const Ref<IViewElement> view = Open.Book->CreateMapView(list.get());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Caption(), u"出库单 -地图"_qs);
    EXPECT_EQ(view->TypeName(), u"地图分析"_qs);
    EXPECT_EQ(view->Hint(), u"=现款销售"_qs);
    EXPECT_EQ(view->ViewBy(), 9);
    EXPECT_EQ(view->IID(), list->IID());
    EXPECT_EQ(view->Data().AsInterface<ICellSet>().get(), Supports<ICellSet>(static_cast<IViewElement2*>(list.get())).get());
    EXPECT_EQ(Supports<ICauseElement>(view.get()).get(), static_cast<ICauseElement*>(list.get()));
    // The rows are no pivot rows: "地图" and the chain back, no "分析".
    EXPECT_EQ(NavBarText(Ref<IInterface>(view)), u"地图|[=现款销售]"_qs);
    EXPECT_FALSE(Supports<ICauseElement>(Open.Book->CreateMapView(MakeCellList({{1}}).get()).get()));
}

TEST_F(AnalysisViewTest, DiagramViewOfADocument) {
    const Ref<TDiagramDoc> doc = MakeRef<TDiagramDoc>();
    const Ref<IViewElement> view = Open.Book->CreateClueView(static_cast<IClueElement*>(doc.get()));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Caption(), u"XS-001 -关系图"_qs);
    EXPECT_EQ(view->TypeName(), u"线索导航图"_qs);
    EXPECT_EQ(view->ViewBy(), 7);
    EXPECT_EQ(view->Data().AsInterface<IClueElement>().get(), static_cast<IClueElement*>(doc.get()));
    Ref<IInterfaceList> bar;
    EXPECT_EQ(NavBarText(Ref<IInterface>(view), &bar), u"关系图|[出库单]"_qs);
    EXPECT_EQ(FollowNavLink(bar, 1).get(), static_cast<IInterface*>(static_cast<IClueElement*>(doc.get())));
    // A source without a diagram is refused by name.
    const Ref<TCellRow> row = MakeRef<TCellRow>(QList<Variant>{});
    EXPECT_THROW(Open.Book->CreateClueView(static_cast<IPriorityListItem*>(row.get())), Exception);
}

TEST_F(AnalysisViewTest, ClueLineIsReadFromItsRowAndANullColumnKeepsItsValue) {
    const TGUID line = CreateRandomGUID(), source = CreateRandomGUID(), dest = CreateRandomGUID();
    ASSERT_EQ(Open.Conn->ExecuteBatchSql(Format(
                  u"insert into RWorkFlowLog(IID,UserName,Title,VSourceSN,VSourceIID,VSourceTypeIID,VDestSN,VDestIID,"
                  u"VDestTypeIID,VReplyLogIID) values (%s,'张三','生成出库单','RK-1',%s,%s,'CK-1',%s,%s,NULL);",
                  {G(line), G(source), G(InStoreTypeIID), G(dest), G(InStoreTypeIID)})),
              S_OK);
    const Ref<IClueLine> clue = Open.Book->GetClueLine(line);
    ASSERT_TRUE(clue);
    auto* read = dynamic_cast<TClueLine*>(clue.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->IID(), line);
    EXPECT_EQ(read->Detail.Title, u"生成出库单"_qs);
    EXPECT_EQ(read->Detail.VSourceIID, source);
    EXPECT_EQ(read->Detail.VDestSN, u"CK-1"_qs);
    EXPECT_EQ(read->Detail.VReplyLogIID, GUID_NULL);
    EXPECT_FALSE(Open.Book->GetClueLine(CreateRandomGUID())) << "no row, no line";
}

} // namespace
