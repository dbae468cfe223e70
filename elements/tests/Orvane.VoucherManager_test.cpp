// Voucher and element managers on a real book: vouchers and lists reached by path through the
// login's resolver, the search by number with quotes in it, the menu with and without the new
// right, "新建" and "查询" as a user works them, and a manager class that supplies no convert.
#include "elements/Orvane.VoucherManager.h"

#include "TestVoucher.h"
#include "core/UIService.h"
#include "elements/Kv.Voucher.h"
#include "elements/Sql.Collections.Voucher.h"
#include "elements/Velm.Dialog.FmSelectYearWithViewType.h"

#include <QAction>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kv;
using namespace kv::test;

namespace {

// Fixed IIDs, because a list's IID is part of its path and the page's links are checked against
// them.
const TGUID AllIID = TGUID::FromLiteral("{B725B107-6489-41CE-BDED-604ED0F9ADF4}");
const TGUID MonthIID = TGUID::FromLiteral("{F6713997-35CB-450B-A20D-6274EBC80225}");

// The in-store convert, counting the vouchers it reads; NewVoucher answers Entered when set.
class TCountingConvert : public TDbVoucherConvert<TTestInStore> {
public:
    // Counts each request that reaches the convert, whether or not a voucher is found, so an
    // answer from the manager's memory leaves it unchanged.
    int Queries = 0;
    // Stands for what the user enters in the voucher window. Left null, it means that nothing was
    // entered.
    Ref<IInterface> Entered;
    Ref<IInterface> QueryVoucher(const TGUID& IID) override {
        ++Queries;
        return TDbVoucherConvert<TTestInStore>::QueryVoucher(IID);
    }
    Ref<IInterface> NewVoucher() override { return Entered; }
};

// The in-store manager with two lists: all vouchers and this month's.
class TInStoreManager : public TKvVoucherManager {
public:
    // Kept here and public, so a test can read the counter and set Entered on the very object the
    // manager works with.
    Ref<TCountingConvert> Convert = MakeRef<TCountingConvert>();
    // The type's IID becomes the manager's own, and with it the first part of every path to its
    // vouchers and lists.
    TInStoreManager() { SetUniqueIID(InStoreTypeIID); }

protected:
    Ref<IVoucherConvert> CreateVoucherConvert() override {
        // The book is passed on here and not in the constructor, as the manager gets its own book
        // only after it is made.
        Convert->Set_AccountBook(Get_AccountBook().get());
        return Convert;
    }
    // The order matters to the tests: element 0 is the list of all vouchers.
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback*) override {
        List->Add(CreateVr_Collection_AllRow(AllIID));
        List->Add(CreateVr_Collection_ThisMonth(MonthIID));
        return S_OK;
    }
};

struct TManagerTest : ::testing::Test {
    TVoucherFile File;
    TVoucherFile::TOpened Program = File.Open();
    Ref<TInStoreManager> Manager = MakeRef<TInStoreManager>();
    Ref<TFakeWindow> Window = MakeRef<TFakeWindow>();

    TManagerTest() {
        TestApp();
        // The book comes before anything else, since the convert and the lists take it from the
        // manager.
        Manager->Set_AccountBook(Program.Book.get());
        Program.Book->ShowIn(static_cast<IViewWindow*>(Window.get()));
    }
    // Sorts the numbers, so the result does not depend on the order in which a list reads its
    // rows. It expects a list whose elements are all in-store vouchers; null or another kind would
    // crash the test.
    static QStringList SNs(const Ref<IInterface>& List) {
        QStringList sns;
        const Ref<IInterfaceList> rows = Supports<ICollection>(List)->Get_Elements();
        for (int i = 0; i < rows->Count(); ++i)
            sns << dynamic_cast<TTestInStore*>(rows->Get(i).get())->GetSN();
        std::sort(sns.begin(), sns.end());
        return sns;
    }
    // A separator becomes "-" and keeps its place, so positions in these texts match those in the
    // action list, such as 2 for 新建.
    static QStringList Texts(const QList<QAction*>& Items) {
        QStringList texts;
        for (const QAction* item : Items)
            texts << (item->isSeparator() ? u"-"_qs : item->text());
        return texts;
    }
};

} // namespace

