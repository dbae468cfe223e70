// In-memory lists: filter results with their captions, columns, sums, navigation bars and rows
// that leave when deleted elsewhere.
#include "elements/Velm.ListItemCollection.h"

#include "core/velm.Silk.h"
#include "elements/Velm.CellsetFilter.h"
#include "elements/Velm.ColumnsAble.h"
#include "elements/tests/TestCellset.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using namespace kv::test;

// A row that knows the lists holding it, as elements do.
class TTeamRow : public TCellRow {
public:
    using TCellRow::TCellRow;
    // Only ITeamSilk is answered here, with the Silk member rather than the row object; any other
    // id goes on to TCellRow. The tests about leaving rows need this class because they call Silk
    // directly.
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override {
        if (IID != ITeamSilk::InterfaceIID) return TCellRow::QueryInterface(IID, Out);
        Out = Ref<IInterface>(static_cast<ITeamSilk*>(&Silk));
        return S_OK;
    }
    // Built on the row's IPriorityListItem side. Base classes are constructed before members, so
    // the pointer handed over already refers to a finished base.
    TSilkElement Silk{static_cast<IPriorityListItem*>(this)};
};

// A list shown in the grid view.
class TGridList : public TCellList {
public:
    // The grid test expects a filter over this list to report the same 2, and to carry a fixed
    // caption instead of the source's caption with (筛选) added.
    int ViewBy() override { return 2; }
};

struct TListItemCollectionTest : ::testing::Test {
    TCellsetHelpersScope Helpers;

    // The list's filter by the typed text on visible column 0.
    static Ref<IInterface> Filter(IInterface* List, const QString& Text) {
        // The caller must pass a list that supports ICellSet, as the result is used unchecked.
        const Ref<ICellSet> cells = Supports<ICellSet>(List);
        TCellsetFilterData filter;
        ParseCellsetFilter(Text, ecsText, filter);
        Ref<IInterface> result;
        // EXPECT and not ASSERT, since gtest's ASSERT macros cannot be used in a function that
        // returns a value. After a failure the result is still returned, so callers that need it
        // check it themselves.
        EXPECT_EQ(cells->GetFunc()->Execute(filter, nullptr, result), S_OK);
        return result;
    }
    // Reads the captions in link order, so comparisons also fix the order of the bar. Each link
    // must support IElement; one that does not would be dereferenced as null.
    static QStringList Captions(IInterfaceList* Links) {
        QStringList captions;
        for (int i = 0; i < Links->Count(); ++i) captions << Supports<IElement>(Links->Get(i))->Caption();
        return captions;
    }
};

// Of ab, ac and b, the text "a" keeps two rows, and "c" run over those two keeps only ac. Both
// results carry the root's caption with a single (筛选): the suffix does not pile up with depth, and
// only the hint tells the two apart.
TEST_F(TListItemCollectionTest, FilterOfAFilterIsCaptionedByTheRoot) {
    const Ref<TCellList> root = MakeCellList({{u"ab"_qs, 1}, {u"ac"_qs, 2}, {u"b"_qs, 3}});
    const Ref<IInterface> first = Filter(static_cast<IViewElement*>(root.get()), u"a"_qs);
    const Ref<IInterface> second = Filter(first.get(), u"c"_qs);
    for (const auto& [list, rows, hint] : {std::tuple{first, 2, u"like a "_qs}, std::tuple{second, 1, u"like c "_qs}}) {
        const Ref<IViewElement> view = Supports<IViewElement>(list);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->Caption(), u"当前录入列表(筛选)"_qs);
        EXPECT_EQ(view->Hint(), hint);
        EXPECT_EQ(view->TypeName(), u"数据过滤"_qs);
        EXPECT_EQ(view->ViewBy(), 1);
        EXPECT_EQ(Supports<ICollection>(list)->Get_Elements()->Count(), rows);
    }
    // The cause is the list filtered directly, the same object, and not the root of the chain.
    EXPECT_EQ(Supports<ICauseElement>(second)->Get_NavtiveElement().get(), first.get());
    const Ref<IInterfaceList> links = MakeRef<TInterfaceList>();
    // The bar runs from the nearest list back to the root: the list's own text, its cause's text,
    // then the root under its caption.
    Supports<IViewElement2>(second)->Init_NavBars(links.get());
    EXPECT_EQ(Captions(links.get()), (QStringList{u"like c "_qs, u"like a "_qs, u"当前录入列表"_qs}));
    // The filtered lists keep the layout of the list they came from.
    EXPECT_EQ(Supports<IColumnUniqueElement>(second)->Get_ColumnUniqueString(), root->Key);

    // A list without source and title.
    const Ref<TFilterByCellViewCollection> plain = MakeRef<TFilterByCellViewCollection>();
    // With neither source nor title the caption is a fixed text, and the column layout interface
    // is not offered, as there is no source list to take a key from. A title, once set, replaces
    // the fixed text.
    EXPECT_EQ(plain->Caption(), u"搜索过滤结果"_qs);
    EXPECT_FALSE(Supports<IColumnUniqueElement>(static_cast<IViewElement*>(plain.get())));
    plain->FTitle = u"标题"_qs;
    EXPECT_EQ(plain->Caption(), u"标题"_qs);
}

