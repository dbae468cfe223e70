// The progress worker: loops on the calling thread, background runs with their reports,
// errors and stops, work that outlives a stopped run, and the refusal of re-entered runs.
#include "core/velm.ProgressWorker.h"

#include "core/Exception.h"
#include "core/UIService.h"
#include "core/tests/FakeClock.h"
#include "core/tests/TestApp.h"
#include "core/velm.Progress.types.h"

#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <utility>
#include <vector>

using namespace kv;
using namespace std::chrono_literals;

namespace {

// Records the task calls and what it was asked to show; answers QueryStoped from Stop.
class TScriptedCB : public TCustomPTaskCB {
public:
    // Logs before handing on to the base, so a test can compare Calls as a whole list and see
    // pairing and nesting as well as the number of tasks.
    int BeginStepTask(const QString& name, int stepCount) override {
        Calls << u"Begin "_qs + name;
        return TCustomPTaskCB::BeginStepTask(name, stepCount);
    }
    void EndTask() override {
        Calls << u"End"_qs;
        TCustomPTaskCB::EndTask();
    }
    // The question is counted before Stop is asked, so a Stop that tests Queries == 3 answers true
    // at the third question itself. An empty Stop means go on.
    bool QueryStoped() override {
        ++Queries;
        return Stop && Stop();
    }

