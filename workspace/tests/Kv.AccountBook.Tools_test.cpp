// The account-book menu's last item on both kinds of book. A hosted book served by
// zezer-bookd is downloaded through the wizard into a local book with the same rows; a
// download that is stopped, fails or meets an existing file leaves no file and changes none.
// A local book is rebuilt into a new one that keeps the base data asked for and none of the
// vouchers, stock rows, logs and periods; the open book is unchanged; a rebuild that fails
// leaves no file, no default and no temporary copy; from the main window the new book opens.
#include "TestProduct.h"
#include "accountbook/DataConn.Dbx.h"
#include "accountbook/Sql.SessionRules.h"
#include "accountbook/tests/TestConn.h"
#include "accountbook/velm.WizContext.DownLocal.h"
#include "core/Velm.Wizard.Fm.h"
#include "core/tests/TestShots.h"
#include "core/velm.HoldMenu.h"
#include "product/Kv.def.h"
#include "workspace/Velm.FmMain.h"
#include "workspace/uFmNewAccountBookWizard.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

QStringList Captions(const QList<QAction*>& items) {
    QStringList captions;
    for (QAction* item : items) captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    return captions;
}

QStringList MenuOf(TKv13AccountBookElement& book) {
    QList<QAction*> items;
    EXPECT_EQ(book.InitContextMenu(items, GUID_NULL), S_OK);
    const QStringList captions = Captions(items);
    qDeleteAll(items);
    return captions;
}

int Count(ISqlDataConn& conn, const QString& table) {
    Variant v;
    return conn.ExecuteValueSql(QStringLiteral("select count(*) from ") + table, v) == S_OK ? v.ToInt() : -1;
}

// A picture of the box as the program shows it, for people to look at.
void SnapBox(const TScriptedUIService::TShown& Shown, const char* Name) {
    QMessageBox box(QMessageBox::Critical, Shown.Caption, Shown.Text, QMessageBox::Ok);
    if (!Shown.Details.isEmpty()) box.setDetailedText(Shown.Details);
    box.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.grab().save(ShotPath(QString::fromLatin1(Name) + QStringLiteral(".png")));
}

Ref<ISqlDataConn> OpenLocal(const QString& file) {
    Ref<ISqlDataConn> conn;
    EXPECT_TRUE(GetProgram()->UNCToDataConn(QStringLiteral("JET4:") + file, nullptr, conn)) << file.toStdString();
    return conn;
}

QByteArray Bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& file, const QByteArray& data) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The temporary copies of rebuilds ("Kv*.tmp") that exist now.
QStringList TempCopies() {
    return QDir::temp().entryList({QStringLiteral("Kv*.tmp")}, QDir::Files);
}

