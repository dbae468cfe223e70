// A new base-data row whose save's answer is lost, in each outcome the read again can find:
// stored, not stored, and not known (no server for the read, or the row's read failing twice),
// and after a save left not known, a correction whose own write's answer is lost in turn, run
// through a kind's new-element dialog loop on a link that loses the answer.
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
    // Corrects a value of the input in the open dialog (one the input typed by Fill does not
    // hold), without confirming it; and whether the row of that name holds the correction.
    std::function<void(QDialog&)> Correct;
    std::function<bool(const QString& Name)> HoldsCorrection;
};

// Runs each case over the kind with Conn as the book's link: the clerk types a new row named
// Base and the case's number and clicks 确定; the write's answer is lost before it ran or after
// the book stored it, and the read again works, finds no server, or fails at the row. The one
// box of each save says what the book holds; a save not stored or not known opens the dialog
// again on his input, where he may correct it and click 确定 again (that write's answer may be
// lost in turn), and his last 确定 (the server back) saves it. In the end the book holds the
// row once, with his correction when he made one, the loop answers it, and "保存失败" is never
// asked.
inline void RunLostNewRowCases(TScriptedUIService& Ui, TLosingConn& Conn, const TNewRowKind& Kind, const QString& Base) {
    enum TRead { Works, NoServer, RowReadFails };
    using TLose = TLosingConn::TLose;
    // One 确定: what becomes of its write and of the read again, after the clerk corrected
    // his input or not.
    struct TRound {
        TLose Lose;
        TRead Read;
        bool Correct = false;
    };
    struct TCase {
        const char* Name;
        QList<TRound> Rounds; // each save that says what the book holds, in one box each
        QList<TUIKind> Told;  // those boxes; after the last of them but Info, one more save stores it
        int Batches;          // batches that reached the book
    };
    const TCase cases[] = {
        {"stored, the answer lost", {{TLose::AfterRun, Works}}, {TUIKind::Info}, 1},
        {"lost before it ran", {{TLose::BeforeRun, Works}}, {TUIKind::Warning}, 1},
        {"stored, no server for the read", {{TLose::AfterRun, NoServer}}, {TUIKind::Error}, 2},
        {"lost before it ran, no server for the read", {{TLose::BeforeRun, NoServer}}, {TUIKind::Error}, 1},
        {"stored, the row's read failing at two saves",
         {{TLose::AfterRun, RowReadFails}, {TLose::None, RowReadFails}},
         {TUIKind::Error, TUIKind::Error},
         2},
        // The row is stored by then: the correction is a write over it, whose own answer is
        // lost; the row as the first input stored it never counts as the correction's.
        {"stored, no server for the read, the correction lost before it ran",
         {{TLose::AfterRun, NoServer}, {TLose::BeforeRun, Works, true}},
         {TUIKind::Error, TUIKind::Warning},
         2},
        {"stored, no server for the read, the correction lost before it ran and no server for the read",
         {{TLose::AfterRun, NoServer}, {TLose::BeforeRun, NoServer, true}},
         {TUIKind::Error, TUIKind::Error},
         2},
        {"stored, no server for the read, the correction stored and its answer lost",
         {{TLose::AfterRun, NoServer}, {TLose::AfterRun, Works, true}},
         {TUIKind::Error, TUIKind::Info},
         2},
    };
    const auto ok = [](QDialog& d) { QTest::mouseClick(d.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton); };
    const auto rowRead = [](const QString& Sql) { return Sql.contains(u"ModifiedTime,Status"_qs); };
    int number = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = Base + QString::number(++number);
        bool corrected = false;
        Ui.Shown.clear();
        Conn.Back();
        Conn.Reconnects = 0;
        const int batches = Conn.Batches;
        for (int i = 0; i < c.Rounds.size(); ++i)
            Ui.AnswerDialog([&, number, r = c.Rounds[i], first = i == 0](QDialog& d) {
                if (first)
                    Kind.Fill(d, name, number);
                else
                    EXPECT_EQ(Kind.Name(d), name) << "back in the dialog with his input";
                // The server goes on; the read again of this save may not.
                Conn.Back();
                Conn.ReadFails = {};
                if (r.Correct) {
                    Kind.Correct(d);
                    corrected = true;
                }
                if (r.Read == RowReadFails) Conn.ReadFails = rowRead;
                Conn.Lose = r.Lose;
                // The reads of the dialog's own checks work; the read again may not.
                Conn.BeforeBatch = [&Conn, noServer = r.Read == NoServer] { Conn.ReadsFail = noServer; };
                ok(d);
            });
        if (c.Told.last() != TUIKind::Info)
            Ui.AnswerDialog([&](QDialog& d) {
                EXPECT_EQ(Kind.Name(d), name) << "back in the dialog with his input";
                Conn.Back();
                Conn.ReadFails = {};
                Conn.BeforeBatch = {};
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
        EXPECT_EQ(Kind.HoldsCorrection(name), corrected) << "the book holds his last input";
        EXPECT_EQ(Conn.Batches - batches, c.Batches);
        EXPECT_GE(Conn.Reconnects, 1) << "the read again opened the link again";
    }
}

} // namespace kv::test