    QStringList Calls;
    std::vector<TProgressDrawer> Shown;
    // Display raises this on the thread that draws while the background work polls it, hence the
    // atomic. Shown has no such protection and must not be touched by the work.
    std::atomic<int> Shows{0};         // read by the work's thread
    std::atomic<int> PositionShows{0}; // shows of a position, not a marquee; the same
    int Queries = 0;
    std::function<bool()> Stop;
    std::function<void(const TProgressDrawer&)> OnShow;

protected:
    // The drawer is recorded and counted before OnShow runs, so a throwing OnShow still leaves its
    // show in Shown.
    void Display(const TProgressDrawer& drawer) override {
        Shown.push_back(drawer);
        ++Shows;
        if (!drawer.bMarquee) ++PositionShows;
        if (OnShow) OnShow(drawer);
    }
};

// How long a test waits for something that comes at once on a quiet machine: long enough for
// a machine loaded many times over, so that only a thing that never comes fails the test.
constexpr auto Generous = 120s;

// Waits (on a work's thread) until the condition holds; a stuck test fails instead of hanging.
template <class F> bool WaitUntil(F condition) {
    // 120000 rounds of at least 1 ms give the same 120 s bound as Generous. The caller must check
    // the answer, as a timeout comes back as false and not as a failure.
    for (int i = 0; i < 120000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// Three answers: the text of a kv Exception, "?" for an exception of another type, and an empty
// string when there is no error. An isEmpty() check therefore tells whether an error with a text
// was kept.
QString MessageOf(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (...) {
        return u"?"_qs;
    }
    return {};
}

// Records, when destroyed, the thread that destroyed it: the work's captures die there.
struct TCaptureProbe {
    // Fulfilled by the destructor, so a future taken from it becomes ready at the moment the last
    // owner of the probe lets go. Take the future before the probe is handed to the work.
    std::promise<std::thread::id> DiedOn;
    ~TCaptureProbe() { DiedOn.set_value(std::this_thread::get_id()); }
};

class TProgressWorkerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { TestApp(); }
    // GoogleTest builds a new fixture for each test, so no error or count carries over. TaskName
    // comes back in the calls as "Begin 任务", RuningTxt as the start of the shown texts, such as
    // "读取 1/10".
    void SetUp() override {
        cb = new TScriptedCB;
        worker.TaskName = u"任务"_qs;
        worker.RuningTxt = u"读取"_qs;
        worker.pTaskCB = cb;
    }
    // The fixture's own reference keeps the callback alive while a test sets pTaskCB to nullptr
    // and later puts it back.
    Ref<TScriptedCB> cb;
    TProgressWorker worker;
};

} // namespace

TEST_F(TProgressWorkerTest, LoopsVisitTheirIndexesInsideOneTask) {
    using TRun = HRESULT (*)(TProgressWorker&, int, int, const TProgressWorker::TIndexProc&);
    // The lambdas capture nothing, so they convert to the plain function pointer TRun and loops
    // with different signatures share one table.
    struct {
        const char* name;
        TRun run;
        int from, to;
        std::vector<int> indexes;
    } rows[] = {
        {"up",
         [](TProgressWorker& w, int f, int t, const auto& p) { return w.ForLoop(f, t, p); },
         1,
         3,
         {1, 2, 3}},
        {"up empty",
         [](TProgressWorker& w, int f, int t, const auto& p) { return w.ForLoop(f, t, p); },
         5,
         4,
         {}},
        {"down",
         [](TProgressWorker& w, int f, int t, const auto& p) { return w.ForLoopDown(f, t, p); },
         3,
         1,
         {3, 2, 1}},
        {"down empty",
         [](TProgressWorker& w, int f, int t, const auto& p) { return w.ForLoopDown(f, t, p); },
         1,
         3,
         {}},
        {"no cancel",
         [](TProgressWorker& w, int f, int t, const auto& p) {
             // Gives no result to compare, so the row answers S_OK itself to fit the table.
             w.ForLoopNoCancel(f, t, p);
             return S_OK;
         },
         -1,
         1,
         {-1, 0, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        cb->Calls.clear();
        std::vector<int> seen;
        EXPECT_EQ(row.run(worker, row.from, row.to, [&](int i) { seen.push_back(i); }), S_OK);
        EXPECT_EQ(seen, row.indexes);
        // Holds for the empty ranges too: 5 up to 4 runs no step, yet the task is still opened and
        // closed once.
        EXPECT_EQ(cb->Calls, QStringList({u"Begin 任务"_qs, u"End"_qs}));
    }
}

TEST_F(TProgressWorkerTest, ForLoopReportsAtMostEvery20MsAndStopsBetweenSteps) {
    test::TFakeClock clock;
    // The question comes after a step, so the third one ends the loop with steps 0, 1 and 2 done.
    // Asked before a step, it would have left only 0 and 1.
    cb->Stop = [this] { return cb->Queries == 3; };
    std::vector<int> seen;
    EXPECT_EQ(worker.ForLoop(0, 9,
                             [&](int i) {
                                 seen.push_back(i);
                                 // The clock reads 21 after step 0 (shown), 26 after step 1 (5 ms
                                 // since the last show, skipped) and 47 after step 2 (26 ms since
                                 // it, shown). That makes two shows, 1/10 and 3/10.
                                 clock.Now += i == 1 ? 5 : 21; // step 1 is too quick to report
                             }),
              S_FALSE);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(cb->Shown.size(), 2u);
    EXPECT_EQ(cb->Shown[0].Info, u"读取 1/10"_qs);
    EXPECT_EQ(cb->Shown[1].Info, u"读取 3/10"_qs);
    EXPECT_EQ(cb->Shown[1].Percent, 30);
    // Time since the loop began, 21 + 5 + 21, not the time since the previous show. This last
    // report appears although the question after the same step stops the loop.
    EXPECT_EQ(cb->Shown[1].tickCnt, 47u);
    EXPECT_EQ(cb->Calls.back(), u"End"_qs);

    cb->Queries = 0;
    cb->Stop = [] { return true; };
    seen.clear();
    worker.ForLoopNoCancel(0, 3, [&](int i) { seen.push_back(i); });
    EXPECT_EQ(seen.size(), 4u) << "nothing stops ForLoopNoCancel";
    // A Stop that answers true would not be enough to prove the point; the count shows that the
    // question is not even asked.
    EXPECT_EQ(cb->Queries, 0);
}

TEST_F(TProgressWorkerTest, ForBlocksCoversTheRangeInOneBlockWithoutACallback) {
    worker.pTaskCB = nullptr;
    std::vector<std::pair<int, int>> blocks;
    const auto record = [&](int first, int last) { blocks.emplace_back(first, last); };
    // With nobody to report to or ask, there is no reason to split the range, so the procedure
    // gets both ends in a single call. Both ends are inclusive, and a negative start is allowed.
    EXPECT_EQ(worker.ForBlocks(-2, 100000, record), S_OK);
    EXPECT_EQ(blocks, (std::vector<std::pair<int, int>>{{-2, 100000}}));
    blocks.clear();
    // An empty range must not reach the procedure as a block whose last index lies before its
    // first.
    EXPECT_EQ(worker.ForBlocks(5, 4, record), S_OK);
    EXPECT_TRUE(blocks.empty());
}

TEST_F(TProgressWorkerTest, ForBlocksGrowWhileQuickAndAskAfterEach) {
    test::TFakeClock clock; // still: every block takes no time
    std::vector<std::pair<int, int>> blocks;
    // Doubling blocks below the cap add up to less than 2 * MaxBlock, so a range of 3 * MaxBlock +
    // 1 indexes is sure to contain at least one block of full size.
    const int last = 3 * TProgressWorker::MaxBlock;
    EXPECT_EQ(worker.ForBlocks(0, last, [&](int first, int to) { blocks.emplace_back(first, to); }), S_OK);
    int expected = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(blocks[i].first, expected);
        const int size = blocks[i].second - blocks[i].first + 1;
        // The final block is cut to what is left of the range, so its size says nothing about the
        // growth. The others go 0..0, 1..2, 3..6 and so on, doubling up to MaxBlock.
        if (blocks[i].second != last) {
            EXPECT_EQ(size, std::min(1 << i, TProgressWorker::MaxBlock));
        }
        expected = blocks[i].second + 1;
    }
    // Since each block had to start at expected, ending at last + 1 proves that the blocks cover
    // the range without a gap or an overlap.
    EXPECT_EQ(expected, last + 1);
    EXPECT_EQ(cb->Queries, int(blocks.size()));
    EXPECT_TRUE(cb->Shown.empty()); // no 20 ms passed
    EXPECT_EQ(cb->Calls, QStringList({u"Begin 任务"_qs, u"End"_qs}));
}

TEST_F(TProgressWorkerTest, ForBlocksGoStepByStepWhileStepsAreSlowAndStopBetweenThem) {
    test::TFakeClock clock;
    std::vector<std::pair<int, int>> blocks;
    const auto run = [&](int stepMs) {
        blocks.clear();
        return worker.ForBlocks(0, 99, [&](int first, int last) {
            blocks.emplace_back(first, last);
            // Charges a block by its length, so a block of n steps takes n * stepMs. A worker that
            // grew its blocks here would also see them take longer.
            clock.Now += stepMs * (last - first + 1);
        });
    };
    // 30 ms a step: one step a block, shown every block (more than 20 ms each), and the stop
    // at the third question keeps the three steps done.
    cb->Stop = [this] { return cb->Queries == 3; };
    EXPECT_EQ(run(30), S_FALSE);
    EXPECT_EQ(blocks, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}}));
    ASSERT_EQ(cb->Shown.size(), 3u);
    EXPECT_EQ(cb->Shown[0].Info, u"读取 1/100"_qs);
    EXPECT_EQ(cb->Shown[2].Info, u"读取 3/100"_qs);
    EXPECT_EQ(cb->Shown[2].Percent, 3);

    // 1 ms a step: a block of one step takes 1 ms, and the size stays one to the end.
    cb->Queries = 0;
    // The counter runs on between calls, so it was reset above; otherwise the 100 questions
    // expected below would come to 103. The empty Stop lets the run reach its end.
    cb->Stop = nullptr;
    EXPECT_EQ(run(1), S_OK);
    // Compare the test with the still clock: there blocks took 0 ms and doubled, here 1 ms is
    // already enough to keep them at one step, which gives 100 blocks and 100 questions.
    EXPECT_EQ(blocks.size(), 100u);
    EXPECT_EQ(cb->Queries, 100);
}

