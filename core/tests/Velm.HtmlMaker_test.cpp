// HTML makers: cellset tables with footer sums, cells by style, escaping of plain values,
// links, document lists and the clipboard form with exact byte offsets.
#include "core/Velm.HtmlMaker.h"

#include "RecordingTaskCB.h"
#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/uBaseClass.h"
#include "core/uinterface.h"
#include "core/velm.ECS.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kv;

namespace {

// Feeds the HTML makers fixed tables, documents and links and compares the text they return,
// mostly character by character. A fake cellset answers for captions, styles, plain values and
// ready HTML, and a cell can be told to raise when its value is read. The style flags choose how a
// value is written, while a recording callback notes the tasks and can ask for a stop. The last
// tests cover the whole page and the clipboard form, whose header holds byte positions into its
// own data.
struct TFakeCell {
    TFakeCell(uint32_t style, Variant value, QString rich = {}, bool raises = false)
        : Style(style), Value(std::move(value)), Rich(std::move(rich)), Raises(raises) {}
    uint32_t Style;
    Variant Value;
    QString Rich; // the cell's HTML (kind 0x4000)
    bool Raises;  // reading the value raises
};

// A table of fixed cells with its own column model.
class TFakeCellset : public TLifeObject, public virtual ICellSet, public virtual IColumnsAble {
public:
    // The cells are given row by row, each row in the order of the captions. Nothing checks that a
    // row is as long as the caption list.
    TFakeCellset(QStringList captions, std::vector<std::vector<TFakeCell>> rows)
        : FCaptions(std::move(captions)), FRows(std::move(rows)), FElements(MakeRef<TInterfaceList>()) {
        // One empty object for each row makes the element count equal the number of rows. The loop
        // reads FRows because rows has already been moved from.
        for (std::size_t i = 0; i < FRows.size(); ++i) FElements->Add(MakeRef<TLifeObject>());
    }

    TGUID IID() override { return GUID_NULL; }
    QString Caption() override { return {}; }
    Ref<IInterfaceList> Get_Elements() override { return FElements; }
    Variant CellSet_Get_CellValue(int col, int row) override {
        const TFakeCell& cell = Cell(col, row);
        // The message carries a tag, so a maker that writes it into a cell must escape it like any
        // other text.
        if (cell.Raises) throw Exception(u"读取失败<b>"_qs);
        return cell.Value;
    }
    Variant Cellset_Get_RichValue(int col, int row, uint32_t kind) override {
        // The ready HTML is given for this one kind; any other kind gets an empty variant.
        return kind == ecsHtml ? Variant(Cell(col, row).Rich) : Variant();
    }
    uint32_t Cellset_Get_CellStyle(int col, int row) override { return Cell(col, row).Style; }
    // Raises instead of returning null, so a maker that began to ask for functions would be
    // noticed.
    Ref<ICellsetFunc> GetFunc() override { throw Exception(u"no cellset functions"_qs); }
    // The table is its own column model, so captions and cells come from the same object.
    Ref<IColumnsAble> GetColumnsAble() override { return Ref<IColumnsAble>(this); }

