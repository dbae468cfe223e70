// A customer's out-store vouchers and ware lines as lists: all its valid out-store vouchers,
// its valid sales (all, or those closed into one finance period) and its stock-out rows; also
// the valid out-store vouchers of one period with one catalog kind. A voucher made from a
// customer's voucher list starts with the customer filled in. The bars of the voucher and line
// lists lead to each other and, with the receivables right, to the customer's ledger and
// account statement; a period list steps to the periods beside it.
#pragma once

#include "elements/Sql.Collections.Marshal.h"
#include "elements/Sql.DbCollection.h"
#include "vouchers/Vr.OutStoreRoom.h"

namespace kv {

class TCustOutStoreRoomCollection : public TDbVrCollection<TAdVOutStoreRoomElement> {
public:
    Ref<ICustElement> FCustELement;

    // The new voucher's customer is this list's.
    void InitNewElement(TAdVOutStoreRoomElement* Voucher) override;

protected:
    // The conditions: valid vouchers, of the customer.
    virtual QStringList Wheres();
    // The vouchers of Wheres in Source, newest first, and their count.
    QString VrReadSql(const QString& Source);
    QString VrCntSql(const QString& Source);
};

// "<customer> 配件出库单": the customer's valid out-store vouchers.
class TCustOutStoreRoom : public TCustOutStoreRoomCollection, public virtual IViewElement2 {
public:
    QString Caption() override;
    QString ReadSql() override { return VrReadSql(u"V_OutStoreRoom"_qs); }
    QString CntSql() override { return VrCntSql(u"V_OutStoreRoom"_qs); }
    // The customer, "总账" and "往来", "配件", the text "出库".
    int Init_NavBars(IInterfaceList* Navlinks) override;
};

// "<customer> 销售出库单": the customer's valid sales out-store vouchers.
class TCustSaleOutStoreRoom : public TCustOutStoreRoomCollection {
public:
    QString Caption() override;
    QString ReadSql() override { return VrReadSql(u"Fn_SaleOutStoreRoom"_qs); }
    QString CntSql() override { return VrCntSql(u"Fn_SaleOutStoreRoom"_qs); }
};

// The same sales, only those closed into PeriodElement; the caption does not name the period.
class TCustPeriodSaleOutStoreRoom : public TCustSaleOutStoreRoom, public virtual IViewElement2 {
public:
    Ref<IPeriodElement> PeriodElement;

    // "<", "<customer> 账<period> 明细", ">".
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    QStringList Wheres() override;
};

// "<customer> 配件出库清单": the customer's stock-out rows as out-store lines, newest first.
class TCustOutWare : public TMarshalCollection, public virtual IViewElement2 {
public:
    Ref<ICustElement> FCustElement;

    QString Caption() override;
    QString ReadSql() override;
    QString CntSql() override;
    // The customer, "总账" and "往来", the text "配件", "出库" with a right on out-store vouchers.
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    Ref<IMarshalConvert> CreateMarshalConvert() override;
};

// "<period> <kind> 配件出库单": the valid out-store vouchers of one period with one catalog kind.
class TPeriodCatalogOutStoreRoom : public TMarshalCollection, public virtual IViewElement2 {
public:
    TGUID CatalogIID;
    Ref<IPeriodElement> PeriodElement;

    QString Caption() override;
    QString ReadSql() override;
    QString CntSql() override;
    // "<", "账<period> <kind>明细", ">".
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    Ref<IMarshalConvert> CreateMarshalConvert() override;

private:
    QStringList Wheres();
};

} // namespace kv
