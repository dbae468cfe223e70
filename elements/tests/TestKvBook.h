// The product's account-book operations that a test book does not use: every lookup finds
// nothing, every ware-line text gives nothing. A test book derives from it beside its book class
// and overrides what its test needs.
#pragma once

#include "elements/Velm.Element.def.h"

namespace kv::test {

// Answers the product's book operations with empty results and keeps no state, so calls may come
// in any order and leave no trace. Unlike the members of TTestBook that throw when called, these
// let an unexpected call pass unnoticed; a test that must notice one overrides that method. The
// base is virtual so that a book class joined to this one can share a single interface subobject.
class TNullKvBookOps : public virtual IKvAccountBookElement {
public:
    Ref<IPeriodElement> GetPeriodElementOfDate(TDateTime) override { return {}; }
    Ref<IPeriodElement> Get_CurrentPeriodElement() override { return {}; }
    Ref<IReplyLogItems> QueryReqReplyLogs(IInterface*) override { return {}; }
    Ref<IInterface> NewWareRowset(const QString&, const TGUID&) override { return {}; }
    // A null reference, not an empty list: code under test must check it before asking for a
    // count. The same holds for Get_StoreRooms.
    Ref<IInterfaceList> NewCommWareset(const QString&) override { return {}; }
    Ref<IInterface> NewWareCellset(const QString&, const TGUID&, const TGUID&) override { return {}; }
    Currency Get_WareSetTotal(const QString&, const TGUID&) override { return {}; }
    Ref<IProviderElement> Get_DefaultProvider() override { return {}; }
    Ref<IProviderElement> GetProviderElement(const TGUID&) override { return {}; }
    Ref<IStoreRoomElement> GetStoreRoomElement(const TGUID&) override { return {}; }
    Ref<ICustElement> GetCustElement(const TGUID&) override { return {}; }
    Ref<ILinkManElement> GetLinkManElement(const TGUID&) override { return {}; }
    Ref<ICapitalAccountElement> GetCapitalAccountElement(const TGUID&) override { return {}; }
    Ref<ILinkManFolder> Get_LinkManFolder(const TGUID&, IInterface*) override { return {}; }
    Ref<IWareFolder> Get_WareFolder(const TGUID&, IInterface*) override { return {}; }
    Ref<ICustFolder> Get_CustFolder(const TGUID&, IInterface*) override { return {}; }
    Ref<IProviderFolder> Get_ProviderFolder(const TGUID&, IInterface*) override { return {}; }
    Ref<IOrganElement> GetOrganElement(const TGUID&, int) override { return {}; }
    // The id is passed by reference and stays as the caller set it; the combo gets no items.
    void Init_ElementCombo(QComboBox*, TGUID&) override {}
    Ref<IMyCompanyElement> Get_MyCompanyElement() override { return {}; }
    Ref<IInterfaceList> Get_StoreRooms() override { return {}; }
    void ForgetElement(const TGUID&) override {}
};

} // namespace kv::test
