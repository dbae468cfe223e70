// Workbooks read as records: an .xlsx made here with QuaZip (shared and inline strings,
// numbers, booleans, an empty header, a mixed column), the committed .xls, a SpreadsheetML
// workbook of our own writer, CSV in UTF-8 and in GB18030, text files by their first line;
// places at and beyond the sheet limits, empty rows; refused: a broken zip, a file that is no
// workbook, and mutated files by the hundred, which must never crash or swell a reader; an .xls
// whose reader program fails in every way it can, and one whose wait is stopped.
#include "views/Velm.ExcelReader.h"

#include "core/tests/RecordingTaskCB.h"
#include "core/tests/TestApp.h"
#include "views/Velm.ExcelXML.h"
#include "views/tests/TestXlsReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <quazip.h>
#include <quazipfile.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <functional>
#include <iterator>
#include <new>
#include <random>
#include <vector>

using namespace kv;

namespace {

// Under a sanitizer the reader limits no address space (zezer-xlsread), and a cap on this
// process's would take the sanitizer's shadow memory. GCC says so by macros, clang by features.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZEZER_TESTS_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(ZEZER_TESTS_SANITIZED)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

void AddEntry(QuaZip& zip, const char* name, const QByteArray& content) {
    QuaZipFile file(&zip);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromLatin1(name))));
    file.write(content);
    file.close();
}

// A workbook of two sheets: "配件" with a header row (its third title empty) and three
// records, the fourth column mixing a number and a text; "空表" with the header only.
QString MakeXlsx(const QString& fileName) {
    QuaZip zip(fileName);
    EXPECT_TRUE(zip.open(QuaZip::mdCreate));
    AddEntry(zip, "[Content_Types].xml", "<Types/>");
    AddEntry(zip, "xl/workbook.xml",
             R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
             R"(<sheet name="配件" sheetId="1" r:id="rId1"/><sheet name="空表" sheetId="2" r:id="rId2"/></sheets></workbook>)");
    AddEntry(zip, "xl/_rels/workbook.xml.rels",
             R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/>)"
             R"(<Relationship Id="rId2" Target="/xl/worksheets/sheet2.xml"/></Relationships>)");
    AddEntry(zip, "xl/sharedStrings.xml",
             R"(<sst><si><t>编号</t></si><si><t>配件名称</t></si><si><r><t>刹车</t></r><r><t>片</t></r></si><si><t>面议</t></si></sst>)");
    AddEntry(zip, "xl/worksheets/sheet1.xml",
             R"(<worksheet><sheetData>)"
             R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="D1" t="inlineStr"><is><t>价</t></is></c><c r="E1" t="inlineStr"><is><t>停用</t></is></c></row>)"
             R"(<row r="2"><c r="A2"><v>1001</v></c><c r="B2" t="s"><v>2</v></c><c r="C2"><v>3</v></c><c r="D2"><v>12.5</v></c><c r="E2" t="b"><v>1</v></c></row>)"
             R"(<row r="3"><c r="A3" t="inlineStr"><is><t>B-2</t></is></c><c r="D3" t="s"><v>3</v></c><c r="E3" t="b"><v>0</v></c></row>)"
             R"(<row r="5"><c r="A5"><v>7</v></c></row>)"
             R"(</sheetData></worksheet>)");
    AddEntry(zip, "xl/worksheets/sheet2.xml",
             R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>)");
    zip.close();
    return fileName;
}

QStringList Texts(const QList<Variant>& values) {
    QStringList texts;
    for (const Variant& value : values) texts << (value.IsNull() ? QStringLiteral("<null>") : value.ToString());
    return texts;
}

} // namespace

TEST(TExcelWorkbook, XlsxRecordsAndTypes) {
    QTemporaryDir dir;
    auto book = TExcelWorkbook::Open(MakeXlsx(dir.filePath(QStringLiteral("配件.xlsx"))));
    EXPECT_EQ(book->SheetNames(), (QStringList{QStringLiteral("配件"), QStringLiteral("空表")}));
    const TExcelSheet sheet = book->ReadSheet(QStringLiteral("配件"));
    EXPECT_EQ(sheet.Fields, (QStringList{"编号", "配件名称", "F3", "价", "停用"}));
    // 编号 mixes a number and a text: text; 价 mixes a number and a text: text
    EXPECT_EQ(sheet.Types, (QList<uint32_t>{adVarWChar, adVarWChar, adDouble, adVarWChar, adBoolean}));
    ASSERT_EQ(sheet.Rows.size(), 4) << "row 4, empty, is a record too";
    EXPECT_EQ(Texts(sheet.Rows[0]), (QStringList{"1001", "刹车片", "3", "12.5", "True"}));
    EXPECT_EQ(Texts(sheet.Rows[1]), (QStringList{"B-2", "<null>", "<null>", "面议", "False"}));
    EXPECT_TRUE(sheet.Rows[2].isEmpty());
    EXPECT_EQ(Texts(sheet.Rows[3]), QStringList{"7"}) << "the fields after the last value are not held";
    EXPECT_TRUE(book->ReadSheet(QStringLiteral("空表")).Rows.isEmpty());
    EXPECT_EQ(book->ReadSheet(QStringLiteral("配件"), 1).Rows.size(), 1);
}

