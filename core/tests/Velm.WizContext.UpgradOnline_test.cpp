// The online upgrade against the loopback HTTP server: the two query forms and their replies,
// then the whole wizard as the user works it: a newer version whose installer has the SHA-256
// the reply names (started on Finish, and only then), the same version, a wrong or missing
// digest, a failed query, a reply for another program, a stalled download cancelled, a second
// check that must not reuse the first one's reply, and a plain-HTTP service elsewhere refused.
#include "core/Prog.Func.h"
#include "core/UIService.h"
#include "core/Velm.Prog.h"
#include "core/Velm.Types.h"
#include "core/Velm.WebConn.h"
#include "core/Velm.WizContext.UpgradOnline.h"
#include "core/Velm.upgradeAPI.ov.h"
#include "core/tests/LoopbackHttpServer.h"
#include "core/tests/TestApp.h"
#include "core/tests/TestServiceHost.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// ProgIID is both the id the test program reports and the default that Reply names, so a reply is
// for this program unless a row passes another id. BookIID is the account book in the query test
// and the other program's id in the wizard test.
constexpr TGUID ProgIID = TGUID::FromLiteral("{15FBCC03-1D47-490D-A02B-707810F1EA2B}");
constexpr TGUID BookIID = TGUID::FromLiteral("{6B1F3F52-0C55-4C8B-9E0D-2F7A3C1D9E11}");
// The server sends these bytes and Sha256Of hashes them, so a reply made with Sha256Of(Installer)
// matches by construction, and one made with Sha256Of("other") cannot.
const QByteArray Installer = "#!/bin/sh\necho upgraded\n";

class TUpgradeProgram : public TVelmoraProgam {
protected:
    void InitProgConst(TProgConst& ProgDetail) override {
        ProgDetail.Program_IID = ProgIID;
        ProgDetail.Program_Name = QStringLiteral("zezer(ar)");
        // This is the version the replies are measured against: 15.1 counts as newer, 14.35 as the
        // same.
        ProgDetail.Program_TxtVersion = QStringLiteral("14.35");
        ProgDetail.Program_DefaultRegPath = QStringLiteral("SOFTWARE\\Velmora\\Kv\\13");
    }
};

QByteArray Reply(const QString& version, const QString& sha256, const QString& url,
                 const TGUID& program = ProgIID) {
    // The four values go in with a single arg call, which replaces all markers in one pass, so a
    // percent sign inside the address is not taken for a marker. %2 appears twice, giving
    // VersionNum "15.1" and VersionTxt "V15.1".
    return QStringLiteral("<?xml version=\"1.0\"?><Root><Version ProgramIID=\"%1\" Mustupgrade=\"0\" "
                          "VersionNum=\"%2\" VersionTxt=\"V%2\" AcBookVersionIID=\"\" Sha256=\"%3\"/>"
                          "<Description>修正了报表\n加快了列表</Description><DownloadUrl>%4</DownloadUrl>"
                          "<DescHtmlUrl/></Root>")
        .arg(program.ToString(), version, sha256, url)
        .toUtf8();
}

QString Sha256Of(const QByteArray& data) {
    // toHex gives lower-case digits; the first wizard row upper-cases them, so the comparison of
    // digests must ignore case.
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Runs events while it waits, so the dialog and its transfers go on working. The condition is
// asked once more after the time-out and that answer is returned; callers that drop it notice a
// time-out only through their later expectations.
bool WaitUntil(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return done();
}

// Gives null when no child has that object name and type. Most callers use the result unchecked,
// so renaming a control in the wizard means changing the names here too.
template <class T> T* Child(QDialog& dialog, const char* name) {
    return dialog.findChild<T*>(QString::fromLatin1(name));
}

// A disabled button ignores the click without an error, so a test has to wait until the button is
// enabled before it calls this.
void Click(QDialog& dialog, const char* name) {
    QTest::mouseClick(Child<QPushButton>(dialog, name), Qt::LeftButton);
}

class UpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Prog = MakeRef<TUpgradeProgram>();
        SetProgram(Prog);
        ASSERT_TRUE(Server.IsListening());
        Prog->Get_Option()->Set_UpdateServer(Server.Host());
        // Takes the place of really starting a program: the path is noted and the content is read
        // at once, because the wizard test deletes the file afterwards. Returning true reports a
        // successful start.
        ProgramSlots().StartProgram = [this](const QString& file) {
            Started << file;
            StartedContent = QFileInfo::exists(file) ? ReadAll(file) : QByteArray();
            return true;
        };
    }
    void TearDown() override {
        // The StartProgram slot captured this fixture, so it must be emptied before the fixture is
        // destroyed.
        ProgramSlots() = {};
        SetProgram({});
    }
    static QByteArray ReadAll(const QString& file) {
        QFile f(file);
        // A file that cannot be opened reads as empty, which then fails the comparison with
        // Installer.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TTestApp FApp; // before the server, whose sockets need the application
    TTempFoldersScope FFolders;
    test::TLoopbackHttpServer Server;
    Ref<TUpgradeProgram> Prog;
    // Paths handed to StartProgram, in order; an empty list means that no installer was started.
    QStringList Started;
    QByteArray StartedContent;
};

} // namespace

