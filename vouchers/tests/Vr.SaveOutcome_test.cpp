// A new out-store voucher saved through its dialog as a user saves it, when the write's answer
// does not come (a deadline, a lost link): the book is read again and the clerk is told what it
// holds, the voucher stored, not stored (back in the dialog with his lines) or not known (the
// read failing too, the dialog open again); saved again, the voucher is stored once. A draft's
// edit lost while another user saved it says so, keeps the clerk's lines and replaces the other
// user's change only on his choice; a purchase, a sale or a stock move saved after another
// user's session changed, posted or deleted it writes nothing over that unasked, its answer
// coming or lost, and a purchase draft saved in its dialog never undoes a post. A refusal
// that the server answered still says "保存失败" with the server's cause. Against the local book
// behind a connection that loses the answer, and against zezer-bookd stalled and refusing.
// A ware that cannot be read while the voucher is written (reads failing as the link comes back,
// the batch going through) never leaves a posted voucher stored without its stock rows: through
// the voucher's own save, a stock move's, the post of a draft from its page's menu and the
// dialog, on a local and a hosted book; and zezer-bookd killed again and again while vouchers
// are posted leaves each posted voucher stored once with its stock row.
#include "vouchers/Vr.InStoreRoom.EditContext.h"
#include "vouchers/Vr.MoveWare.h"
#include "vouchers/Vr.OutStoreRoom.EditContext.h"
#include "vouchers/Vr.OutStoreRoom.List.h"
#include "vouchers/tests/TestOutStore.h"

#include "Core.UI/Velm.GridEdit.h"
#include "Core.UI/uElementEdit.h"
#include "accountbook/DataConn.Cause.h"
#include "accountbook/DataConn.Dbx.Jet.h"
#include "bookserver/tests/BookdProcess.h"
#include "bookserver/tests/StalledServer.h"
#include "core/tests/TestModal.h"
#include "core/tests/TestShots.h"
#include "elements/tests/TestLosingConn.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kv;
using namespace kv::test;

namespace {

class TSaveOutcomeTest : public TOutStoreTestBase {
protected:
    TModalUIService Ui;
    TGUID Ware = AddWare(u"A1"_qs, u"刹车片"_qs, 10);
    TGUID Cust = AddCust(u"长沙车行"_qs);
    TGUID Room = AddRoom(u"一号库"_qs);
    QString SN = u"202612-001"_qs;

    TSaveOutcomeTest() {
        Book->BusinessDate = EncodeDate(2026, 12, 10);
        Run(u"update EWare set OutPrice=50;"_qs);
        Stock(Ware, Room, 10);
        AllowNegativeStock(true); // the dialog's checks read nothing of the stock
    }
    // Puts the book on Conn, as a login puts it on its link.
    void UseConn(ISqlDataConn* Conn) {
        Book->Init_DataConn(Conn, nullptr);
        Book->BusinessDate = EncodeDate(2026, 12, 10);
    }

    static TFrmOutStoreRoom& Frame(QDialog& Dialog) {
        auto* frame = Dialog.findChild<TFrmOutStoreRoom*>(u"FrmOutStoreRoom"_qs);
        if (!frame) throw std::runtime_error("no out-store frame");
        return *frame;
    }
    // Fills the dialog as the clerk types it: the customer and one line of two pieces of A1.
    void Fill(QDialog& Dialog) {
        TFrmOutStoreRoom& f = Frame(Dialog);
        f.DrawGrid1->setFocus();
        f.DrawGrid1->FocusCell(1, 1, true);
        QCoreApplication::processEvents();
        QTest::keyClicks(QApplication::focusWidget(), u"A1"_qs);
        f.DrawGrid1->FocusCell(5, 1, true);
        QCoreApplication::processEvents();
        QWidget* editor = QApplication::focusWidget();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, u"2"_qs);
        QTest::keyClick(editor, Qt::Key_Return);
        f.ECustElement->SetLinkeElement(Book->GetCustElement(Cust));
    }
    // The clerk's lines as the dialog shows them.
    static QString Lines(QDialog& Dialog) {
        TFrmOutStoreRoom& f = Frame(Dialog);
        return u"%1 %2"_qs.arg(f.WareSet->GetWareLineCnt()).arg(f.WareSet->GetWareNumber().ToDouble());
    }
    // OK with the posting question answered, the dialog not to open again after the save.
    void Save(QDialog& Dialog) {
        for (QCheckBox* box : Dialog.findChildren<QCheckBox*>())
            if (box->objectName() != u"EisDraft"_qs) box->setChecked(false);
        Ui.AnswerQuestion(true);
        QTest::mouseClick(Dialog.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton);
        EXPECT_FALSE(Dialog.isVisible()) << "the checks passed";
    }
    // A new stock move numbered SN of one piece of the ware from the room to Target; not saved.
    Ref<TMoveWareElement> NewMove(const QString& SN, int Status, const TGUID& Target) {
        const Ref<TMoveWareElement> move = MakeRef<TMoveWareElement>();
        move->Set_AccountBook(Book.get());
        move->Clear();
        move->PremDetail.SN = SN;
        move->SetVrStatus(Status);
        move->Detail.FromStoreRoomIID = Room;
        move->Detail.ToStoreRoomIID = Target;
        move->Detail.WareSetXML = LinesXml({{Ware, 1, 10}}, IMoveWareElement::InterfaceIID);
        move->Detail.WareAmount = Currency(10);
        move->Detail.WareNumber = Currency(1);
        move->Detail.WaresetLineCnt = 1;
        return move;
    }
    // The quantity of the first line typed anew as the clerk types it, through the window that
    // has the focus.
    static void TypeFirstQuantity(TFrmWareVoucher& F, Qt::Key Digit) {
        F.DrawGrid1->setFocus();
        F.DrawGrid1->FocusCell(5, 1, true);
        QCoreApplication::processEvents();
        KeyToFocusWindow(Qt::Key_A, Qt::ControlModifier);
        KeyToFocusWindow(Digit);
        KeyToFocusWindow(Qt::Key_Return);
    }
    Ref<IInterface> Enter() {
        const Ref<TOutStoreRoomConvert> convert = MakeRef<TOutStoreRoomConvert>();
        convert->Set_AccountBook(Book.get());
        return convert->NewVoucher();
    }
    // The boxes shown, as "kind|text" without their details.
    QStringList Boxes() const {
        QStringList boxes;
        for (const auto& shown : Ui.Shown)
            if (shown.Kind != TUIKind::Dialog && shown.Kind != TUIKind::OkCancel)
                boxes << u"%1|%2"_qs.arg(int(shown.Kind)).arg(shown.Text);
        return boxes;
    }
    // The vouchers of the number and their stock rows: "vouchers rows".
    QString Stored() {
        return u"%1 %2"_qs.arg(Count(u"V_OutStoreRoom"_qs, u"SN="_qs + S(SN)))
            .arg(Count(u"RWareOut"_qs, u"VSN="_qs + S(SN)));
    }

