// The customer lists on a real book: the manager found and searched as the account book does,
// a customer and a folder read by GUID, the list row's columns and grey rows, drops, the new
// customers of the append dialog (one whose save's answer was lost too), and the import of
// prepared sheet rows into a folder.
#include "basedata/B.Cust.List.h"
#include "basedata/B.Cust.Frm.h"
#include "basedata/tests/TestNewRowLost.h"
#include "basedata/tests/TestPartners.h"

#include "Core.UI/tests/TestEdits.h"
#include "accountbook/Sql.SessionRules.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace kv::test {
namespace {

// KvBookKind(KvCustTypeIID) is dereferenced unchecked by Manager and by the test bodies, so the
// customer kind has to be registered before any of them runs. The constructor does that.
struct TCustListTest : TPartnerFixture {
    TScriptedUIService Ui;

    TCustListTest() { RegisterCustKind(); }
    // The slots are reached through a function and outlive the fixture, so they are set back to
    // their default value here. Whatever was put into them during one test would otherwise still
    // be there in the next.
    ~TCustListTest() override { KvAccountBookSlots() = {}; }

    // The manager is made through the registered kind, so a wrong registration shows here too. The
    // tests insert their customers and folders first and call this afterwards, since the manager
    // is synchronized before it is returned.
    Ref<TCustManager> Manager() {
        const Ref<TCustManager> manager =
            Ref<TCustManager>(dynamic_cast<TCustManager*>(KvBookKind(KvCustTypeIID)->NewManager(Book.get()).get()));
        EXPECT_EQ(manager->Synchronization(0, nullptr), S_OK);
        return manager;
    }
    // The row is written by plain SQL, so the tests that read it do not depend on the customer's
    // own save. Name and SN pass through StrToSql and may hold an apostrophe. The fixed values are
    // the ones the column test expects back: type 1 reads as 企业客户, price style 1 with rate 90 as
    // 折扣率90%, and 12.5 as the opening receivable. Without a Folder the customer lies directly
    // under the root.
    TGUID AddCust(const QString& Name, const QString& SN, const TGUID& Folder = KvCustTypeIID, int Status = 0) {
        const TGUID iid = CreateRandomGUID();
        Run(Format(u"insert into ECust(IID,PathIID,Status,SerialCode,CustName,Phone,Cust_Type,PriceStyle,PriceRate,"
                   u"InitReceiveAble) values (%s,%s,%d,%s,%s,'555',1,1,90,12.5);",
                   {G(iid), G(Folder), Status, Conn->Get_SqlMaker()->StrToSql(SN), Conn->Get_SqlMaker()->StrToSql(Name)}));
        return iid;
    }
    // The folder is placed under the root. Name goes between the quotes as it stands, so callers
    // pass names without an apostrophe.
    TGUID AddFolder(const QString& Name) {
        const TGUID iid = CreateRandomGUID();
        Run(Format(u"insert into ECustFolder(IID,PathIID,FolderName) values (%s,%s,'%s');",
                   {G(iid), G(KvCustTypeIID), Name}));
        return iid;
    }
};

TEST_F(TCustListTest, TheBookFindsCustomersAndFoldersThroughTheRegisteredKind) {
    const TGUID folder = AddFolder(u"华北"_qs);
    const TGUID a = AddCust(u"北京车行"_qs, u"0001"_qs, folder);
    // The apostrophe is deliberate test data: this name has to survive both the text filter and
    // the read by GUID below.
    const TGUID b = AddCust(u"天津'汽配"_qs, u"0002"_qs);

    const Ref<TCustManager> manager = Manager();
    EXPECT_EQ(manager->IID(), KvCustTypeIID);
    EXPECT_EQ(manager->Caption(), u"客户"_qs);
    EXPECT_EQ(manager->TypeName(), u"管理器"_qs);
    EXPECT_EQ(manager->Href(), KvCustTypeIID.ToString());
    EXPECT_EQ(manager->Values(1), Variant(u"文件夹"_qs));

    IFilterAble& filter = *manager;
    Ref<IInterface> found;
    ASSERT_EQ(filter.FindByIID(a, nullptr, found), S_OK);
    ASSERT_TRUE(Supports<ICustElement2>(found));
    EXPECT_EQ(Supports<ICustElement2>(found)->Get_CustName(), u"北京车行"_qs);
    // The path starts with the manager's caption and adds the folder's name after a backslash, so
    // a customer one folder deep reads 客户\华北.
    EXPECT_EQ(Supports<IInFolderElement>(found)->Get_FullPath(), u"客户\\华北"_qs);
    Ref<IInterfaceList> hits;
    // Only the second customer's name contains 汽配, so a single hit with the GUID b shows that the
    // filter really selects.
    ASSERT_EQ(filter.FilterByText(u"汽配"_qs, nullptr, hits), S_OK);
    ASSERT_EQ(hits->Count(), 1);
    EXPECT_EQ(Supports<IUniqueObject>(hits->Get(0))->IID(), b);

    const TKvBookKind* kind = KvBookKind(KvCustTypeIID);
    EXPECT_EQ(Supports<ICustElement2>(kind->ElementByIID(Book.get(), b))->Get_CustName(), u"天津'汽配"_qs);
    // A GUID the book does not hold and the null GUID both give an empty reference, not a blank
    // customer, so callers can test the result itself.
    EXPECT_FALSE(kind->ElementByIID(Book.get(), CreateRandomGUID()));
    EXPECT_FALSE(kind->ElementByIID(Book.get(), GUID_NULL));
    const Ref<ICustFolder> sub = Supports<ICustFolder>(kind->FolderByIID(Book.get(), folder, manager.get()));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->Caption(), u"华北"_qs);
    EXPECT_FALSE(kind->FolderByIID(Book.get(), CreateRandomGUID(), nullptr));
}

