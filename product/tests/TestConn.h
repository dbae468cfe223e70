// Data connections of the product tests (on the account-book tests' fake connection): one
// that answers one-value queries from a script and records every text it receives, one over a
// fresh account book. Both hand out the Jet dialect.
#pragma once

#include "accountbook/AccountBookSchema.h"
#include "accountbook/DbError.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/tests/TestConn.h"
#include "accountbook/tests/TestSupport.h"
#include "core/Variant.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace kv::test {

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
