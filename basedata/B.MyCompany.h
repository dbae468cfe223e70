// The own company of the book: name, book code, address, postcode, phone, fax, web site, sales
// area, advertising line and logo. It has no table of its own: two rows of the book's value
// table hold it, the company row (its identity, display text and XML) and the logo row.
#pragma once

#include "elements/Kv.AccountBook.Slots.h"
#include "elements/Sql.DbSyncElement.h"

#include "accountbook/DataConn.h"
#include "accountbook/Velm.AccountBook.Datastruct.h"
#include "core/uUIdef.h"

namespace kv {

// The logo row of the value table.
inline constexpr TGUID CompanyLogoFieldIID = TGUID::FromLiteral("{8B715060-89E0-40FE-8F5B-862E1A0448A0}");

// Invariants:
//  1. Read changes nothing when the company row is missing (1); otherwise the element holds
//     the row's company, and the logo row's picture or none.
//  2. The first Write of a book whose row has no identity makes one; every later Write keeps
//     it. Write answers 0 only when the company row holds what was written.
class TMyCompanyElement : public TDbSimpleSyncElement,
                          public virtual IMyCompanyElement,
                          public virtual IEditable {
public:
    TVelmDataView::MyComany Detail;

    TGUID IID() override { return KvMyCompanyIID; }
    QString Caption() override { return Detail.CompanyName; }
    QString Hint() override { return Detail.CompanyName; }
    QString TypeName() override { return u"本公司信息"_qs; }

    // IMyCompanyElement
    Ref<ISynchronizationAble> GetSynchronizationAble() override {
        return TDbSimpleSyncElement::GetSynchronizationAble();
    }
    QString Get_CompanyName() override { return Detail.CompanyName; }
    QString Get_Phone() override { return Detail.Phone; }
    QString Get_Fax() override { return Detail.Fax; }
    QString Get_Address() override { return Detail.Address; }
    QString Get_AD() override { return Detail.AD; }
    TGUID Get_CompanyIID() override { return Detail.AccountBookIID; }
    QString Get_ImgClassName() override { return Detail.ImgClassName; }
    QString Get_ImgB64Data() override { return Detail.ImgB64Data; }

    // IEditable: the company's dialog; a refusal or error shows in the box "操作中止".
    HRESULT Edit() override;

    virtual int Get_Reserved() { return 0; }
    virtual bool Check_Edit() { return true; }
    virtual Ref<IObjEditContext> NewEditContext();

protected:
    HRESULT Read(IProgressTaskCallback* PtaskCB) override;
    // Write, as the dialog's save: a text the company row cannot hold shows its error and
    // answers E_FAIL, so that the user may return to the dialog with the input.
    HRESULT SaveShowingError();
    HRESULT Write() override;

private:
    TDataConnFailure FWriteFailure; // the failure of the last Write's first failed setter
};

// The company of a book, read; null when it cannot be read.
Ref<IElement> NewMyCompany(IKvAccountBookElement* Book);
// Makes NewMyCompany the product's account book's company.
void RegisterMyCompany();

} // namespace kv
