// The real-time receivables: what every customer owes now, based on the sales out-store
// vouchers, with the balances that the last three month closings stored. The row base here is
// shared with the payable list: a partner, its opening balance, the vouchers' amount and the
// money that moved, and the columns both lists show.
#pragma once

#include "basedata/B.Partner.def.h"
#include "elements/Sql.DbCollection.h"
#include "elements/Sql.DbFillAbleEment.h"
#include "reports/Kv.Row.h"

#include <QString>

#include <optional>

namespace kv {

// The texts and styles in which the two balance lists differ.
struct TBalanceTexts {
    const char16_t* Captions[7]; // columns 0 to 6
    const char16_t* PeriodSuffix; // after a period's caption in columns 7 to 9
    const char16_t* MissingPeriod; // followed by 1, 2 or 3 when there is no such period
    uint32_t PeriodStyle;
};

// One partner's balance row. Columns: 0 name (links the partner), 1 phone, 2 path, 3 opening,
// 4 vouchers, 5 money, 6 balance (4 to 6 link their vouchers and statement), 7 to 9 the
// balances stored by the latest closing and the two before it.
// Invariants:
//  1. The partner is looked up again only when the row's partner GUID changes.
//  2. The three periods are found once per row, at the first request of column 7, 8 or 9;
//     each period value is asked once.
class TBalanceRow : public TSimpleDbELement,
                    public virtual IShortCutElement,
                    public virtual IRichListItem,
                    public virtual ITypedElement {
public:
    struct TBalance {
        TGUID PartnerIID;
        Currency Init;
        Currency Amount; // the vouchers
        Currency Paid;   // the money
    } Balance;

    TGUID IID() override { return Balance.PartnerIID; }
    QString Caption() override { return {}; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    Ref<IInterface> QueryLinkElement() override { return Partner(); }
    TGUID Get_TypeIID() override { return GUID_NULL; }
    int Get_TypeKind() override { return 0; }

    // 0 the partner's GUID text, 1 opening, 2 vouchers, 3 money; Null values are skipped.
    void LoadBalance(const QList<Variant>& Values);

    int ColumnCount() override { return 10; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override { return Index == 1 || Index == 8 || Index == 9 ? -1 : 0; }
    uint32_t ColumnStyle(int Index) override;
    Variant RichValue(int Index) override;

    Ref<IInterface> Partner();

protected:
    virtual const TBalanceTexts& Texts() = 0;
    virtual Ref<IInterface> LookupPartner(IKvAccountBookElement* Book, const TGUID& IID) = 0;
    virtual QString PartnerName(IInterface* Partner) = 0;
    virtual QString PartnerPhone(IInterface* Partner) = 0;
    virtual Currency PeriodBalance(IInterface* Partner, const TGUID& PeriodIID) = 0;
    // The target of column 4, 5 or 6; whether its maker exists (else the cell is plain text).
    virtual Variant VoucherLink(int Column, IInterface* Partner) = 0;
    virtual bool OffersVoucherLink(int Column) = 0;

private:
    Ref<IPeriodElement> Period(int Which);

    Ref<IInterface> FPartner;
    bool FPartnerLookedUp = false;
    TGUID FLookedUpIID;
    bool FPeriodsRead = false;
    Ref<IPeriodElement> FPeriods[3];
    std::optional<Currency> FPeriodValues[3];
};

class TReceiveAbleCustElement : public TBalanceRow, public virtual IVArryPersistence {
public:
    HRESULT LoadVArry(const QList<Variant>& VArry) override {
        LoadBalance(VArry);
        return 0;
    }

protected:
    const TBalanceTexts& Texts() override;
    Ref<IInterface> LookupPartner(IKvAccountBookElement* Book, const TGUID& IID) override;
    QString PartnerName(IInterface* Partner) override;
    QString PartnerPhone(IInterface* Partner) override;
    Currency PeriodBalance(IInterface* Partner, const TGUID& PeriodIID) override;
    Variant VoucherLink(int Column, IInterface* Partner) override;
    bool OffersVoucherLink(int Column) override;
};

// The bar of a real-time balance list: "<" to the balances of the latest closing (made by Build;
// greyed out before the first closing, left out while Build is empty), then Text.
int BalanceNavBars(ISqlAccountBookElement* Book, IInterfaceList* Navlinks, const QString& Text,
                   const std::function<Ref<IInterface>(ISqlAccountBookElement*, IPeriodElement*)>& Build);

class TRealTimeReceiveAble : public TDBReadAbleCollection<TReceiveAbleCustElement>,
                             public virtual IViewElement2,
                             public virtual IHrefElement {
public:
    static constexpr TGUID ClassIID = TGUID::FromLiteral("{CBA1C5DE-26EF-42C1-AF50-CB48EF0CDCCE}");
    TRealTimeReceiveAble() { SetUniqueIID(ClassIID); }

    QString Caption() override { return u"客户   应收账款 (以销售出库为基准)"_qs; }
    QString Hint() override { return u"应收"_qs; }
    QString TypeName() override { return u"报表"_qs; }
    int ViewBy() override { return 2; }
    QString imgsrc() override { return TDbReadAbleCollection::imgsrc(); }
    QString Href() override;
    QString Get_HrefText() override { return {}; }
    int Init_NavBars(IInterfaceList* Navlinks) override;
    QString ReadSql() override {
        return u"select Cust_IID,InitReceiveAble,OutStoreRoomAmount,SaleReceivedAmount From R_CustReceiveAble"_qs;
    }
};

} // namespace kv
