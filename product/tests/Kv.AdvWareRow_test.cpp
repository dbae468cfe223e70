// The row kinds as tables: captions, style words, colours and hints of each kind's cells for
// lines in typical states, rich values, the line check, and the comment dialog.
#include "product/Kv.AdvWareRow.h"

#include "TestWares.h"
#include "core/UIService.h"

#include <QAction>

#include <gtest/gtest.h>

#include <optional>

using namespace kv;
using namespace kv::test;

namespace {

using K = TWareRowKind;

// The switch has no default: a kind without a case falls through to the empty Ref below, and Line
// calls Set_AccountBook on the result at once. A new row kind therefore needs its own case here
// before a table can use it.
Ref<TAdvWareRow> NewRowOf(K kind) {
    switch (kind) {
    case K::Common:
        return MakeRef<TAdvCommWareRow>();
    case K::Move:
        return MakeRef<TMoveAdvWareRow>();
    case K::Car:
        return MakeRef<TAdvCarWareRow>();
    case K::In:
        return MakeRef<TInAdvWareRow>();
    case K::Out:
        return MakeRef<TOutAdvWareRow>();
    case K::Quotation:
        return MakeRef<TQuotationAdvWareRow>();
    case K::Order:
        return MakeRef<TOrderAdvWareRow>();
    }
    return {};
}

// Googletest builds a new fixture for each TEST_F, so changes to Book or Bolt do not carry over
// from one test to the next. Within a test, the lines made by Line share the same book and ware.
class TAdvWareRowTest : public testing::Test {
protected:
    Ref<TFakeKvBook> Book = MakeRef<TFakeKvBook>();
    // Must stay declared after Book: members are initialised in declaration order, and NewBolt
    // appends the ware to Book->Wares.
    Ref<TFakeWare> Bolt = NewBolt();

    Ref<TFakeWare> NewBolt() {
        Ref<TFakeWare> ware = NewWare(u"B-100"_qs, u"螺栓"_qs, u"捷达"_qs);
        ware->Stock = Currency(2);
        // Moving cost 10 and standard price 11 differ on purpose for the checks. A purchase price
        // of 8 is unmarked because it equals 80% of 10; measured against 11 the limit would be 8.8
        // and the same price would be marked.
        ware->MoveIn = Currency(10);
        ware->InStand = Currency(11);
        ware->OutStand = Currency(20);
        ware->HintText = u"螺栓的提示"_qs;
        Book->Wares << ware;
        return ware;
    }
    // Makes a line of the given kind with the book set. With bound false no ware is set, which is
    // the state of a line whose part is not chosen or not recognised. The row gets plain pointers
    // from Book and Bolt, which the fixture holds for the whole test.
    Ref<TAdvWareRow> Line(K kind, bool bound) {
        Ref<TAdvWareRow> row = NewRowOf(kind);
        row->Set_AccountBook(Book.get());
        if (bound) row->Set_WareElement(Bolt.get());
        return row;
    }
};

} // namespace

// Pins the column layout that the column numbers in the other tests rely on. Common and Move have
// six columns; the other kinds insert the car at 2, which shifts unit, quantity and price to 3, 4
// and 5. Order ends in the comment where the others show the total.
TEST_F(TAdvWareRowTest, CaptionsByKind) {
    const QString common = u"配件编号|名称|单位|数量|单价|合计"_qs;
    const QString car = u"配件编号|名称|车型|单位|数量|单价|合计"_qs;
    struct Row {
        K kind;
        QString captions;
    } rows[] = {
        {K::Common, common},
        {K::Move, common},
        {K::Car, car},
        {K::In, car},
        {K::Out, car},
        {K::Quotation, car},
        {K::Order, u"配件编号|名称|车型|单位|数量|单价|备注"_qs},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.kind));
        Ref<TAdvWareRow> row = Line(r.kind, true);
        QStringList captions;
        for (int i = 0; i < row->Get_ColumnCount(); ++i)
            captions << row->Get_ColumnCaption(i);
        EXPECT_EQ(captions.join(u'|'), r.captions);
        // The index one past the last column must be answered with an empty caption and an empty
        // value.
        EXPECT_TRUE(row->Get_ColumnCaption(row->Get_ColumnCount()).isEmpty());
        EXPECT_TRUE(row->Get_ColumnValue(row->Get_ColumnCount()).IsEmpty());
        EXPECT_EQ(row->Get_ColumnValue(0), Variant(u"B-100"_qs));
        EXPECT_EQ(row->Caption(), u"B-100 螺栓"_qs);
    }
}