    // The read of a ware's own row (not the check "IID in (...)" of the dialog and the post).
    static bool IsWareRead(const QString& Sql) {
        return Sql.contains(u"EWare"_qs, Qt::CaseInsensitive) && !Sql.contains(u" in ("_qs, Qt::CaseInsensitive);
    }
    // Conn on the book, whose reads of a ware's row fail while Armed; Silent as the hosted
    // connection refuses while its link is down.
    Ref<TLosingConn> FailingWareReads(const Ref<ISqlDataConn>& Inner, bool Silent, const bool& Armed) {
        const Ref<TLosingConn> conn = MakeRef<TLosingConn>(Inner);
        conn->Silent = Silent;
        conn->ReadFails = [&Armed](const QString& Sql) { return Armed && IsWareRead(Sql); };
        UseConn(conn.get());
        return conn;
    }
    // What the book holds of the voucher numbered Number in Table: "vouchers rows-out rows-in".
    QString StoredOf(const QString& Table, const QString& Number) {
        return u"%1 %2 %3"_qs.arg(Count(Table, u"SN="_qs + S(Number)))
            .arg(Count(u"RWareOut"_qs, u"VSN="_qs + S(Number)))
            .arg(Count(u"RWareIn"_qs, u"VSN="_qs + S(Number)));
    }

    // Each way a posted voucher is written while its ware's row cannot be read: the write fails
    // and stores nothing of it; once the ware reads again the same write stores it whole.
    void CheckAWareReadThatFailsStoresNothing(const Ref<ISqlDataConn>& Inner, bool Silent) {
        const TGUID target = AddRoom(u"二号库"_qs);
        bool armed = false;
        const Ref<TLosingConn> conn = FailingWareReads(Inner, Silent, armed);
        const auto back = qScopeGuard([&] { UseConn(Conn.get()); });
        // The page's menu item of that caption, run as the user clicks it.
        const auto menu = [](TDbAtomVrElement& Voucher, const QString& Caption) {
            QList<QAction*> items;
            Voucher.InitContextMenu(items, GUID_NULL);
            QAction* chosen = nullptr;
            for (QAction* item : items)
                if (item->text() == Caption) chosen = item;
            EXPECT_TRUE(chosen) << Caption.toStdString();
            if (chosen) chosen->trigger();
            qDeleteAll(items);
        };
        struct TCase {
            const char* Name;
            QString Table;
            std::function<void(const QString& N)> Make; // the voucher numbered N, its ware read
            std::function<bool()> Write;                // true when stored as posted
            QString None;  // what the book holds after the write that failed
            QString Whole; // what the book holds once it is stored
        };
        Ref<TOutStoreRoomElement> out;
        Ref<TMoveWareElement> move;
        Ref<TAdVOutStoreRoomElement> draft;
        const TCase cases[] = {
            {"the out-store voucher's own save", u"V_OutStoreRoom"_qs,
             [&](const QString& N) { out = NewOutVoucher(N, 0, {{Ware, 2, 50}}, Cust, Room); },
             [&] { return out->Save() == TSaveOutcome::Saved; }, u"0 0 0"_qs, u"1 1 0"_qs},
            {"a stock move's own save", u"V_MoveWare"_qs,
             [&](const QString& N) { move = NewMove(N, 0, target); },
             [&] { return move->Save() == TSaveOutcome::Saved; }, u"0 0 0"_qs, u"1 1 1"_qs},
            {"a draft posted from its page", u"V_OutStoreRoom"_qs,
             [&](const QString& N) {
                 const Ref<TOutStoreRoomElement> saved = NewOutVoucher(N, -1, {{Ware, 1, 50}}, Cust, Room);
                 ASSERT_EQ(saved->Synchronization(1, nullptr), S_OK);
                 draft = ReadOut(saved->IID());
                 QString reason;
                 EXPECT_TRUE(draft->Check_Post(reason)) << reason.toStdString(); // its lines read
             },
             [&] {
                 Ui.AnswerQuestion(true);
                 menu(*draft, u"过账(&P)"_qs);
                 return Conn->Value(u"select Status from V_OutStoreRoom where IID="_qs + G(draft->IID())).ToInt() == 0;
             },
             u"1 0 0"_qs /* a draft still */, u"1 1 0"_qs},
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            const QString number = QString::fromLatin1(c.Name).left(12);
            c.Make(number);
            conn->FailedReads = 0;
            armed = true;
            EXPECT_FALSE(c.Write()) << "not stored while its ware cannot be read";
            armed = false;
            EXPECT_GT(conn->FailedReads, 0) << "the ware's read failed";
            EXPECT_EQ(StoredOf(c.Table, number), c.None);
            EXPECT_TRUE(c.Write());
            EXPECT_EQ(StoredOf(c.Table, number), c.Whole);
        }
        EXPECT_EQ(Ui.Unused(), 0);
    }
};

