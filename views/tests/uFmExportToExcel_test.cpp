// The export dialog as the user works it: its checks in order with their balloons, the
// overwrite question, the cancel question and the page count; then a list saved through its
// menu's output, the hand-over when no program takes the file and the clipboard's numbers
// handed over as numbers.
#include "views/uFmExportToExcel.h"

#include "Core.UI/uIntEdit.h"
#include "core/UIService.h"
#include "elements/Orvane.DbFolder.h"
#include "views/Velm.ExcelOLE.h"
#include "views/Velm.ExcelReader.h"
#include "core/tests/TestApp.h"
#include "views/tests/TestViews.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QFileInfo>
#include <QUrl>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Keys for Latin-1 text; other text comes as the input method commits it.
void Type(QLineEdit* edit, const QString& text) {
    // The field is cleared first because keyClicks inserts at the cursor; otherwise the new text
    // would be joined to whatever the dialog had already put there.
    edit->clear();
    bool latin1 = true;
    // One character from 0x80 upwards is enough to send the whole text through setText: "a:b.XML"
    // is typed key by key, "新.XML" is set in one step. Either way textChanged is emitted, but
    // textEdited comes with the keys alone.
    for (QChar c : text) latin1 = latin1 && c.unicode() < 0x80;
    if (latin1)
        QTest::keyClicks(edit, text);
    else
        edit->setText(text);
}

} // namespace

TEST(TFmExportToExcel, ChecksInOrderWithTheirBalloons) {
    TestApp();
    QTemporaryDir dir;
    const QString path = dir.path() + u'/';
    // Opening for writing and closing again leaves an empty file on disk, which the two overwrite
    // rows need to find.
    QFile existing(dir.filePath(u"有.XML"_qs));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"目录.XML"_qs)); // a name taken by a folder: no file can be made
    struct Row {
        const char* name;
        QString file;
        QString folder;
        // With from at 0 the range button is not clicked, and the expected count is then the full
        // 100 set on the form.
        int from, to; // 0: all rows
        // These are queued before the dialog runs and consumed by its questions in order; an empty
        // list means that no question is expected.
        std::vector<bool> answers;
        const char* balloon;  // caption, or empty
        const char* question; // caption, or empty
        bool accepted;
    };
    // The rows share one folder. 新.XML is named by three of them, and the last is the one that
    // expects acceptance, with neither balloon nor question.
    const Row rows[] = {
        {"a colon in the name", u"a:b.XML"_qs, path, 0, 0, {}, "无效文件名称", "", false},
        {"no name", u""_qs, path, 0, 0, {}, "无效文件名称", "", false},
        {"a folder that does not exist", u"新.XML"_qs, path + u"无/"_qs, 0, 0, {}, "无效路径", "", false},
        {"a range 5..4", u"新.XML"_qs, path, 5, 4, {}, "无效数据", "", false},
        {"a file that cannot be written", u"目录.XML"_qs, path, 0, 0, {}, "不能创建该文件", "", false},
        {"an existing file, overwrite refused", u"有.XML"_qs, path, 0, 0, {false}, "", "确认覆盖", false},
        {"an existing file, overwrite confirmed", u"有.XML"_qs, path, 0, 0, {true}, "", "确认覆盖", true},
        {"a new file and a range", u"新.XML"_qs, path, 2, 9, {}, "", "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own scripted service, so ShownOf reports what this row raised and no
        // unused answer reaches the next one.
        TScriptedUIService ui;
        for (bool answer : row.answers) ui.AnswerQuestion(answer);
        TFmExportToExcel form;
        form.Set_CellElementCnt(100);
        // The handler is registered before ExecDialog, which runs it with the form open. It
        // captures by reference, so row and form must outlive that call, as they do here.
        ui.AnswerDialog([&](QDialog&) {
            Type(form.EFileName, row.file);
            Type(form.EFilePath, row.folder);
            if (row.from) {
                // The click goes 5 pixels from the left edge, onto the indicator. A click at the
                // centre, mouseClick's default, can fall beyond the label of a wide radio button,
                // where Qt does not count it.
                QTest::mouseClick(form.ERange, Qt::LeftButton, {}, QPoint(5, form.ERange->height() / 2));
                Type(form.EFrom, QString::number(row.from));
                Type(form.EToo, QString::number(row.to));
            }
            QTest::mouseClick(form.BtNext, Qt::LeftButton);
        });
        EXPECT_EQ(UIService().ExecDialog(form) == QDialog::Accepted, row.accepted);
        const auto balloons = ui.ShownOf(TUIKind::Balloon);
        // No balloon is turned into an empty caption, so a row with "" also proves that none with
        // a caption came first. The questions below are compared in the same way.
        EXPECT_EQ(balloons.isEmpty() ? QString() : balloons[0].Caption, QString::fromUtf8(row.balloon));
        const auto questions = ui.ShownOf(TUIKind::OkCancel);
        EXPECT_EQ(questions.isEmpty() ? QString() : questions[0].Caption, QString::fromUtf8(row.question));
        if (row.accepted) {
            EXPECT_EQ(form.Get_FileName(), row.folder + row.file);
            // Both ends of the range belong to it: 2 to 9 gives 9 - 2 + 1 = 8 elements.
            EXPECT_EQ(form.Get_ExportElementCnt(), row.from ? row.to - row.from + 1 : 100);
        }
    }
}

