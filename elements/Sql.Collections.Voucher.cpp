// Voucher lists: texts, queries and navigation bars.
#include "elements/Sql.Collections.Voucher.h"

#include "accountbook/Velm.Power.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"
#include "core/Velm.DateRange.h"
#include "core/Velm.Prog.h"
#include "elements/Sql.DbVoucherChart.h"
#include "elements/Sql.VrCollections.Builder.h"

namespace kv {

QString VoucherNameStem(const QString& VrName) {
    // At most one trailing 单 goes: a name without it comes back whole, and 单 alone gives an empty
    // string. Callers append their own ending, 明细 or 草稿.
    return VrName.endsWith(u"单"_qs) ? VrName.chopped(1) : VrName;
}

// ---- TOvDbVoucherCollection

TOvDbVoucherCollection::TOvDbVoucherCollection(Ref<IVoucherConvert> AVoucherConvert)
    : FVoucherConvert(std::move(AVoucherConvert)) {
    SetCompacted(true);
}

// The one-argument constructor runs first, so the list is already compacted when it gets the fixed
// identity.
TOvDbVoucherCollection::TOvDbVoucherCollection(Ref<IVoucherConvert> AVoucherConvert, const TGUID& UnqueIID)
    : TOvDbVoucherCollection(std::move(AVoucherConvert)) {
    SetUniqueIID(UnqueIID);
}

// CreateVoucherConvert returns the same field unless a derived class overrides it, so a list built
// with a null convert needs such an override. The methods below use the result without testing it.
Ref<IVoucherConvert> TOvDbVoucherCollection::Get_VoucherConvert() {
    if (!FVoucherConvert) FVoucherConvert = CreateVoucherConvert();
    return FVoucherConvert;
}

// Narrowing has no field of its own. The voucher convert is asked for its catalog interface at
// each call, so captions, conditions, Href and the home link all follow from that one object.
Ref<ICatalogConvert> TOvDbVoucherCollection::Get_CatalogConvert() {
    return Supports<ICatalogConvert>(Get_VoucherConvert());
}

QString TOvDbVoucherCollection::CatalogDesc() {
    const Ref<ICatalogConvert> catalog = Get_CatalogConvert();
    return catalog ? catalog->Get_CatalogDesc() : QString();
}

// FTypeID is part of the key, so a search by number (ending in -1) keeps its columns apart, while
// the all, draft and range lists of a kind share the key ending in -0.
QString TOvDbVoucherCollection::Get_ColumnUniqueString() {
    return Get_VoucherConvert()->Get_VTypeIID().ToString() + u"-"_qs + QString::number(FTypeID);
}

// The name is looked up in the book's model at each call, as are the columns and the table below,
// so the list must be bound to a book before its caption or queries are used.
QString TOvDbVoucherCollection::ElementType() {
    return Get_AccountBook()->Get_DataBaseModel()->Get_VrName(Get_VoucherConvert()->Get_VTypeIID());
}

QString TOvDbVoucherCollection::Get_FdList() {
    return Get_AccountBook()->Get_DataBaseModel()->Get_VrFdList(Get_VoucherConvert()->Get_VTypeIID());
}

QString TOvDbVoucherCollection::Get_ConvertSql() {
    return Get_AccountBook()->Get_DataBaseModel()->Get_VrTbName(Get_VoucherConvert()->Get_VTypeIID());
}

QString TOvDbVoucherCollection::Href() {
    TGUID owner = Get_VoucherConvert()->Get_VTypeIID();
    // A catalog with a manager of its own takes the kind's place as owner in the path; with
    // GUID_NULL the kind's GUID stays.
    if (const Ref<ICatalogConvert> catalog = Get_CatalogConvert())
        if (catalog->Get_CatalogManagerIID() != GUID_NULL) owner = catalog->Get_CatalogManagerIID();
    return Format(u"%s.folders[%s]", {owner.ToString(), IID().ToString()});
}

bool TOvDbVoucherCollection::HasNewPower() {
    return TPower{Get_AccountBook()}.CanNewVoucher(Get_VoucherConvert()->Get_VTypeIID());
}

void TOvDbVoucherCollection::NewCommand() {
    PushToWindow(Get_AccountBook().get(), Get_VoucherConvert()->NewVoucher());
}

// The row index is dropped and FTypeID goes to the convert in its place, which is how a search row
// can become a different element from a list row.
Ref<IInterface> TOvDbVoucherCollection::VarArryToElement(const QList<Variant>& ArrList, int) {
    return Get_VoucherConvert()->VarArryToElement(ArrList, FTypeID);
}

// ---- TExtRangeVoucherCollection

bool TExtRangeVoucherCollection::TryQuery_ExtwhereSubSql(QString& subSql) {
    // The flag is tested before the book is asked, so a full-range list leaves subSql untouched. A
    // book without IOVAccountBookElement also gives false, and then the list is not narrowed.
    if (bAllRange) return false;
    const Ref<IOVAccountBookElement> book = Supports<IOVAccountBookElement>(Get_AccountBook());
    return book && book->Get_Reserved1(Get_VoucherConvert()->Get_VTypeIID(), subSql);
}

// The order is Parts, the book's extra condition, then After. An empty After is dropped here, but
// an empty entry in Parts, such as the condition of a list without a catalog, is passed on to
// buildAndWherSql.
QStringList TExtRangeVoucherCollection::WithExtra(QStringList Parts, const QString& After) {
    QString ext;
    if (TryQuery_ExtwhereSubSql(ext)) Parts << ext;
    if (!After.isEmpty()) Parts << After;
    return Parts;
}

// The row query and the count query below build their condition through the same WithExtra call. A
// condition added to one must be added to the other, or the count no longer fits the rows read.
QString TExtRangeVoucherCollection::VrReadSql(const QStringList& Parts, const QString& After) {
    return TVrSqlMaker::SelectVrRowSql(Get_FdList(), Get_ConvertSql(),
                                      TVelmSqlMaker::buildAndWherSql(WithExtra(Parts, After)));
}

QString TExtRangeVoucherCollection::VrCntSql(const QStringList& Parts, const QString& After) {
    return TVelmSqlMaker::SelectCntSql(Get_ConvertSql(), TVelmSqlMaker::buildAndWherSql(WithExtra(Parts, After)));
}

// GUID_NULL keeps the linked lists from taking over this list's identity. bAllRange is not handed
// over here: the navigation bars copy it and pass it to the Create calls themselves.
TVrCollectionBuilder TExtRangeVoucherCollection::LinkBuilder() {
    return TVrCollectionBuilder{GUID_NULL, Get_VoucherConvert(), Get_AccountBook()};
}

TLinkValue TExtRangeVoucherCollection::HomeLink() {
    TLinkValue home;
    if (const Ref<ICatalogConvert> catalog = Get_CatalogConvert()) {
        home.FLable = catalog->Get_CatalogLinkName();
        // A catalog without an element of its own still gives a home link with its label, only
        // with no target assigned.
        if (const Ref<IInterface> link = catalog->Get_CatalogLink()) home.Assign(link);
        return home;
    }
    home.FLable = ElementType();
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    const QString path = Get_VoucherConvert()->Get_VTypeIID().ToString();
    // The function holds the book and the path, not this list, and looks the object up when it
    // runs rather than while the bar is being built.
    home.AssignFunc([book, path] { return book->QuerySyntaxObject(path); });
    return home;
}

namespace {

QString CatalogCondition(const Ref<ICatalogConvert>& Catalog) {
    return Catalog ? Catalog->Get_CatalogSql() : QString();
}

// The map and analysis links of a list from its first element.
void SetMapPivot(TDBListItemCollection* List, ISqlAccountBookElement* Book, TLinkValue& Map, TLinkValue& Pivot) {
    // An empty list passes a null first element to MapPivotLinks, along with the list and the
    // book.
    const Ref<IInterfaceList> elements = List->GetElements();
    const Ref<IInterface> first = elements->Count() > 0 ? elements->Get(0) : Ref<IInterface>();
    MapPivotLinks(Book, List, first.get(), Map, Pivot);
}

} // namespace

// ---- TAllOvDbVoucherCollection

QString TAllOvDbVoucherCollection::Caption() {
    // For the kind 入库单 and a catalog described as A this gives "所有 [A] 入库单"; without a catalog it
    // is "所有入库单".
    if (Get_CatalogConvert()) return Format(u"所有 [%s] %s", {CatalogDesc(), ElementType()});
    return u"所有"_qs + ElementType();
}

QString TAllOvDbVoucherCollection::ReadSql() {
    return VrReadSql({TVrSqlMaker::SubWhere_NormalStatusVr(), CatalogCondition(Get_CatalogConvert())});
}

QString TAllOvDbVoucherCollection::CntSql() {
    return VrCntSql({TVrSqlMaker::SubWhere_NormalStatusVr(), CatalogCondition(Get_CatalogConvert())});
}

int TAllOvDbVoucherCollection::Init_NavBars(IInterfaceList* Navlinks) {
    TAllRowsNavBarMaker m;
    m.VHomePage = HomeLink();
    SetMapPivot(this, Get_AccountBook().get(), m.VMap, m.VPivot);
    // With a catalog the text for 入库单 becomes 入库明细; without one the maker keeps the text it came
    // with.
    if (Get_CatalogConvert()) m.AllRowsTxt = VoucherNameStem(ElementType()) + u"明细"_qs;
    const TVrCollectionBuilder builder = LinkBuilder();
    const bool all = bAllRange;
    m.VChart = MakeLink(QString(), [builder, all] { return builder.CreateYChart(all); });
    // The builder and the flag are captured by value, so the callbacks do not depend on this list.
    // The group's index is all they need to make its chart.
    SetVoucherGroups(m, Get_VoucherConvert().get(),
                     [builder, all](int Index) { return builder.CreateGroupChart(Index, all); });
    return m.Make(Navlinks);
}

// ---- TDraftOvDbVoucherCollection

QString TDraftOvDbVoucherCollection::Caption() {
    // The stem makes 所有入库草稿 out of 入库单; a catalog described as A puts "A." in front.
    const QString text = u"所有"_qs + VoucherNameStem(ElementType()) + u"草稿"_qs;
    return Get_CatalogConvert() ? CatalogDesc() + u"."_qs + text : text;
}

QString TDraftOvDbVoucherCollection::imgsrc() {
    IProgram* prog = GetProgram();
    return Format(u"res://%s/FOLDER_Draft.BMP", {prog ? prog->Get_UIDLLName() : QString()});
}

QString TDraftOvDbVoucherCollection::ReadSql() {
    // Only the status condition differs from the list of all vouchers; the catalog and the book's
    // extra condition narrow drafts in the same way.
    return VrReadSql({TVrSqlMaker::SubWhere_DraftStatusVr(), CatalogCondition(Get_CatalogConvert())});
}

QString TDraftOvDbVoucherCollection::CntSql() {
    return VrCntSql({TVrSqlMaker::SubWhere_DraftStatusVr(), CatalogCondition(Get_CatalogConvert())});
}

// ---- TBySNOvDbVoucherCollection

TBySNOvDbVoucherCollection::TBySNOvDbVoucherCollection(Ref<IVoucherConvert> AVoucherConvert)
    : TExtRangeVoucherCollection(std::move(AVoucherConvert)) {
    // FTypeID belongs to the base class, so it cannot stand in the initializer list. The value 1
    // reaches both the convert and the column key.
    FTypeID = 1;
}

QString TBySNOvDbVoucherCollection::Caption() { return Format(u"%s %s", {SN, ElementType()}); }

QString TBySNOvDbVoucherCollection::Where() {
    const Ref<ISqlMaker> sql = Get_AccountBook()->Get_SqlDataConn()->Get_SqlMaker();
    // An SN of 12 becomes the pattern %12%, which also finds 0123. An empty SN becomes %%, which
    // matches any number that is not null. StrToSql turns the text into an SQL literal in both
    // branches.
    if (bPartEqual) return Format(u"SN like %0:s", {sql->StrToSql(u"%"_qs + SN + u"%"_qs)});
    return Format(u"SN=%0:s", {sql->StrToSql(SN)});
}

// No status or catalog condition is given, but VrReadSql still adds the book's extra condition
// unless bAllRange is set.
QString TBySNOvDbVoucherCollection::ReadSql() { return VrReadSql({}, Where()); }

QString TBySNOvDbVoucherCollection::CntSql() { return VrCntSql({}, Where()); }

// ---- TDataRangeOvDbVoucherCollection

QString TDataRangeOvDbVoucherCollection::Caption() {
    // FBtDesc is shown as it was set and is not worked out from FBt, so whoever makes the list
    // must set the two together.
    if (Get_CatalogConvert()) return Format(u"%s [%s] %s", {FBtDesc, CatalogDesc(), ElementType()});
    return FBtDesc + ElementType();
}

QString TDataRangeOvDbVoucherCollection::Get_DateRangeSql() {
    return Get_AccountBook()->Get_SqlDataConn()->Get_SqlMaker()->BetweenSql(u"VrDate"_qs, FBt);
}

// The date condition goes in as After and so comes last, behind the status, the catalog and the
// book's extra condition.
QString TDataRangeOvDbVoucherCollection::ReadSql() {
    return VrReadSql({TVrSqlMaker::SubWhere_NormalStatusVr(), CatalogCondition(Get_CatalogConvert())},
                     Get_DateRangeSql());
}

QString TDataRangeOvDbVoucherCollection::CntSql() {
    return VrCntSql({TVrSqlMaker::SubWhere_NormalStatusVr(), CatalogCondition(Get_CatalogConvert())},
                    Get_DateRangeSql());
}

// ---- TQueryDateRangeOvParamVoucherView

TQueryDateRangeOvParamVoucherView::TQueryDateRangeOvParamVoucherView(Ref<IVoucherConvert> AVoucherConvert)
    : FVoucherConvert(std::move(AVoucherConvert)) {
    // Each chooser gets an identity of its own, which Href then puts in its path.
    SetRandomUniqueIID();
}

QString TQueryDateRangeOvParamVoucherView::VrName() {
    return Get_AccountBook()->Get_DataBaseModel()->Get_VrName(FVoucherConvert->Get_VTypeIID());
}

QString TQueryDateRangeOvParamVoucherView::Caption() {
    if (const Ref<ICatalogConvert> catalog = Supports<ICatalogConvert>(FVoucherConvert))
        return Format(u"X 年 [%s] %s", {catalog->Get_CatalogDesc(), VrName()});
    return u"X 年"_qs + VrName();
}

QString TQueryDateRangeOvParamVoucherView::Href() {
    return Format(u"%s.FOLDERS[%s]", {FVoucherConvert->Get_VTypeIID().ToString(), IID().ToString()});
}

QString TQueryDateRangeOvParamVoucherView::imgsrc() {
    return FolderImgSrc();
}

// The result is built from what Choice holds, so ShowParamDialog has to fill it first. Both views
// pass on the convert, the book and bAllRange.
HRESULT TQueryDateRangeOvParamVoucherView::Get_ResultElement(Ref<IInterface>& Element) {
    if (Choice.FViewType == 1) {
        DateRange::TYear year;
        // The chart needs only a year number, taken from the start of the chosen range: a start of
        // 2024-01-01 gives 2024.
        year.FromDate(Choice.bt.From);
        Element = TVrCollectionBuilder{GUID_NULL, FVoucherConvert, Get_AccountBook()}.CreateYMChart(year.Year, bAllRange);
        return S_OK;
    }
    // Any other view leaves Element as the caller passed it.
    if (Choice.FViewType != 0) return S_FALSE;
    const Ref<TYearRangeOvDbVoucherCollection> list = MakeRef<TYearRangeOvDbVoucherCollection>(FVoucherConvert);
    // The constructor sets only the convert. The book, the flag, the range and its description
    // must follow before the list is handed out, since its caption and queries read them.
    list->Set_AccountBook(Get_AccountBook().get());
    list->bAllRange = bAllRange;
    list->FBt = Choice.bt;
    list->FBtDesc = Choice.DateRangeDesc;
    Element = Ref<IInterface>(static_cast<IViewElement2*>(list.get()));
    return S_OK;
}

// ---- Range navigation bars

int TDayRangeOvDbVoucherCollection::Init_NavBars(IInterfaceList* Navlinks) {
    TDayNavBarMaker m;
    m.VHomePage = HomeLink();
    SetMapPivot(this, Get_AccountBook().get(), m.VMap, m.VPivot);
    m.Day = FBt.From;
    const TVrCollectionBuilder builder = LinkBuilder();
    const bool all = bAllRange;
    // CreateDayRange takes the flag before the day, whereas the week, month and year calls take it
    // last.
    m.SpecalDayFunc = [builder, all](TDateTime Day) { return builder.CreateDayRange(all, Day); };
    DateRange::TMonth month;
    // The chart link of a day shows the month around it, so year and month are worked out from the
    // start of the range.
    month.FromDate(FBt.From);
    m.VMonthChart =
        MakeLink(QString(), [builder, all, month] { return builder.CreateYMDChart(month.Year, month.Month, all); });
    return m.Make(Navlinks);
}

int TWeekRangeOvDbVoucherCollection::Init_NavBars(IInterfaceList* Navlinks) {
    TWeekNavBarMaker m;
    m.VHomePage = HomeLink();
    SetMapPivot(this, Get_AccountBook().get(), m.VMap, m.VPivot);
    DateRange::TWeek week;
    week.FromDate(FBt.From);
    // Year and week number are taken from the same TWeek and must stay a pair, as a week number
    // has meaning only within the year it is counted in.
    m.Year = week.Year;
    m.Week = week.Week;
    const TVrCollectionBuilder builder = LinkBuilder();
    const bool all = bAllRange;
    m.SpecalWeekFunc = [builder, all](int Year, int Week) { return builder.CreateWeekRange(Year, Week, all); };
    m.VChart = MakeLink(QString(), [builder, all, week] { return builder.CreateYWDChart(week.Year, week.Week, all); });
    return m.Make(Navlinks);
}

int TMonthRangeOvDbVoucherCollection::Init_NavBars(IInterfaceList* Navlinks) {
    TMonthNavBarMaker m;
    m.VHomePage = HomeLink();
    SetMapPivot(this, Get_AccountBook().get(), m.VMap, m.VPivot);
    DateRange::TMonth month;
    month.FromDate(FBt.From);
    m.Year = month.Year;
    m.Month = month.Month;
    const TVrCollectionBuilder builder = LinkBuilder();
    const bool all = bAllRange;
    // This function gets the year and month from the maker when a month is picked, while the chart
    // and group links keep the month that the list itself shows.
    m.SpecalMonthFunc = [builder, all](int Year, int Month) { return builder.CreateMonthRange(Year, Month, all); };
    m.VChart = MakeLink(QString(), [builder, all, month] { return builder.CreateYMDChart(month.Year, month.Month, all); });
    // The group charts are confined to this month; the list of all vouchers uses CreateGroupChart,
    // which gets no period.
    SetVoucherGroups(m, Get_VoucherConvert().get(), [builder, all, month](int Index) {
        return builder.CreateYMGroupChart(month.Year, month.Month, Index, all);
    });
    return m.Make(Navlinks);
}

int TYearRangeOvDbVoucherCollection::Init_NavBars(IInterfaceList* Navlinks) {
    TYearNavBarMaker m;
    // This maker spells the member VhomePage, unlike the VHomePage of the other makers.
    m.VhomePage = HomeLink();
    SetMapPivot(this, Get_AccountBook().get(), m.VMap, m.VPivot);
    DateRange::TYear year;
    year.FromDate(FBt.From);
    m.Year = year.Year;
    const TVrCollectionBuilder builder = LinkBuilder();
    const bool all = bAllRange;
    m.SpecalYearFunc = [builder, all](int Year) { return builder.CreateYearRange(Year, all); };
    const int chartYear = year.Year;
    m.VChart = MakeLink(QString(), [builder, all, chartYear] { return builder.CreateYMChart(chartYear, all); });
    // The group charts cover the list's own year, held in chartYear, and not a year picked later
    // through SpecalYearFunc.
    SetVoucherGroups(m, Get_VoucherConvert().get(), [builder, all, chartYear](int Index) {
        return builder.CreateYGroupChart(chartYear, Index, all);
    });
    return m.Make(Navlinks);
}

} // namespace kv
