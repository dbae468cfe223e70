// The period lists of dated rows and the builder operations that make them.
#include "elements/Kv.Collections.Element.h"

#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"
#include "elements/Sql.EmCollections.Builder.h"

namespace kv {

namespace {

// The table, columns and date field come from the list's own convert, so one query text serves
// different kinds of rows. The newest date comes first. Condition is taken as SQL text, so a value
// in it must already be a literal.
QString PeriodReadSql(TOvDbElementCollection* List, const QString& Condition) {
    const Ref<IDateMarshalConvert> convert = List->Get_DateMarshalConvert();
    return Format(u"select %0:s From %1:s Where %2:s order by %3:s;",
                  {convert->Get_FdList(), convert->Get_TbName(), TVelmSqlMaker::buildAndWherSql({Condition}),
                   Format(u"%s desc", {convert->Get_DateField()})});
}

// Must get the same condition as PeriodReadSql, or the count would no longer match the rows read.
QString PeriodCntSql(TOvDbElementCollection* List, const QString& Condition) {
    return TVelmSqlMaker::SelectCntSql(List->Get_DateMarshalConvert()->Get_TbName(), QStringList{Condition});
}

// The start of both bars: "主页" to the kind's manager and, for a list with rows, "地图" and
// "分析".
void AddHomeAndMapPivot(TNavbarMaker& M, TOvDbElementCollection* List) {
    const Ref<ISqlAccountBookElement> book = List->Get_AccountBook();
    const QString path = List->Get_DateMarshalConvert()->Get_TypeIID().ToString();
    // The closure holds the book and the path, not the list, so the link does not depend on this
    // list still existing.
    M.AddLink(MakeLink(u"主页"_qs, [book, path] { return book->QuerySyntaxObject(path); }));
    const Ref<IInterfaceList> elements = List->GetElements();
    // An empty list has no element 0 to hand over, so the pair is left out.
    if (elements->Count() > 0) M.Add(book.get(), List, elements->Get(0).get());
}

TElementCollectionBuilder BuilderOf(TOvDbElementCollection* List) {
    // The first field can stay GUID_NULL because the two period operations at the end use only the
    // convert and the book.
    return TElementCollectionBuilder{GUID_NULL, List->Get_DateMarshalConvert(), List->Get_AccountBook()};
}

TLinkValue PeriodLink(const QString& Caption, const TElementCollectionBuilder& Builder,
                      const Ref<IPeriodElement>& Period) {
    // The closure keeps its own copy of the builder and a counted reference to the period, since
    // both are used long after the bar is built.
    return MakeLink(Caption, [Builder, Period] { return Builder.CreatePeriodCollection(Period.get()); });
}

} // namespace

// ---- TNoPeriodDbEmCollection

QString TNoPeriodDbEmCollection::ReadSql() { return PeriodReadSql(this, u"VPeriodIID is NULL"_qs); }

QString TNoPeriodDbEmCollection::CntSql() { return PeriodCntSql(this, u"VPeriodIID is NULL"_qs); }

int TNoPeriodDbEmCollection::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker m;
    AddHomeAndMapPivot(m, this);
    const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(Get_AccountBook());
    // There is no "<" when the book does not offer IKvAccountBookElement or has no current period.
    // This list ends the chain, so it has no ">" either.
    if (const Ref<IPeriodElement> current = book ? book->Get_CurrentPeriodElement() : Ref<IPeriodElement>())
        m.AddLink(PeriodLink(u"<"_qs, BuilderOf(this), current));
    m.AddText(u"本期未结"_qs);
    return m.BuildTo(Navlinks);
}

// ---- TPeriodDbEmCollection

TPeriodDbEmCollection::TPeriodDbEmCollection(Ref<IDateMarshalConvert> AElementConvert, Ref<IPeriodElement> Period)
    : TOvDbElementCollection(std::move(AElementConvert)), FPeriodElement(std::move(Period)) {
    // Callers must pass a period: the caption, both queries and the bar dereference it without a
    // test, and a release build normally drops this assert.
    Q_ASSERT_X(FPeriodElement, "TPeriodDbEmCollection", "a period list needs its period");
}

namespace {

QString PeriodCondition(TOvDbElementCollection* List, IPeriodElement* Period) {
    const Ref<ISqlMaker> sql = List->Get_AccountBook()->Get_SqlDataConn()->Get_SqlMaker();
    // Nothing is quoted here, so GUIDToSql has to give the complete literal; the maker comes from
    // the book's own connection.
    return Format(u"VPeriodIID =%0:s", {sql->GUIDToSql(Period->IID())});
}

} // namespace

QString TPeriodDbEmCollection::ReadSql() { return PeriodReadSql(this, PeriodCondition(this, FPeriodElement.get())); }

QString TPeriodDbEmCollection::CntSql() { return PeriodCntSql(this, PeriodCondition(this, FPeriodElement.get())); }

int TPeriodDbEmCollection::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker m;
    AddHomeAndMapPivot(m, this);
    const TElementCollectionBuilder builder = BuilderOf(this);
    // "<" asks the period again when followed: the chain may have grown meanwhile.
    const Ref<IPeriodElement> period = FPeriodElement;
    if (period->Get_PriorPeriod())
        m.AddLink(MakeLink(u"<"_qs, [builder, period]() -> Ref<IInterface> {
            const Ref<IPeriodElement> prior = period->Get_PriorPeriod();
            // The test at build time does not bind this later answer, so a period that has no
            // prior by now yields null.
            return prior ? builder.CreatePeriodCollection(prior.get()) : Ref<IInterface>();
        }));
    m.AddText(period->Get_YMCaption());
    // With closed periods 1, 2 and 3, the list of 2 leads on to 3, while 3 has no next and leads
    // to the unclosed rows. The next period is fixed when the bar is built, unlike the prior one.
    if (const Ref<IPeriodElement> next = period->Get_NextPeriod())
        m.AddLink(PeriodLink(u">"_qs, builder, next));
    else
        m.AddLink(MakeLink(u">"_qs, [builder] { return builder.CreateNoPeriodCollection(); }));
    return m.BuildTo(Navlinks);
}

// ---- the builder's period operations

Ref<IInterface> TElementCollectionBuilder::CreateNoPeriodCollection() const {
    const Ref<TNoPeriodDbEmCollection> list = MakeRef<TNoPeriodDbEmCollection>(ElementConvert);
    // The book must be set before the list is used: its queries and bar reach the connection and
    // the links through it.
    list->Set_AccountBook(AccountBook.get());
    return Ref<IInterface>(static_cast<IViewElement2*>(list.get()));
}

Ref<IInterface> TElementCollectionBuilder::CreatePeriodCollection(IPeriodElement* Period) const {
    const Ref<TPeriodDbEmCollection> list = MakeRef<TPeriodDbEmCollection>(ElementConvert, Ref<IPeriodElement>(Period));
    list->Set_AccountBook(AccountBook.get());
    return Ref<IInterface>(static_cast<IViewElement2*>(list.get()));
}

} // namespace kv
