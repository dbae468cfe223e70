// The hosted-book download wizard worked as a user works it, in the wizard window: who gets
// past the welcome page, the checks of the place page in their order (each a balloon, the page
// kept), the name shown before the download being the name written, Back and Finish, and the
// working-file names.
#include "accountbook/velm.WizContext.DownLocal.h"
#include "accountbook/velm.WizUI.DownLocal.h"
#include "core/UIService.h"
#include "core/Velm.Wizard.Fm.h"
#include "core/Velm.Wizard.h"
#include "core/tests/TestApp.h"
#include "core/tests/TestShots.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Anchored at both ends, so a name with anything typed before or after the proposal does not
// match. 进销存帐套2024-03-05(123456).wdb matches; the digits are checked for their number, not for
// being a real date.
const QRegularExpression ProposalPattern(
    QStringLiteral("^进销存帐套\\d{4}-\\d{2}-\\d{2}\\(\\d{6}\\)\\.wdb$"));

// App is declared first, so it is built before the other members and destroyed after them.
struct TDownLocalTest : ::testing::Test {
    TTestApp App;
    QTemporaryDir Dir;
    Ref<TDLWizContext> Context = MakeRef<TDLWizContext>();
    TScriptedUIService Ui;

    // Runs the wizard; act works the open window. Answers whether it finished.
    bool Run(const QString& user, std::function<void(TFmWizard&)> act) {
        // Both inputs are set before the wizard starts, because the pages take the user and the
        // proposed folder from the context while it runs.
        Context->UserName = user;
        Context->InitPath = Dir.path();
        // The answer is scripted before DoWizard opens the window. The cast is to a reference, so
        // a dialog of another type throws instead of handing act a null window.
        Ui.AnswerDialog([act](QDialog& dialog) { act(dynamic_cast<TFmWizard&>(dialog)); });
        return TWizEngine::DoWizard(Context.get());
    }
    // The same button finishes the wizard on its last page, so the tests call this for Finish too.
    static void Next(TFmWizard& w) { QTest::mouseClick(w.BtNext, Qt::LeftButton); }
    QList<TScriptedUIService::TShown> Balloons() const { return Ui.ShownOf(TUIKind::Balloon); }
};

} // namespace

