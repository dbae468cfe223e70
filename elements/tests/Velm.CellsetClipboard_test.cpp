// A list as text, CSV and HTML, on the clipboard and back.
#include "elements/Velm.CellsetClipboard.h"

#include "core/Exception.h"
#include "core/Velm.HtmlMaker.h"
#include "core/tests/TestApp.h"
#include "elements/tests/TestCellset.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace kv {
namespace {

using namespace kv::test;

// A row with a masked amount in column 2 and a cell that cannot be read in column 3.
class TStyledRow : public TCellRow {
public:
    using TCellRow::TCellRow;
    uint32_t ColumnStyle(int Index) override { return Index == 2 ? ecsCurrency | ecsMasked : ecsText; }
    Variant Values(int Index) override {
        if (Index == 3) throw Exception(u"读不出"_qs);
        return TCellRow::Values(Index);
    }
};

struct TCellsetOutputTest : ::testing::Test {
    TTestApp App;
    TCellsetHelpersScope Helpers;
};

TEST_F(TCellsetOutputTest, TextAndCsvAreLinesOfCells) {
    const Ref<TCellList> list = MakeCellList({{u"a"_qs, 1}, {u"b,c"_qs, 2}, {u"5\"轮毂"_qs, 3}, {u"甲\r\n乙"_qs, 4}});
    IInterface* controller = static_cast<IViewElement*>(list.get());
    QString text, csv;
    ASSERT_EQ(Supports<ITextAble>(controller)->TextValue(nullptr, text), S_OK);
    ASSERT_EQ(Supports<ICSVAble>(controller)->CSVValue(nullptr, csv), S_OK);
    EXPECT_EQ(text, u"列0\t列1\r\na\t1\r\nb,c\t2\r\n5\"轮毂\t3\r\n甲\r\n乙\t4\r\n"_qs);
    // A field with a comma, a quote or a line break is quoted, so that it stays one field.
    EXPECT_EQ(csv, u"列0,列1\r\na,1\r\n\"b,c\",2\r\n\"5\"\"轮毂\",3\r\n\"甲\r\n乙\",4\r\n"_qs);
}

// A masked amount never leaves the program as its value; an unreadable cell shows its error.
TEST_F(TCellsetOutputTest, MaskedCellsStayMasked) {
    const Ref<TCellList> list = MakeRef<TCellList>();
    list->AddRow(MakeRef<TStyledRow>(QList<Variant>{u"a"_qs, 1, 99.5, 0}));
    QString csv;
    Supports<ICSVAble>(static_cast<IViewElement*>(list.get()))->CSVValue(nullptr, csv);
    EXPECT_EQ(csv, u"列0,列1,列2,列3\r\na,1,***,读不出\r\n"_qs);
    // The workbook fails on the cell it cannot read rather than write it empty; read whole, it
    // holds the masked amount masked.
    QString html;
    EXPECT_THROW(Supports<IExcelHtmlAble>(static_cast<IViewElement*>(list.get()))->ExcelHtmlValue(nullptr, html),
                 Exception);
    const Ref<TCellList> readable = MakeRef<TCellList>();
    readable->AddRow(MakeRef<TStyledRow>(QList<Variant>{u"a"_qs, 1, 99.5}));
    html.clear();
    ASSERT_EQ(Supports<IExcelHtmlAble>(static_cast<IViewElement*>(readable.get()))->ExcelHtmlValue(nullptr, html), S_OK);
    EXPECT_FALSE(html.contains(u"99.5"_qs)) << html.toStdString();
    EXPECT_EQ(Supports<ICopyToClipboardAAble>(static_cast<IViewElement*>(readable.get()))->PrepairData(nullptr), S_OK);
}

// A list that no view has shown still writes its columns and cells as HTML.
TEST_F(TCellsetOutputTest, HtmlOfAListNoViewHasShownHasItsCells) {
    for (const bool excel : {false, true}) {
        SCOPED_TRACE(excel ? "spreadsheet HTML" : "HTML");
        const Ref<TCellList> list = MakeCellList({{u"刹车片"_qs, 7}});
        IInterface* controller = static_cast<IViewElement*>(list.get());
        QString html;
        if (excel)
            ASSERT_EQ(Supports<IExcelHtmlAble>(controller)->ExcelHtmlValue(nullptr, html), S_OK);
        else
            html = TTableHtmlMaker::Cellset_Html(Supports<ICellSet>(controller).get(), nullptr);
        EXPECT_TRUE(html.contains(u"列1"_qs)) << html.toStdString();
        EXPECT_TRUE(html.contains(u"刹车片"_qs)) << html.toStdString();
    }
}

TEST_F(TCellsetOutputTest, ClipboardRoundTrip) {
    const Ref<TCellList> list = MakeCellList({{u"a"_qs, 1}, {u"b"_qs, 2}});
    const Ref<ICopyToClipboardAAble> copy = Supports<ICopyToClipboardAAble>(static_cast<IViewElement*>(list.get()));
    ASSERT_TRUE(copy);
    const int ours = list->RefCount();
    ASSERT_EQ(copy->CopyToClipboard(), S_OK);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), u"列0\t列1\r\na\t1\r\nb\t2\r\n"_qs);
    EXPECT_EQ(QString::fromUtf8(data->data(QString::fromLatin1(CellsetCsvMime))), u"列0,列1\r\na,1\r\nb,2\r\n"_qs);
    EXPECT_TRUE(data->html().contains(u"<table"_qs, Qt::CaseInsensitive));
    // In this program the rows themselves travel.
    const Ref<IInterfaceList> rows = InterfaceListOf(data);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows.get(), list->GetElements().get());

    // Each text is made when asked for, from the list as it is then.
    list->AddRow(MakeRef<TCellRow>(QList<Variant>{u"c"_qs, 3}));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->text().endsWith(u"c\t3\r\n"_qs));

    // Released (at the logout), the clipboard keeps the texts of the list as it was and lets its
    // rows go.
    ReleaseClipboardRows();
    data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_FALSE(InterfaceListOf(data));
    list->AddRow(MakeRef<TCellRow>(QList<Variant>{u"d"_qs, 4}));
    EXPECT_EQ(data->text(), u"列0\t列1\r\na\t1\r\nb\t2\r\nc\t3\r\n"_qs);
    EXPECT_EQ(QString::fromUtf8(data->data(QString::fromLatin1(CellsetCsvMime))), u"列0,列1\r\na,1\r\nb,2\r\nc,3\r\n"_qs);
    EXPECT_TRUE(data->html().contains(u"<table"_qs, Qt::CaseInsensitive));
    EXPECT_EQ(list->RefCount(), ours);
    // Text of another program's on the clipboard stays as it is.
    QGuiApplication::clipboard()->setText(u"别的"_qs);
    ReleaseClipboardRows();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"别的"_qs);
}

} // namespace
} // namespace kv