const QString Unanswered = u"单据202612-001 保存时没有收到帐套服务器的应答,"_qs;
const QString Cause = u"\n原因: 与服务器的连接中断"_qs;
const QString StoredText = Unanswered + u"重新读取后确认:单据已经保存。"_qs;
const QString NotStoredText = Unanswered + u"重新读取后确认:单据没有保存。\r\n请在编辑界面中再次保存。"_qs + Cause;
const QString UnknownText =
    Unanswered +
    u"重新读取也没有成功,不能确定单据是否已经保存。\r\n编辑界面保持打开,请稍后再次保存:再次保存时先查看单据是否已经保存,不会重复保存。"_qs +
    Cause;
const QString EarlierStoredText =
    u"单据202612-001 在之前那次没有收到应答的保存中已经保存,本次没有再次写入;此后在编辑界面中所做的修改没有保存。"_qs;

// Each way a lost answer can end: what the clerk is told, whether the dialog opens again with
// his lines, and that the book holds the voucher once whatever he does next.
// A save whose answer was lost is found stored, and its read back of the voucher is refused as
// the link goes down again: the save is told stored all the same (a raise would leave the
// dialog open, whose next OK writes the voucher's stock rows again), with one stock row.
TEST_F(TSaveOutcomeTest, AVoucherFoundStoredWhoseReadBackIsRefusedIsSavedOnce) {
    const Ref<TLosingConn> conn = MakeRef<TLosingConn>(Ref<ISqlDataConn>(Conn));
    UseConn(conn.get());
    const Ref<TOutStoreRoomElement> v = NewOutVoucher(SN, 0, {{Ware, 1, 50}}, Cust, Room);
    conn->Lose = TLosingConn::TLose::AfterRun;
    bool found = false; // the read that tells the outcome came
    conn->ReadFails = [&](const QString& Sql) -> bool {
        if (!Sql.contains(u"V_OutStoreRoom"_qs)) return false;
        if (!found) {
            found = true;
            return false;
        }
        throw EAbort(); // the hosted link's refusal while it is down
    };
    EXPECT_EQ(v->Save(), TSaveOutcome::Saved) << "no second save is offered";
    EXPECT_TRUE(found);
    conn->ReadFails = {};
    const QString stored = u"select count(*) from %1 where VIID in (select IID from V_OutStoreRoom where SN='%2')"_qs;
    EXPECT_EQ(Conn->Value(stored.arg(u"RWareOut"_qs, SN)).ToInt(), 1) << "one stock row";
}