// A temporary folder of the test's own while it lives, so that the temporary copies of tests
// running at the same time are not counted.
struct TOwnTempFolder {
    QTemporaryDir Dir;
    QByteArray Old = qgetenv("TMPDIR");
    TOwnTempFolder() { qputenv("TMPDIR", QFile::encodeName(Dir.path())); }
    ~TOwnTempFolder() {
        if (Old.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", Old);
    }
};

const QString G1 = QStringLiteral("'{10000000-0000-0000-0000-000000000001}'");
const QString G2 = QStringLiteral("'{10000000-0000-0000-0000-000000000002}'");

// A book with two wares, a provider, a capital account, a purchase voucher, a stock row, a
// settled period and the login's log row.
struct TFilledBook : TLoggedInBook {
    TFilledBook() {
        AddWare(KvWareTypeIID, QStringLiteral("W1"), QStringLiteral("刹车片"));
        AddWare(KvWareTypeIID, QStringLiteral("W2"), QStringLiteral("机油滤"));
        AddProvider(QStringLiteral("P1"), QStringLiteral("东风配件"));
        Exec(QStringLiteral("insert into EAccountHeading(IID,HeadingName) values (%1,'现金');").arg(G1));
        Exec(QStringLiteral("insert into V_InStoreRoom(IID) values (%1);").arg(G1));
        Exec(QStringLiteral("insert into RWareIn(IID) values (%1);").arg(G2));
        Exec(QStringLiteral("insert into P_FinancePeriod(IID,Caption) values (%1,'2015年1月');").arg(G1));
    }
};

const QStringList KeptTables = {QStringLiteral("EWare"), QStringLiteral("EAccountHeading")};
const QStringList DroppedTables = {QStringLiteral("EProvider"), QStringLiteral("V_InStoreRoom"),
                                   QStringLiteral("RWareIn"), QStringLiteral("P_FinancePeriod"),
                                   QStringLiteral("LLoginLog")};

// Works the rebuild wizard: the copy of the open book keeping wares and capital accounts, the
// file `name` in `dir` (the folder the wizard proposes when empty); the two boxes of the last
// page as given.
void RebuildAnswers(TScriptedUIService& ui, const QString& dir, const QString& name, bool asDefault, bool open,
                    QString* proposedDir = nullptr) {
    ui.AnswerDialog([=](QDialog& dialog) {
        auto& w = dynamic_cast<TFmNewAccountBookWizard&>(dialog);
        if (proposedDir) *proposedDir = w.Directory();
        w.BtNext->click();
        w.BtNext->click();
        w.Eo21->click();
        w.EO26->click();
        w.BtNext->click();
        if (!dir.isEmpty()) w.SetDirectory(dir);
        w.EAccountBookFileName->setText(name);
        w.BtNext->click();
        w.EDefaultFile->setChecked(asDefault);
        w.EAutoOpen->setChecked(open);
        w.BtNext->click();
    });
}

} // namespace

TEST(TKvAccountBookTools, LocalBookRebuildsKeepingTheBaseDataAskedFor) {
    TOwnTempFolder temp;
    TFilledBook b;
    ASSERT_TRUE(b.Book);
    EXPECT_EQ(MenuOf(*b.Book), (QStringList{QStringLiteral("设置为默认帐套(&D)..."), QStringLiteral("-"),
                                            QStringLiteral("帐套重建(&R)...")}));
    const Ref<ISqlDataConn> source = b.Book->Get_SqlDataConn();
    QMap<QString, int> before;
    for (const QString& t : KeptTables + DroppedTables) before[t] = Count(*source, t);
    const QStringList tempsBefore = TempCopies();
    const QString target = b.Dir.filePath(QStringLiteral("新帐套.wdb"));

    TScriptedUIService ui;
    QString proposed;
    RebuildAnswers(ui, QString(), QStringLiteral("新帐套"), true, true, &proposed);
    b.Book->RebuildAccountBook(nullptr);
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());
    EXPECT_EQ(proposed, QFileInfo(b.BookFile).absolutePath());
    ASSERT_EQ(ui.ShownOf(TUIKind::Info).size(), 1) << "the book was made, and where";
    EXPECT_EQ(ui.ShownOf(TUIKind::Info)[0].Caption, QStringLiteral("帐套重建"));
    EXPECT_EQ(ui.ShownOf(TUIKind::Info)[0].Text, QStringLiteral("帐套重建完成，已生成帐套文件:\r\n") + QDir::toNativeSeparators(target));

    const Ref<ISqlDataConn> rebuilt = OpenLocal(target);
    ASSERT_TRUE(rebuilt);
    for (const QString& t : KeptTables) EXPECT_EQ(Count(*rebuilt, t), before[t]) << t.toStdString();
    for (const QString& t : DroppedTables) EXPECT_EQ(Count(*rebuilt, t), 0) << t.toStdString();
    EXPECT_EQ(Count(*rebuilt, QStringLiteral("Audit")), 1); // the administrator stays
    // The open book is as it was, the new one is the default and no temporary copy is left.
    for (const QString& t : KeptTables + DroppedTables) EXPECT_EQ(Count(*source, t), before[t]) << t.toStdString();
    EXPECT_EQ(GetProgram()->Get_Option()->Get_DefaultUNC(), QStringLiteral("JET4:") + target);
    EXPECT_EQ(TempCopies(), tempsBefore);
}