// Calls QueryUpgradeInfo directly, without the wizard. Each row queues one answer, then checks the
// result code, what became of the description, and the one POST that was sent.
TEST_F(UpgradeTest, QueryFormsAndReplies) {
    struct Row {
        const char* name;
        TGUID book;
        int status;
        QByteArray body;
        HRESULT result;
        const char* path;
        QString description;
    };
    // The description shows how far a reply was taken over: "旧" means the record was left alone,
    // an empty text that it was replaced by an empty one. A line feed in the XML comes back as a
    // carriage return and line feed.
    const Row rows[] = {
        {"no book: the first form", GUID_NULL, 200, Reply("15.1", "", ""), S_OK, "/Cust_QueryupgradeInfo2.asp",
         QStringLiteral("修正了报表\r\n加快了列表")},
        {"a book: the second form", BookIID, 200, Reply("15.1", "", ""), S_OK, "/Cust_QueryupgradeInfo3.asp",
         QStringLiteral("修正了报表\r\n加快了列表")},
        {"error status, second form: its text", BookIID, 500, "服务器维护中", E_FAIL, "/Cust_QueryupgradeInfo3.asp",
         QStringLiteral("服务器维护中")},
        {"error status, first form: nothing copied", GUID_NULL, 503, "服务器维护中", E_FAIL,
         "/Cust_QueryupgradeInfo2.asp", QStringLiteral("旧")},
        {"a reply without ProgramIID: read into an empty record", GUID_NULL, 200, "<Root><Version VersionNum=\"2\"/></Root>",
         S_FALSE, "/Cust_QueryupgradeInfo2.asp", QString()},
        {"a reply that is no XML", GUID_NULL, 200, "维护中", S_FALSE, "/Cust_QueryupgradeInfo2.asp",
         QStringLiteral("旧")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Server.Requests.clear();
        Server.Answer(row.status, row.body);
        // The hash code is above 2147483647, so treating it as a signed 32-bit number would send
        // -294967295. The computer code holds Chinese characters and a space to exercise the
        // encoding of the form.
        TUpgradeAPI_OV request{ProgIID, QStringLiteral("14.35"), 4000000001u, QStringLiteral("店面 1"), row.book};
        TRetUpgradeInfo_OV reply;
        // An old text put in beforehand, so that a record left untouched can be told from one that
        // was emptied.
        reply.Description = QStringLiteral("旧");
        EXPECT_EQ(QueryUpgradeInfo(request, nullptr, reply), row.result);
        EXPECT_EQ(reply.Description, row.description);
        ASSERT_EQ(Server.Requests.size(), 1);
        EXPECT_EQ(Server.Requests[0].Method, "POST");
        EXPECT_EQ(Server.Requests[0].Path, row.path);
        QStringList fields; // decoded, in the order sent
        // Splits before decoding, so an encoded ampersand inside a value would not cut it in two.
        // fromPercentEncoding leaves a plus sign as it is, so the space in "店面 1" has to arrive as
        // %20.
        for (const QByteArray& pair : Server.Requests[0].Body.split('&'))
            fields << QString::fromUtf8(QByteArray::fromPercentEncoding(pair));
        QStringList expected{"ProgramIID={15FBCC03-1D47-490D-A02B-707810F1EA2B}", "ProgramVersion=14.35",
                             "ComputerHashCode=4000000001", "ComputerCode=店面 1"};
        if (row.book != GUID_NULL) expected << "AccountBookIID={6B1F3F52-0C55-4C8B-9E0D-2F7A3C1D9E11}";
        EXPECT_EQ(fields, expected);
    }
}

// Through the program's DoUpgrade, as from the menu: Next on the welcome page, the check runs
// by itself; then Finish when step 2 is reached, else Cancel.
TEST_F(UpgradeTest, WizardFromCheckToFinish) {
    struct Row {
        const char* name;
        QByteArray reply;   // empty: the query gets 500
        bool download;      // the installer is asked for
        int step;           // after the check
        const char* memo;   // the step's memo then
        const char* error;  // the error box's text, or empty
        bool started;       // Finish started the installer
        // What DoUpgrade returns: 0 when the wizard was finished, even with nothing to install,
        // and 1 when it was cancelled.
        int result;
    };
    const QString url = Server.Url(QStringLiteral("/setup/update.bin"));
    // Each row that must not start anything differs from the first in what stops it. The
    // same-version row has a good digest and address, and version 99 is far above 14.35, so only
    // the program id can hold that one back.
    const Row rows[] = {
        {"newer, digest matches", Reply("15.1", Sha256Of(Installer).toUpper(), url), true, 2,
         "修正了报表\n加快了列表", "", true, 0},
        {"same version", Reply("14.35", Sha256Of(Installer), url), false, 2, "该版本已是最新版本", "", false, 0},
        {"another program's newer version", Reply("99", Sha256Of(Installer), url, BookIID), false, 2,
         "该版本已是最新版本", "", false, 0},
        {"wrong digest", Reply("15.1", Sha256Of("other"), url), true, 1, "修正了报表\n加快了列表",
         "升级程序下载错误 错误码 80091007", false, 1},
        {"no digest: not even fetched", Reply("15.1", "", url), false, 1, "修正了报表\n加快了列表",
         "升级程序下载错误 错误码 80091007", false, 1},
        {"no reply", QByteArray(), false, 1, "连接升级服务器失败", "", false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Server.Requests.clear();
        Started.clear();
        if (row.reply.isEmpty())
            Server.Answer(500, "busy");
        else
            Server.Answer(200, row.reply);
        // Queued after the query's reply, because the answers are used up in the order of the
        // requests.
        if (row.download) Server.Answer(200, Installer);
        TScriptedUIService ui;
        // Only the rows that stop at step 1 press Cancel and are asked to confirm; Finish asks
        // nothing.
        if (row.step != 2) ui.AnswerQuestion(true); // the cancel question
        // backEnabled starts as the opposite of what is expected, so a dialog script that never
        // ran cannot pass.
        bool nextEnabled = true, backEnabled = false, runInfo = false;
        QString memo, caption, installer;
        // Only registers the script; it runs inside DoUpgrade below, while the dialog is open, and
        // hands its findings out through the captured locals.
        ui.AnswerDialog([&](QDialog& dialog) {
            EXPECT_EQ(Child<QLabel>(dialog, "LInfoWelCome")->text(),
                      QStringLiteral("帮助你检查最新的zezer(ar)，帮助你联机升级zezer(ar) "));
            Click(dialog, "BtNext");
            // The request count comes first, so that buttons still enabled before the query went
            // out cannot end the wait. The count alone is not enough either, since the installer
            // must still arrive and be checked; the buttons coming back on show that the work has
            // ended.
            WaitUntil([&] { return Server.Requests.size() >= (row.download ? 2 : 1); });
            WaitUntil([&] { return Child<QPushButton>(dialog, "BtCancel")->isEnabled() &&
                                   Child<QPushButton>(dialog, "BtBack")->isEnabled(); });
            QCoreApplication::processEvents();
            QPlainTextEdit* shown = Child<QPlainTextEdit>(dialog, row.step == 2 ? "MNewInfo" : "Memo1");
            // A failed ASSERT leaves only this lambda, not the test.
            ASSERT_TRUE(shown);
            memo = shown->toPlainText();
            // The buttons are read before the click below, which closes the dialog.
            nextEnabled = Child<QPushButton>(dialog, "BtNext")->isEnabled();
            backEnabled = Child<QPushButton>(dialog, "BtBack")->isEnabled();
            caption = Child<QPushButton>(dialog, "BtNext")->text();
            if (QLabel* info = Child<QLabel>(dialog, "LRunInfo")) runInfo = info->isVisible();
            if (row.step == 2) {
                EXPECT_TRUE(Started.isEmpty()); // nothing runs before Finish
                Click(dialog, "BtNext");
            } else {
                Click(dialog, "BtCancel");
            }
        });
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces. GUID_NULL means no account book, so the query uses the first form.
        EXPECT_EQ((TProgFunc{Prog.get(), GUID_NULL}.DoUpgrade()), row.result);
        EXPECT_EQ(memo, QString::fromUtf8(row.memo));
        EXPECT_EQ(caption, row.step == 2 ? QStringLiteral("完成(&F)") : QStringLiteral("下一步(&N)"));
        EXPECT_EQ(nextEnabled, row.step == 2);
        EXPECT_TRUE(backEnabled);
        EXPECT_EQ(runInfo, row.started);
        const auto errors = ui.ShownOf(TUIKind::Error);
        if (*row.error) {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_EQ(errors[0].Caption, QStringLiteral("下载错误"));
            EXPECT_EQ(errors[0].Text, QString::fromUtf8(row.error));
        } else {
            EXPECT_TRUE(errors.isEmpty());
        }
        ASSERT_EQ(Started.size(), row.started ? 1 : 0);
        if (row.started) {
            // The address ends in update.bin, so the local name is not taken from it.
            EXPECT_EQ(QFileInfo(Started[0]).fileName(), QStringLiteral("update.exe"));
            EXPECT_EQ(StartedContent, Installer);
            // The folder that holds the installer must give other users neither read nor write
            // access, so that they cannot swap the file before it is started.
            EXPECT_EQ(QFileInfo(QFileInfo(Started[0]).path()).permissions() & (QFile::ReadOther | QFile::WriteOther),
                      QFile::Permissions());
            QFile::remove(Started[0]);
        }
        if (row.download && !row.started) { // a refused installer is not kept
            // Only the wrong-digest row gets here: its installer was fetched, and refused
            // afterwards.
            ASSERT_EQ(Server.Requests.size(), 2);
            EXPECT_EQ(Server.Requests[1].Path, "/setup/update.bin");
        }
    }
}

// The query fails; Back returns to the welcome page, from which Next asks again.
TEST_F(UpgradeTest, BackAfterAFailedQueryStartsOver) {
    Server.Answer(500, "busy");
    Server.Answer(200, Reply("14.35", "", ""));
    TScriptedUIService ui;
    int page = -1;
    QString memo;
    ui.AnswerDialog([&](QDialog& dialog) {
        Click(dialog, "BtNext");
        // Waits for the failure text rather than for a request count, because the text appears
        // only once the failed query has been handled.
        WaitUntil([&] { return Child<QPlainTextEdit>(dialog, "Memo1")->toPlainText() == QStringLiteral("连接升级服务器失败"); });
        Click(dialog, "BtBack");
        page = Child<QStackedWidget>(dialog, "NbWizard")->currentIndex();
        Click(dialog, "BtNext");
        // The caption changes to Finish on the last step, which marks the end of the second check.
        WaitUntil([&] { return Child<QPushButton>(dialog, "BtNext")->text() == QStringLiteral("完成(&F)"); });
        memo = Child<QPlainTextEdit>(dialog, "MNewInfo")->toPlainText();
        Click(dialog, "BtNext");
    });
    // No cancel question is scripted, since Finish closes the wizard, and finishing without a
    // newer version still counts as 0.
    EXPECT_EQ((TProgFunc{Prog.get(), GUID_NULL}.DoUpgrade()), 0);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(memo, QStringLiteral("该版本已是最新版本"));
    EXPECT_EQ(Server.Requests.size(), 2);
    EXPECT_TRUE(Started.isEmpty());
}

// The installer's transfer stalls; Cancel, confirmed, stops it and the wizard answers 1.
TEST_F(UpgradeTest, StalledDownloadCancelled) {
    // Address and digest are both right, so only the stall keeps this upgrade from succeeding.
    Server.Answer(200, Reply("15.1", Sha256Of(Installer), Server.Url(QStringLiteral("/update.bin"))));
    test::TLoopbackHttpServer::TAnswer stall;
    stall.Body = Installer;
    stall.HangAfterBytes = 4;
    Server.Answer(stall);
    TScriptedUIService ui;
    ui.AnswerQuestion(true);
    bool clicked = false;
    ui.AnswerDialog([&](QDialog& dialog) {
        QTimer poll;
        // Cancel is clicked from a timer because the click on Next may not return before the work
        // is over; the timer also fires in an event loop running inside that click. It is started
        // before Next for the same reason.
        QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
            if (clicked || Server.Requests.size() < 2) return;
            // Set before the click: the confirmation may let the timer fire again, and a second
            // Cancel would need a second scripted answer.
            clicked = true;
            Click(dialog, "BtCancel");
        });
        poll.start(20);
        Click(dialog, "BtNext");
        EXPECT_TRUE(WaitUntil([&] { return !dialog.isVisible(); })) << "the cancel closed the dialog";
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ((TProgFunc{Prog.get(), GUID_NULL}.DoUpgrade()), 1);
    EXPECT_LT(clock.elapsed(), WebTimeOutMS) << "stopped by the cancel, not by the transfer's time-out";
    EXPECT_TRUE(clicked);
    const auto questions = ui.ShownOf(TUIKind::OkCancel);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0].Caption, QStringLiteral("在线升级"));
    EXPECT_EQ(questions[0].Text, QStringLiteral("确认取消本次 在线升级 操作?"));
    EXPECT_TRUE(Started.isEmpty());
}

