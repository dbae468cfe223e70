// What the money vouchers (a payment to a provider, a receipt from a customer) share: the kind's
// fixed texts and lists, the element that stores, voids, pages, links and lists one voucher of
// money paid or received through a capital account, and the manager with the kinds' lists.
// A money voucher touches no stock: its save writes its own row whatever its status.
#pragma once

#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/Guid.h"
#include "elements/Kv.Voucher.h"
#include "product/Kv.AccountBook.DataStruct.h"
#include "vouchers/Vr.VoucherPrint.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace kv {

class IKvAccountBookElement;
struct TMoneyFrameFace;

// What a money voucher kind tells the shared part: fixed per kind.
struct TMoneyVoucherKind {
    QString TbName;         // "V_WarePayMoney"
    QString PageName;       // the page template
    TGUID SourceTypeIID;    // the stock voucher whose cash settlement makes one
    QString SourceLinkText; // the bar's link to that voucher, "入库"
    QString SettledRefusal; // voiding a settlement's voucher
    bool KeepsZeroDate;     // "保持日期" keeps a zero date, else the business date replaces it
    QStringList HoldMenu;   // the hold menu's items, all checked; empty: the voucher default
    // The list's own columns that differ.
    QString OrganColumn;     // column 1
    QString UseFor;          // column 4's fixed text
    QString AgreementColumn; // column 5
    QString DateColumn;      // column 9
    uint32_t AmountStyle;    // column 3
    uint32_t DateStyle;      // column 9
    // The manager's fixed lists.
    TGUID Today, ThisWeek, ThisMonth, PriorMonth, ThisYear, All;
    // The printed card: the party's and the source's labels, the options field's suffix.
    QString CardPartyLabel, CardSourceLabel, LayerFdSuffix;
};

// The fields of a kind's record under one set of names: the partner is the provider of a
// payment and the customer of a receipt.
struct TMoneyVoucherFields {
    TGUID OrganIID;
    QString OrganName; // the partner's name as printed
    TGUID CapitalAccountIID;
    QString PayStyle;
    int PayStyleEx = 0;
    TBetweenAnd AcceptDateRange;
    QString BankdraftSN;
    Currency Amount;
    QString EmployeeName;
    QString Agreement_SN;
    TGUID VPeriodIID;
    QString VSourceSN;
    TGUID VSourceIID;
    TGUID VSourceTypeIID;
};

// Invariants:
//  1. The partner and capital account kept are those of the IIDs now held; each is fetched
//     again when its IID changes, and is null for GUID_NULL or a deleted row.
//  2. The voucher row is written by every save, whatever the status; no other table.
//  3. A voucher made by a cash settlement (its source the kind's stock voucher) is not voided
//     here: the settlement is cancelled on its source.
class TMoneyVoucherElement : public TKvPeriodVoucher,
                             public virtual IViewElement2,
                             public virtual ISumAble,
                             public TCardVoucherPaper {
public:
    virtual const TMoneyVoucherKind& Kind() const = 0;
    // The kind's texts of the editing frame.
    virtual const TMoneyFrameFace& Face() const = 0;
    virtual TMoneyVoucherFields Fields() const = 0;
    // The frame's fields into the kind's record.
    virtual void SetFields(const TMoneyVoucherFields& Value) = 0;

    TGUID GetPeriodIID() override { return Fields().VPeriodIID; }
    // The money frame with the kind's face.
    Ref<IObjEditContext> Class_EditContext() override;
    Ref<IObjAppendContext> Class_AppendContext() override;
    // The period's refusal, then the kind's refusal for a cash settlement's voucher.
    bool Check_Invalid(QString& Reason) override;
    // The kind's template with its eleven arguments.
    QString Content() override;
    // The settled stock voucher's link and "现结"; else "收款".
    int Init_NavBars(IInterfaceList* Navlinks) override;
    Currency GetSum() override { return Fields().Amount; }
    bool Init_HoldMenu(THoldMenu& HoldMenus) override;

    int VrInfColumnCount() override { return 12; }
    QString VrInfColumns(int Index) override;
    Variant VrInfValues(int Index) override;
    int VrInfColumnsPriority(int Index) override { return Index == 2 ? -1 : 0; }
    uint32_t VrInfColumnsStyle(int Index) override;
    Variant SearchValues(int Index) override;

    Ref<IElement> OrganElement();
    Ref<ICapitalAccountElement> CapitalAccountElement();
    // The employee names of the kind's posted and draft vouchers.
    QStringList Init_EmployeeNames();

    // The partner of the kind in Element; null for another kind.
    virtual Ref<IElement> AsOrgan(IInterface* Element) = 0;
    // The partner's own name, against which the stored name is compared on the page.
    virtual QString OrganOwnName(IElement* Organ) = 0;
    // What the partner owes or is owed now: the provider's payable, the customer's receivable.
    virtual Currency OrganBalance(IElement* Organ) = 0;

    // The print job's title: the card's title.
    QString Get_PrintTitle() override { return LayerTitle(PrintLayerdetail()); }

protected:
    virtual Ref<IElement> FetchOrgan(IKvAccountBookElement* Book, const TGUID& IID) = 0;
    // The card: the partner, account, amount, source, means and people of the voucher.
    TDbAtomVrElement& PaperVoucher() override { return *this; }
    QString LayerFdSuffix() override { return Kind().LayerFdSuffix; }
    TCardVoucherText CardText() override;
    Ref<IKvAccountBookElement> KvBook();

private:
    Ref<IElement> FOrgan;
    Ref<ICapitalAccountElement> FCapitalAccount;
};