TEST(TKvAccountBookTools, FailedRebuildLeavesNoFileNoDefaultAndNoCopy) {
    TOwnTempFolder temp;
    TFilledBook b;
    ASSERT_TRUE(b.Book);
    const QString defaultBefore = GetProgram()->Get_Option()->Get_DefaultUNC();
    const QStringList tempsBefore = TempCopies();
    const QString target = b.Dir.filePath(QStringLiteral("新帐套.wdb"));
    const QString notABook = b.Dir.filePath(QStringLiteral("不是帐套.wdb"));
    WriteFile(notABook, "plain text");
    struct Row {
        const char* name;
        QString source;
        QString target;
        QByteArray before; // the target's content before; empty: it does not exist
    } const rows[] = {
        {"source is no book", notABook, target, {}},
        {"target exists", b.BookFile, notABook, "plain text"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(b.Book->BuildRebuiltFile(row.source, row.target, KeepWares), S_OK);
        EXPECT_EQ(QFileInfo::exists(row.target), !row.before.isEmpty());
        if (!row.before.isEmpty()) {
            EXPECT_EQ(Bytes(row.target), row.before);
        }
        EXPECT_EQ(TempCopies(), tempsBefore);
    }

    // The clear batch fails on the copy (a table it empties is missing): the command stops with
    // an error, and no file, default or copy is left.
    {
        const TUnobserved setUp; // the test's own damage, no statement of the program
        b.Exec(QStringLiteral("drop table LVReplyLog;"));
    }
    TScriptedUIService ui;
    RebuildAnswers(ui, QString(), QStringLiteral("新帐套"), true, true);
    b.Book->RebuildAccountBook(nullptr);
    ASSERT_EQ(ui.ShownOf(TUIKind::Error).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Error)[0].Caption, QStringLiteral("帐套重建"));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(GetProgram()->Get_Option()->Get_DefaultUNC(), defaultBefore);
    EXPECT_EQ(TempCopies(), tempsBefore);
    EXPECT_EQ(Count(*b.Book->Get_SqlDataConn(), QStringLiteral("V_InStoreRoom")), 1);
}

TEST(TKvAccountBookTools, RebuildFromTheMainWindowOpensTheNewBook) {
    TFilledBook b;
    ASSERT_TRUE(b.Book);
    b.Book->Logout();
    b.Book = {};
    TScriptedUIService ui;
    TFmMain window;
    TypePassword(ui, QString());
    ASSERT_EQ(window.OpenUNC(QStringLiteral("JET4:") + b.BookFile), 0);
    QMenu* tools = nullptr;
    for (QMenu* menu : window.findChildren<QMenu*>())
        if (menu->title() == QStringLiteral("帐套实用工具(&D)")) tools = menu;
    ASSERT_TRUE(tools);
    EXPECT_TRUE(tools->menuAction()->isVisible());
    EXPECT_EQ(Captions(tools->actions()), (QStringList{QStringLiteral("设置为默认帐套(&D)..."), QStringLiteral("-"),
                                                       QStringLiteral("帐套重建(&R)...")}));

    const QString target = b.Dir.filePath(QStringLiteral("重建.wdb"));
    RebuildAnswers(ui, QString(), QStringLiteral("重建"), false, true);
    TypePassword(ui, QString()); // the login to the new book
    tools->actions().last()->trigger();
    const auto opened = [&] {
        return window.ActiveBook() && window.ActiveBook()->Get_UNC() == QStringLiteral("JET4:") + target;
    };
    (void)QTest::qWaitFor(opened, 60000);
    ASSERT_TRUE(window.ActiveBook());
    ASSERT_EQ(window.ActiveBook()->Get_UNC(), QStringLiteral("JET4:") + target);
    const Ref<ISqlDataConn> conn = window.ActiveBook()->Get_SqlDataConn();
    EXPECT_EQ(Count(*conn, QStringLiteral("EWare")), 2);
    EXPECT_EQ(Count(*conn, QStringLiteral("V_InStoreRoom")), 0);
    EXPECT_NE(GetProgram()->Get_Option()->Get_DefaultUNC(), QStringLiteral("JET4:") + target);
    EXPECT_EQ(ui.Unused(), 0);
    window.Disconnect();
}

