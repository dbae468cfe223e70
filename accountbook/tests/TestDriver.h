// Helpers of the driver's tests: the local driver with the company book of the tests, which
// checks users by the digest of their password, and an opened book of another program (or of
// this one) that records what the driver hands it, and whose opening the user may stop.
#pragma once

#include "TestAccountBook.h"
#include "accountbook/velm.DbxWait.h"
#include "accountbook/vl.UncDriver.JetJLD.h"

namespace kv::test {

// The driver with the company book of the tests, which checks users by their digest.
class TTestDriver : public TJetJLDUncDriver {
public:
    int BooksMade = 0;

protected:
    Ref<ISqlAccountBookElement> CreateAccountBookElement() override {
        ++BooksMade;
        return MakeRef<TTestOvAccountBook>();
    }
    TProgConst GetProgConst() override { return KvProgConst(); }
};

// An opened book of another program, or of this one, that records what the driver hands it and
// may refuse the session or the connection.
class TFakeInfo : public TLifeObject, public virtual ISqlAccountBookInfoElement {
public:
    explicit TFakeInfo(const TGUID& type) : Type(type) {}
    TGUID Type;
    bool RefuseSession = false;
    bool StopSession = false; // the user stops the wait of the session's opening
    Ref<ISqlDataConn> Conn;
    QStringList Calls;

    TGUID IID() override { return GUID_NULL; }
    QString Caption() override { return u"别的帐套"_qs; }
    QString Hint() override { return {}; }
    QString TypeName() override { return u"帐套信息"_qs; }
    TGUID Get_AccountBookTypeIID() override { return Type; }
    TGUID Get_AccountBookIID() override { return GUID_NULL; }
    QString Get_AccountBookName() override { return Caption(); }
    QString Get_AccountBookVersion() override { return {}; }
    QString Get_AccountBookInformation() override { return {}; }
    int Get_AccountBookNum() override { return 0; }
    HRESULT Get_UserList(QStringList& List) override {
        List = {u"Administrator"_qs};
        return S_OK;
    }
    bool TryOpenSession(const QString& UserName, const QString& PassWord, QString& SessionID) override {
        Calls << u"Session %1 %2"_qs.arg(UserName, PassWord);
        if (StopSession) throw EDbxCallStopped(u"127.0.0.1,1"_qs);
        SessionID = u"S1"_qs;
        return !RefuseSession;
    }
    QString Get_UNC() override { return u"JET4:other.wdb"_qs; }
    void CreateSqlDataConn(const QString& SessionID, const QString& UserName, Ref<ISqlDataConn>& C,
                           const QString& PassWord) override {
        Calls << u"Conn %1 %2 %3"_qs.arg(SessionID, UserName, PassWord);
        C = Conn;
    }
};

inline QString Unc(const TBookFile& book) {
    return u"JET4:"_qs + book.FileName;
}

} // namespace kv::test
