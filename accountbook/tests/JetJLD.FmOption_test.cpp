// The properties dialog on the offscreen platform: the address of each page and its storing
// as the default, how a cloud address is reached (TLS, a certificate file) kept beside the
// known books and tried by the test as shown, the balloon that guards the file actions, and the
// repair and the backup run from the dialog with the scripted user-interface service.
#include "accountbook/JetJLD.FmOption.h"

#include "TestDriver.h"
#include "accountbook/velm.DbxConn.h"
#include "core/UIService.h"
#include "core/tests/TestShots.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

// Each row gets a fresh form, so no address carries over from the row before. A file address comes
// back with its prefix in capitals: "jet4:/data/a.wdb" reads as "JET4:/data/a.wdb". An address of
// another kind, or an empty one, leaves the form on the file page with an empty path. Get_UNC then
// gives the bare "JET4:", and Apply stores that text as the default like any other.
TEST(TFmJetJLDOption, ShowsTheAddressOnItsPageAndStoresIt) {
    TProgramScope scope;
    struct TRow {
        const char* name;
        QString read;
        int page;
        QString unc;
    } rows[] = {
        {"file", u"jet4:/data/a.wdb"_qs, 0, u"JET4:/data/a.wdb"_qs},
        {"cloud", u"JLD:shop.cloud"_qs, 1, u"JLD:shop.cloud"_qs},
        {"server: nothing changes", u"SRV:host"_qs, 0, u"JET4:"_qs},
        {"empty: nothing changes", QString(), 0, u"JET4:"_qs},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TFmJetJLDOption form(KvProgConst());
        form.ReadFrom(row.read);
        EXPECT_EQ(form.PgActype->currentIndex(), row.page);
        EXPECT_EQ(form.Get_UNC(), row.unc);
        form.acApply->trigger();
        EXPECT_EQ(scope.Prog->Get_Option()->Get_DefaultUNC(), row.unc);
    }

    // The same storing through OK. The answer is queued before ExecDialog because it runs while
    // the dialog is up; Accepted shows that the click itself closed the form.
    TScriptedUIService ui;
    TFmJetJLDOption form(KvProgConst());
    form.EFileName->setText(u"/data/b.wdb"_qs);
    ui.AnswerDialog([](QDialog& dialog) { dynamic_cast<TFmJetJLDOption&>(dialog).btOk->click(); });
    EXPECT_EQ(UIService().ExecDialog(form), QDialog::Accepted);
    EXPECT_EQ(scope.Prog->Get_Option()->Get_DefaultUNC(), u"JET4:/data/b.wdb"_qs);
}

namespace {

// A driver that only records how it was asked to reach an address.
class TReachDriver : public TTestDriver {
public:
    // One entry per OpenUNC call, in call order, so an empty list proves that the driver was not
    // asked at all.
    QList<TUncTls> Reached;
    Ref<IAccountBookInfoElement> OpenUNC(const QString& UNC, IProgressTaskCallback*,
                                         QString& ErrorText) override {
        // Read during the call, because the dialog's trial setting holds only while the test runs;
        // after the click the stored setting would be seen instead.
        Reached << HostedTlsOf(UNC);
        ErrorText = u"没有服务器"_qs;
        // An empty result with ErrorText filled is a failed connection, so the dialog's test ends
        // without a server.
        return {};
    }
};

class TReachProgram : public TTestProgram {
public:
    // One driver for the program's whole life. CreateUncDriver hands out this same object, which
    // lets the test read what the dialog's calls recorded.
    Ref<IUncDriver> Driver = MakeRef<TReachDriver>();

protected:
    Ref<IUncDriver> CreateUncDriver() override { return Driver; }
};

} // namespace