// Numbers in date and time formats read as dates, in either day count of the workbook; other
// formats, quoted or bracketed letters included, stay numbers.
TEST(TExcelWorkbook, XlsxDatesByTheirCellFormat) {
    for (const bool from1904 : {false, true}) {
        SCOPED_TRACE(from1904);
        QTemporaryDir dir;
        const QString fileName = dir.filePath(QStringLiteral("日期.xlsx"));
        {
            QuaZip zip(fileName);
            ASSERT_TRUE(zip.open(QuaZip::mdCreate));
            AddEntry(zip, "xl/workbook.xml",
                     QByteArray(R"(<workbook xmlns:r="r">)") + (from1904 ? R"(<workbookPr date1904="1"/>)" : "") +
                         R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)");
            AddEntry(zip, "xl/_rels/workbook.xml.rels",
                     R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)");
            AddEntry(zip, "xl/styles.xml",
                     R"(<styleSheet><numFmts><numFmt numFmtId="164" formatCode="yyyy/mm/dd\ hh:mm"/>)"
                     R"(<numFmt numFmtId="165" formatCode="0.00&quot;d&quot;"/><numFmt numFmtId="166" formatCode="[Red]0.00"/></numFmts>)"
                     R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="166"/></cellXfs></styleSheet>)");
            AddEntry(zip, "xl/worksheets/sheet1.xml",
                     R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>日</t></is></c><c r="B1" t="inlineStr"><is><t>时</t></is></c>)"
                     R"(<c r="C1" t="inlineStr"><is><t>天</t></is></c><c r="D1" t="inlineStr"><is><t>红</t></is></c><c r="E1" t="inlineStr"><is><t>文</t></is></c></row>)"
                     R"(<row r="2"><c r="A2" s="1"><v>45000</v></c><c r="B2" s="2"><v>45000.5</v></c><c r="C2" s="3"><v>3.5</v></c>)"
                     R"(<c r="D2" s="4"><v>2</v></c><c r="E2" t="d"><v>2024-02-29T08:30:00</v></c></row></sheetData></worksheet>)");
            zip.close();
        }
        const TExcelSheet sheet = TExcelWorkbook::Open(fileName)->ReadSheet(QStringLiteral("S"));
        EXPECT_EQ(sheet.Types, (QList<uint32_t>{adDate, adDate, adDouble, adDouble, adDate}));
        ASSERT_EQ(sheet.Rows.size(), 1);
        const double day = from1904 ? 45000 + 1462 : 45000;
        EXPECT_DOUBLE_EQ(sheet.Rows[0][0].ToDateTime().Value, day);
        EXPECT_DOUBLE_EQ(sheet.Rows[0][1].ToDateTime().Value, day + 0.5);
        EXPECT_DOUBLE_EQ(sheet.Rows[0][2].ToDouble(), 3.5);
        EXPECT_DOUBLE_EQ(sheet.Rows[0][3].ToDouble(), 2);
        EXPECT_DOUBLE_EQ(sheet.Rows[0][4].ToDateTime().Value, EncodeDateTime(2024, 2, 29, 8, 30, 0, 0).Value);
    }
}

