// Workbooks read as records: an .xlsx made here with QuaZip (shared and inline strings,
// numbers, booleans, an empty header, a mixed column), the committed .xls, a SpreadsheetML
// workbook of our own writer, CSV in UTF-8 and in GB18030; refused: a broken zip and a file
// that is no workbook.
#include "views/Velm.ExcelReader.h"

#include "views/Velm.ExcelXML.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <quazip.h>
#include <quazipfile.h>

#include <gtest/gtest.h>

using namespace kv;

namespace {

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
    ASSERT_EQ(sheet.Rows.size(), 3);
    EXPECT_EQ(Texts(sheet.Rows[0]), (QStringList{"1001", "刹车片", "3", "12.5", "True"}));
    EXPECT_EQ(Texts(sheet.Rows[1]), (QStringList{"B-2", "<null>", "<null>", "面议", "False"}));
    EXPECT_EQ(Texts(sheet.Rows[2]), (QStringList{"7", "<null>", "<null>", "<null>", "<null>"}));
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
    EXPECT_EQ(Texts(wares.Rows[2]), (QStringList{"A-003", "火花塞", "面议", "<null>"}));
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
