// A provider's in-store vouchers and the ware lines bought from it, as lists: all its valid
// in-store vouchers, those that came from purchase orders, and its stock-in rows. A voucher
// made from a voucher list starts with the provider filled in. The bars of the voucher and
// line lists lead to each other and, with the report right, to the provider's ledger and
// account statement; a link whose page nobody makes is left out.
#pragma once

#include "accountbook/Velm.Navbar.Maker.h"
#include "elements/Sql.Collections.Marshal.h"
#include "elements/Sql.DbCollection.h"
#include "vouchers/Vr.InStoreRoom.h"

namespace kv {

class TProviderInStoreRoomList : public TDbVrCollection<TAdVInStoreRoomElement> {
public:
    Ref<IProviderElement> FProviderELement;

    // The new voucher's provider is this list's.
    void InitNewElement(TAdVInStoreRoomElement* Voucher) override;

protected:
    // The valid vouchers of the provider in Source, newest first, and their count.
    QString VrReadSql(const QString& Source);
    QString VrCntSql(const QString& Source);
};

// "<provider> 配件入库单": the provider's valid in-store vouchers.
class TProviderInStoreRoom : public TProviderInStoreRoomList, public virtual IViewElement2 {
public:
    QString Caption() override;
    QString ReadSql() override { return VrReadSql(u"V_InStoreRoom"_qs); }
    QString CntSql() override { return VrCntSql(u"V_InStoreRoom"_qs); }
    // The provider, "总账" and "往来", "配件", the text "入库".
    int Init_NavBars(IInterfaceList* Navlinks) override;
};

// "<provider> 订购入库单": the provider's valid in-store vouchers from orders.
class TProviderOrderInStoreRoom : public TProviderInStoreRoomList {
public:
    QString Caption() override;
    QString ReadSql() override { return VrReadSql(u"Fn_OrderInStoreRoom"_qs); }
    QString CntSql() override { return VrCntSql(u"Fn_OrderInStoreRoom"_qs); }
};

// "<provider> 配件入库清单": the provider's stock-in rows as in-store lines, newest first.
class TProviderInWare : public TMarshalCollection, public virtual IViewElement2 {
public:
    Ref<IProviderElement> FProviderElement;

    QString Caption() override;
    QString ReadSql() override;
    QString CntSql() override;
    // The provider, "总账" and "往来", the text "配件", "入库" with a right on in-store vouchers.
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    Ref<IMarshalConvert> CreateMarshalConvert() override;
};

// ---- shared with a customer's lists

// The partner's own name (its caption when it does not tell its name).
QString ProviderNameOf(const Ref<IProviderElement>& Provider);
QString CustNameOf(const Ref<ICustElement>& Cust);

// The stock rows of one partner (column OrganIID) in Table, newest first, and their count.
QString PartnerLinesReadSql(ISqlAccountBookElement* Book, const QString& FdList, const QString& Table,
                            const TGUID& Partner);
QString PartnerLinesCntSql(ISqlAccountBookElement* Book, const QString& Table, const TGUID& Partner);

// The head of a partner list's bar: the partner's name linking to the partner, then, when
// Right holds, "总账" and "往来" made by Ledger and CA (each left out while empty).
void AddPartnerBarHead(TNavbarMaker& Maker, const QString& Name, const Ref<IInterface>& Partner, bool Right,
                       std::function<Ref<IInterface>()> Ledger, std::function<Ref<IInterface>()> CA);

// The partner page that Maker makes for Partner, as a link target; empty when either is.
template <class E, class P>
std::function<Ref<IInterface>()> PartnerPage(const std::function<Ref<IInterface>(E*)>& Maker,
                                             const Ref<P>& Partner) {
    const Ref<E> partner = Supports<E>(Partner);
    if (!Maker || !partner) return {};
    return [Maker, partner] { return Maker(partner.get()); };
}

} // namespace kv