TEST_F(TManagerTest, PathsReachVouchersOnceAndTheListsOfTheIndexPage) {
    const TGUID iid = AddInStore(*Program.Conn, u"201507-001"_qs, 0);
    const Ref<ISyntaxManage> resolver = NewSynaxManage(Program.Book.get());
    // From here on, paths that start with the manager's IID are passed to it by the resolver.
    resolver->RegSyntaxObject(static_cast<ISyntax*>(Manager.get()), true);
    const QString kind = InStoreTypeIID.ToString();

    const Ref<IInterface> voucher =
        resolver->QuerySyntaxObject(kind + u".items["_qs + iid.ToString() + u"]"_qs);
    ASSERT_TRUE(voucher);
    EXPECT_EQ(dynamic_cast<TTestInStore*>(voucher.get())->GetSN(), u"201507-001"_qs);
    // Any case, the same object, read once.
    EXPECT_EQ(resolver->QuerySyntaxObject(kind.toLower() + u".ITEMS["_qs + iid.ToString().toLower() + u"]"_qs)
                  .get(),
              voucher.get());
    // Two paths were resolved, but the second was answered from memory.
    EXPECT_EQ(Manager->Convert->Queries, 1);
    // A voucher that is not there is asked again next time; a key that is no GUID is not asked.
    const QString missing = kind + u".items["_qs + CreateRandomGUID().ToString() + u"]"_qs;
    EXPECT_FALSE(resolver->QuerySyntaxObject(missing));
    EXPECT_FALSE(resolver->QuerySyntaxObject(missing));
    EXPECT_FALSE(resolver->QuerySyntaxObject(kind + u".items[201507-001]"_qs));
    // One for the voucher found and two for the missing one, which is not remembered. The path
    // with a number in place of a GUID adds nothing.
    EXPECT_EQ(Manager->Convert->Queries, 3);

    // Every link of the index page leads back to its list through the resolver.
    ASSERT_EQ(Manager->Refresh(), S_OK);
    const QString page = Manager->Data().ToString();
    EXPECT_TRUE(page.contains(u"<font size=+2> 入库单</Font>"_qs));
    for (const TGUID& list : {AllIID, MonthIID}) {
        const QString href = kind + u".folders["_qs + list.ToString() + u"]"_qs;
        // The page's links carry the Velms: scheme, while the resolver below gets the path without
        // it.
        EXPECT_TRUE(page.contains(u"href=\"Velms:"_qs + href + u"\""_qs)) << href.toStdString();
        const Ref<IUniqueObject> found = Supports<IUniqueObject>(resolver->QuerySyntaxObject(href));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->IID(), list);
    }
    // The faces through which the window, the task panel and the search reach it.
    IInterface* const asked = static_cast<ISyntax*>(Manager.get());
    EXPECT_TRUE(Supports<IViewElement>(asked) && Supports<IHtmlAble>(asked) && Supports<INewable>(asked) &&
                Supports<IVSearchAble>(asked) && Supports<IContextMenuAble>(asked) &&
                Supports<ICollection>(asked) && Supports<ISynchronizationAble>(asked) &&
                Supports<IHrefElement>(asked));
    EXPECT_EQ(Manager->TypeName(), u"管理器"_qs);
    EXPECT_EQ(Manager->Get_NewCaption(), u"入库单"_qs);
}

