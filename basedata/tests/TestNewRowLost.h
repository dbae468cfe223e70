// A new base-data row whose save's answer is lost, in each outcome the read again can find:
// stored, not stored, and not known (no server for the read, or the row's read failing twice),
// run through a kind's new-element dialog loop on a link that loses the answer.
#pragma once

#include "core/UIService.h"
#include "elements/tests/TestLosingConn.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace kv::test {

// What the cases need of a kind.
struct TNewRowKind {
    // Types the input of a new row named Name into the open dialog (Case numbers the case, for
    // a number of its own), without confirming it.
    std::function<void(QDialog&, const QString& Name, int Case)> Fill;
    // The name the dialog shows.
    std::function<QString(QDialog&)> Name;
    // The kind's new-element loop, as its folder runs it.
    std::function<QList<Ref<IInterface>>()> NewRows;
    // The rows of that name in the book, counted on a link of the test's own.
    std::function<int(const QString& Name)> Rows;
};

// Runs each case over the kind with Conn as the book's link: the clerk types a new row named
// Base and the case's number and clicks 确定; the write's answer is lost before it ran or after
// the book stored it, and the read again works, finds no server, or fails at the row. The one
// box of each save says what the book holds; a save not stored or not known opens the dialog
// again on his input, and his next 确定 (the server back) saves it. In the end the book holds
// the row once, the loop answers it, and "保存失败" is never asked.
inline void RunLostNewRowCases(TScriptedUIService& Ui, TLosingConn& Conn, const TNewRowKind& Kind, const QString& Base) {
    enum TRead { Works, NoServer, RowReadFails };
    struct TCase {
        const char* Name;
        TLosingConn::TLose Lose;
        TRead Read;
        QList<TUIKind> Told; // the box of each save but the last, which stores it
        int Batches;         // batches that reached the book
    };
    const TCase cases[] = {
        {"stored, the answer lost", TLosingConn::TLose::AfterRun, Works, {TUIKind::Info}, 1},
        {"lost before it ran", TLosingConn::TLose::BeforeRun, Works, {TUIKind::Warning}, 1},
        {"stored, no server for the read", TLosingConn::TLose::AfterRun, NoServer, {TUIKind::Error}, 2},
        {"lost before it ran, no server for the read", TLosingConn::TLose::BeforeRun, NoServer, {TUIKind::Error}, 1},
        {"stored, the row's read failing at two saves", TLosingConn::TLose::AfterRun, RowReadFails,
         {TUIKind::Error, TUIKind::Error}, 2},
    };
    const auto ok = [](QDialog& d) { QTest::mouseClick(d.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton); };
    const auto rowRead = [](const QString& Sql) { return Sql.contains(u"ModifiedTime,Status"_qs); };
    int number = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = Base + QString::number(++number);
        Ui.Shown.clear();
        Conn.Back();
        Conn.Reconnects = 0;
        const int batches = Conn.Batches;
        Ui.AnswerDialog([&, number](QDialog& d) {
            Kind.Fill(d, name, number);
            Conn.Lose = c.Lose;
            // The reads of the dialog's own checks work; the read again may not.
            Conn.BeforeBatch = [&] {
                Conn.ReadsFail = c.Read == NoServer;
                if (c.Read == RowReadFails) Conn.ReadFails = rowRead;
            };
            ok(d);
        });
        const int again = int(c.Told.size()) - (c.Told.last() == TUIKind::Info ? 1 : 0);
        for (int i = 0; i < again; ++i)
            Ui.AnswerDialog([&, last = i == again - 1](QDialog& d) {
                EXPECT_EQ(Kind.Name(d), name) << "back in the dialog with his input";
                if (last) {
                    Conn.Back();
                    Conn.ReadFails = {};
                }
                ok(d);
            });
        const QList<Ref<IInterface>> saved = Kind.NewRows();
        EXPECT_EQ(Ui.Unused(), 0);
        const QString lost = u"信息%1 保存时没有收到帐套服务器的应答,"_qs.arg(name);
        const QString cause = u"\n原因: 与服务器的连接中断"_qs;
        QList<TScriptedUIService::TShown> told;
        for (const auto& shown : Ui.Shown)
            if (shown.Kind != TUIKind::Dialog) told << shown;
        ASSERT_EQ(told.size(), c.Told.size());
        for (int i = 0; i < told.size(); ++i) {
            EXPECT_EQ(told[i].Kind, c.Told[i]);
            EXPECT_EQ(told[i].Caption, u"保存"_qs);
            switch (c.Told[i]) {
            case TUIKind::Info:
                EXPECT_EQ(told[i].Text, lost + u"重新读取后确认:信息已经保存。"_qs);
                break;
            case TUIKind::Warning:
                EXPECT_EQ(told[i].Text, lost + u"重新读取后确认:信息没有保存。\r\n请在编辑界面中再次保存。"_qs + cause);
                break;
            default:
                EXPECT_EQ(told[i].Text, lost + u"重新读取也没有成功,不能确定信息是否已经保存。\r\n编辑界面保持打开,"
                                               u"请稍后再次保存:再次保存时先查看信息是否已经保存,不会重复保存。"_qs +
                                            cause);
            }
        }
        ASSERT_EQ(saved.size(), 1) << "the loop answers the row stored";
        EXPECT_EQ(Supports<IElement>(saved[0])->Caption(), name);
        EXPECT_EQ(Kind.Rows(name), 1) << "stored once";
        EXPECT_EQ(Conn.Batches - batches, c.Batches);
        EXPECT_GE(Conn.Reconnects, 1) << "the read again opened the link again";
    }
}

} // namespace kv::test
