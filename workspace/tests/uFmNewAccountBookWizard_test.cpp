// The rebuild wizard worked as a user works it: its pages forward and back, the base-data boxes
// and the keep bits they give, the file name and summary of each choice, the checks of the
// location page (balloons at the directory list, the page kept) and the cancel question.
#include "core/UIService.h"
#include "core/tests/TestApp.h"
#include "core/tests/TestShots.h"
#include "workspace/uFmNewAccountBookWizard.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QFileSystemModel>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Runs the real dialog in each test with mouse clicks and key presses, on a temporary folder of
// its own, while Ui gives the answers to questions and keeps the balloons shown. SetUp proposes
// the folder before the dialog shows, and the helpers press the wizard's own buttons, so a test
// passes through the same actions as a user. Members are built from the top down and destroyed
// from the bottom up, so App, Dir and Ui outlive Wizard.
struct TRebuildWizardTest : ::testing::Test {
    TTestApp App;
    QTemporaryDir Dir;
    TScriptedUIService Ui;
    TFmNewAccountBookWizard Wizard;

    void SetUp() override {
        Wizard.SetDirectory(Dir.path());
        Wizard.show();
    }
    void Next() { QTest::mouseClick(Wizard.BtNext, Qt::LeftButton); }
    void Back() { QTest::mouseClick(Wizard.BtBack, Qt::LeftButton); }
    // The click lands 6 pixels from the left edge, on the tick mark: a box stretched by its layout
    // can be wider than its caption, and a click in its middle may then miss.
    void Tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
    // Pages 0 to 3 with the name typed.
    void ToLocation(const QString& name) {
        // Must start on page 0 with RbCreateBy chosen, the one kind that passes through page 2.
        // The name can go in while page 3 is still hidden, as the pages all exist from the start.
        // The ASSERT leaves just this helper when it fails, and the calling test runs on.
        Next();
        Next();
        Wizard.EAccountBookFileName->clear();
        Wizard.EAccountBookFileName->insert(name);
        Next();
        ASSERT_EQ(Wizard.PageIndex(), 3);
    }
};

} // namespace

TEST_F(TRebuildWizardTest, PagesForwardAndBackWithOnlyTheCopyOfTheOpenBookToChoose) {
    EXPECT_EQ(Wizard.windowTitle(), QStringLiteral("帐套重建实用工具向导"));
    EXPECT_FALSE(Wizard.RbBlank->isEnabled());
    EXPECT_FALSE(Wizard.RbCreateByInit->isEnabled());
    EXPECT_TRUE(Wizard.RbCreateBy->isChecked());
    struct Row {
        const char* name;
        bool forward;
        int page;
        QString next;
        bool back;
    } const rows[] = {
        {"welcome", true, 0, QStringLiteral("下一步(&N)"), false},
        {"kind", true, 1, QStringLiteral("下一步(&N)"), true},
        {"base data", true, 2, QStringLiteral("下一步(&N)"), true},
        {"location", true, 3, QStringLiteral("下一步(&N)..."), true},
        {"summary", true, 4, QStringLiteral("完成"), true},
        {"back to location", false, 3, QStringLiteral("下一步(&N)..."), true},
        {"back to base data", false, 2, QStringLiteral("下一步(&N)"), true},
        {"back to kind", false, 1, QStringLiteral("下一步(&N)"), true},
        {"back to welcome", false, 0, QStringLiteral("下一步(&N)"), false},
    };
    // Filled in before the walk, since the location page lets nobody past it with an empty name.
    Wizard.EAccountBookFileName->insert(QStringLiteral("新帐套"));
    bool first = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The first row describes the dialog as it opened, so no button is pressed for it.
        if (!first) row.forward ? Next() : Back();
        first = false;
        EXPECT_EQ(Wizard.PageIndex(), row.page);
        EXPECT_EQ(Wizard.BtNext->text(), row.next);
        EXPECT_EQ(Wizard.BtBack->isEnabled(), row.back);
        if (row.page == 4 && row.forward)
            Wizard.grab().save(ShotPath(QStringLiteral("zezer-rebuild-wizard-end.png")));
        // Page 2 comes up twice in the table; the picture is taken on the way forward.
        if (row.page == 2 && row.forward)
            Wizard.grab().save(ShotPath(QStringLiteral("zezer-rebuild-wizard-keep.png")));
    }
    EXPECT_TRUE(Wizard.isVisible());
    Wizard.grab().save(ShotPath(QStringLiteral("zezer-rebuild-wizard-first.png")));
    // Finish closes with OK.
    ToLocation(QStringLiteral("新帐套"));
    // The directory list reads its folders on a thread of its own, and sorts them as they come:
    // wait until the chosen row sits inside the list, below its top.
    const auto shown = [this] {
        // An index that is not there yet gives an empty rectangle with top 0, which fails the test
        // against 20 and keeps the wait going.
        const QRect row = Wizard.ShellTreeView1->visualRect(Wizard.ShellTreeView1->currentIndex());
        return row.top() >= 20 && Wizard.ShellTreeView1->viewport()->rect().intersects(row);
    };
    (void)QTest::qWaitFor(shown, 60000);
    // The proposed folder is chosen and scrolled to once the list has read it.
    const QModelIndex chosen = Wizard.ShellTreeView1->currentIndex();
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link and then be spelled in two ways.
    EXPECT_EQ(QDir(Dir.path()).canonicalPath(),
              QDir(chosen.data(QFileSystemModel::FilePathRole).toString()).canonicalPath());
    EXPECT_TRUE(Wizard.ShellTreeView1->viewport()->rect().intersects(Wizard.ShellTreeView1->visualRect(chosen)));
    Wizard.grab().save(ShotPath(QStringLiteral("zezer-rebuild-wizard-location.png")));
    Next();
    Next();
    // The first press went from the location to the summary page, the second ran AcFinish there.
    EXPECT_EQ(Wizard.result(), int(QDialog::Accepted));
    EXPECT_FALSE(Wizard.isVisible());
}

