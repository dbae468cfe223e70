// The two roots of the element chain: an element bound to the open account book, through which
// it reaches the data connection, the SQL dialect and the logged-in user. The simple root is
// for stand-alone elements, the aggregate root for elements with aggregated helpers and lists.
// An element without an account book never works on nothing: asking for the book raises.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "core/uBaseClass.h"
#include "core/uinterface.h"

#include <QString>

namespace kv {

// The account book an element works in.
class IAccountBookSyntax : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{B013E312-BE6F-4F9F-811F-6CC08F08D783}");
    // Raises Exception "<class name>未设置 AccountBook" when none is set.
    virtual Ref<ISqlAccountBookElement> Get_AccountBook() = 0;
    // Stores Value (null unbinds) and tells the element, only when it is another object.
    virtual void Set_AccountBook(ISqlAccountBookElement* Value) = 0;
};

// Book, unless it is null; raises naming the owner's class otherwise. The name is made only
// then: the book is asked for on every query.
Ref<ISqlAccountBookElement> CheckedAccountBook(const Ref<ISqlAccountBookElement>& Book, const TLifeObject& Owner);

// The binding of both roots, over the identity base of each.
// Invariants:
//  1. AccountBookChanged runs once per change of the bound object, never for the same one.
//  2. Get_AccountBook, and with it every operation that needs the book, raises when none is
//     bound; nothing runs on a missing book.
template <class Base> class TAccountBookBound : public Base, public virtual IAccountBookSyntax {
public:
    Ref<ISqlAccountBookElement> Get_AccountBook() override {
        return CheckedAccountBook(FAccountBook, *this);
    }
    void Set_AccountBook(ISqlAccountBookElement* Value) override {
        if (FAccountBook.get() == Value) return;
        FAccountBook = Value;
        AccountBookChanged(Value);
    }
    bool HasAccountBook() const { return bool(FAccountBook); }
    Ref<ISqlDataConn> Get_SqlDataConn() { return Get_AccountBook()->Get_SqlDataConn(); }
    // Null when nobody is logged in.
    Ref<IAccountElement> Get_ActiveAccountElement() { return Get_AccountBook()->Get_ActiveAccountElement(); }
    Ref<IAccountBookSyntax> GetAccountBookSyntax() { return this; }

protected:
    virtual void AccountBookChanged(ISqlAccountBookElement*) {}

private:
    Ref<ISqlAccountBookElement> FAccountBook;
};

class TSimpleDbELement : public TAccountBookBound<TSimpleUniqueElement> {};

class TDBElement : public TAccountBookBound<TAggregateParentUniqueElement> {};

} // namespace kv
