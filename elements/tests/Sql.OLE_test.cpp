// The dialog loops of new elements on a real book, scripted through the user-interface
// service as a user works them: two saves in a row through a list's "new" item, one save, a
// cancelled dialog, a class without an append context, and a failed write with its question.
#include "elements/Sql.OLE.h"

#include "TestVoucher.h"
#include "core/uCommClass.h"
#include "elements/Sql.DbCollection.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The append dialog's content without a frame: each OK writes the next scripted comment.
class TAppendContext : public TLifeObject, public virtual IObjAppendContext {
public:
    QStringList Typed;
    int Reads = 0;

    bool CreateUI() override { return true; }
    bool AttachUI(QWidget*) override { return true; }
    void DetachUI() override {}
    QString Get_Caption() override { return u"入库单"_qs; }
    bool DoOK() override { return true; }
    HRESULT ReadObj(IInterface*) override {
        ++Reads;
        return S_OK;
    }
    HRESULT WriteObj(IInterface* Object) override;
    // "自动编号" and "保持单据日期", both held.
    void Init_HoldValues(QStringList& Captions, int32_t& Mask) override {
        Captions = {u"自动编号"_qs, u"保持单据日期"_qs};
        Mask = 3;
    }
};

Ref<TAppendContext> Appending;

// An in-store kind that the new-element loop (TOLE::NewElements) saves as a voucher's save
// does; without an append context.
class TSavedInStore : public TTestInStore {
public:
    TSaveOutcome SaveNew() { return Save(); }
};

// An in-store kind with an append context.
class TAppendInStore : public TSavedInStore {
public:
    Ref<IObjAppendContext> Class_AppendContext() override { return Appending; }
};

inline HRESULT TAppendContext::WriteObj(IInterface* Object) {
    auto* voucher = dynamic_cast<TTestInStore*>(Object);
    if (!voucher || Typed.isEmpty()) return E_FAIL;
    voucher->PremDetail.Comments = Typed.takeFirst();
    return S_OK;
}

// The in-store vouchers of the book.
class TAppendList : public TDbVrCollection<TAppendInStore> {
protected:
    QString ReadSql() override {
        return u"select "_qs + Get_AccountBook()->Get_DataBaseModel()->Get_VrFdList(InStoreTypeIID) +
               u" from V_InStoreRoom order by SN"_qs;
    }
};

// Clicks OK in the append dialog, with "保存后,继续新增" checked when More.
void Save(TScriptedUIService& UI, bool More) {
    UI.AnswerDialog([More](QDialog& d) {
        d.findChild<QCheckBox*>(u"cbContinue"_qs)->setChecked(More);
        d.findChild<QPushButton*>(u"BtOK"_qs)->click();
    });
}

struct TNewLoopTest : ::testing::Test {
    TScriptedUIService UI;
    TVoucherFile File;
    TVoucherFile::TOpened Program = File.Open();
    TOLE OLE{Program.Book};

    TNewLoopTest() { TestApp(); }
    void SetUp() override { Appending = MakeRef<TAppendContext>(); }
    void TearDown() override { Appending.reset(); }

    int Stored() { return Program.Conn->Count(u"V_InStoreRoom"_qs, u"1=1"_qs); }
};

} // namespace

TEST_F(TNewLoopTest, TwoSavesThroughTheListGiveTheListOfBoth) {
    const Ref<TFakeWindow> window = MakeRef<TFakeWindow>();
    Program.Book->ShowIn(static_cast<IViewWindow*>(window.get()));
    const Ref<TAppendList> list = MakeRef<TAppendList>();
    list->Set_AccountBook(Program.Book.get());
    ASSERT_EQ(list->Refresh(), S_OK);
    window->Route->Push(Ref<IInterface>(static_cast<ICollection*>(list.get())));

    Appending->Typed = {u"第一张"_qs, u"第二张"_qs};
    Save(UI, true);
    Save(UI, false);
    QList<QAction*> items;
    list->InitContextMenu(items, ICellView::InterfaceIID);
    ASSERT_EQ(items.size(), 3);
    items[1]->trigger();
    qDeleteAll(items);

    EXPECT_EQ(UI.Unused(), 0);
    EXPECT_EQ(Stored(), 2);
    const Ref<ICollection> entered = Supports<ICollection>(window->Route->Current());
    ASSERT_TRUE(entered);
    EXPECT_EQ(entered->Caption(), u"当前录入列表"_qs);
    ASSERT_EQ(entered->Get_Elements()->Count(), 2);
    const Ref<IVoucherElement> first = Supports<IVoucherElement>(entered->Get_Elements()->Get(0));
    const Ref<IVoucherElement> second = Supports<IVoucherElement>(entered->Get_Elements()->Get(1));
    EXPECT_EQ(first->GetComments(), u"第一张"_qs);
    EXPECT_EQ(second->GetComments(), u"第二张"_qs);
    EXPECT_NE(first->IID(), second->IID());
    // Numbered one after the other; the list shown before reads again when shown.
    EXPECT_NE(first->GetSN(), second->GetSN());
    EXPECT_EQ(list->Get_Synstatus(), SynStatusBlank);
}

