// A partner's account statement ("往来对帐单"): the opening row, then every valid voucher that
// raised what the partner owes or is owed and every valid payment or receipt, by date, each
// with the balance after it. The statement base and the row template serve the customer's twin
// too (B.Cust.CA); this unit holds the provider's statement and its rows.
#pragma once

#include "accountbook/DataConn.h"
#include "basedata/B.Partner.def.h"
#include "elements/Sql.DbListItemCollection.h"
#include "elements/Velm.RowStore.h"
#include "vouchers/Vr.InStoreRoom.h"
#include "vouchers/Vr.WarePayMoney.h"

#include <QList>
#include <QString>

#include <functional>

namespace kv {

// A row of a statement: what orders it and carries the balance from row to row.
class IIndexSNAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{C7A94C65-3B62-4CCD-87A6-D54DDEF2C408}");
    // The voucher type of the row's voucher; GUID_NULL for the opening row.
    virtual TGUID Get_VTypeIID() = 0;
    // The voucher date; 0 for the opening row.
    virtual TDateTime Get_VrDate() = 0;
    // The row's position, counted from 1.
    virtual void Set_IndexSN(int Value) = 0;
    virtual int Get_IndexSN() = 0;
    // The balance before the row.
    virtual void Set_PriorRemainAmount(Currency Value) = 0;
    // The balance after the row.
    virtual Currency Get_RemainAmount() = 0;
};

// The nine columns every row of a statement answers: captions, default visibility ("单据类型"
// and "往来单位" hidden) and styles; the number of a voucher row is a link to the voucher.
namespace castatement {
inline constexpr int ColumnCount = 9;
QString Caption(int Index);
int Priority(int Index);
uint32_t Style(int Index, bool VoucherRow);
} // namespace castatement

// The opening row: the partner's opening balance, nothing before it.
class TCAInitRow : public TLifeObject,
                   public virtual ISumAble,
                   public virtual IIndexSNAble,
                   public virtual IPriorityListItem {
public:
    struct TTexts {
        const char16_t* Date; // the "日期" cell
        const char16_t* Text; // "单据编号", "单据类型" and "摘要"
    };
    TCAInitRow(const TTexts& Texts, const TGUID& PartnerIID, QString PartnerName, Currency Opening)
        : FTexts(Texts), FPartnerIID(PartnerIID), FPartnerName(std::move(PartnerName)), FOpening(Opening) {}

    TGUID IID() override { return FPartnerIID; }
    Currency GetSum() override { return Currency() - FOpening; }
    TGUID Get_VTypeIID() override { return GUID_NULL; }
    TDateTime Get_VrDate() override { return {}; }
    void Set_IndexSN(int Value) override { FIndexSN = Value; }
    int Get_IndexSN() override { return FIndexSN; }
    void Set_PriorRemainAmount(Currency Value) override { FPrior = Value; }
    Currency Get_RemainAmount() override { return FOpening + FPrior; }
    int ColumnCount() override { return castatement::ColumnCount; }
    QString Columns(int Index) override { return castatement::Caption(Index); }
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override { return castatement::Priority(Index); }
    uint32_t ColumnStyle(int Index) override { return castatement::Style(Index, false); }

private:
    TTexts FTexts;
    TGUID FPartnerIID;
    QString FPartnerName;
    Currency FOpening;
    int FIndexSN = 0;
    Currency FPrior;
};