// Hiding column 1 leaves absolute columns 0 and 2 visible, so visible position 1 means absolute
// column 2. That is why the sort is set with 1 but read back from the filter result as 2.
// ColumnTexts counts visible positions too: its 1 yields "y", not the hidden number 2.
TEST_F(TListItemCollectionTest, FilterTakesTheColumnsAndSortOfItsSource) {
    const Ref<TCellList> root = MakeCellList({{u"a"_qs, 1, u"x"_qs}, {u"b"_qs, 2, u"y"_qs}});
    const Ref<IColumnsAble> columns = Supports<IColumnsAble>(static_cast<IViewElement*>(root.get()));
    columns->IniTCellColumns();
    columns->Set_ColumnVisible(1, false);
    columns->SetVisibleSortIndex(1);
    // The same position a second time turns the direction instead of choosing a new column.
    columns->SetVisibleSortIndex(1); // descending
    const Ref<IInterface> found = Filter(static_cast<IViewElement*>(root.get()), u"b"_qs);
    const Ref<IColumnsAble> copied = Supports<IColumnsAble>(found);
    EXPECT_EQ(copied->Get_VisibleCount(), 2);
    EXPECT_EQ(copied->Get_SortIndex(), 2);
    EXPECT_EQ(copied->GetSortDirection(), updDown);
    EXPECT_EQ(ColumnTexts(Supports<ICellSet>(found).get(), 1), QStringList{u"y"_qs});
}

// Sums are offered only while the first row has one: an empty result shows no sum texts.
TEST_F(TListItemCollectionTest, EmptyResultHasNoSum) {
    const Ref<TCellList> root = MakeRef<TCellList>();
    root->AddRow(MakeRef<TSumCellRow>(QList<Variant>{u"a"_qs}, Currency(5)));
    EXPECT_TRUE(Supports<ISumAble>(Filter(static_cast<IViewElement*>(root.get()), u"a"_qs)));
    // No row contains "z", so there is no first row to ask and the interface is refused, although
    // the source list has a sum.
    EXPECT_FALSE(Supports<ISumAble>(Filter(static_cast<IViewElement*>(root.get()), u"z"_qs)));
}

TEST_F(TListItemCollectionTest, DeletedRowLeavesTheFilterList) {
    const Ref<TCellList> root = MakeRef<TCellList>();
    const Ref<TTeamRow> gone = MakeRef<TTeamRow>(QList<Variant>{u"a1"_qs});
    root->AddRow(gone);
    root->AddRow(MakeRef<TTeamRow>(QList<Variant>{u"a2"_qs}));
    const Ref<IInterface> found = Filter(static_cast<IViewElement*>(root.get()), u"a"_qs);
    // Taken before the row leaves and read again afterwards, so the count going from 2 to 1 shows
    // that the same list was changed in place, without a second filter run.
    const Ref<IInterfaceList> rows = Supports<ICollection>(found)->Get_Elements();
    ASSERT_EQ(rows->Count(), 2);
    gone->Silk.LeaveandRefreshTeamsView();
    ASSERT_EQ(rows->Count(), 1);
    EXPECT_EQ(Supports<IPriorityListItem>(rows->Get(0))->Values(0).ToString(), u"a2"_qs);
}

// A row outliving its filter list is not left pointing at it.
TEST_F(TListItemCollectionTest, RowOutlivesItsFilterList) {
    const Ref<TCellList> root = MakeRef<TCellList>();
    const Ref<TTeamRow> row = MakeRef<TTeamRow>(QList<Variant>{u"a"_qs});
    root->AddRow(row);
    // The result is not kept, so the filter list is released at the end of this statement while
    // the row lives on in root. A pointer left behind in the row's Silk would be used by the next
    // call.
    Filter(static_cast<IViewElement*>(root.get()), u"a"_qs);
    row->Silk.LeaveandRefreshTeamsView(); // the list is gone: nothing to call
    // The source list keeps its row: leaving must not reach it.
    EXPECT_EQ(root->GetElements()->Count(), 1);
}

