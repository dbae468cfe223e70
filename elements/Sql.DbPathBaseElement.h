// The header of the foldered base-data kinds (wares, customers, providers, link men): the
// common columns with the folder, read by position before the kind's own columns, and the
// display order that lists store in the row.
#pragma once

#include "elements/Sql.DbAtomBeElement.h"

#include "accountbook/Velm.AccountBook.Datastruct.h"

namespace kv {

class TDBPathBaseElement : public TDbPathAtomBeElement, public virtual IFrequencyBaseElement {
public:
    TVelmDataView::PathBaseElementPrem PremDetail;

    TGUID IID() override { return PremDetail.IID; }
    int GetStatus() override { return PremDetail.Status; }
    void SetStatus(int Value) override { PremDetail.Status = Value; }
    TDateTime GetModifiedTime() override { return PremDetail.ModifiedTime; }
    bool GetInternal() override { return PremDetail.Internal; }
    TGUID GetPathIID() override { return PremDetail.PathIID; }
    void SetPathIID(const TGUID& Value) override { PremDetail.PathIID = Value; }
    // Blank, with a new row's header; the IID stays.
    void Clear() override;
    // Writes Frequency into the row as one batch; the batch's result. The element keeps the
    // value it was read with.
    HRESULT SetFrequency(int Frequency) override;

protected:
    void SetKeyIID(const TGUID& Value) override { PremDetail.IID = Value; }
    // Stores column Index of a row when it is a header column; false for the kind's own.
    bool SetPremValue(int Index, const Variant& Value);
};

} // namespace kv