TEST_F(TSaveOutcomeTest, ASaveWhoseAnswerIsLostReadsTheBookAgainAndStoresTheVoucherOnce) {
    struct TCase {
        const char* Name;
        TLosingConn::TLose Lose;
        bool ReadsFail;       // the read after the lost answer fails too
        QStringList Said;     // the boxes, in order
        int Dialogs;          // times the dialog opened
        int Batches;          // batches that reached the book
    };
    const int info = int(TUIKind::Info), warning = int(TUIKind::Warning), error = int(TUIKind::Error);
    const auto box = [](int Kind, const QString& Text) { return u"%1|%2"_qs.arg(Kind).arg(Text); };
    const TCase cases[] = {
        {"stored, then the answer lost", TLosingConn::TLose::AfterRun, false, {box(info, StoredText)}, 1, 1},
        {"lost before it ran", TLosingConn::TLose::BeforeRun, false, {box(warning, NotStoredText)}, 2, 1},
        {"lost before it ran, the read failing too", TLosingConn::TLose::BeforeRun, true, {box(error, UnknownText)}, 2, 1},
        {"stored, the read failing too", TLosingConn::TLose::AfterRun, true,
         {box(error, UnknownText), box(info, EarlierStoredText)}, 2, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Run(u"delete From V_OutStoreRoom;"_qs);
        Run(u"delete From RWareOut;"_qs);
        Ui.Shown.clear();
        const Ref<TLosingConn> conn = MakeRef<TLosingConn>(Ref<ISqlDataConn>(Conn));
        UseConn(conn.get());
        QString firstLines;
        Ui.AnswerDialog([&](QDialog& d) {
            Fill(d);
            firstLines = Lines(d);
            conn->Lose = c.Lose;
            // The server goes as the write goes out, after the dialog's checks read.
            conn->BeforeBatch = [&] { conn->ReadsFail = c.ReadsFail; };
            Save(d);
        });
        if (c.Dialogs > 1)
            Ui.AnswerDialog([&](QDialog& d) {
                EXPECT_EQ(Lines(d), firstLines) << "back in the dialog with his lines";
                EXPECT_EQ(Frame(d).ESN->text(), SN);
                d.grab().save(ShotPath(u"saveoutcome_again.png"_qs));
                conn->Back();
                // The customer is read again with the book (empty while it could not be read).
                Frame(d).ECustElement->SetLinkeElement(Book->GetCustElement(Cust));
                Save(d);
            });
        const Ref<IInterface> entered = Enter();
        EXPECT_EQ(Ui.Unused(), 0);
        EXPECT_EQ(Ui.ShownOf(TUIKind::Dialog).size(), c.Dialogs);
        EXPECT_EQ(Boxes(), c.Said);
        auto* shown = dynamic_cast<TOutStoreRoomElement*>(entered.get());
        ASSERT_TRUE(shown) << "the stored voucher shows";
        EXPECT_EQ(shown->GetSN(), SN);
        EXPECT_EQ(shown->GetVrStatus(), 0);
        EXPECT_EQ(Stored(), u"1 1"_qs) << "stored once, with its stock row once";
        EXPECT_EQ(conn->Batches, c.Batches) << "written once";
        EXPECT_GE(conn->Reconnects, 1) << "the read again opened the link again";
        // The first box as the clerk sees it.
        const auto boxes = Ui.ShownOf(c.ReadsFail ? TUIKind::Error : c.Lose == TLosingConn::TLose::AfterRun ? TUIKind::Info
                                                                                                        : TUIKind::Warning);
        ASSERT_FALSE(boxes.isEmpty());
        QMessageBox shot(QMessageBox::Information, boxes[0].Caption, boxes[0].Text);
        shot.setDetailedText(boxes[0].Details);
        shot.show();
        shot.grab().save(ShotPath(u"saveoutcome_%1.png"_qs.arg(&c - cases)));
    }
    UseConn(Conn.get());
}

TEST_F(TSaveOutcomeTest, AWareThatCannotBeReadAtTheWriteNeverLeavesAPostedVoucherWithoutItsStockRows) {
    CheckAWareReadThatFailsStoresNothing(Ref<ISqlDataConn>(Conn), false);
}

// Through the dialog: the dialog's checks read the ware, its read fails at the save. The clerk
// is asked whether to go back, with the read's cause; the voucher is stored whole once the ware
// reads again.
TEST_F(TSaveOutcomeTest, TheDialogsSaveWithAWareThatCannotBeReadAsksAndThenStoresTheVoucherWhole) {
    bool armed = false;
    const Ref<TLosingConn> conn = FailingWareReads(Ref<ISqlDataConn>(Conn), false, armed);
    const auto back = qScopeGuard([&] { UseConn(Conn.get()); });
    Ui.AnswerDialog([&](QDialog& d) {
        Fill(d);
        conn->BeforeBatch = [&] { EXPECT_EQ(Stored(), u"0 0"_qs); };
        armed = true;
        Save(d);
        Ui.AnswerQuestion(true); // back to the dialog
    });
    Ui.AnswerDialog([&](QDialog& d) {
        EXPECT_EQ(Lines(d), u"1 2"_qs) << "back in the dialog with his lines";
        EXPECT_EQ(Stored(), u"0 0"_qs) << "nothing stored while the ware could not be read";
        armed = false;
        Save(d);
    });
    const Ref<IInterface> entered = Enter();
    EXPECT_EQ(Ui.Unused(), 0);
    EXPECT_GT(conn->FailedReads, 0);
    const auto asked = Ui.ShownOf(TUIKind::YesNo);
    ASSERT_EQ(asked.size(), 1) << Boxes().join(u"\n"_qs).toStdString();
    EXPECT_TRUE(asked[0].Text.startsWith(u"单据202612-001 保存失败,是否返回编辑界面"_qs)) << asked[0].Text.toStdString();
    ASSERT_TRUE(entered);
    EXPECT_EQ(Stored(), u"1 1"_qs) << "stored once, with its stock row";
}

#ifdef ZEZER_BOOKD // where the target names the server program

// The book of the fixture served by zezer-bookd, and the book put on the administrator's
// session there.
class THostedSaveTest : public TSaveOutcomeTest {
protected:
    QString Folder = QFileInfo(File.FileName).path();
    std::unique_ptr<TBookdProcess> Server;
    Ref<ISqlDataConn> Hosted;

    // A server of the book (the one before it gone first: a folder has one server) and the
    // administrator's session there; StartedAgain: on a port where a server is started again
    // after a kill, which no other program's connection takes meanwhile.
    void Serve(bool StartedAgain = false) {
        Hosted = nullptr;
        Server.reset();
        Server = StartedAgain ? BookdOnAPortOfItsOwn(QStringLiteral(ZEZER_BOOKD), Folder)
                              : std::make_unique<TBookdProcess>(QStringLiteral(ZEZER_BOOKD), Folder);
        ASSERT_TRUE(Server) << "a server on a port of its own";
        ASSERT_GT(Server->Port, 0) << Server->Server.Output().toStdString();
        Hosted = HostedSqlConn(Server->Port, u"账套"_qs, u"Administrator"_qs, QString());
        ASSERT_TRUE(Hosted);
    }
    // The draft stored in the book, which a server then serves: the draft's IID.
    TGUID StoredThenServed(TDbAtomVrElement& Draft) {
        EXPECT_EQ(Draft.Synchronization(1, nullptr), S_OK);
        Serve();
        return Draft.IID();
    }
    // Another user's program: a session of its own on the server.
    Ref<ISqlDataConn> OtherSession() {
        return HostedSqlConn(Server->Port, u"账套"_qs, u"Administrator"_qs, QString());
    }
    ~THostedSaveTest() override {
        UseConn(Conn.get());
        Hosted = nullptr;
    }
};

// The server stalls before the write reaches it and stays stalled past the write's wait and the
// read again: the clerk reads that whether the voucher was stored is not known, with the lost
// link as the cause, and is back in the dialog with his lines. The stalled server goes and a
// new one serves the book on the same port: the save again stores the voucher once.
TEST_F(THostedSaveTest, AWriteTheStalledServerLeavesUnansweredIsNotKnownAndTheSaveAgainStoresItOnce) {
    Serve(true);
    const Ref<ISqlDataConn> hosted = Hosted;
    ASSERT_TRUE(hosted);
    const Ref<TLosingConn> conn = MakeRef<TLosingConn>(hosted);
    UseConn(conn.get());
    std::unique_ptr<TBookdProcess> gone; // the stalled server, killed: it outlives its guard
    TStallGuard stall(Server->Server);
    const int silence = TDbxTimeouts::SilenceMs.exchange(3000);
    const int connect = TDbxTimeouts::ConnectMs.exchange(2000);
    const auto restore = qScopeGuard([&] {
        TDbxTimeouts::SilenceMs = silence;
        TDbxTimeouts::ConnectMs = connect;
    });
    bool stalled = false;
    Ui.AnswerDialog([&](QDialog& d) {
        Fill(d);
        conn->BeforeBatch = [&] {
            stall.Stall();
            stalled = true; // Stall returns once every thread of the server has stopped
        };
        Save(d);
    });
    Ui.AnswerDialog([&](QDialog& d) {
        EXPECT_EQ(Lines(d), u"1 2"_qs) << "back in the dialog with his lines";
        // The stalled server goes; another serves the book on the same port.
        const int port = Server->Port;
        Server->Server.Kill();
        ASSERT_TRUE(Server->Server.WaitForFinished(60000));
        auto next = std::make_unique<TBookdProcess>(QStringLiteral(ZEZER_BOOKD), Folder, port);
        ASSERT_EQ(next->Port, port) << next->Server.Output().toStdString();
        gone = std::exchange(Server, std::move(next));
        dynamic_cast<TJetDbxConn*>(hosted.get())->SetReconnectInterval(100);
        ASSERT_TRUE(QTest::qWaitFor([&] { return hosted->ConnectOK(); }, 60000)) << "the link is found again";
        Frame(d).ECustElement->SetLinkeElement(Book->GetCustElement(Cust));
        Save(d);
    });
    const Ref<IInterface> entered = Enter();
    EXPECT_TRUE(stalled);
    EXPECT_EQ(Ui.Unused(), 0);
    const auto errors = Ui.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 1) << Boxes().join(u"\n"_qs).toStdString();
    // The cause names the server that did not answer.
    EXPECT_EQ(errors[0].Text, UnknownText.chopped(Cause.size()) +
                                  u"\n原因: 帐套服务器 127.0.0.1,%1 没有应答"_qs.arg(Server->Port));
    EXPECT_EQ(Boxes().size(), 1) << Boxes().join(u"\n"_qs).toStdString();
    ASSERT_TRUE(entered);
    EXPECT_EQ(Stored(), u"1 1"_qs) << "stored once, with its stock row once";
}

