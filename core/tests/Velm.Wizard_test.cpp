// The wizard window over a fake context, worked as a user works it: clicks on its buttons,
// the Escape key and scripted answers to the cancel question. Every path of the engine is one
// row: Back with and without the step's work, automatic Next, Finish with work pending, Next
// without work, Cancel refused and confirmed, and a step whose work raises.
#include "core/Exception.h"
#include "core/UIService.h"
#include "core/Velm.Wizard.Fm.h"
#include "core/Velm.Wizard.h"
#include "core/tests/TestApp.h"
#include "core/uBaseClass.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kv;

namespace {

struct TStep {
    bool Next = false;     // a NextProc that moves one step on (not past the finished step)
    bool Prior = false;    // a PriorProc that moves one step back
    bool Auto = false;
    bool Finished = false;
    bool Throws = false;   // the NextProc raises before it moves
};

// Step s (from 1) is Steps[s - 1]; its panel shows the label "第 s 步". Log records what the
// window asked that changes something.
class TFakeWizard : public TLifeObject, public virtual IWizContext {
public:
    explicit TFakeWizard(std::vector<TStep> steps) : Steps(std::move(steps)), Pages(std::make_unique<TWizStepPages>()) {
        for (size_t i = 0; i < Steps.size(); ++i) {
            QWidget* panel = Pages->AddPage(QString::number(i + 1), QStringLiteral("Panel%1").arg(i + 1));
            new QLabel(QStringLiteral("第 %1 步").arg(i + 1), panel);
        }
    }

    QString Get_Title() override { return QStringLiteral("测试"); }
    QString Get_WelcomeInfo() override { return QStringLiteral("这个向导只用于测试。"); }
    bool Cancel() override {
        Log << QStringLiteral("Cancel");
        Cancelled = true;
        return true;
    }
    bool Start() override {
        Log << QStringLiteral("Start");
        Step = 1;
        return true;
    }
    TWizProc Get_NextProc() override {
        if (!Current().Next) return {};
        return [this] {
            Log << QStringLiteral("Next%1").arg(Step);
            if (Current().Throws) throw Exception(QStringLiteral("数据无效"));
            if (Work) Work();
            if (!Current().Finished) ++Step;
        };
    }
    TWizProc Get_PriorProc() override {
        if (!Current().Prior) return {};
        return [this] {
            Log << QStringLiteral("Prior%1").arg(Step);
            --Step;
        };
    }
    bool IsAutoNext() override { return Current().Auto; }
    QString Get_StepTitle() override { return QStringLiteral("步骤%1").arg(Step); }
    bool AttachStepUI(QWidget* parent) override {
        Pages->Attach(parent, Step - 1);
        return true;
    }
    void DetachStepUI() override {
        Log << QStringLiteral("Detach");
        Pages->DetachAll();
    }
    bool IsFinished() override { return Current().Finished; }

    const TStep& Current() const {
        static const TStep none;
        return Step >= 1 && Step <= int(Steps.size()) ? Steps[Step - 1] : none;
    }

    std::vector<TStep> Steps;
    std::unique_ptr<TWizStepPages> Pages;
    int Step = 0;
    QStringList Log;
    bool Cancelled = false;
    std::function<void()> Work; // runs inside every NextProc
};

void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

template <class T> T* Child(QDialog& dialog, const char* name) {
    return dialog.findChild<T*>(QString::fromLatin1(name));
}

// N Next, B Back, C Cancel (clicks); E the Escape key.
void Act(QDialog& dialog, const QString& keys) {
    for (QChar key : keys) {
        if (key == u'E') {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            const char* name = key == u'N' ? "BtNext" : key == u'B' ? "BtBack" : "BtCancel";
            QTest::mouseClick(Child<QPushButton>(dialog, name), Qt::LeftButton);
        }
        Settle();
    }
}

} // namespace

