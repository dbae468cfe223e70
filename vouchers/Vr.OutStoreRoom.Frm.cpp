// The out-store frame: its face, the price of a new line and the customer's effects.
#include "vouchers/Vr.OutStoreRoom.Frm.h"

#include "Core.UI/uElementEdit.h"
#include "basedata/B.Partner.def.h"
#include "product/Kv.def.h"

#include <QComboBox>
#include <QLabel>

namespace kv {

namespace {

// Gives the shared stock frame its out-store face and ties its partner field to a customer. The
// constructor passes the face to the base frame; afterwards the linked customer decides the price
// offered for a new line, the price label and, when picked by the user, possibly the catalog.
TStockFrameFace OutStoreFace() {
    TStockFrameFace face;
    face.ObjectName = u"FrmOutStoreRoom"_qs;
    face.Title = u"配件出库单"_qs;
    face.OrganButton = u"客户...  "_qs;
    face.OrganEditName = u"ECustElement"_qs;
    face.DateLabel = u"出库日期"_qs;
    face.RoomLabel = u"出库库房"_qs;
    face.CatalogLabel = u"出库类型"_qs;
    // Names and CatalogIIDs below pair by position, seven each, so both lists must change
    // together.
    face.Catalogs = {u"现款销售"_qs, u"挂账销售"_qs, u"赠送出库"_qs, u"三包出库"_qs,
                     u"维修领用"_qs, u"赔付出库"_qs, u"自用出库"_qs};
    face.CatalogIIDs = {CatalogCashSaleIID,    CatalogCreditSaleIID,   CatalogGiftOutIID,   CatalogWarrantyOutIID,
                        CatalogRepairUseIID,   CatalogIndemnityOutIID, CatalogSelfUseOutIID};
    face.PriceRate = u"单价=参考销售"_qs;
    face.TbName = QString::fromUtf16(OutStoreRoomTbName);
    return face;
}

} // namespace

// The two members are second names for controls the base constructor has created, not further
// widgets.
TFrmOutStoreRoom::TFrmOutStoreRoom(QWidget* Parent)
    : TFrmStockVoucher(OutStoreFace(), Parent), LOrganElement(bSelectOrgan), ECustElement(EOrganElement) {}

bool TFrmOutStoreRoom::OnGetPerPrice(IWareElement* Ware, Currency& PerPrice) {
    PerPrice = ECustElement->HasElement() ? Ware->Query_QuotationPrice(ECustElement->IID()) : Ware->Get_OutStandPrice();
    return true;
}

void TFrmOutStoreRoom::CustChosen(ICustElement* Cust) {
    const Ref<ICustElement2> cust = Supports<ICustElement2>(Cust);
    if (!cust) return;
    ShowCustPriceRate(Cust);
    if (cust->Query_RecentIsGZOut()) SetCatalogIID(CatalogCreditSaleIID);
}

void TFrmOutStoreRoom::ShowCustPriceRate(ICustElement* Cust) {
    const Ref<ICustElement2> cust = Supports<ICustElement2>(Cust);
    // Without a customer the label returns to the text it started with, taken from the same face.
    LbPriceRate->setText(cust ? cust->Get_PriceRateText() : OutStoreFace().PriceRate);
}

} // namespace kv
