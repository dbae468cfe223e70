// A data connection whose write loses its answer, as a link lost while the write was under way
// loses it: the tests of what a save does when it cannot know whether the book holds it.
#pragma once

#include "accountbook/DataConn.h"
#include "core/Exception.h"
#include "core/uBaseClass.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
#include <utility>

namespace kv::test {

// The book's own connection, whose next batch loses its answer as a lost link loses it: the
// batch runs first (the book stores it) or not at all, and the failure says that the answer did
// not come; the link is then down until Connect. While ReadsFail every read and every Connect
// fails, as with a server that is gone. BeforeBatch, when set, runs once, before the next batch;
// AfterLoss once, after the next batch that lost its answer (another user's write meanwhile).
// ReadFails, when set, fails each read whose statement it picks while batches go through, as
// reads fail while the link comes back; a read that raises then raises EAbort when Silent (the
// hosted connection's refusal while its link is down), else "网络连接错误". LastBatch is the text
// of the last batch handed in, BeforeBatch sees that of its own batch.
class TLosingConn : public TLifeObject, public virtual ISqlDataConn {
public:
    enum class TLose { None, BeforeRun, AfterRun };
    explicit TLosingConn(Ref<ISqlDataConn> Inner) : FInner(std::move(Inner)) {}

    TLose Lose = TLose::None; // the next batch
    bool ReadsFail = false;
    std::function<void()> BeforeBatch;
    std::function<bool(const QString& Sql)> ReadFails;
    bool Silent = false;
    int FailedReads = 0; // reads that ReadFails failed
    std::function<void()> AfterLoss; // runs once, after the next batch that lost its answer
    int Batches = 0;     // batches handed on
    QString LastBatch;
    int Reconnects = 0;  // Connect calls that found the link down
    // The server is back: reads work and the link is up again.
    void Back() {
        ReadsFail = false;
        FDown = false;
    }

    QString Get_UNC() override { return FInner->Get_UNC(); }
    bool Connect(IProgressTaskCallback* pTaskCB) override {
        if (!FDown) return FInner->Connect(pTaskCB);
        ++Reconnects;
        if (ReadsFail) return false;
        FDown = false;
        return true;
    }
    void Disconnect() override { FInner->Disconnect(); }
    bool ConnectOK() override { return !FDown && FInner->ConnectOK(); }
    bool Get_ConnErrored() override { return FDown || FInner->Get_ConnErrored(); }
    HRESULT AdviseSink(const Ref<IDataConnSink>& Sink) override { return FInner->AdviseSink(Sink); }
    HRESULT UnadviseSink(const Ref<IDataConnSink>& Sink) override { return FInner->UnadviseSink(Sink); }
    QString Get_Title() override { return FInner->Get_Title(); }
    void Set_Title(const QString& Value) override { FInner->Set_Title(Value); }
    TDataConnFailure Get_LastFailure() override { return FLost ? FFailure : FInner->Get_LastFailure(); }
    TDateTime Get_SrvTime() override { return FInner->Get_SrvTime(); }
    void KeepAlive(uint32_t IdleMs) override { FInner->KeepAlive(IdleMs); }
    bool Get_Locked() override { return FInner->Get_Locked(); }
    HRESULT ExecuteQuerySql(const QString& TaskName, const QString& CntSql, IProgressTaskCallback* pTaskCB,
                            const TArrayToElementFunc& StepP, const QString& ReadSql) override {
        if (!Reading(ReadSql)) return E_FAIL;
        return FInner->ExecuteQuerySql(TaskName, CntSql, pTaskCB, StepP, ReadSql);
    }
    HRESULT ExecuteRowQuerySql(const QString& TaskName, const QString& CntSql, IProgressTaskCallback* pTaskCB,
                               const TSqlRowFunc& StepP, const QString& ReadSql) override {
        if (!Reading(ReadSql)) return E_FAIL;
        return FInner->ExecuteRowQuerySql(TaskName, CntSql, pTaskCB, StepP, ReadSql);
    }
    bool ExecuteColArrySql(const QString& SqlStr, QList<Variant>& Values) override {
        if (!Reading(SqlStr)) Refuse();
        return FInner->ExecuteColArrySql(SqlStr, Values);
    }
    HRESULT ExecuteValueSql(const QString& SqlStr, Variant& V) override {
        if (!Reading(SqlStr)) return E_FAIL;
        return FInner->ExecuteValueSql(SqlStr, V);
    }
    void ExecuteOneValueSql(const QString& SqlStr, Variant& V) override {
        if (!Reading(SqlStr)) Refuse();
        FInner->ExecuteOneValueSql(SqlStr, V);
    }
    HRESULT ExecuteBatchSql(const QString& SqlStr) override {
        LastBatch = SqlStr;
        if (const std::function<void()> before = std::exchange(BeforeBatch, {})) before();
        FLost = false;
        const TLose lose = std::exchange(Lose, TLose::None);
        if (lose == TLose::None) {
            ++Batches;
            return FInner->ExecuteBatchSql(SqlStr);
        }
        if (lose == TLose::AfterRun) {
            ++Batches;
            EXPECT_EQ(FInner->ExecuteBatchSql(SqlStr), S_OK) << SqlStr.toStdString();
        }
        if (const std::function<void()> after = std::exchange(AfterLoss, {})) after();
        FLost = true;
        FDown = true;
        FFailure = {TDataConnFailure::TOrigin::Server, 4 /* gRPC's DEADLINE_EXCEEDED */,
                    u"与服务器的连接中断\nExecuteBatchSql: Deadline Exceeded"_qs, true};
        return E_FAIL;
    }
    HRESULT ExecuteEffectSql(const QString& SqlStr, int& RecordsAffected) override {
        return FInner->ExecuteEffectSql(SqlStr, RecordsAffected);
    }
    HRESULT ExecuteBatchSqlAsync(const QString& SqlStr, IProgressTaskCallback*) override {
        return ExecuteBatchSql(SqlStr);
    }
    Ref<ISqlMaker> Get_SqlMaker() override { return FInner->Get_SqlMaker(); }

private:
    // A read may go on: the link is up and the server answers.
    bool Reading(const QString& Sql) {
        FLost = false;
        if (ReadFails && ReadFails(Sql)) {
            ++FailedReads;
            return false;
        }
        return !FDown && !ReadsFail;
    }
    [[noreturn]] void Refuse() const {
        if (Silent) throw EAbort();
        throw Exception(u"网络连接错误"_qs);
    }

    Ref<ISqlDataConn> FInner;
    bool FDown = false;
    bool FLost = false; // the last operation was a batch that lost its answer
    TDataConnFailure FFailure;
};

// The mark a save's batch sets as its row's ModifiedTime, as the batch writes it (#…#); empty
// when it sets none: another writer may draw the same.
inline QString MarkOf(const QString& Batch) {
    static const QRegularExpression mark(u"set ModifiedTime=(#[^#]+#) where"_qs);
    return mark.match(Batch).captured(1);
}

} // namespace kv::test