TEST_F(TRebuildWizardTest, BaseDataBoxAndKeepBits) {
    Next();
    Next();
    QCheckBox* const catalogs[] = {Wizard.Eo21, Wizard.EO22, Wizard.EO23, Wizard.EO25, Wizard.EO26};
    EXPECT_EQ(Wizard.KeepOptions(), 0);
    // A real click is needed: EO2Click hangs on the clicked signal, which setChecked does not
    // send.
    Tick(Wizard.EO2);
    for (QCheckBox* box : catalogs) EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
    EXPECT_FALSE(Wizard.EO1->isChecked());
    // Five boxes give the five bits of 0x6E; EO1 adds the lowest one, for 0x6F.
    EXPECT_EQ(Wizard.KeepOptions(), 0x6E);
    Tick(Wizard.EO1);
    EXPECT_EQ(Wizard.KeepOptions(), 0x6F);
    Tick(Wizard.EO2);
    for (QCheckBox* box : catalogs) EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
    EXPECT_TRUE(Wizard.EO1->isChecked()); // "保留帐户信息" is its own
    // EO1 was still ticked, so this click clears it. Eo21 and EO26 are then ticked one by one, and
    // their two bits make 0x42 with EO2 itself unticked.
    Tick(Wizard.EO1);
    Tick(Wizard.Eo21);
    Tick(Wizard.EO26);
    EXPECT_EQ(Wizard.KeepOptions(), 0x42);
}

