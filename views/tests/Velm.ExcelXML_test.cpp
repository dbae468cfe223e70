// SpreadsheetML: each cell's style, type and text by its style bits; whole workbooks read back
// as XML (sheets split by rows per sheet, a sheet name that needs escaping, the footer, a
// cell whose read raises); a stopped export; and, where LibreOffice is installed, a workbook
// that LibreOffice opens with the same values.
#include "views/Velm.ExcelXML.h"

#include "core/DateTime.h"
#include "core/Exception.h"
#include "views/tests/TestViews.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The rows of every worksheet of a workbook file, each row its cells' texts; fails the test
// when the file is no well-formed XML or starts with a byte-order mark.
QMap<QString, QList<QStringList>> ReadWorkbook(const QString& fileName) {
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    QMap<QString, QList<QStringList>> sheets;
    QXmlStreamReader xml(bytes);
    QString sheet;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"Worksheet") sheet = xml.attributes().value(QLatin1String("ss:Name")).toString();
        if (xml.name() == u"Row") sheets[sheet].append(QStringList());
        if (xml.name() == u"Data" && xml.namespaceUri() == u"urn:schemas-microsoft-com:office:spreadsheet")
            sheets[sheet].last().append(xml.readElementText(QXmlStreamReader::IncludeChildElements));
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return sheets;
}

// A row whose second cell raises when read.
class TBrokenRow : public TViewRow {
public:
    using TViewRow::TViewRow;
    Variant Values(int Index) override {
        if (Index == 1) throw Exception(u"读取失败"_qs);
        return TViewRow::Values(Index);
    }
};

} // namespace