TEST_F(TDownLocalTest, OnlyTheAdministratorGoesPastTheWelcomePage) {
    // The name is compared whole and without regard to case: "administrator" passes,
    // "Administrator2" does not. Step 1 is the place page and step 3 the refusal; step 2, the page
    // ready for download, is skipped for a refused user.
    struct Row {
        const char* name;
        QString user;
        int step;
        QString title;
    } const rows[] = {
        {"as stored", QStringLiteral("Administrator"), 1, QStringLiteral("保存为本地帐套位置")},
        {"lower case", QStringLiteral("administrator"), 1, QStringLiteral("保存为本地帐套位置")},
        {"another user", QStringLiteral("张三"), 3, QStringLiteral("无权限操作")},
        {"a longer name", QStringLiteral("Administrator2"), 3, QStringLiteral("无权限操作")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new context per row, so that the step reached and the texts entered in one run do not
        // carry over into the next.
        Context = MakeRef<TDLWizContext>();
        // Both start as true, so the false expected later has to come from the window and not from
        // a default.
        bool nextEnabled = true, finishable = true;
        QString title, dir;
        // The function returns without working the wizard to its end, so the run counts as not
        // finished even for the administrator.
        EXPECT_FALSE(Run(row.user, [&](TFmWizard& w) {
            Next(w);
            // The widgets are read into local variables while the window is open; the expectations
            // run after it has closed.
            title = w.LPageTitle->text();
            nextEnabled = w.BtNext->isEnabled();
            finishable = Context->IsFinished();
            dir = Context->Frame()->EDir->text();
        }));
        EXPECT_EQ(Context->PageStepIndex(), row.step);
        EXPECT_EQ(title, row.title);
        EXPECT_EQ(dir, Dir.path()); // the proposed folder is filled in on leaving the welcome page
        // The place page waits for a valid Next; the refusal offers neither Next nor Finish.
        EXPECT_EQ(nextEnabled, row.step == 1);
        EXPECT_FALSE(finishable);
    }
}

TEST_F(TDownLocalTest, PlacePageChecksInOrderAndKeepsThePage) {
    // A real file with known content serves the two "already exists" rows, and its content is
    // compared again at the end of the test.
    QFile existing(Dir.filePath(QStringLiteral("旧帐套.wdb")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    const QString missing = Dir.filePath(QStringLiteral("无此目录"));
    // The order is folder, empty name, forbidden characters, existing file. The first row breaks
    // two rules, with a missing folder and no name, and must report the folder alone. The
    // extension is added before the test for an existing file: 旧帐套 becomes 旧帐套.wdb and is refused,
    // 备份 becomes 备份.wdb and passes, and 备份.mdb keeps its own.
    struct Row {
        const char* name;
        QString dir;
        QString file;
        QString caption; // empty: the check passes
        QString text;
        QString written; // the name shown and downloaded to, when it passes
    } const rows[] = {
        {"missing folder comes first", missing, QString(), QStringLiteral("无效的目录"), QStringLiteral("无效的目录"), QString()},
        {"empty folder", QString(), QStringLiteral("a.wdb"), QStringLiteral("无效的目录"), QStringLiteral("无效的目录"), QString()},
        {"empty name", Dir.path(), QString(), QStringLiteral("文件名称不能为空"),
         QStringLiteral("系统为您自动生成文件名称,可自行更改"), QString()},
        {"star", Dir.path(), QStringLiteral("a*b"), QStringLiteral("无效的文件名称"), QStringLiteral("文件名称含非法字符"), QString()},
        {"slash", Dir.path(), QStringLiteral("sub/a.wdb"), QStringLiteral("无效的文件名称"),
         QStringLiteral("文件名称含非法字符"), QString()},
        {"backslash", Dir.path(), QStringLiteral("a\\b"), QStringLiteral("无效的文件名称"),
         QStringLiteral("文件名称含非法字符"), QString()},
        {"colon", Dir.path(), QStringLiteral("a:b"), QStringLiteral("无效的文件名称"), QStringLiteral("文件名称含非法字符"), QString()},
        {"quote and bars", Dir.path(), QStringLiteral("a\"<|>?"), QStringLiteral("无效的文件名称"),
         QStringLiteral("文件名称含非法字符"), QString()},
        {"control character", Dir.path(), QStringLiteral("a\tb"), QStringLiteral("无效的文件名称"),
         QStringLiteral("文件名称含非法字符"), QString()},
        {"existing file", Dir.path(), QStringLiteral("旧帐套.wdb"), QStringLiteral("无效的文件名称"),
         QStringLiteral("文件已存在"), QString()},
        {"existing once .wdb is added", Dir.path(), QStringLiteral("旧帐套"), QStringLiteral("无效的文件名称"),
         QStringLiteral("文件已存在"), QString()},
        {"no extension gets .wdb", Dir.path(), QStringLiteral("备份"), QString(), QString(),
         Dir.filePath(QStringLiteral("备份.wdb"))},
        {"an extension stays", Dir.path(), QStringLiteral("备份.mdb"), QString(), QString(),
         Dir.filePath(QStringLiteral("备份.mdb"))},
        {"Chinese name with blank", Dir.path(), QStringLiteral("二 月.wdb"), QString(), QString(),
         Dir.filePath(QStringLiteral("二 月.wdb"))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Context = MakeRef<TDLWizContext>();
        // The service is shared by all rows, so balloons of earlier rows would spoil the count of
        // exactly one.
        Ui.Shown.clear();
        QString shown, title;
        QString nameAfter;
        const bool finished = Run(QStringLiteral("Administrator"), [&](TFmWizard& w) {
            Next(w);
            Context->Frame()->EDir->setText(row.dir);
            // insert() adds at the cursor of a field that is still empty at this point, since no
            // name is proposed until it is asked for or found missing. Unlike setText(), it
            // respects a validator or length limit on the field.
            Context->Frame()->EAccountBookFileName->insert(row.file); // as pasted
            Next(w);
            // Read after the second Next: the title tells whether the page was left or kept.
            title = w.LPageTitle->text();
            shown = Context->Frame()->ELocalFullPath->text();
            nameAfter = Context->Frame()->EAccountBookFileName->text();
            // Pressed just for rows that should pass. For the others the window is left as it
            // stands, so the run ends unfinished.
            if (row.caption.isEmpty()) Next(w); // Finish
        });
        if (row.caption.isEmpty()) {
            EXPECT_TRUE(finished);
            EXPECT_TRUE(Balloons().isEmpty());
            EXPECT_EQ(title, QStringLiteral("准备进行下载"));
            // The field shows the path with the platform's separators, so it is converted back
            // before comparing; the context's own name uses forward slashes already.
            EXPECT_EQ(QDir::fromNativeSeparators(shown), row.written);
            EXPECT_EQ(Context->Get_LocalFileName(), row.written);
        } else {
            EXPECT_FALSE(finished);
            // An assertion rather than an expectation, because the next lines index the first
            // balloon.
            ASSERT_EQ(Balloons().size(), 1);
            EXPECT_EQ(Balloons()[0].Caption, row.caption);
            EXPECT_EQ(Balloons()[0].Text, row.text);
            EXPECT_EQ(title, QStringLiteral("保存为本地帐套位置"));
            EXPECT_EQ(Context->PageStepIndex(), 1);
            // Leaving the name empty in a valid folder fills in a proposal along with the balloon.
            // With a bad folder the check ends earlier, so the field keeps what was entered, even
            // if that is nothing.
            if (row.file.isEmpty() && !row.dir.isEmpty() && row.dir != missing)
                EXPECT_TRUE(ProposalPattern.match(nameAfter).hasMatch()) << nameAfter.toStdString();
            else
                EXPECT_EQ(nameAfter, row.file);
        }
    }
    QFile old(Dir.filePath(QStringLiteral("旧帐套.wdb")));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
}

TEST_F(TDownLocalTest, ProposalThenBackAndFinishWithTheOptions) {
    QString proposal, firstShown;
    const bool finished = Run(QStringLiteral("Administrator"), [&](TFmWizard& w) {
        Next(w);
        // This button puts a proposed name into the empty field without leaving the page.
        QTest::mouseClick(Context->Frame()->SpeedButton1, Qt::LeftButton);
        proposal = Context->Frame()->EAccountBookFileName->text();
        w.grab().save(ShotPath(QStringLiteral("zezer-download-wizard-place.png")));
        Next(w);
        firstShown = Context->Frame()->ELocalFullPath->text();
        QTest::mouseClick(w.BtBack, Qt::LeftButton); // back to the place page, not the welcome
        EXPECT_EQ(Context->PageStepIndex(), 1);
        // No extension on purpose: the second pass must add .wdb again and replace the path stored
        // by the first.
        Context->Frame()->EAccountBookFileName->setText(QStringLiteral("第二次"));
        Next(w);
        EXPECT_EQ(Context->PageStepIndex(), 2);
        EXPECT_TRUE(Context->Get_bLocInExploer());
        EXPECT_FALSE(Context->Get_bOpenAfterDown());
        // Both options are turned to the opposite of their defaults, so the values checked after
        // the run must come from the boxes.
        Context->Frame()->ELoc->setChecked(false);
        Context->Frame()->ESaveAndOpen->setChecked(true);
        w.grab().save(ShotPath(QStringLiteral("zezer-download-wizard-window.png")));
        Next(w);
    });
    EXPECT_TRUE(finished);
    EXPECT_TRUE(ProposalPattern.match(proposal).hasMatch()) << proposal.toStdString();
    // The path shown the first time belongs to the proposal, while the final name below follows
    // the later entry.
    EXPECT_EQ(QDir::fromNativeSeparators(firstShown), Dir.filePath(proposal));
    EXPECT_EQ(Context->Get_LocalFileName(), Dir.filePath(QStringLiteral("第二次.wdb")));
    EXPECT_FALSE(Context->Get_bLocInExploer());
    EXPECT_TRUE(Context->Get_bOpenAfterDown());
}

TEST(TDownloadWorkFileName, ExtensionReplacedOrAppended) {
    // Just the part after the last dot of the file name is replaced: a.b.mdb gives a.b.~dwn. A dot
    // in the folder does not count; taking the last dot of the whole path would turn /d.e/x into
    // /d.~dwn, a file in another folder.
    struct Row {
        const char* name;
        QString local, work;
    } const rows[] = {
        {"wdb", QStringLiteral("/d/x.wdb"), QStringLiteral("/d/x.~dwn")},
        {"none", QStringLiteral("/d/x"), QStringLiteral("/d/x.~dwn")},
        {"two dots", QStringLiteral("/d/a.b.mdb"), QStringLiteral("/d/a.b.~dwn")},
        {"dotted folder", QStringLiteral("/d.e/x"), QStringLiteral("/d.e/x.~dwn")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DownloadWorkFileName(row.local), row.work);
    }
}
