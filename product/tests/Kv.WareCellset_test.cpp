// The list and editing forms of the ware lines: the row class of each voucher kind, the faces
// each form answers, and the list columns of the five kinds with the price rights of the user
// (masked cells, no totals of them in the cellset's sums and footer, rich values alike).
#include "elements/Velm.CellsetOp.h"
#include "product/Kv.WareCellset.h"

#include "TestWares.h"
#include "accountbook/Kv.Authority.h"
#include "core/velm.ECS.h"
#include "elements/Sql.DbAtomBeElement.h"
#include "elements/Velm.DesignAbleCellset.h"

#include <gtest/gtest.h>

#include <QAction>

#include <typeinfo>

using namespace kv;
using namespace kv::test;

namespace {

// A ware with a link and a folder, as the base data's wares have them.
class TLinkedWare : public TFakeWare, public virtual IHrefElement, public virtual IInFolderElement {
public:
    QString Href() override { return {}; }
    QString imgsrc() override { return {}; }
    QString Get_HrefText() override { return u"<A>"_qs + SerialCode + u"</A>"_qs; }
    QString Get_FolderPath() override { return u"发动机"_qs; }
    QString Get_FullPath() override { return u"配件\\发动机"_qs; }
};

// The element interface of in-store vouchers, whose lines are TInAdvWareRow.
TGUID InStoreLinesIID() {
    return TGUID::FromLiteral("{1FCBC327-F8A1-4EF4-B562-55C91C64BD4C}");
}

// The in-price rights bits: 0 reference in-price, 2 period cost, 3 transfer price.
constexpr int32_t ReferIn = 1 << 0, PeriodCost = 1 << 2, Transfer = 1 << 3;

class TWareCellsetTest : public testing::Test {
protected:
    TProgramScope Program;
    Ref<TFakeKvBook> Book = MakeRef<TFakeKvBook>();
    Ref<TFakeAccount> User = MakeRef<TFakeAccount>(u"clerk"_qs, QString());
    Ref<TLinkedWare> Bolt = MakeRef<TLinkedWare>();

    void SetUp() override {
        Bolt->SerialCode = u"B-100"_qs;
        Bolt->WareName = u"螺栓"_qs;
        Bolt->ApplyFor = u"捷达"_qs;
        Bolt->FactorySN = u"F-1"_qs;
        Bolt->OtherDeploy = u"M8"_qs;
        Bolt->Origin = u"长春"_qs;
        Bolt->BarCode = u"6900000000001"_qs;
        Bolt->Stock = Currency(40);
        Bolt->MoveIn = Currency(10);
        Bolt->PeriodPrice = Currency(9);
        Bolt->OutStand = Currency(15);
        Book->Wares << Ref<TFakeWare>(Bolt);
        Book->LoginAs(User);
        Grant(0, 0);
    }
    void Grant(int32_t InPrice, int32_t OutPrice) {
        User->Grant(TInPriceAuthorityElement::ClassIID, InPrice);
        User->Grant(TOutPriceAuthorityElement::ClassIID, OutPrice);
    }
    // A line of the kind with Bolt (or no ware), quantity and price.
    template <class TRow> Ref<TAdvWareRow> Line(const char16_t* number, const char16_t* price, bool ware = true) {
        Ref<TAdvWareRow> row = MakeRef<TRow>();
        row->Set_AccountBook(Book.get());
        if (ware) row->Set_WareElement(Bolt.get());
        row->Detail.unitName = u"只"_qs;
        row->Detail.Number = Curr(number);
        row->Detail.PerPrice = Curr(price);
        row->Detail.Comments = u"急件"_qs;
        return row;
    }
    static QString Shown(IPriorityListItem* row, int col) { return FormatECSValue(row->ColumnStyle(col), row->Values(col)); }
};

} // namespace

