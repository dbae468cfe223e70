// The header setters of the shared row records: one column of a row into one field, through
// the tolerant row readers; a reader's failure leaves the field at its zero value.
#include "accountbook/Velm.AccountBook.Datastruct.h"

#include "core/Variant.h"
#include "core/uCommFunc.h"

namespace kv {

void VoucherPremSetValue(TVelmDataView::VoucherPrem& Prem, int Index, const Variant& Value) {
    const TVarOp v{Value};
    switch (Index) {
    case 0:
        v.AsGUID(Prem.IID);
        break;
    case 1:
        v.AsInteger(Prem.Status);
        break;
    case 2:
        v.AsString(Prem.Comments);
        break;
    case 3:
        v.AsString(Prem.SN);
        break;
    case 4:
        v.AsDateTime(Prem.VrDate);
        break;
    case 5:
        v.AsDateTime(Prem.EstablishTime);
        break;
    case 6:
        v.AsDateTime(Prem.ModifiedTime);
        break;
    default:
        break;
    }
}

void BaseElementPremSetValue(TVelmDataView::BaseElementPrem& Prem, int Index, const Variant& Value) {
    const TVarOp v{Value};
    switch (Index) {
    case 0:
        v.AsGUID(Prem.IID);
        break;
    case 1:
        v.AsInteger(Prem.Status);
        break;
    case 2:
        v.AsString(Prem.Comments);
        break;
    case 3:
        v.AsDateTime(Prem.EstablishTime);
        break;
    case 4:
        v.AsDateTime(Prem.ModifiedTime);
        break;
    case 5:
        v.AsBoolean(Prem.Internal);
        break;
    case 6:
        v.AsInteger(Prem.Frequency);
        break;
    default:
        break;
    }
}

void PathBaseElementPremSetValue(TVelmDataView::PathBaseElementPrem& Prem, int Index, const Variant& Value) {
    const TVarOp v{Value};
    switch (Index) {
    case 0:
        v.AsGUID(Prem.IID);
        break;
    case 1:
        v.AsGUID(Prem.PathIID);
        break;
    case 2:
        v.AsInteger(Prem.Status);
        break;
    case 3:
        v.AsString(Prem.Comments);
        break;
    case 4:
        v.AsDateTime(Prem.EstablishTime);
        break;
    case 5:
        v.AsDateTime(Prem.ModifiedTime);
        break;
    case 6:
        v.AsBoolean(Prem.Internal);
        break;
    case 7:
        v.AsInteger(Prem.Frequency);
        break;
    default:
        break;
    }
}

} // namespace kv