TEST_F(THostedSaveTest, AWareThatCannotBeReadAtTheWriteNeverLeavesAPostedVoucherWithoutItsStockRows) {
    Serve();
    CheckAWareReadThatFailsStoresNothing(Hosted, true);
}

// The server is killed and started again on its port, again and again, while out-store vouchers
// are posted, each saved again until it is saved: every voucher is stored once, and each with
// its stock row.
TEST_F(THostedSaveTest, VouchersPostedWhileTheServerIsKilledAgainAndAgainAreStoredWithTheirStockRows) {
    Serve(true);
    const Ref<ISqlDataConn> hosted = Hosted;
    ASSERT_TRUE(hosted);
    UseConn(hosted.get());
    dynamic_cast<TJetDbxConn*>(hosted.get())->SetReconnectInterval(50);
    const int silence = TDbxTimeouts::SilenceMs.exchange(3000);
    const int connect = TDbxTimeouts::ConnectMs.exchange(2000);
    const auto restore = qScopeGuard([&] {
        TDbxTimeouts::SilenceMs = silence;
        TDbxTimeouts::ConnectMs = connect;
    });
    // The lines, with the ware read while the server is up; each post writes them.
    const QString lines = NewOutVoucher(QString(), 0, {{Ware, 1, 50}})->Detail.WareSetXML;
    // The killer owns the server while it runs: kill, wait until gone, start again on the port.
    // It kills a server only once the program has stored a voucher through it, at some point of
    // the next save or after it: each server, however slowly it starts and the program logs in
    // again on a busy machine, stores one.
    std::atomic<bool> done{false};
    std::atomic<int> kills{0}, restartFailures{0}, stored{0};
    const int port = Server->Port;
    std::thread killer([&] {
        QRandomGenerator random(120);
        while (!done) {
            const int seen = stored;
            while (!done && stored == seen) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::this_thread::sleep_for(std::chrono::milliseconds(random.bounded(60)));
            if (done) break;
            Server->Server.Kill();
            if (!Server->Server.WaitForFinished(60000)) ++restartFailures;
            ++kills;
            Server.reset();
            for (int i = 0; i < 20 && !Server; ++i) {
                auto next = std::make_unique<TBookdProcess>(QStringLiteral(ZEZER_BOOKD), Folder, port);
                if (next->Port == port)
                    Server = std::move(next);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!Server) {
                ++restartFailures;
                return;
            }
        }
    });
    const auto stop = qScopeGuard([&] {
        done = true;
        if (killer.joinable()) killer.join();
    });
    // At least Posts, and on until the server was killed a few times (a fast machine posts the
    // first ones before the first kill), within a bound.
    constexpr int Posts = 30, Kills = 10, MostPosts = 2000;
    int tries = 0, posted = 0;
    for (; (posted < Posts || kills < Kills) && posted < MostPosts && restartFailures == 0; ++posted) {
        const Ref<TOutStoreRoomElement> v =
            NewOutVoucher(u"K%1"_qs.arg(posted, 4, 10, QChar(u'0')), 0, {}, Cust, Room);
        v->Detail.WareSetXML = lines;
        v->Detail.WareAmount = v->Detail.WareAmountbeforeDiscount = Currency(50);
        v->Detail.WareNumber = Currency(1);
        v->Detail.WaresetLineCnt = 1;
        // A save whose read the connection refused while its link is down raises: not saved, as
        // the clerk sees it, who presses OK again.
        const auto saved = [&] {
            try {
                if (v->Save() != TSaveOutcome::Saved) return false;
                ++stored;
                return true;
            } catch (const Exception&) {
                return false;
            }
        };
        for (int again = 0; !saved(); ++again) {
            ASSERT_LT(again, 200) << "saved within 200 tries";
            ++tries;
            ASSERT_TRUE(QTest::qWaitFor([&] { return restartFailures > 0 || hosted->ConnectOK(); }, 60000))
                << "the link is found again";
            ASSERT_EQ(restartFailures, 0) << "the server started again on its port";
        }
    }
    done = true;
    killer.join();
    ASSERT_EQ(restartFailures, 0) << "the server started again on its port";
    EXPECT_GE(kills, Kills);
    EXPECT_EQ(Count(u"V_OutStoreRoom"_qs, u"SN like 'K%'"_qs), posted) << "each stored once";
    EXPECT_EQ(Count(u"V_OutStoreRoom"_qs, u"SN like 'K%' and Status=0 and "
                                          u"(select Count(1) from RWareOut where RWareOut.VIID=V_OutStoreRoom.IID)<>1"_qs),
              0)
        << "every posted voucher with its stock row";
    EXPECT_EQ(Count(u"RWareOut"_qs, u"VSN like 'K%'"_qs), posted);
    std::printf("%d posts, %d kills, %d saves again\n", Posts, int(kills), tries);
}

