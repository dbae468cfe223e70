// Payments and receipts on a real book: what a save writes, the commands a money voucher
// allows, the refusals of a cash settlement's voucher and of a closed period, the hold options,
// the page and its bar, the list rows and the managers' lists. Each behaviour runs for both
// kinds.
#include "vouchers/tests/TestMoney.h"

#include "core/velm.ECS.h"
#include "core/velm.HoldMenu.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

using TMoneyVoucherTest = TMoneyTestBase;

// Runs payments and receipts through the same checks on a real book, taking what differs between
// them, such as table, partner column and source type, from a TMoneyCase. Vouchers are made with
// NewMoney and saved with Synchronization; where a test needs a state the element does not produce
// itself, it updates the row by SQL and reads the voucher again with ReadMoney or Refresh.
// Refusals are checked twice, by the reason given and by the stored status staying as it was. The
// last test refreshes the managers and checks the lists they offer.
const TMoneyCase* const Kinds[] = {&PaymentCase, &ReceiptCase};

TEST_F(TMoneyVoucherTest, ASaveWritesTheVoucherRowAndItsLogWhateverTheStatusAndNoStock) {
    for (const TMoneyCase* kind : Kinds) {
        SCOPED_TRACE(kind->Name);
        // Posted and draft vouchers are expected to write the same rows, since money vouchers have
        // no stock to add on posting.
        for (const int status : {0, -1}) {
            const Ref<TMoneyVoucherElement> v = NewMoney(*kind, Format(u"S%d", {status}), -100);
            v->SetVrStatus(status);
            // The connection records the batches it executes. Exactly one more after the save
            // means that the voucher and its log go out together, not in separate steps.
            const int batches = int(Conn->Batches.size());
            ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
            ASSERT_EQ(Conn->Batches.size(), batches + 1);
            const QString batch = Conn->Batches.last();
            // The two inserts are the voucher row and its log row; a third would mean that
            // something else is being written.
            EXPECT_EQ(batch.count(u"insert into"_qs, Qt::CaseInsensitive), 2) << batch.toStdString();
            EXPECT_TRUE(batch.contains(u"insert into "_qs + kind->TbName, Qt::CaseInsensitive));
            // The prefix covers both stock tables, RWareIn and RWareOut.
            EXPECT_FALSE(batch.contains(u"RWare"_qs, Qt::CaseInsensitive));
            EXPECT_EQ(Count(u"LNewLog"_qs, u"VIID="_qs + G(v->IID())), 1);
            EXPECT_EQ(Field(*kind, u"Status"_qs, v->IID()).ToInt(), status);
            EXPECT_EQ(Field(*kind, u"Amount"_qs, v->IID()).ToDouble(), -100.0) << "a negative amount is kept";
            EXPECT_EQ(Field(*kind, kind->OrganFd, v->IID()).ToGUID(), OrganOf(*kind));
        }
        // Posted: recheck and void, never edit; a draft only posts.
        const Ref<TMoneyVoucherElement> posted = NewMoney(*kind, u"P"_qs, 1);
        ASSERT_EQ(posted->Synchronization(1, nullptr), S_OK);
        // The whole mask is compared, so an additional command, such as editing, would fail the
        // test.
        EXPECT_EQ(posted->Get_ActionMask(), VrCmdInvalid | VrCmdRecheck);
        posted->SetVrStatus(-1);
        // Just the lowest five bits are compared here; whatever a draft has in higher bits is left
        // open. The status is changed in memory and not saved.
        EXPECT_EQ(posted->Get_ActionMask() & 31, VrCmdPost);
    }
    EXPECT_EQ(Count(u"RWareIn"_qs) + Count(u"RWareOut"_qs), 0);
}