TEST_F(TCustListTest, ListRowShowsItsColumnsAndGreysADisabledCustomer) {
    AddCust(u"在用"_qs, u"0001"_qs);
    // Status -1 makes this customer the disabled one; the other keeps the default 0. Everything
    // else about the two rows is equal, so a difference in style can come only from the status.
    AddCust(u"停用"_qs, u"0002"_qs, KvCustTypeIID, -1);
    const Ref<TCustManager> manager = Manager();
    const Ref<IInterfaceList> rows = manager->Get_Elements();
    ASSERT_EQ(rows->Count(), 2);
    // The checks do not rely on the order of the rows: each row is recognised by its name when the
    // expected colour is chosen.
    for (int i = 0; i < 2; ++i) {
        const Ref<TAdvCustElement> row = Ref<TAdvCustElement>(dynamic_cast<TAdvCustElement*>(rows->Get(i).get()));
        ASSERT_TRUE(row);
        SCOPED_TRACE(row->Detail.CustName.toStdString());
        EXPECT_EQ(row->ColumnCount(), 20);
        EXPECT_EQ(row->Columns(12), u"往来明细"_qs);
        EXPECT_EQ(row->Values(13), Variant(u"企业客户"_qs));
        EXPECT_EQ(row->Values(14), Variant(u"单价=零售价*折扣率90%"_qs));
        // A raw currency counts ten-thousandths, so the stored 12.5 becomes 12.5 * 10000 = 125000.
        EXPECT_EQ(row->Values(15), Variant(Currency::FromRaw(125000)));
        EXPECT_EQ(row->Values(16), Variant(u"客户"_qs));
        EXPECT_EQ(row->ColumnsPriority(15), -1);
        // With 20 columns the last index is 19. Index 20 is one past the end and must give an
        // empty text.
        EXPECT_EQ(row->Values(20), Variant(QString()));
        const bool disabled = row->Detail.CustName == u"停用"_qs;
        // Grey is one more flag on top of the column's own style, so a disabled customer's amount
        // is still shown as currency and still summed.
        EXPECT_EQ(row->ColumnStyle(15), ecsCurrency | ecsSum | (disabled ? ecsColorGray : 0));
        EXPECT_EQ(row->ColumnStyle(12), ecsText | (disabled ? ecsColorGray : 0)) << "no statements yet: plain text";
        // Column 12 becomes a link only while this slot holds a function, and its rich value is
        // what that function returns. Returning the customer itself lets the test check that the
        // row passed itself in.
        CustStatementSlot() = [](ICustElement* Cust) { return Ref<IInterface>(Cust); };
        EXPECT_EQ(row->ColumnStyle(12), ecsText | ecsHref | (disabled ? ecsColorGray : 0));
        EXPECT_EQ(row->RichValue(12).AsInterface<ICustElement>().get(), static_cast<ICustElement*>(row.get()));
        // The slot is not part of the row, so it has to be emptied before the next pass, which
        // again expects plain text first.
        CustStatementSlot() = nullptr;
        // The rich value of column 3 is the text 电话, not the number 555 stored for the customer.
        EXPECT_EQ(row->RichValue(3), Variant(u"电话"_qs));
    }
}

