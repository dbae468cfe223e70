// The edit engine over fake contexts: write-back only on OK, with the chosen status, the
// append dialog's answers, the task dialog that stays open, and DetachUI exactly once.
#include "core/Exception.h"
#include "core/UIService.h"
#include "core/tests/TestApp.h"
#include "core/uBaseClass.h"
#include "core/velm.Append.Fm.h"
#include "core/velm.Editor.h"
#include "core/velm.MsgBox.h"
#include "core/velm.Task.Fm.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace kv;

namespace {

// Runs TEditEngine against fake contexts and a scripted UI service. A test hands AnswerDialog a
// lambda and then calls DoEditObj, DoEditRec, DoAppend or DoTask; the lambda plays the user inside
// that call, finding widgets in the dialog and clicking them. The contexts keep counters and
// result switches, so a test can force a failure beforehand and afterwards check what was written,
// how often the frame was detached and what the user was shown. The answer has to be set before
// the engine call, because the call does not return until the dialog is finished.
struct TFakeObj : TLifeObject {
    QString Name = "旧名";
    int Status = 1;
};

// A frame of one name edit; DoOK refuses an empty name with a warning.
class TFakeContext : public TLifeObject, public virtual IObjAppendContext {
public:
    // The context owns the frame through Frame. A second call replaces it and deletes the earlier
    // line edit, so a pointer to the old one must not be kept.
    bool CreateUI() override {
        Frame = std::make_unique<QLineEdit>();
        return true;
    }
    bool AttachUI(QWidget* parent) override {
        ShowOnlyChild(parent, Frame.get());
        return true;
    }
    // The count goes up before the null check, so a detach without a frame is counted too.
    // Clearing the parent takes the frame out of the dialog; otherwise the dialog would delete a
    // widget that Frame also deletes.
    void DetachUI() override {
        ++Detached;
        if (Frame) Frame->setParent(nullptr);
    }
    QString Get_Caption() override { return "配件"; }
    bool DoOK() override {
        // Returning false is what keeps the dialog open after OK. The test with an empty name
        // relies on this.
        if (!Frame->text().isEmpty()) return true;
        TMsgBox{"必录项", "名称不能为空"}.Warning();
        return false;
    }
    // The throw comes before the frame is touched, which imitates a load that fails halfway
    // through opening. The cast is unchecked, so the object passed in must be a TFakeObj.
    HRESULT ReadObj(IInterface* object) override {
        if (ThrowOnRead) throw Exception("读取失败");
        Frame->setText(dynamic_cast<TFakeObj*>(object)->Name);
        return S_OK;
    }
    HRESULT WriteObj(IInterface* object) override {
        // The name is copied only when the configured result is S_OK, while Writes below counts
        // failing attempts as well. A test can therefore tell "not written" from "tried and
        // failed".
        if (WriteResult == S_OK) dynamic_cast<TFakeObj*>(object)->Name = Frame->text();
        ++Writes;
        return WriteResult;
    }
    // Bit i of the mask belongs to caption i, so 1 means that the first option starts checked and
    // the second does not.
    void Init_HoldValues(QStringList& captions, int32_t& mask) override {
        captions = {"自动编号", "保持单据日期"};
        mask = 1;
    }