// A money voucher kind's own record TDetail, whose partner fields are OrganIID and OrganName,
// and the buffer TBuff that writes the voucher's row from it.
template <class TDetail, class TBuff, auto OrganIID, auto OrganName>
class TMoneyVoucherOf : public TMoneyVoucherElement {
public:
    TDetail Detail;

    TMoneyVoucherFields Fields() const override {
        const TDetail& d = Detail;
        return {d.*OrganIID,    d.*OrganName,      d.CapitalAccountIID, d.PayStyle,
                d.PayStyleEx,   d.AcceptDateRange, d.BankdraftSN,       d.Amount,
                d.EmployeeName, d.Agreement_SN,    d.VPeriodIID,        d.VSourceSN,
                d.VSourceIID,   d.VSourceTypeIID};
    }
    void SetFields(const TMoneyVoucherFields& F) override {
        TDetail& d = Detail;
        d.*OrganIID = F.OrganIID;
        d.*OrganName = F.OrganName;
        d.CapitalAccountIID = F.CapitalAccountIID;
        d.PayStyle = F.PayStyle;
        d.PayStyleEx = F.PayStyleEx;
        d.AcceptDateRange = F.AcceptDateRange;
        d.BankdraftSN = F.BankdraftSN;
        d.Amount = F.Amount;
        d.EmployeeName = F.EmployeeName;
        d.Agreement_SN = F.Agreement_SN;
        d.VPeriodIID = F.VPeriodIID;
        d.VSourceSN = F.VSourceSN;
        d.VSourceIID = F.VSourceIID;
        d.VSourceTypeIID = F.VSourceTypeIID;
    }
    void Clear() override {
        TMoneyVoucherElement::Clear();
        Detail.Clear();
    }
    // Bits: 1 a new number, 2 the date, 4 the capital account.
    void ClearByHold(int Flags) override {
        const TDateTime date = GetVrDate();
        const TGUID account = Detail.CapitalAccountIID;
        TMoneyVoucherElement::ClearByHold(Flags & 3);
        if ((Flags & 2) && Kind().KeepsZeroDate) PremDetail.VrDate = date;
        if (Flags & 4) Detail.CapitalAccountIID = account;
    }
    TBuff AssignTo() { return TBuff{Get_SqlDataConn(), PremDetail, Detail}; }
    QString InsertSql() override { return AssignTo().InsertSql(); }
    QString UpdateSql() override { return AssignTo().UpdateSql(); }
    HRESULT LoadVArry(const QList<Variant>& VArry) override {
        return ReadDetailAfresh(Detail, [&] { return TMoneyVoucherElement::LoadVArry(VArry); });
    }

protected:
    HRESULT Read(IProgressTaskCallback* PtaskCB) override {
        return ReadDetailAfresh(Detail, [&] { return TMoneyVoucherElement::Read(PtaskCB); });
    }
    void Set_Value(int Index, const Variant& Value) override {
        if (Value.IsNull()) return;
        if (Index < VoucherPremColumnCount)
            TMoneyVoucherElement::Set_Value(Index, Value);
        else
            Detail.SetValue(Index - VoucherPremColumnCount, Value);
    }
};

// The manager of a money voucher kind. Children: today; with a settled period the unsettled
// vouchers and the last three periods, else this week, this month and last month; then this
// year, the year chooser and all.
class TMoneyVoucherManager : public TKvVoucherManager {
protected:
    virtual const TMoneyVoucherKind& Kind() const = 0;
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

// The manager of the kind whose convert is C, under the type VTypeIID.
template <class C, const TMoneyVoucherKind& (*KindOf)(), const TGUID& VTypeIID>
class TMoneyVoucherManagerOf : public TMoneyVoucherManager {
public:
    TMoneyVoucherManagerOf() { SetUniqueIID(VTypeIID); }

protected:
    const TMoneyVoucherKind& Kind() const override { return KindOf(); }
    Ref<IVoucherConvert> CreateVoucherConvert() override {
        const Ref<C> convert = MakeRef<C>();
        convert->Set_AccountBook(Get_AccountBook().get());
        return convert;
    }
};

} // namespace kv
