// A served book's server stalled as a hung machine stalls (SIGSTOP, later SIGCONT), and the user
// at the screen meanwhile: the progress window that shows a hosted call's wait, and clicks on
// its "中止" through the window system, where the blocking of input applies.
#pragma once

#include "accountbook/velm.DbxConn.h"
#include "core/Velm.FmProgress.h"
#include "core/tests/ChildProgram.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <csignal>
#include <unistd.h>
#include <functional>

namespace kv::test {

// Whether every thread of this process's child program started with Argument (its folder,
// say) has stopped: a stop signal acts only once the kernel has run each thread, and until then
// the others may still answer. Waits up to TimeoutMs for it.
inline bool AwaitChildStopped(const QString& Argument, int TimeoutMs = 60000) {
    const auto stopped = [&] {
        const QString self = QString::number(::getpid());
        for (const QString& pid : QDir(u"/proc"_qs).entryList(QDir::Dirs)) {
            QFile stat(u"/proc/%1/stat"_qs.arg(pid));
            if (!stat.open(QIODevice::ReadOnly)) continue;
            const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
            if (fields.size() < 2 || fields[1] != self.toLatin1()) continue;
            QFile line(u"/proc/%1/cmdline"_qs.arg(pid));
            if (!line.open(QIODevice::ReadOnly) || !line.readAll().split('\0').contains(Argument.toUtf8())) continue;
            const QDir tasks(u"/proc/%1/task"_qs.arg(pid));
            bool all = true;
            for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile taskStat(tasks.filePath(task + u"/stat"_qs));
                if (!taskStat.open(QIODevice::ReadOnly)) continue; // ended meanwhile
                const QByteArray state = taskStat.readAll().split(')').last().trimmed().left(1);
                all = all && (state == "T" || state == "t");
            }
            return all;
        }
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    while (!stopped()) {
        if (clock.elapsed() > TimeoutMs) return false;
        QThread::msleep(5);
    }
    return true;
}

// The progress window on the screen; null while none shows.
inline TFmProgress* ShownProgress() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<TFmProgress*>(window); progress && progress->isVisible()) return progress;
    return nullptr;
}

// The user at the screen, who stops every wait that shows with a click on its "中止" through
// the window system. Look runs with the window shown at each look until it is clicked (a
// write's wait, which has no stop, at every look). Stopped counts the clicks.
class TUserStopsWaits {
public:
    explicit TUserStopsWaits(std::function<void(TFmProgress&)> Look = {}) : FLook(std::move(Look)) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            TFmProgress* shown = ShownProgress();
            // A wait is clicked once: its stop flag stays set until the window's next task.
            if (!shown || shown->GetStoped() || FInLook) return;
            FInLook = true;
            if (FLook) FLook(*shown);
            FInLook = false;
            if (!shown->isVisible() || !shown->Estop->isVisible()) return;
            ++Stopped;
            QTest::mouseClick(shown->windowHandle(), Qt::LeftButton, {},
                              shown->Estop->mapTo(shown, shown->Estop->rect().center()));
        });
        FTimer.start(50);
    }
    int Stopped = 0;

private:
    std::function<void(TFmProgress&)> FLook;
    QTimer FTimer;
    bool FInLook = false;
};

// Stalls the server on Stall and lets it go on at Go and however the test ends. Meanwhile a
// call not answered for a minute ends, so that a wait no stop ended fails in bounded time.
class TStallGuard {
public:
    explicit TStallGuard(TChildProgram& Server) : FServer(Server) {}
    ~TStallGuard() {
        Go();
        TDbxTimeouts::SilenceMs = FSilence;
    }
    TStallGuard(const TStallGuard&) = delete;
    TStallGuard& operator=(const TStallGuard&) = delete;
    void Stall() { FServer.Signal(SIGSTOP); }
    void Go() { FServer.Signal(SIGCONT); }

private:
    TChildProgram& FServer;
    int FSilence = TDbxTimeouts::SilenceMs.exchange(60000);
};

} // namespace kv::test