TEST(TKvAccountBookTools, HostedBookDownloadsWholeIntoANewLocalBook) {
    TServedScope served;
    ASSERT_GT(served.Port, 0);
    const Ref<TKv13AccountBookElement> book = LogIn(served, served.UNC());
    ASSERT_TRUE(book);
    EXPECT_EQ(MenuOf(*book), (QStringList{QStringLiteral("设置为默认帐套(&D)..."), QStringLiteral("-"),
                                          QStringLiteral("下载至本地(&L)...")}));
    const Ref<ISqlDataConn> hosted = book->Get_SqlDataConn();
    const Ref<ISqlMaker> maker = hosted->Get_SqlMaker();
    ASSERT_EQ(hosted->ExecuteBatchSql(Format(u"insert into EWare(IID,PathIID,Status,SerialCode,WareName) values "
                                             u"(%s,%s,0,'W1','刹车片');",
                                             {maker->GUIDToSql(CreateRandomGUID()), maker->GUIDToSql(KvWareTypeIID)})),
              S_OK);
    ASSERT_EQ(hosted->ExecuteBatchSql(QStringLiteral("insert into V_InStoreRoom(IID) values (%1);").arg(G1)), S_OK);

    QTemporaryDir folder;
    const QString local = folder.filePath(QStringLiteral("下载.wdb"));
    QStringList opened, started;
    ProgramSlots().OpenFolder = [&](const QString& shown) {
        opened << shown;
        return true;
    };
    const auto forget = qScopeGuard([] { ProgramSlots().OpenFolder = nullptr; });
    KvBookToolSlots().StartProgramOnBook = [&](const QString& file) {
        started << file;
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_FALSE(QFileInfo::exists(DownloadWorkFileName(local)));
        return true;
    };
    TScriptedUIService ui;
    QString proposedDir;
    ui.AnswerDialog([&](QDialog& dialog) {
        auto& w = dynamic_cast<TFmWizard&>(dialog);
        w.BtNext->click();
        auto* dir = w.findChild<QLineEdit*>(QStringLiteral("EDir"));
        proposedDir = dir->text();
        dir->setText(folder.path());
        w.findChild<QLineEdit*>(QStringLiteral("EAccountBookFileName"))->setText(QStringLiteral("下载"));
        w.BtNext->click();
        w.findChild<QCheckBox*>(QStringLiteral("ESaveAndOpen"))->setChecked(true);
        w.BtNext->click();
    });
    book->DownloadToLocal(nullptr);
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());
    EXPECT_EQ(proposedDir, QDir::homePath()); // no back-up folder stored yet

    EXPECT_FALSE(QFileInfo::exists(DownloadWorkFileName(local)));
    const Ref<ISqlDataConn> copy = OpenLocal(local);
    ASSERT_TRUE(copy);
    for (const QString& t : {QStringLiteral("EWare"), QStringLiteral("V_InStoreRoom"), QStringLiteral("LLoginLog")})
        EXPECT_EQ(Count(*copy, t), Count(*hosted, t)) << t.toStdString();
    EXPECT_EQ(GetProgram()->Get_Option()->Get_BackPath(), folder.path());
    EXPECT_EQ(opened, QStringList{folder.path()});
    EXPECT_EQ(started, QStringList{local});
    ASSERT_EQ(ui.ShownOf(TUIKind::Info).size(), 1) << "the book was made, and where";
    EXPECT_EQ(ui.ShownOf(TUIKind::Info)[0].Text,
              QStringLiteral("帐套下载完成，已生成帐套文件:\r\n") + QDir::toNativeSeparators(local));
    book->Logout();
}