    int Get_VisibleCount() override { return int(FCaptions.size()); }
    // An index out of range gives an empty caption here, while a cell out of range throws in Cell.
    QString Get_VisibleCaption(int index) override { return FCaptions.value(index); }
    // The rest of the column model is not asked by the maker.
    QString Get_ColumnModeCaption() override { return {}; }
    TCellColumns Get_AllCellCounms() override { return {}; }
    void Set_AllCellCounms(const TCellColumns&) override {}
    bool Get_ColumnVisible(int) override { return true; }
    void Set_ColumnVisible(int, bool) override {}
    int Get_SortIndex() override { return -1; }
    int GetVisibleSortIndex() override { return -1; }
    void SetVisibleSortIndex(int) override {}
    TUpDownDirection GetSortDirection() override { return updNone; }
    QList<int> Get_SortSequence() override { return {}; }
    int Get_DefaultSumColumnIndex() override { return -1; }
    void Set_DefaultSumColumnIndex(int) override {}
    QString GetSumCaption() override { return {}; }
    HRESULT IniTCellColumnsWithDefault() override { return 0; }
    HRESULT IniTCellColumnsWithSaved() override { return 0; }
    HRESULT IniTCellColumns() override { return 0; }
    int ClearCellColumnsOption() override { return 0; }
    void ShowAll() override {}
    HRESULT Init(QList<QAction*>&) override { return 0; }
    Ref<IContextMenuAble> Get_ContextMenuAble() override { return {}; }
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return {}; }
    int DesignColumns() override { return 1; }
    QString Get_SaveKey() override { return {}; }
    int Get_AbsolteCounmIndex(int index) override { return index; }

private:
    // The arguments come column first, but the storage is row first, hence the swapped order. The
    // at calls throw on a bad index instead of reading past the end.
    const TFakeCell& Cell(int col, int row) { return FRows.at(std::size_t(row)).at(std::size_t(col)); }

    QStringList FCaptions;
    std::vector<std::vector<TFakeCell>> FRows;
    Ref<TInterfaceList> FElements;
};

// The single quotes belong to the attribute: the number format inside it needs double quotes of
// its own.
const QString TextStyleAttr = u"'mso-number-format:\"\\@\"'"_qs;

// The blank after the closing tag is part of the makers' output and must stay, as whole strings
// are compared.
QString TextTd(const QString& text) {
    return u"<td style="_qs + TextStyleAttr + u">"_qs + text + u"</td> "_qs;
}

TEST(TTableHtmlMaker, TableHasTitleRowBodyAndFooterWithCountAndSums) {
    // The footer counts two rows and adds up the columns marked ecsSum: 1234.5 - 5 = 1229.5 and 2
    // + 3 = 5. The last column has no such mark, so its footer cell stays empty.
    auto set = MakeRef<TFakeCellset>(
        QStringList{u"名称"_qs, u"金额"_qs, u"数量"_qs, u"备注"_qs},
        std::vector<std::vector<TFakeCell>>{
            {{ecsText, u"刹车片"_qs}, {ecsCurrency | ecsSum, Currency::FromDouble(1234.5)}, {ecsNumber | ecsSum, 2}, {ecsText, u""_qs}},
            {{ecsText, u"滤芯"_qs}, {ecsCurrency | ecsSum, Currency(-5)}, {ecsNumber | ecsSum, 3}, {ecsText, u"x"_qs}}});
    const QString money = u"'text-align: right;mso-number-format:Standard'"_qs;
    // A negative amount puts the colour in front of the same style. The total, 1229.5, is positive
    // and takes the plain one. In each number cell x:num holds the bare value and the cell's text
    // the grouped one.
    const QString red = u"'color: Red;text-align: right;mso-number-format:Standard'"_qs;
    const QString expected =
        u"<table border=\"1\" cellpadding=\"0\" cellspacing=\"0\" bordercolor=\"#111111\" width=\"98%\">"_qs
        u"<TR class=\"th\"><td>名称</td> <td>金额</td> <td>数量</td> <td>备注</td> </TR>"_qs
        u"<TR>"_qs + TextTd(u"刹车片"_qs) + u"<td style="_qs + money + u" x:num=\"1234.5\">1,234.50</td> "_qs +
        u"<td style='text-align: right' x:num=\"2\">2</td> "_qs + TextTd(QString()) + u"</TR>"_qs +
        u"<TR>"_qs + TextTd(u"滤芯"_qs) + u"<td style="_qs + red + u" x:num=\"-5\">-5.00</td> "_qs +
        u"<td style='text-align: right' x:num=\"3\">3</td> "_qs + TextTd(u"x"_qs) + u"</TR>"_qs +
        u"<TR class=\"th\"><td>计2项</td> <td style="_qs + money + u" x:num=\"1229.5\">1,229.50</td> "_qs +
        u"<td style='text-align: right' x:num=\"5\">5</td> <td></td> </TR></TABLE>"_qs;
    EXPECT_EQ(TTableHtmlMaker::Cellset_Html(set.get(), nullptr), expected);
    // With cells that can all be read, the export gives the same text as the view. The two part on
    // a failed read, as the test of rich cells shows.
    EXPECT_EQ(TTableHtmlMaker::Cellset_ExcelHtml(set.get(), nullptr), expected);
}

