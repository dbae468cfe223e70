// The main of every test program: runs the tests with the ledger of living objects naming the
// counted objects, and fails a test that leaves alive objects it made, naming their classes, and
// a test during which an exception left a paint (tests that provoke one set their own handler).
// Whichever test makes the application, Qt's own texts then speak Chinese as in the program.
#include "core/Velm.PaintReport.h"
#include "core/Velm.Application.h"
#include "core/uBaseClass.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QMap>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kv;

namespace {

// Classes whose objects live for the program by design, made on first use by whichever test
// needs them first.
struct TLongLived {
    const char* ClassName;
    const char* Reason;
};
const std::vector<TLongLived> LongLived = {};

// Tests that still leave objects alive; each entry is work left. Full test names.
struct TLeakLeft {
    const char* Test;
    const char* Reason;
};
const std::vector<TLeakLeft> LeakLeft = {};

bool IsLongLived(const QString& ClassName) {
    return std::any_of(LongLived.begin(), LongLived.end(),
                       [&](const TLongLived& l) { return ClassName == QLatin1String(l.ClassName); });
}

const TLeakLeft* LeakLeftOf(const std::string& Test) {
    for (const TLeakLeft& l : LeakLeft)
        if (Test == l.Test) return &l;
    return nullptr;
}

// Delivers what the event loop still owes the test's objects: queued calls, then deferred deletes.
void DeliverPosted() {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The classes of the objects made since Mark and still alive, less the long-lived ones.
QStringList LeftAlive(uint64_t Mark) {
    QStringList left = TLifeLedger::LivingSince(Mark);
    left.removeIf(IsLongLived);
    return left;
}

// "TBook, TList x3" from the class names in the order they were made.
std::string Summary(const QStringList& Names) {
    QMap<QString, int> counts;
    QStringList order;
    for (const QString& name : Names)
        if (counts[name]++ == 0) order << name;
    QStringList parts;
    for (const QString& name : order)
        parts << (counts[name] > 1 ? name + QStringLiteral(" x") + QString::number(counts[name]) : name);
    return parts.join(QStringLiteral(", ")).toStdString();
}

class TLivingObjectCheck : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { FMark = TLifeLedger::Mark(); }

    void OnTestEnd(const testing::TestInfo& Info) override {
        QStringList left = LeftAlive(FMark);
        // A worker thread may still hand back its last reference; give it a moment.
        QDeadlineTimer deadline(20000);
        while (!left.isEmpty() && !deadline.hasExpired()) {
            DeliverPosted();
            left = LeftAlive(FMark);
            if (!left.isEmpty()) QThread::msleep(10);
        }
        if (left.isEmpty()) return;
        const std::string name = std::string(Info.test_suite_name()) + '.' + Info.name();
        if (const TLeakLeft* known = LeakLeftOf(name)) {
            std::printf("[ LEAK LEFT ] %s: %s (%s)\n", name.c_str(), Summary(left).c_str(), known->Reason);
            return;
        }
        ADD_FAILURE() << "The test leaves alive objects it made: " << Summary(left);
    }

    uint64_t FMark = 0;
};

// Run as the application is made, as the program's application does.
void LoadTranslationsOnStart() {
    LoadQtTranslations();
}
Q_COREAPP_STARTUP_FUNCTION(LoadTranslationsOnStart)

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    TLifeLedger::SetNaming(true);
    SetPaintFailureHandler([](const QString& Text) { ADD_FAILURE() << Text.toStdString(); });
    testing::UnitTest::GetInstance()->listeners().Append(new TLivingObjectCheck);
    return RUN_ALL_TESTS();
}
