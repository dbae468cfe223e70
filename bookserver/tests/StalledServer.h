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

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include <functional>
#include <string>

namespace kv::test {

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

// Stalls the server on Stall and lets it go on at Go and however the test ends. Stall returns
// once every thread of the server has stopped (none answers any more), Go once none is stopped;
// either fails the test when that does not come. Meanwhile a call not answered for a minute
// ends, so that a wait no stop ended fails in bounded time.
class TStallGuard {
public:
    explicit TStallGuard(TChildProgram& Server) : FServer(Server) {}
    ~TStallGuard() {
        Go();
        TDbxTimeouts::SilenceMs = FSilence;
    }
    TStallGuard(const TStallGuard&) = delete;
    TStallGuard& operator=(const TStallGuard&) = delete;
    void Stall() {
        EXPECT_TRUE(FServer.Stop()) << "the server's threads did not all stop: " << Threads();
    }
    void Go() {
        if (FServer.Pid() <= 0) return; // ended meanwhile (a test killed it): nothing goes on
        EXPECT_TRUE(FServer.Continue()) << "the server's threads did not all go on: " << Threads();
    }
    // The states of the server's threads, one letter each (T: stopped), for a failure's message.
    std::string Threads() const { return ThreadStates(FServer.Pid()).toStdString(); }

private:
    TChildProgram& FServer;
    int FSilence = TDbxTimeouts::SilenceMs.exchange(60000);
};

} // namespace kv::test