TEST_F(TProgressWorkerTest, ForLoopRangeRunsItsClosingUnlessSomethingRaised) {
    int closings = 0;
    std::vector<int> seen;
    auto proc = [&](int i) { seen.push_back(i); };
    auto close = [&] { ++closings; };

    // The range is asked for inside the task, so a refusal still leaves one Begin and one End, and
    // answers S_FALSE like a stop.
    EXPECT_EQ(worker.ForLoopRange([](int&, int&) { return false; }, proc, close), S_FALSE);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(closings, 1) << "a refused range still closes";
    EXPECT_EQ(cb->Calls, QStringList({u"Begin 任务"_qs, u"End"_qs}));

    cb->Stop = [] { return true; };
    auto range = [](int& from, int& to) {
        from = 2;
        to = 4;
        return true;
    };
    // The stop is answered after the first step, so only index 2 of 2..4 runs.
    EXPECT_EQ(worker.ForLoopRange(range, proc, close), S_FALSE);
    EXPECT_EQ(seen, std::vector<int>{2});
    EXPECT_EQ(closings, 2) << "a stopped loop closes";

    cb->Calls.clear();
    // The exception passes through to the caller, unlike in WhileLoop, which turns it into E_FAIL.
    // Closing code is skipped, so cleanup that must also happen after an error cannot be put
    // there.
    EXPECT_THROW(worker.ForLoopRange(
                     range, [](int) { throw Exception(u"坏行"_qs); }, close),
                 Exception);
    EXPECT_EQ(closings, 2);
    EXPECT_EQ(cb->Calls, QStringList({u"Begin 任务"_qs, u"End"_qs})) << "the task is closed on the way out";
}