// The ware: number B-100, car 捷达, unit 个, stock 2, moving cost 10, standard purchase
// price 11, reference sale price 20.
TEST_F(TAdvWareRowTest, StylesColoursAndHints) {
    constexpr uint32_t Magenta = 0xFF00FF, Grey = 0x808080;
    // Most rows sit just beside a limit. For purchases against the cost of 10, 12 exceeds 110%
    // (11), 7.9 is under 80% (8), and 8 itself passes. For sales, 10.5 is under the standard price
    // 11, 101 exceeds five times 20, and 100 passes. A quantity of 3 exceeds the stock of 2.
    struct Row {
        const char* name;
        K kind;
        bool bound;
        const char16_t* number;
        const char16_t* price;
        // An empty optional leaves the line as Line made it. That differs from an empty string:
        // u"" in sn still calls EnterWareSN, as when a number is entered blank.
        std::optional<QString> car, unit, sn; // edited away from the ware's
        int col;
        uint32_t style;
        // Zero stands both for a cell without a colour and for a kind that offers no IColorRow,
        // such as Order.
        uint32_t color;
        QString hint;
    } rows[] = {
        // clang-format off
        {"out: more than the stock", K::Out, true, u"3", u"15", {}, {}, {}, 4, 0x44000804, 0,
         u"现有库存量¥2.00不足以出库"_qs},
        {"out: quantity below one", K::Out, true, u"0.5", u"15", {}, {}, {}, 4, 0x44000800, Magenta,
         u"出库数量不能为负数或零"_qs},
        {"quotation: more than the stock", K::Quotation, true, u"3", u"15", {}, {}, {}, 4, 0x44000800, 0,
         u"现有库存量¥2.00不足以出库"_qs},
        {"in: quantity 0", K::In, true, u"0", u"10", {}, {}, {}, 4, 0x44000804, Magenta, u"数量不能为0"_qs},
        {"in: quantity without a ware", K::In, false, u"0", u"10", {}, {}, u""_qs, 4, 0x44000000, 0, {}},
        {"common: quantity below one", K::Common, true, u"0.5", u"1", {}, {}, {}, 3, 0x40000800, Magenta,
         u"数量小于1"_qs},
        {"in: price above 110% of the cost", K::In, true, u"1", u"12", {}, {}, {}, 5, 0x20000804, 0,
         u"价格超过平均订货价格(¥10.00)10%\r\n请核实价格"_qs},
        {"in: price below 80% of the cost", K::In, true, u"1", u"7.9", {}, {}, {}, 5, 0x20000802, 0,
         u"价格低于平均订货价格(¥10.00)80%\r\n请核实价格"_qs},
        {"in: price at 80% of the cost", K::In, true, u"1", u"8", {}, {}, {}, 5, 0x20000800, 0, {}},
        {"in: negative price", K::In, true, u"1", u"-1", {}, {}, {}, 5, 0x20000804, Magenta, u"价格不能为负数"_qs},
        {"out: below the standard purchase price", K::Out, true, u"1", u"10.5", {}, {}, {}, 5, 0x20000804, 0,
         u"价格过低"_qs},
        {"out: above five times the reference", K::Out, true, u"1", u"101", {}, {}, {}, 5, 0x20000802, 0,
         u"价格过高"_qs},
        {"out: fair price", K::Out, true, u"1", u"100", {}, {}, {}, 5, 0x20000800, 0, {}},
        {"quotation: above five times the reference", K::Quotation, true, u"1", u"101", {}, {}, {}, 5,
         0x20000804, 0, u"价格过高"_qs},
        {"order: price never marked", K::Order, true, u"1", u"101", {}, {}, {}, 5, 0x20000000, 0, u"价格过高"_qs},
        {"move: price without a ware", K::Move, false, u"1", u"5", {}, {}, u""_qs, 4, 0x20000000, 0, {}},
        {"common: free price", K::Common, true, u"1", u"0", {}, {}, {}, 4, 0x20000800, Magenta,
         u"价格不正确"_qs},
        {"in: unknown number", K::In, false, u"1", u"1", {}, {}, u"X-1"_qs, 0, 0x10000404, Magenta,
         u"无效的配件编号 X-1 "_qs},
        {"in: no number typed", K::In, false, u"1", u"1", {}, {}, u""_qs, 0, 0x10000400, Magenta,
         u"无效的配件编号  "_qs},
        {"common: unknown number", K::Common, false, u"1", u"1", {}, {}, u"X-1"_qs, 0, 0x10000400, 0, {}},
        {"in: known number", K::In, true, u"1", u"10", {}, {}, {}, 0, 0x10000000, 0, {}},
        {"in: name", K::In, true, u"1", u"10", {}, {}, {}, 1, 0x10000000, 0, {}},
        {"common: name", K::Common, true, u"1", u"10", {}, {}, {}, 1, 0x10000400, 0, {}},
        {"in: car edited", K::In, true, u"1", u"10", u"改装"_qs, {}, {}, 2, 0x10000004, Magenta,
         u"使用车型错误"_qs},
        {"car line: car edited", K::Car, true, u"1", u"10", u"改装"_qs, {}, {}, 2, 0x10000000, Magenta,
         u"使用车型错误"_qs},
        {"in: unit edited", K::In, true, u"1", u"10", {}, u"箱"_qs, {}, 3, 0x10000002, Magenta, u"单位不正确"_qs},
        {"out: unit edited", K::Out, true, u"1", u"10", {}, u"箱"_qs, {}, 3, 0x10000004, Magenta,
         u"单位不正确"_qs},
        {"common: unit edited", K::Common, true, u"1", u"10", {}, u"箱"_qs, {}, 2, 0x10000000, Magenta,
         u"单位错误"_qs},
        {"common: amount", K::Common, true, u"1", u"10", {}, {}, {}, 5, 0x20080000, Grey, {}},
        {"move: amount", K::Move, true, u"1", u"10", {}, {}, {}, 5, 0x24080000, Grey, {}},
        {"car line: amount", K::Car, true, u"1", u"10", {}, {}, {}, 6, 0x20080040, Grey, {}},
        {"in: amount", K::In, true, u"1", u"10", {}, {}, {}, 6, 0x24080040, Grey, {}},
        {"out: amount", K::Out, true, u"1", u"10", {}, {}, {}, 6, 0x24080000, Grey, {}},
        {"quotation: amount", K::Quotation, true, u"1", u"10", {}, {}, {}, 6, 0x24080000, Grey, {}},
        {"order: comment", K::Order, true, u"1", u"10", {}, {}, {}, 6, 0x10000000, 0, {}},
        // clang-format on
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Ref<TAdvWareRow> row = Line(r.kind, r.bound);
        row->Detail.Number = Curr(r.number);
        row->Detail.PerPrice = Curr(r.price);
        // The edits go straight into Detail after the ware is bound, so the line's text differs
        // from the ware's own car 捷达 or unit 个, and that difference is what the hints report.
        if (r.car) row->Detail.Applycar = *r.car;
        if (r.unit) row->Detail.unitName = *r.unit;
        if (r.sn) row->EnterWareSN(*r.sn);
        // The style is streamed again in hex because a failed comparison prints the numbers in
        // decimal, which is hard to match with the table.
        EXPECT_EQ(row->Get_ColumnStyle(r.col), r.style) << std::hex << row->Get_ColumnStyle(r.col);
        EXPECT_EQ(row->GetHint(r.col), r.hint);
        Ref<IColorRow> colors = Supports<IColorRow>(row);
        EXPECT_EQ(colors ? colors->GetColor(r.col) : 0u, r.color);
    }
}