TEST_F(TCustListTest, AFolderTakesDroppedCustomersButNotOtherElements) {
    const TGUID folder = AddFolder(u"华南"_qs);
    const TGUID a = AddCust(u"广州"_qs, u"0001"_qs);
    const Ref<TCustManager> manager = Manager();
    const Ref<ICustFolder> target = Supports<ICustFolder>(KvBookKind(KvCustTypeIID)->FolderByIID(Book.get(), folder, manager.get()));
    // Drops are handled by the base class TDBPathFolder, which ICustFolder does not offer here,
    // hence the cast.
    TDBPathFolder* drop = dynamic_cast<TDBPathFolder*>(target.get());
    ASSERT_TRUE(drop);

    // A list holding a folder in place of a customer: the target answers the drag with
    // IgnoreAction, so nothing can be dropped.
    Ref<IInterfaceList> others = MakeRef<TInterfaceList>();
    others->Add(Ref<IInterface>(static_cast<IPathFolder*>(MakeRef<TCustFolder>().get())));
    TInterfaceListMimeData foreign(others);
    EXPECT_EQ(drop->DragOver(&foreign), Qt::IgnoreAction);

    Ref<IInterface> cust;
    manager->FindByIID(a, nullptr, cust);
    Ref<IInterfaceList> custs = MakeRef<TInterfaceList>();
    custs->Add(cust);
    TInterfaceListMimeData data(custs);
    EXPECT_EQ(drop->DragOver(&data), Qt::MoveAction);
    EXPECT_EQ(drop->DropElements(custs.get(), nullptr), S_OK);
    // The new parent is read from the table, which shows that the drop was written to the book and
    // did not just change the element in memory.
    EXPECT_EQ(Value(u"select PathIID From ECust Where IID="_qs + G(a)).ToString(), folder.ToString());
}

TEST_F(TCustListTest, AppendDialogSavesNumberedCustomersIntoTheFolder) {
    // This customer occupies 0001, which is why the dialog is expected to offer 0002.
    AddCust(u"老客户"_qs, u"0001"_qs);
    const Ref<TCustManager> manager = Manager();
    // Both answers are set up before NewElementEvent, because that call opens the dialogs and
    // returns only when they are done. They are used in the order given.
    Ui.AnswerDialog([](QDialog& d) {
        TFrmCust* f = d.findChild<TFrmCust*>();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->ESerialCode->text(), u"0002"_qs);
        f->ECust_Name1->setFocus();
        TypeText(f->ECust_Name1, u"新客户"_qs);
        // With cbContinue ticked, OK saves the customer and opens the dialog again for another
        // one, which the second answer then meets.
        d.findChild<QCheckBox*>(u"cbContinue"_qs)->setChecked(true);
        QTest::mouseClick(d.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton);
    });
    Ui.AnswerDialog([](QDialog& d) {
        // The next blank customer carries the next number; the user closes the dialog.
        EXPECT_EQ(d.findChild<TFrmCust*>()->ESerialCode->text(), u"0003"_qs);
    });
    EXPECT_EQ(manager->NewElementEvent(), S_OK);
    EXPECT_EQ(Value(u"select Count(1) From ECust Where CustName='新客户' and SerialCode='0002' and PathIID="_qs +
                    G(KvCustTypeIID))
                  .ToInt(),
              1);
    // The old customer and the one saved make two; the blank 0003 that was closed leaves no row
    // behind.
    EXPECT_EQ(manager->Get_Elements()->Count(), 2);
}

