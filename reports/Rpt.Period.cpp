// The period business report: its rows in order, its progress and its bar.
#include "reports/Rpt.Period.h"

#include "accountbook/Velm.Navbar.Maker.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/velm.Progress.types.h"
#include "product/Kv.Func.h"
#include "reports/Kv.FinancePeriod.h"
#include "reports/Kv.Row.h"
#include "reports/Kv.Rpt.Builder.h"
#include "reports/Orvane.ThreeColRow.h"

#include <cmath>

namespace kv {

namespace {

// The out-store catalog kinds in the order of their rows.
const TGUID OutCatalogs[] = {
    TGUID::FromLiteral("{300AA32E-A8B0-498C-885B-5022BA52927E}"),
    TGUID::FromLiteral("{FA7C0096-3B02-4457-B0C3-799D0D128972}"),
    TGUID::FromLiteral("{AACBCECD-BB4A-4E65-9BEA-5ADCFA4F12B8}"),
    TGUID::FromLiteral("{0F10890D-8839-4D8A-9F15-309BD0A48043}"),
    TGUID::FromLiteral("{12B6775E-2B01-4A15-B600-E004AD003683}"),
    TGUID::FromLiteral("{9D9BDC71-8D5E-44DE-9BB4-267D76F07B06}"),
    TGUID::FromLiteral("{78A39CB6-159A-4F79-8C25-5187BF1FAA89}"),
};

// Seven spaces set a detail row under its section title. Rows with a plus or minus spell out five
// spaces and the sign in their own literals.
const QString Indent = u"       "_qs;
const QString Average = u"移动加权平均"_qs;

} // namespace

QString TPeriodRpt::Caption() {
    return Format(u"%s 经营报表", {PeriodElement ? PeriodElement->Get_YMCaption() : QString()});
}

int TPeriodRpt::Init_NavBars(IInterfaceList* Navlinks) {
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    // The function holds its own reference to the book because a link may be followed long after
    // this method has returned. Each step gets a fresh builder.
    const auto report = [book](IPeriodElement* Period) { return TRptBuilder{{}, book}.Build_PeriodRpt(Period); };
    TNavbarMaker m;
    AddPeriodStep(m, u"<"_qs, PeriodElement ? PeriodElement->Get_PriorPeriod() : Ref<IPeriodElement>(), report);
    m.AddText(Format(u"%s 月报", {PeriodElement ? PeriodElement->Get_YMCaption() : QString()}));
    AddPeriodStep(m, u">"_qs, PeriodElement ? PeriodElement->Get_NextPeriod() : Ref<IPeriodElement>(), report);
    return m.BuildTo(Navlinks);
}

// One row builder, r, serves the whole list, so a CatalogName or Comments stays in force until it
// is set again. Moving a section therefore means checking which comment it inherits from the one
// before it.
HRESULT TPeriodRpt::ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) {
    TTaskScope task(PtaskCB, Caption());
    TTimeTriger timer;
    timer.Init(0);
    // Positions are given on a scale of 70 and turned into a rounded percentage: 10 gives 14 and
    // 60, the last one sent here, gives 86. Without a callback the step does nothing.
    const auto step = [&](const QString& Text, int S) {
        if (PtaskCB) PtaskCB->ShowPosition(Text, timer.ElapsedMS(), int(std::lround(S * 100.0 / 70)));
    };

    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    const Ref<IPeriodElement> P = PeriodElement;
    // Caption copes with a missing period, so the task can start before this check. Everything
    // below dereferences P and relies on the check.
    if (!P) throw Exception(u"经营报表: 未指定账期"_qs);
    TKvFunc func{book};
    // This one builder makes the drill-downs that are built during reading; the rows that use it
    // pass a finished object to Build_TextRow instead of a function.
    TRptBuilder eager{{}, book};
    // A lazy drill-down: the builder operation run with a fresh builder when followed.
    const auto lazy = [book](std::function<Ref<IInterface>(TRptBuilder&)> Build) {
        // The returned function owns Build and a reference to the book, since it runs after
        // ReadList has ended and its locals are gone. For the same reason the callers capture P by
        // value, never by reference.
        return [book, Build = std::move(Build)] {
            TRptBuilder builder{{}, book};
            builder.NewUnqueIID();
            return Build(builder);
        };
    };
    const auto allRooms = lazy([P](TRptBuilder& b) { return b.Build_AllPeriodStoreWare(P.get()); });
    const auto outList = lazy([P](TRptBuilder& b) { return b.Build_PeriodOutStoreRoomList(P.get()); });
    // A catalog row opens its vouchers only once that list can be made.
    const auto catalogRow = [&](const TThreeColRowBuilder& Row, const TGUID& Catalog, Currency Amount) {
        // The slot is tested here to choose the kind of row: without a maker the amount is shown
        // with no link.
        if (!RptBuilderSlots().Build_PeriodCatalogOutStoreRoom) return Row.Build_Row(Amount);
        return Row.Build_RowWithView(
            [book, P, Catalog]() -> Ref<IInterface> {
                // The slot is read again when the row is followed, because the test above was made
                // at reading time. An empty slot then yields no target instead of a call through
                // an empty function.
                const auto& slot = RptBuilderSlots().Build_PeriodCatalogOutStoreRoom;
                return slot ? slot(book.get(), P.get(), Catalog) : Ref<IInterface>();
            },
            Amount);
    };

    int n = 1;
    TThreeColRowBuilder r;
    // The number is read from n at the moment of the call, so a new section must raise n before it
    // asks for its title.
    const auto section = [&](const QString& Caption) { return Format(u"%d.%s", {n, Caption}); };

    // The stock reconciliation: what the period's movements do not explain is shown apart.
    const Currency closing = P->Get_DepotAmount();
    // Starts at the closing stock and loses each known movement in turn: closing - opening - in +
    // out cost - inventory difference. With opening 100, in 50, out 30 and a count loss of -5, a
    // closing stock of 115 leaves 0, while 118 leaves 3 unexplained.
    Currency rest = closing;
    r.CatalogName = section(u"本期期末库存"_qs);
    r.Comments = Average;
    List->Add(r.Build_SubRowWithView(allRooms, closing));
    // With a prior period its closing stock is the opening stock of this one. The first period has
    // none and starts from the imported stock instead, which also drops the average-cost comment.
    if (const Ref<IPeriodElement> Q = P->Get_PriorPeriod()) {
        const Currency opening = Q->Get_DepotAmount();
        rest = rest - opening;
        r.CatalogName = Indent + u"期初库存"_qs;
        List->Add(r.Build_TextRow(eager.Build_AllPeriodStoreWare(Q.get()), opening));
    } else {
        const Currency imported = func.Query_InitStockAmount();
        rest = rest - imported;
        r.CatalogName = Indent + u"期初导入"_qs;
        r.Comments.clear();
        List->Add(r.Build_RowWithView(lazy([](TRptBuilder& b) { return b.Build_InitImport(); }), imported));
    }
    // The discount appears only in the row's comment. It does not enter rest, so it has no part in
    // the reconciliation.
    const Currency discount = func.Query_PeriodInStoreDiscount(P.get());
    const Currency in = func.Query_PeriodInStoreAmount(P.get());
    rest = rest - in;
    r.CatalogName = u"     +本期入库"_qs;
    r.Comments = discount != Currency() ? Format(u"结算调价 %s", {FormatCurr(u",0.00", discount)}) : QString();
    List->Add(r.Build_RowWithView(lazy([P](TRptBuilder& b) { return b.Build_PeriodInStoreRoomList(P.get()); }), in));
    // This cost is kept and used again as the total of the out-store cost section, so both places
    // show the same figure.
    const Currency outCost = func.Query_PeriodOutStoreCost(P.get());
    rest = rest + outCost;
    r.CatalogName = u"     -本期出库"_qs;
    r.Comments = u"移动加权成本"_qs;
    List->Add(r.Build_RowWithView(outList, outCost));
    const Currency inventory = func.Query_PeriodInventoryValue(P.get());
    rest = rest - inventory;
    // The sign goes into the label and the amount is shown positive: -5 becomes a loss row of 5.
    // rest has already taken the signed value, and a difference of 0 falls under the gain label.
    const bool loss = inventory < Currency();
    r.CatalogName = loss ? u"     -盘亏"_qs : u"     +盘盈"_qs;
    r.Comments = Average;
    List->Add(r.Build_TextRow(eager.Build_PeriodInventoryWareList(P.get()), loss ? Currency() - inventory : inventory));
    // The row appears only when the movements fail to explain the closing stock, and it keeps its
    // sign, so a negative amount means less stock than they account for.
    if (rest != Currency()) {
        r.CatalogName = u"     +异常调整"_qs;
        r.Comments.clear();
        List->Add(r.Build_Row(rest));
    }
    step(u"期初库存"_qs, 10);

    Ref<IInterfaceList> rooms;
    func.GetStoreRoomList(rooms);
    // A split by store room adds nothing when there is just one, so the section is left out and n
    // does not move. The out-store amount is then section 2, otherwise section 3.
    if (rooms && rooms->Count() > 1) {
        ++n;
        r.CatalogName = section(u"本期期末库存"_qs);
        r.Comments = Average;
        List->Add(r.Build_SubRowWithView(allRooms, closing));
        for (int i = 0; i < rooms->Count(); ++i) {
            const Ref<IStoreRoomElement> room = Supports<IStoreRoomElement>(rooms->Get(i));
            // An entry that is not a store room is skipped, though it did count towards the test
            // above.
            if (!room) continue;
            r.CatalogName = Indent + room->Caption();
            List->Add(r.Build_TextRow(eager.Build_StoreRoomPeriodStoreWare(P.get(), room.get()),
                                      func.Query_PeriodStoreRoomStockValue(P.get(), room.get())));
        }
    }
    step(u"本期出库金额"_qs, 20);

    // A section of the out-store vouchers: its total, then one row per catalog kind, also at 0.
    const auto catalogSection = [&](const QString& Caption, const QString& Comment, Currency Total,
                                    Currency (TKvFunc::*Query)(IPeriodElement*, const TGUID&)) {
        ++n;
        r.CatalogName = section(Caption);
        r.Comments = Comment;
        List->Add(r.Build_SubRowWithView(outList, Total));
        for (const TGUID& catalog : OutCatalogs) {
            // Declared inside the loop so that each kind starts with an empty name and cannot
            // inherit the previous one.
            QString name;
            InOutCatalogName(catalog, name);
            r.CatalogName = Indent + name;
            List->Add(catalogRow(r, catalog, (func.*Query)(P.get(), catalog)));
        }
    };
    catalogSection(u"本期出库金额"_qs, QString(), func.Query_PeriodOutStoreAmount(P.get()),
                   &TKvFunc::Query_PeriodCatalogOutStoreAmount);
    step(u"本期出库成本"_qs, 30);
    catalogSection(u"本期出库成本"_qs, Average, outCost, &TKvFunc::Query_PeriodCatalogOutStoreCost);
    step(u"销售毛利"_qs, 40);

    ++n;
    const Currency sales = func.Query_PeriodSaleAmount(P.get());
    const Currency saleCost = func.Query_PeriodSaleCost(P.get());
    const Currency beforeDiscount = func.Query_PeriodSaleAmountBeforeDiscount(P.get());
    // The cost section left the average-cost comment in r. Clearing it here also serves the two
    // net sections below, which never set a comment themselves.
    r.Comments.clear();
    r.CatalogName = section(u"本期销售毛利"_qs);
    // The margin equals the three rows under it: with 100 before discount, sales of 90 and a cost
    // of 60, the rows show 100, 10 and 60 and the margin is 30.
    List->Add(r.Build_SubRow(sales - saleCost));
    r.CatalogName = Indent + u"折前销售金额"_qs;
    List->Add(r.Build_Row(beforeDiscount));
    r.CatalogName = u"     -本期销售折扣"_qs;
    List->Add(r.Build_Row(beforeDiscount - sales));
    r.CatalogName = u"     -本期销售成本"_qs;
    List->Add(r.Build_Row(saleCost));
    step(u"应收应付净值"_qs, 50);

    // A section of what came in less what went out, each opening its list.
    using TBuildOf = Ref<IInterface> (TRptBuilder::*)(IPeriodElement*);
    // The two lists arrive as pointers to builder methods and are captured by value in the lazy
    // functions, which outlive this call. The heading is In - Out, so it turns negative when more
    // is owed or paid than is due or received.
    const auto netSection = [&](const QString& Caption, const QString& InName, Currency In, TBuildOf InList,
                                const QString& OutName, Currency Out, TBuildOf OutList) {
        ++n;
        r.CatalogName = section(Caption);
        List->Add(r.Build_SubRow(In - Out));
        r.CatalogName = Indent + InName;
        List->Add(r.Build_RowWithView(lazy([P, InList](TRptBuilder& b) { return (b.*InList)(P.get()); }), In));
        r.CatalogName = Indent + OutName;
        List->Add(r.Build_RowWithView(lazy([P, OutList](TRptBuilder& b) { return (b.*OutList)(P.get()); }), Out));
    };
    const Currency receivable = func.Query_PeriodReceiveAble(P.get());
    const Currency payable = func.Query_PeriodPayAble(P.get());
    netSection(u"应收应付净值"_qs, u"截至本期应收"_qs, receivable, &TRptBuilder::Build_PeriodReceiveAble,
               u"截至本期应付"_qs, payable, &TRptBuilder::Build_PeriodPayAble);
    step(u"本期现金流量"_qs, 60);
    const Currency received = func.Query_PeriodReceiveMoneyAmount(P.get());
    const Currency paid = func.Query_PeriodPayMoneyAmount(P.get());
    netSection(u"本期现金流量"_qs, u"销售收款"_qs, received, &TRptBuilder::Build_PeriodWareReceiveMoneyList,
               u"订购付款"_qs, paid, &TRptBuilder::Build_PeriodWarePayMoneyList);
    return 0;
}

} // namespace kv
