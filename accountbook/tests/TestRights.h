// Test doubles of the rights tests: an open account book that hands out the product's
// rights items and a logged-in user holding items loaded from a rights text, answering its
// rights questions by the rights rule and handing out its items as the user record does.
#pragma once

#include "accountbook/Kv.Authority.h"

namespace kv::test {

class TFakeAccount : public TLifeObject, public virtual IAccountElement {
public:
    TFakeAccount(const QString& userName, const QString& rights)
        : Items(NewKvAuthorityElements()), Name(userName) {
        LoadAuthorityElements(rights, Items);
    }
    // Grants exactly the given bits of one kind, nothing else of it.
    void Grant(const TGUID& kind, int32_t ops) {
        for (const Ref<IAuthorityELement>& item : Items)
            if (item->IID() == kind) item->Set_Ops(ops);
    }

    TGUID IID() override { return UserIID; }
    QString Get_UserName() override { return Name; }
    QString Caption() override { return Name; }
    TGUID Get_LinkManIID() override { return GUID_NULL; }
    QString Get_NikeName() override { return NikeName.isEmpty() ? Name : NikeName; }
    int Get_Status() override { return 0; }
    // The items, the last first, as the user record hands them out.
    Ref<IInterfaceList> Get_AuthorityElements() override {
        Ref<IInterfaceList> list = MakeRef<TInterfaceList>();
        for (auto it = Items.crbegin(); it != Items.crend(); ++it)
            list->Add(*it);
        return list;
    }
    bool HasViewPower(const TGUID& kind) override { return HasPower(kind, 1); }
    bool HasPower(const TGUID& kind, int op) override { return AuthorityHasPower(Items, kind, op); }
    bool GetOPs(const TGUID& kind) override { return AuthorityGetOPs(Items, kind); }
    HRESULT ChangePassword() override { return E_NOTIMPL; }
    bool IsActive() override { return true; }
    bool Get_Reserved(QString&) override { return false; }

    TAuthorityElements Items;
    QString Name;
    QString NikeName; // the login name when empty
    TGUID UserIID;
};

class TFakeAccountBook : public TLifeObject, public virtual IAuthorityAccountBook {
public:
    Ref<IAccountElement> Get_ActiveAccountElement() override { return Account; }
    HRESULT Get_AuthorityElements(TAuthorityElements& items) override {
        items = NewKvAuthorityElements();
        return S_OK;
    }

    Ref<TFakeAccount> Account; // null: nobody logged in
};

// A book with a user logged in whose stored rights are `rights`.
inline Ref<TFakeAccountBook> BookWithUser(const QString& userName, const QString& rights = QString()) {
    Ref<TFakeAccountBook> book = MakeRef<TFakeAccountBook>();
    book->Account = MakeRef<TFakeAccount>(userName, rights);
    return book;
}

} // namespace kv::test