TEST_F(TProgressWorkerTest, WhileLoopCountsStepsAndTurnsErrorsIntoEFail) {
    test::TFakeClock clock;
    std::vector<int> steps;
    // Makes a count procedure that reports n rows. A count of -1 stands for an unknown total and
    // gives marquee shows with a bare number; 4 gives "2/4" and 50 percent.
    auto count = [](int n) {
        return [n](int& c) {
            c = n;
            return true;
        };
    };
    // Goes on after steps 0 and 1 and ends at step 2. Every step moves the clock by 21 ms, past
    // the 20 ms limit, so each step that is followed by another one is reported.
    auto threeRows = [&](int n) {
        steps.push_back(n);
        clock.Now += 21;
        return n < 2;
    };

    EXPECT_EQ(worker.WhileLoop(count(-1), threeRows), S_OK);
    EXPECT_EQ(steps, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(cb->Shown.size(), 2u) << "the step that ends the loop reports nothing";
    EXPECT_EQ(cb->Shown[1].Info, u"读取2"_qs);
    EXPECT_TRUE(cb->Shown[1].bMarquee);

    // Emptied so that index 1 below is the second report of this run, not of the one before.
    cb->Shown.clear();
    EXPECT_EQ(worker.WhileLoop(count(4), threeRows), S_OK);
    EXPECT_EQ(cb->Shown[1].Info, u"读取 2/4"_qs);
    EXPECT_EQ(cb->Shown[1].Percent, 50);

    steps.clear();
    // A count procedure that answers false gives up before the first step; the result is S_FALSE
    // and not an error.
    EXPECT_EQ(worker.WhileLoop([](int&) { return false; }, threeRows), S_FALSE);
    EXPECT_TRUE(steps.empty());

    struct {
        const char* name;
        std::function<bool(int&)> count;
        std::function<bool(int)> step;
    } failing[] = {
        {"count raises", [](int&) -> bool { throw Exception(u"计数错"_qs); }, threeRows},
        {"step raises", count(10),
         [](int n) {
             if (n == 2) throw Exception(u"读行错"_qs);
             return true;
         }},
    };
    for (const auto& row : failing) {
        SCOPED_TRACE(row.name);
        cb->Calls.clear();
        // The run swallows the exception and answers E_FAIL. A caller who wants the reason has to
        // read FFatalException before starting another run.
        EXPECT_EQ(worker.WhileLoop(row.count, row.step), E_FAIL);
        EXPECT_TRUE(worker.FErrored);
        EXPECT_FALSE(MessageOf(worker.FFatalException).isEmpty()) << "the error text reaches the caller";
        EXPECT_EQ(cb->Calls, QStringList({u"Begin 任务"_qs, u"End"_qs}));
    }
    EXPECT_EQ(worker.WhileLoop(count(1), [](int) { return false; }), S_OK);
    EXPECT_FALSE(worker.FErrored) << "every run starts without the last one's error";
}

TEST_F(TProgressWorkerTest, BackgroundWorkRunsOnItsOwnThreadWhileTheCallerReports) {
    std::thread::id workThread;
    // The work captures its own reference to the callback, because in general a work may outlive
    // its run. It waits for a show, so the run cannot end before the calling thread has reported
    // at least once.
    EXPECT_TRUE(worker.DoTimeconsumingProc([&, cb = cb] {
        workThread = std::this_thread::get_id();
        EXPECT_TRUE(WaitUntil([&] { return cb->Shows > 0; }));
    }));
    EXPECT_NE(workThread, std::this_thread::get_id());
    EXPECT_FALSE(worker.FErrored);
    ASSERT_FALSE(cb->Shown.empty());
    EXPECT_TRUE(cb->Shown[0].Info.startsWith(u"读取"_qs));
    EXPECT_TRUE(cb->Shown[0].bMarquee);
    EXPECT_EQ(cb->Calls, QStringList({u"Begin 任务"_qs, u"End"_qs}));
}

TEST_F(TProgressWorkerTest, BackgroundPositionComesFromTheWorksInfo) {
    HRESULT result = worker.DoTimeconsumingProc([cb = cb](TProgressInfo& info) {
        EXPECT_EQ(info.Percent(), 100) << "no count yet";
        info.Max = 4;
        info.Postion = 1;
        info.SetStatusText(u"下载中... 1/4"_qs);
        // Set last, once Max, Postion and the text are in place: the flag tells the reporting
        // thread to show a position instead of a marquee. Position 1 of 4 gives the 25 percent
        // expected below.
        info.bGetPostion = true;
        // A marquee may show first, while the thread had not yet given its position.
        EXPECT_TRUE(WaitUntil([&] { return cb->PositionShows > 0; }));
        return HRESULT(7);
    });
    // 7 differs from S_OK, S_FALSE and E_FAIL, so it can only be the work's own result handed back
    // unchanged.
    EXPECT_EQ(result, 7);
    ASSERT_FALSE(cb->Shown.empty());
    EXPECT_EQ(cb->Shown.back().Info, u"下载中... 1/4"_qs);
    EXPECT_EQ(cb->Shown.back().Percent, 25);
    EXPECT_FALSE(cb->Shown.back().bMarquee);
}

TEST_F(TProgressWorkerTest, BackgroundExceptionIsKeptAndAnswersTheDefault) {
    worker.pTaskCB = nullptr;
    // The plain form answers false both for an error and for a stop; FErrored tells them apart.
    EXPECT_FALSE(worker.DoTimeconsumingProc([] { throw Exception(u"连接失败"_qs); }));
    EXPECT_TRUE(worker.FErrored);
    EXPECT_EQ(MessageOf(worker.FFatalException), u"连接失败"_qs);

    // An exception that is not a kv Exception is caught as well, and the caller gets the default
    // 42. The next run returns its own 7 and clears the flag.
    EXPECT_EQ(worker.DoTimeconsumingFunc<int>([]() -> int { throw std::runtime_error("x"); }, 42), 42);
    EXPECT_TRUE(worker.FErrored);
    EXPECT_EQ(worker.DoTimeconsumingFunc<int>([] { return 7; }, 42), 7);
    EXPECT_FALSE(worker.FErrored);
    EXPECT_TRUE(worker.DoTimeconsumingBool([] { return true; }));

    worker.pTaskCB = cb;
    EXPECT_EQ(worker.DoTimeconsumingProc([](TProgressInfo&) -> HRESULT { throw Exception(u"下载失败"_qs); }),
              E_FAIL);
    EXPECT_EQ(MessageOf(worker.FFatalException), u"下载失败"_qs);
    // One pair only, because the earlier runs of this test had no callback.
    EXPECT_EQ(cb->Calls, QStringList({u"Begin 任务"_qs, u"End"_qs}));
}

TEST_F(TProgressWorkerTest, StopAnswersAtOnceAndTheWorkFinishesAlone) {
    cb->Stop = [] { return true; };
    for (bool infoForm : {false, true}) {
        SCOPED_TRACE(infoForm ? "info form" : "procedure form");
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // Held through a shared_ptr because a promise cannot be copied, while a closure that holds
        // the pointer can. The closure takes the pointer by move, so the test keeps no owner that
        // would delay the probe's death.
        auto probe = std::make_shared<TCaptureProbe>();
        std::future<std::thread::id> diedOn = probe->DiedOn.get_future();
        auto canceledSeen = std::make_shared<std::atomic<bool>>(false);
        auto work = [probe = std::move(probe), released, canceledSeen](TProgressInfo& info) {
            released.wait_for(Generous); // bounded: a worker that waited for it fails, not hangs
            *canceledSeen = info.bCanceled.load();
            return S_OK;
        };
        if (infoForm) {
            EXPECT_EQ(worker.DoTimeconsumingProc(std::move(work)), S_FALSE);
        } else {
            // The procedure form passes no info to the work, so the test supplies one to reuse the
            // same body. The worker does not know this object, which is why bCanceled is checked
            // for the info form only.
            auto info = std::make_shared<TProgressInfo>();
            EXPECT_FALSE(
                worker.DoTimeconsumingProc([work = std::move(work), info]() mutable { work(*info); }));
            EXPECT_FALSE(worker.FErrored);
        }
        EXPECT_EQ(cb->Calls.back(), u"End"_qs);
        // A wait of zero time only looks at the state: the run has returned while the work is
        // still held back by the promise.
        EXPECT_EQ(diedOn.wait_for(0s), std::future_status::timeout) << "the work is still running";

        release.set_value();
        ASSERT_EQ(diedOn.wait_for(Generous), std::future_status::ready);
        EXPECT_NE(diedOn.get(), std::this_thread::get_id()) << "its captures die on its own thread";
        if (infoForm) {
            // Can be read here without a race: the work stored it before its captures died, and
            // the future has already reported that death.
            EXPECT_TRUE(*canceledSeen);
        }
    }
}

TEST_F(TProgressWorkerTest, CallbackExceptionReachesTheCallerAfterEndTask) {
    // The exception starts in Display, on the thread that called the run, while the work is still
    // waiting for its release.
    cb->OnShow = [](const TProgressDrawer&) { throw Exception(u"画不了"_qs); };
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    try {
        // Both captures are by value, because the run leaves by exception and the work goes on
        // after it. References to locals of the run would be dangling by then.
        worker.DoTimeconsumingProc([released, done] {
            released.wait_for(Generous);
            done->set_value();
        });
        ADD_FAILURE() << "the callback's exception was lost";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"画不了"_qs);
    }
    EXPECT_EQ(cb->Calls, QStringList({u"Begin 任务"_qs, u"End"_qs}));
    release.set_value();
    // Shows that the abandoned work still reached its end after the caller had its exception.
    EXPECT_EQ(finished.wait_for(Generous), std::future_status::ready);
}

