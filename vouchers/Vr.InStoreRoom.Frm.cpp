// The in-store frame: its face and the price of a new line.
#include "vouchers/Vr.InStoreRoom.Frm.h"

#include "Core.UI/uElementEdit.h"
#include "product/Kv.def.h"

#include <QLabel>

#include <cstdlib>

namespace kv {

namespace {

// The amount rounded to two decimals, half to even.
Currency RoundToCentsHalfEven(Currency Value) {
    // Raw holds four decimals, so 100 raw units make one cent: 12350 is 1.2350, giving cents 123
    // and rest 50.
    const int64_t raw = Value.Raw();
    int64_t cents = raw / 100;
    const int64_t rest = std::llabs(raw % 100);
    // A tie goes to the even cent: 12350 becomes 12400, while 12250 stays at 12200. Division
    // truncates toward zero, so a negative value has to step down: -12350 becomes -12400.
    if (rest > 50 || (rest == 50 && (cents % 2) != 0)) cents += raw < 0 ? -1 : 1;
    return Currency::FromRaw(cents * 100);
}

TStockFrameFace InStoreFace() {
    TStockFrameFace face;
    face.ObjectName = u"FrmInStoreRoom"_qs;
    face.Title = u"配件入库单"_qs;
    face.OrganButton = u"供货商...  "_qs;
    face.OrganEditName = u"EProviderElement"_qs;
    face.DateLabel = u"入库日期"_qs;
    face.RoomLabel = u"库房"_qs;
    face.CatalogLabel = u"入库类型"_qs;
    face.Catalogs = {u"挂账购入"_qs, u"现款购入"_qs, u"三包入库"_qs, u"赠送入库"_qs, u"期初库存"_qs};
    // The identities stand in the order of the captions above; a new kind needs its entry at the
    // same position in both lists.
    face.CatalogIIDs = {CatalogCreditPurchaseIID, CatalogCashPurchaseIID, CatalogWarrantyInIID, CatalogGiftInIID,
                        CatalogInitStockIID};
    face.PriceRate = u"单价=参考进价"_qs;
    face.TbName = QString::fromUtf16(InStoreRoomTbName);
    return face;
}

} // namespace

// Both members are second names for widgets the base constructor has already made, not widgets of
// their own.
TFrmInStoreRoom::TFrmInStoreRoom(QWidget* Parent)
    : TFrmStockVoucher(InStoreFace(), Parent), bSelectProvider(bSelectOrgan), EProviderElement(EOrganElement) {}

bool TFrmInStoreRoom::OnGetPerPrice(IWareElement* Ware, Currency& PerPrice) {
    PerPrice = EProviderElement->HasElement() ? RoundToCentsHalfEven(Ware->Query_InLastPrice())
                                              : Ware->Get_InStandPrice();
    return true;
}

void TFrmInStoreRoom::ShowsLastPrice() { LbPriceRate->setText(u"单价=最近进价"_qs); }

} // namespace kv
