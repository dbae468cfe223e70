// Ware editing as a user works it: the append dialog over the ware folder (name typed, OK
// refused without a number, the number button, prices as expressions, unit and measure, several
// wares in one run), the edit dialog on a saved ware with the number's uniqueness check, the
// number rule through the rule button and its dialog, the place of origin taken from a chosen
// provider, an edit whose save's answer was lost after the book stored it, and a new ware whose
// save's answer was lost, in each outcome and in the folder's dialog on a hosted book.
#include "basedata/B.Ware.EditContext.h"
#include "basedata/B.Ware.Frm.h"
#include "basedata/Orvane.BaseSNRule.Fm.h"
#include "basedata/tests/TestNewRowLost.h"
#include "basedata/tests/TestWareBook.h"
#include "bookserver/tests/BookdProcess.h"

#include "Core.UI/Mneyedit.h"
#include "core/Velm.Prog.h"
#include "elements/Sql.DBPathFolder.h"
#include "core/tests/TestModal.h"
#include "core/tests/TestShots.h"
#include "elements/tests/TestLosingConn.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

namespace kv::test {
namespace {

class TFrmWareTest : public TWareTestBase {
protected:
    TScriptedUIService Ui;

    static TFrmWare& Frame(QDialog& Dialog) {
        TFrmWare* frame = dynamic_cast<TFrmWare*>(Dialog.findChild<QWidget*>(u"FrmWare"_qs));
        if (!frame) throw std::runtime_error("no ware frame");
        return *frame;
    }
    // Letters and digits as key clicks; Chinese text as the input method commits it.
    static void Type(QWidget* Edit, const QString& Text) {
        Edit->setFocus();
        for (QChar c : Text) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(Edit, QString(c));
                continue;
            }
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(Edit, &commit);
        }
    }
    static void Ok(QDialog& Dialog) { QTest::mouseClick(Dialog.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton); }
    QStringList Balloons() {
        QStringList texts;
        for (const auto& shown : Ui.ShownOf(TUIKind::Balloon))
            texts << shown.Caption + u"|"_qs + shown.Text;
        Ui.Shown.clear();
        return texts;
    }
    QString Column(const TGUID& Ware, const QString& Name) {
        return Conn->Value(Format(u"select %s from EWare where IID=%s;", {Name, G(Ware)})).ToString();
    }
    QList<Ref<IInterface>> NewWares() {
        const Ref<TWareFolderConvert> convert = MakeRef<TWareFolderConvert>();
        convert->Set_AccountBook(Book.get());
        const Ref<IInterface> root = convert->F_IIDToElement(nullptr, KvWareTypeIID);
        return convert->D_New(root.get(), {});
    }
};

} // namespace