// Column -1 asks for the hint of the whole line. The line's own comment wins over the ware's
// HintText, and a line with neither gives an empty hint.
TEST_F(TAdvWareRowTest, LineHintIsTheCommentOrTheWaresHint) {
    Ref<TAdvWareRow> row = Line(K::Out, true);
    EXPECT_EQ(row->GetHint(-1), u"螺栓的提示"_qs);
    row->Detail.Comments = u"急用"_qs;
    EXPECT_EQ(row->GetHint(-1), u"急用"_qs);
    EXPECT_TRUE(Line(K::Out, false)->GetHint(-1).isEmpty());
    // Order lines have no colour interface, so the style table can expect only 0 as their colour.
    EXPECT_FALSE(Supports<IColorRow>(Line(K::Order, true)));
}

// Runs with no page makers set in WareLinePages, so quantity and price of an Out line and quantity
// of an Order line give an empty Variant. The table keeps that apart from a Variant holding an
// empty string, expected for Common column 0 and Move column 4.
TEST_F(TAdvWareRowTest, RichValuesFeedThePickLists) {
    struct Row {
        K kind;
        int col;
        Variant value;
    } rows[] = {
        {K::Common, 0, Variant(QString())},
        {K::Move, 4, Variant(QString())},
        {K::In, 4, Variant(u"数量"_qs)},
        {K::Car, 2, Variant(u"车型"_qs)},
        {K::Out, 2, Variant(u"车型"_qs)},
        {K::Out, 4, Variant()},
        {K::Out, 5, Variant()},
        {K::Order, 4, Variant()},
        {K::Order, 6, Variant(u"备注"_qs)},
        {K::Quotation, 5, Variant(u"单价"_qs)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.kind) << " col " << r.col);
        EXPECT_EQ(Line(r.kind, true)->Get_ColumnRichValue(r.col), r.value);
    }
}

