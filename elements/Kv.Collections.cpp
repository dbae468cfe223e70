// The period voucher lists and the builder operations that make them.
#include "elements/Kv.Collections.h"

#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"
#include "elements/Sql.VrCollections.Builder.h"

namespace kv {

namespace {

// "主页" to the kind's manager.
TLinkValue ManagerLink(ISqlAccountBookElement* Book, IVoucherConvert* Convert) {
    // The raw pointer is turned into a counted reference so that the closure keeps the book alive
    // until the link is followed.
    const Ref<ISqlAccountBookElement> book(Book);
    const QString path = Convert->Get_VTypeIID().ToString();
    // The caption stays empty because AddHomeAndMapPivot supplies it through AddLinkCaptioned.
    return MakeLink(QString(), [book, path] { return book->QuerySyntaxObject(path); });
}

// The start of both bars: "主页" and, for a list with rows, "地图" and "分析".
void AddHomeAndMapPivot(TNavbarMaker& M, TExtRangeVoucherCollection* List) {
    const Ref<ISqlAccountBookElement> book = List->Get_AccountBook();
    M.AddLinkCaptioned(ManagerLink(book.get(), List->Get_VoucherConvert().get()), u"主页"_qs);
    const Ref<IInterfaceList> elements = List->GetElements();
    // Element 0 exists only in a list with rows, hence the count test first.
    if (elements->Count() > 0) M.Add(book.get(), List, elements->Get(0).get());
}

// A link to the list of a period made when followed.
TLinkValue PeriodLink(const QString& Caption, const TVrCollectionBuilder& Builder, const Ref<IPeriodElement>& Period) {
    // The false sets bAllRange on the new list, so following a link does not carry over the
    // setting of the list it came from.
    return MakeLink(Caption, [Builder, Period] { return Builder.CreatePeriodCollection(Period.get(), false); });
}

} // namespace

QString TNoPeriodDbVoucherCollection::ReadSql() {
    // Two conditions must hold: the voucher has normal status and no period has closed it. CntSql
    // repeats the same pair, and a change to one has to be made in both for the count to match the
    // rows.
    return VrReadSql({TVrSqlMaker::SubWhere_NormalStatusVr(), u"VPeriodIID is NULL"_qs});
}

QString TNoPeriodDbVoucherCollection::CntSql() {
    return VrCntSql({TVrSqlMaker::SubWhere_NormalStatusVr(), u"VPeriodIID is NULL"_qs});
}

int TNoPeriodDbVoucherCollection::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker m;
    AddHomeAndMapPivot(m, this);
    const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(Get_AccountBook());
    // The way back starts at the book's current period; without one, or with a book of another
    // type, the bar has no "<".
    if (const Ref<IPeriodElement> current = book ? book->Get_CurrentPeriodElement() : Ref<IPeriodElement>())
        m.AddLink(PeriodLink(u"<"_qs, LinkBuilder(), current));
    m.AddText(u"本期待结"_qs);
    return m.BuildTo(Navlinks);
}

QString TPeriodDbVoucherCollection::PeriodSql() {
    const Ref<ISqlMaker> sql = Get_AccountBook()->Get_SqlDataConn()->Get_SqlMaker();
    // Reads FPeriodElement without a test, so the list must have been given its period before
    // either query is built.
    return Format(u"VPeriodIID =%0:s", {sql->GUIDToSql(FPeriodElement->IID())});
}

QString TPeriodDbVoucherCollection::ReadSql() {
    return VrReadSql({TVrSqlMaker::SubWhere_NormalStatusVr(), PeriodSql()});
}

QString TPeriodDbVoucherCollection::CntSql() {
    return VrCntSql({TVrSqlMaker::SubWhere_NormalStatusVr(), PeriodSql()});
}

int TPeriodDbVoucherCollection::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker m;
    AddHomeAndMapPivot(m, this);
    const TVrCollectionBuilder builder = LinkBuilder();
    // The prior period is fetched while the bar is built and kept in the link, so following it
    // does not ask the chain again. The first period has none and shows no "<".
    if (const Ref<IPeriodElement> prior = FPeriodElement->Get_PriorPeriod())
        m.AddLink(PeriodLink(u"<"_qs, builder, prior));
    m.AddText(Format(u"账%s 明细", {FPeriodElement->Get_YMCaption()}));
    // For example, with periods 1 and 2 closed, the list of 1 leads to 2, and the list of 2,
    // having no next, leads to the unsettled vouchers.
    if (const Ref<IPeriodElement> next = FPeriodElement->Get_NextPeriod())
        m.AddLink(PeriodLink(u">"_qs, builder, next));
    else
        m.AddLink(MakeLink(u">"_qs, [builder] { return builder.CreateNoPeriodCollection(false); }));
    return m.BuildTo(Navlinks);
}

Ref<IInterface> TVrCollectionBuilder::CreateNoPeriodCollection(bool bAllRange) const {
    // The list takes its identity from the builder, so lists made from one builder, or a copy of
    // it, share UnqueIID. TKvVoucherManager therefore passes a new GUID each time.
    const Ref<TNoPeriodDbVoucherCollection> list = MakeRef<TNoPeriodDbVoucherCollection>(VoucherConvert, UnqueIID);
    list->Set_AccountBook(AccountBook.get());
    list->bAllRange = bAllRange;
    return Ref<IInterface>(static_cast<IViewElement2*>(list.get()));
}

Ref<IInterface> TVrCollectionBuilder::CreatePeriodCollection(IPeriodElement* Period, bool bAllRange) const {
    const Ref<TPeriodDbVoucherCollection> list = MakeRef<TPeriodDbVoucherCollection>(VoucherConvert, UnqueIID);
    list->Set_AccountBook(AccountBook.get());
    list->bAllRange = bAllRange;
    // The inherited constructor takes no period, so it is set here, before the list is handed out;
    // the caption, queries and bar all dereference it.
    list->FPeriodElement = Period;
    return Ref<IInterface>(static_cast<IViewElement2*>(list.get()));
}

} // namespace kv
