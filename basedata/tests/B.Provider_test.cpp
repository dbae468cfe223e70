// The provider on a real book: its payable figures worked out by hand, the deletion guard
// (orders do not count), the name test of the import with quotes, and its editor worked as a
// user works it.
#include "basedata/B.Provider.EditContext.h"
#include "basedata/B.Provider.h"
#include "basedata/tests/TestPartners.h"

#include "Core.UI/Mneyedit.h"
#include "Core.UI/tests/TestEdits.h"
#include "core/tests/TestShots.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace kv::test {
namespace {

// The payable test gives one in-store voucher each of these identities and expects both amounts in
// the total.
constexpr TGUID Purchase = TGUID::FromLiteral("{876300FE-615E-491B-ABA7-C73306ECF289}");
constexpr TGUID Purchase2 = TGUID::FromLiteral("{C4A2567A-5F44-46D1-B8C7-469E92925435}");

struct TProviderTest : TPartnerFixture {
    TScriptedUIService Ui;

    // Returns the provider as read back from the book, not the element that was saved, so later
    // checks and edits start from stored values.
    Ref<TProviderElement> NewProvider(const QString& Name, Currency Init = Currency(),
                                      const TGUID& Factor = GUID_NULL) {
        Ref<TProviderElement> p = MakeRef<TProviderElement>();
        p->Set_AccountBook(Book.get());
        p->ClearByHold(1);
        p->SetPathIID(KvProviderTypeIID);
        p->Detail.ProviderName = Name;
        p->Detail.InitPayAble = Init;
        p->Detail.FactorIIDInProvider = Factor;
        EXPECT_EQ(p->Synchronization(1, nullptr), S_OK);
        return Read(p->IID());
    }
    Ref<TProviderElement> Read(const TGUID& IID) { return ReadBack<TProviderElement>(IID); }
    // Queues Act as the answer to the next dialog, then opens the editor. If the frame is not
    // found, Act does not run and nothing clicks OK, so the failure shows here and probably again
    // in the caller's result.
    HRESULT EditWith(const Ref<TProviderElement>& P, const std::function<void(TFrmProvider&, QDialog&)>& Act) {
        Ui.AnswerDialog([Act](QDialog& d) {
            TFrmProvider* frm = d.findChild<TFrmProvider*>();
            ASSERT_NE(frm, nullptr);
            Act(*frm, d);
        });
        return P->Edit();
    }
    // Static, so that lambdas without a capture can call it too. The dialog must have a button
    // named BtOK, as the result of findChild is not checked.
    static void ClickOK(QDialog& d) { QTest::mouseClick(d.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton); }
};

TEST_F(TProviderTest, PayableCountsPurchasesAndPaymentsOverTheOpeningAmount) {
    const Ref<TProviderElement> p = NewProvider(u"供一"_qs, Currency(100));
    const TGUID id = p->IID();
    AddVoucher(u"V_InStoreRoom"_qs, u"Provider_IID"_qs, id, 0, u"2026-03-01"_qs, Purchase, u"WareAmount"_qs, u"60"_qs);
    AddVoucher(u"V_InStoreRoom"_qs, u"Provider_IID"_qs, id, 1, u"2026-03-02"_qs, Purchase2, u"WareAmount"_qs, u"40"_qs);
    // Status -1 must be left out of the figures, while 0 and 1 both count. The large 500 would
    // show at once if it were added.
    AddVoucher(u"V_InStoreRoom"_qs, u"Provider_IID"_qs, id, -1, u"2026-03-03"_qs, Purchase, u"WareAmount"_qs, u"500"_qs);
    AddVoucher(u"V_WarePayMoney"_qs, u"Provider_IID"_qs, id, 0, u"2026-03-04"_qs, GUID_NULL, u"Amount"_qs, u"30"_qs);
    AddVoucher(u"V_WarePayMoney"_qs, u"Provider_IID"_qs, id, -1, u"2026-03-05"_qs, GUID_NULL, u"Amount"_qs, u"9"_qs);

    // Purchases are 60 + 40 = 100 and payments 30, without the 9 at status -1. Over the opening
    // 100 the payable is 100 + 100 - 30 = 170; without the opening amount it is 100 - 30 = 70.
    EXPECT_EQ(p->Query_OrderInAmount(), Currency(100));
    EXPECT_EQ(p->Query_PayedAmount(), Currency(30));
    EXPECT_EQ(p->Query_PayAbleAmount(), Currency(170));
    EXPECT_EQ(p->Query_Order_PayAbleAmount(), Currency(70));

    const TGUID period = CreateRandomGUID();
    // A period's payable comes from its own stored row and not from the vouchers above: 10 + 8 - 3
    // = 15.
    Run(Format(u"insert into P_PeriodProviderPayAble(Provider_IID,PeriodIID,InitPayAble,OrderInStoreRoomAmount,"
               u"OrderPayAmount) values (%s,%s,10,8,3);",
               {G(id), G(period)}));
    EXPECT_EQ(p->Query_PayAbleAmount(period), Currency(15));
    // A period without a row gives zero; it does not fall back on the provider's opening amount of
    // 100.
    EXPECT_EQ(p->Query_PayAbleAmount(CreateRandomGUID()), Currency());
}

TEST_F(TProviderTest, InStoreVouchersAndPaymentsKeepTheProviderOrdersDoNot) {
    struct TRow {
        const char* name;
        QString table;
        bool kept;
    } rows[] = {{"draft in-store", u"V_InStoreRoom"_qs, true},
                {"payment", u"V_WarePayMoney"_qs, true},
                {"order only", u"V_Order"_qs, false}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Ref<TProviderElement> p = NewProvider(u"供二"_qs);
        AddVoucher(row.table, u"Provider_IID"_qs, p->IID(), -1);
        EXPECT_EQ(p->Delete(true) == S_OK, !row.kept);
        // Kept providers from earlier rounds stay in the table under the same name, so the count
        // is narrowed to this IID. It checks the row itself besides the result of Delete.
        EXPECT_EQ(Value(u"select Count(1) From EProvider Where IID="_qs + G(p->IID())).ToInt(), row.kept ? 1 : 0);
    }
}

TEST_F(TProviderTest, NameTestCountsOtherProvidersOnlyAndTakesQuotes) {
    const QString name = u"O'Neil配件"_qs;
    const Ref<TProviderElement> a = NewProvider(name);
    // The only row with this name is the provider's own, which must not count as a repeat.
    EXPECT_FALSE(a->IsProviderNameExsist(name));
    const Ref<TProviderElement> b = NewProvider(u"别家"_qs);
    // The start of a stored name is no match; the whole name has to be equal.
    EXPECT_FALSE(b->IsProviderNameExsist(u"O'Neil"_qs));
    EXPECT_TRUE(b->IsProviderNameExsist(name));
    // The apostrophe must survive the save and the reading back unchanged.
    EXPECT_EQ(Read(a->IID())->Detail.ProviderName, name);
}

TEST_F(TProviderTest, EditorKeepsTheIdentifierAndStoresNullForThePlaceholder) {
    const TGUID factor = CreateRandomGUID();
    const Ref<TProviderElement> p = NewProvider(u"供三"_qs, Currency(5), factor);
    ASSERT_EQ(EditWith(p,
                       [&](TFrmProvider& f, QDialog& d) {
                           // The stored identifier checks the box while GAgent stays hidden. OK is
                           // then clicked with nothing changed, and the identifier must be written
                           // back as it was.
                           EXPECT_TRUE(f.EisAgent->isChecked());
                           EXPECT_FALSE(f.GAgent->isVisible());
                           EXPECT_EQ(f.EFactorIIDInProvider->text(), factor.ToString());
                           f.grab().save(ShotPath(u"TFrmProvider.png"_qs));
                           ClickOK(d);
                       }),
              S_OK);
    EXPECT_EQ(Read(p->IID())->Detail.FactorIIDInProvider, factor);

    ASSERT_EQ(EditWith(p,
                       [&](TFrmProvider& f, QDialog& d) {
                           f.EFactorIIDInProvider->clear(); // the mask's empty placeholder
                           ClickOK(d);
                       }),
              S_OK);
    // The cleared field must be stored as no identifier, and the opening amount of 5 must come
    // through both saves untouched.
    EXPECT_EQ(Read(p->IID())->Detail.FactorIIDInProvider, GUID_NULL);
    EXPECT_EQ(Read(p->IID())->Detail.InitPayAble, Currency(5));
}

TEST_F(TProviderTest, EditorRefusesAnEmptyNameButNotARepeatedOne) {
    // Another provider already has the name that is typed later, so accepting it shows that the
    // editor allows repeats.
    NewProvider(u"同名"_qs);
    const Ref<TProviderElement> p = NewProvider(u"另一"_qs);
    ASSERT_EQ(EditWith(p,
                       [](TFrmProvider& f, QDialog& d) {
                           f.EProviderName->setFocus();
                           f.EProviderName->selectAll();
                           QTest::keyClick(f.EProviderName, Qt::Key_Delete);
                           // Emptied together with the name to show that only the name is
                           // required: the code is saved empty.
                           f.ESerialCode->clear();
                           ClickOK(d);
                           EXPECT_TRUE(d.isVisible());
                           TypeText(f.EProviderName, u"同名"_qs);
                           TypeText(f.EAccountServerURL, u"srv:10.0.0.1"_qs);
                           ClickOK(d);
                       }),
              S_OK);
    const QList<TScriptedUIService::TShown> balloons = Ui.ShownOf(TUIKind::Balloon);
    // One balloon for two clicks on OK: the empty name was refused and the repeated one passed
    // without a message, unlike in the import, where a taken name keeps the row out.
    ASSERT_EQ(balloons.size(), 1);
    EXPECT_EQ(balloons[0].Text, u"[供货商名称]不能为空。"_qs);
    const Ref<TProviderElement> back = Read(p->IID());
    EXPECT_EQ(back->Detail.ProviderName, u"同名"_qs);
    EXPECT_EQ(back->Detail.SerialCode, QString());
    EXPECT_EQ(back->Detail.AccountServerURL, u"srv:10.0.0.1"_qs);
}

} // namespace
} // namespace kv::test