TEST(TExcelXML, CellStyleTypeAndTextByStyleBits) {
    const TDateTime midnight = EncodeDate(2024, 3, 5);
    const TDateTime morning = EncodeDateTime(2024, 3, 5, 8, 30, 0, 0);
    struct Row {
        const char* name;
        uint32_t style;
        Variant value;
        const char* expected;
    };
    const Row rows[] = {
        {"text, escaped", ecsText, Variant(u"A&B <\"x\"> 'y'"_qs),
         R"(<Cell ss:StyleID="s62"><Data ss:Type="String">A&amp;B &lt;&quot;x&quot;&gt; &apos;y&apos;</Data></Cell>)"},
        {"centred text", ecsText | ecsAlignCenter, Variant(u"中"_qs),
         R"(<Cell ss:StyleID="s69"><Data ss:Type="String">中</Data></Cell>)"},
        {"right text", ecsText | ecsAlignRight, Variant(u"右"_qs),
         R"(<Cell ss:StyleID="s70"><Data ss:Type="String">右</Data></Cell>)"},
        {"currency", ecsCurrency, Variant(Currency::FromDouble(1234.5)),
         R"(<Cell ss:StyleID="s66"><Data ss:Type="Number">1234.5</Data></Cell>)"},
        {"currency column, text value", ecsCurrency, Variant(u"<无>"_qs),
         R"(<Cell ss:StyleID="s62"><Data ss:Type="String">&lt;无&gt;</Data></Cell>)"},
        {"number", ecsNumber, Variant(int64_t(42)), R"(<Cell ss:StyleID="s62"><Data ss:Type="Number">42</Data></Cell>)"},
        {"percent", ecsNumber | ecsPercent, Variant(0.25), R"(<Cell ss:StyleID="s67"><Data ss:Type="Number">0.25</Data></Cell>)"},
        {"date at midnight", ecsDate, Variant(midnight),
         R"(<Cell ss:StyleID="s64"><Data ss:Type="DateTime">2024-03-05T00:00:00.000</Data></Cell>)"},
        {"date with a time", ecsDate, Variant(morning),
         R"(<Cell ss:StyleID="s65"><Data ss:Type="DateTime">2024-03-05T08:30:00.000</Data></Cell>)"},
        {"empty date", ecsDate, Variant(TDateTime(0)), R"(<Cell ss:StyleID="s68"><Data ss:Type="String"></Data></Cell>)"},
        {"date column, text value", ecsDate, Variant(u"无"_qs), R"(<Cell ss:StyleID="s62"><Data ss:Type="String">无</Data></Cell>)"},
        {"masked, empty", ecsMasked, Variant(QString()), R"(<Cell ss:StyleID="s62"><Data ss:Type="String">***</Data></Cell>)"},
        {"masked, a value", ecsMasked, Variant(u"秘"_qs), R"(<Cell ss:StyleID="s62"><Data ss:Type="String"></Data></Cell>)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TExcelXML::FormatECSCELLXML(row.style, row.value), QString::fromUtf8(row.expected));
    }
    EXPECT_EQ(TExcelXML::FormatTableFootXML(ecsCurrency | ecsSum, Variant(Currency::FromDouble(3))),
              uR"(<Cell ss:StyleID="s72"><Data ss:Type="Number">3</Data></Cell>)"_qs);
    EXPECT_EQ(TExcelXML::FormatTableFootXML(ecsNumber | ecsSum, Variant(int64_t(3))),
              uR"(<Cell ss:StyleID="s71"><Data ss:Type="Number">3</Data></Cell>)"_qs);
    EXPECT_EQ(TExcelXML::FormatTextCellXML(3, u"x"_qs), QString());
    EXPECT_EQ(TExcelXML::FormatTextCellXML(1, u"报价&单"_qs, 4),
              uR"(<Cell ss:MergeAcross="4" ss:StyleID="s80"><Data ss:Type="String">报价&amp;单</Data></Cell>)"_qs);
}

// 70,000 rows at 65,535 a sheet: two sheets, every row once, in order; the footer of one sheet
// counts the whole list and sums its sum columns; a cell that raises shows its error.
TEST(TExcelXML, WorkbooksSplitRowsIntoSheets) {
    TCellsetHelpersScope helpers;
    QTemporaryDir dir;
    std::shared_ptr<TViewRowShape> shape;
    Ref<TCellList> list = MakeCountedList(70000, &shape);
    const QString fileName = dir.filePath(u"导出.XML"_qs);
    Ref<TRecordingTaskCB> callback = MakeRef<TRecordingTaskCB>();
    ASSERT_EQ(TExcelXML::SaveAsExcelXMLFile(fileName, Supports<ICellSet>(list).get(), callback.get(), 65535), S_OK);
    const auto sheets = ReadWorkbook(fileName);
    ASSERT_EQ(sheets.keys(), (QStringList{u"Sheet1"_qs, u"Sheet2"_qs}));
    EXPECT_EQ(sheets[u"Sheet1"_qs].size(), 65536);
    EXPECT_EQ(sheets[u"Sheet2"_qs].size(), 4466);
    EXPECT_EQ(sheets[u"Sheet1"_qs][1], (QStringList{u"名0"_qs, u"0"_qs, u"0"_qs}));
    EXPECT_EQ(sheets[u"Sheet2"_qs][1], (QStringList{u"名65535"_qs, u"98302.5"_qs, u"65535"_qs}));
    EXPECT_EQ(sheets[u"Sheet2"_qs].last().first(), u"名69999"_qs);
    EXPECT_EQ(callback->Open, 0);
    EXPECT_TRUE(callback->Tasks.contains(u"Sheet2(65536-131070)"_qs));

    // range 3..5 of a list with a sum column, as one sheet with a footer; a cell that cannot be
    // read fails the sheet rather than be written as its message with a total short of it
    auto small = std::make_shared<TViewRowShape>();
    small->Styles = {ecsText, ecsCurrency | ecsSum};
    Ref<TCellList> sums = MakeRef<TCellList>(u"SumList"_qs);
    for (int i = 0; i < 6; ++i)
        sums->AddRow(i == 4 ? Ref<IInterface>(MakeRef<TBrokenRow>(QList<Variant>{Variant(u"坏"_qs), Variant()}, small))
                            : Ref<IInterface>(MakeRef<TViewRow>(
                                  QList<Variant>{Variant(u"行"_qs), Variant(Currency::FromDouble(i))}, small)));
    EXPECT_THROW(TExcelXML::ColRowValue(u"A&B"_qs, Supports<ICellSet>(sums).get(), true, nullptr, {2, 4}),
                 Exception);
    const QString text = TExcelXML::FmtXMLSheet(
        u"A&B"_qs, TExcelXML::FmtXMLTable(TExcelXML::ColRowValue(u"A&B"_qs, Supports<ICellSet>(sums).get(),
                                                                 true, nullptr, {2, 3})));
    const QString sheetFile = dir.filePath(u"sheet.XML"_qs);
    TExcelXML::SaveAsExcelXMLFile(sheetFile, text, nullptr);
    const auto read = ReadWorkbook(sheetFile);
    ASSERT_EQ(read.keys(), QStringList{u"A&B"_qs});
    const QList<QStringList> expected{{u"列0"_qs, u"列1"_qs},
                                      {u"行"_qs, u"2"_qs},
                                      {u"行"_qs, u"3"_qs},
                                      {u"计6项"_qs, u"5"_qs}};
    EXPECT_EQ(read[u"A&B"_qs], expected);
}

// The user stops after 100 rows: the sheet ends with the note as a row of its own, no second
// sheet follows, the workbook stays whole and the answer is 1.
TEST(TExcelXML, AStoppedExportEndsWithTheNote) {
    TCellsetHelpersScope helpers;
    QTemporaryDir dir;
    std::shared_ptr<TViewRowShape> shape;
    Ref<TCellList> list = MakeCountedList(1000, &shape);
    Ref<TRecordingTaskCB> callback = MakeRef<TRecordingTaskCB>();
    callback->StopWhen = [&callback] { return callback->StopQueries >= 100; };
    const QString fileName = dir.filePath(u"停.XML"_qs);
    EXPECT_EQ(TExcelXML::SaveAsExcelXMLFile(fileName, Supports<ICellSet>(list).get(), callback.get(), 500), S_FALSE);
    const auto sheets = ReadWorkbook(fileName);
    ASSERT_EQ(sheets.keys(), QStringList{u"Sheet1"_qs});
    ASSERT_EQ(sheets[u"Sheet1"_qs].size(), 102);
    EXPECT_EQ(sheets[u"Sheet1"_qs][100].first(), u"名99"_qs);
    EXPECT_EQ(sheets[u"Sheet1"_qs].last(), QStringList{u"中断读取,10%的数据"_qs});
}

// LibreOffice reads the workbook with the values we wrote (skipped where it is not installed).
TEST(TExcelXML, LibreOfficeOpensTheWorkbook) {
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_qs);
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
    TCellsetHelpersScope helpers;
    QTemporaryDir dir;
    auto shape = std::make_shared<TViewRowShape>();
    shape->Styles = {ecsText, ecsCurrency, ecsDate};
    Ref<TCellList> list = MakeRef<TCellList>();
    list->AddRow(MakeRef<TViewRow>(QList<Variant>{Variant(u"刹车片 <前>"_qs), Variant(Currency::FromDouble(12.5)),
                                                  Variant(EncodeDate(2024, 3, 5))},
                                   shape));
    const QString fileName = dir.filePath(u"list.xml"_qs);
    ASSERT_EQ(TExcelXML::SaveAsExcelXMLFile(fileName, Supports<ICellSet>(list).get(), nullptr, 65535), S_OK);
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(soffice, {u"-env:UserInstallation=file://"_qs + dir.filePath(u"profile"_qs), u"--headless"_qs,
                            u"--convert-to"_qs, u"csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false"_qs,
                            u"--outdir"_qs, dir.path(), fileName});
    // The conversion takes what the machine gives it: the wait ends with LibreOffice, its time
    // bounded by the test runner's.
    ASSERT_TRUE(process.waitForFinished(-1)) << process.errorString().toStdString();
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << process.readAllStandardError().toStdString();
    QFile csv(dir.filePath(u"list.csv"_qs));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << process.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].trimmed(), u"列0,列1,列2"_qs);
    EXPECT_TRUE(lines[1].startsWith(u"刹车片 <前>,"_qs)) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(u"12.5"_qs)) << lines[1].toStdString();
}

