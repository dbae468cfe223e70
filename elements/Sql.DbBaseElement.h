// The header of the flat base-data kinds (store rooms, capital accounts): the common columns
// every row of their tables starts with, read by position before the kind's own columns.
#pragma once

#include "elements/Sql.DbAtomBeElement.h"

#include "accountbook/Velm.AccountBook.Datastruct.h"

namespace kv {

class TDbBaseElement : public TDbAtomBeElement {
public:
    TVelmDataView::BaseElementPrem PremDetail;

    TGUID IID() override { return PremDetail.IID; }
    int GetStatus() override { return PremDetail.Status; }
    void SetStatus(int Value) override { PremDetail.Status = Value; }
    TDateTime GetModifiedTime() override { return PremDetail.ModifiedTime; }
    bool GetInternal() override { return PremDetail.Internal; }
    bool IsInUse() { return PremDetail.Status == BeStatusInUse; }
    // Blank, with a new row's header; the IID stays.
    void Clear() override;

protected:
    void SetKeyIID(const TGUID& Value) override { PremDetail.IID = Value; }
    // Stores column Index of a row when it is a header column; false for the kind's own.
    bool SetPremValue(int Index, const Variant& Value);
};

} // namespace kv