TEST_F(TFrmWareTest, ANewWareIsTypedNumberedAndSaved) {
    AddWare(u"0001"_qs, u"旧件"_qs);
    Ui.AnswerDialog([this](QDialog& d) {
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        TFrmWare& f = Frame(d);
        Type(f.EWareName, u"刹车盘"_qs);
        Ok(d);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(Balloons(), QStringList{u"数据无效|[配件编号]不能为重复。"_qs});
        EXPECT_EQ(QApplication::focusWidget(), f.ESerialCode);

        QTest::mouseClick(f.BtSetSN, Qt::LeftButton);
        EXPECT_EQ(f.ESerialCode->text(), u"0002"_qs);
        QTest::mouseClick(f.BtFactory_SN, Qt::LeftButton);
        Type(f.EOutPrice, u"12*2"_qs);
        Type(f.EInPrice, u"15.5"_qs);
        f.EUnitName->lineEdit()->selectAll();
        Type(f.EUnitName->lineEdit(), u"公斤"_qs);
        QTest::mouseClick(f.EUnitisDecimal, Qt::LeftButton, {}, QPoint(5, f.EUnitisDecimal->height() / 2));
        Type(f.EComments, u"前轮"_qs);
        d.grab().save(ShotPath(u"ware_frame.png"_qs));
        Ok(d);
        EXPECT_FALSE(d.isVisible());
    });
    const QList<Ref<IInterface>> saved = NewWares();
    ASSERT_EQ(saved.size(), 1);
    const TGUID iid = Supports<IUniqueObject>(saved[0])->IID();
    EXPECT_EQ(Column(iid, u"WareName"_qs), u"刹车盘"_qs);
    EXPECT_EQ(Column(iid, u"SerialCode"_qs), u"0002"_qs);
    EXPECT_EQ(Column(iid, u"FactorySN"_qs), u"0002"_qs);
    EXPECT_EQ(Conn->Value(Format(u"select OutPrice from EWare where IID=%s;", {G(iid)})).ToCurrency(), Currency(24));
    EXPECT_EQ(Conn->Value(Format(u"select InPrice from EWare where IID=%s;", {G(iid)})).ToCurrency(),
              Currency::FromDouble(15.5));
    EXPECT_EQ(Column(iid, u"unitName"_qs), u"公斤"_qs);
    EXPECT_TRUE(Conn->Value(Format(u"select unitisDecimal from EWare where IID=%s;", {G(iid)})).ToBool());
    EXPECT_EQ(Column(iid, u"Comments"_qs), u"前轮"_qs);
    EXPECT_EQ(Column(iid, u"PathIID"_qs), KvWareTypeIID.ToString());
}

// A new ware whose save's answer was lost is told what the book holds, and stored once.
TEST_F(TFrmWareTest, ANewWareWhoseAnswerWasLostIsToldWhatTheBookHolds) {
    const Ref<TLosingConn> conn = MakeRef<TLosingConn>(Ref<ISqlDataConn>(Conn));
    Book->Init_DataConn(conn.get(), nullptr);
    const auto own = qScopeGuard([&] { Book->Init_DataConn(Conn.get(), nullptr); });
    TNewRowKind ware;
    ware.Fill = [](QDialog& d, const QString& Name, int Case) {
        TFrmWare& f = Frame(d);
        Type(f.EWareName, Name);
        Type(f.ESerialCode, u"L-%1"_qs.arg(Case));
        Type(f.EOutPrice, u"30"_qs);
    };
    ware.Name = [](QDialog& d) { return Frame(d).EWareName->text(); };
    ware.NewRows = [this] { return NewWares(); };
    ware.Rows = [this](const QString& Name) {
        return Conn->Value(u"select count(*) from EWare where WareName="_qs + S(Name)).ToInt();
    };
    // 零售价 30 corrected to 500.
    ware.Correct = [](QDialog& d) {
        TFrmWare& f = Frame(d);
        f.EOutPrice->setFocus();
        f.EOutPrice->selectAll();
        Type(f.EOutPrice, u"500"_qs);
    };
    ware.HoldsCorrection = [this](const QString& Name) {
        return Conn->Value(u"select OutPrice from EWare where WareName="_qs + S(Name)).ToCurrency() == Currency(500);
    };
    RunLostNewRowCases(Ui, *conn, ware, u"刹车片"_qs);
}

TEST_F(TFrmWareTest, WaresAddedInOneRunComeBackInTheOrderSaved) {
    const QStringList names{u"甲"_qs, u"乙"_qs, u"丙"_qs};
    for (int i = 0; i < names.size(); ++i)
        Ui.AnswerDialog([this, name = names[i], more = i + 1 < names.size()](QDialog& d) {
            TFrmWare& f = Frame(d);
            EXPECT_EQ(f.EWareName->text(), QString()); // the buffer was cleared
            Type(f.EWareName, name);
            QTest::mouseClick(f.BtSetSN, Qt::LeftButton);
            d.findChild<QCheckBox*>()->setChecked(more);
            Ok(d);
        });
    const QList<Ref<IInterface>> saved = NewWares();
    QStringList captions;
    for (const Ref<IInterface>& ware : saved)
        captions << Supports<IElement>(ware)->Caption() + Supports<IWareElement>(ware)->Get_SerialCode();
    EXPECT_EQ(captions, (QStringList{u"甲0001"_qs, u"乙0002"_qs, u"丙0003"_qs}));
}