// A first check's download fails; Back and Next ask again, and the second reply names neither
// address nor digest: nothing of the first reply is reused, no installer is fetched or run.
TEST_F(UpgradeTest, ASecondCheckStartsFromAnEmptyReply) {
    Server.Answer(200, Reply("15.1", Sha256Of(Installer), Server.Url(QStringLiteral("/update.bin"))));
    Server.Answer(404, "gone");
    // It names this program and a version above 14.35, so it counts as a newer version; the
    // missing digest is what makes the check fail.
    Server.Answer(200, "<Root><Version ProgramIID=\"" + ProgIID.ToString().toLatin1() + "\" VersionNum=\"15.2\"/></Root>");
    // These bytes match the first reply's digest, so a leftover address and digest would show up
    // as a fourth request and an accepted installer.
    Server.Answer(200, Installer); // would be the first reply's installer
    TScriptedUIService ui;
    ui.AnswerQuestion(true);
    ui.AnswerDialog([&](QDialog& dialog) {
        Click(dialog, "BtNext");
        WaitUntil([&] { return Server.Requests.size() >= 2 && Child<QPushButton>(dialog, "BtBack")->isEnabled(); });
        Click(dialog, "BtBack");
        Click(dialog, "BtNext");
        // Back can be enabled before the second query is sent, so the third request is awaited as
        // well.
        WaitUntil([&] { return Server.Requests.size() >= 3 && Child<QPushButton>(dialog, "BtBack")->isEnabled(); });
        QCoreApplication::processEvents();
        Click(dialog, "BtCancel");
    });
    EXPECT_EQ((TProgFunc{Prog.get(), GUID_NULL}.DoUpgrade()), 1);
    ASSERT_EQ(Server.Requests.size(), 3) << "the second check fetches nothing";
    EXPECT_EQ(Server.Requests[2].Path, "/Cust_QueryupgradeInfo2.asp");
    const auto errors = ui.ShownOf(TUIKind::Error);
    // One error for the download answered with 404 and one for the missing digest; only the second
    // text is compared.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[1].Text, QStringLiteral("升级程序下载错误 错误码 80091007"));
    EXPECT_TRUE(Started.isEmpty());
}