TEST_F(TWareCellsetTest, EachVoucherKindGetsItsRowClass) {
    const struct {
        const char* Type;
        const std::type_info& Row;
        int Columns;
    } cases[] = {
        {"{5DDC7B6B-A7F2-4300-AEB7-165B356483DB}", typeid(TOrderAdvWareRow), 7},
        {"{1FCBC327-F8A1-4EF4-B562-55C91C64BD4C}", typeid(TInAdvWareRow), 7},
        {"{E1DFC8C2-6006-46F6-B989-A817F56302CE}", typeid(TOutAdvWareRow), 7},
        {"{0DEFB992-67BE-41CE-ABE2-41A1305849EE}", typeid(TMoveAdvWareRow), 6},
        {"{5E57AF93-396F-4EA5-A952-32524EA230AB}", typeid(TQuotationAdvWareRow), 7},
        {"{2B1B3A0C-24A5-4C3B-8C9A-3E3E6A35F2B1}", typeid(TAdvCommWareRow), 6}, // e.g. a payment
    };
    const QString xml = Format(u"<Wareset><WareRow WareIID=\"%s\" Number=\"2\" PerPrice=\"3\"/></Wareset>",
                               {Bolt->IID().ToString()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        const TGUID type = TGUID::Parse(QString::fromLatin1(c.Type));
        Ref<TWareRowset> rows = NewWareRowset(Book.get(), xml, type);
        ASSERT_EQ(rows->Get_Elements()->Count(), 1);
        IInterface* row = rows->Get_Elements()->Get(0).get();
        EXPECT_TRUE(typeid(*row) == c.Row) << typeid(*row).name();
        EXPECT_EQ(rows->Get_ColumnCount(), c.Columns);
        EXPECT_EQ(rows->FHashValue, 0u);

        // The list form carries the text's hash and the period; its lines take the period.
        const TGUID period = CreateRandomGUID();
        Ref<TWareCellset> list = NewWareCellset(Book.get(), xml, type, period);
        EXPECT_EQ(list->FHashValue, uint32_t(StrToHashValue(xml)));
        EXPECT_EQ(dynamic_cast<TWareRow*>(list->Get_Elements()->Get(0).get())->PeriodIID, period);
        EXPECT_TRUE(typeid(*list->Get_Elements()->Get(0)) == c.Row);
    }
    // A text that does not load gives an empty set.
    EXPECT_EQ(NewWareRowset(Book.get(), u"<Wareset><WareRow"_qs, GUID_NULL)->Get_Elements()->Count(), 0);
    Ref<IInterfaceList> common = NewCommWareset(Book.get(), xml);
    ASSERT_EQ(common->Count(), 1);
    EXPECT_TRUE(typeid(*common->Get(0)) == typeid(TAdvCommWareRow));
}

TEST_F(TWareCellsetTest, FormsAnswerTheirFacesAndCopyThemselves) {
    Ref<TWareCellset> list = NewWareCellset(Book.get(), QString(), InStoreLinesIID(), GUID_NULL);
    EXPECT_FALSE(Supports<IRowSet>(static_cast<IWareSet*>(list.get())));
    Ref<IDesignAbleCellset> listSource = Supports<IDesignAbleCellset>(static_cast<IWareSet*>(list.get()));
    ASSERT_TRUE(listSource);
    EXPECT_EQ(listSource.get(), Supports<IDesignAbleCellset>(static_cast<IWareSet*>(list.get())).get());
    EXPECT_EQ(listSource->ColumnCount(), 0); // no line yet
    list->Get_Elements()->Add(Ref<IWareRow>(Line<TInAdvWareRow>(u"1", u"2")));
    EXPECT_EQ(listSource->ColumnCount(), 16);
    EXPECT_EQ(listSource->ColumnCaption(9), u"库存数"_qs);
    EXPECT_EQ(listSource->CellValue(2, 0), Variant(u"螺栓"_qs));
    EXPECT_TRUE(dynamic_cast<TWareCellset*>(list->CreateI().get()));

    Ref<TWareRowset> rows = NewWareRowset(Book.get(), QString(), InStoreLinesIID());
    Ref<IDesignAbleCellset> rowSource = Supports<IDesignAbleCellset>(static_cast<IWareSet*>(rows.get()));
    ASSERT_TRUE(rowSource);
    EXPECT_TRUE(Supports<IRowSet>(static_cast<IWareSet*>(rows.get())));
    rows->NewRow();
    EXPECT_EQ(rowSource->ColumnCount(), 7);
    EXPECT_EQ(rowSource->ColumnCaption(6), u"合计"_qs);
    EXPECT_EQ(rowSource->ColumnPriority(6), 0);
    EXPECT_EQ(rowSource->DefaultSortColumn(), -1);
    EXPECT_TRUE(dynamic_cast<TWareRowset*>(rows->CreateI().get()));

    Ref<TCommWareset> common = MakeRef<TCommWareset>();
    Ref<IWareSet> copy = common->CreateI();
    auto* copied = dynamic_cast<TCommWareset*>(copy.get());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->RowClass().ClassName(), u"TAdvCommWareRow"_qs);
}