// A new customer whose save's answer was lost is told what the book holds, and stored once:
// entering him again would make a second customer, as customers have no unique number.
TEST_F(TCustListTest, ANewCustomerWhoseAnswerWasLostIsToldWhatTheBookHolds) {
    // The wrapper passes to the real connection, and the book is switched to it so that saves made
    // by the dialog go through it.
    const Ref<TLosingConn> conn = MakeRef<TLosingConn>(Ref<ISqlDataConn>(Conn));
    Book->Init_DataConn(conn.get(), nullptr);
    // The guard gives the book its real connection back on every way out, a failed ASSERT
    // included. It is declared after the wrapper and so runs before the wrapper's reference is
    // released.
    const auto own = qScopeGuard([&] { Book->Init_DataConn(Conn.get(), nullptr); });
    // RunLostNewRowCases knows nothing of customers; these functions tell it how to fill the
    // dialog, start it, correct an entry and count what was stored.
    TNewRowKind cust;
    cust.Fill = [](QDialog& d, const QString& Name, int) {
        TFrmCust* f = d.findChild<TFrmCust*>();
        ASSERT_TRUE(f);
        f->ECust_Name1->setFocus();
        TypeText(f->ECust_Name1, Name);
    };
    cust.Name = [](QDialog& d) { return d.findChild<TFrmCust*>()->ECust_Name1->text(); };
    // New customers are started from a folder element, so the root's GUID is first turned into one
    // and then handed to D_New.
    cust.NewRows = [this] {
        const Ref<TCustFolderConvert> convert = MakeRef<TCustFolderConvert>();
        convert->Set_AccountBook(Book.get());
        const Ref<IInterface> root = convert->F_IIDToElement(nullptr, KvCustTypeIID);
        return convert->D_New(root.get(), {});
    };
    // Counting by name is what reveals a second copy: a customer entered twice would give 2.
    cust.Rows = [this](const QString& Name) {
        return Value(u"select count(*) from ECust where CustName="_qs + Conn->Get_SqlMaker()->StrToSql(Name)).ToInt();
    };
    // The telephone, left empty by the input, typed in.
    cust.Correct = [](QDialog& d) {
        TFrmCust* f = d.findChild<TFrmCust*>();
        f->ECust_Phone1->setFocus();
        TypeText(f->ECust_Phone1, u"13800000000"_qs);
    };
    // The phone is read from the table, so a correction left only in the dialog does not count.
    cust.HoldsCorrection = [this](const QString& Name) {
        return Value(u"select Phone from ECust where CustName="_qs + Conn->Get_SqlMaker()->StrToSql(Name)).ToString() ==
               u"13800000000"_qs;
    };
    RunLostNewRowCases(Ui, *conn, cust, u"赵六商行"_qs);

    // A save the book refused is asked "保存失败", naming the customer; No ends the loop.
    {
        const TUnobserved setUp; // the test's own set-up, no statement of the program
        // The trigger aborts inserts of this one name only.
        Run(u"create trigger refuse before insert on ECust when new.CustName='坏' "
            u"begin select raise(abort, 'refused'); end;"_qs);
    }
    // Questions shown by the earlier cases are dropped, so that the count of one below refers to
    // this save alone.
    Ui.Shown.clear();
    Ui.AnswerDialog([&](QDialog& d) {
        cust.Fill(d, u"坏"_qs, 0);
        QTest::mouseClick(d.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton);
    });
    Ui.AnswerQuestion(false);
    EXPECT_TRUE(cust.NewRows().isEmpty());
    const auto asked = Ui.ShownOf(TUIKind::YesNo);
    ASSERT_EQ(asked.size(), 1);
    // The text is cut at the 详情 line, as the detail after it is not part of what this test fixes.
    EXPECT_EQ(asked[0].Text.section(u"\n详情: "_qs, 0, 0),
              u"信息坏 保存失败,是否返回编辑界面\n原因: 写入的数据违反帐套的约束(例如记录重复)"_qs);
    EXPECT_EQ(cust.Rows(u"坏"_qs), 0);
}