// A summed column with a cell that failed to read has no total on the page: "未能读取" stands
// where a total short of that cell would; a refused read (no message) says the same in its cell.
TEST(TTableHtmlMaker, ACellThatFailsToReadLeavesItsColumnsSumUnknown) {
    auto set = MakeRef<TFakeCellset>(
        QStringList{u"名称"_qs, u"金额"_qs},
        std::vector<std::vector<TFakeCell>>{
            {{ecsText, u"刹车片"_qs}, {ecsCurrency | ecsSum, Currency(7)}},
            {{ecsText, u"滤芯"_qs}, {ecsCurrency | ecsSum, Variant(), QString(), true}}});
    const QString view = TTableHtmlMaker::Cellset_Html(set.get(), nullptr);
    // The first row's own cell rightly shows 7.00, so the search includes the end of the table and
    // matches nothing but a footer total.
    EXPECT_FALSE(view.contains(u"7.00</td> </TR></TABLE>"_qs)) << view.toStdString();
    EXPECT_TRUE(view.endsWith(u"<td>未能读取</td> </TR></TABLE>"_qs)) << view.toStdString();
}

TEST(TTableHtmlMaker, EmptyCellsetGivesTitleRowOnly) {
    // Without rows there is no footer at all, not even a count of zero.
    auto set = MakeRef<TFakeCellset>(QStringList{u"名称"_qs}, std::vector<std::vector<TFakeCell>>{});
    EXPECT_EQ(TTableHtmlMaker::Cellset_Html(set.get(), nullptr),
              u"<table border=\"1\" cellpadding=\"0\" cellspacing=\"0\" bordercolor=\"#111111\" width=\"98%\">"
              u"<TR class=\"th\"><td>名称</td> </TR></TABLE>"_qs);
}

TEST(TTableHtmlMaker, RichCellsCarryMarkupAndPlainValuesAreEscaped) {
    // The row holds a plain value with markup characters, a cell flagged ecsHtml with its own
    // markup, and a cell that raises. The first caption has tags too, and captions are escaped
    // like plain values.
    auto set = MakeRef<TFakeCellset>(
        QStringList{u"<i>名称</i>"_qs, u"链接"_qs, u"坏"_qs},
        std::vector<std::vector<TFakeCell>>{{{ecsText, u"A<b>&\"c\""_qs},
                                             {ecsText | ecsHtml, u"plain"_qs, u"<A href=\"velms:x\">x</A>"_qs},
                                             {ecsText, Variant(), QString(), true}}});
    const QString view = TTableHtmlMaker::Cellset_Html(set.get(), nullptr);
    EXPECT_TRUE(view.contains(u"<td>&lt;i&gt;名称&lt;/i&gt;</td> "_qs)) << view.toStdString();
    EXPECT_TRUE(view.contains(TextTd(u"A&lt;b&gt;&amp;&quot;c&quot;"_qs)));
    // The flagged cell's HTML goes in unchanged and without a style attribute; its plain value is
    // not used.
    EXPECT_TRUE(view.contains(u"<td><A href=\"velms:x\">x</A></td> "_qs));
    EXPECT_TRUE(view.contains(TextTd(u"读取失败&lt;b&gt;"_qs)));
    // Two sources are covered at once: the first cell's text and the exception's message both
    // contain this tag.
    EXPECT_FALSE(view.contains(u"<b>"_qs));

    // A workbook never stores a cell that failed to read as empty: the export fails with the cause.
    EXPECT_THROW(TTableHtmlMaker::Cellset_ExcelHtml(set.get(), nullptr), Exception);
}