// The rows set the boxes and the name directly and never turn a page, since the answers are worked
// out from the widgets whatever page is shown. EO26 stands before EO22 in one row to prove that
// the summary keeps the order of the form.
TEST_F(TRebuildWizardTest, FileNamesAndSummaries) {
    const QString dir = Dir.path();
    struct Row {
        const char* name;
        QString typed;
        QList<QCheckBox*> ticked;
        QRadioButton* kind; // null: the copy of the open book
        QString file;
        QString summary;
    } const rows[] = {
        {"no extension", QStringLiteral("新帐套"), {}, nullptr, dir + QStringLiteral("/新帐套.wdb"),
         QStringLiteral("依据当前帐套信息建立帐套\r\n\r\n\r\n存放位置: %1/新帐套.wdb ").arg(dir)},
        {"extension kept", QStringLiteral("旧格式.mdb"), {Wizard.EO1, Wizard.Eo21}, nullptr, dir + QStringLiteral("/旧格式.mdb"),
         QStringLiteral("依据当前帐套信息建立帐套\r\n保留帐户信息\r\n保留配件目录\r\n\r\n存放位置: %1/旧格式.mdb ").arg(dir)},
        {"only the name part", QStringLiteral("别处/二月"), {Wizard.EO26, Wizard.EO22}, nullptr, dir + QStringLiteral("/二月.wdb"),
         QStringLiteral("依据当前帐套信息建立帐套\r\n\r\n保留客户目录\r\n保留资金科目\r\n\r\n存放位置: %1/二月.wdb ").arg(dir)},
        {"blank kind", QStringLiteral("空"), {}, Wizard.RbBlank, dir + QStringLiteral("/空.wdb"),
         QStringLiteral("新建空白帐套\r\n\r\n存放位置: %1/空.wdb ").arg(dir)},
        {"balance kind", QStringLiteral("结存"), {}, Wizard.RbCreateByInit, dir + QStringLiteral("/结存.wdb"),
         QStringLiteral("依据当前帐套(结存)信息建立帐套\r\n\r\n存放位置: %1/结存.wdb ").arg(dir)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Wizard.RbCreateBy->setChecked(true);
        // Each box is set both ways, so that ticks from the row before do not carry over.
        for (QCheckBox* box : {Wizard.EO1, Wizard.Eo21, Wizard.EO22, Wizard.EO23, Wizard.EO25, Wizard.EO26})
            box->setChecked(row.ticked.contains(box));
        // setChecked works on the disabled buttons too, which lets the two kinds a user cannot
        // pick be tested.
        if (row.kind) row.kind->setChecked(true);
        Wizard.EAccountBookFileName->setText(row.typed);
        // A null kind expects 1, RbBlank 0 and the button left over 2.
        EXPECT_EQ(Wizard.CreateKind(), row.kind == Wizard.RbBlank ? 0 : row.kind ? 2 : 1);
        EXPECT_EQ(Wizard.AccountFileName(), row.file);
        EXPECT_EQ(Wizard.SummaryText(), row.summary);
    }
    // The summary page shows the text of the choices made.
    Wizard.RbCreateBy->setChecked(true);
    // The last row left RbCreateByInit chosen, which skips page 2 and would bring ToLocation to
    // page 4; hence the copy is chosen again first.
    ToLocation(QStringLiteral("新帐套"));
    Next();
    // Carriage returns are taken out, so the comparison does not depend on how the text box keeps
    // line ends. With nothing ticked, three line breaks stand before the location.
    EXPECT_EQ(Wizard.EWizInfo->toPlainText().remove(u'\r'),
              QStringLiteral("依据当前帐套信息建立帐套\n\n\n存放位置: %1/新帐套.wdb ").arg(dir));
}

TEST_F(TRebuildWizardTest, LocationChecksStayOnThePage) {
    QFile existing(Dir.filePath(QStringLiteral("旧.wdb")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    struct Row {
        const char* name;
        QString dir, typed, caption, text;
    } const rows[] = {
        {"missing folder", Dir.filePath(QStringLiteral("无")), QStringLiteral("新"), QStringLiteral("无效的目录"),
         QStringLiteral("无效的目录")},
        {"no name", Dir.path(), QString(), QStringLiteral("无效的文件名称"), QStringLiteral("请输入文件名称")},
        {"existing file", Dir.path(), QStringLiteral("旧"), QStringLiteral("无效的文件名称"), QStringLiteral("文件已存在")},
    };
    // A good folder and any name will do here, because the location is checked on leaving page 3,
    // not on reaching it.
    ToLocation(QStringLiteral("x"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Emptied for each row, so that the count of one below belongs to this press alone.
        Ui.Shown.clear();
        Wizard.SetDirectory(row.dir);
        // The name 旧 has no extension and clashes with 旧.wdb only once the wizard has completed
        // it.
        Wizard.EAccountBookFileName->setText(row.typed);
        Next();
        EXPECT_EQ(Wizard.PageIndex(), 3);
        const auto balloons = Ui.ShownOf(TUIKind::Balloon);
        // An ASSERT, as the next lines read the first balloon and need it to be there.
        ASSERT_EQ(balloons.size(), 1);
        EXPECT_EQ(balloons[0].Caption, row.caption);
        EXPECT_EQ(balloons[0].Text, row.text);
    }
    QFile old(Dir.filePath(QStringLiteral("旧.wdb")));
    // The refused name must leave the file's content as it was.
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
}

TEST_F(TRebuildWizardTest, CancelAsksFirst) {
    Next();
    // The answer has to be in place before the click, which asks the question at once.
    Ui.AnswerQuestion(false);
    QTest::mouseClick(Wizard.BtCancel, Qt::LeftButton);
    EXPECT_TRUE(Wizard.isVisible());
    Ui.AnswerQuestion(true);
    // Escape reaches reject just as the button does, so it asks the same question; this time the
    // answer is yes.
    QTest::keyClick(&Wizard, Qt::Key_Escape);
    EXPECT_FALSE(Wizard.isVisible());
    EXPECT_EQ(Wizard.result(), int(QDialog::Rejected));
    const auto questions = Ui.ShownOf(TUIKind::OkCancel);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0].Caption, QStringLiteral("帐套重建"));
    EXPECT_EQ(questions[0].Text, QStringLiteral("确认取消本次帐套重建?"));
}
