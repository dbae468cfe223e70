// The common header of every voucher (number, date, status, comments, times) held in the
// element, its caption and hint, and the clearing for the next voucher entered in a row.
#pragma once

#include "accountbook/Velm.AccountBook.Datastruct.h"
#include "elements/Sql.DbAtomVrElement.h"

namespace kv {

class TDBVoucher : public TDbAtomVrElement {
public:
    TGUID IID() override { return PremDetail.IID; }
    QString GetSN() override { return PremDetail.SN; }
    TDateTime GetVrDate() override { return PremDetail.VrDate; }
    QString GetComments() override { return PremDetail.Comments; }
    QString GetVrStatusTxt() override { return VoucherStatusName(PremDetail.Status); }
    int GetVrStatus() override { return PremDetail.Status; }
    void SetVrStatus(int Value) override { PremDetail.Status = Value; }
    TDateTime GetEstablishTime() override { return PremDetail.EstablishTime; }
    TDateTime GetModifiedTime() override { return PremDetail.ModifiedTime; }
    // The number.
    QString Caption() override { return PremDetail.SN; }
    // The number, CR LF and the voucher date as a short date.
    QString Hint() override;
    int Get_Holdset() override { return 3; }
    // Clears the element for the next voucher; Flags 1 proposes the next free number, 2 keeps
    // the voucher date (the business date when it had none).
    void ClearByHold(int Flags) override;
    // A blank voucher: no IID, status 0, no number or comments, times now and the account
    // book's business date as its date.
    void Clear() override;

    TVelmDataView::VoucherPrem PremDetail;

protected:
    void SetKeyIID(const TGUID& Value) override { PremDetail.IID = Value; }
    // The header's columns (the first VoucherPremColumnCount of the type's column list); the
    // kinds store their own columns and call this for the others.
    void Set_Value(int Index, const Variant& Value) override {
        VoucherPremSetValue(PremDetail, Index, Value);
    }
};

} // namespace kv
