// Shared helpers of the product tests: readable QString and Variant output in failure
// messages, and a scripted data connection that hands out the Jet dialect, answers one-value
// queries from a script and records every text it receives.
#pragma once

#include "accountbook/AdoConn.Access.h"
#include "accountbook/DataConn.h"
#include "core/Exception.h"
#include "core/Variant.h"
#include "core/uBaseClass.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace kv {

inline void PrintTo(const Variant& v, std::ostream* os) {
    *os << VarTypeName(v.VarType()).toStdString() << '(' << v.ToString().toStdString() << ')';
}

namespace test {

// The Jet dialect and a script of one-value answers; other operations are not used here.
class TScriptConn : public TLifeObject, public virtual ISqlDataConn {
public:
    QHash<QString, Variant> Values; // answer of ExecuteOneValueSql per SQL text (else Null)
    QStringList Received;

    QString Get_UNC() override { return u"JET4:script.wdb"_qs; }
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
    void ExecuteOneValueSql(const QString& SqlStr, Variant& V) override {
        Received << SqlStr;
        V = Values.value(SqlStr, Variant::Null());
    }
    HRESULT ExecuteBatchSql(const QString& SqlStr) override { return Unused(SqlStr); }
    HRESULT ExecuteEffectSql(const QString& SqlStr, int&) override { return Unused(SqlStr); }
    HRESULT ExecuteBatchSqlAsync(const QString& SqlStr, IProgressTaskCallback*) override {
        return Unused(SqlStr);
    }
    Ref<ISqlMaker> Get_SqlMaker() override {
        if (!FMaker) FMaker = new TJetSqlMaker;
        return FMaker;
    }

private:
    [[noreturn]] static HRESULT Unused(const QString& SqlStr) {
        throw Exception(u"TScriptConn: not scripted: "_qs + SqlStr);
    }
    Ref<ISqlMaker> FMaker;
};

} // namespace test
} // namespace kv