// A layout the user keeps for a kind's line list never changes the columns of its editing grid
// (whose copy would lose the hidden ones); the line list reads the kept layout back.
TEST_F(TWareCellsetTest, TheEditingGridKeepsItsColumnsApartFromTheLineList) {
    Grant(ReferIn, 0);
    const QString xml = Format(u"<Wareset><WareRow WareIID=\"%s\" Number=\"2\" PerPrice=\"10.5\"/></Wareset>",
                               {Bolt->IID().ToString()});
    {
        Ref<TWareCellset> list = NewWareCellset(Book.get(), xml, InStoreLinesIID(), GUID_NULL);
        const Ref<IColumnsAble> columns = Supports<IColumnsAble>(static_cast<IWareSet*>(list.get()));
        ASSERT_TRUE(columns);
        TCellColumns all = columns->Get_AllCellCounms();
        for (int i = 1; i < all.size(); ++i) all[i].Visible = i == 5;
        columns->Set_AllCellCounms(all);
        ASSERT_EQ(columns->GetSynchronizationAble()->Synchronization(1, nullptr), S_OK); // "设为默认值"
    }
    Ref<TWareRowset> grid = NewWareRowset(Book.get(), xml, InStoreLinesIID());
    const Ref<IColumnsAble> gridColumns = Supports<IColumnsAble>(static_cast<IWareSet*>(grid.get()));
    ASSERT_TRUE(gridColumns);
    EXPECT_EQ(gridColumns->Get_VisibleCount(), 7);
    QString copied;
    ASSERT_EQ(Supports<ITextAble>(static_cast<IWareSet*>(grid.get()))->TextValue(nullptr, copied), S_OK);
    EXPECT_EQ(copied.section(u"\r\n"_qs, 0, 0).split(u'\t').size(), 7) << copied.toStdString();

    Ref<TWareCellset> again = NewWareCellset(Book.get(), xml, InStoreLinesIID(), GUID_NULL);
    EXPECT_EQ(Supports<IColumnsAble>(static_cast<IWareSet*>(again.get()))->Get_VisibleCount(), 2);
}

// A voucher's page shows its lines through the set's own cellset face and HTML output; the
// page and the grid offer the copy of the lines, nobody else.
TEST_F(TWareCellsetTest, TheSetsCellsetFaceShowsItsLinesAsATable) {
    Grant(ReferIn, 0);
    const QString xml = Format(u"<Wareset><WareRow WareIID=\"%s\" Number=\"2\" PerPrice=\"10.5\"/></Wareset>",
                               {Bolt->IID().ToString()});
    for (const Ref<TWareSet>& set : {Ref<TWareSet>(NewWareCellset(Book.get(), xml, InStoreLinesIID(), GUID_NULL)),
                                     Ref<TWareSet>(NewWareRowset(Book.get(), xml, InStoreLinesIID()))}) {
        IWareSet* face = set.get();
        const Ref<ICellSet> cells = Supports<ICellSet>(face);
        ASSERT_TRUE(cells);
        EXPECT_EQ(cells->Get_Elements()->Count(), 1);
        EXPECT_TRUE(Supports<IColumnsAble>(face));
        EXPECT_EQ(cells->GetColumnsAble().get(), Supports<IColumnsAble>(face).get());

        QString html;
        const Ref<IHtmlAble> page = Supports<IHtmlAble>(face);
        ASSERT_TRUE(page);
        ASSERT_EQ(page->HtmlValue(nullptr, html), S_OK);
        for (const char16_t* shown : {u"配件编号", u"B-100", u"螺栓", u"21.00"})
            EXPECT_TRUE(html.contains(QString::fromUtf16(shown))) << html.toStdString();

        for (const TGUID& asker : {IHtmlAble::InterfaceIID, IRowSet::InterfaceIID}) {
            QList<QAction*> items;
            EXPECT_EQ(Supports<IContextMenuAble>(face)->InitContextMenu(items, asker), S_OK);
            ASSERT_EQ(items.size(), 1) << "no spreadsheet hand-over, no item for it";
            EXPECT_EQ(items[0]->text(), u"复制(&C)"_qs);
            qDeleteAll(items);
        }
        // With the hand-over the lines go to it as a cellset of their own.
        QList<IInterface*> handed;
        CellsetExcelSlots().ByExcel = [&handed](IInterface* Controller) { handed << Controller; };
        QList<QAction*> items;
        EXPECT_EQ(Supports<IContextMenuAble>(face)->InitContextMenu(items, IHtmlAble::InterfaceIID), S_OK);
        ASSERT_EQ(items.size(), 3);
        EXPECT_TRUE(items[1]->isSeparator());
        EXPECT_EQ(items[2]->text(), u"用Microsoft Excel 分析(&E)"_qs);
        items[2]->trigger();
        CellsetExcelSlots().ByExcel = nullptr;
        ASSERT_EQ(handed.size(), 1);
        EXPECT_TRUE(Supports<ICellSet>(Ref<IInterface>(handed[0])));
        qDeleteAll(items);
        QList<QAction*> none;
        EXPECT_EQ(Supports<IContextMenuAble>(face)->InitContextMenu(none, ICellSet::InterfaceIID), 1);
        EXPECT_TRUE(none.isEmpty());
    }
}