// A draft edited through its dialog: as the clerk presses "确定", another user's program saves the
// same voucher, and the clerk's write is lost before it reaches the server. The book is read
// again: the box says that another user changed the voucher, that the book holds none of the
// clerk's change, and asks whether his change replaces the other's. He goes back first: the
// dialog comes back with his lines, the book holding the other user's text. At his next "确定"
// he is asked again, and his lines replace the other user's.
TEST_F(THostedSaveTest, AnEditLostWhileAnotherUserSavedTheVoucherSaysSoAndKeepsTheClerksLines) {
    const TGUID iid = StoredThenServed(*NewOutVoucher(SN, -1, {{Ware, 2, 50}}, Cust, Room));
    const Ref<ISqlDataConn> other = OtherSession();
    ASSERT_TRUE(other);
    const Ref<TLosingConn> conn = MakeRef<TLosingConn>(Hosted);
    UseConn(conn.get());
    const Ref<TAdVOutStoreRoomElement> v = ReadOut(iid);
    ASSERT_TRUE(v);
    const QString row = u"IID="_qs + G(iid);
    // The clerk types 3 pieces in place of 2 and presses "确定".
    Ui.AnswerModally([&](QDialog& d) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        TFrmOutStoreRoom& f = Frame(d);
        ASSERT_EQ(Lines(d), u"1 2"_qs);
        TypeFirstQuantity(f, Qt::Key_3);
        ASSERT_EQ(Lines(d), u"1 3"_qs);
        conn->Lose = TLosingConn::TLose::BeforeRun;
        conn->BeforeBatch = [&] {
            ASSERT_EQ(other->ExecuteBatchSql(u"update V_OutStoreRoom set Comments='李四改过',ModifiedTime=now() where "_qs +
                                             row + u";"_qs),
                      S_OK);
        };
        ClickThroughWindow(*d.findChild<QPushButton*>(u"BtOK"_qs));
    });
    Ui.AnswerQuestion(false); // back to the dialog first
    // Back in the dialog: his lines; the book holds the other user's text and none of his.
    Ui.AnswerModally([&](QDialog& d) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        EXPECT_EQ(Lines(d), u"1 3"_qs) << "back in the dialog with his lines";
        EXPECT_EQ(Count(u"V_OutStoreRoom"_qs, row + u" and Comments='李四改过' and WareNumber=2"_qs), 1);
        d.grab().save(ShotPath(u"saveoutcome_changed_dialog.png"_qs));
        ClickThroughWindow(*d.findChild<QPushButton*>(u"BtOK"_qs));
    });
    Ui.AnswerQuestion(true); // asked again, his change replaces the other's
    EXPECT_EQ(v->Edit(), S_OK);
    EXPECT_EQ(Ui.Unused(), 0);
    const QString changed = Unanswered +
                            u"重新读取后确认:单据在此期间已被其他用户修改,帐套中没有本次的修改。\r\n"
                            u"是否以本次的修改替换其他用户的修改?\r\n选择“否”返回编辑界面,本次的修改仍在其中。"_qs +
                            Cause;
    const QString asked = u"%1|%2"_qs.arg(int(TUIKind::YesNo)).arg(changed);
    EXPECT_EQ(Boxes(), (QStringList{asked, asked}));
    EXPECT_EQ(conn->Reconnects, 1) << "the read again opened the link again";
    EXPECT_EQ(Count(u"V_OutStoreRoom"_qs, row + u" and Comments='' and WareNumber=3 and Status=-1"_qs), 1)
        << "his lines replaced the other user's change";
    const auto boxes = Ui.ShownOf(TUIKind::YesNo);
    ASSERT_EQ(boxes.size(), 2);
    QMessageBox shot(QMessageBox::Question, boxes[0].Caption, boxes[0].Text, QMessageBox::Yes | QMessageBox::No);
    shot.setDetailedText(boxes[0].Details);
    shot.show();
    shot.grab().save(ShotPath(u"saveoutcome_changed_box.png"_qs));
}

