// A provider's in-store voucher and line lists, and the bar parts a customer's lists share.
#include "reports/B.Provider.InStoreRoom.h"

#include "accountbook/Kv.Power.h"
#include "accountbook/velm.SqlMaker.h"
#include "basedata/B.Partner.def.h"
#include "core/SysUtils.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "product/Kv.AccountBook.Buff.h"
#include "reports/Kv.Rpt.Builder.h"
#include "vouchers/Vr.InStoreRomm.List.h"

namespace kv {

// ---- shared with a customer's lists

namespace {

// The GUID goes through the book's own SQL maker, so the literal is written in the form that the
// connection's database takes. The row and count statements both use this condition, which keeps
// the count in step with the rows.
QString PartnerCondition(ISqlAccountBookElement* Book, const TGUID& Partner) {
    return Format(u"OrganIID=%0:s", {Book->Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(Partner)});
}

} // namespace

// Supports gives an empty reference when the element has no IProviderElement2, and the caption
// then stands in. Provider itself must not be null, since the fallback calls it.
QString ProviderNameOf(const Ref<IProviderElement>& Provider) {
    const Ref<IProviderElement2> named = Supports<IProviderElement2>(Provider);
    return named ? named->Get_ProviderName() : Provider->Caption();
}

// Works as ProviderNameOf does, with the customer interfaces; Cust must not be null either.
QString CustNameOf(const Ref<ICustElement>& Cust) {
    const Ref<ICustElement2> named = Supports<ICustElement2>(Cust);
    return named ? named->Get_CustName() : Cust->Caption();
}

// The partner condition stands bare, without the parentheses of a condition array.
QString PartnerLinesReadSql(ISqlAccountBookElement* Book, const QString& FdList, const QString& Table,
                            const TGUID& Partner) {
    // EstablishTime breaks ties: two rows of the same VrDate come with the later established one
    // first.
    return TVelmSqlMaker::SelectRowSql(FdList, Table, u"VrDate desc,EstablishTime desc"_qs,
                                       PartnerCondition(Book, Partner));
}

// Takes the same condition as PartnerLinesReadSql, so pass the same Table and Partner to both. A
// differing pair would make the count disagree with the rows listed.
QString PartnerLinesCntSql(ISqlAccountBookElement* Book, const QString& Table, const TGUID& Partner) {
    return TVelmSqlMaker::SelectCntSql(Table, PartnerCondition(Book, Partner));
}

void AddPartnerBarHead(TNavbarMaker& Maker, const QString& Name, const Ref<IInterface>& Partner, bool Right,
                       std::function<Ref<IInterface>()> Ledger, std::function<Ref<IInterface>()> CA) {
    TLinkValue partner;
    partner.FLable = Name;
    partner.Assign(Partner);
    Maker.AddLink(partner);
    // The partner's own link is already in the bar here, so a user without the right still gets it
    // and loses just the two account links.
    if (!Right) return;
    // An empty function means that there is no page to open. PartnerPage returns one when no maker
    // is set or the partner lacks the interface the maker wants.
    if (Ledger) Maker.AddLink(MakeLink(u"总账"_qs, std::move(Ledger)));
    if (CA) Maker.AddLink(MakeLink(u"往来"_qs, std::move(CA)));
}

// ---- the provider's lists

namespace {

// The provider's name linking to the provider, and its ledger and statement under the report
// right of the provider pages.
void AddProviderBarHead(TNavbarMaker& Maker, ISqlAccountBookElement* Book,
                        const Ref<IProviderElement>& Provider) {
    // The slots are read each time a bar is built, so a page maker set later shows up in the next
    // bar.
    const TPartnerPageSlots& pages = PartnerPageSlots();
    AddPartnerBarHead(
        Maker, ProviderNameOf(Provider), Provider,
        TKvPower{Supports<IAuthorityAccountBook>(Ref<ISqlAccountBookElement>(Book))}.CanReportOp2(),
        PartnerPage(pages.ProviderLedger, Provider), PartnerPage(pages.ProviderCA, Provider));
}

} // namespace

void TProviderInStoreRoomList::InitNewElement(TAdVInStoreRoomElement* Voucher) {
    // Without a provider the new voucher is left as it came. The SQL methods below have no such
    // test and need FProviderELement set before they are called.
    if (FProviderELement) Voucher->Detail.Provider_IID = FProviderELement->IID();
}

// Source is the table or query that the derived list picks; the columns and both conditions stay
// the same for each source. The conditions go in as a list, which the maker joins.
QString TProviderInStoreRoomList::VrReadSql(const QString& Source) {
    const Ref<ISqlMaker> sql = Get_AccountBook()->Get_SqlDataConn()->Get_SqlMaker();
    return TVrSqlMaker::SelectVrRowSql(
        TInStoreRoomBuff::ColumnList(), Source,
        QStringList{TVrSqlMaker::SubWhere_NormalStatusVr(),
                    Format(u"Provider_IID=%0:s", {sql->GUIDToSql(FProviderELement->IID())})});
}

QString TProviderInStoreRoomList::VrCntSql(const QString& Source) {
    const Ref<ISqlMaker> sql = Get_AccountBook()->Get_SqlDataConn()->Get_SqlMaker();
    // These must remain the same two conditions as in VrReadSql, or the count no longer fits the
    // rows.
    return TVelmSqlMaker::SelectCntSql(
        Source, QStringList{TVrSqlMaker::SubWhere_NormalStatusVr(),
                            Format(u"Provider_IID=%0:s", {sql->GUIDToSql(FProviderELement->IID())})});
}

QString TProviderInStoreRoom::Caption() {
    return Format(u"%s 配件入库单", {FProviderELement->Caption()});
}

int TProviderInStoreRoom::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker m;
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    AddProviderBarHead(m, book.get(), FProviderELement);
    // The link's function captures this copy and the book, not the list object, so it still works
    // when followed after the list has gone.
    const Ref<IProviderElement> provider = FProviderELement;
    m.AddLink(MakeLink(u"配件"_qs, [book, provider] {
        return TRptBuilder{GUID_NULL, book}.Build_ProviderInWare(provider.get());
    }));
    // The page being shown is plain text, not a link to itself.
    m.AddText(u"入库"_qs);
    return m.BuildTo(Navlinks);
}

