// Opening an account book for a user: the type check, the session and the connection of the
// information element, and the new account-book element bound to them.
#include "accountbook/vl.UncDriver.h"

#include "accountbook/Dbx.AccountBook.Info.h"
#include "accountbook/Orvane.AccountBook.Sql.h"
#include "core/EMBMD5.h"
#include "core/Exception.h"

namespace kv {

// Opens an account book in a fixed order: the type check, a session under the password's digest, a
// new element, then a connection handed out for that session. Any step may end the sequence before
// the caller's reference is set. The product constants behind the type check come from the
// subclass's virtual GetProgConst, so they are fetched at the first call, not in a constructor,
// and the stored copy serves later calls.
const TProgConst& TSqlUncDriver::ProgDetail() {
    if (!FProgDetail) FProgDetail = GetProgConst();
    return *FProgDetail;
}

bool TSqlUncDriver::IsMyAccountBookType(IAccountBookInfoElement* Info) {
    return Info && Info->Get_AccountBookTypeIID() == ProgDetail().AccountBook_TypeIID;
}

Ref<ISqlDataConn> TSqlUncDriver::CreateSqlDataConn(IAccountBookInfoElement* Info, const QString& SessionID,
                                                   const QString& PassWord, const QString& UserName) {
    Ref<ISqlDataConn> conn;
    if (Ref<ISqlAccountBookInfoElement> sqlInfo = Supports<ISqlAccountBookInfoElement>(Info))
        sqlInfo->CreateSqlDataConn(SessionID, UserName, conn, PassWord);
    return conn;
}

bool TSqlUncDriver::OpenAccountBook(IAccountBookInfoElement* Info, const QString& UserName,
                                    Ref<ISqlAccountBookElement>& AccountBook, const QString& PassWord) {
    AccountBook.reset();
    const QString digest = MD5Str(PassWord);
    if (!IsMyAccountBookType(Info)) return false;
    QString sessionID;
    const QString oldForm = MD5StrOldForm(PassWord);
    TDbxLoginNotice notice;
    const Ref<IDigestFormsLogin> forms = Supports<IDigestFormsLogin>(Info);
    // An element that supports IDigestFormsLogin gets both digests and the notice to fill; any
    // other is asked with the plain digest, and the notice keeps its initial state.
    if (!(forms ? forms->TryOpenSessionForms(UserName, digest, oldForm, sessionID, &notice)
                : Info->TryOpenSession(UserName, digest, sessionID))) {
        notice.RaiseRefusal();
        return false;
    }
    Ref<ISqlAccountBookElement> book = CreateAccountBookElement();
    if (!book) return false;
    Ref<ISqlDataConn> conn = CreateSqlDataConn(Info, sessionID, notice.OldForm ? oldForm : digest, UserName);
    if (!conn) return false;
    book->Init_DataConn(conn.get(), Info);
    if (notice.OldForm)
        if (auto* ov = dynamic_cast<TOvAccountBookElement*>(book.get())) ov->SetOldFormPassword();
    // Assigned last, so the caller sees the book only once Init_DataConn has run; the earlier
    // returns leave the null set at the top.
    AccountBook = book;
    return true;
}

} // namespace kv