// A column whose cells only lead to other pages ("库存分布...") is no data: the workbook and the
// text copy that "导出至Excel" hands over both leave it out, while a link column with data (a
// voucher number) stays; the footer row follows the last body row directly.
TEST(TExcelXML, ListExportsLeaveOutLinkOnlyColumnsAndJoinTheFooter) {
    TCellsetHelpersScope helpers;
    const Ref<TCellList> list = MakeViewList(
        {{Variant(u"A-1"_qs), Variant(u"库存分布..."_qs), Variant(u"RK-001"_qs), Variant(Currency::FromDouble(5))},
         {Variant(u"A-2"_qs), Variant(u"库存分布..."_qs), Variant(u"RK-002"_qs), Variant(Currency::FromDouble(7))}},
        {ecsText, ecsText | ecsHref | ecsComment, ecsText | ecsHref, ecsCurrency | ecsSum});
    ICellSet* cells = Supports<ICellSet>(list).get();
    const QString text = TExcelXML::ColRowValue(u"S"_qs, cells, true, nullptr, {0, 1});
    const auto sheets = [&] {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"s.xml"_qs);
        TExcelXML::SaveAsExcelXMLFile(file, TExcelXML::FmtXMLSheet(u"S"_qs, TExcelXML::FmtXMLTable(text)), nullptr);
        return ReadWorkbook(file);
    }();
    const QList<QStringList> expected{{u"列0"_qs, u"列2"_qs, u"列3"_qs},
                                      {u"A-1"_qs, u"RK-001"_qs, u"5"_qs},
                                      {u"A-2"_qs, u"RK-002"_qs, u"7"_qs},
                                      {u"计2项"_qs, QString(), u"12"_qs}};
    EXPECT_EQ(sheets[u"S"_qs], expected);
    EXPECT_TRUE(text.contains(u"</Row><Row><Cell ss:StyleID=\"s71\"><Data ss:Type=\"String\">计2项"_qs)) << text.toStdString();
    EXPECT_EQ(CellsetText(cells, TCellsetTextForm::Tabbed), u"列0\t列2\t列3\r\nA-1\tRK-001\t5\r\nA-2\tRK-002\t7\r\n"_qs);
}