TEST(TExcelWorkbook, OtherFormatsGiveTheSameRecords) {
    QTemporaryDir dir;
    // SpreadsheetML as our writer makes it
    const QString sheets = TExcelXML::FmtXMLSheet(
        QStringLiteral("配件"),
        TExcelXML::FmtXMLTable(TExcelXML::FmtXMLOnRow(TExcelXML::FormatTableTitleXML(Variant(QStringLiteral("编号"))) +
                                                      TExcelXML::FormatTableTitleXML(Variant(QStringLiteral("零售价")))) +
                               TExcelXML::FmtXMLOnRow(TExcelXML::FormatECSCELLXML(0x10000000u, Variant(QStringLiteral("A&1"))) +
                                                      TExcelXML::FormatECSCELLXML(0x20000000u, Variant(Currency::FromDouble(9.5))))));
    const QString xml = dir.filePath(QStringLiteral("a.xml"));
    TExcelXML::SaveAsExcelXMLFile(xml, sheets, nullptr);
    auto csvFile = [&dir](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    QStringEncoder gb("GB18030");
    const QString utf8 = csvFile("u.csv", QStringLiteral("编号,零售价\r\n\"A&1\",9.5\r\n").toUtf8());
    const QString gb18030 = csvFile("g.csv", QByteArray(gb(QStringLiteral("编号,零售价\n\"A&1\",9.5\n"))));
    const QString xls = QStringLiteral(ZEZER_VIEWS_TEST_DATA "/wares.xls");
    struct Row {
        const char* name;
        QString file;
        QString sheet;
        QStringList fields;
        QStringList first;
    };
    const Row rows[] = {
        {"SpreadsheetML", xml, QStringLiteral("配件"), {"编号", "零售价"}, {"A&1", "9.5"}},
        {"CSV in UTF-8", utf8, QStringLiteral("u"), {"编号", "零售价"}, {"A&1", "9.5"}},
        {"CSV in GB18030", gb18030, QStringLiteral("g"), {"编号", "零售价"}, {"A&1", "9.5"}},
        {"xls", xls, QStringLiteral("配件"), {"编号", "配件名称", "零售价", "备注"}, {"A-001", "刹车片", "120.5", "前轮"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto book = TExcelWorkbook::Open(row.file);
        ASSERT_TRUE(book->SheetNames().contains(row.sheet));
        const TExcelSheet sheet = book->ReadSheet(row.sheet);
        EXPECT_EQ(sheet.Fields, row.fields);
        ASSERT_FALSE(sheet.Rows.isEmpty());
        EXPECT_EQ(Texts(sheet.Rows[0]), row.first);
    }
    auto xlsBook = TExcelWorkbook::Open(xls);
    const TExcelSheet wares = xlsBook->ReadSheet(QStringLiteral("配件"));
    EXPECT_EQ(wares.Types[2], adVarWChar); // 120.5, 35 and "面议": mixed, so text
    EXPECT_EQ(Texts(wares.Rows[2]), (QStringList{"A-003", "火花塞", "面议"}));
    EXPECT_TRUE(xlsBook->ReadSheet(QStringLiteral("空表")).Rows.isEmpty());
}

TEST(TExcelWorkbook, BrokenAndForeignFilesAreRefused) {
    QTemporaryDir dir;
    auto write = [&dir](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString rows[] = {write("broken.xlsx", QByteArray("PK\x03\x04", 4) + QByteArray(200, 'x')),
                            write("note.pdf", "%PDF-1.4 not a workbook"),
                            write("other.xml", "<?xml version=\"1.0\"?><html/>"),
                            write("cut.xls", QByteArray("\xD0\xCF\x11\xE0", 4) + QByteArray(100, '\0'))};
    for (const QString& file : rows) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_THROW(TExcelWorkbook::Open(file), EExcelFile);
    }
}

namespace {

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

QByteArray SpreadsheetML(const QByteArray& rows) {
    return R"(<?xml version="1.0"?><Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet" )"
           R"(xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet"><Worksheet ss:Name="S"><Table>)" +
           rows + "</Table></Worksheet></Workbook>";
}

// A workbook of one sheet "S" with the given sheet data.
QString WriteXlsx(const QString& fileName, const QByteArray& sheetData) {
    QuaZip zip(fileName);
    EXPECT_TRUE(zip.open(QuaZip::mdCreate));
    AddEntry(zip, "xl/workbook.xml", R"(<workbook xmlns:r="r"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)");
    AddEntry(zip, "xl/_rels/workbook.xml.rels",
             R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)");
    AddEntry(zip, "xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>");
    zip.close();
    return fileName;
}

// Every sheet of the file read whole.
QList<TExcelSheet> ReadAll(const QString& fileName) {
    QList<TExcelSheet> sheets;
    const auto book = TExcelWorkbook::Open(fileName);
    for (const QString& name : book->SheetNames()) sheets << book->ReadSheet(name);
    return sheets;
}

} // namespace

// A row or column number that is no place of a sheet once wrote before the table or asked for
// gigabytes; now the file is damaged, with the reader's message.
TEST(TExcelWorkbook, PlacesOutsideTheSheetAreRefused) {
    QByteArray farCells;
    for (int i = 0; i < 100; ++i) farCells += R"(<Row><Cell ss:Index="16384"><Data ss:Type="String">a</Data></Cell></Row>)";
    const struct {
        const char* name;
        bool xlsx;
        QByteArray body;
    } rows[] = {
        {"row index 0", false, R"(<Row ss:Index="0"><Cell><Data ss:Type="String">a</Data></Cell></Row>)"},
        {"negative row index", false, R"(<Row ss:Index="-3"><Cell><Data ss:Type="String">a</Data></Cell></Row>)"},
        {"row index no number", false, R"(<Row ss:Index="x"><Cell><Data ss:Type="String">a</Data></Cell></Row>)"},
        {"row index past the last row", false, R"(<Row ss:Index="1048577"><Cell><Data ss:Type="String">a</Data></Cell></Row>)"},
        {"row index of 200 million", false, R"(<Row ss:Index="200000000"/>)"},
        {"cell index 0", false, R"(<Row><Cell ss:Index="0"><Data ss:Type="String">a</Data></Cell></Row>)"},
        {"cell index past the last column", false, R"(<Row><Cell ss:Index="16385"><Data ss:Type="String">a</Data></Cell></Row>)"},
        {"negative merge", false, R"(<Row><Cell ss:MergeAcross="-1"><Data ss:Type="String">a</Data></Cell></Row>)"},
        {"merge no number", false, R"(<Row><Cell ss:MergeAcross="x"><Data ss:Type="String">a</Data></Cell></Row>)"},
        {"merge past the last column", false,
         R"(<Row><Cell ss:Index="16384" ss:MergeAcross="2"><Data ss:Type="String">a</Data></Cell><Cell><Data ss:Type="String">b</Data></Cell></Row>)"},
        {"a hundred rows of far-off cells", false, farCells},
        {"xlsx row 0", true, R"(<row r="0"><c r="A1"><v>1</v></c></row>)"},
        {"xlsx negative row", true, R"(<row r="-2"><c><v>1</v></c></row>)"},
        {"xlsx row no number", true, R"(<row r="x"><c><v>1</v></c></row>)"},
        {"xlsx row past the last row", true, R"(<row r="1048577"><c><v>1</v></c></row>)"},
        {"xlsx column past the last one", true, R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)"},
        {"xlsx column ZZZZZ", true, R"(<row r="1"><c r="ZZZZZ1"><v>1</v></c></row>)"},
        {"xlsx column past the integers", true, R"(<row r="1"><c r="AAAAAAAAAAAAAAAA1"><v>1</v></c></row>)"},
    };
    QTemporaryDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = row.xlsx ? WriteXlsx(dir.filePath(u"a.xlsx"_qs), row.body)
                                      : WriteFile(dir, u"a.xml"_qs, SpreadsheetML(row.body));
        try {
            ReadAll(file);
            ADD_FAILURE() << "read";
        } catch (const EExcelFile& e) {
            EXPECT_TRUE(e.Message().startsWith(u"无效的Excel文件 "_qs)) << e.Message().toStdString();
        }
    }
}