TEST_F(TMoneyVoucherTest, ACashSettlementsVoucherIsVoidedOnlyFromItsSource) {
    const struct {
        const TMoneyCase* Kind;
        QString Refusal;
    } cases[] = {{&PaymentCase, u"该单据由现结生成,建议由入库单弃结"_qs},
                 {&ReceiptCase, u"该单据由现结生成,建议由出库单弃结"_qs}};
    TScriptedUIService ui;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind->Name);
        const Ref<TMoneyVoucherElement> settled = NewMoney(*c.Kind, u"X"_qs, 10);
        // The counterpart without a source: it shows that the refusal depends on the source and
        // not on the voucher's kind or status.
        const Ref<TMoneyVoucherElement> byHand = NewMoney(*c.Kind, u"Y"_qs, 10);
        ASSERT_EQ(settled->Synchronization(1, nullptr), S_OK);
        ASSERT_EQ(byHand->Synchronization(1, nullptr), S_OK);
        // Puts the source into the row directly, so the element named settled does not know of it
        // and the voucher has to be read again.
        Run(Format(u"update %s set VSourceIID=%s,VSourceTypeIID=%s,VSourceSN='202612-007' where IID=%s;",
                   {c.Kind->TbName, G(CreateRandomGUID()), G(c.Kind->SourceTypeIID), G(settled->IID())}));
        const Ref<TMoneyVoucherElement> read = ReadMoney(*c.Kind, settled->IID());
        ASSERT_TRUE(read);
        QString reason;
        EXPECT_FALSE(read->Check_Invalid(reason));
        EXPECT_EQ(reason, c.Refusal);
        // The command must respect the refusal as well, not only report it: it fails, and the
        // stored status remains 0.
        EXPECT_EQ(read->invalid(true), E_FAIL);
        EXPECT_EQ(Field(*c.Kind, u"Status"_qs, settled->IID()).ToInt(), 0);
        // One entered by hand is voided, with its log.
        EXPECT_EQ(ReadMoney(*c.Kind, byHand->IID())->invalid(true), S_OK);
        EXPECT_EQ(Field(*c.Kind, u"Status"_qs, byHand->IID()).ToInt(), -5);
        EXPECT_EQ(Count(u"LInvalidLog"_qs, u"VIID="_qs + G(byHand->IID())), 1);
    }
}

TEST_F(TMoneyVoucherTest, AClosedPeriodRefusesVoidRecheckAndWithdrawalAndTheRowShowsIt) {
    // The stock fake is given a recognisable caption, because the row is expected to show the
    // period's own text.
    struct TPeriod : TFakePeriod {
        using TFakePeriod::TFakePeriod;
        QString Get_YMCaption() override { return u"2026年11月"_qs; }
    };
    const TGUID period = CreateRandomGUID();
    // Periods are found by their identity, the value that is written to VPeriodIID further down.
    Book->Periods[period] = MakeRef<TPeriod>(period);
    TScriptedUIService ui;
    for (const TMoneyCase* kind : Kinds) {
        SCOPED_TRACE(kind->Name);
        const Ref<TMoneyVoucherElement> open = NewMoney(*kind, u"O"_qs, 5);
        ASSERT_EQ(open->Synchronization(1, nullptr), S_OK);
        // Column 10 has a fixed text while the voucher belongs to no period.
        EXPECT_EQ(ReadMoney(*kind, open->IID())->VrInfValues(10).ToString(), u"未结帐"_qs);

        // Two statuses are needed to reach the three commands: a posted voucher (0) can be voided
        // or rechecked, and a rechecked one (1) can have the recheck withdrawn.
        for (const int status : {0, 1}) {
            const Ref<TMoneyVoucherElement> v = NewMoney(*kind, Format(u"C%d", {status}), 5);
            ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
            // Sets status and period straight in the table, which puts the voucher into a closed
            // period without running a settlement.
            Run(Format(u"update %s set Status=%d,VPeriodIID=%s where IID=%s;",
                       {kind->TbName, status, G(period), G(v->IID())}));
            const Ref<TMoneyVoucherElement> read = ReadMoney(*kind, v->IID());
            EXPECT_EQ(read->VrInfValues(10).ToString(), u"2026年11月"_qs);
            QString reason;
            if (status == 0) {
                EXPECT_FALSE(read->Check_Invalid(reason));
                EXPECT_EQ(reason, u"该单据已经结帐,不能作废"_qs);
                EXPECT_EQ(read->invalid(true), E_FAIL);
                EXPECT_EQ(read->Recheck(true), E_FAIL);
            } else {
                EXPECT_EQ(read->Uncheck(true), E_FAIL);
            }
            // The refused commands must not have touched the row.
            EXPECT_EQ(Field(*kind, u"Status"_qs, v->IID()).ToInt(), status);
        }
    }
}