TEST_F(TFrmWareTest, AWareWithoutANameIsRefusedAtTheName) {
    Ui.AnswerDialog([this](QDialog& d) {
        Type(Frame(d).ESerialCode, u"X-1"_qs);
        Ok(d);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(Balloons(), QStringList{u"必录项|[配件名称]不能为空。"_qs});
    });
    EXPECT_TRUE(NewWares().isEmpty());
    EXPECT_EQ(Conn->Count(u"EWare"_qs, u"SerialCode='X-1'"_qs), 0);
}

TEST_F(TFrmWareTest, EditingKeepsItsOwnNumberAndRefusesAnother) {
    AddWare(u"P-2"_qs, u"火花塞"_qs);
    const Ref<TAdvWareElement> ware = AddWare(u"P-1"_qs, u"机滤"_qs, 5, 9);
    ware->Detail.BarCode = u"690123"_qs;
    // Unchanged: its own row does not count as a second use of the number.
    Ui.AnswerDialog([](QDialog& d) {
        EXPECT_EQ(Frame(d).EOutPrice->Value(), Currency(9));
        Ok(d);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(ware->Edit(), S_OK);
    EXPECT_TRUE(Balloons().isEmpty());

    Ui.AnswerDialog([this](QDialog& d) {
        TFrmWare& f = Frame(d);
        f.ESerialCode->selectAll();
        Type(f.ESerialCode, u"P-2"_qs);
        Ok(d);
        EXPECT_EQ(Balloons(), QStringList{u"数据无效|[配件编号]不能为重复。"_qs});
        f.ESerialCode->selectAll();
        Type(f.ESerialCode, u"P-3"_qs);
        f.EWareName->selectAll();
        Type(f.EWareName, u"机油滤清器"_qs);
        Ok(d);
    });
    EXPECT_EQ(ware->Edit(), S_OK);
    EXPECT_EQ(Column(ware->IID(), u"SerialCode"_qs), u"P-3"_qs);
    EXPECT_EQ(Column(ware->IID(), u"WareName"_qs), u"机油滤清器"_qs);
    EXPECT_EQ(ware->Detail.BarCode, u"690123"_qs); // not edited here

    // The contexts edit wares only.
    TWareEditContext context;
    context.CreateUI();
    const Ref<TFakeCust> other = MakeRef<TFakeCust>(0, 0);
    EXPECT_EQ(context.ReadObj(other.get()), S_FALSE);
    EXPECT_EQ(context.WriteObj(other.get()), E_FAIL);
    QStringList holds;
    int32_t mask = 0;
    TWareAppendContext().Init_HoldValues(holds, mask);
    EXPECT_EQ(holds, QStringList{u"自动编号"_qs});
    EXPECT_EQ(mask, 1);
}

TEST_F(TFrmWareTest, NumberRulesProposeFromMatchingRows) {
    for (const QString& sn : {u"W.1"_qs, u"W2"_qs, u"W-9"_qs, u"X.1"_qs})
        AddWare(sn, u"件"_qs);
    const Ref<TAdvWareElement> ware = AddWare(QString(), u"新件"_qs);
    TWareEditContext context;
    context.CreateUI();
    ASSERT_EQ(context.ReadObj(static_cast<IWareElement*>(ware.get())), S_OK);
    TFrmWare& f = *context.Frm();

    // Without a rule: the plain four-digit number.
    f.SetSN();
    EXPECT_EQ(f.ESerialCode->text(), u"0006"_qs);

    const Ref<IProgramOption> option = GetProgram()->Get_Option();
    option->SetAutoSNRule(u"TWareElement"_qs, u"W"_qs, 0);
    f.SetSN();
    EXPECT_EQ(f.ESerialCode->text(), u"W.4"_qs);

    // Through the rule button: the stored rule shows; an empty prefix is refused; a new prefix
    // and style are stored.
    Ui.ChooseMenuItem(u"编号自动生成规则"_qs);
    Ui.AnswerDialog([this](QDialog& d) {
        auto& rule = dynamic_cast<TFmAutoSNRule&>(d);
        EXPECT_EQ(rule.windowTitle(), u"自动编号规则"_qs);
        EXPECT_EQ(rule.EPreSN->text(), u"W"_qs);
        EXPECT_FALSE(rule.ENoPreSN->isChecked());
        rule.EPreSN->clear();
        QTest::mouseClick(rule.BtOK, Qt::LeftButton);
        EXPECT_TRUE(rule.isVisible());
        EXPECT_EQ(Balloons(), QStringList{u"请输入编号前缀|请输入编号前缀"_qs});
        Type(rule.EPreSN, u"P"_qs);
        rule.FStyles->button(2)->click();
        d.grab().save(ShotPath(u"sn_rule.png"_qs));
        QTest::mouseClick(rule.BtOK, Qt::LeftButton);
    });
    QTest::mouseClick(f.btnRule, Qt::LeftButton);
    QString prefix;
    int style = -1;
    ASSERT_TRUE(option->GetAutoSNRule(u"TWareElement"_qs, prefix, style));
    EXPECT_EQ(prefix, u"P"_qs);
    EXPECT_EQ(style, 2);
    f.SetSN();
    EXPECT_EQ(f.ESerialCode->text(), u"P-1"_qs);
}

TEST_F(TFrmWareTest, RuleDialogWithoutARuleOffersNoPrefix) {
    Ui.AnswerDialog([](QDialog& d) {
        auto& rule = dynamic_cast<TFmAutoSNRule&>(d);
        EXPECT_TRUE(rule.ENoPreSN->isChecked());
        EXPECT_FALSE(rule.EPreSN->isEnabled());
        EXPECT_FALSE(rule.ESNStyle->isVisible());
        rule.ENoPreSN->click();
        EXPECT_TRUE(rule.EPreSN->isEnabled());
        EXPECT_TRUE(rule.ESNStyle->isVisible());
        rule.ENoPreSN->click();
        rule.FStyles->button(1)->click();
        QTest::mouseClick(rule.BtOK, Qt::LeftButton);
    });
    EXPECT_EQ(TOVEventBuilder{Book}.EditAutoSNRule(u"TCustElement"_qs), 1);
    QString prefix = u"?"_qs;
    int style = -1;
    ASSERT_TRUE(GetProgram()->Get_Option()->GetAutoSNRule(u"TCustElement"_qs, prefix, style));
    EXPECT_EQ(prefix, QString());
    EXPECT_EQ(style, 1);

    // Cancel stores nothing.
    EXPECT_EQ(TOVEventBuilder{Book}.EditAutoSNRule(u"TProviderElement"_qs), 0);
    EXPECT_FALSE(GetProgram()->Get_Option()->GetAutoSNRule(u"TProviderElement"_qs, prefix, style));
}

TEST_F(TFrmWareTest, PlaceOfOriginComesFromTheChosenProvider) {
    class TProvider : public TLifeObject, public virtual IProviderElement {
    public:
        TGUID IID() override { return GUID_NULL; }
        QString Caption() override { return u"博世"_qs; }
        QString Hint() override { return {}; }
        QString TypeName() override { return {}; }
    };
    QString searched;
    SelectProviderSlot() = [&searched](ISqlAccountBookElement*, const QString& Text) {
        searched = Text;
        return Ref<IProviderElement>(MakeRef<TProvider>());
    };
    TFrmWare f;
    Type(f.EManufacturer_Name, u"博"_qs);
    QTest::mouseClick(f.BtSelectProvider, Qt::LeftButton);
    EXPECT_EQ(searched, u"博"_qs);
    EXPECT_EQ(f.EManufacturer_Name->text(), u"博世"_qs);
    SelectProviderSlot() = {};
}

// The clerk edits a ware's 零售价 in its dialog, run modally as the program runs it, with keys
// and clicks through the window system; the book's link loses the save's answer after the
// book stored it. The save reads the row again and the box says that the edit is stored: the
// dialog does not come back, nothing asks whether to go back, and the book holds the price
// once.
class TWareEditLostTest : public TWareTestBase {
protected:
    TModalUIService Ui;

    // 零售价 typed as 20 through the window system, the dialog shot to Shot, and 确定 clicked
    // with the book's link (Conn) losing the answer after the book stored the save.
    static void PriceAndOkAnswerLost(QDialog& Dialog, TFrmWare& Frame, TLosingConn& Conn, const QString& Shot) {
        ClickThroughWindow(*Frame.EOutPrice);
        ASSERT_EQ(QApplication::focusWidget(), Frame.EOutPrice);
        KeyToFocusWindow(Qt::Key_A, Qt::ControlModifier);
        KeyToFocusWindow(Qt::Key_2);
        KeyToFocusWindow(Qt::Key_0);
        ASSERT_EQ(Frame.EOutPrice->Value(), Currency(20));
        Dialog.grab().save(ShotPath(Shot));
        Conn.Lose = TLosingConn::TLose::AfterRun;
        ClickThroughWindow(*Dialog.findChild<QPushButton*>(u"BtOK"_qs));
    }
    // One box said that the ware 刹车片 is stored, shot as the program shows it to Shot: the
    // dialog did not come back, nothing asked whether to go back, the book's link (Conn) took
    // one batch and was opened again for the read.
    void ExpectToldStored(const TLosingConn& Conn, const QString& Shot) {
        EXPECT_EQ(Ui.Unused(), 0);
        EXPECT_EQ(Ui.ShownOf(TUIKind::Dialog).size(), 1) << "the dialog did not come back";
        EXPECT_TRUE(Ui.ShownOf(TUIKind::YesNo).isEmpty()) << Ui.ShownOf(TUIKind::YesNo).value(0).Text.toStdString();
        const auto told = Ui.ShownOf(TUIKind::Info);
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0].Caption, u"保存"_qs);
        EXPECT_EQ(told[0].Text, u"信息刹车片 保存时没有收到帐套服务器的应答,重新读取后确认:信息已经保存。"_qs);
        EXPECT_EQ(Conn.Batches, 1) << "written once";
        EXPECT_GE(Conn.Reconnects, 1) << "the read again opened the link again";
        QMessageBox shot(QMessageBox::Information, told[0].Caption, told[0].Text);
        shot.show();
        shot.grab().save(ShotPath(Shot));
    }
};