    std::unique_ptr<QLineEdit> Frame;
    int Detached = 0;
    int Writes = 0;
    bool ThrowOnRead = false;
    HRESULT WriteResult = S_OK;
};

// Adds the status variant of checking and writing. An index is the position in Get_StatusCaptions:
// 0 is the draft item, 1 the post item.
class TFakeStatusContext : public TFakeContext, public virtual IObjEditStatusContext {
public:
    bool DoOKWithStatus(int index) override {
        Checked.append(index);
        // The status path shares the plain check, so an empty name is refused here with the same
        // warning.
        return DoOK();
    }
    HRESULT WriteObjWithStatus(IInterface* object, int index) override {
        WriteObj(object);
        // Index 0 gives status -1 and another index gives 0. Both differ from the initial 1, so a
        // status left at 1 shows that this method did not run.
        dynamic_cast<TFakeObj*>(object)->Status = index == 0 ? -1 : 0;
        WrittenStatus = index;
        return S_OK;
    }
    void Get_StatusCaptions(QStringList& captions) override { captions = {"存为草稿(&D)", "单据过帐(&P)"}; }
    QList<int> Checked;
    // Stays -1 until WriteObjWithStatus runs, since -1 is no valid index. The plain OK button is
    // expected to leave it so.
    int WrittenStatus = -1;
};

// Edits a plain text record.
class TFakeBuffContext : public TFakeContext, public virtual IBuffEditContext {
public:
    // The buffer is untyped: the caller must pass the address of a QString, as must WriteBuff's
    // caller.
    HRESULT ReadBuff(void* buffer) override {
        Frame->setText(*static_cast<QString*>(buffer));
        return S_OK;
    }
    HRESULT WriteBuff(void* buffer) override {
        *static_cast<QString*>(buffer) = Frame->text();
        return S_OK;
    }
};

class TFakeTask : public TFakeContext, public virtual ITaskContext {
public:
    HRESULT Execute() override {
        // Counted before the throw, so a run that ends in an exception is included in Runs.
        ++Runs;
        if (Throws) throw Exception("上传失败");
        return Result;
    }
    int Runs = 0;
    HRESULT Result = S_OK;
    bool Throws = false;
};

// Looks a widget up by object name anywhere below the dialog. A missing name throws with that name
// as the message, which makes a renamed widget easy to spot instead of ending in a null
// dereference.
template <class T> T& Find(QDialog& d, const char* name) {
    T* w = d.findChild<T*>(QString::fromLatin1(name));
    if (!w) throw std::runtime_error(name);
    return *w;
}

void Type(QDialog& d, const QString& text) {
    // Searches by type alone, so it relies on the context's frame being the line edit that is
    // found first.
    d.findChild<QLineEdit*>()->setText(text);
}

// GoogleTest builds a new fixture for each test, so obj starts with its initial name and status 1
// and the record in ui starts empty.
class TEditEngineTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
    TScriptedUIService ui;
    Ref<TFakeObj> obj = MakeRef<TFakeObj>();
};

} // namespace

TEST_F(TEditEngineTest, CancelLeavesTheObjectAndDetachesOnce) {
    struct Row {
        const char* name;
        std::function<void(QDialog&)> act;
    } rows[] = {
        {"cancel",
         [](QDialog& d) {
             Type(d, "新名");
             Find<QPushButton>(d, "BtCancel").click();
         }},
        {"window closed", [](QDialog& d) { Type(d, "新名"); }},
        {"refused then cancel",
         [](QDialog& d) {
             Type(d, "");
             Find<QPushButton>(d, "BtOK").click();
             EXPECT_TRUE(d.isVisible());
             Find<QPushButton>(d, "BtCancel").click();
         }},
    };
    // The rows share one object but get a context each. Unchanged obj->Name is thus checked after
    // three attempts, while Detached must be exactly 1 per attempt. The "window closed" row
    // returns from its lambda without pressing a button, which counts as a cancel.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto context = MakeRef<TFakeContext>();
        ui.AnswerDialog(row.act);
        EXPECT_FALSE(TEditEngine::DoEditObj(obj.get(), context));
        EXPECT_EQ(obj->Name, "旧名");
        EXPECT_EQ(context->Detached, 1);
        EXPECT_EQ(context->Writes, 0);
        // A frame without a parent shows that it left the dialog and belongs to the context alone
        // again.
        EXPECT_EQ(context->Frame->parentWidget(), nullptr);
    }
    // One warning for three dialogs: it comes from the row that pressed OK with an empty name.
    EXPECT_EQ(ui.ShownOf(TUIKind::Warning).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Dialog)[0].Caption, "配件");
}

