// An in-store voucher entered as a user enters it in the running program: the provider chosen
// in the selection dialog through the provider button, a line's ware chosen in the
// multi-selection dialog through the ware cell's button, the voucher saved and read back from
// the book file.
#include "Core.UI/Velm.GridEdit.h"
#include "Core.UI/tests/GridFixtures.h"
#include "Core.UI/uElementEdit.h"
#include "core/tests/TestShots.h"
#include "product/Kv.def.h"
#include "views/Velm.FmMultiSelect.h"
#include "views/tests/TestSelect.h"
#include "views/uCellView.h"
#include "vouchers/Vr.InStoreRoom.Frm.h"
#include "vouchers/Vr.InStoreRoom.h"
#include "workspace/tests/TestProduct.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

TEST(InStoreSelection, TheProviderAndAWareChosenInTheSelectionDialogsAreSavedWithTheVoucher) {
    TLoggedInBook scope;
    ASSERT_TRUE(scope.Book);
    scope.AddProvider(u"P01"_qs, u"博世汽配"_qs);
    const TGUID provider = scope.AddProvider(u"P02"_qs, u"东风配件"_qs);
    const TGUID pads = scope.AddWare(KvWareTypeIID, u"BRK-01"_qs, u"刹车片"_qs, 0, 12);
    scope.AddWare(KvWareTypeIID, u"BRK-02"_qs, u"刹车盘"_qs, 0, 40);
    scope.AddWare(KvWareTypeIID, u"FLT-01"_qs, u"机油滤清器"_qs, 0, 30);
    const Ref<INewable> vouchers = Supports<INewable>(scope.Book->QuerySyntaxObject(InStoreRoomVTypeIID.ToString()));
    ASSERT_TRUE(vouchers);

    TScriptedUIService ui;
    QStringList providers, wares;
    ui.AnswerDialog([&](QDialog& d) {
        ShowActive(&d);
        auto* f = d.findChild<TFrmInStoreRoom*>(u"FrmInStoreRoom"_qs);
        ASSERT_TRUE(f);

        // The provider: its number typed into the search box, Enter into the list, Enter.
        ui.AnswerDialog([&](QDialog& s) {
            auto& form = dynamic_cast<TFmSelect&>(s);
            ShowActive(&form);
            providers = ShownNames(form);
            TypeKeys(u"P02"_qs);
            PressKey(Qt::Key_Return);
            PressKey(Qt::Key_Return);
        });
        QTest::mouseClick(f->bSelectProvider, Qt::LeftButton);
        ShowActive(&d); // active again after the selection (offscreen activation is queued)
        EXPECT_EQ(f->EProviderElement->text(), u"东风配件"_qs);
        EXPECT_EQ(f->LbPriceRate->text(), u"单价=最近进价"_qs);

        // The ware: a part of its number typed into the ware cell and Enter open the wares
        // found for it; the first of the two brake parts is taken.
        ui.AnswerDialog([&](QDialog& s) {
            auto& form = dynamic_cast<TFmMultiSelect&>(s);
            ShowActive(&form);
            wares = ShownNames(form);
            EXPECT_EQ(form.ESearchWord->text(), u"BRK"_qs);
            form.grab().save(ShotPath(u"instore-selectware.png"_qs));
            PressKey(Qt::Key_Return);
        });
        f->DrawGrid1->setFocus();
        f->DrawGrid1->FocusCell(1, 1, true);
        QCoreApplication::processEvents();
        TypeKeys(u"BRK"_qs);
        PressKey(Qt::Key_Return);
        ShowActive(&d);
        ASSERT_EQ(f->WareSet->GetWareLineCnt(), 1);

        // The focus is back in the line, on its quantity: three of them.
        EXPECT_EQ(QApplication::focusWidget(), f->DrawGrid1->InplaceEditor());
        EXPECT_EQ(f->DrawGrid1->Col(), 5);
        TypeKeys(u"3"_qs);
        PressKey(Qt::Key_Return);
        d.grab().save(ShotPath(u"instore-selected.png"_qs));

        for (QCheckBox* box : d.findChildren<QCheckBox*>())
            if (box->objectName() != u"EisDraft"_qs) box->setChecked(false);
        ui.AnswerQuestion(true); // post it
        QTest::mouseClick(d.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
    });
    const Ref<IInterface> saved = vouchers->NewElement();
    EXPECT_EQ(providers, (QStringList{u"博世汽配"_qs, u"东风配件"_qs}));
    EXPECT_EQ(wares, (QStringList{u"BRK-01"_qs, u"BRK-02"_qs}));
    EXPECT_EQ(ui.ShownOf(TUIKind::Dialog).size(), 3);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());
    ASSERT_TRUE(saved);

    // Read back from the file.
    const Ref<IUniqueObject> unique = Supports<IUniqueObject>(saved);
    ASSERT_TRUE(unique);
    auto count = [&](const QString& Sql) {
        Variant n;
        scope.Book->Get_SqlDataConn()->ExecuteOneValueSql(Sql, n);
        return n.ToInt();
    };
    const QString voucher = scope.G(unique->IID());
    EXPECT_EQ(count(Format(u"select count(*) from V_InStoreRoom where IID=%s and Provider_IID=%s and Status=0;",
                           {voucher, scope.G(provider)})),
              1);
    EXPECT_EQ(count(Format(u"select count(*) from RWareIn where VIID=%s and WareIID=%s and Amount=3 and PerPrice=12;",
                           {voucher, scope.G(pads)})),
              1);
}