// A voucher of the partner as a statement row: the voucher element itself (its number links
// it) with the statement's nine columns before its five common ones. A row adds its amount to
// the balance when it is a debit (a purchase or sale) and takes it off when it is a credit (a
// payment or receipt).
template <class TVoucher> class TCAVoucherRow : public TVoucher, public virtual IIndexSNAble {
public:
    TGUID Get_VTypeIID() override { return this->Class_VtypeIID(); }
    TDateTime Get_VrDate() override { return this->GetVrDate(); }
    void Set_IndexSN(int Value) override { FIndexSN = Value; }
    int Get_IndexSN() override { return FIndexSN; }
    void Set_PriorRemainAmount(Currency Value) override { FPrior = Value; }
    Currency Get_RemainAmount() override { return IsDebit() ? FPrior + Amount() : FPrior - Amount(); }
    Currency GetSum() override { return IsDebit() ? Currency() - Amount() : Amount(); }

    int VrInfColumnCount() override { return castatement::ColumnCount; }
    QString VrInfColumns(int Index) override { return castatement::Caption(Index); }
    int VrInfColumnsPriority(int Index) override { return castatement::Priority(Index); }
    uint32_t VrInfColumnsStyle(int Index) override { return castatement::Style(Index, true); }
    Variant VrInfRichValues(int Index) override {
        return Index == 1 ? Variant(this->LiveInScope()) : Variant(QString());
    }
    Variant VrInfValues(int Index) override {
        switch (Index) {
        case 0: return Variant(this->GetVrDate());
        case 1: return Variant(this->GetSN());
        case 2: return Variant(KindName());
        case 3: return Variant(PartnerName());
        case 4: return Variant(Summary());
        case 5: return IsDebit() ? Variant(Amount()) : Variant(QString());
        case 6: return IsDebit() ? Variant(QString()) : Variant(Amount());
        case 7: return Variant(Get_RemainAmount());
        case 8: return Variant(Employee());
        default: return Variant(QString());
        }
    }

protected:
    virtual bool IsDebit() = 0;
    virtual Currency Amount() = 0;
    virtual QString KindName() = 0;
    virtual QString PartnerName() = 0;
    virtual QString Summary() = 0;
    virtual QString Employee() = 0;

private:
    int FIndexSN = 0;
    Currency FPrior;
};

// A purchase or sale: the voucher's amount is a debit.
template <class TVoucher> class TCAStockRow : public TCAVoucherRow<TVoucher> {
protected:
    bool IsDebit() override { return true; }
    Currency Amount() override { return this->Detail.WareAmount; }
    QString KindName() override { return InOutCatalogName(this->Detail.CatalogIID); }
    QString Summary() override { return this->Detail.WareSetSummary; }
    QString Employee() override { return this->Detail.EmployeeName; }
};

// A payment or receipt: the money is a credit.
template <class TVoucher> class TCAMoneyRow : public TCAVoucherRow<TVoucher> {
protected:
    bool IsDebit() override { return false; }
    Currency Amount() override { return this->Detail.Amount; }
    QString KindName() override { return this->TypeName(); }
    QString PartnerName() override { return CaptionOf(this->OrganElement().get()); }
    QString Summary() override { return this->Detail.PayStyle; }
    QString Employee() override { return this->Detail.EmployeeName; }
};

// One read of a statement: the opening row, then the voucher rows in the order shown, each
// kept as its read's cells with the balance before it; a voucher's row object is made from its
// cells when the row is first asked for.
struct TCARead {
    using TNewRow = std::function<Ref<IIndexSNAble>(const QList<Variant>& Values)>;
    struct TSource {
        TStoredCells Cells; // newest first, as the query gives them
        TNewRow NewRow;
    };
    static constexpr uint32_t CreditBit = 0x80000000u;

    Ref<IIndexSNAble> Opening; // null until the read has come whole
    TSource Sources[2];        // the debits and the credits
    TBlockArray<uint32_t> Order; // after the opening: the source (top bit) and its row
    TBlockArray<Currency> Prior; // the balance before each of them
    Currency Closing;            // the balance after the last

    size_t Count() const { return Opening ? 1 + Order.Size() : 0; }
    Ref<IInterface> Make(size_t Row);
};

// The rows of a statement.
class TCARows : public TStoredRows<TCARead> {
public:
    // The sum of the rows' sums: minus the closing balance, and the sums of the added.
    Currency Sum();
};