TEST_F(TEditEngineTest, StatusMenuWritesWithTheChosenStatus) {
    struct Row {
        const char* name;
        QString menuItem; // empty: the OK button
        // The index expected in WriteObjWithStatus; -1 stands for the plain WriteObj path taken by
        // the OK button.
        int writtenStatus;
        int status;
    } rows[] = {
        {"ok", QString(), -1, 1},
        {"draft", "存为草稿(&D)", 0, -1},
        {"post", "单据过帐(&P)", 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Reset for each row, because the draft row leaves -1 behind and the post row 0.
        obj->Status = 1;
        auto context = MakeRef<TFakeStatusContext>();
        ui.AnswerDialog([&](QDialog& d) {
            EXPECT_TRUE(Find<QToolButton>(d, "SbSave").isVisibleTo(&d));
            Type(d, "新名");
            if (row.menuItem.isEmpty()) {
                Find<QPushButton>(d, "BtOK").click();
                return;
            }
            // The choice is scripted before the click, since the click is what opens the menu.
            ui.ChooseMenuItem(row.menuItem);
            Find<QToolButton>(d, "SbSave").click();
        });
        EXPECT_TRUE(TEditEngine::DoEditObj(obj.get(), context));
        EXPECT_EQ(obj->Name, "新名");
        EXPECT_EQ(context->WrittenStatus, row.writtenStatus);
        EXPECT_EQ(obj->Status, row.status);
        EXPECT_EQ(context->Detached, 1);
    }
}

TEST_F(TEditEngineTest, PlainContextHasNoStatusButton) {
    auto context = MakeRef<TFakeContext>();
    ui.AnswerDialog([](QDialog& d) {
        EXPECT_FALSE(Find<QToolButton>(d, "SbSave").isVisibleTo(&d));
        EXPECT_EQ(d.windowTitle(), "配件");
        EXPECT_EQ(d.size(), QSize(660, 452));
        Find<QPushButton>(d, "BtOK").click();
    });
    EXPECT_TRUE(TEditEngine::DoEditObj(obj.get(), context));
    EXPECT_EQ(context->Writes, 1);
}

// Covers the record path, where the engine passes &record on to ReadBuff and WriteBuff. One
// context serves both calls, which is why two detaches are expected at the end.
TEST_F(TEditEngineTest, RecordIsWrittenOnlyOnOK) {
    QString record = "旧";
    auto context = MakeRef<TFakeBuffContext>();
    ui.AnswerDialog([](QDialog& d) {
        Type(d, "新");
        Find<QPushButton>(d, "BtCancel").click();
    });
    EXPECT_FALSE(TEditEngine::DoEditRec(&record, context));
    EXPECT_EQ(record, "旧");
    ui.AnswerDialog([](QDialog& d) {
        // The old text is back although the cancelled dialog had typed over it: the frame is
        // filled from the record again on the second call.
        EXPECT_EQ(d.findChild<QLineEdit*>()->text(), "旧");
        Type(d, "新");
        Find<QPushButton>(d, "BtOK").click();
    });
    EXPECT_TRUE(TEditEngine::DoEditRec(&record, context));
    EXPECT_EQ(record, "新");
    EXPECT_EQ(context->Detached, 2);
}

TEST_F(TEditEngineTest, EnterInAnEditMovesOnInsteadOfClosing) {
    auto context = MakeRef<TFakeContext>();
    ui.AnswerDialog([](QDialog& d) {
        QLineEdit* edit = d.findChild<QLineEdit*>();
        edit->setFocus();
        // The key event goes straight to the edit, without a real keyboard or an active window.
        // Moving the focus is the expected effect; triggering a default button would close the
        // dialog.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
        EXPECT_TRUE(d.isVisible());
        EXPECT_NE(d.focusWidget(), edit);
    });
    // The lambda ends without confirming, so the result is false.
    EXPECT_FALSE(TEditEngine::DoEditObj(obj.get(), context));
}

TEST_F(TEditEngineTest, FailuresStillDetachOnce) {
    auto reading = MakeRef<TFakeContext>();
    reading->ThrowOnRead = true;
    // No answer is scripted here, because the exception leaves the engine before a dialog is
    // shown. The frame must be detached all the same.
    EXPECT_THROW(TEditEngine::DoEditObj(obj.get(), reading), Exception);
    EXPECT_EQ(reading->Detached, 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Dialog).size(), 0);

    // A write-back that fails is not reported as a confirmed edit.
    auto writing = MakeRef<TFakeContext>();
    writing->WriteResult = E_FAIL;
    ui.AnswerDialog([](QDialog& d) { Find<QPushButton>(d, "BtOK").click(); });
    // The failing HRESULT from WriteObj surfaces as an Exception, so a caller cannot mistake it
    // for true.
    EXPECT_THROW(TEditEngine::DoEditObj(obj.get(), writing), Exception);
    EXPECT_EQ(writing->Detached, 1);
    EXPECT_EQ(obj->Name, "旧名");
}