TEST_F(TWareCellsetTest, InStorePricesAreMaskedWithoutTheRightAndNeverSummed) {
    Ref<TWareCellset> list = NewWareCellset(Book.get(), QString(), InStoreLinesIID(), GUID_NULL);
    list->Get_Elements()->Add(Ref<IWareRow>(Line<TInAdvWareRow>(u"2", u"10.5")));
    list->Get_Elements()->Add(Ref<IWareRow>(Line<TInAdvWareRow>(u"1", u"3")));
    TDesignAbleCellsetOP cells(static_cast<IWareSet*>(list.get()));
    cells.Columns().IniTCellColumns();
    QStringList captions;
    for (int i = 0; i < cells.Columns().Get_VisibleCount(); ++i) captions << cells.Columns().Get_VisibleCaption(i);
    EXPECT_EQ(captions.join(u','), u"配件编号,名称,车型,单位,数量,单价,合计"_qs);

    // Without the right: "***", no sum bit, no value, no total anywhere.
    for (int col : {5, 6}) {
        EXPECT_EQ(FormatECSValue(cells.Cellset_Get_CellStyle(col, 0), cells.CellSet_Get_CellValue(col, 0)), u"***"_qs);
        EXPECT_FALSE(cells.Cellset_Get_CellStyle(col, 0) & ecsSum);
        EXPECT_EQ(cells.CellSet_Get_CellValue(col, 0).ToString(), QString());
        EXPECT_EQ(cells.Cellset_Get_RichValue(col, 0, ecsHtml).ToString(), QString());
        Variant sum;
        cells.Evaluate(0, col, sum, nullptr);
        EXPECT_EQ(sum.ToDouble(), 0) << col;
    }
    EXPECT_FALSE(cells.HasSumDesc());
    EXPECT_EQ(list->GetSum(), Curr(u"24")); // the voucher's own total stays whole

    Grant(ReferIn, 0);
    EXPECT_EQ(cells.Cellset_Get_CellStyle(6, 0), 0x24000040u);
    EXPECT_EQ(cells.CellSet_Get_CellValue(6, 0), Variant(Curr(u"21")));
    Variant sum;
    cells.Evaluate(0, 6, sum, nullptr);
    EXPECT_EQ(sum.ToCurrency(), Curr(u"24"));
    EXPECT_TRUE(cells.HasSumDesc());
    EXPECT_TRUE(cells.GetTotalSumDesc().contains(u"24元"_qs)) << cells.GetTotalSumDesc().toStdString();
}

