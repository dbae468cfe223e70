// The own company: reading and writing its two value rows, and its edit procedure.
#include "basedata/B.MyCompany.h"

#include "basedata/B.MyCompany.Frm.h"

#include "elements/Sql.ElementCommand.h"
#include "elements/Sql.OLE.h"

#include "accountbook/DataConn.Cause.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/velm.Editor.h"
#include "core/velm.MsgBox.h"

namespace kv {

Ref<IObjEditContext> TMyCompanyElement::NewEditContext() {
    return MakeRef<TCompanyEditContext>();
}

HRESULT TMyCompanyElement::Read(IProgressTaskCallback*) {
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    const Ref<IVarField> field = book->GetVarField(IID());
    if (!field) return S_FALSE;
    TVelmDataView::MyComany company;
    company.AccountBookIID = field->Get_IIDValue();
    MyComanyReadXml(company, field->Get_XmlValue());
    if (const Ref<IVarField> logo = book->GetVarField(CompanyLogoFieldIID)) {
        company.ImgB64Data = logo->Get_XmlValue();
        company.ImgClassName = logo->Get_StrValue();
    }
    Detail = company;
    return S_OK;
}

HRESULT TMyCompanyElement::Write() {
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    const Ref<IVarField> field = book->GetVarField(IID());
    if (!field) return S_FALSE;
    // Both texts first: a company that XML cannot hold writes nothing.
    const QString display = MyComanyDisplayName(Detail);
    const QString xml = MyComanyToXml(Detail);
    if (Detail.AccountBookIID == GUID_NULL) {
        Detail.AccountBookIID = field->Get_IIDValue();
        if (Detail.AccountBookIID == GUID_NULL) {
            Detail.AccountBookIID = CreateRandomGUID();
            field->Set_IIDValue(Detail.AccountBookIID);
        }
    }
    // Each setter is an operation of its own: the first one's failure is the cause to name.
    const Ref<ISqlDataConn> conn = book->Get_SqlDataConn();
    FWriteFailure = {};
    const auto keepFailure = [&] {
        if (conn && !FWriteFailure.Failed()) FWriteFailure = conn->Get_LastFailure();
    };
    field->Set_StrValue(display);
    keepFailure();
    field->Set_XmlValue(xml);
    keepFailure();
    if (const Ref<IVarField> logo = book->GetVarFieldEx(CompanyLogoFieldIID, u"CompanyLogo"_qs, true)) {
        logo->Set_XmlValue(Detail.ImgB64Data);
        keepFailure();
        logo->Set_StrValue(Detail.ImgClassName);
        keepFailure();
    }
    // The setters report no failure: the row read back tells whether it holds the company.
    const Ref<IVarField> stored = book->GetVarField(IID());
    const bool written = stored && stored->Get_StrValue() == display && stored->Get_XmlValue() == xml &&
                         stored->Get_IIDValue() == Detail.AccountBookIID;
    return written ? S_OK : E_FAIL;
}

HRESULT TMyCompanyElement::SaveShowingError() {
    try {
        return Synchronization(1, nullptr);
    } catch (const Exception& e) {
        TMsgBox{u"保存"_qs, e.Message()}.Error();
        return E_FAIL;
    }
}

HRESULT TMyCompanyElement::Edit() {
    const Ref<IInterface> self(static_cast<IEditable*>(this)); // alive through the dialog
    return RunCaught(u"操作中止"_qs, false, [&]() -> HRESULT {
        const Ref<IObjEditContext> context = NewEditContext();
        if (!context) throw Exception(Format(u"未实现 %s UI接口,无法进行编辑操作", {ClassName()}));
        if (!Check_Edit()) throw Exception(Format(u"无权限编辑%s", {TypeName()}));
        if (Get_Reserved() != 0) throw Exception(u"公司信息已被锁定,不能编辑"_qs);
        if (!Get_AccountBook()->Get_SqlDataConn()->ConnectOK())
            throw Exception(Format(u"账套连接失败,无法进行%s编辑操作", {Caption()}));
        for (;;) {
            if (!TEditEngine::DoEditObj(self.get(), context)) return S_FALSE;
            if (SaveShowingError() == S_OK) return S_OK;
            if (!TMsgBox{u"保存"_qs,
                         WithFailureCause(Format(u"公司信息%s 保存失败,是否返回编辑界面", {Caption()}), FWriteFailure)}
                     .YesNo()) {
                // The dialog's values are in the element but not in the book: back to the book's.
                Synchronization(0, nullptr);
                return S_FALSE;
            }
        }
    });
}

Ref<IElement> NewMyCompany(IKvAccountBookElement* Book) {
    const Ref<ISqlAccountBookElement> book = Supports<ISqlAccountBookElement>(Book);
    if (!book) return {};
    const Ref<TMyCompanyElement> company = MakeRef<TMyCompanyElement>();
    company->Set_AccountBook(book.get());
    // A book without its company's row has none; a read that failed is no missing row: it
    // passes on, and the login that asked fails with its cause rather than print without it.
    const HRESULT read = company->Synchronization(0, nullptr);
    if (read == S_FALSE) return {};
    if (read != S_OK) {
        const Ref<ISqlDataConn> conn = book->Get_SqlDataConn();
        throw EBookReadFailed(ElementReadFailedText(company->ClassName(), KvMyCompanyIID, book.get()),
                              conn ? conn->Get_LastFailure() : TDataConnFailure{});
    }
    return Ref<IElement>(static_cast<IMyCompanyElement*>(company.get()));
}

void RegisterMyCompany() {
    KvAccountBookSlots().NewMyCompany = NewMyCompany;
}

} // namespace kv
