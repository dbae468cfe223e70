// One stored link of the relation diagram: a row of RWorkFlowLog naming the document a
// document was made from and the one made of it. Read only; it writes nothing.
// RegisterClueLines fills the books' slot that hands lines out by IID.
#pragma once

#include "accountbook/Velm.AccountBook.Datastruct.h"
#include "elements/Sql.DbFillAbleEment.h"

namespace kv {

class TClueLine : public TDbKeySimpleFillAbleElement, public virtual IClueLine {
public:
    TVelmDataView::ClueLine Detail;

    TGUID IID() override { return Detail.IID; }
    // Through the book's rights: a user without the right gets the book's refusal.
    Ref<IInterface> Get_SourceElementWithPower() override {
        return Voucher(true, Detail.VSourceTypeIID, Detail.VSourceIID);
    }
    Ref<IInterface> Get_DestElementWithPower() override { return Voucher(true, Detail.VDestTypeIID, Detail.VDestIID); }
    // Without a rights check.
    Ref<IInterface> Get_SourceElement() override { return Voucher(false, Detail.VSourceTypeIID, Detail.VSourceIID); }
    Ref<IInterface> Get_DestElement() override { return Voucher(false, Detail.VDestTypeIID, Detail.VDestIID); }

protected:
    QString ReadSql() override;
    // A Null column leaves its field as it was.
    void Set_Value(int Index, const Variant& Value) override;
    void SetKeyIID(const TGUID& IID) override { Detail.IID = IID; }

private:
    // The voucher through the book, with or without its rights check; null without a book.
    Ref<IInterface> Voucher(bool WithPower, const TGUID& VTypeIID, const TGUID& VIID);
};

void RegisterClueLines();

} // namespace kv