TEST_F(TWareCellsetTest, OutStoreMarginsAndDiscounts) {
    Grant(Transfer, 0);
    const struct {
        const char16_t* Price;
        int MoveIn, OutStand;
        const char* Rate;     // 毛利率
        const char* Discount; // 销售折扣
    } cases[] = {
        {u"12", 10, 15, "0.2", "0.8"},
        {u"12", 0, 0, "DIV0", "DIV0"},
        {u"7.5", 10, 10, "-0.25", "0.75"},
    };
    for (const auto& c : cases) {
        Bolt->MoveIn = Currency(c.MoveIn);
        Bolt->OutStand = Currency(c.OutStand);
        Ref<TAdvWareRow> row = Line<TOutAdvWareRow>(u"2", c.Price);
        const Variant rate = row->Values(17), discount = row->Values(19);
        if (rate.IsNumeric())
            EXPECT_NEAR(rate.ToDouble(), QString::fromLatin1(c.Rate).toDouble(), 1e-12);
        else
            EXPECT_EQ(rate.ToString(), QString::fromLatin1(c.Rate));
        if (discount.IsNumeric())
            EXPECT_NEAR(discount.ToDouble(), QString::fromLatin1(c.Discount).toDouble(), 1e-12);
        else
            EXPECT_EQ(discount.ToString(), QString::fromLatin1(c.Discount));
    }
    Ref<TAdvWareRow> row = Line<TOutAdvWareRow>(u"2", u"12");
    EXPECT_EQ(row->ColumnCount(), 21);
    EXPECT_EQ(row->Values(14), Variant(Currency(9)));  // 移动成本: the period cost
    EXPECT_EQ(row->Values(15), Variant(Currency(18))); // 成本合计
    EXPECT_EQ(row->Values(16), Variant(Currency(6)));  // 毛利
    EXPECT_EQ(row->ColumnStyle(17), 0x40001000u);
    EXPECT_EQ(FormatECSValue(row->ColumnStyle(17), Variant(0.2)), u"20.00%"_qs);

    Grant(0, 0); // the cost columns are guarded; the sale discount is not
    for (int col : {14, 15, 16, 17}) EXPECT_EQ(Shown(row.get(), col), u"***"_qs) << col;
    EXPECT_EQ(row->ColumnStyle(19), 0x40001000u);
    EXPECT_TRUE(Supports<ISumAble>(Ref<IWareRow>(row))); // its amount is not guarded
    // Without a ware every ware figure is empty, the margin rate included.
    Grant(Transfer, 0);
    Ref<TAdvWareRow> bare = Line<TOutAdvWareRow>(u"2", u"12", false);
    EXPECT_EQ(bare->Values(17).ToString(), QString());
    EXPECT_EQ(bare->Values(19).ToString(), QString());
}

TEST_F(TWareCellsetTest, LinesWithoutWareOrPrice) {
    Ref<TAdvWareRow> order = Line<TOrderAdvWareRow>(u"3", u"0");
    EXPECT_EQ(order->ColumnCount(), 17);
    EXPECT_EQ(order->Values(12).ToString(), QString());
    EXPECT_EQ(order->Values(13).ToString(), QString());
    EXPECT_EQ(order->ColumnsPriority(16), 0);
    EXPECT_EQ(order->RichValue(12), Variant(u"单价"_qs)); // order and quotation: the captions

    Grant(ReferIn, 0);
    Ref<TAdvWareRow> bare = Line<TInAdvWareRow>(u"2", u"1.5", false);
    QStringList values;
    for (int col = 0; col < bare->ColumnCount(); ++col) values << bare->Values(col).ToString();
    EXPECT_EQ(values.join(u'|'), u"|||||||||||只|2|1.5|3|急件"_qs);
    EXPECT_EQ(bare->RichValue(0).ToString(), QString());

    // Outside the count: priority -1, text style, nothing shown.
    EXPECT_EQ(bare->ColumnsPriority(16), -1);
    EXPECT_EQ(bare->ColumnStyle(16), 0x10000000u);
    EXPECT_EQ(bare->Columns(16), QString());
    // The common lines are no list items.
    EXPECT_FALSE(Supports<IPriorityListItem>(Ref<IWareRow>(MakeRef<TAdvCommWareRow>())));
}

TEST_F(TWareCellsetTest, RichValuesFollowTheRightsOfTheirCells) {
    Ref<TAdvWareRow> in = Line<TInAdvWareRow>(u"2", u"3");
    EXPECT_EQ(in->RichValue(0), Variant(u"<A>B-100</A>"_qs));
    EXPECT_EQ(in->RichValue(8), Variant(u"发动机"_qs));
    EXPECT_EQ(in->RichValue(1), Variant(u"F-1"_qs));

    // The move list: prices under the period-cost right, costs under the transfer right, in
    // rich values (HTML output) as in values.
    Grant(ReferIn, 0);
    Ref<TAdvWareRow> move = Line<TMoveAdvWareRow>(u"2", u"3");
    EXPECT_EQ(move->ColumnCount(), 18);
    for (int col : {11, 12, 13, 14}) {
        EXPECT_EQ(move->ColumnStyle(col), ecsMasked) << col;
        EXPECT_EQ(move->RichValue(col).ToString(), QString()) << col;
    }
    EXPECT_FALSE(Supports<ISumAble>(Ref<IWareRow>(move))); // its amount is guarded
    Grant(PeriodCost | Transfer, 0);
    EXPECT_EQ(move->RichValue(12), Variant(Currency(6)));
    EXPECT_EQ(move->RichValue(14), Variant(Currency(18)));
    EXPECT_EQ(move->RichValue(15), Variant(u"销价"_qs));
    EXPECT_EQ(Shown(move.get(), 15), u"***"_qs); // wholesale price not granted
    EXPECT_TRUE(Supports<ISumAble>(Ref<IWareRow>(move)));
}