TEST(TFmExportToExcel, PageCountAndCancel) {
    TestApp();
    TScriptedUIService ui;
    // The answers are used in the order queued: the first refuses the cancel and must leave the
    // dialog open, the second confirms it and ends the dialog.
    ui.AnswerQuestion(false);
    ui.AnswerQuestion(true);
    TFmExportToExcel form;
    form.Set_CellElementCnt(70000);
    bool openAfterRefusal = false;
    QString pages;
    ui.AnswerDialog([&](QDialog&) {
        // 70000 elements give 2 pages at the size the dialog starts with, and 70000 / 1000 = 70
        // after the typing. The second count is read without leaving the field, so it must follow
        // the edit itself.
        pages = form.EpageCnt->text();
        Type(form.ENumPerPage, u"1000"_qs);
        pages += u',' + form.EpageCnt->text();
        QTest::mouseClick(form.BtCancel, Qt::LeftButton);
        // Visibility has to be noted between the two clicks; once ExecDialog has returned, the
        // form is closed whichever answer closed it.
        openAfterRefusal = form.isVisible();
        QTest::mouseClick(form.BtCancel, Qt::LeftButton);
    });
    EXPECT_EQ(UIService().ExecDialog(form), QDialog::Rejected);
    EXPECT_EQ(pages, u"2,70"_qs);
    EXPECT_TRUE(openAfterRefusal);
    const auto questions = ui.ShownOf(TUIKind::OkCancel);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0].Caption, u"数据导出"_qs);
    EXPECT_EQ(questions[0].Text, u"确认取消本次数据导出?"_qs);
}

// "保存为Excel Xml电子表格(&S)" of a list: the dialog proposes "导出-<caption>.XML", the file is
// written and, as asked, opened and its folder shown; without a file manager the user is told.
TEST(TFmExportToExcel, AListSavedThroughItsMenuOutput) {
    TestApp();
    TCellsetHelpersScope helpers;
    RegisterSpreadsheets();
    QTemporaryDir dir;
    QStringList opened;
    // The slots record the request instead of starting a program. Their lambdas refer to locals of
    // this test, so they must be emptied before it ends.
    ProgramSlots().OpenURL = [&opened](const QString& url) { opened << url; };
    QStringList folders;
    ProgramSlots().OpenFolder = [&folders](const QString& folder) {
        folders << folder;
        // Returning false plays a system without a file manager, which leads to the Info message
        // checked below.
        return false;
    };
    std::shared_ptr<TViewRowShape> shape;
    Ref<TCellList> list = MakeCountedList(30, &shape);
    TScriptedUIService ui;
    QString proposed, proposedFolder;
    ui.AnswerDialog([&](QDialog& dialog) {
        // The cast to a reference throws std::bad_cast if some other dialog is shown, so the wrong
        // form cannot pass unnoticed.
        auto& form = dynamic_cast<TFmExportToExcel&>(dialog);
        proposed = form.EFileName->text();
        proposedFolder = form.EFilePath->text();
        // The proposed folder is replaced by the temporary one, so the written file disappears
        // together with dir.
        Type(form.EFilePath, dir.path() + u'/');
        form.ESaveAndOpen->setChecked(true);
        form.ELoc->setChecked(true);
        QTest::mouseClick(form.BtNext, Qt::LeftButton);
    });
    CellsetExcelSlots().SaveAsExcelXMLFmt(list.get());
    const QString file = dir.filePath(u"导出-"_qs + Supports<ICellSet>(list)->Caption() + u".XML"_qs);
    EXPECT_EQ(proposed, QFileInfo(file).fileName());
    EXPECT_TRUE(QFileInfo(proposedFolder).isDir()) << proposedFolder.toStdString();
    EXPECT_TRUE(QFile::exists(file));
    // Comparing whole lists checks the number of calls as well as the value: opening the file
    // twice would fail here.
    EXPECT_EQ(opened, QStringList{QUrl::fromLocalFile(file).toString()});
    EXPECT_EQ(folders, QStringList{QFileInfo(file).absolutePath()});
    ASSERT_EQ(ui.ShownOf(TUIKind::Info).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Info)[0].Text,
              u"未找到文件管理器，无法打开文件夹:\r\n"_qs + QDir::toNativeSeparators(QFileInfo(file).absolutePath()));

    // the hand-over: a file no program takes gets the warning
    QString handed;
    TExcelOLE::OpenDocument() = [&handed](const QString& fileName) {
        handed = fileName;
        return false;
    };
    CellsetExcelSlots().ByExcel(list.get());
    // The service has been recording since the start of the test, so a size of 1 also shows that
    // the save above raised no warning.
    const auto warnings = ui.ShownOf(TUIKind::Warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0].Caption, u"导出提示"_qs);
    EXPECT_EQ(warnings[0].Text, u"请安装 MS OFFICE或者 安装WPS  ,才能使用这个功能"_qs);
    EXPECT_TRUE(QFile::exists(handed));
    // ByExcel chose this path, not the test, so the file is removed by hand.
    QFile::remove(handed);
    TExcelOLE::OpenDocument() = nullptr;
    CellsetExcelSlots() = {};
    BatchImportWizardSlot() = nullptr;
    ProgramSlots() = {};
}