TEST(TFmWizard, EveryPathAsTheUserWorksIt) {
    TestApp();
    const TStep work{true}, last{false, false, false, true};
    struct Row {
        const char* name;
        std::vector<TStep> steps;
        const char* keys;
        std::vector<bool> answers; // to the cancel question, in order
        QStringList log;     // a window left open is closed by the service: Detach last
        bool finished;       // closed with OK
        bool open;           // still open when the keys are done
        int page;            // the page then: 0 welcome, 1 step
        bool nextEnabled;
        const char* nextCaption;
    };
    const std::vector<Row> rows = {
        {"finish runs the pending work first", {work, {true, false, false, true}}, "NNN", {},
         {"Start", "Next1", "Next2", "Detach"}, true, false, 1, true, "完成(&F)"},
        {"automatic next", {{true, false, true}, last}, "NN", {}, {"Start", "Next1", "Detach"}, true, false, 1,
         true, "完成(&F)"},
        {"back with the step's work", {work, {false, true, false, true}}, "NNBNN", {},
         {"Start", "Next1", "Prior2", "Next1", "Detach"}, true, false, 1, true, "完成(&F)"},
        {"back without work returns to the welcome page", {work, last}, "NNB", {},
         {"Start", "Next1", "Detach"}, false, true, 0, true, "下一步(&N)"},
        {"the welcome page starts over", {work, last}, "NBNNN", {},
         {"Start", "Detach", "Start", "Next1", "Detach"}, true, false, 1, true, "完成(&F)"},
        {"next without the step's work is disabled", {{}, last}, "NNN", {}, {"Start", "Detach"}, false, true, 1, false,
         "下一步(&N)"},
        {"cancel refused keeps the step", {work, last}, "NC", {false}, {"Start", "Detach"}, false, true, 1, true,
         "下一步(&N)"},
        {"cancel confirmed", {work, last}, "NC", {true}, {"Start", "Cancel", "Detach"}, false, false, 1, false,
         "下一步(&N)"},
        {"escape asks as cancel does", {work, last}, "E", {true}, {"Cancel"}, false, false, 0, false,
         "下一步(&N)"},
        {"work that raises keeps the step and may run again", {{true, false, false, false, true}, last}, "NNN",
         {}, {"Start", "Next1", "Next1", "Detach"}, false, true, 1, true, "下一步(&N)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TScriptedUIService ui;
        for (bool answer : row.answers) ui.AnswerQuestion(answer);
        Ref<TFakeWizard> wizard = MakeRef<TFakeWizard>(row.steps);
        bool open = false;
        int page = -1;
        bool nextEnabled = false;
        QString nextCaption;
        ui.AnswerDialog([&](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("测试"));
            EXPECT_EQ(Child<QLabel>(dialog, "LTitleWelCome")->text(), QStringLiteral("欢迎使用 测试 向导"));
            EXPECT_FALSE(Child<QPushButton>(dialog, "BtBack")->isVisible());
            Act(dialog, QString::fromLatin1(row.keys));
            open = dialog.isVisible();
            page = Child<QStackedWidget>(dialog, "NbWizard")->currentIndex();
            nextEnabled = Child<QPushButton>(dialog, "BtNext")->isEnabled();
            nextCaption = Child<QPushButton>(dialog, "BtNext")->text();
            if (open && page == 1) {
                // the current step's panel, and only it, is in the content panel
                QWidget* content = Child<QWidget>(dialog, "plContentStep");
                EXPECT_EQ(wizard->Pages->Panel(wizard->Step - 1)->parentWidget(), content);
                EXPECT_EQ(Child<QLabel>(dialog, "LPageTitle")->text(), QStringLiteral("步骤%1").arg(wizard->Step));
            }
        });
        EXPECT_EQ(TWizEngine::DoWizard(wizard.get()), row.finished);
        EXPECT_EQ(wizard->Log, row.log);
        EXPECT_EQ(open, row.open);
        EXPECT_EQ(page, row.page);
        if (row.open) {
            EXPECT_EQ(nextEnabled, row.nextEnabled);
            EXPECT_EQ(nextCaption, QString::fromUtf8(row.nextCaption));
        }
        for (int i = 0; i < int(row.steps.size()); ++i) // every panel is home again
            EXPECT_EQ(wizard->Pages->Panel(i)->parentWidget(), wizard->Pages->widget(i));
        const auto questions = ui.ShownOf(TUIKind::OkCancel);
        ASSERT_EQ(questions.size(), qsizetype(row.answers.size()));
        for (const auto& question : questions) {
            EXPECT_EQ(question.Caption, QStringLiteral("测试"));
            EXPECT_EQ(question.Text, QStringLiteral("确认取消本次 测试 操作?"));
        }
        EXPECT_EQ(ui.ShownOf(TUIKind::Error).size(), QString::fromLatin1(row.name).contains("raises") ? 2 : 0);
    }
}

// A cancel confirmed while a step's work runs stops the work; the window stays open until the
// work has returned, and Next and Back stay off meanwhile.
TEST(TFmWizard, CancelDuringWorkClosesOnceTheWorkReturned) {
    TestApp();
    TScriptedUIService ui;
    ui.AnswerQuestion(true);
    Ref<TFakeWizard> wizard = MakeRef<TFakeWizard>(std::vector<TStep>{{true, false, true}, {false, false, false, true}});
    bool openAfterCancel = false, nextDuringWork = true, cancelledInWork = false;
    ui.AnswerDialog([&](QDialog& dialog) {
        wizard->Work = [&] {
            // the user presses Cancel while the work waits for its stop, as a download does
            QTimer::singleShot(20, &dialog, [&] {
                nextDuringWork = Child<QPushButton>(dialog, "BtNext")->isEnabled();
                QTest::mouseClick(Child<QPushButton>(dialog, "BtCancel"), Qt::LeftButton);
            });
            QElapsedTimer clock;
            clock.start();
            while (!wizard->Cancelled && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            cancelledInWork = wizard->Cancelled;
            openAfterCancel = dialog.isVisible();
        };
        Act(dialog, QStringLiteral("N"));
    });
    EXPECT_FALSE(TWizEngine::DoWizard(wizard.get()));
    EXPECT_TRUE(cancelledInWork);
    EXPECT_TRUE(openAfterCancel);
    EXPECT_FALSE(nextDuringWork);
    EXPECT_EQ(wizard->Log, (QStringList{"Start", "Next1", "Cancel", "Detach"}));
}