// The statement of one partner. A read asks the partner for its opening balance and reads its
// debit vouchers, then its credit vouchers (each query with its count and progress task), puts
// both in date order (a debit before a credit of the same day), puts the opening row first and
// carries the balance through the rows.
// Invariants:
//  1. Every read makes new rows: the balance is that of the book at the time of the read.
//  2. A balance is shown only over complete reads: a read that fails raises its error and
//     keeps the rows shown before (the list's store keeps them, see TDBSyncList); a read the
//     user stops leaves the list empty and answers 1.
//  3. The last row's balance is opening + debit vouchers - credit vouchers.
//  4. The list's total is that of its rows, worked out without making their objects.
class TPartnerCACollection : public TDBListItemCollection, public virtual IViewElement2, public virtual ISumAble {
public:
    TPartnerCACollection();
    // "<partner>往来对帐单"; "往来对帐" without a partner.
    QString Caption() override;
    int ViewBy() override { return 2; }
    Currency GetSum() override { return FRows->Sum(); }
    // ISumAble while the first row answers it, from the statement itself.
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;

protected:
    // One of the two reads: its progress task, saved query and column list, the partner's
    // and the amount's columns in it, and the row it makes of a record.
    struct TCAQuery {
        QString TaskName;
        QString Table;
        QString Columns;
        QString PartnerColumn;
        QString AmountColumn;
        TCARead::TNewRow NewRow;
    };
    virtual QString PartnerName() = 0; // empty without a partner
    virtual TGUID PartnerIID() = 0;
    virtual bool HasPartner() = 0;
    virtual TCAQuery DebitRead() = 0;
    virtual TCAQuery CreditRead() = 0;
    virtual Ref<IIndexSNAble> NewInitRow() = 0;

    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;

    // The maker of voucher rows of class R from a record, bound to the statement's book.
    template <class R> TCARead::TNewRow VoucherRows() {
        return [book = Get_AccountBook()](const QList<Variant>& Values) {
            const Ref<R> row = MakeRef<R>();
            row->Set_AccountBook(book.get());
            row->LoadVArry(Values);
            return Ref<IIndexSNAble>(row.get());
        };
    }

private:
    Ref<TCARows> FRows;

    // The cells of the read, newest first as the query gives them; raises on failure; false
    // when the user stopped.
    bool Read(const TCAQuery& Source, IProgressTaskCallback* PtaskCB, TStoredCells& Cells);
};

// The bar of a partner's statement or ledger: the partner (a link to it), "总账" and "往来" (the
// page shown is a text, the other a link while OtherAllowed), then "配件" and "入库" (a
// provider's) or "出库" (a customer's) while the user holds a right on those vouchers and their
// pages are made. Every target is made when followed, on the book given.
struct TPartnerBar {
    enum TPage { Ledger, Statement };
    Ref<IInterface> Partner; // IProviderElement2 or ICustElement2
    Ref<ISqlAccountBookElement> Book;
    TPage Current = Statement;
    bool OtherAllowed = true;

    int Build(IInterfaceList* Navlinks) const;
};

// ---- The provider's statement

class TInitProviderElement : public TCAInitRow {
public:
    explicit TInitProviderElement(IProviderElement2* Provider);
};

class TCAInStoreRoomElement : public TCAStockRow<TInStoreRoomElement> {
protected:
    QString PartnerName() override { return CaptionOf(Get_ProviderElement().get()); }
};

class TCAWarePayMoneyElement : public TCAMoneyRow<TWarePayMoneyElement> {};

class TProviderCACollection : public TPartnerCACollection {
public:
    Ref<IProviderElement2> FProviderELement;

    // The provider, "总账" (with the report right), "往来", then "配件" and "入库" (with a right
    // on in-store vouchers); 1.
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    QString PartnerName() override;
    TGUID PartnerIID() override;
    bool HasPartner() override { return bool(FProviderELement); }
    TCAQuery DebitRead() override;
    TCAQuery CreditRead() override;
    Ref<IIndexSNAble> NewInitRow() override;
};

} // namespace kv
