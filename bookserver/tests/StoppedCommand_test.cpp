// A stop of a hosted read ends the command it belongs to, and a modal dialog's event loop runs
// commands of its own: a read stopped by a click in the dialog leaves the dialog's later clicks
// and the command that opened the dialog reading, against a zezer-bookd stalled with a signal.
#include "StalledServer.h"
#include "TestServer.h"
#include "accountbook/velm.DbxWait.h"
#include "core/UIService.h"

#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

TEST(TStoppedCommand, AStopInADialogsClickLeavesItsLaterClicksAndItsOpenerReading) {
    TestApp(); // the waits show windows
    QTemporaryDir dir;
    ASSERT_TRUE(CreateAccountBook(dir.filePath(u"账套.wdb"_qs)));
    TBookdProcess server(QStringLiteral(ZEZER_BOOKD), dir.path());
    ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
    TStallGuard stall(server.Server);
    const Ref<ISqlDataConn> conn = HostedSqlConn(server.Port, u"账套"_qs, u"Administrator"_qs, QString());
    ASSERT_TRUE(conn);
    TScriptedUIService ui;

    // What each read ended in, in order: the count, or "stopped".
    QStringList reads;
    const auto read = [&] {
        try {
            Variant v;
            conn->ExecuteOneValueSql(u"select Count(1) From Audit;"_qs, v);
            reads << v.ToString();
        } catch (const EDbxCallStopped&) {
            reads << u"stopped"_qs;
            throw;
        }
    };
    // A dialog whose button reads, connected as the program's dialogs connect their buttons.
    QDialog dialog;
    dialog.resize(200, 80);
    auto* button = new QPushButton(u"读取"_qs, &dialog);
    button->setGeometry(20, 20, 160, 40);
    QObject::connect(button, &QPushButton::clicked, &dialog, Guarded(read));
    const auto click = [&] {
        QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
    };

    bool stalled = false;
    int stops = 0;
    // The command that opens the dialog, as a menu's click runs it.
    Guard([&] {
        QTimer::singleShot(0, &dialog, [&] {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            // The server stalls; the first click's read waits and the user stops it.
            stall.Stall();
            stalled = true; // Stall returns once every thread of the server has stopped
            {
                TUserStopsWaits user;
                click();
                stops = user.Stopped;
            }
            stall.Go();
            // The dialog's next click is a command of its own: it reads.
            click();
            dialog.accept();
        });
        dialog.exec();
        // So does the command that opened the dialog, after it.
        read();
    });
    EXPECT_TRUE(stalled);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(reads, (QStringList{u"stopped"_qs, u"1"_qs, u"1"_qs}));
    const auto errors = ui.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 1) << "one box, the stop's";
    EXPECT_EQ(errors[0].Text, u"帐套服务器 127.0.0.1,%1 没有应答，读取已中止。"_qs.arg(server.Port));
}