TEST_F(TNewLoopTest, OneSaveGivesTheVoucherAndCancelNothing) {
    Appending->Typed = {u"一张"_qs};
    Save(UI, false);
    const Ref<IVoucherElement> one = Supports<IVoucherElement>(OLE.NewVoucher<TAppendInStore>());
    ASSERT_TRUE(one);
    EXPECT_EQ(one->GetComments(), u"一张"_qs);
    EXPECT_EQ(Stored(), 1);

    UI.AnswerDialog([](QDialog& d) { d.reject(); });
    EXPECT_FALSE(OLE.NewVoucher<TAppendInStore>());
    EXPECT_EQ(Stored(), 1);
    EXPECT_TRUE(OLE.NewElements<TAppendInStore>().isEmpty());
}

TEST_F(TNewLoopTest, ClassWithoutAnAppendContextIsRefused) {
    EXPECT_FALSE(OLE.NewVoucher<TTestInStore>());
    EXPECT_TRUE(OLE.NewElements<TSavedInStore>().isEmpty());
    const QList<TScriptedUIService::TShown> shown = UI.ShownOf(TUIKind::Error);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].Caption, u"新建终止"_qs);
    EXPECT_EQ(shown[0].Text, u"未实现 TTestInStore UI接口,无法进行单据新建操作"_qs);
    EXPECT_EQ(shown[1].Text, u"未实现 TSavedInStore UI接口,无法进行新建操作"_qs);
    EXPECT_TRUE(UI.ShownOf(TUIKind::Dialog).isEmpty());
    // Reading by the empty GUID touches no book at all.
    EXPECT_FALSE(TOLE{}.GetElement<TTestInStore>(GUID_NULL));
}

TEST_F(TNewLoopTest, FailedWriteAsksWhetherToGoBack) {
    Script(File.File.FileName, u"create trigger refuse before insert on V_InStoreRoom when new.Comments='坏' "
                               u"begin select raise(abort, 'refused'); end;"_qs);
    // Yes: the dialog opens again on the same input, and the next OK saves.
    Appending->Typed = {u"坏"_qs, u"好"_qs};
    Save(UI, false);
    UI.AnswerQuestion(true);
    Save(UI, false);
    const Ref<IVoucherElement> saved = Supports<IVoucherElement>(OLE.NewVoucher<TAppendInStore>());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->GetComments(), u"好"_qs);
    const QList<TScriptedUIService::TShown> asked = UI.ShownOf(TUIKind::YesNo);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].Caption, u"保存"_qs);
    EXPECT_TRUE(asked[0].Text.startsWith(u"单据"_qs));
    EXPECT_TRUE(asked[0].Text.section(u"\n详情: "_qs, 0, 0).endsWith(u" 保存失败,是否返回编辑界面\n原因: 写入的数据违反帐套的约束(例如记录重复)"_qs));

    // No: the loop ends with what was saved before.
    Appending->Typed = {u"又一张"_qs, u"坏"_qs};
    Save(UI, true);
    Save(UI, false);
    UI.AnswerQuestion(false);
    const QList<Ref<IInterface>> elements = OLE.NewElements<TAppendInStore>();
    ASSERT_EQ(elements.size(), 1);
    const QString refused = UI.ShownOf(TUIKind::YesNo).last().Text.section(u"\n详情: "_qs, 0, 0);
    EXPECT_TRUE(refused.startsWith(u"信息"_qs)) << refused.toStdString();
    EXPECT_TRUE(refused.endsWith(u" 保存失败,是否返回编辑界面\n原因: 写入的数据违反帐套的约束(例如记录重复)"_qs));
    EXPECT_EQ(Stored(), 2);
    EXPECT_EQ(UI.Unused(), 0);
}