// The last row and the last column of a sheet are places like any other; merged cells move
// the next cell on.
TEST(TExcelWorkbook, PlacesAtTheLimitsAreRead) {
    QTemporaryDir dir;
    const TExcelSheet sheet = ReadAll(WriteFile(dir, u"a.xml"_qs, SpreadsheetML(R"(
        <Row><Cell ss:MergeAcross="1"><Data ss:Type="String">编号</Data></Cell><Cell><Data ss:Type="String">名称</Data></Cell>
             <Cell ss:Index="16384"><Data ss:Type="String">末列</Data></Cell></Row>
        <Row ss:Index="1048576"><Cell><Data ss:Type="Number">1</Data></Cell></Row>)")))
                                  .value(0);
    ASSERT_EQ(sheet.Fields.size(), 16384);
    EXPECT_EQ(sheet.Fields.mid(0, 3), (QStringList{"编号", "F2", "名称"}));
    EXPECT_EQ(sheet.Fields.last(), u"末列"_qs);
    ASSERT_EQ(sheet.Rows.size(), 1048575);
    EXPECT_EQ(Texts(sheet.Rows.last()), QStringList{"1"});

    const TExcelSheet xlsx = ReadAll(WriteXlsx(dir.filePath(u"a.xlsx"_qs), R"(<row r="1"><c r="XFD1" t="inlineStr"><is><t>末列</t></is></c></row>)"
                                                                          R"(<row r="1048576"><c r="A1048576"><v>2</v></c></row>)"))
                                 .value(0);
    ASSERT_EQ(xlsx.Fields.size(), 16384);
    EXPECT_EQ(xlsx.Fields.last(), u"末列"_qs);
    EXPECT_EQ(xlsx.Rows.size(), 1048575);
}

// An empty row between records is a record of its own (the import shows it and refuses it);
// empty rows after the last value end the sheet.
TEST(TExcelWorkbook, EmptyRowsAreRecords) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        QString file;
        QList<QStringList> records;
    } rows[] = {
        {"SpreadsheetML",
         WriteFile(dir, u"a.xml"_qs,
                   SpreadsheetML(R"(<Row><Cell><Data ss:Type="String">编号</Data></Cell><Cell><Data ss:Type="String">名称</Data></Cell></Row>)"
                                 R"(<Row><Cell><Data ss:Type="String">A</Data></Cell></Row><Row/>)"
                                 R"(<Row><Cell ss:Index="2"><Data ss:Type="String"></Data></Cell></Row>)"
                                 R"(<Row><Cell><Data ss:Type="String">B</Data></Cell></Row><Row/><Row/>)")),
         {{"A"}, {}, {}, {"B"}}},
        {"CSV", WriteFile(dir, u"a.csv"_qs, "编号,名称\r\nA,1\r\n,\r\n\r\nB,2\r\n\r\n"), {{"A", "1"}, {}, {}, {"B", "2"}}},
        {"xlsx", WriteXlsx(dir.filePath(u"a.xlsx"_qs), R"(<row r="1"><c t="inlineStr"><is><t>编号</t></is></c></row><row r="2"><c><v>1</v></c></row>)"
                                                       R"(<row r="3"><c r="B3"/></row><row r="5"><c><v>2</v></c></row><row r="6"/>)"),
         {{"1"}, {}, {}, {"2"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TExcelSheet sheet = ReadAll(row.file).value(0);
        QList<QStringList> records;
        for (const QList<Variant>& record : sheet.Rows) records << Texts(record);
        EXPECT_EQ(records, row.records);
    }
}

// A text file is a workbook only when its first line splits into columns; otherwise the
// import answers "无效的Excel文件" instead of showing a letter as a one-column sheet.
TEST(TExcelWorkbook, TextFilesAreWorkbooksOnlyWhenTheirFirstLineSplits) {
    const struct {
        const char* name;
        const char* file;
        QByteArray text;
        QStringList fields; // empty: refused
        QStringList first;
    } rows[] = {
        {"comma", "a.csv", "编号,名称\n1,刹车片\n", {"编号", "名称"}, {"1", "刹车片"}},
        {"tab", "a.txt", "编号\t名称\r\n1\t刹车片", {"编号", "名称"}, {"1", "刹车片"}},
        {"semicolon", "a.csv", "编号;名称\n1;\"刹车;片\"\n", {"编号", "名称"}, {"1", "刹车;片"}},
        {"the separator that splits most", "a.txt", "编号\t名称\t规格,型号\n1\t2\t3,4\n", {"编号", "名称", "规格,型号"}, {"1", "2", "3,4"}},
        {"one column", "a.csv", "编号\n1\n2\n", {}, {}},
        {"a letter", "a.txt", "您好。\n今天到货, 请查收。\n", {}, {}},
        {"a quoted comma only", "a.csv", "\"编号,名称\"\n1\n", {}, {}},
        {"first line blank", "a.csv", "\n编号,名称\n", {}, {}},
        {"empty", "a.csv", "", {}, {}},
    };
    QTemporaryDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = WriteFile(dir, QString::fromLatin1(row.file), row.text);
        if (row.fields.isEmpty()) {
            EXPECT_THROW(TExcelWorkbook::Open(file), EExcelFile);
            continue;
        }
        const TExcelSheet sheet = ReadAll(file).value(0);
        EXPECT_EQ(sheet.Fields, row.fields);
        ASSERT_EQ(sheet.Rows.size(), 1);
        EXPECT_EQ(Texts(sheet.Rows[0]), row.first);
    }
}

namespace {

// Caps the address space of the process for a scope (not under a sanitizer, whose shadow
// memory needs all of it), so that a reader asking for memory out of all proportion fails
// with std::bad_alloc instead of going unnoticed on a large machine.
class TAddressSpaceCap {
public:
    explicit TAddressSpaceCap(qint64 headroom) {
        if (Sanitized) return;
        QFile statm(u"/proc/self/statm"_qs);
        if (!statm.open(QIODevice::ReadOnly) || getrlimit(RLIMIT_AS, &FSaved) != 0) return;
        const qint64 used = statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
        rlimit cap = FSaved;
        cap.rlim_cur = rlim_t(used + headroom);
        if (FSaved.rlim_max != RLIM_INFINITY && cap.rlim_cur > FSaved.rlim_max) return;
        FActive = setrlimit(RLIMIT_AS, &cap) == 0;
    }
    ~TAddressSpaceCap() {
        if (FActive) setrlimit(RLIMIT_AS, &FSaved);
    }
    TAddressSpaceCap(const TAddressSpaceCap&) = delete;
    TAddressSpaceCap& operator=(const TAddressSpaceCap&) = delete;

private:
    rlimit FSaved{};
    bool FActive = false;
};

// Small damaging edits, chosen by a fixed-seed generator so that every run tries the same
// files: numbers swapped for extreme ones, bytes changed, cut or repeated, markup dropped in.
class TMutator {
public:
    QByteArray Mutate(QByteArray bytes) {
        static const QByteArray numbers[] = {"0", "-1", "1048576", "1048577", "16384", "16385", "2147483648",
                                             "200000000", "99999999999999999999", "x", "", "ZZZZZ", "XFD"};
        static const QByteArray pieces[] = {R"( ss:Index=")", R"( ss:MergeAcross=")", R"( r=")", "\"", "<Row>", "</Row>",
                                            "<Cell>", R"(<c r="XFD9">)", "<v>", ",", "\t", ";", "\n", "\r", "\"\"",
                                            "&#0;", "<![CDATA[", "\xEF\xBB\xBF", "\xFF\xFE"};
        const int edits = 1 + int(Next() % 3);
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const qsizetype at = qsizetype(Next() % quint64(bytes.size()));
            switch (Next() % 5) {
            case 0: { // a number swapped for an extreme one
                qsizetype start = at;
                while (start < bytes.size() && !isdigit(uchar(bytes[start]))) ++start;
                qsizetype end = start;
                while (end < bytes.size() && isdigit(uchar(bytes[end]))) ++end;
                bytes.replace(start, end - start, numbers[Next() % std::size(numbers)]);
                break;
            }
            case 1: bytes[at] = char(Next() % 256); break;
            case 2: bytes.remove(at, qsizetype(1 + Next() % 16)); break;
            case 3: bytes.insert(at, bytes.mid(at, qsizetype(1 + Next() % 64))); break;
            default: bytes.insert(at, pieces[Next() % std::size(pieces)]); break;
            }
        }
        return bytes;
    }

private:
    quint64 Next() { return FEngine(); }
    std::mt19937_64 FEngine{20261213};
};

} // namespace