TEST_F(TWareEditLostTest, AStoredEditWhoseAnswerWasLostIsToldStored) {
    const Ref<TAdvWareElement> ware = AddWare(u"P-1"_qs, u"刹车片"_qs, 5, 8);
    const Ref<TLosingConn> conn = MakeRef<TLosingConn>(Ref<ISqlDataConn>(Conn));
    Book->Init_DataConn(conn.get(), nullptr);
    const auto own = qScopeGuard([&] { Book->Init_DataConn(Conn.get(), nullptr); });
    Ui.AnswerModally([&](QDialog& d) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        auto* frame = dynamic_cast<TFrmWare*>(d.findChild<QWidget*>(u"FrmWare"_qs));
        ASSERT_TRUE(frame);
        PriceAndOkAnswerLost(d, *frame, *conn, u"ware_lost_dialog.png"_qs);
    });
    EXPECT_EQ(ware->Edit(), S_OK);
    ExpectToldStored(*conn, u"ware_lost_box.png"_qs);
    EXPECT_EQ(Conn->Value(u"select OutPrice from EWare where IID="_qs + G(ware->IID())).ToCurrency(), Currency(20));
    EXPECT_EQ(ware->Get_OutStandPrice(), Currency(20)) << "the ware as stored";
}

#ifdef ZEZER_BOOKD // where the target names the server program
// The clerk enters a new ware in the ware folder's dialog on a hosted book, run modally as the
// program runs it, with keys and clicks through the window system: 名称, 编号 and 零售价, then
// 确定. The book stores the ware and the link loses the answer. The save reads the row again
// on the server and the box says that the ware is stored: nothing asks whether to go back, the
// dialog does not come back, and the folder shows the ware once, also read again.
TEST_F(TWareEditLostTest, ANewWareStoredWhoseAnswerWasLostIsToldStoredAndShownOnce) {
    TBookdProcess served(QStringLiteral(ZEZER_BOOKD), QFileInfo(File.FileName).path());
    ASSERT_GT(served.Port, 0) << served.Server.Output().toStdString();
    const Ref<ISqlDataConn> hosted = HostedSqlConn(served.Port, u"账套"_qs, u"Administrator"_qs, QString());
    ASSERT_TRUE(hosted);
    const Ref<TLosingConn> conn = MakeRef<TLosingConn>(hosted);
    Book->Init_DataConn(conn.get(), nullptr);
    const auto own = qScopeGuard([&] { Book->Init_DataConn(Conn.get(), nullptr); });
    const Ref<TWareFolderConvert> convert = MakeRef<TWareFolderConvert>();
    convert->Set_AccountBook(Book.get());
    const Ref<IInterface> root = convert->F_IIDToElement(nullptr, KvWareTypeIID);
    auto* folder = dynamic_cast<TDBPathFolder*>(Supports<IPathFolder>(root).get());
    ASSERT_TRUE(folder);
    Ui.AnswerModally([&](QDialog& d) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        auto* frame = dynamic_cast<TFrmWare*>(d.findChild<QWidget*>(u"FrmWare"_qs));
        ASSERT_TRUE(frame);
        ClickThroughWindow(*frame->EWareName);
        ASSERT_EQ(QApplication::focusWidget(), frame->EWareName);
        // Chinese arrives as the input method's commit string.
        QInputMethodEvent commit;
        commit.setCommitString(u"刹车片"_qs);
        QApplication::sendEvent(QGuiApplication::focusObject(), &commit);
        ClickThroughWindow(*frame->ESerialCode);
        for (const Qt::Key key : {Qt::Key_8, Qt::Key_8, Qt::Key_0, Qt::Key_1})
            KeyToFocusWindow(key);
        ASSERT_EQ(frame->EWareName->text(), u"刹车片"_qs);
        ASSERT_EQ(frame->ESerialCode->text(), u"8801"_qs);
        PriceAndOkAnswerLost(d, *frame, *conn, u"ware_new_lost_dialog.png"_qs);
    });
    EXPECT_EQ(folder->NewElementEvent(), S_OK);
    ExpectToldStored(*conn, u"ware_new_lost_box.png"_qs);
    Variant stored;
    hosted->ExecuteOneValueSql(u"select count(*) from EWare where WareName='刹车片' and SerialCode='8801' and OutPrice=20"_qs,
                               stored);
    EXPECT_EQ(stored.ToInt(), 1);
    const auto shown = [&] {
        int rows = 0;
        const Ref<IInterfaceList> elements = folder->Get_Elements();
        for (int i = 0; i < elements->Count(); ++i)
            if (const Ref<IElement> element = Supports<IElement>(elements->Get(i)); element && element->Caption() == u"刹车片"_qs)
                ++rows;
        return rows;
    };
    EXPECT_EQ(shown(), 1) << "the folder shows the ware";
    ASSERT_EQ(folder->Synchronization(0, nullptr), S_OK);
    EXPECT_EQ(shown(), 1) << "the folder read again shows it once";
}
#endif

} // namespace kv::test