TEST_F(TManagerTest, SearchByNumberTakesQuotesAsText) {
    AddInStore(*Program.Conn, u"A'1"_qs, 0);
    // A draft, while the others are posted: the search by part must find it as well.
    AddInStore(*Program.Conn, u"A'1x"_qs, -1);
    AddInStore(*Program.Conn, u"B-2"_qs, 0);

    // Read as SQL, the two injection texts would make the condition hold for every row. Taken as
    // text they are in no number, so the result is empty.
    struct {
        const char* name;
        QString sn;
        bool part;
        QStringList found;
    } const rows[] = {
        {"exact", u"A'1"_qs, false, {u"A'1"_qs}},
        {"part, every status", u"'"_qs, true, {u"A'1"_qs, u"A'1x"_qs}},
        {"injection", u"x' or '1'='1"_qs, false, {}},
        {"injection in part", u"' or SN like '"_qs, true, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<IInterface> result;
        // Finding nothing is S_OK too, with an empty list and not null, as SNs reads the result in
        // each case.
        ASSERT_EQ(Manager->SearchBySN(row.sn, row.part, result, nullptr), S_OK);
        EXPECT_EQ(SNs(result), row.found);
    }
}

TEST_F(TManagerTest, NewItemIsEnabledOnlyWithTheNewRight) {
    struct {
        const char* name;
        int32_t rights;
        bool enabled;
    } const rows[] = {{"every right", 0x3F, true}, {"view only", 0x01, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A second login on the same file, with its own connection and book. The rights are bits:
        // 0x3F sets the lower six, 0x01 just the lowest.
        const TVoucherFile::TOpened user = File.Open(u"王五"_qs, row.rights);
        // A manager of its own is needed, because the fixture's works with the rights of the
        // fixture's user.
        const Ref<TInStoreManager> manager = MakeRef<TInStoreManager>();
        manager->Set_AccountBook(user.Book.get());
        QList<QAction*> items;
        ASSERT_EQ(manager->InitContextMenu(items, IHtmlAble::InterfaceIID), S_OK);
        EXPECT_EQ(Texts(items), (QStringList{u"刷新(&R)"_qs, u"-"_qs, u"新建 入库单 (&N)"_qs, u"-"_qs,
                                             u"查询 入库单 (&S)"_qs}));
        EXPECT_FALSE(items[0]->isEnabled());
        // Lacking the right greys the item out but does not hide it, so the positions of the items
        // are the same for every user.
        EXPECT_TRUE(items[2]->isVisible());
        EXPECT_EQ(items[2]->isEnabled(), row.enabled);
        // InitContextMenu leaves the actions to its caller, who must delete them.
        qDeleteAll(items);
    }
}

TEST_F(TManagerTest, NewVoucherIsShownAndTheListsReadAgain) {
    ASSERT_EQ(Manager->Refresh(), S_OK);
    // A borrowed pointer; the manager's element list keeps the object alive through both triggers.
    auto* all = dynamic_cast<TDBSyncList*>(Manager->GetElements()->Get(0).get());
    // The list has to be read first, otherwise its state could not show whether the command resets
    // it.
    ASSERT_EQ(all->Refresh(), S_OK);

    // Nothing entered: nothing is shown and the list stays read.
    QList<QAction*> items;
    Manager->InitContextMenu(items, IHtmlAble::InterfaceIID);
    // Entered is still null, so the command ends without showing anything or touching the lists.
    items[2]->trigger();
    EXPECT_FALSE(Window->Route->Current());
    EXPECT_EQ(all->Get_Synstatus(), SynStatusSynced);

    // The voucher is already in the file when the command runs, as it would be after the user has
    // saved it.
    Manager->Convert->Entered =
        ReadInStore(Program.Book.get(), AddInStore(*Program.Conn, u"201507-002"_qs, 0));
    items[2]->trigger();
    // The window gets the entered object itself, not a copy read again from the file.
    EXPECT_EQ(Window->Route->Current().get(), Manager->Convert->Entered.get());
    // The list is only marked as unread here; its rows are fetched at its next synchronization.
    EXPECT_EQ(all->Get_Synstatus(), SynStatusBlank);
    qDeleteAll(items);
}

TEST_F(TManagerTest, QueryShowsTheChosenYearUnlessCancelled) {
    TScriptedUIService ui;
    // The answer is prepared before the command, because the dialog holds up QueryCommand until a
    // button is clicked.
    ui.AnswerDialog([](QDialog& d) { dynamic_cast<TFmSelectYearwithViewType&>(d).BtCancel->click(); });
    // Cancelling is reported as S_FALSE, which is no error code, and leaves the window where it
    // was.
    EXPECT_EQ(Manager->QueryCommand(), S_FALSE);
    EXPECT_FALSE(Window->Route->Current());

    // OK is clicked with the dialog's preset choice, so the checks below do not depend on a
    // certain year.
    ui.AnswerDialog([](QDialog& d) { dynamic_cast<TFmSelectYearwithViewType&>(d).BtOK->click(); });
    EXPECT_EQ(Manager->QueryCommand(), S_OK);
    const auto* list = dynamic_cast<TYearRangeOvDbVoucherCollection*>(Window->Route->Current().get());
    ASSERT_TRUE(list);
    // Caption is not const, hence the cast. Just the ending is compared, because the year in front
    // follows the dialog.
    EXPECT_TRUE(const_cast<TYearRangeOvDbVoucherCollection*>(list)->Caption().endsWith(u"年 入库单"_qs));
}

TEST_F(TManagerTest, ManagerWithoutConvertSaysSoOnceAndOffersNothing) {
    // Overrides the reading of the lists and nothing else, so each request for a convert meets the
    // base class's answer.
    struct TBare : TVoucherManager {
        HRESULT ReadList(IInterfaceList*, IProgressTaskCallback*) override { return S_OK; }
    };
    // Has to exist before the first call on the manager, since that call may already bring the
    // message.
    TScriptedUIService ui;
    const Ref<TBare> bare = MakeRef<TBare>();
    bare->Set_AccountBook(Program.Book.get());
    EXPECT_TRUE(bare->Caption().isEmpty());
    EXPECT_FALSE(bare->QueryElementByRef(u"items["_qs + CreateRandomGUID().ToString() + u"]"_qs));
    Ref<IInterface> result;
    EXPECT_EQ(bare->SearchBySN(u"1"_qs, false, result, nullptr), E_FAIL);
    EXPECT_FALSE(bare->NewElement());
    QList<QAction*> items;
    bare->InitContextMenu(items, IHtmlAble::InterfaceIID);
    // The item is still there at position 2, but disabled: without a convert nothing can be made.
    EXPECT_FALSE(items[2]->isEnabled());
    qDeleteAll(items);
    // Checked after five different calls that need the convert, so a message for each of them
    // would show up as a larger count. The text is the name of the class to complete.
    ASSERT_EQ(ui.ShownOf(TUIKind::Info).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Info)[0].Text, u"TBare"_qs);
}

TEST_F(TManagerTest, PeriodListsReadTheVouchersOfTheirPeriod) {
    // Handed straight to the manager and not entered in the book's Periods; its IID is what ties
    // it to the voucher J1.
    const Ref<TFakePeriod> june = MakeRef<TFakePeriod>(CreateRandomGUID());
    AddInStore(*Program.Conn, u"J1"_qs, 0, june->IID());
    AddInStore(*Program.Conn, u"N1"_qs, 0);
    const Ref<IInterface> open = Manager->CreateVr_Collection_NoPeriod();
    const Ref<IInterface> period = Manager->CreateVr_Collection_WhatPeriod(june.get());
    // The lists come unread, and their rows would be missing without this.
    for (const Ref<IInterface>& list : {open, period})
        ASSERT_EQ(Supports<ISynchronizationAble>(list)->Synchronization(0, nullptr), S_OK);
    EXPECT_EQ(SNs(open), QStringList{u"N1"_qs});
    EXPECT_EQ(SNs(period), QStringList{u"J1"_qs});
    // A list is found by its IID, so the open list and a period's list must not share one.
    EXPECT_NE(Supports<IUniqueObject>(open)->IID(), Supports<IUniqueObject>(period)->IID());
}

namespace {

// The in-store lines as dated rows.
class TLineConvert : public TLifeObject, public virtual IDateMarshalConvert {
public:
    QString ElementType() override { return u"配件入库清单"_qs; }
    // Ignores the row and gives an empty element: the tests look at captions and commands, never
    // at the lines themselves.
    Ref<IInterface> VarArryToElement(const QList<Variant>&, int) override {
        return MakeRef<TUniqueElement>();
    }
    QString Get_FdList() override { return u"IID,SN,VrDate"_qs; }
    QString Get_TbName() override { return u"V_InStoreRoom"_qs; }
    TGUID Get_TypeIID() override { return InStoreTypeIID; }
    // Also one of the fields in Get_FdList, so each row brings the date that the year is chosen
    // by.
    QString Get_DateField() override { return u"VrDate"_qs; }
};

// Unlike the voucher manager above, it makes a new convert at each request and keeps no access to
// it for the tests.
class TLineManager : public TKvElementMananger {
protected:
    Ref<IDateMarshalConvert> CreateElementConvert() override { return MakeRef<TLineConvert>(); }
    HRESULT ReadList(IInterfaceList*, IProgressTaskCallback*) override { return S_OK; }
};

} // namespace

TEST_F(TManagerTest, ElementManagerNamesItsKindAndAsksForAYear) {
    TScriptedUIService ui;
    const Ref<TLineManager> manager = MakeRef<TLineManager>();
    manager->Set_AccountBook(Program.Book.get());
    // The manager has no caption of its own; this one and the type name are both the convert's
    // ElementType.
    EXPECT_EQ(manager->Caption(), u"配件入库清单"_qs);
    EXPECT_EQ(manager->TypeName(), u"配件入库清单"_qs);

    QList<QAction*> items;
    ASSERT_EQ(manager->InitContextMenu(items, IHtmlAble::InterfaceIID), S_OK);
    // There is no 新建 here, so the query takes position 2, which for vouchers belongs to the new
    // item.
    EXPECT_EQ(Texts(items), (QStringList{u"刷新(&R)"_qs, u"-"_qs, u"自定义查询(&S)"_qs}));
    EXPECT_FALSE(items[0]->isEnabled());
    ui.AnswerDialog([](QDialog& d) { dynamic_cast<TFmSelectYearwithViewType&>(d).BtCancel->click(); });
    // Goes through the menu with the dialog cancelled, while the OK case below calls CustomQuery
    // directly, so both ways in are used.
    items[2]->trigger();
    EXPECT_FALSE(Window->Route->Current());
    qDeleteAll(items);

    ui.AnswerDialog([](QDialog& d) { dynamic_cast<TFmSelectYearwithViewType&>(d).BtOK->click(); });
    EXPECT_EQ(manager->CustomQuery(), S_OK);
    const Ref<IElement> shown = Supports<IElement>(Window->Route->Current());
    ASSERT_TRUE(shown);
    // The caption also tells the chosen year, so the kind's name is looked for inside it and the
    // year is left open.
    EXPECT_TRUE(shown->Caption().contains(u"配件入库清单"_qs));
}