// Regression: a voucher read again after "反结" reopened its month kept its period, because a
// column read Null left the field as the earlier read had it: its page showed "帐期" and "作废"
// was refused until the program started again. Read again, it is open and is voided.
TEST_F(TMoneyVoucherTest, AVoucherReadAgainAfterItsMonthWasReopenedIsOpen) {
    const TGUID period = CreateRandomGUID();
    Book->Periods[period] = MakeRef<TFakePeriod>(period);
    TScriptedUIService ui;
    for (const TMoneyCase* kind : Kinds) {
        SCOPED_TRACE(kind->Name);
        const Ref<TMoneyVoucherElement> v = NewMoney(*kind, u"R"_qs, 5);
        ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
        // The same element is refreshed twice below. That matters, since what is tested is a field
        // left over from an earlier read of this very object.
        const Ref<TMoneyVoucherElement> shown = ReadMoney(*kind, v->IID());
        // The comment is stored along with the period so that the second refresh can show that a
        // Null column clears its own field and leaves the others as read.
        Run(Format(u"update %s set VPeriodIID=%s,Comments='结' where IID=%s;", {kind->TbName, G(period), G(v->IID())}));
        ASSERT_EQ(shown->Refresh(), S_OK);
        // The period has to arrive first; otherwise finding it empty after the next refresh would
        // prove nothing.
        EXPECT_EQ(shown->GetPeriodIID(), period) << "settled";
        Run(Format(u"update %s set VPeriodIID=Null where IID=%s;", {kind->TbName, G(v->IID())}));
        ASSERT_EQ(shown->Refresh(), S_OK);
        EXPECT_EQ(shown->GetPeriodIID(), GUID_NULL) << "reopened";
        EXPECT_EQ(shown->GetComments(), u"结"_qs) << "the rest as read";
        QString reason;
        // With the period gone the voucher counts as open again, so both the check and the command
        // must let it through.
        EXPECT_TRUE(shown->Check_Invalid(reason)) << reason.toStdString();
        EXPECT_EQ(shown->invalid(true), S_OK);
        EXPECT_EQ(Field(*kind, u"Status"_qs, v->IID()).ToInt(), -5);
    }
}

TEST_F(TMoneyVoucherTest, HoldBitsKeepTheAccountAndTheDateAReceiptEvenAZeroDate) {
    // The kinds differ when the held date is zero: a payment falls back to 10 December 2026, while
    // a receipt keeps the zero.
    const struct {
        const TMoneyCase* Kind;
        TDateTime ZeroDateHeld;
    } cases[] = {{&PaymentCase, EncodeDate(2026, 12, 10)}, {&ReceiptCase, TDateTime()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind->Name);
        const Ref<TMoneyVoucherElement> v = NewMoney(*c.Kind, u"H"_qs, 5);
        v->PremDetail.VrDate = EncodeDate(2026, 11, 3);
        // Bit 2 holds the date and bit 4 the account. Partner and amount belong to neither and are
        // cleared.
        v->ClearByHold(2 | 4);
        EXPECT_EQ(v->GetVrDate(), EncodeDate(2026, 11, 3));
        EXPECT_EQ(v->Fields().CapitalAccountIID, Bank);
        EXPECT_EQ(v->Fields().OrganIID, GUID_NULL);
        EXPECT_TRUE(v->Fields().Amount.IsZero());
        EXPECT_EQ(v->GetVrStatus(), 0) << "a new money voucher is posted";
        // Without bit 4 the account is dropped, which shows that it was kept above because of that
        // bit.
        v->ClearByHold(2);
        EXPECT_EQ(v->Fields().CapitalAccountIID, GUID_NULL);
        // A zero date is set by hand, as the date held so far was a real one and would not reach
        // this case.
        v->PremDetail.VrDate = TDateTime();
        v->ClearByHold(2);
        EXPECT_EQ(v->GetVrDate(), c.ZeroDateHeld);
    }
    // The menus are compared separately because the kinds differ in both wording and number of
    // entries.
    THoldMenu payment, receipt;
    NewMoney(PaymentCase, u"1"_qs, 1)->Init_HoldMenu(payment);
    NewMoney(ReceiptCase, u"1"_qs, 1)->Init_HoldMenu(receipt);
    EXPECT_EQ(payment.Captions(), (QStringList{u"自动编号"_qs, u"保持单据日期"_qs}));
    EXPECT_EQ(receipt.Captions(), (QStringList{u"自动编号"_qs, u"保持日期"_qs, u"保持资金帐户"_qs}));
}