TEST(TExcelOLE, SheetNamesFromCaptions) {
    // The first caption loses brackets, slash and asterisks but keeps its inner blank; the second
    // has nothing left and becomes empty; the third is cut from 40 characters to 30.
    const struct {
        const char* caption;
        const char* expected;
    } rows[] = {{"销售单[2024/03] *汇总*", "销售单202403 汇总"},
                {"  :：?？  ", ""},
                {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十", "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.caption);
        EXPECT_EQ(TExcelOLE::FormatSheetName(QString::fromUtf8(row.caption)), QString::fromUtf8(row.expected));
    }
}

// "导出至Excel" hands the copied list over through the clipboard: numbers become number cells
// (summable in the spreadsheet), a part number with a leading zero and any text stay text.
TEST(TExcelOLE, ClipboardNumbersGoOverAsNumberCells) {
    TestApp();
    QGuiApplication::clipboard()->setText(u"编号\t数量\t金额\r\n0012\t3\t12.50\r\nA-1\t-2\t1e3\r\n"_qs);
    QString handed;
    const auto open = TExcelOLE::OpenDocument();
    // The guard puts the previous opener back even when an ASSERT leaves the test early; the
    // replacement refers to the local variable handed.
    const auto restore = qScopeGuard([open] { TExcelOLE::OpenDocument() = open; });
    TExcelOLE::OpenDocument() = [&handed](const QString& fileName) {
        handed = fileName;
        return true;
    };
    ASSERT_EQ(TExcelOLE::ClipToExcel(u"库存"_qs), S_OK);
    // Locals are destroyed in reverse order, so the QFile declared below is closed before this
    // guard removes the file, and the opener is restored last.
    const auto remove = qScopeGuard([&handed] { QFile::remove(handed); });
    QFile file(handed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    // 12.50 arrives as 12.5 because the cell holds the number and not the copied characters,
    // whereas 0012 must keep its zeros and stays a string.
    EXPECT_TRUE(xml.contains(uR"(<Data ss:Type="Number">12.5</Data>)"_qs)) << xml.toStdString();
    EXPECT_TRUE(xml.contains(uR"(<Data ss:Type="String">0012</Data>)"_qs)) << xml.toStdString();
    const TExcelSheet sheet = TExcelWorkbook::Open(handed)->ReadSheet(u"库存"_qs);
    EXPECT_EQ(sheet.Fields, (QStringList{u"编号"_qs, u"数量"_qs, u"金额"_qs}));
    // The first column holds 0012 and A-1 and is read back as text; the other two hold nothing but
    // numbers. The heading line supplies Fields and is not counted in Rows, so Rows[1][2] is the
    // 1e3.
    EXPECT_EQ(sheet.Types, (QList<uint32_t>{adVarWChar, adDouble, adDouble}));
    ASSERT_EQ(sheet.Rows.size(), 2);
    EXPECT_DOUBLE_EQ(sheet.Rows[1][2].ToDouble(), 1000);
}
