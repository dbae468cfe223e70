// The ware import on a real book with two store rooms: the columns with and without a closed
// period, the reasons a row is refused (a number stored or earlier in the same sheet, an
// empty name or number), prices and stock that are no number reading 0, and saving: the ware
// and its opening stock in one batch, so that a failing stock row leaves no ware.
#include "basedata/B.Ware.Import.h"

#include "basedata/tests/TestWareBook.h"
#include "accountbook/Sql.SessionRules.h"
#include "core/tests/RecordingTaskCB.h"
#include "elements/tests/TestCellset.h"
#include "views/Velm.ExcelImport.h"
#include "views/Velm.ExcelXML.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace kv::test {
namespace {

// Feeds hand-made sheet rows to TWareImportConvert and checks both what the resulting elements
// answer and what SQL finds in the book afterwards. The usual path is Convert(), which binds a
// converter to the fixture's book, then BeginRows() to start a run, VarArryToElement() to turn one
// row of values into an element, and Synchronization(1, nullptr) on that element to write it.
// Converting alone saves nothing, so a row can be judged before anything reaches EWare or RWareIn.
// Two cases go further, one through the import wizard and one through a folder's bulk import.
class TWareImportTest : public TWareTestBase {
protected:
    // Filled in the order of the names given to SetRooms, so index 0 is 一库, the room whose cells
    // come first in a row.
    QList<TGUID> RoomIIDs;
    void SetUp() override {
        SetRooms({u"一库"_qs, u"二库"_qs}, &RoomIIDs);
        // A fixed business date lets the saving test compare the VrDate of the opening stock with
        // a known day.
        Book->BusinessDate = EncodeDate(2026, 11, 20);
    }
    // Each call gives a fresh converter. The numbers already met in a sheet are remembered by the
    // converter, so sharing one between tests would turn repeated use of A-01 into a duplicate.
    Ref<TWareImportConvert> Convert() {
        Ref<TWareImportConvert> convert = MakeRef<TWareImportConvert>(KvWareTypeIID);
        convert->Set_AccountBook(Book.get());
        return convert;
    }
    // A sheet row: number, name, purchase price, retail price, then stock and position per room.
    static QList<Variant> Row(const QString& SN, const QString& Name, const QString& InPrice, const QString& OutPrice,
                              const QStringList& Rooms = {}) {
        // Twelve fixed cells: the number is at 0, the name at 2, the prices at 7 and 8, the
        // picture path at 10. Room cells therefore start at 12, two for each room, and the indexes
        // used in the tests below depend on this order.
        QList<Variant> values{SN, u"OEM"_qs, Name, u"规格"_qs, u"车型"_qs, u"产地"_qs, u"件"_qs, InPrice, OutPrice,
                              u"x"_qs, u"/图.png"_qs, u"备注"_qs};
        // An empty string becomes a Null cell here, not an empty text. Rooms may be left out
        // altogether, which gives a row of only 12 values.
        for (const QString& cell : Rooms) values << (cell.isEmpty() ? Variant(Variant::NullTag{}) : Variant(cell));
        return values;
    }
    Variant Value(const QString& Sql) {
        Variant v;
        Conn->ExecuteValueSql(Sql, v);
        return v;
    }
};

TEST_F(TWareImportTest, RowsAreCheckedAgainstTheBookAndTheSheet) {
    AddWare(u"OLD"_qs, u"旧件"_qs);
    const Ref<TWareImportConvert> convert = Convert();
    const QStringList names = convert->GetColumnNames();
    // 12 fixed columns plus stock and position for each of the two rooms: 12 + 2 * 2 = 16.
    ASSERT_EQ(names.size(), 16);
    EXPECT_EQ(names.mid(12), (QStringList{"一库库存", "一库仓位", "二库库存", "二库仓位"}));
    convert->BeginRows();
    struct Case {
        const char* name;
        QList<Variant> values;
        const char* reasons; // empty: valid
    };
    // The order matters: the first A-01 must be converted before its repeat. The row without name
    // and number expects both reasons, the name's first, and no duplicate reason for the empty
    // number.
    const Case cases[] = {
        {"valid", Row(u"A-01"_qs, u"刹车片"_qs, u"12.5"_qs, u"20"_qs), ""},
        {"the number again in the sheet", Row(u"A-01"_qs, u"滤芯"_qs, u"1"_qs, u"2"_qs), "配件编号重复"},
        {"a stored number", Row(u"OLD"_qs, u"新件"_qs, u"1"_qs, u"2"_qs), "配件编号重复"},
        {"no name, no number", Row(QString(), QString(), u"1"_qs, u"2"_qs), "配件名称不能为空\r\n配件编号为空"},
        {"prices that are no number", Row(u"B-02"_qs, u"火花塞"_qs, u"面议"_qs, u"--"_qs), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ref<IInterface> row = convert->VarArryToElement(c.values, 0);
        ASSERT_TRUE(row);
        const QString reasons = QString::fromUtf8(c.reasons);
        // An accepted row answers kind 2 and a refused one kind 3. A refused row is still returned
        // as an element, so that its Hint can list the reasons.
        EXPECT_EQ(Supports<ITypedElement>(row)->Get_TypeKind(), reasons.isEmpty() ? 2 : 3);
        if (!reasons.isEmpty()) {
            EXPECT_EQ(Supports<IElement>(row)->Hint(), u"不能导入原因如下：\r\n"_qs + reasons);
        }
        EXPECT_EQ(Supports<IRow>(row)->QueryIsAssigned(), reasons.isEmpty());
    }
    convert->BeginRows(); // a new run of the sheet: its first row is no repeat
    // No row above was saved, so A-01 is not in EWare, and only numbers kept from the previous run
    // could refuse it.
    EXPECT_EQ(Supports<ITypedElement>(convert->VarArryToElement(Row(u"A-01"_qs, u"刹车片"_qs, u"1"_qs, u"2"_qs), 0))
                  ->Get_TypeKind(),
              2);
}

TEST_F(TWareImportTest, SavingWritesTheWareAndItsOpeningStock) {
    const Ref<TWareImportConvert> convert = Convert();
    convert->GetColumnNames();
    convert->BeginRows();
    // The room cells are 5 and A架 for the first room, then 多 and Null for the second. Only the
    // first room has an amount to book.
    const Ref<IInterface> row =
        convert->VarArryToElement(Row(u"A-01"_qs, u"刹车片"_qs, u"12.5"_qs, u"20"_qs, {u"5"_qs, u"A架"_qs, u"多"_qs, QString()}), 0);
    ASSERT_EQ(Supports<ISynchronizationAble>(row)->Synchronization(1, nullptr), S_OK);
    // The parentheses let this subquery stand directly after "WareIID=" in the queries below,
    // without the test knowing the new ware's IID.
    const QString ware = u"(select IID from EWare where SerialCode='A-01')"_qs;
    EXPECT_EQ(Value(u"select WareName from EWare where SerialCode='A-01'"_qs).ToString(), u"刹车片"_qs);
    EXPECT_EQ(Value(u"select OutPrice from EWare where SerialCode='A-01'"_qs).ToCurrency(), Currency::FromDouble(20));
    EXPECT_EQ(Value(u"select AgentPrice from EWare where SerialCode='A-01'"_qs).ToCurrency(), Currency());
    // A shelf position goes into the ware's own row, not into the stock row.
    EXPECT_TRUE(Value(u"select StockPostionXml from EWare where SerialCode='A-01'"_qs).ToString().contains(u"A架"_qs));
    // one stock row: 5 into the first room at the purchase price, on the business date; "多" reads 0
    EXPECT_EQ(Value(u"select Count(1) from RWareIn where WareIID="_qs + ware).ToInt(), 1);
    // This query and those after it name no room. They are unambiguous only because the count
    // above is 1.
    EXPECT_EQ(Value(u"select Amount from RWareIn where WareIID="_qs + ware).ToCurrency(), Currency::FromDouble(5));
    EXPECT_EQ(Value(u"select PerPrice from RWareIn where WareIID="_qs + ware).ToCurrency(), Currency::FromDouble(12.5));
    EXPECT_EQ(Value(u"select StoreRoomIID from RWareIn where WareIID="_qs + ware).ToString(), RoomIIDs[0].ToString());
    EXPECT_EQ(Value(u"select CatalogIID from RWareIn where WareIID="_qs + ware).ToString(),
              u"{96FB4196-949F-403E-BC85-8BEACA448AA6}"_qs);
    EXPECT_EQ(Value(u"select Comments from RWareIn where WareIID="_qs + ware).ToString(), u"批量导入生成期初库存"_qs);
    EXPECT_EQ(Value(u"select VrDate from RWareIn where WareIID="_qs + ware).ToDateTime().Value, EncodeDate(2026, 11, 20).Value);
}

TEST_F(TWareImportTest, AFailingStockRowLeavesNoWare) {
    {
        const TUnobserved setUp; // the test's own trigger, no statement of the program
        // In SQLite, RAISE(ABORT) undoes only the failing statement. A ware row inserted earlier
        // in the batch disappears only if the whole batch is rolled back, which the final count
        // checks.
        ASSERT_EQ(Conn->ExecuteBatchSql(
                      u"CREATE TRIGGER BlockStock BEFORE INSERT ON RWareIn BEGIN SELECT RAISE(ABORT, 'blocked'); END;"_qs),
                  S_OK);
    }
    const Ref<TWareImportConvert> convert = Convert();
    convert->GetColumnNames();
    convert->BeginRows();
    // The amount of 5 is essential: without stock to book, no row would go into RWareIn and the
    // trigger would never fire.
    const Ref<IInterface> row =
        convert->VarArryToElement(Row(u"A-01"_qs, u"刹车片"_qs, u"1"_qs, u"2"_qs, {u"5"_qs, QString(), QString(), QString()}), 0);
    HRESULT written = S_OK;
    // The failure may come back as a result code or as an exception. Both end up in written, so
    // the test accepts either way of reporting it.
    try {
        written = Supports<ISynchronizationAble>(row)->Synchronization(1, nullptr);
    } catch (const Exception&) {
        written = E_FAIL;
    }
    EXPECT_NE(written, S_OK);
    EXPECT_EQ(Value(u"select Count(1) from EWare"_qs).ToInt(), 0);
}

TEST_F(TWareImportTest, AfterAClosedPeriodTwelveColumnsAndNoStock) {
    // A single row in P_FinancePeriod is enough to count as a closed period. It has to be there
    // before the column names are asked for.
    Run(Format(u"insert into P_FinancePeriod(IID,Caption) values (%s,'2026-10');", {G(CreateRandomGUID())}));
    const Ref<TWareImportConvert> convert = Convert();
    EXPECT_EQ(convert->GetColumnNames().size(), 12);
    convert->BeginRows();
    // The row still carries 5 and A架 behind the twelve columns. The ware must be saved all the
    // same and the extra cells must book no stock.
    const Ref<IInterface> row =
        convert->VarArryToElement(Row(u"A-01"_qs, u"刹车片"_qs, u"1"_qs, u"2"_qs, {u"5"_qs, u"A架"_qs}), 0);
    ASSERT_EQ(Supports<ISynchronizationAble>(row)->Synchronization(1, nullptr), S_OK);
    EXPECT_EQ(Value(u"select Count(1) from EWare"_qs).ToInt(), 1);
    EXPECT_EQ(Value(u"select Count(1) from RWareIn"_qs).ToInt(), 0);
}

// A ware list saved as a workbook and brought back through the import wizard into an empty
// ware table gives wares of the same numbers, names and sale prices.
TEST_F(TWareImportTest, AnExportedWareListImportsBack) {
    TestApp();
    TCellsetHelpersScope helpers;
    Ref<TCellList> list = MakeRef<TCellList>(u"WareExport"_qs);
    // The names contain <, > and & on purpose: they come back unchanged only if the XML is escaped
    // on writing and unescaped on reading.
    const QList<std::tuple<QString, QString, int>> wares{{u"A-01"_qs, u"刹车片 <前>"_qs, 120}, {u"A-02"_qs, u"机油&滤芯"_qs, 35},
                                                         {u"B-01"_qs, u"火花塞"_qs, 18}};
    // AddWare also stores each ware in the book, so the same wares serve as the export list and as
    // rows to be deleted later.
    for (const auto& [sn, name, price] : wares) list->AddRow(Ref<IInterface>(static_cast<IPriorityListItem*>(AddWare(sn, name, 0, price).get())));
    QTemporaryDir dir;
    const QString file = dir.filePath(u"导出-配件.XML"_qs);
    ASSERT_EQ(TExcelXML::SaveAsExcelXMLFile(file, Supports<ICellSet>(list).get(), nullptr, 65535), S_OK);
    // Without this delete, every imported number would already be stored and be refused as a
    // duplicate.
    Run(u"delete from EWare;"_qs);

    const Ref<TWareImportConvert> convert = Convert();
    TScriptedUIService ui;
    // The answer is set up before BatchExcelImport opens the dialog and runs inside that call. The
    // locals it captures by reference are still alive then.
    ui.AnswerDialog([&](QDialog& dialog) {
        auto click = [&dialog] { QTest::mouseClick(dialog.findChild<QPushButton*>(u"BtNext"_qs), Qt::LeftButton); };
        click();
        // The file name has to be in the field before the next click, because the later pages work
        // on that file.
        dialog.findChild<QLineEdit*>(u"EFileName"_qs)->setText(file);
        click();
        click();
        // "零售价" matches by its name; nothing more to choose
        auto* editor = dialog.findChild<QTableWidget*>(u"ValueListEditor1"_qs);
        // Row 8 of the editor is the retail price, the same index as in Row().
        EXPECT_EQ(qobject_cast<QComboBox*>(editor->cellWidget(8, 1))->currentText(), u"零售价"_qs);
        click();
        click(); // 完成
    });
    // The wizard only hands back the rows it read. The loop below saves them one by one.
    const Ref<IInterfaceList> rows = TImportEvent::BatchExcelImport(convert.get());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->Count(), 3);
    for (int i = 0; i < rows->Count(); ++i)
        ASSERT_EQ(Supports<ISynchronizationAble>(rows->Get(i))->Synchronization(1, nullptr), S_OK);
    for (const auto& [sn, name, price] : wares) {
        SCOPED_TRACE(sn.toStdString());
        EXPECT_EQ(Value(u"select WareName from EWare where SerialCode="_qs + S(sn)).ToString(), name);
        EXPECT_EQ(Value(u"select OutPrice from EWare where SerialCode="_qs + S(sn)).ToCurrency(), Currency::FromDouble(price));
    }
}

// The list of rows read names the rooms' opening stock and hides the picture path; a row's
// attribute form carries the ware's fields, the IID with or without braces and the prices
// read as money.
TEST_F(TWareImportTest, ReadRowsInTheListAndAsAttributes) {
    const Ref<TWareImportConvert> convert = Convert();
    const Ref<IInterface> read =
        convert->VarArryToElement(Row(u"A-1"_qs, u"刹车片"_qs, u"10"_qs, u"12.5"_qs, {u"3"_qs, u"A1"_qs, u""_qs, u""_qs}), 0);
    const Ref<IPriorityListItem> item = Supports<IPriorityListItem>(read);
    ASSERT_TRUE(item);
    // The list's heading says 期初库存, while the sheet column from GetColumnNames() is called 一库库存.
    // The two texts are separate and must not be merged.
    EXPECT_EQ(item->Columns(12), u"一库期初库存"_qs);
    EXPECT_EQ(item->Columns(13), u"一库仓位"_qs);
    EXPECT_EQ(item->ColumnStyle(12), ecsNumber);
    EXPECT_EQ(item->ColumnStyle(8), ecsCurrency);
    EXPECT_TRUE(item->Values(10).ToString().isEmpty()) << "the picture path stays out of the list";
    EXPECT_EQ(item->Values(12).ToCurrency(), Currency::FromDouble(3));

    const Ref<IXmlNodeAble> xml = Supports<IXmlNodeAble>(read);
    ASSERT_TRUE(xml);
    const TXMLNode node = xml->CreateNode();
    EXPECT_EQ(node.NodeName(), u"Ware"_qs);
    const QString text = node.Xml();
    for (const char16_t* part : {u"SerialCode=\"A-1\"", u"WareName=\"刹车片\"", u"OutPrice=\"12.5\""})
        EXPECT_TRUE(text.contains(QString::fromUtf16(part))) << text.toStdString();

    // The copy starts from a row without name and number, which is refused. That it is accepted
    // further down shows the attributes replaced the values and the check was run again.
    const Ref<IInterface> copy = convert->VarArryToElement(Row(QString(), QString(), QString(), QString()), 0);
    ASSERT_EQ(Supports<IXmlNodeAble>(copy)->Set_XmlNode(node), 0);
    EXPECT_EQ(Supports<IElement>(copy)->Caption(), u"刹车片"_qs);
    EXPECT_EQ(Supports<IUniqueObject>(copy)->IID(), Supports<IUniqueObject>(read)->IID());
    EXPECT_TRUE(Supports<IRow>(copy)->QueryIsAssigned()) << "checked again after the attributes";
    const Ref<IXmlAttrObject> attrs = Supports<IXmlAttrObject>(copy);
    const TGUID bare = CreateRandomGUID();
    // The text of a GUID is 38 characters with its braces, so mid(1, 36) leaves the bare form.
    // Attribute 0 is the IID here, unlike cell 0 of a sheet row, which is the number.
    attrs->Set_AttrValue(0, bare.ToString().mid(1, 36));
    EXPECT_EQ(Supports<IUniqueObject>(copy)->IID(), bare);
    attrs->Set_AttrValue(8, u"面议"_qs);
    EXPECT_EQ(attrs->Get_AttrValue(8).ToCurrency(), Currency());
    // The count covers the four room cells too, 12 + 4 = 16, so a caller walking the attributes
    // must expect empty names from index 12 on.
    EXPECT_EQ(attrs->Get_AttrCount(), 16) << "a name for each of the twelve fields, none for the rooms";
    EXPECT_TRUE(attrs->Get_AttrName(12).isEmpty());
}

// A long import stopped midway keeps what it saved before the stop, each row whole (the ware
// and its opening stock), and saves nothing after it.
TEST_F(TWareImportTest, AStoppedImportKeepsWholeRowsOnly) {
    const Ref<TWareFolderConvert> folders = MakeRef<TWareFolderConvert>();
    folders->Set_AccountBook(Book.get());
    // ImportInFolder is called on the concrete folder class, hence the cast from the interface
    // that the lookup returns.
    const Ref<TWareFolder> folder(dynamic_cast<TWareFolder*>(folders->F_IIDToElement(nullptr, KvWareTypeIID).get()));
    ASSERT_TRUE(folder);
    const Ref<TWareImportConvert> convert = Convert();
    convert->BeginRows();
    // Far more rows than the 50 at which the stop is asked for, so that plenty remain unsaved when
    // it takes effect.
    constexpr int Rows = 10000;
    const Ref<IInterfaceList> rows = MakeRef<TInterfaceList>();
    // The number is padded to five digits, W00000 to W09999, and stays unique, so no row is
    // refused. Amounts 3 and 2 give every ware a stock row in both rooms.
    for (int i = 0; i < Rows; ++i)
        rows->Add(convert->VarArryToElement(
            Row(u"W%1"_qs.arg(i, 5, 10, QLatin1Char('0')), u"配件%1"_qs.arg(i), u"10"_qs, u"12"_qs, {u"3"_qs, u"A1"_qs, u"2"_qs, QString()}), 0));
    const Ref<TRecordingTaskCB> progress = MakeRef<TRecordingTaskCB>();
    // The stop depends on the wares already in the table, not on time, so it cannot come before 50
    // are stored however fast the machine is.
    progress->StopWhen = [this] { return Value(u"select Count(1) From EWare"_qs).ToInt() >= 50; };
    // S_FALSE tells a stopped import from a completed one.
    EXPECT_EQ(folder->ImportInFolder(rows.get(), progress.get()), S_FALSE);
    // The exact number is left open, since more wares may be saved before the stop is noticed. The
    // checks below are all relative to this count.
    const int wares = Value(u"select Count(1) From EWare"_qs).ToInt();
    EXPECT_GE(wares, 50);
    EXPECT_LT(wares, Rows) << "the rows after the stop are not saved";
    EXPECT_EQ(Value(u"select Count(1) From RWareIn"_qs).ToInt(), 2 * wares) << "each saved ware with its two rooms' stock";
    // The total alone could hide a stock row without its ware balanced by a ware lacking one, so
    // orphans are counted separately.
    EXPECT_EQ(Value(u"select Count(1) From RWareIn Where WareIID not in (select IID From EWare)"_qs).ToInt(), 0);
    EXPECT_EQ(progress->Open, 0);
}

} // namespace
} // namespace kv::test