TEST(TTableHtmlMaker, TablesReportToTheCallbackAndStopBetweenRows) {
    std::vector<std::vector<TFakeCell>> rows(5, std::vector<TFakeCell>{{ecsText, u"行"_qs}});
    auto set = MakeRef<TFakeCellset>(QStringList{u"名称"_qs}, rows);
    auto callback = MakeRef<test::TRecordingTaskCB>();
    TTableHtmlMaker::Cellset_ExcelHtml(set.get(), callback.get());
    TTableHtmlMaker::Cellset_Html(set.get(), callback.get());
    // One task is noted for each table, in the order of the calls, and the export has a caption of
    // its own.
    EXPECT_EQ(callback->Tasks, (QStringList{u"Excel视图"_qs, u"视图"_qs}));
    EXPECT_EQ(callback->Open, 0);

    // Asks for a stop from the first time the maker looks.
    callback->StopWhen = [] { return true; };
    const QString stopped = TTableHtmlMaker::Cellset_Html(set.get(), callback.get());
    // A stop is not an error: no exception comes out, and the caller gets the table as far as it
    // was written.
    EXPECT_TRUE(stopped.startsWith(u"<table"_qs));
    // Body rows open with a bare TR tag while the title and footer rows carry a class, so the
    // count covers body rows alone.
    EXPECT_LT(stopped.count(u"<TR>"_qs), 5);
}

TEST(TTableHtmlMaker, CellsByStyle) {
    const QString money = u"'text-align: right;mso-number-format:Standard'"_qs;
    struct Row {
        const char* name;
        // Flags can be combined, and text wins over currency: 12 with both flags is written as a
        // text cell without x:num. A style of 0 is treated as text as well.
        uint32_t style;
        // The value's own type matters too. A string in a money or number column keeps the right
        // alignment but loses the number format and x:num, and a string in a date column becomes a
        // text cell.
        Variant value;
        // Money shows at least two decimals but keeps further ones, so 1234.5678 is not rounded. A
        // percent is scaled in the text alone: 0.125 reads 12.50% while x:num stays 0.125. A date
        // at midnight is written without a time and with the short format; at 10:30 it gets both
        // parts.
        QString html;
    } rows[] = {
        {"text", ecsText | ecsCurrency, 12, TextTd(u"12"_qs)},
        {"money", ecsCurrency, Currency::FromDouble(1234.5678),
         u"<td style="_qs + money + u" x:num=\"1234.5678\">1,234.5678</td> "_qs},
        {"negative money", ecsCurrency, -5,
         u"<td style='color: Red;text-align: right;mso-number-format:Standard' x:num=\"-5\">-5.00</td> "_qs},
        {"money as text", ecsCurrency, u"<无>"_qs, u"<td style='text-align: right'>&lt;无&gt;</td> "_qs},
        {"percent", ecsNumber | ecsPercent, 0.125,
         u"<td style='text-align: right;mso-number-format:Percent' x:num=\"0.125\">12.50%</td> "_qs},
        {"number", ecsNumber, 1234.5, u"<td style='text-align: right' x:num=\"1234.5\">1,234.5</td> "_qs},
        {"number as text", ecsNumber, u"a&b"_qs, u"<td style='text-align: right'>a&amp;b</td> "_qs},
        {"date", ecsDate, EncodeDate(2024, 3, 5),
         u"<td style='mso-number-format:\"Short Date\"'>2024-03-05</td> "_qs},
        {"date and time", ecsDate, EncodeDateTime(2024, 3, 5, 10, 30, 0, 0),
         u"<td style='mso-number-format:\"General Date\"'>2024-03-05 10:30:00</td> "_qs},
        {"no date", ecsDate, u"明天"_qs, TextTd(u"明天"_qs)},
        {"masked empty", ecsMasked, u""_qs, TextTd(u"***"_qs)},
        {"masked value", ecsMasked, 99, TextTd(QString())},
        {"no kind", 0, u"<script>"_qs, TextTd(u"&lt;script&gt;"_qs)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TTableHtmlMaker::FormatECSTDHtml(row.style, row.value), row.html);
    }
}