TEST_F(TCustListTest, ImportRowsAreCheckedAndOnlyCompleteOnesSaved) {
    const TGUID folder = AddFolder(u"导入"_qs);
    const Ref<TCustFolder> target = Ref<TCustFolder>(dynamic_cast<TCustFolder*>(
        KvBookKind(KvCustTypeIID)->FolderByIID(Book.get(), folder, nullptr).get()));
    ASSERT_TRUE(target);
    const Ref<IImportConvert> convert = target->ImportConvert();
    ASSERT_TRUE(convert);
    EXPECT_EQ(convert->ElementType(), u"客户"_qs);
    // The 13 names set the order in which a sheet row hands over its values. The helper below
    // follows it, with the opening receivable at index 8 and the comments at index 12.
    EXPECT_EQ(convert->GetColumnNames().size(), 13);
    EXPECT_EQ(convert->GetColumnNames().value(8), u"期初应收"_qs);

    auto row = [&](const QString& SN, const QString& Name, const QString& Money, const Variant& Comments) {
        QList<Variant> values = {SN, Name, u"联系人"_qs, u"电话"_qs, u"地址"_qs, u"邮编"_qs, u"传真"_qs,
                                 u"邮件"_qs, Money, u"开户行"_qs, u"账号"_qs, u"税号"_qs, Comments};
        return convert->VarArryToElement(values, 0);
    };
    // The amount abc is no number. It is taken as zero and does not keep the row from being
    // imported.
    const Ref<IInterface> good = row(u"C01"_qs, u"好客户"_qs, u"abc"_qs, u"备注一"_qs);
    const Ref<IInterface> noName = row(u"C02"_qs, QString(), u"5"_qs, Variant::Null());
    const Ref<IInterface> noBoth = row(QString(), QString(), u"5"_qs, Variant::Null());

    // Kind 2 marks a row that can be imported and kind 3 one that cannot. The hint lists each
    // reason on its own line, so a row lacking both number and name names both.
    EXPECT_EQ(Supports<ITypedElement>(good)->Get_TypeKind(), 2);
    EXPECT_EQ(Supports<ITypedElement>(noName)->Get_TypeKind(), 3);
    EXPECT_EQ(Supports<IElement>(noBoth)->Hint(), u"不能导入原因如下：\r\n客户编号为空\r\n客户名称不能为空"_qs);
    EXPECT_EQ(Supports<IRow>(good)->Get_ColumnValue(8), Variant(Currency()));
    EXPECT_EQ(Supports<IPriorityListItem>(good)->ColumnStyle(8), ecsCurrency);

    Ref<IInterfaceList> rows = MakeRef<TInterfaceList>();
    rows->Add(good);
    rows->Add(noName);
    rows->Add(noBoth);
    // The import answers S_OK even though two of the three rows are left out, so only the row
    // count shows what was stored.
    ASSERT_EQ(target->ImportInFolder(rows.get(), nullptr), S_OK);
    EXPECT_EQ(Value(u"select Count(1) From ECust"_qs).ToInt(), 1);
    EXPECT_EQ(Value(u"select Comments From ECust Where SerialCode='C01' and PathIID="_qs + G(folder)).ToString(),
              u"备注一"_qs);
    EXPECT_EQ(Value(u"select InitReceiveAble From ECust Where SerialCode='C01'"_qs).ToCurrency(), Currency());
}

} // namespace
} // namespace kv::test
