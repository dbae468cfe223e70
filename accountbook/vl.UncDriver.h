// The base of the account-book drivers: the product's constants and the sequence that opens
// an account book for a user (type check, session, account-book element, data connection).
// Only the MD5 digest of a password goes beyond it; the user check itself is the book's.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "core/Velm.Types.h"
#include "core/uBaseClass.h"

#include <QString>

#include <optional>

namespace kv {

// The constants are taken from GetProgConst on first need and kept. The dialogs and the
// opening of addresses (ShowOption, Login, OpenUNC) are the subclasses'.
class TSqlUncDriver : public TLifeObject, public virtual IUncDriver {
public:
    // True when the book's type GUID is the product's account-book type.
    bool IsMyAccountBookType(IAccountBookInfoElement* Info) override;
    // The digest of PassWord opens the session and the data connection; the new account-book
    // element (CreateAccountBookElement) is then bound to both. False, with AccountBook null,
    // for a book of another type, a refused session, no element or no connection. A login the
    // server refuses with a reason (a wait, the book's cause) raises Exception with it
    // (TDbxLoginNotice::RaiseRefusal).
    // A hosted login by the old form of the digest marks the book (SetOldFormPassword) and
    // gives the connection that digest, which the server holds, for its reconnects.
    bool OpenAccountBook(IAccountBookInfoElement* Info, const QString& UserName,
                         Ref<ISqlAccountBookElement>& AccountBook, const QString& PassWord) override;

    const TProgConst& ProgDetail();

protected:
    // A new, empty account-book element of the product.
    virtual Ref<ISqlAccountBookElement> CreateAccountBookElement() = 0;
    virtual TProgConst GetProgConst() = 0;
    // The connection that the information element hands out (ISqlAccountBookInfoElement);
    // null for any other element.
    virtual Ref<ISqlDataConn> CreateSqlDataConn(IAccountBookInfoElement* Info, const QString& SessionID,
                                                const QString& PassWord, const QString& UserName);
    virtual int Get_DriverKind() { return 0; }

private:
    std::optional<TProgConst> FProgDetail;
};

} // namespace kv