TEST_F(TAdvWareRowTest, OutAndOrderLinesOfferTheWaresDistributionAndPriceGuide) {
    // The pages as the report builder makes them: here named elements that record what was asked.
    struct TAsked {
        // A plain pointer used only for comparison; the fixture's Bolt keeps the ware alive.
        IWareElement* Ware = nullptr;
        TGUID Kind;
    } asked;
    auto page = [](const QString& Caption) {
        return Ref<IInterface>(MakeRef<TFakeElement>(Caption));
    };
    // WareLinePages is shared state outside the fixture, and these lambdas capture the locals
    // asked and page by reference. They must be removed before the test returns, which the last
    // statement does.
    WareLinePages().Distribution = [&](ISqlAccountBookElement*, IWareElement* Ware) {
        asked.Ware = Ware;
        return page(u"分布"_qs);
    };
    WareLinePages().GetPriceGuide = [&](ISqlAccountBookElement*, IWareElement* Ware, IInterface* Organ,
                                        const TGUID& Kind) {
        asked = {Ware, Kind};
        // The price guide is requested for the ware alone, with no organ given.
        EXPECT_FALSE(Organ);
        return page(u"价格"_qs);
    };
    struct Row {
        K kind;
        int col;
        bool bound;
        QString page; // empty: the caption or nothing, as without the pages
    } rows[] = {
        {K::Out, 4, true, u"分布"_qs},  {K::Out, 5, true, u"价格"_qs}, {K::Order, 4, true, u"分布"_qs},
        {K::Out, 4, false, QString()}, {K::Out, 5, false, QString()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.kind) << " col " << r.col << " bound " << r.bound);
        // Cleared for each row, so a ware recorded by the previous row cannot satisfy the check
        // below.
        asked = {};
        // The page travels inside the Variant as a plain interface and is queried back to IElement
        // to read its caption. The temporary line is gone after this statement, but shown holds
        // its own reference. Where there is no element, the caption compared is the empty string.
        const Ref<IElement> shown = Supports<IElement>(Line(r.kind, r.bound)->Get_ColumnRichValue(r.col).ToInterface());
        EXPECT_EQ(shown ? shown->Caption() : QString(), r.page);
        if (r.bound) {
            EXPECT_EQ(asked.Ware, static_cast<IWareElement*>(Bolt.get()));
        }
    }
    // Asked once more because the loop ends with unbound rows and clears asked each time, so the
    // Kind from the bound price row is already lost.
    Line(K::Out, true)->Get_ColumnRichValue(5);
    EXPECT_EQ(asked.Kind, TGUID::FromLiteral("{E1DFC8C2-6006-46F6-B989-A817F56302CE}"));
    // Emptying the makers also restores the state that the rich value test expects, whichever
    // order the tests run in.
    WareLinePages() = {};
}