// Damaged files of every text format the readers parse themselves never crash a reader, never
// ask for memory out of proportion and end either in sheets or in EExcelFile. A fixed number
// of mutated files, bounded in time too.
TEST(TExcelWorkbook, DamagedFilesNeverCrashOrSwellTheReaders) {
    QTemporaryDir dir;
    const QByteArray spreadsheetML = SpreadsheetML(
        R"(<Row><Cell><Data ss:Type="String">编号</Data></Cell><Cell ss:MergeAcross="1"><Data ss:Type="String">名称</Data></Cell>)"
        R"(<Cell ss:Index="5"><Data ss:Type="Number">12.5</Data></Cell></Row><Row ss:Index="3"><Cell><Data ss:Type="DateTime">2026-12-13T08:00:00</Data></Cell>)"
        R"(<Cell><Data ss:Type="Boolean">1</Data></Cell></Row>)");
    const QByteArray sheetData =
        R"(<row r="1"><c r="A1" t="inlineStr"><is><t>编号</t></is></c><c r="C1" t="b"><v>1</v></c></row>)"
        R"(<row r="3"><c r="B3"><v>12.5</v></c><c r="D3" t="d"><v>2026-12-13T08:00:00</v></c><c t="s"><v>0</v></c></row>)";
    const QByteArray csv = "编号,名称,\"规格,型号\"\r\nA-1,刹车片,\"前\"\"轮\"\"\"\r\n,,\r\n12.5;3\t4\r\n";
    struct TFormat {
        const char* name;
        std::function<QString(const QByteArray&)> write;
        QByteArray seed;
    };
    const TFormat formats[] = {
        {"SpreadsheetML", [&](const QByteArray& b) { return WriteFile(dir, u"f.xml"_qs, b); }, spreadsheetML},
        {"xlsx", [&](const QByteArray& b) { return WriteXlsx(dir.filePath(u"f.xlsx"_qs), b); }, sheetData},
        {"CSV", [&](const QByteArray& b) { return WriteFile(dir, u"f.csv"_qs, b); }, csv},
    };
    constexpr int CasesPerFormat = 400;
    QElapsedTimer clock;
    clock.start();
    TMutator mutator;
    for (const TFormat& format : formats) {
        SCOPED_TRACE(format.name);
        clock.restart(); // each format its share of the time, and a tenth of its cases at least
        int read = 0, refused = 0;
        QByteArray bytes = format.seed;
        for (int i = 0; i < CasesPerFormat && (i < CasesPerFormat / 10 || clock.elapsed() < 20000); ++i) {
            // Most cases start again from the seed; some build on the last damage.
            bytes = mutator.Mutate(i % 4 == 3 ? bytes : format.seed);
            const QString file = format.write(bytes);
            try {
                const TAddressSpaceCap cap(qint64(512) << 20);
                for (const TExcelSheet& sheet : ReadAll(file)) {
                    ASSERT_LE(sheet.Fields.size(), 16384);
                    ASSERT_LE(sheet.Rows.size(), 1048575);
                }
                ++read;
            } catch (const EExcelFile&) {
                ++refused;
            } catch (const std::bad_alloc&) {
                ADD_FAILURE() << "memory out of proportion for case " << i << ":\n" << bytes.toStdString();
            }
        }
        EXPECT_GT(read, 0);
        EXPECT_GT(refused, 0);
    }
}