TEST_F(TMoneyVoucherTest, ThePageNamesThePayeeAndTheSourceAndTheBarLinksTheSettledVoucher) {
    for (const TMoneyCase* kind : Kinds) {
        SCOPED_TRACE(kind->Name);
        const Ref<TMoneyVoucherElement> v = NewMoney(*kind, u"202612-001"_qs, 1234);
        TMoneyVoucherFields f = v->Fields();
        f.Agreement_SN = u"TZ-9"_qs;
        f.BankdraftSN = u"BD-77"_qs;
        v->SetFields(f);
        ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
        // The link text is taken from the partner itself, so the page is compared with the
        // partner's present name.
        const QString link = Supports<IHrefElement>(v->OrganElement())->Get_HrefText();
        QString page = ReadMoney(*kind, v->IID())->Content();
        EXPECT_TRUE(page.contains(link)) << page.toStdString();
        // The bracketed name is added only when the stored name differs from the partner's. Here
        // they agree, so no bracket may follow the link.
        EXPECT_FALSE(page.contains(link + u"("_qs));
        EXPECT_TRUE(page.contains(u"TZ-9"_qs));
        EXPECT_TRUE(page.contains(u"BD-77"_qs));
        EXPECT_TRUE(page.contains(u"工行"_qs));
        // A voucher without a source has a single entry on the bar.
        EXPECT_EQ(NavBarText(v.get()), u"收款"_qs);

        // The stored name differs from the partner's own name now.
        Run(Format(u"update %s set %s='老名字' where IID=%s;",
                   {kind->TbName, kind->OrganNameFd, G(v->IID())}));
        page = ReadMoney(*kind, v->IID())->Content();
        EXPECT_TRUE(page.contains(link + u"(老名字)"_qs)) << page.toStdString();
        // Without a partner the stored name stands alone.
        Run(Format(u"update %s set %s=NULL where IID=%s;", {kind->TbName, kind->OrganFd, G(v->IID())}));
        EXPECT_TRUE(ReadMoney(*kind, v->IID())->Content().contains(u"老名字"_qs));

        // A settlement's voucher: the source's link on the page, its link and "现结" on the bar.
        const TGUID source = CreateRandomGUID();
        // By now the row has no partner and carries the old name from the steps above; the checks
        // that follow look just at the source.
        Run(Format(u"update %s set VSourceIID=%s,VSourceTypeIID=%s,VSourceSN='202612-042' where IID=%s;",
                   {kind->TbName, G(source), G(kind->SourceTypeIID), G(v->IID())}));
        const Ref<TMoneyVoucherElement> settled = ReadMoney(*kind, v->IID());
        page = settled->Content();
        EXPECT_TRUE(page.contains(u"202612-042"_qs));
        EXPECT_TRUE(page.contains(source.ToString())) << "a link to the settled voucher";
        // The agreement number is still stored, but a settlement's page shows the source's number,
        // 202612-042, and not this one.
        EXPECT_FALSE(page.contains(u"TZ-9"_qs));
        const Ref<IInterface> found = MakeRef<TFakeRoom>(source, u"单据"_qs);
        Book->Paths[Format(u"%s.items[%s]", {kind->SourceTypeIID.ToString(), source.ToString()})] = found;
        Ref<IInterfaceList> bar;
        const QString text = kind == &PaymentCase ? u"[入库]|现结"_qs : u"[出库]|现结"_qs;
        EXPECT_EQ(NavBarText(settled.get(), &bar), text);
        // Compares pointers: the first entry must lead to the registered object itself, not to one
        // that merely looks alike.
        EXPECT_EQ(Supports<IShortCutElement>(bar->Get(0))->QueryLinkElement().get(), found.get());
    }
}