// A document with a link of its own, and one without.
class TFakeDoc : public TLifeObject, public virtual IDoc, public virtual IHrefElement {
public:
    TGUID IID() override { return GUID_NULL; }
    // The caption holds angle brackets and the hint a double quote, so the link must escape both,
    // one in its text and one in its title.
    QString Caption() override { return u"单<1>"_qs; }
    QString Hint() override { return u"提示\""_qs; }
    QString TypeName() override { return {}; }
    QString Content() override { return u"<p>内容</p>"_qs; }
    QString Href() override { return u"a.items[b]"_qs; }
    QString imgsrc() override { return {}; }
    QString Get_HrefText() override { return {}; }
};

// Has no IHrefElement, so the collection writes its content with no link in front.
class TFakePlainDoc : public TLifeObject, public virtual IDoc {
public:
    TGUID IID() override { return GUID_NULL; }
    QString Caption() override { return {}; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    QString Content() override { return u"<p>二</p>"_qs; }
};

TEST(TTableHtmlMaker, CollectionJoinsTheDocumentsWithTheirLinks) {
    auto list = MakeRef<TInterfaceList>();
    list->Add(MakeRef<TFakeDoc>());
    // This object is not a document; it is passed over and leaves no trace between its neighbours.
    list->Add(MakeRef<TLifeObject>());
    list->Add(MakeRef<TFakePlainDoc>());
    auto callback = MakeRef<test::TRecordingTaskCB>();
    EXPECT_EQ(TTableHtmlMaker::Collection_Html(list.get(), callback.get()),
              u"<A title=\"提示&quot;\" href=\"velms:a.items[b]\">单&lt;1&gt;</A><p>内容</p><p>二</p>"_qs);
    EXPECT_EQ(callback->Tasks, QStringList{u"HTML视图"_qs});
}

TEST(THrefHtmlMaker, LinksAndButtons) {
    EXPECT_EQ(THtmlMaker::Space(3), u"&nbsp&nbsp&nbsp"_qs);
    EXPECT_EQ(THtmlMaker::Space(0), QString());
    // The static helpers put "self." before the command and leave the title empty; a
    // THrefHtmlMaker writes its address without that prefix.
    EXPECT_EQ(TVelmHtmlMaker::BtnHtml(u"审批处理..."_qs, u"handlereq"_qs),
              u"<a title=\"\" href=\"velms:self.handlereq\"><Span class=\"btn\">审批处理...</span></a>"_qs);
    EXPECT_EQ(TVelmHtmlMaker::LinkHtml(u"往来明细"_qs, u"C_A"_qs),
              u"<A title=\"\" href=\"velms:self.C_A\">往来明细</A>"_qs);
    // The three fields are the title, the address and the text, in that order, and each is
    // escaped.
    EXPECT_EQ((THrefHtmlMaker{u"a\"b"_qs, u"x&y"_qs, u"<img src=x>"_qs}.LinkHtml()),
              u"<A title=\"a&quot;b\" href=\"velms:x&amp;y\">&lt;img src=x&gt;</A>"_qs);

    // The pair is given as own id, then type, but the path is written the other way round: the
    // type first, then the own id inside items[...].
    const TGUID own = TGUID::FromLiteral("{11111111-2222-3333-4444-555555555555}");
    const TGUID type = TGUID::FromLiteral("{71B5A958-94B2-4236-B7F5-AE04AF2A1D85}");
    EXPECT_EQ(FormatVoucherPath({own, type}),
              u"{71B5A958-94B2-4236-B7F5-AE04AF2A1D85}.items[{11111111-2222-3333-4444-555555555555}]"_qs);
    // The voucher's text serves both as the link's title and as its visible text.
    EXPECT_EQ(VoucherLinkHtml({own, type}, u"FK-01"_qs),
              u"<A title=\"FK-01\" href=\"velms:"_qs + FormatVoucherPath({own, type}) + u"\">FK-01</A>"_qs);
}

TEST(TDocumentHtmlMaker, DocumentFrameHoldsTheStyleSheetAndTheContent) {
    const QString css = TDocumentHtmlMaker::CSSValue();
    EXPECT_TRUE(css.startsWith(u"h2 {"_qs));
    EXPECT_FALSE(css.contains(u"<!--"_qs)); // the page viewer would ignore the whole sheet
    // Nine carriage returns part ten rules, so none follows the last one; the next check rules out
    // line feeds.
    EXPECT_EQ(css.count(u'\r'), 9);        // ten rules, each on its own line
    EXPECT_FALSE(css.contains(u'\n'));
    EXPECT_TRUE(css.contains(u".btn {border-style: outset;\tborder-width: thin;"_qs));
    EXPECT_EQ(TDocumentHtmlMaker::CSSStyle(), u"<STYLE>"_qs + css + u"</STYLE>"_qs);

    const QString doc = TDocumentHtmlMaker::HtmlDoc(u"<p>页</p>"_qs);
    EXPECT_TRUE(doc.startsWith(u"<!DOCtype HTML PUBLIC"_qs));
    // Inside a whole document the sheet is preceded by 117 blanks, which CSSStyle does not add.
    EXPECT_TRUE(doc.contains(u"<STYLE>"_qs + QString(117, u' ') + css + u"</STYLE>"_qs));
    EXPECT_TRUE(doc.contains(u"charset=utf-8"_qs));
    EXPECT_TRUE(doc.contains(u"<p>页</p></BODY></HTML>"_qs));
}

TEST(TDocumentHtmlMaker, ClipboardOffsetsCutOutTheFragmentExactly) {
    struct Row {
        const char* name;
        // Fragments may contain the very marks that the format uses, so the positions have to be
        // computed while the data is built and cannot be found by searching for a mark.
        QString fragment;
        // A start mark in the head stands before the real one, which would mislead a search for
        // the first match.
        QString head;
    } rows[] = {
        {"ascii", u"<table><tr><td>1</td></tr></table>"_qs, TDocumentHtmlMaker::CSSStyle()},
        {"chinese", u"<td>刹车片 计2项</td>"_qs, u"<STYLE>a{}</STYLE>"_qs},
        {"marks inside", u"x<!--EndFragment-->y"_qs, u"<!--StartFragment--><body>\r\n"_qs},
        {"empty", QString(), QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray data = TDocumentHtmlMaker::HtmlClipData(row.fragment, row.head);
        // The numbers are padded to ten digits, so the header's length does not change with the
        // content and the HTML can begin at a fixed 128.
        ASSERT_TRUE(data.startsWith("Version:1.2\r\nStartHTML:0000000128\r\nEndHTML:"));
        // Reads the ten digits after a header name. The colon in the key keeps it from matching
        // the marks in the HTML, which have none, and the leading zeros do not matter as the
        // number is read as decimal.
        auto field = [&](const char* name) {
            const QByteArray key = QByteArray(name) + ':';
            const qsizetype at = data.indexOf(key);
            return data.mid(at + key.size(), 10).toLongLong();
        };
        EXPECT_EQ(data.indexOf("<HTML>"), 128);
        // Positions count UTF-8 bytes, not characters: the Chinese fragment has 16 characters but
        // takes 26 bytes, as each Chinese character needs three.
        EXPECT_EQ(field("EndHTML"), data.size());
        const QByteArray cut = data.mid(field("StartFragment"), field("EndFragment") - field("StartFragment"));
        // The line break after the start mark counts as part of the fragment, so even the empty
        // fragment is cut out as two bytes.
        EXPECT_EQ(cut, "\r\n" + row.fragment.toUtf8());
        // The end position stops right before the real end mark, also when the fragment contains
        // the same mark earlier.
        EXPECT_TRUE(data.mid(field("EndFragment")).startsWith("<!--EndFragment-->\r\n</body>"));
        // The head is copied in unescaped, straight after its opening tag and a line break.
        EXPECT_TRUE(data.contains("<head>\r\n" + row.head.toUtf8() + "</head>"));
    }
}

} // namespace