// An .xls is read by the reader program. One that dies, ends its stream early, writes nonsense
// or outruns a limit leaves the file damaged within that limit: its processor time and memory
// end it before the program's clock, which stops one that waits; the next file reads.
TEST(TExcelWorkbook, AnXlsReaderThatFailsLeavesTheFileDamaged) {
    TestApp();
    const QString xls = QStringLiteral(ZEZER_VIEWS_TEST_DATA "/wares.xls");
    auto limits = [](int cpuSeconds, int memoryMiB, int wallSeconds, qint64 maxStreamBytes = qint64(1) << 20) {
        TXlsReaderChild child;
        child.CpuSeconds = cpuSeconds;
        child.MemoryMiB = memoryMiB;
        child.WallSeconds = wallSeconds;
        child.MaxStreamBytes = maxStreamBytes;
        return child;
    };
    struct TRow {
        const char* fault;
        TXlsReaderChild limits;
        qint64 atLeastMs, belowMs; // how long the reading takes
        const char* says = nullptr; // what the refusal names, where it tells the limit
    };
    std::vector<TRow> rows = {
        {"crash", limits(10, 512, 20), 0, 20000},
        {"cut", limits(10, 512, 20), 0, 20000},
        {"garbage", limits(10, 512, 20), 0, 20000},
        {"", limits(10, 512, 20, 100), 0, 20000}, // a stream larger than allowed
        {"hang", limits(10, 512, 2), 2000, 20000},
        {"spin", limits(1, 512, 120), 0, 120000},
    };
    // It asks for 512 MiB, twice the limit: the limit ends it, not the clock. No address-space
    // limit under a sanitizer.
    if (!Sanitized) rows.push_back({"swell", limits(10, 256, 120), 0, 120000, "读取所需内存超出限制"});
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.fault);
        const test::TXlsReaderFault fault(row.fault, row.limits);
        QElapsedTimer clock;
        clock.start();
        try {
            TExcelWorkbook::Open(xls);
            ADD_FAILURE() << "read";
        } catch (const EExcelFile& e) {
            if (row.says) {
                EXPECT_TRUE(e.Message().contains(QString::fromUtf8(row.says))) << e.Message().toStdString();
            }
        }
        EXPECT_GE(clock.elapsed(), row.atLeastMs);
        EXPECT_LT(clock.elapsed(), row.belowMs);
    }
    EXPECT_EQ(TExcelWorkbook::Open(xls)->SheetNames(), (QStringList{"配件", "空表"}));
}