// A grid-view chain of five filters: this list's text, three cause links, then the view reached.
TEST_F(TListItemCollectionTest, GridNavigationBarShowsThreeCausesThenTheView) {
    const Ref<TGridList> root = MakeRef<TGridList>();
    root->AddRow(MakeRef<TCellRow>(QList<Variant>{u"abcde"_qs}));
    Ref<IInterface> list = Ref<IInterface>(static_cast<IViewElement*>(root.get()));
    // "abcde" contains each of the five letters, so every step keeps the row and only the chain
    // grows. Each result becomes the source of the next.
    for (const QString& text : {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs, u"e"_qs}) list = Filter(list.get(), text);
    const Ref<IViewElement2> last = Supports<IViewElement2>(list);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->ViewBy(), 2);
    EXPECT_EQ(last->Caption(), u"搜索过滤结果"_qs);
    const Ref<IInterfaceList> links = MakeRef<TInterfaceList>();
    EXPECT_EQ(last->Init_NavBars(links.get()), 1);
    // The chain is e, d, c, b, a, root. The list's own text is "like e", the three causes are d, c
    // and b, and the view reached is the list filtered by "a", shown by its caption and not as
    // "like a". The root does not appear.
    EXPECT_EQ(Captions(links.get()),
              (QStringList{u"like e "_qs, u"like d "_qs, u"like c "_qs, u"like b "_qs, u"搜索过滤结果"_qs}));

    // Two filters deep: both texts, then the root view.
    const Ref<IViewElement2> second =
        Supports<IViewElement2>(Filter(Filter(static_cast<IViewElement*>(root.get()), u"a"_qs).get(), u"b"_qs));
    // Emptied so that the comparison below sees only the links of the second list.
    links->Clear();
    // The inner filter's temporary reference ended with the statement above, so "like a" can be
    // shown only if the outer list keeps its cause alive.
    second->Init_NavBars(links.get());
    EXPECT_EQ(Captions(links.get()), (QStringList{u"like b "_qs, u"like a "_qs, u"当前录入列表"_qs}));
}

// The program's factories make the list of each kind over the given rows.
TEST_F(TListItemCollectionTest, ProgramFactoriesMakeEachKind) {
    const Ref<TCellList> source = MakeCellList({{u"a"_qs}, {u"b"_qs}});
    struct {
        const char* Name;
        TCollectionKind Kind;
        // Empty means that no title is passed, and the caption then comes from the source or, for
        // the grid kind, from the fixed text.
        std::optional<QString> Title;
        QString Caption;
        int ViewBy;
    } cases[] = {
        {"cell view with title", TCollectionKind::FilterByCellView, u"标题"_qs, u"标题"_qs, 1},
        {"cell view from a source", TCollectionKind::FilterByCellView, std::nullopt, u"当前录入列表(筛选)"_qs, 1},
        {"grid view", TCollectionKind::FilterViewByGridView, std::nullopt, u"搜索过滤结果"_qs, 2},
        {"selected rows", TCollectionKind::SelectedRange, std::nullopt, u"当前录入列表(筛选)"_qs, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The source is a plain cell list, so the 2 expected for the grid kind comes from the kind
        // asked for and not from the source. The rows are handed over ready made: both must come
        // back, in order, with no filtering.
        const Ref<IViewElement> list = Supports<IViewElement>(ProgramSlots().NewCollection(
            {c.Kind, c.Title, u"条件"_qs, static_cast<IViewElement*>(source.get()), nullptr, source->GetElements().get()}));
        // A failure here leaves the whole test, so later cases do not run; the trace above names
        // the case that stopped it.
        ASSERT_TRUE(list);
        EXPECT_EQ(list->Caption(), c.Caption);
        EXPECT_EQ(list->ViewBy(), c.ViewBy);
        EXPECT_EQ(ColumnTexts(Supports<ICellSet>(list).get(), 0), (QStringList{u"a"_qs, u"b"_qs}));
    }
}

// A document with a page of its own.
class TPageDoc : public TCellRow, public virtual IDoc {
public:
    // The base is initialised before the member, so the cell gets its copy of the page before the
    // string is moved into Page.
    explicit TPageDoc(QString page) : TCellRow({page}), Page(std::move(page)) {}
    QString Caption() override { return Page; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    QString Content() override { return Page; }
    TGUID IID() override { return TCellRow::IID(); }
    QString Page;
};

// The documents entered in one loop show as their pages.
TEST_F(TListItemCollectionTest, RecentListShowsItsDocumentsPages) {
    const Ref<TRecentElementList> recent = MakeRef<TRecentElementList>();
    recent->GetElements()->Add(MakeRef<TPageDoc>(u"<p>甲</p>"_qs));
    recent->GetElements()->Add(MakeRef<TPageDoc>(u"<p>乙</p>"_qs));
    EXPECT_EQ(recent->ViewBy(), 0);
    EXPECT_EQ(recent->TypeName(), u"单据集合"_qs);
    // The pages are joined in the order the documents were added, with nothing between them.
    EXPECT_EQ(recent->Data().ToString(), u"<p>甲</p><p>乙</p>"_qs);
}

} // namespace
} // namespace kv
