// A unit price typed over the one a voucher line suggests, as a user types it in the running
// program: the voucher dialog and the ware selection run modally, and every key goes through
// the window system to the window that has the focus.
#include "Core.UI/Velm.GridEdit.h"
#include "Core.UI/uElementEdit.h"
#include "core/tests/TestModal.h"
#include "core/tests/TestShots.h"
#include "product/Kv.def.h"
#include "views/tests/TestSelect.h"
#include "vouchers/Vr.InStoreRoom.h"
#include "vouchers/Vr.OutStoreRoom.h"
#include "workspace/tests/TestProduct.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Typed into the window that has the focus, key by key.
void TypeToFocusWindow(const QString& Text) {
    for (const QChar c : Text) QTest::keyClick(QGuiApplication::focusWindow(), c.toLatin1());
}

// The grid column of the line set's column with this caption; 0 for none.
int ColumnCaptioned(TAdvDrawGrid* Grid, const QString& Caption) {
    for (int c = 1; c < Grid->ColCount(); ++c)
        if (Grid->RowSet()->Get_ColumnCaption(c - 1) == Caption) return c;
    return 0;
}

} // namespace

// The quantity typed and Enter reach the unit price with its suggestion selected, so the price
// typed next replaces it: 20 over a customer's last price 18 (not "1820"), 13 over a provider's
// 12.5 (not "12.513"). The draft saved holds the typed price.
TEST(LinePrices, APriceTypedAfterTheQuantitysEnterReplacesTheSuggestedOne) {
    struct TCase {
        const char* Name;
        TGUID Kind;
        const char16_t* Organ;     // the frame's organ edit
        const char16_t* Suggested; // the price cell's text when Enter reaches it
        const char16_t* Typed;
        double Price;
    };
    const TCase cases[] = {
        {"sale to a customer who bought it at 18", OutStoreRoomVTypeIID, u"ECustElement", u"18", u"20", 20},
        {"purchase suggesting the last price 12.5", InStoreRoomVTypeIID, u"EProviderElement", u"12.5", u"13", 13},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoggedInBook scope;
        ASSERT_TRUE(scope.Book);
        const TGUID ware = scope.AddWare(KvWareTypeIID, u"XL001"_qs, u"机油滤清器"_qs);
        scope.AddWare(KvWareTypeIID, u"XL002"_qs, u"空气滤清器"_qs);
        scope.Exec(u"update EWare set OutPrice=50, InPrice=12.5;"_qs);
        const TGUID provider = scope.AddProvider(u"P01"_qs, u"东风配件"_qs);
        const TGUID cust = CreateRandomGUID();
        // Priced by its own last sale (style 0), which was 18.00 for XL001.
        scope.Exec(Format(u"insert into ECust(IID,PathIID,Status,SerialCode,CustName,Cust_Type,PriceStyle,PriceRate,"
                          u"InitReceiveAble) values (%s,%s,0,'C1','长沙车行',1,0,100,0);",
                          {scope.G(cust), scope.G(KvCustTypeIID)}));
        scope.Exec(Format(u"insert into RWareOut(IID,WareIID,OrganIID,OrganType,Amount,PerPrice,CatalogIID,VTypeIID,"
                          u"VrDate,EstablishTime) values (%s,%s,%s,1,1,18,'{300AA32E-A8B0-498C-885B-5022BA52927E}',%s,"
                          u"#2026-11-01#,now());",
                          {scope.G(CreateRandomGUID()), scope.G(ware), scope.G(cust), scope.G(OutStoreRoomVTypeIID)}));
        const Ref<INewable> vouchers = Supports<INewable>(scope.Book->QuerySyntaxObject(c.Kind.ToString()));
        ASSERT_TRUE(vouchers);

        TModalUIService ui;
        QString reached, shown, selected;
        Variant price;
        Currency amount;
        QStringList offered;
        ui.AnswerModally([&](QDialog& d) {
            d.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            auto* grid = d.findChild<TAdvDrawGrid*>(u"DrawGrid1"_qs);
            auto* draft = d.findChild<QCheckBox*>(u"EisDraft"_qs);
            ASSERT_TRUE(grid && draft);
            auto* organ = d.findChild<TElementEdit*>(QString::fromUtf16(c.Organ));
            ASSERT_TRUE(organ);
            if (c.Kind == OutStoreRoomVTypeIID) organ->SetLinkeElement(Supports<IElement>(scope.Book->GetCustElement(cust)));
            else organ->SetLinkeElement(Supports<IElement>(scope.Book->GetProviderElement(provider)));
            grid->setFocus();
            grid->FocusCell(1, 1, true);
            QCoreApplication::processEvents();

            // "XL00" and Enter open the wares found; Enter takes the first.
            ui.AnswerModally([&](QDialog& s) {
                s.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
                offered = ShownNames(dynamic_cast<TFmSelect&>(s));
                KeyToFocusWindow(Qt::Key_Return);
            });
            TypeToFocusWindow(u"XL00"_qs);
            KeyToFocusWindow(Qt::Key_Return);
            // The window system gives the voucher the focus back (offscreen, asked for).
            d.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            ASSERT_EQ(grid->RowSet()->Get_ColumnCaption(grid->Col() - 1), u"数量"_qs);

            TypeToFocusWindow(u"1"_qs);
            KeyToFocusWindow(Qt::Key_Return);
            TVelmInplaceEdit* editor = grid->InplaceEditor();
            ASSERT_TRUE(editor);
            reached = grid->RowSet()->Get_ColumnCaption(grid->Col() - 1);
            shown = editor->text();
            selected = editor->selectedText();
            if (c.Kind == OutStoreRoomVTypeIID) d.grab().save(ShotPath(u"outstore-price-reached.png"_qs));

            TypeToFocusWindow(QString::fromUtf16(c.Typed));
            KeyToFocusWindow(Qt::Key_Return);
            const int priceCol = ColumnCaptioned(grid, u"单价"_qs), amountCol = ColumnCaptioned(grid, u"合计"_qs);
            ASSERT_GT(priceCol, 0);
            ASSERT_GT(amountCol, 0);
            price = grid->RowSet()->Get_CellValue(priceCol - 1, 0);
            amount = grid->RowSet()->Get_CellValue(amountCol - 1, 0).ToCurrency();

            draft->setChecked(true);
            for (QCheckBox* box : d.findChildren<QCheckBox*>())
                if (box != draft) box->setChecked(false);
            ClickThroughWindow(*d.findChild<QPushButton*>(u"BtOK"_qs));
        });
        const Ref<IInterface> saved = vouchers->NewElement();
        EXPECT_EQ(offered, (QStringList{u"XL001"_qs, u"XL002"_qs}));
        EXPECT_EQ(reached, u"单价"_qs);
        EXPECT_EQ(shown, QString::fromUtf16(c.Suggested));
        EXPECT_EQ(selected, QString::fromUtf16(c.Suggested)) << "the suggested price is not selected";
        EXPECT_EQ(price.ToCurrency().ToDouble(), c.Price) << price.ToString().toStdString();
        EXPECT_EQ(amount.ToDouble(), c.Price);
        EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());
        ASSERT_TRUE(saved) << "the draft was not saved";
        const Ref<IUniqueObject> unique = Supports<IUniqueObject>(saved);
        ASSERT_TRUE(unique);
        Variant stored;
        const QString table = c.Kind == OutStoreRoomVTypeIID ? u"V_OutStoreRoom"_qs : u"V_InStoreRoom"_qs;
        scope.Book->Get_SqlDataConn()->ExecuteOneValueSql(
            Format(u"select WareAmount from %s where IID=%s;", {table, scope.G(unique->IID())}), stored);
        EXPECT_EQ(stored.ToCurrency().ToDouble(), c.Price);
    }
}