namespace {

// The reader program this process started and has not reaped yet; 0 when none.
pid_t ReaderChild() {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll(); // pid (name) state ppid ...
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        const QList<QByteArray> after = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == "zezer-xlsread" && after.value(1).toLongLong() == getpid())
            return pid_t(entry.toLongLong());
    }
    return 0;
}

// Whatever each names: a pipe, a device, a file (the test's output may go to one).
QStringList OpenDescriptors(pid_t pid) {
    QStringList fds = QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                          .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    std::sort(fds.begin(), fds.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    return fds;
}

} // namespace

// The wait for a reader that hangs runs the event loop (a timer fires meanwhile) and shows the
// reading as a task; its stop ends the reader at once: the reading answers EAbort, and the
// reader is gone, reaped, before it answers. The reader holds no descriptor of the program's
// but its standard input, output and error.
TEST(TExcelWorkbook, TheWaitForAnXlsReaderRunsTheEventLoopAndItsStopEndsTheReader) {
    TestApp();
    const QString xls = QStringLiteral(ZEZER_VIEWS_TEST_DATA "/wares.xls");
    TXlsReaderChild limits = XlsReaderChild();
    limits.WallSeconds = 600; // the stop ends it, not the clock
    const test::TXlsReaderFault fault("hang", limits);
    const int stray = dup(STDERR_FILENO); // open across an exec unless the reader closes it
    ASSERT_GE(stray, 0);
    pid_t reader = 0;
    QStringList descriptors;
    int ticks = 0;
    bool settled = false; // the reader hangs with only its own descriptors
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (!reader) reader = ReaderChild();
        if (reader) descriptors = OpenDescriptors(reader);
        settled = descriptors == QStringList{"0", "1", "2"};
        if (settled) timer.stop();
    });
    timer.start(10);
    const Ref<test::TRecordingTaskCB> progress = MakeRef<test::TRecordingTaskCB>();
    progress->StopWhen = [&] { return settled; };
    EXPECT_THROW(TExcelWorkbook::Open(xls, progress.get()), EAbort);
    const int gone = reader > 0 ? kill(reader, 0) : 0;
    const int why = errno;
    close(stray);
    EXPECT_GT(ticks, 0);
    ASSERT_GT(reader, 0) << "the timer saw the hanging reader";
    EXPECT_EQ(descriptors, (QStringList{"0", "1", "2"}));
    EXPECT_EQ(gone, -1) << "the reader is still there";
    EXPECT_EQ(why, ESRCH);
    EXPECT_EQ(progress->Tasks, QStringList{u"读取 Excel 文件"_qs});
    EXPECT_EQ(progress->Open, 0);
}