// The server cannot make the copy it sends (its temporary folder is a file): the wizard's box
// says the server's own reason on its cause line.
TEST(TKvAccountBookTools, ADownloadTheServerRefusesNamesTheServersReasonInTheBox) {
    TServedScope served;
    ASSERT_GT(served.Port, 0);
    const Ref<TKv13AccountBookElement> book = LogIn(served, served.UNC());
    ASSERT_TRUE(book);
    const QString temp = served.Dir.filePath(QStringLiteral(".zezer-bookd-tmp")); // the server's own folder
    QDir(temp).removeRecursively();
    WriteFile(temp, "in the way");
    QTemporaryDir folder;
    TScriptedUIService ui;
    ui.AnswerDialog([&](QDialog& dialog) {
        auto& w = dynamic_cast<TFmWizard&>(dialog);
        w.BtNext->click();
        w.findChild<QLineEdit*>(QStringLiteral("EDir"))->setText(folder.path());
        w.findChild<QLineEdit*>(QStringLiteral("EAccountBookFileName"))->setText(QStringLiteral("下载"));
        w.BtNext->click();
        w.BtNext->click(); // "完成"
    });
    book->DownloadToLocal(nullptr);
    EXPECT_EQ(ui.Unused(), 0);
    const auto errors = ui.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 1);
    const QString& text = errors[0].Text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("帐套下载失败，未生成文件:"))) << text.toStdString();
    EXPECT_EQ(text.section(u'\n', -1), QStringLiteral("原因: 服务器不能建立下载所用的临时文件夹")) << text.toStdString();
    // The server's folders stay in its log.
    EXPECT_FALSE((text + errors[0].Details).contains(QStringLiteral(".zezer-bookd-tmp")))
        << errors[0].Details.toStdString();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList());
    SnapBox(errors[0], "download-refused");
    book->Logout();
}

TEST(TKvAccountBookTools, DownloadThatDoesNotEndWholeLeavesNoFile) {
    TServedScope served;
    ASSERT_GT(served.Port, 0);
    const Ref<TKv13AccountBookElement> book = LogIn(served, served.UNC());
    ASSERT_TRUE(book);
    const Ref<IFileBackConn> files = Supports<IFileBackConn>(book->Get_SqlDataConn());
    ASSERT_TRUE(files);
    QTemporaryDir folder;
    const QString existing = folder.filePath(QStringLiteral("旧.wdb"));
    WriteFile(existing, "old book");
    struct Row {
        const char* name;
        QString local;
        int stopAfter; // -1: never stopped
        bool serverGone;
        HRESULT result;
    } const rows[] = {
        {"stopped by the user", folder.filePath(QStringLiteral("停.wdb")), 0, false, S_FALSE},
        {"an existing file", existing, -1, false, E_FAIL},
        {"the server is gone", folder.filePath(QStringLiteral("断.wdb")), -1, true, E_FAIL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.serverGone) {
            served.Server.Kill();
            ASSERT_TRUE(served.Server.WaitForFinished(60000));
        }
        auto callback = MakeRef<TRecordingCB>();
        callback->StopAfterQueries = row.stopAfter;
        EXPECT_EQ(DownloadBookToFile(files.get(), row.local, callback.get()), row.result);
        EXPECT_FALSE(QFileInfo::exists(DownloadWorkFileName(row.local)));
        EXPECT_EQ(QFileInfo::exists(row.local), row.local == existing);
    }
    EXPECT_EQ(Bytes(existing), QByteArray("old book"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("旧.wdb")});
    book->Logout();
}
