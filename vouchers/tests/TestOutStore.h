// Helpers of the out-store tests, on the stock-voucher book of TestInStore.h: the user also
// holds the out-store and customer rights, and the rights "允许负库存" and "调拨价" are given
// or taken by the test; writers of customers, stock and out-store vouchers.
#pragma once

#include "vouchers/Vr.OutStoreRoom.h"
#include "vouchers/tests/TestInStore.h"

namespace kv::test {

class TOutStoreTestBase : public TInStoreTestBase {
protected:
    TOutStoreTestBase() {
        User->Grant(OutStoreRoomVTypeIID, 0x3F);
        User->Grant(KvCustTypeIID, 0x3F);
    }

    // "允许负库存" (right 0 of the out-store ware rules).
    void AllowNegativeStock(bool Allow) { User->Grant(TOutWareRuleAuthorityElement::ClassIID, Allow ? 1 : 0); }
    // "调拨价" (right 3 of the purchase-price item) besides the reference purchase price.
    void AllowCost(bool Allow) { User->Grant(TInPriceAuthorityElement::ClassIID, Allow ? 0x3F : 0x37); }

    // A customer in the root folder with its price policy (style, whole-percent rate).
    TGUID AddCust(const QString& Name, const QString& Phone = QString(), int PriceStyle = 0, int PriceRate = 100) {
        const TGUID iid = CreateRandomGUID();
        Run(Format(u"insert into ECust(IID,PathIID,Status,SerialCode,CustName,Phone,Cust_Type,PriceStyle,PriceRate,"
                   u"InitReceiveAble) values (%s,%s,0,'C1',%s,%s,1,%d,%d,0);",
                   {G(iid), G(KvCustTypeIID), S(Name), S(Phone), PriceStyle, PriceRate}));
        return iid;
    }
    // Stock of the ware in the room: a received row of Amount pieces at Price.
    void Stock(const TGUID& Ware, const TGUID& Room, double Amount, double Price = 1) {
        Run(Format(u"insert into RWareIn(IID,WareIID,StoreRoomIID,Amount,PerPrice,VrDate,VTypeIID,EstablishTime) "
                   u"values (%s,%s,%s,%s,%s,#2026-12-01#,%s,now());",
                   {G(CreateRandomGUID()), G(Ware), G(Room), QString::number(Amount), QString::number(Price),
                    G(InStoreRoomVTypeIID)}));
    }
    Currency StockOf(const TGUID& Ware, const TGUID& Room) {
        return Book->GetWareElement(Ware)->Query_StoreNumber(Room);
    }
    // A new out-store voucher on the book with its header and lines (a cash sale); not saved.
    Ref<TOutStoreRoomElement> NewOutVoucher(const QString& SN, int Status, const QList<TLine>& Lines,
                                            const TGUID& Cust = GUID_NULL, const TGUID& Room = GUID_NULL) {
        const Ref<TOutStoreRoomElement> v = MakeRef<TOutStoreRoomElement>();
        v->Set_AccountBook(Book.get());
        v->Clear();
        v->PremDetail.SN = SN;
        v->SetVrStatus(Status);
        v->Detail.Cust_IID = Cust;
        v->Detail.StoreRoomIID = Room;
        v->Detail.CatalogIID = CatalogCashSaleIID;
        v->Detail.WareSetXML = LinesXml(Lines, IOutStoreRoomElement::InterfaceIID);
        Currency sum, number;
        for (const TLine& line : Lines) {
            sum += Currency::FromDouble(line.Number) * Currency::FromDouble(line.Price);
            number += Currency::FromDouble(line.Number);
        }
        v->Detail.WareAmountbeforeDiscount = sum;
        v->Detail.WareAmount = sum;
        v->Detail.WareNumber = number;
        v->Detail.WaresetLineCnt = int(Lines.size());
        return v;
    }
    Ref<TAdVOutStoreRoomElement> ReadOut(const TGUID& IID) {
        return Book->OLE().GetElement<TAdVOutStoreRoomElement>(IID);
    }
};

} // namespace kv::test