namespace {

// The processor time in ms that this process has spent off the calling thread, its ended
// threads' included.
double OtherThreadsCpuMs() {
    auto ms = [](clockid_t clock) {
        timespec t{};
        clock_gettime(clock, &t);
        return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
    };
    const double thread = ms(CLOCK_THREAD_CPUTIME_ID);
    return ms(CLOCK_PROCESS_CPUTIME_ID) - thread;
}

// The threads of this process that run under its own name: the main thread and the threads
// started without a name of their own (the progress worker's), not Qt's named ones.
QSet<QString> PlainThreads() {
    auto name = [](const QString& task) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
    };
    const QByteArray own = name(QString::number(getpid()));
    QSet<QString> plain;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (name(task) == own) plain.insert(task);
    return plain;
}

} // namespace

// A large workbook is decoded on the worker thread that read its stream, while the caller's
// event loop and the progress go on: a stop after the reader ended still ends the opening
// (EAbort), and it ends the decoding there: the worker is soon gone, having spent after the stop
// a small part of the processor time that decoding the whole stream takes. Unstopped, the same
// stream opens whole.
TEST(TExcelWorkbook, ALargeXlsIsDecodedOnTheReadersWorkerWhichAStopEnds) {
    TestApp();
    const QString xls = QStringLiteral(ZEZER_VIEWS_TEST_DATA "/wares.xls");
    const test::TXlsReaderFault fault("large");
    // The reader writes its stream once the test has seen it, so that the decoding starts after
    // it ended (reaped), when the progress is asked next.
    QTemporaryDir dir;
    const QString gate = dir.filePath(u"gate"_qs);
    qputenv("ZEZER_XLSREAD_GATE", QFile::encodeName(gate));
    const auto ungate = qScopeGuard([] { qunsetenv("ZEZER_XLSREAD_GATE"); });
    struct TOpening {
        std::unique_ptr<TExcelWorkbook> Book;
        bool Aborted = false;
        pid_t Reader = 0;
        int Open = -1;   // tasks the progress has open afterwards
        bool Gone = false; // the worker ended
        double DecodeMs = -1; // processor time off this thread from the reader's end until then
    };
    auto open = [&](bool stop) {
        TOpening o;
        QFile::remove(gate);
        const QSet<QString> before = PlainThreads();
        QSet<QString> workers; // started by the opening, seen when the reader ended
        double from = 0;
        const Ref<test::TRecordingTaskCB> progress = MakeRef<test::TRecordingTaskCB>();
        progress->StopWhen = [&] {
            if (!o.Reader) {
                o.Reader = ReaderChild();
                if (o.Reader) QFile(gate).open(QIODevice::WriteOnly);
                return false;
            }
            if (!workers.isEmpty() || kill(o.Reader, 0) == 0 || errno != ESRCH) return false;
            from = OtherThreadsCpuMs();
            workers = PlainThreads() - before;
            return stop;
        };
        try {
            o.Book = TExcelWorkbook::Open(xls, progress.get());
        } catch (const EAbort&) {
            o.Aborted = true;
        }
        o.Open = progress->Open;
        if (workers.isEmpty()) return o; // the reader's end not seen
        // Bounded only so that a decoding that never ends fails the test instead of hanging it.
        o.Gone = QTest::qWaitFor([&] { return !PlainThreads().intersects(workers); }, 120000);
        o.DecodeMs = OtherThreadsCpuMs() - from;
        return o;
    };
    const TOpening whole = open(false);
    ASSERT_TRUE(whole.Book);
    EXPECT_TRUE(whole.Gone);
    {
        ASSERT_EQ(whole.Book->SheetNames(), QStringList{u"大表"_qs});
        const TExcelSheet sheet = whole.Book->ReadSheet(u"大表"_qs);
        ASSERT_EQ(sheet.Rows.size(), 7999);
        EXPECT_EQ(sheet.Fields.size(), 250);
        EXPECT_EQ(sheet.Rows.last().value(249).ToDouble(), 7999249.0);
    }
    ASSERT_GT(whole.DecodeMs, 0) << "the reader's end was not seen before the stream was decoded";
    const TOpening stopped = open(true);
    EXPECT_TRUE(stopped.Aborted);
    EXPECT_GT(stopped.Reader, 0);
    EXPECT_EQ(stopped.Open, 0);
    ASSERT_GE(stopped.DecodeMs, 0) << "the stop did not come after the reader's end";
    EXPECT_TRUE(stopped.Gone) << "the worker still runs";
    EXPECT_LT(stopped.DecodeMs, whole.DecodeMs / 2) << "the decoding went on after the stop: " << stopped.DecodeMs
                                                    << " ms against " << whole.DecodeMs << " ms for the whole";
}