TEST_F(TAdvWareRowTest, LineCheckPointsAtTheQuantity) {
    // The reported column follows the layout: quantity is column 4 where a car column exists, and
    // 3 on a Common line.
    for (auto [kind, col] : {std::pair{K::Order, 4}, std::pair{K::Common, 3}, std::pair{K::Out, 4}}) {
        SCOPED_TRACE(int(kind));
        Ref<TAdvWareRow> row = Line(kind, true);
        // Starts at -1 to show that a passing check leaves the column untouched. The line passes
        // before the test sets a quantity, so a newly bound line must not start at zero.
        int at = -1;
        QString info;
        EXPECT_TRUE(row->QueryIsIntegrity(at, info));
        EXPECT_EQ(at, -1);
        row->Detail.Number = Currency();
        EXPECT_FALSE(row->QueryIsIntegrity(at, info));
        EXPECT_EQ(at, col);
        EXPECT_EQ(info, u"数量不能为零"_qs);
    }
}

TEST_F(TAdvWareRowTest, CommentDialogStoresTheTypedComment) {
    TestApp();
    TScriptedUIService ui;
    for (bool bound : {false, true}) {
        SCOPED_TRACE(bound);
        Ref<TAdvWareRow> row = Line(K::In, bound);
        row->Detail.Comments = u"旧"_qs;
        QList<QAction*> items;
        EXPECT_EQ(Supports<IContextMenuAble>(row)->InitContextMenu(items, GUID_NULL), S_OK);
        // ASSERT rather than EXPECT, because the code below uses items[0] and cannot go on without
        // it.
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0]->text(), u"设置行备注"_qs);
        // The scripted reply has to be set before trigger, which opens the input dialog and reads
        // it. Cancelling comes first so that the old comment 旧 is still there to prove nothing was
        // stored.
        ui.CancelInput();
        items[0]->trigger();
        EXPECT_EQ(row->Detail.Comments, u"旧"_qs);
        ui.AnswerInput(u"新备注"_qs);
        items[0]->trigger();
        EXPECT_EQ(row->Detail.Comments, u"新备注"_qs);
        // Two dialogs have been shown by now, so the last one is the answered one. Its title is
        // the ware's caption on a bound line and a general title otherwise.
        const TScriptedUIService::TShown shown = ui.ShownOf(TUIKind::Input).last();
        EXPECT_EQ(shown.Caption, bound ? u"B-100 螺栓"_qs : u"设置备注"_qs);
        EXPECT_EQ(shown.Text, u"请输入备注信息"_qs);
        // The menu items belong to the caller of InitContextMenu here, so the test deletes them.
        qDeleteAll(items);
    }
}

TEST_F(TAdvWareRowTest, GridInputTakesAChosenWare) {
    Ref<TAdvWareRow> row = Line(K::Order, false);
    // Column 0 accepts a ware object as well as being the number column: setting it binds the
    // unbound line, which then reports the ware's IID and carries its name in WareDetail.
    row->Set_ColumnValue(0, Variant(Ref<IWareElement>(Bolt)));
    EXPECT_EQ(row->Get_WareIID(), Bolt->IID());
    // The cast cannot give null here, since NewRowOf makes a TOrderAdvWareRow for K::Order.
    auto* order = dynamic_cast<TOrderAdvWareRow*>(row.get());
    EXPECT_EQ(order->WareDetail.WareName, u"螺栓"_qs);
    // Writing the name column has no effect; the last check still reads 螺栓 from the chosen ware.
    // Columns 3 and 6, unit and comment in the Order layout, do reach Detail.
    row->Set_ColumnValue(1, Variant(u"ignored"_qs));
    row->Set_ColumnValue(6, Variant(u"备注"_qs));
    row->Set_ColumnValue(3, Variant(u"箱"_qs));
    EXPECT_EQ(row->Detail.Comments, u"备注"_qs);
    EXPECT_EQ(row->Detail.unitName, u"箱"_qs);
    EXPECT_EQ(row->Get_ColumnValue(1), Variant(u"螺栓"_qs));
}
