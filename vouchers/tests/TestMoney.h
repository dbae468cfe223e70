// Helpers of the payment and receipt tests, on the out-store book of TestOutStore.h: the user
// also holds the payment, receipt and capital-account rights; writers of capital accounts and
// of money vouchers of either kind, named by a row of the kinds' table.
#pragma once

#include "vouchers/Vr.WarePayMoney.h"
#include "vouchers/Vr.WareReceiveMoney.h"
#include "vouchers/tests/TestOutStore.h"

namespace kv::test {

// One money voucher kind as the tests meet it.
struct TMoneyCase {
    const char* Name;
    TGUID VTypeIID;
    QString TbName;
    QString OrganFd;     // "Provider_IID"
    QString OrganNameFd; // "ProviderName"
    TGUID SourceTypeIID; // the stock voucher a cash settlement comes from
};

inline const TMoneyCase PaymentCase{"payment",          KvPaymentTypeIID,   u"V_WarePayMoney"_qs,
                                    u"Provider_IID"_qs, u"ProviderName"_qs, KvInStoreTypeIID};
inline const TMoneyCase ReceiptCase{"receipt",      KvReceiptTypeIID, u"V_WareReceiveMoney"_qs,
                                    u"Cust_IID"_qs, u"CustName"_qs,   KvOutStoreTypeIID};

class TMoneyTestBase : public TOutStoreTestBase {
protected:
    TGUID Provider = AddProvider(u"东风配件"_qs, u"0731-1234"_qs);
    TGUID Cust = AddCust(u"李四汽修"_qs, u"0731-5678"_qs);
    TGUID Bank = AddAccount(u"工行"_qs);

    TMoneyTestBase() {
        for (const TGUID& kind : {KvPaymentTypeIID, KvReceiptTypeIID, KvCapitalAccountsIID})
            User->Grant(kind, 0x3F);
        Book->BusinessDate = EncodeDate(2026, 12, 10);
    }

    TGUID AddAccount(const QString& Name) {
        const TGUID iid = CreateRandomGUID();
        Run(Format(
            u"insert into ECapitalAccount(IID,PathIID,Status,Comments,Internal,CapitalAccountName,SN) values "
            u"(%s,%s,0,'',0,%s,'0002');",
            {G(iid), G(GUID_NULL), S(Name)}));
        return iid;
    }
    // The partner of the kind: the provider of a payment, the customer of a receipt.
    TGUID OrganOf(const TMoneyCase& Kind) const {
        return Kind.VTypeIID == KvPaymentTypeIID ? Provider : Cust;
    }

    // A new voucher of the kind on the book, not saved.
    Ref<TMoneyVoucherElement> NewMoney(const TMoneyCase& Kind, const QString& SN, double Amount) {
        Ref<TMoneyVoucherElement> v;
        if (Kind.VTypeIID == KvPaymentTypeIID)
            v = MakeRef<TWarePayMoneyElement>();
        else
            v = MakeRef<TWareReceiveMoneyElement>();
        v->Set_AccountBook(Book.get());
        v->Clear();
        v->PremDetail.SN = SN;
        v->PremDetail.VrDate = EncodeDate(2026, 12, 10);
        TMoneyVoucherFields f = v->Fields();
        f.OrganIID = OrganOf(Kind);
        f.OrganName = Kind.VTypeIID == KvPaymentTypeIID ? u"东风配件"_qs : u"李四汽修"_qs;
        f.CapitalAccountIID = Bank;
        f.PayStyle = u"现金"_qs;
        f.Amount = Currency::FromDouble(Amount);
        v->SetFields(f);
        return v;
    }
    // The voucher of that IID read from the book as a list row.
    Ref<TMoneyVoucherElement> ReadMoney(const TMoneyCase& Kind, const TGUID& IID) {
        if (Kind.VTypeIID == KvPaymentTypeIID) return Book->OLE().GetElement<TAdVWarePayMoneyElement>(IID);
        return Book->OLE().GetElement<TAdvWareReceiveMoneyElement>(IID);
    }
    Variant Field(const TMoneyCase& Kind, const QString& Fd, const TGUID& IID) {
        return Conn->Value(Format(u"select %s from %s where IID=%s;", {Fd, Kind.TbName, G(IID)}));
    }
};

} // namespace kv::test