QString TProviderOrderInStoreRoom::Caption() {
    return Format(u"%s 订购入库单", {FProviderELement->Caption()});
}

QString TProviderInWare::Caption() {
    return Format(u"%s 配件入库清单", {FProviderElement->Caption()});
}

// The rows come from RWareIn_ByIn through the shared partner query, which filters on OrganIID,
// whereas the voucher lists above filter on Provider_IID.
QString TProviderInWare::ReadSql() {
    return PartnerLinesReadSql(Get_AccountBook().get(), RWareInColumnList(), u"RWareIn_ByIn"_qs,
                               FProviderElement->IID());
}

QString TProviderInWare::CntSql() {
    return PartnerLinesCntSql(Get_AccountBook().get(), u"RWareIn_ByIn"_qs, FProviderElement->IID());
}

// The converter gets the book before it is handed out, so it has one from the first row it
// converts.
Ref<IMarshalConvert> TProviderInWare::CreateMarshalConvert() {
    const Ref<TInWareConvert> convert = MakeRef<TInWareConvert>();
    convert->Set_AccountBook(Get_AccountBook().get());
    return convert;
}

int TProviderInWare::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker m;
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    AddProviderBarHead(m, book.get(), FProviderElement);
    m.AddText(u"配件"_qs);
    const Ref<IProviderElement> provider = FProviderElement;
    // The link back to the vouchers needs some right on the in-store voucher type. It captures
    // copies of the book and the provider for the same reason as in TProviderInStoreRoom.
    m.AddLinkIf(MakeLink(u"入库"_qs,
                         [book, provider] {
                             return TRptBuilder{GUID_NULL, book}.Build_ProviderInStoreRoom(provider.get());
                         }),
                TKvPower{Supports<IAuthorityAccountBook>(book)}.HasAnyRight(KvInStoreTypeIID));
    return m.BuildTo(Navlinks);
}

} // namespace kv