// Follows one address through a refused entry, a trial, OK, a second form and switching TLS off.
// HostedTlsOf shows what is stored at each stage, and the recorded calls show what the test button
// used.
TEST(TFmJetJLDOption, CloudAddressKeepsHowItIsReachedBesideTheKnownBooks) {
    TProgramScope scope;
    const auto prog = MakeRef<TReachProgram>();
    // Set before the form exists, so that the test button reaches the recording driver through the
    // current program.
    SetProgram(prog);
    auto* driver = dynamic_cast<TReachDriver*>(prog->Driver.get());
    QTemporaryDir dir;
    const QString cert = dir.filePath(u"shop.pem"_qs);
    QFile file(cert);
    // Opening for writing creates the file, and it stays empty: the checks below need a
    // certificate file that exists, not one with valid content.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString unc = u"JLD:192.168.1.5,7650|账套"_qs;
    const Ref<IProgramOption> option = prog->Get_Option();
    // The address is made a known book first, since its TLS setting is stored beside that entry.
    option->AddUNC({unc, u"总店"_qs});

    TScriptedUIService ui;
    TFmJetJLDOption form(KvProgConst());
    form.ReadFrom(unc);
    form.show();
    // The clicks and keys below are real window events, so the form must be on screen before they
    // are sent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_FALSE(form.CbTls->isChecked());
    EXPECT_FALSE(form.ECertFile->isEnabled()) << "a certificate matters only over TLS";
    // A check box reacts on its indicator and label only. A click at the centre of a wide one
    // could miss both, so the click goes to the left edge at half height.
    QTest::mouseClick(form.CbTls, Qt::LeftButton, {}, QPoint(8, form.CbTls->height() / 2));
    ASSERT_TRUE(form.CbTls->isChecked());
    ASSERT_TRUE(form.ECertFile->isEnabled());

    // A certificate file that is not there: the balloon, nothing stored, the dialog stays.
    QTest::keyClicks(form.ECertFile, dir.filePath(u"none.pem"_qs));
    QTest::mouseClick(form.btOk, Qt::LeftButton);
    ASSERT_EQ(ui.ShownOf(TUIKind::Balloon).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Balloon).first().Text, u"该证书文件不存在"_qs);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(HostedTlsOf(unc), TUncTls{});
    EXPECT_EQ(option->Get_DefaultUNC(), QString());
    // The test button applies the same certificate check as OK: with the file absent, the driver
    // is never called.
    QTest::mouseClick(form.btTest, Qt::LeftButton);
    EXPECT_TRUE(driver->Reached.isEmpty());

    // The test reaches the address as shown, before it is applied; applying keeps it.
    form.ECertFile->clear();
    // Queued before the click, because the file dialog opens and closes inside the handling of
    // that click.
    ui.AnswerDialog([&](QDialog& dialog) {
        dynamic_cast<QFileDialog&>(dialog).selectFile(cert);
        dialog.accept();
    });
    QTest::mouseClick(form.btSelectCert, Qt::LeftButton);
    EXPECT_EQ(form.ECertFile->text(), cert);
    form.grab().save(ShotPath(u"FmOption.cloud.png"_qs));
    QTest::mouseClick(form.btTest, Qt::LeftButton);
    // Exactly one entry: the refused attempt above added none, and this one carried both the TLS
    // switch and the path.
    EXPECT_EQ(driver->Reached, (QList<TUncTls>{{true, cert}}));
    EXPECT_EQ(HostedTlsOf(unc), TUncTls{}) << "the trial ends with the test";
    QTest::mouseClick(form.btOk, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(HostedTlsOf(unc), (TUncTls{true, cert}));
    EXPECT_EQ(option->Get_DefaultUNC(), unc);
    EXPECT_EQ(option->Get_UNCList(), unc) << "the address text stays as it is";

    // Shown again, from the store; switched off, it is plain again.
    TFmJetJLDOption again(KvProgConst());
    again.ReadFrom(unc);
    EXPECT_TRUE(again.CbTls->isChecked());
    EXPECT_EQ(again.ECertFile->text(), cert);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    QTest::mouseClick(again.CbTls, Qt::LeftButton, {}, QPoint(8, again.CbTls->height() / 2));
    QTest::mouseClick(again.btApply, Qt::LeftButton);
    // Comparing with the default value covers the certificate too: with TLS off, no path stays
    // stored.
    EXPECT_EQ(HostedTlsOf(unc), TUncTls{});
}

TEST(TFmJetJLDOption, FileActionsWithoutAFileOnlyShowTheBalloon) {
    TProgramScope scope;
    QStringList opened;
    // Records the address in place of opening it on the desktop, so the test can prove that
    // nothing was opened.
    ProgramSlots().OpenURL = [&opened](const QString& URL) { opened << URL; };
    TBookFile book;
    TFmJetJLDOption form(KvProgConst());
    // The folder exists and only the file does not, so the balloon is about the file itself.
    form.EFileName->setText(book.Dir.filePath(u"无.wdb"_qs));
    for (QAction* action : {form.AcFileOption, form.AcFileLocation, form.AcRepair, form.AcBackUp}) {
        SCOPED_TRACE(action->text().toStdString());
        // A new service for each action, so the count of one below belongs to this action alone.
        TScriptedUIService ui;
        action->trigger();
        ASSERT_EQ(ui.Shown.size(), 1);
        EXPECT_EQ(ui.Shown.first().Kind, TUIKind::Balloon);
        EXPECT_EQ(ui.Shown.first().Caption, u"无效的帐套文件"_qs);
        EXPECT_EQ(ui.Shown.first().Text, u"该帐套文件不存在"_qs);
    }
    EXPECT_TRUE(opened.isEmpty());

    form.EFileName->setText(book.FileName);
    form.AcFileLocation->trigger();
    // The location action opens the folder that holds the book, as a file URL, not the book file.
    EXPECT_EQ(opened, QStringList{QUrl::fromLocalFile(book.Dir.path()).toString()});
}