// A purchase draft edited in its dialog, run modally, as the clerk works it: while the dialog is
// open another user's program posts the draft through a session of its own, its stock row
// written. The clerk's click on "确定" saves nothing over the post: the box says that the other
// user posted it and that his draft is not saved over it; the dialog comes back with his lines;
// he closes it, and the voucher holds the post.
TEST_F(THostedSaveTest, APurchaseDraftSavedInItsDialogAfterAnotherUserPostedItLeavesThePost) {
    const TGUID provider = AddProvider(u"东风配件"_qs);
    const TGUID iid = StoredThenServed(*NewVoucher(SN, -1, {{Ware, 2, 10}}, provider, Room));
    // The other user's program: a book of its own on a session of its own.
    const Ref<ISqlDataConn> other = OtherSession();
    ASSERT_TRUE(other);
    const Ref<TInStoreBook> his = MakeRef<TInStoreBook>();
    his->Model = MakeRef<TKvDatabaseModel>();
    his->Init_DataConn(other.get(), nullptr);
    his->LoginAs(User);
    his->RoomIIDs = Book->RoomIIDs;
    const auto forget = qScopeGuard([&] {
        his->Paths.clear();
        his->RoomsRead.clear();
    });
    UseConn(Hosted.get());
    const Ref<TAdVInStoreRoomElement> v = Read(iid);
    ASSERT_TRUE(v);
    const auto lines = [](QDialog& d) {
        auto* f = d.findChild<TFrmInStoreRoom*>(u"FrmInStoreRoom"_qs);
        return f ? u"%1 %2"_qs.arg(f->WareSet->GetWareLineCnt()).arg(f->WareSet->GetWareNumber().ToDouble())
                 : u"no frame"_qs;
    };
    Ui.AnswerModally([&](QDialog& d) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        TFrmInStoreRoom& f = *d.findChild<TFrmInStoreRoom*>(u"FrmInStoreRoom"_qs);
        EXPECT_TRUE(f.EisDraft->isChecked());
        ASSERT_EQ(lines(d), u"1 2"_qs);
        // He types 3 pieces in place of 2.
        TypeFirstQuantity(f, Qt::Key_3);
        ASSERT_EQ(lines(d), u"1 3"_qs);
        // Meanwhile the other user posts the draft.
        const Ref<TAdVInStoreRoomElement> hisDraft = his->OLE().GetElement<TAdVInStoreRoomElement>(iid);
        ASSERT_TRUE(hisDraft);
        ASSERT_EQ(hisDraft->Post(true), S_OK);
        ClickThroughWindow(*d.findChild<QPushButton*>(u"BtOK"_qs));
    });
    Ui.AnswerModally([&](QDialog& d) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        EXPECT_EQ(lines(d), u"1 3"_qs) << "back in the dialog with his lines";
        d.grab().save(ShotPath(u"saveguard_purchase_dialog.png"_qs));
        KeyToFocusWindow(Qt::Key_Escape); // he closes it
    });
    EXPECT_EQ(v->Edit(), S_FALSE);
    EXPECT_EQ(Ui.Unused(), 0);
    const QString posted = u"单据%1 在编辑期间已被其他用户过账,本次的修改没有保存。\r\n"
                           u"该单据已不是草稿,本次的修改不能存为草稿。编辑界面保持打开,本次的修改仍在其中。"_qs.arg(SN);
    EXPECT_EQ(Boxes(), QStringList{u"%1|%2"_qs.arg(int(TUIKind::Warning)).arg(posted)});
    const QString row = u"VIID="_qs + G(iid);
    EXPECT_EQ(Count(u"V_InStoreRoom"_qs, u"IID="_qs + G(iid) + u" and Status=0"_qs), 1) << "the post stays";
    EXPECT_EQ(Count(u"RWareIn"_qs, row), 1);
    EXPECT_EQ(Count(u"RWareIn"_qs, row + u" and Amount=2"_qs), 1) << "the post's stock row";
    EXPECT_EQ(v->GetVrStatus(), 0) << "the voucher read back shows the post";
    const auto boxes = Ui.ShownOf(TUIKind::Warning);
    ASSERT_EQ(boxes.size(), 1);
    QMessageBox shot(QMessageBox::Warning, boxes[0].Caption, boxes[0].Text);
    shot.show();
    shot.grab().save(ShotPath(u"saveguard_purchase_box.png"_qs));
}