// A service named without HTTPS and not on this computer: its reply could be replaced on the
// way, installer and digest together, so the wizard does not ask it and says why.
TEST_F(UpgradeTest, APlainHttpServiceElsewhereIsRefused) {
    // Replaces the loopback host from SetUp, which is accepted over plain HTTP. Names under
    // .example are reserved, so this one belongs to no real service.
    Prog->Get_Option()->Set_UpdateServer(QStringLiteral("update.example"));
    TScriptedUIService ui;
    ui.AnswerQuestion(true);
    QString memo;
    ui.AnswerDialog([&](QDialog& dialog) {
        Click(dialog, "BtNext");
        // No request is expected here, so the memo's text is the only sign that the check has
        // ended.
        WaitUntil([&] { return Child<QPlainTextEdit>(dialog, "Memo1")->toPlainText().contains(u"HTTPS"_qs); });
        memo = Child<QPlainTextEdit>(dialog, "Memo1")->toPlainText();
        Click(dialog, "BtCancel");
    });
    EXPECT_EQ((TProgFunc{Prog.get(), GUID_NULL}.DoUpgrade()), 1);
    EXPECT_EQ(memo, QStringLiteral("升级服务器没有使用 HTTPS 安全连接,不能在线升级"));
    EXPECT_TRUE(Server.Requests.isEmpty());
    EXPECT_TRUE(Started.isEmpty());
}