TEST(TFmJetJLDOption, RepairRefusesTheOpenBookAndRepairsItClosed) {
    TProgramScope scope;
    TBookFile book;
    TFmJetJLDOption form(KvProgConst());
    form.EFileName->setText(book.FileName);
    {
        TScriptedUIService ui;
        // Held to the end of the block, so the book is in use during the first repair and closed
        // again before the second.
        std::shared_ptr<TSqliteDb> open = TAccessTunnelBuilder{book.FileName}.Build();
        form.AcRepair->trigger();
        ASSERT_EQ(ui.ShownOf(TUIKind::Error).size(), 1);
        EXPECT_TRUE(ui.ShownOf(TUIKind::Error).first().Text.contains(u"帐套文件正在使用"_qs));
        EXPECT_TRUE(ui.ShownOf(TUIKind::Info).isEmpty());
    }
    // A fresh service: the error shown for the open book must not count against the repair of the
    // closed one.
    TScriptedUIService ui;
    form.AcRepair->trigger();
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());
    ASSERT_EQ(ui.ShownOf(TUIKind::Info).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Info).first().Text, u"帐套文件修复成功"_qs);
}

TEST(TFmJetJLDOption, BackupAsksBeforeReplacingAFile) {
    TProgramScope scope;
    TBookFile book;
    const QString target = book.Dir.filePath(u"备份.wdb"_qs);
    {
        // The block closes the file before the backup runs. Its three bytes are no database, so
        // the integrity check at the end can pass only if the backup replaced them.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    TFmJetJLDOption form(KvProgConst());
    form.EFileName->setText(book.FileName);
    TScriptedUIService ui;
    // Answers are used in the order queued: No for the first accept, which keeps the dialog open,
    // then Yes for the second.
    ui.AnswerQuestion(false);
    ui.AnswerQuestion(true);
    bool stayedOpen = false;
    ui.AnswerDialog([&](QDialog& dialog) {
        dynamic_cast<QFileDialog&>(dialog).selectFile(target);
        dialog.accept(); // refused: the dialog stays
        stayedOpen = dialog.isVisible();
        dialog.accept();
    });
    form.AcBackUp->trigger();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(ui.ShownOf(TUIKind::YesNo).size(), 2);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());
    EXPECT_EQ(TSqliteDb(target, TSqliteDb::TOpenMode::OpenExisting).IntegrityCheck(), u"ok"_qs);
    // Reading a user name through the account book shows that the copy holds the book's data,
    // beyond being a sound SQLite file.
    EXPECT_EQ(OpenAccountBook(target)->OneValue(u"select UserName From Audit;"_qs).ToString(),
              u"Administrator"_qs);
}

namespace {

// A registered account book as the selection dialog hands it out: it names its address.
class TFakeUNCElement : public TLifeObject, public virtual IUNCElement {
public:
    explicit TFakeUNCElement(QString unc) : FUNC(std::move(unc)) {}
    QString Get_UNC() override { return FUNC; }

private:
    QString FUNC;
};

} // namespace

TEST(TFmJetJLDOption, OpensOnTheDefaultAddressAndTakesARecentOne) {
    TProgramScope scope;
    // Set before ShowOption, because the dialog takes the default address when it opens.
    scope.Prog->Get_Option()->Set_DefaultUNC(u"JET4:/data/a.wdb"_qs);
    // Gives back the detail object it receives as the collection, so the history action has
    // something to select from without a real collection.
    ProgramSlots().NewCollection = [](const TNewCollectionArgs& Args) {
        return Ref<IInterface>(Args.Detail);
    };
    // Stands for the user's choice: whatever list is offered, the cloud address is picked.
    ProgramSlots().SelectElement = [](IProgram*, IInterface*, const QString&) {
        return Ref<IInterface>(MakeRef<TFakeUNCElement>(u"JLD:shop.cloud"_qs));
    };
    TScriptedUIService ui;
    QStringList seen;
    ui.AnswerDialog([&seen](QDialog& dialog) {
        auto& form = dynamic_cast<TFmJetJLDOption&>(dialog);
        seen << form.Get_UNC();
        // The trigger returns after the choice has been taken over, so the next line already reads
        // the new address.
        form.AcSelectHistory->trigger();
        seen << form.Get_UNC();
    });
    EXPECT_EQ(MakeRef<TTestDriver>()->ShowOption(), 0);
    EXPECT_EQ(ui.ShownOf(TUIKind::Dialog).first().Caption, u"属性"_qs);
    EXPECT_EQ(seen, (QStringList{u"JET4:/data/a.wdb"_qs, u"JLD:shop.cloud"_qs}));
    // Closed without OK: the default address stays.
    EXPECT_EQ(scope.Prog->Get_Option()->Get_DefaultUNC(), u"JET4:/data/a.wdb"_qs);
}
