// The real-time payables: what is owed to every provider now, based on the order in-store
// vouchers, with the balances that the last three month closings stored.
#pragma once

#include "reports/Rpt.ReceiveAbleList.RealTime.h"

namespace kv {

// Supplies the provider's side of a balance row: texts, lookup and links, while TBalanceRow keeps
// the amounts and the columns. The partner arrives as a plain IInterface, so each method asks for
// the provider interface itself and answers empty or zero without it.
class TPayAbleProviderElement : public TBalanceRow {
protected:
    const TBalanceTexts& Texts() override;
    Ref<IInterface> LookupPartner(IKvAccountBookElement* Book, const TGUID& IID) override;
    QString PartnerName(IInterface* Partner) override;
    QString PartnerPhone(IInterface* Partner) override;
    Currency PeriodBalance(IInterface* Partner, const TGUID& PeriodIID) override;
    Variant VoucherLink(int Column, IInterface* Partner) override;
    // Has to agree with VoucherLink on the columns; it exists so that a cell's look can be decided
    // without making the target.
    bool OffersVoucherLink(int Column) override;
};

class TRealTimePayAble : public TDbReadAbleCollection, public virtual IViewElement2, public virtual IHrefElement {
public:
    // Serves as the list's IID and as the key in Href, so changing it breaks paths already handed
    // out.
    static constexpr TGUID ClassIID = TGUID::FromLiteral("{0857C6A3-F77F-4B3F-821B-4A5A690D7EAB}");
    TRealTimePayAble() { SetUniqueIID(ClassIID); }

    QString Caption() override { return u"供货商应付账款 (以订购入库为基准)"_qs; }
    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"报表"_qs; }
    int ViewBy() override { return 2; }
    QString imgsrc() override { return TDbReadAbleCollection::imgsrc(); }
    QString Href() override;
    QString Get_HrefText() override { return {}; }
    int Init_NavBars(IInterfaceList* Navlinks) override;
    // The result is read by position in LoadBalance, so the order of the columns matters more than
    // their names.
    QString ReadSql() override {
        return u"select Provider_IID,InitPayAble,OrderInStoreRoomAmount,OrderPayAmount From R_ProviderPayAble"_qs;
    }

protected:
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) override;
};

} // namespace kv