TEST_F(TProgressWorkerTest, RunsOffTheApplicationThreadWithoutAnEventLoop) {
    bool answered = false;
    // A std::thread has no Qt event loop of its own, so the wait for the work must not depend on
    // one. The answer is read only after join, so a plain bool is enough.
    std::thread caller([&] {
        TProgressWorker plain;
        answered = plain.DoTimeconsumingBool([] { return true; });
    });
    caller.join();
    EXPECT_TRUE(answered);
}

// A command that a timer or the user starts while a long operation pumps messages is refused
// with EAbort; the operation itself goes on. A loop that the work itself nests is no re-entry.
TEST_F(TProgressWorkerTest, RefusesARunReachedFromAnotherRunsMessagePump) {
    struct {
        const char* name;
        // The first pump's work polls this on its own thread while the timer's handler sets it on
        // the calling thread, so it has to be atomic.
        std::function<void(TProgressWorker&, std::atomic<bool>& handled)> outer;
    } pumps[] = {
        {"background event loop",
         [](TProgressWorker& w, std::atomic<bool>& handled) {
             EXPECT_TRUE(w.DoTimeconsumingProc(
                 [&handled] { EXPECT_TRUE(WaitUntil([&] { return handled.load(); })); }));
         }},
        {"message pump of a loop",
         [](TProgressWorker& w, std::atomic<bool>& handled) {
             EXPECT_EQ(w.WhileLoop([](int&) { return true; },
                                   [&](int n) {
                                       ProcessOneMessage();
                                       // Ends as soon as the handler has run; the bound on n lets
                                       // the test fail instead of looping forever if the timer
                                       // never fires.
                                       return !handled && n < 100000;
                                   }),
                       S_OK);
         }},
    };
    for (const auto& row : pumps) {
        SCOPED_TRACE(row.name);
        std::atomic<bool> handled{false};
        bool refused = false;
        int innerSteps = 0;
        TScriptedUIService ui;
        // With a delay of 0 the handler runs when messages are next processed, which is inside the
        // outer run. Its ForLoop is refused before the first step, and Guard answers false.
        QTimer::singleShot(0, [&] { // a command's handler, run under the program's guard
            refused = !Guard([&] {
                TProgressWorker second;
                second.ForLoop(0, 2, [&](int) { ++innerSteps; });
            });
            handled = true;
        });
        row.outer(worker, handled);
        EXPECT_TRUE(handled);
        EXPECT_TRUE(refused);
        EXPECT_EQ(innerSteps, 0);
        EXPECT_TRUE(ui.Shown.isEmpty()) << "the refusal unwinds silently";
    }

    cb->Calls.clear();
    TProgressWorker inner;
    inner.TaskName = u"子"_qs;
    inner.pTaskCB = cb;
    int innerSteps = 0;
    // Here the second worker is started by the step itself and not by a message, so it is allowed.
    // Two outer steps with three inner ones make 6, and the inner tasks open and close inside the
    // outer one.
    EXPECT_EQ(worker.ForLoop(0, 1, [&](int) { inner.ForLoop(0, 2, [&](int) { ++innerSteps; }); }), S_OK);
    EXPECT_EQ(innerSteps, 6);
    EXPECT_EQ(cb->Calls, QStringList({u"Begin 任务"_qs, u"Begin 子"_qs, u"End"_qs, u"Begin 子"_qs, u"End"_qs,
                                      u"End"_qs}));
}
