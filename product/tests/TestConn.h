// Data connections of the product tests (beside the account-book tests' helpers): one that
// answers one-value queries from a script and records every text it receives, one over a
// fresh account book. Both hand out the Jet dialect.
#pragma once

#include "accountbook/AccountBookSchema.h"
#include "accountbook/AdoConn.Access.h"
#include "accountbook/DataConn.h"
#include "accountbook/DbError.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/tests/TestSupport.h"
#include "core/Exception.h"
#include "core/Variant.h"
#include "core/uBaseClass.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace kv::test {

// The operations every test connection answers alike; the rest refuse.
class TTestConn : public TLifeObject, public virtual ISqlDataConn {
public:
    QString Get_UNC() override { return u"JET4:test.wdb"_qs; }
    bool Connect(IProgressTaskCallback*) override { return true; }
    void Disconnect() override {}
    bool ConnectOK() override { return true; }
    bool Get_ConnErrored() override { return false; }
    HRESULT AdviseSink(const Ref<IDataConnSink>&) override { return S_OK; }
    HRESULT UnadviseSink(const Ref<IDataConnSink>&) override { return S_OK; }
    QString Get_Title() override { return {}; }
    void Set_Title(const QString&) override {}
    TDateTime Get_SrvTime() override { return {}; }
    void KeepAlive(uint32_t) override {}
    bool Get_Locked() override { return false; }
    HRESULT ExecuteQuerySql(const QString&, const QString&, IProgressTaskCallback*,
                            const TArrayToElementFunc&, const QString& ReadSql) override {
        return Unused(ReadSql);
    }
    bool ExecuteColArrySql(const QString& SqlStr, QList<Variant>&) override { return Unused(SqlStr); }
    HRESULT ExecuteValueSql(const QString& SqlStr, Variant&) override { return Unused(SqlStr); }
    void ExecuteOneValueSql(const QString& SqlStr, Variant&) override { Unused(SqlStr); }
    HRESULT ExecuteBatchSql(const QString& SqlStr) override { return Unused(SqlStr); }
    HRESULT ExecuteEffectSql(const QString& SqlStr, int&) override { return Unused(SqlStr); }
    HRESULT ExecuteBatchSqlAsync(const QString& SqlStr, IProgressTaskCallback*) override {
        return Unused(SqlStr);
    }
    Ref<ISqlMaker> Get_SqlMaker() override {
        if (!FMaker) FMaker = new TJetSqlMaker;
        return FMaker;
    }

protected:
    [[noreturn]] static HRESULT Unused(const QString& SqlStr) {
        throw Exception(u"test connection: not expected here: "_qs + SqlStr);
    }

private:
    Ref<ISqlMaker> FMaker;
};

// Answers one-value queries from a script (Null when not scripted).
class TScriptConn : public TTestConn {
public:
    QHash<QString, Variant> Values;
    QStringList Received;

    void ExecuteOneValueSql(const QString& SqlStr, Variant& V) override {
        Received << SqlStr;
        V = Values.value(SqlStr, Variant::Null());
    }
};

// Runs every text on a fresh account book in memory; the failure of a batch or a statement
// is kept in LastError and answered as E_FAIL.
class TBookConn : public TTestConn {
public:
    std::unique_ptr<TSqliteDb> Db = CreateAccountBook(u":memory:"_qs);
    QString LastError;

    bool ExecuteColArrySql(const QString& SqlStr, QList<Variant>& Values) override {
        return Db->FirstRow(SqlStr, Values);
    }
    void ExecuteOneValueSql(const QString& SqlStr, Variant& V) override { V = Db->OneValue(SqlStr); }
    HRESULT ExecuteBatchSql(const QString& SqlStr) override {
        return Guard([&] { return Db->ExecuteBatch(SqlStr) > 0 ? S_OK : S_FALSE; });
    }
    HRESULT ExecuteEffectSql(const QString& SqlStr, int& RecordsAffected) override {
        return Guard([&] {
            RecordsAffected = int(Db->ExecuteEffect(SqlStr));
            return S_OK;
        });
    }

private:
    template <class F> HRESULT Guard(F run) {
        try {
            return run();
        } catch (const EDatabaseError& e) {
            LastError = e.Message();
            return E_FAIL;
        }
    }
};

} // namespace kv::test