TEST_F(TMoneyVoucherTest, ListRowsShowTheKindsColumns) {
    // Holds the captions and styles in which the kinds differ. The amount is totalled for receipts
    // but not for payments, and the date column is typed as a date for receipts and as text for
    // payments.
    const struct {
        const TMoneyCase* Kind;
        QString Organ, UseFor, Agreement, Date;
        uint32_t AmountStyle, DateStyle;
        QString OrganCaption, Phone;
    } cases[] = {
        {&PaymentCase, u"收款单位"_qs, u"配件支出"_qs, u"订货单号"_qs, u"付款日期"_qs, ecsCurrency, ecsText,
         u"东风配件"_qs, u"0731-1234"_qs},
        {&ReceiptCase, u"付款单位"_qs, u"配件收款"_qs, u"销售单号"_qs, u"收款日期"_qs, ecsCurrency | ecsSum,
         ecsDate, u"李四汽修"_qs, u"0731-5678"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind->Name);
        const Ref<TMoneyVoucherElement> v = NewMoney(*c.Kind, u"202612-003"_qs, 88);
        ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
        // The row is checked on a voucher read from the table, so the values have been through
        // storage.
        const Ref<TMoneyVoucherElement> row = ReadMoney(*c.Kind, v->IID());
        // Both kinds have the same number of columns. It is asserted first because the checks
        // below address columns by position.
        ASSERT_EQ(row->ColumnCount(), 17);
        EXPECT_EQ(row->Columns(1), c.Organ);
        // The trailing blank is part of the caption.
        EXPECT_EQ(row->Columns(3), u"金额 "_qs);
        EXPECT_EQ(row->Columns(5), c.Agreement);
        EXPECT_EQ(row->Columns(9), c.Date);
        EXPECT_EQ(row->ColumnStyle(3), c.AmountStyle);
        EXPECT_EQ(row->ColumnStyle(9), c.DateStyle);
        EXPECT_EQ(row->ColumnStyle(1), ecsText);
        EXPECT_EQ(row->ColumnsPriority(2), -1);
        EXPECT_EQ(row->Values(1).ToString(), c.OrganCaption);
        EXPECT_EQ(row->Values(2).ToString(), c.Phone);
        EXPECT_EQ(row->Values(3).ToCurrency(), Currency(88));
        EXPECT_EQ(row->Values(4).ToString(), c.UseFor);
        EXPECT_EQ(row->Values(7).ToString(), u"工行"_qs);
        EXPECT_EQ(row->SearchValues(1).ToString(), c.OrganCaption);
        // The search row numbers its columns differently: the amount is 4 here and 3 in the list
        // row.
        EXPECT_EQ(row->SearchValues(4).ToCurrency(), Currency(88));
    }
}