TEST_F(TEditEngineTest, AppendAnswersContinueAndHoldMask) {
    auto context = MakeRef<TFakeContext>();
    // The incoming 0 is not what the options start from. Init_HoldValues sets 1, choosing the
    // second caption adds 2, and 3 comes back.
    int32_t mask = 0;
    bool more = true;
    ui.AnswerDialog([&](QDialog& d) {
        auto& option = Find<QToolButton>(d, "BOption");
        EXPECT_FALSE(option.isVisibleTo(&d));
        Find<QCheckBox>(d, "cbContinue").setChecked(true);
        // The option button appears only once the continue box is checked, so the box has to be
        // set before the menu can be used.
        EXPECT_TRUE(option.isVisibleTo(&d));
        ui.ChooseMenuItem("保持单据日期");
        option.click();
        Type(d, "新配件");
        Find<QPushButton>(d, "BtOK").click();
    });
    EXPECT_TRUE(TEditEngine::DoAppend(obj.get(), context, mask, more));
    EXPECT_TRUE(more);
    EXPECT_EQ(mask, 3);
    EXPECT_EQ(obj->Name, "新配件");
    EXPECT_EQ(context->Detached, 1);

    // A value the dialog would not produce from two options (at most 3). Cancel must leave it
    // alone, yet still clear more so that an append loop stops.
    mask = 5;
    ui.AnswerDialog([](QDialog& d) { Find<QPushButton>(d, "BtCancel").click(); });
    EXPECT_FALSE(TEditEngine::DoAppend(obj.get(), context, mask, more));
    EXPECT_FALSE(more);
    EXPECT_EQ(mask, 5);

    ui.AnswerDialog([](QDialog& d) { Find<QPushButton>(d, "BtOK").click(); });
    EXPECT_TRUE(TEditEngine::DoAppend(obj.get(), context, mask, more));
    EXPECT_FALSE(more);
    // The 5 is replaced by the starting mask of Init_HoldValues, since no option was changed; more
    // stays false because the continue box was not checked.
    EXPECT_EQ(mask, 1);
}

TEST_F(TEditEngineTest, FailedTaskKeepsItsDialogOpen) {
    auto task = MakeRef<TFakeTask>();
    // Unlike in the edit tests, the frame is made by the test itself before the engine is called.
    task->CreateUI();
    task->Result = E_FAIL;
    // One dialog goes through three attempts. The captured task is changed between clicks: first
    // E_FAIL, then an exception, then S_OK, and only the last closes the dialog.
    ui.AnswerDialog([&](QDialog& d) {
        Type(d, "图片");
        Find<QPushButton>(d, "BtOK").click();
        EXPECT_TRUE(d.isVisible());
        task->Throws = true;
        Find<QPushButton>(d, "BtOK").click();
        EXPECT_TRUE(d.isVisible());
        task->Throws = false;
        task->Result = S_OK;
        Find<QPushButton>(d, "BtOK").click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(TEditEngine::DoTask(task));
    EXPECT_EQ(task->Runs, 3);
    EXPECT_EQ(task->Detached, 1);
    // Two attempts failed but one error was shown: the exception is reported by the engine, a
    // plain E_FAIL is not.
    ASSERT_EQ(ui.ShownOf(TUIKind::Error).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Error)[0].Text, "上传失败");

    ui.AnswerDialog([&](QDialog& d) {
        Type(d, "");
        Find<QPushButton>(d, "BtOK").click(); // refused by DoOK: the task does not run
        Find<QPushButton>(d, "BtCancel").click();
    });
    EXPECT_FALSE(TEditEngine::DoTask(task));
    // Still 3 from the first dialog, which proves that DoOK is asked before Execute.
    EXPECT_EQ(task->Runs, 3);
}