// The clerk's program and another user's, each with a session of its own on the server: a draft
// purchase, sale or stock move read by the clerk, changed, posted or deleted by the other user,
// then saved by the clerk's copy, its answer coming or lost. Nothing is written over the other
// user's change unasked: the box says what he did; the clerk's post replaces a change on his
// choice, stock rows and all; his draft is never saved over the post; a deleted voucher stays
// deleted when he says no.
TEST_F(THostedSaveTest, ASaveAfterAnotherUserChangedPostedOrDeletedAVoucherWritesNothingUnasked) {
    const TGUID target = AddRoom(u"二号库"_qs);
    const TGUID provider = AddProvider(u"东风配件"_qs);
    Serve();
    const Ref<ISqlDataConn> other = OtherSession();
    ASSERT_TRUE(other);
    const Ref<TLosingConn> conn = MakeRef<TLosingConn>(Hosted);
    struct TKind {
        const char* Name;
        QString Table;
        std::function<Ref<TDbAtomVrElement>(const QString& N)> Make; // a draft numbered N, not saved
        int StockRows; // the stock rows of the voucher posted
    };
    const TKind kinds[] = {
        {"purchase", u"V_InStoreRoom"_qs,
         [&](const QString& N) { return Ref<TDbAtomVrElement>(NewVoucher(N, -1, {{Ware, 1, 10}}, provider, Room)); }, 1},
        {"sale", u"V_OutStoreRoom"_qs,
         [&](const QString& N) { return Ref<TDbAtomVrElement>(NewOutVoucher(N, -1, {{Ware, 1, 50}}, Cust, Room)); }, 1},
        {"stock move", u"V_MoveWare"_qs,
         [&](const QString& N) { return Ref<TDbAtomVrElement>(NewMove(N, -1, target)); },
         2},
    };
    enum TOther { Changes, Posts, Deletes };
    struct TCase {
        TOther Other;
        bool Lost;      // the clerk's write loses its answer (it never reached the server)
        int SaveStatus; // the status his save writes
        std::vector<bool> Answers;
        const char16_t* Verb;
        QString Tail;
        TUIKind Box;
        bool Stored; // his save stored
    };
    const QString back = u"\r\n选择“否”返回编辑界面,本次的修改仍在其中。"_qs;
    const QString replace = u"\r\n是否以本次的修改替换其他用户的修改?"_qs + back;
    const QString noDraft = u"\r\n该单据已不是草稿,本次的修改不能存为草稿。编辑界面保持打开,本次的修改仍在其中。"_qs;
    const QString again = u"\r\n是否重新建立该单据?"_qs + back;
    const TCase cases[] = {
        {Changes, false, 0, {true}, u"修改", replace, TUIKind::YesNo, true},
        {Changes, true, 0, {true}, u"修改", replace, TUIKind::YesNo, true},
        {Posts, false, -1, {}, u"过账", noDraft, TUIKind::Warning, false},
        {Posts, true, -1, {}, u"过账", noDraft, TUIKind::Warning, false},
        {Deletes, false, -1, {false}, u"删除", again, TUIKind::YesNo, false},
        {Deletes, true, -1, {false}, u"删除", again, TUIKind::YesNo, false},
    };
    int run = 0;
    for (const TKind& kind : kinds)
        for (const TCase& c : cases) {
            const QString number = u"H%1"_qs.arg(++run, 2, 10, QChar(u'0'));
            SCOPED_TRACE(u"%1 %2, %3"_qs.arg(QString::fromLatin1(kind.Name), number, c.Lost ? u"lost"_qs : u"answered"_qs)
                             .toStdString());
            UseConn(Conn.get());
            const Ref<TDbAtomVrElement> v = kind.Make(number);
            ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
            const TGUID iid = v->IID();
            const QString row = u" where IID="_qs + G(iid) + u";"_qs;
            UseConn(conn.get());
            ASSERT_EQ(v->Refresh(), S_OK) << "the clerk's copy, read through his session";
            // The other user, through his own session.
            const QString act = c.Other == Changes ? u"update %1 set Comments='李四改过',ModifiedTime=now()"_qs
                                : c.Other == Posts ? u"update %1 set Status=0,ModifiedTime=now()"_qs
                                                   : u"delete from %1"_qs;
            ASSERT_EQ(other->ExecuteBatchSql(act.arg(kind.Table) + row), S_OK);
            // The clerk's input.
            v->SetVrStatus(c.SaveStatus);
            dynamic_cast<TDBVoucher&>(*v).PremDetail.Comments = u"张三改过"_qs;
            if (c.Lost) conn->Lose = TLosingConn::TLose::BeforeRun;
            Ui.Shown.clear();
            for (const bool answer : c.Answers)
                Ui.AnswerQuestion(answer);
            EXPECT_EQ(v->Save(), c.Stored ? TSaveOutcome::Saved : TSaveOutcome::EditAgain);
            EXPECT_EQ(Ui.Unused(), 0);
            const QString head =
                c.Lost ? u"单据%1 保存时没有收到帐套服务器的应答,重新读取后确认:单据在此期间已被其他用户%2,帐套中没有本次的修改。"_qs
                       : u"单据%1 在编辑期间已被其他用户%2,本次的修改没有保存。"_qs;
            EXPECT_EQ(Boxes(), QStringList{u"%1|%2"_qs.arg(int(c.Box))
                                               .arg(head.arg(number, QString::fromUtf16(c.Verb)) + c.Tail +
                                                    (c.Lost ? Cause : QString()))});
            const auto stockRows = [&] {
                return Count(u"RWareIn"_qs, u"VIID="_qs + G(iid)) + Count(u"RWareOut"_qs, u"VIID="_qs + G(iid));
            };
            if (c.Other == Deletes) {
                EXPECT_EQ(Count(kind.Table, u"IID="_qs + G(iid)), 0) << "stays deleted";
            } else {
                const QString comments = c.Stored ? u"张三改过"_qs : c.Other == Changes ? u"李四改过"_qs : QString();
                EXPECT_EQ(Count(kind.Table, u"IID="_qs + G(iid) + u" and Status=0 and Comments="_qs + S(comments)), 1);
                EXPECT_EQ(stockRows(), c.Stored ? kind.StockRows : 0) << "posted once, by whoever posted it";
            }
        }
    UseConn(Conn.get());
}

#endif

} // namespace