TEST_F(TMoneyVoucherTest, TheManagersListTodayThenTheRecentRangesThenTheYearTheChooserAndAll) {
    // The manager needs its book before Refresh builds the lists. A manager without elements
    // yields an empty result, which the size checks then report.
    auto children = [this](const Ref<TMoneyVoucherManager>& Manager) {
        Manager->Set_AccountBook(Book.get());
        EXPECT_EQ(Manager->Refresh(), S_OK);
        QList<Ref<IInterface>> lists;
        const Ref<IInterfaceList> list = Manager->Get_Elements();
        for (int i = 0; list && i < list->Count(); ++i)
            lists << list->Get(i);
        return lists;
    };
    // A child without an identity gives an empty string, so it shows up as a mismatch in the
    // comparison and not as a crash.
    auto iid = [](const Ref<IInterface>& List) {
        const Ref<IUniqueObject> child = Supports<IUniqueObject>(List);
        return child ? child->IID().ToString() : QString();
    };
    // The second, third and last identities are the same for both kinds; the first, fourth and
    // fifth belong to one kind.
    const struct {
        const TMoneyCase* Kind;
        Ref<TMoneyVoucherManager> Manager;
        QStringList IIDs; // the fixed identities in order; the chooser's own is left out
    } cases[] = {
        {&PaymentCase,
         MakeRef<TWarePayMoneyManager>(),
         {u"{9CF33A45-B64D-43B4-87F4-A63B3429D1CC}"_qs, u"{2D395868-8F37-4319-A835-BF966861CDAB}"_qs,
          u"{C78FB280-8410-4104-889B-027E87EE47A7}"_qs, u"{F867CB1E-D0A1-4A50-B83D-0C6046E00F9D}"_qs,
          u"{F38D96F6-19D4-419A-B9DF-5F4D42E8E173}"_qs, u"{6F251A4C-3AE9-4B83-B7F1-997FFEB19E28}"_qs}},
        {&ReceiptCase,
         MakeRef<TWareReceiveMoneyManager>(),
         {u"{983151B2-66DF-4FE6-A239-344F0102EE18}"_qs, u"{2D395868-8F37-4319-A835-BF966861CDAB}"_qs,
          u"{C78FB280-8410-4104-889B-027E87EE47A7}"_qs, u"{715519DE-6CD9-4B69-BA59-AEAD2F02D26A}"_qs,
          u"{E9E827CE-A248-48C9-A3B2-C274AD895AD9}"_qs, u"{6F251A4C-3AE9-4B83-B7F1-997FFEB19E28}"_qs}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind->Name);
        // Saved before the lists are read, so that today's list has something to find.
        const Ref<TMoneyVoucherElement> today = NewMoney(*c.Kind, u"T-1"_qs, 9);
        ASSERT_EQ(today->Synchronization(1, nullptr), S_OK);
        const QList<Ref<IInterface>> lists = children(c.Manager);
        EXPECT_EQ(c.Manager->IID(), c.Kind->VTypeIID);
        // Without a settled period there are seven children.
        ASSERT_EQ(lists.size(), 7);
        QStringList iids;
        // Index 5, the chooser, is skipped, which leaves the six identities listed above in their
        // order.
        for (int i : {0, 1, 2, 3, 4, 6})
            iids << iid(lists[i]);
        EXPECT_EQ(iids, c.IIDs);
        // Today's list reads the voucher of the business date.
        auto* list = dynamic_cast<TDBSyncList*>(lists[0].get());
        ASSERT_TRUE(list);
        // Refreshing the manager produced the list objects; a list is refreshed itself before its
        // vouchers are counted.
        ASSERT_EQ(list->Refresh(), S_OK);
        // One voucher per kind has been saved. During the receipts' pass the payment is in the
        // book too, so a count of 1 also shows that the kinds are not mixed.
        ASSERT_EQ(list->GetElements()->Count(), 1);
        EXPECT_EQ(Supports<IElement>(list->GetElements()->Get(0))->Caption(), u"T-1"_qs);
    }
    // With a settled period: today, the unsettled, the period (it has no prior one), the year,
    // the chooser and all.
    Book->CurrentPeriod = MakeRef<TFakePeriod>(CreateRandomGUID());
    const QList<Ref<IInterface>> lists = children(MakeRef<TWarePayMoneyManager>());
    // Six instead of seven: the year moves from index 4 to 3 and the list of all from 6 to 5,
    // while today's stays first.
    ASSERT_EQ(lists.size(), 6);
    EXPECT_EQ(iid(lists[0]), u"{9CF33A45-B64D-43B4-87F4-A63B3429D1CC}"_qs);
    EXPECT_EQ(iid(lists[3]), u"{F38D96F6-19D4-419A-B9DF-5F4D42E8E173}"_qs);
    EXPECT_EQ(iid(lists[5]), u"{6F251A4C-3AE9-4B83-B7F1-997FFEB19E28}"_qs);
    Book->CurrentPeriod = {};
}

} // namespace
