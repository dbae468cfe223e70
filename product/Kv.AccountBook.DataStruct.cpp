// Clear and SetValue of the product's row records and the direction of a stock movement by
// its catalog kind. Each SetValue names its columns in the order of the record's column list.
#include "product/Kv.AccountBook.DataStruct.h"

#include "core/Variant.h"

namespace kv {
namespace TKvDataView {

namespace {

// A reader's failure is ignored: the field keeps the zero value the reader gave it.
void ReadGUID(const TVarOp& v, TGUID& out) {
    if (!v.AsGUID(out)) out = GUID_NULL;
}

// The strict readers of the payment record; Null gives the zero value.
TGUID StrictGUID(const Variant& v) {
    if (v.IsNull()) return GUID_NULL;
    if (v.VarType() == TVarType::GUID) return v.ToGUID();
    return TGUID::Parse(v.ToString());
}
int StrictInt(const Variant& v) {
    return v.IsNull() ? 0 : v.ToInt();
}
TDateTime StrictDate(const Variant& v) {
    return v.IsNull() ? TDateTime() : v.ToDateTime();
}
Currency StrictCurr(const Variant& v) {
    return v.IsNull() ? Currency() : v.ToCurrency();
}

enum class TMoveKind { PurchaseIn, MoveIn, Out, MoveOut, OtherIn };

// Tested in the fixed order of the catalog kinds; a kind not listed is some other receipt.
TMoveKind MoveKindOf(const TGUID& catalog) {
    struct TKind {
        TGUID Catalog;
        TMoveKind Kind;
    };
    static constexpr TKind Kinds[] = {
        {CatalogCreditPurchaseIID, TMoveKind::PurchaseIn},
        {CatalogCashPurchaseIID, TMoveKind::PurchaseIn},
        {CatalogInitStockIID, TMoveKind::PurchaseIn},
        {CatalogMoveInIID, TMoveKind::MoveIn},
        {CatalogCreditSaleIID, TMoveKind::Out},
        {CatalogCashSaleIID, TMoveKind::Out},
        {CatalogGiftOutIID, TMoveKind::Out},
        {CatalogWarrantyOutIID, TMoveKind::Out},
        {CatalogRepairUseIID, TMoveKind::Out},
        {CatalogIndemnityOutIID, TMoveKind::Out},
        {CatalogSelfUseOutIID, TMoveKind::Out},
        {CatalogMoveOutIID, TMoveKind::MoveOut},
    };
    for (const TKind& k : Kinds)
        if (k.Catalog == catalog) return k.Kind;
    return TMoveKind::OtherIn;
}

} // namespace

void InstoreRoom::SetValue(int Index, const Variant& Value) {
    const TVarOp v{Value};
    switch (Index) {
    case 0:
        v.AsString(VSourceSN);
        break;
    case 1:
        ReadGUID(v, VSourceIID);
        break;
    case 2:
        ReadGUID(v, VSourceTypeIID);
        break;
    case 3:
        ReadGUID(v, Provider_IID);
        break;
    case 4:
        ReadGUID(v, StoreRoomIID);
        break;
    case 5:
        v.AsString(EmployeeName);
        break;
    case 6:
        v.AsString(WareSetXML);
        break;
    case 7:
        v.AsString(WareSetSummary);
        break;
    case 8:
        v.AsCurrency(WareAmount);
        break;
    case 9:
        v.AsCurrency(WareAmountbeforeDiscount);
        break;
    case 10:
        v.AsCurrency(WareNumber);
        break;
    case 11:
        v.AsInteger(WaresetLineCnt);
        break;
    case 12:
        v.AsCurrency(FirstPayed);
        break;
    case 13:
        ReadGUID(v, CatalogIID);
        break;
    case 14:
        ReadGUID(v, VPeriodIID);
        break;
    default:
        break;
    }
}

void OutStoreRoom::SetValue(int Index, const Variant& Value) {
    const TVarOp v{Value};
    switch (Index) {
    case 0:
        v.AsString(VSourceSN);
        break;
    case 1:
        ReadGUID(v, VSourceIID);
        break;
    case 2:
        ReadGUID(v, VSourceTypeIID);
        break;
    case 3:
        ReadGUID(v, Cust_IID);
        break;
    case 4:
        ReadGUID(v, StoreRoomIID);
        break;
    case 5:
        v.AsString(EmployeeName);
        break;
    case 6:
        v.AsString(WareSetXML);
        break;
    case 7:
        v.AsString(WareSetSummary);
        break;
    case 8:
        v.AsCurrency(WareAmount);
        break;
    case 9:
        v.AsCurrency(WareAmountbeforeDiscount);
        break;
    case 10:
        v.AsCurrency(WareNumber);
        break;
    case 11:
        v.AsInteger(WaresetLineCnt);
        break;
    case 12:
        v.AsCurrency(FirstReceived);
        break;
    case 13:
        ReadGUID(v, CatalogIID);
        break;
    case 14:
        ReadGUID(v, VPeriodIID);
        break;
    default:
        break;
    }
}

void MoveWare::SetValue(int Index, const Variant& Value) {
    const TVarOp v{Value};
    switch (Index) {
    case 0:
        ReadGUID(v, FromStoreRoomIID);
        break;
    case 1:
        ReadGUID(v, ToStoreRoomIID);
        break;
    case 2:
        v.AsString(EmployeeName);
        break;
    case 3:
        v.AsString(WareSetXML);
        break;
    case 4:
        v.AsString(WareSetSummary);
        break;
    case 5:
        v.AsCurrency(WareAmount);
        break;
    case 6:
        v.AsCurrency(WareNumber);
        break;
    case 7:
        v.AsInteger(WaresetLineCnt);
        break;
    case 8:
        ReadGUID(v, VPeriodIID);
        break;
    default:
        break;
    }
}

void Order::Clear() {
    *this = {};
    Plandate = Date();
}

void Order::SetValue(int Index, const Variant& Value) {
    const TVarOp v{Value};
    switch (Index) {
    case 0:
        ReadGUID(v, Provider_IID);
        break;
    case 1:
        v.AsString(Linkman_Name);
        break;
    case 2:
        v.AsString(Linkman_Phone);
        break;
    case 3:
        v.AsString(Address);
        break;
    case 4:
        v.AsString(Zip);
        break;
    case 5:
        v.AsString(EMail);
        break;
    case 6:
        v.AsDateTime(Plandate);
        break;
    case 7:
        v.AsString(ToStation);
        break;
    case 8:
        v.AsString(TranportStyle);
        break;
    case 9:
        v.AsString(WareSetXML);
        break;
    case 10:
        v.AsString(WareSetSummary);
        break;
    case 11:
        v.AsCurrency(WareAmount);
        break;
    case 12:
        v.AsCurrency(WareNumber);
        break;
    case 13:
        v.AsInteger(WaresetLineCnt);
        break;
    default:
        break;
    }
}

void Quotation::Clear() {
    *this = {};
    Progress = QStringLiteral("报价");
}

void Quotation::SetValue(int Index, const Variant& Value) {
    const TVarOp v{Value};
    switch (Index) {
    case 0:
        ReadGUID(v, Cust_IID);
        break;
    case 1:
        v.AsString(Cust_Linkman_Name);
        break;
    case 2:
        v.AsString(Cust_Linkman_Phone);
        break;
    case 3:
        v.AsString(EmployeeName);
        break;
    case 4:
        v.AsString(WareSetXML);
        break;
    case 5:
        v.AsString(WareSetSummary);
        break;
    case 6:
        v.AsCurrency(WareAmount);
        break;
    case 7:
        v.AsCurrency(WareNumber);
        break;
    case 8:
        v.AsInteger(WaresetLineCnt);
        break;
    case 9:
        v.AsString(Progress);
        break;
    case 10:
        ReadGUID(v, VPeriodIID);
        break;
    default:
        break;
    }
}

void WarePayMoney::Clear() {
    const TBetweenAnd range = AcceptDateRange;
    *this = {};
    AcceptDateRange = range;
}

void WarePayMoney::SetValue(int Index, const Variant& Value) {
    switch (Index) {
    case 0:
        VSourceSN = Value.ToString();
        break;
    case 1:
        VSourceIID = StrictGUID(Value);
        break;
    case 2:
        VSourceTypeIID = StrictGUID(Value);
        break;
    case 3:
        Provider_IID = StrictGUID(Value);
        break;
    case 4:
        ProviderName = Value.ToString();
        break;
    case 5:
        CapitalAccountIID = StrictGUID(Value);
        break;
    case 6:
        PayStyle = Value.ToString();
        break;
    case 7:
        PayStyleEx = StrictInt(Value);
        break;
    case 8:
        AcceptDateRange.From = StrictDate(Value);
        break;
    case 9:
        AcceptDateRange.Too = StrictDate(Value);
        break;
    case 10:
        Amount = StrictCurr(Value);
        break;
    case 11:
        EmployeeName = Value.ToString();
        break;
    case 12:
        Agreement_SN = Value.ToString();
        break;
    case 13:
        VPeriodIID = StrictGUID(Value);
        break;
    case 14:
        BankdraftSN = Value.ToString();
        break;
    default:
        break;
    }
}

QString WarePayMoney::GetSourceSN() const {
    return VSourceIID == GUID_NULL ? Agreement_SN : VSourceSN;
}

void WareReceiveMoney::Clear() {
    const TBetweenAnd range = AcceptDateRange;
    *this = {};
    AcceptDateRange = range;
}

void WareReceiveMoney::SetValue(int Index, const Variant& Value) {
    const TVarOp v{Value};
    switch (Index) {
    case 0:
        v.AsString(VSourceSN);
        break;
    case 1:
        ReadGUID(v, VSourceIID);
        break;
    case 2:
        ReadGUID(v, VSourceTypeIID);
        break;
    case 3:
        ReadGUID(v, Cust_IID);
        break;
    case 4:
        v.AsString(CustName);
        break;
    case 5:
        ReadGUID(v, CapitalAccountIID);
        break;
    case 6:
        v.AsString(PayStyle);
        break;
    case 7:
        v.AsInteger(PayStyleEx);
        break;
    case 8:
        v.AsDateTime(AcceptDateRange.From);
        break;
    case 9:
        v.AsDateTime(AcceptDateRange.Too);
        break;
    case 10:
        v.AsString(BankdraftSN);
        break;
    case 11:
        v.AsCurrency(Amount);
        break;
    case 12:
        v.AsString(EmployeeName);
        break;
    case 13:
        v.AsString(Agreement_SN);
        break;
    case 14:
        ReadGUID(v, VPeriodIID);
        break;
    default:
        break;
    }
}

QString WareReceiveMoney::GetSourceSN() const {
    return VSourceIID == GUID_NULL ? Agreement_SN : VSourceSN;
}

void Ware::Clear() {
    *this = {};
    unitName = QStringLiteral("件");
}

void Ware::SetValue(int Index, const Variant& Value) {
    const TVarOp v{Value};
    switch (Index) {
    case 0:
        v.AsString(SerialCode);
        break;
    case 1:
        v.AsString(FactorySN);
        break;
    case 2:
        v.AsString(WareName);
        break;
    case 3:
        v.AsString(Manufacturer_Name);
        break;
    case 4:
        v.AsString(ApplyFor);
        break;
    case 5:
        v.AsCurrency(InPrice);
        break;
    case 6:
        v.AsCurrency(OutPrice);
        break;
    case 7:
        v.AsCurrency(AgentPrice);
        break;
    case 8:
        v.AsString(unitName);
        break;
    case 9:
        v.AsBoolean(unitisDecimal);
        break;
    case 10:
        v.AsString(OtherDeploy);
        break;
    case 11:
        v.AsString(BarCode);
        break;
    case 12:
        v.AsString(StockPostionXml);
        break;
    default:
        break;
    }
}

void Cust::SetValue(int Index, const Variant& Value) {
    const TVarOp v{Value};
    switch (Index) {
    case 0:
        v.AsString(SerialCode);
        break;
    case 1:
        v.AsInteger(Cust_Type);
        break;
    case 2:
        v.AsString(CustName);
        break;
    case 3:
        v.AsString(Spokesman_Name);
        break;
    case 4:
        v.AsString(Address);
        break;
    case 5:
        v.AsString(Phone);
        break;
    case 6:
        v.AsString(ZIP);
        break;
    case 7:
        v.AsString(Fax);
        break;
    case 8:
        v.AsString(Email);
        break;
    case 9:
        v.AsString(IDCard);
        break;
    case 10:
        v.AsString(HomePage);
        break;
    case 11:
        v.AsString(TaxCode);
        break;
    case 12:
        v.AsString(Bankofdeposit);
        break;
    case 13:
        v.AsString(Acount);
        break;
    case 14:
        v.AsInteger(PriceRate);
        break;
    case 15:
        v.AsInteger(PriceStyle);
        break;
    case 16:
        v.AsCurrency(InitReceiveAble);
        break;
    default:
        break;
    }
}

void Provider::SetValue(int Index, const Variant& Value) {
    const TVarOp v{Value};
    switch (Index) {
    case 0:
        v.AsString(SerialCode);
        break;
    case 1:
        v.AsString(ProviderName);
        break;
    case 2:
        v.AsString(Spokesman_Name);
        break;
    case 3:
        v.AsString(Address);
        break;
    case 4:
        v.AsString(Phone);
        break;
    case 5:
        v.AsString(ZIP);
        break;
    case 6:
        v.AsString(Fax);
        break;
    case 7:
        v.AsString(Email);
        break;
    case 8:
        v.AsString(TaxCode);
        break;
    case 9:
        v.AsString(Bankofdeposit);
        break;
    case 10:
        v.AsString(Acount);
        break;
    case 11:
        v.AsCurrency(InitPayAble);
        break;
    case 12:
        v.AsString(AccountServerURL);
        break;
    case 13:
        ReadGUID(v, FactorIIDInProvider);
        break;
    default:
        break;
    }
}

void LinkMan::Clear() {
    *this = {};
    OrganType = 4;
}

void LinkMan::SetValue(int Index, const Variant& Value) {
    const TVarOp v{Value};
    switch (Index) {
    case 0:
        v.AsString(SN);
        break;
    case 1:
        v.AsString(LinkName);
        break;
    case 2:
        v.AsString(Mobile);
        break;
    case 3:
        v.AsString(Phone);
        break;
    case 4:
        v.AsString(QQ);
        break;
    case 5:
        v.AsString(Email);
        break;
    case 6:
        v.AsString(Address);
        break;
    case 7:
        v.AsString(ZIP);
        break;
    case 8:
        v.AsString(IDCard);
        break;
    case 9:
        v.AsString(CatalogKey);
        break;
    case 10:
        ReadGUID(v, Organ_IID);
        break;
    case 11:
        v.AsInteger(OrganType);
        break;
    default:
        break;
    }
}

void StoreRoom::SetValue(int Index, const Variant& Value) {
    const TVarOp v{Value};
    switch (Index) {
    case 0:
        v.AsString(StoreRoomName);
        break;
    case 1:
        v.AsString(SerialCode);
        break;
    case 2:
        v.AsString(Spokesman_Name);
        break;
    case 3:
        v.AsString(Address);
        break;
    case 4:
        v.AsString(Phone);
        break;
    case 5:
        v.AsString(ZIP);
        break;
    case 6:
        v.AsString(Fax);
        break;
    case 7:
        v.AsString(Email);
        break;
    default:
        break;
    }
}

void CapitalAccount::SetValue(int Index, const Variant& Value) {
    const TVarOp v{Value};
    switch (Index) {
    case 0:
        v.AsString(CapitalAccountName);
        break;
    case 1:
        v.AsString(SN);
        break;
    case 2:
        v.AsString(Bankofdeposit);
        break;
    case 3:
        v.AsString(Acount);
        break;
    default:
        break;
    }
}

void Account::Clear() {
    const TGUID iid = IID;
    *this = {};
    IID = iid;
    EstablishTime = Now();
    ModifiedTime = EstablishTime;
}

void Account::SetValue(int Index, const Variant& Value) {
    const TVarOp v{Value};
    switch (Index) {
    case 0:
        ReadGUID(v, IID);
        break;
    case 1:
        v.AsInteger(Status);
        break;
    case 2:
        v.AsString(Comments);
        break;
    case 3:
        v.AsDateTime(EstablishTime);
        break;
    case 4:
        v.AsDateTime(ModifiedTime);
        break;
    case 5:
        v.AsString(UserName);
        break;
    case 6:
        v.AsString(NikeName);
        break;
    case 7:
        ReadGUID(v, LinkMan_IID);
        break;
    case 8:
        v.AsString(MD5PassWrd);
        break;
    case 9:
        v.AsString(Authority_XML);
        break;
    case 10:
        v.AsCardinal(ARangeSet);
        break;
    case 11:
        v.AsString(ARangeXML);
        break;
    default:
        break;
    }
}

void LoginLog::SetValue(int Index, const Variant& Value) {
    const TVarOp v{Value};
    switch (Index) {
    case 0:
        ReadGUID(v, IID);
        break;
    case 1:
        v.AsDateTime(EstablishTime);
        break;
    case 2:
        v.AsDateTime(LastOnlineTime);
        break;
    case 3:
        ReadGUID(v, UserIID);
        break;
    case 4:
        v.AsString(UserName);
        break;
    case 5:
        v.AsString(Action);
        break;
    case 6:
        ReadGUID(v, Computer_IID);
        break;
    case 7:
        v.AsString(ComputerCode);
        break;
    case 8:
        v.AsString(Client);
        break;
    case 9:
        v.AsBoolean(Online);
        break;
    default:
        break;
    }
}

void FinancePeriod::SetValue(int Index, const Variant& Value) {
    const TVarOp v{Value};
    switch (Index) {
    case 0:
        ReadGUID(v, IID);
        break;
    case 1:
        v.AsString(Title);
        break;
    case 2:
        v.AsString(Comments);
        break;
    case 3:
        v.AsDateTime(YM);
        break;
    case 4:
        v.AsString(UserName);
        break;
    case 5:
        ReadGUID(v, UserIID);
        break;
    case 6:
        v.AsDateTime(EstablishTime);
        break;
    case 7:
        v.AsString(ComputerCode);
        break;
    case 8:
        v.AsString(Client);
        break;
    case 9:
        v.AsCurrency(DepotAmount);
        break;
    case 10:
        v.AsCurrency(DepotNum);
        break;
    case 11:
        v.AsCurrency(InAmount);
        break;
    case 12:
        v.AsCurrency(InNum);
        break;
    case 13:
        v.AsCurrency(CustReceiveAbleAmount);
        break;
    case 14:
        v.AsCurrency(SaleAmount);
        break;
    case 15:
        v.AsCurrency(SalePeriodPriceAmount);
        break;
    case 16:
        v.AsCurrency(ReceiveAmount);
        break;
    case 17:
        v.AsCurrency(PayAmount);
        break;
    default:
        break;
    }
}

void InWareRow::SetValue(int Index, const Variant& Value) {
    const TVarOp v{Value};
    switch (Index) {
    case 0:
        ReadGUID(v, IID);
        break;
    case 1:
        v.AsDateTime(EstablishTime);
        break;
    case 2:
        v.AsDateTime(VrDate);
        break;
    case 3:
        v.AsString(Comments);
        break;
    case 4:
        ReadGUID(v, CatalogIID);
        break;
    case 5:
        ReadGUID(v, WareIID);
        break;
    case 6:
        v.AsCurrency(Amount);
        break;
    case 7:
        v.AsCurrency(PerPrice);
        break;
    case 8:
        ReadGUID(v, StoreRoomIID);
        break;
    case 9:
        ReadGUID(v, OrganIID);
        break;
    case 10:
        v.AsInteger(OrganType);
        break;
    case 11:
        ReadGUID(v, VIID);
        break;
    case 12:
        ReadGUID(v, VTypeIID);
        break;
    case 13:
        v.AsCurrency(VDiscount);
        break;
    case 14:
        v.AsString(VSN);
        break;
    case 15:
        v.AsString(VSummyXML);
        break;
    case 16:
        ReadGUID(v, VPeriodIID);
        break;
    default:
        break;
    }
}

void TWareCA::SetValue(int Index, const Variant& Value) {
    const TVarOp v{Value};
    switch (Index) {
    case 0:
        ReadGUID(v, IID);
        break;
    case 1:
        v.AsDateTime(VrDate);
        break;
    case 2:
        v.AsString(Comments);
        break;
    case 3:
        v.AsDateTime(EstablishTime);
        break;
    case 4:
        v.AsCurrency(Number);
        break;
    case 5:
        v.AsCurrency(Perprice);
        break;
    case 6:
        ReadGUID(v, StoreRommIID);
        break;
    case 7:
        ReadGUID(v, OrganIID);
        break;
    case 8:
        v.AsInteger(OrganType);
        break;
    case 9:
        ReadGUID(v, CatalogIID);
        break;
    case 10:
        ReadGUID(v, VIID);
        break;
    case 11:
        ReadGUID(v, VTypeIID);
        break;
    case 12:
        v.AsCurrency(VDiscount);
        break;
    case 13:
        v.AsString(VSN);
        break;
    case 14:
        v.AsString(VSummyXML);
        break;
    case 15:
        ReadGUID(v, PeriodIID);
        break;
    default:
        break;
    }
}

bool TWareCA::IsIn() const {
    const TMoveKind kind = MoveKindOf(CatalogIID);
    return kind == TMoveKind::PurchaseIn || kind == TMoveKind::MoveIn || kind == TMoveKind::OtherIn;
}

bool TWareCA::IsPurchaseIn() const {
    return MoveKindOf(CatalogIID) == TMoveKind::PurchaseIn;
}

bool TWareCA::IsMove() const {
    const TMoveKind kind = MoveKindOf(CatalogIID);
    return kind == TMoveKind::MoveIn || kind == TMoveKind::MoveOut;
}

bool TWareCA::IsOutStore() const {
    return MoveKindOf(CatalogIID) == TMoveKind::Out;
}

Currency TWareCA::SignedNumber() const {
    return IsIn() ? Number : -Number;
}

} // namespace TKvDataView
} // namespace kv
