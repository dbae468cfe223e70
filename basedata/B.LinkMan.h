// The link man: one entry of the address book, a row of ELinkMan in the link-man folder tree,
// with its phones, chat account, department keyword and the organisation it may belong to; its
// page, its texts, and the guard that keeps a link man a user account points to.
#pragma once

#include "basedata/B.Partner.def.h"

#include "elements/Kv.AccountBook.Slots.h"
#include "product/Kv.AccountBook.Buff.h"
#include "product/Orvane.BaseElement.h"

namespace kv {

inline constexpr TGUID LinkManTypeIID = TGUID::FromLiteral("{9F9F4EC1-C33F-486F-B3E9-4CD09AA1094D}");

// Invariant: a link man named by a user account (Audit.LinkMan_IID) cannot be deleted.
class TLinkManElement : public TOvPathBaseElement, public virtual ILinkManElement2 {
public:
    TKvDataView::LinkMan Detail;

    // ---- ILinkManElement2 ----
    // Asked of the account book once per Organ_IID and kept.
    Ref<IOrganElement> Get_OrganElement() override;
    QString Get_HrefText() override { return TOvPathBaseElement::Get_HrefText(); }
    QString Get_LinkName() override { return Detail.LinkName; }
    QString Get_Phone() override { return Detail.Phone; }
    QString Get_Mobile() override { return Detail.Mobile; }
    QString Get_QQ() override { return Detail.QQ; }
    QString Get_Email() override { return Detail.Email; }
    QString Get_CatalogKey() override { return Detail.CatalogKey; }

    // ---- Element ----
    QString Class_TypeName() override { return u"联系人"_qs; }
    void Clear() override;
    QString GetCaptionText() override { return Detail.LinkName + u"("_qs + Detail.Mobile + u")"_qs; }
    QString GetHintText() override { return GetFilterText(); }
    QString GetFilterText() override {
        return Detail.LinkName + u"\r\n"_qs + Detail.Mobile + u"\r\n"_qs + Detail.SN;
    }
    TGUID Class_BtypeIID() override { return KvLinkManTypeIID; }
    Ref<IObjEditContext> Class_EditContext() override;
    Ref<IObjAppendContext> Class_AppendContext() override;
    bool QueryIsReferenced() override;
    TGUID Get_TypeIID() override { return LinkManTypeIID; }
    // 1 with a mobile number of at least nine characters, else 0.
    int Get_TypeKind() override { return Detail.Mobile.size() >= 9 ? 1 : 0; }
    QString Content() override;
    void AssignTo(TLinkManBuff& Buff);

protected:
    void Set_Value(int Index, const Variant& Value) override;
    QString InsertSql() override;
    QString UpdateSql() override;

private:
    Ref<IOrganElement> FOrgan;
};

} // namespace kv
