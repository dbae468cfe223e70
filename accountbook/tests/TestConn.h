// Shared helpers of the connection tests: the application that carries the user-interface
// thread's event loop, a sink and a progress callback that record what they hear, a tick
// source moved by hand, a fresh account-book file in a folder of its own, and the base of the
// fake data connections.
#pragma once

#include "accountbook/AccountBookSchema.h"
#include "accountbook/AdoConn.Access.h"
#include "accountbook/DataConn.h"
#include "core/Exception.h"
#include "core/Variant.h"
#include "core/uBaseClass.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kv::test {

// Created on first use (offscreen unless the environment chooses another platform) and never
// destroyed, as Qt's own globals go first at exit.
inline void TestApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "accountbook_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Runs the event loop until condition holds; false when it still fails after timeoutMs.
template <class F> bool PumpUntil(F condition, int timeoutMs = 60000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::yield();
    }
    return true;
}

inline void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

// Records every event with its failure text and the thread that told it.
class TRecordingSink : public TLifeObject, public virtual IDataConnSink {
public:
    struct TEvent {
        int Event;
        QString Message;
        std::thread::id Thread;
    };
    std::vector<TEvent> Events;

    void DataConnEvent(int Event, const Exception* E) override {
        Events.push_back({Event, E ? E->Message() : QString(), std::this_thread::get_id()});
    }
    int CountOf(int event) const {
        int n = 0;
        for (const TEvent& e : Events)
            n += e.Event == event;
        return n;
    }
};

// Records the tasks and what it is asked to show; stops once StopAfterQueries questions
// were asked (never when negative).
class TRecordingCB : public TLifeObject, public virtual IProgressTaskCallback {
public:
    QStringList Calls; // "Begin <name>", "End", "Text <text>"
    QList<int> Percents;
    QStringList Marquees;
    int StopAfterQueries = -1;
    int Queries = 0;

    int BeginTask(const QString& name) override { return BeginStepTask(name, 1); }
    int BeginStepTask(const QString& name, int) override {
        Calls << QStringLiteral("Begin ") + name;
        return 0;
    }
    int ShowPosition(const QString&, uint32_t, int percent) override {
        Percents << percent;
        return 0;
    }
    int ShowMarquee(const QString& text, uint32_t) override {
        Marquees << text;
        return 0;
    }
    int ShowText(const QString& text) override {
        Calls << QStringLiteral("Text ") + text;
        return 0;
    }
    bool QueryStoped() override { return StopAfterQueries >= 0 && ++Queries > StopAfterQueries; }
    bool IsReady() override { return true; }
    void EndTask() override { Calls << QStringLiteral("End"); }
};

// The tick count, moved by hand for one scope.
struct TFakeTicks {
    uint32_t Now = 1000;
    TFakeTicks() {
        SetTickSource([this] { return Now; });
    }
    ~TFakeTicks() { SetTickSource({}); }
    TFakeTicks(const TFakeTicks&) = delete;
    TFakeTicks& operator=(const TFakeTicks&) = delete;
};

// The tick count as it runs, Ahead milliseconds later, for one scope: what waits for a long
// idle time (the keep-alive) falls due at once, and everything else keeps its pace.
struct TTicksAhead {
    uint32_t Ahead = 0;
    TTicksAhead() {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        SetTickSource([this, clock, start = GetTickCount()] { return start + uint32_t(clock->elapsed()) + Ahead; });
    }
    ~TTicksAhead() { SetTickSource({}); }
    TTicksAhead(const TTicksAhead&) = delete;
    TTicksAhead& operator=(const TTicksAhead&) = delete;
};

// A new account-book file, closed, in a folder of its own.
struct TBookFile {
    QTemporaryDir Dir;
    QString FileName = Dir.filePath(QStringLiteral("账套.wdb"));

    TBookFile() { CreateAccountBook(FileName); }
    QByteArray Bytes() const {
        QFile file(FileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Writes bytes to a file beside the book and renames it over the book.
    void Replace(const QByteArray& bytes) const {
        const QString part = FileName + QStringLiteral(".new");
        QFile file(part);
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
        file.close();
        QFile::remove(FileName);
        QFile::rename(part, FileName);
    }
};

// Runs body in a child process and kills it (SIGKILL) as soon as a file other than those in
// `present` appears in the folder, as a crash or a kill would at that moment; gives up after
// 20 s. Answers whether the child was killed before it ended by itself. The child runs at the
// lowest priority and the parent wakes at the folder's change, so that a busy machine, which
// delays the parent's wake, lets the child go on all the less. The child shares the parent's
// open descriptors, so it is used only where that does not matter.
inline bool KillWhenAFileAppears(const QString& folder, const QStringList& present,
                                 const std::function<void()>& body) {
    const int changes = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (changes < 0) return false;
    if (::inotify_add_watch(changes, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO) < 0) {
        ::close(changes);
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpriority(PRIO_PROCESS, 0, 19);
        try {
            body();
        } catch (...) {
        }
        ::_exit(0);
    }
    QElapsedTimer waited;
    waited.start();
    int status = 0;
    bool appeared = false;
    while (!appeared && waited.elapsed() < 20000) {
        pollfd change{changes, POLLIN, 0};
        ::poll(&change, 1, 100);
        // The names that came, each event a head and its name.
        alignas(inotify_event) char events[4096];
        for (ssize_t n; (n = ::read(changes, events, sizeof events)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->len > 0 && !present.contains(QFile::decodeName(event->name))) appeared = true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        if (!appeared && ::waitpid(child, &status, WNOHANG) == child) {
            ::close(changes);
            return false;
        }
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ::close(changes);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A data connection that is always connected, takes every sink and hands out the Jet dialect;
// every statement fails the test and raises Exception. Fakes derive from it and answer the
// statements they expect.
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
    TDataConnFailure Get_LastFailure() override { return {}; }
    TDateTime Get_SrvTime() override { return {}; }
    void KeepAlive(uint32_t) override {}
    bool Get_Locked() override { return false; }
    HRESULT ExecuteQuerySql(const QString&, const QString&, IProgressTaskCallback*,
                            const TArrayToElementFunc&, const QString& ReadSql) override {
        return Unused(ReadSql);
    }
    // Fakes answer reads as value lists; a typed read is handed the same rows.
    HRESULT ExecuteRowQuerySql(const QString& TaskName, const QString& CntSql, IProgressTaskCallback* pTaskCB,
                               const TSqlRowFunc& StepP, const QString& ReadSql) override {
        return ExecuteQuerySql(
            TaskName, CntSql, pTaskCB,
            [&StepP](const QList<Variant>& Values, int RowIndex) { StepP(TValuesRow(Values), RowIndex); }, ReadSql);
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
        ADD_FAILURE() << "test connection: not expected here: " << SqlStr.toStdString();
        throw Exception(u"test connection: not expected here: "_qs + SqlStr);
    }

private:
    Ref<ISqlMaker> FMaker;
};

} // namespace kv::test
