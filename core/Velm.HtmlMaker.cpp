// HTML makers: document frame, cellset tables, document lists, links and clipboard HTML.
#include "core/Velm.HtmlMaker.h"

#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/uinterface.h"
#include "core/velm.ECS.h"
#include "core/velm.ProgressWorker.h"

#include <QStringList>

#include <cmath>
#include <exception>
#include <vector>

namespace kv {

namespace {

// The numbered places are 0 for the hint, 1 for the target behind the scheme and 2 for the shown
// text. BtnFormat keeps the same numbering, so LinkHtml and BtnHtml can pass their arguments in
// one order.
const QString LinkFormat = QStringLiteral("<A title=\"%0:s\" href=\"velms:%1:s\">%2:s</A>");
const QString BtnFormat =
    QStringLiteral("<a title=\"%0:s\" href=\"velms:%1:s\"><Span class=\"btn\">%2:s</span></a>");
// The three places take the title row, all body rows and the footer row, in that order. The
// doubled percent sign is Format's escape for a single one, so the width comes out as 98%.
const QString TableFormat = QStringLiteral("<table border=\"1\" cellpadding=\"0\" cellspacing=\"0\" "
                                           "bordercolor=\"#111111\" width=\"98%%\">%s%s%s</TABLE>");
// Places 0 and 5 take runs of spaces, not data. The row has two cells, which the colspan of 2 in
// CatalogPageFormat's heading has to match.
const QString CatalogRowFormat = QStringLiteral(
    "<TR>%0:s<TD><A title=\"%1:s\" href=\"Velms:%2:s\"><img border=\"0\" src=\"%3:s\">%4:s</A></TD>"
    "%5:s<TD>%6:s</TD></TR>");
const QString CatalogPageFormat =
    QStringLiteral("<table border=\"1\" cellpadding=\"0\" cellspacing=\"0\" bordercolor=\"#111111\" "
                   "width=\"98%%\"><TR>%0:s<td class=\"th\" colspan=\"2\"><font size=+2> %1:s</Font></td>%2:s"
                   "</TR> %3:s</TABLE>");
const QString CatalogTableFormat = QStringLiteral("<table border=\"1\" cellpadding=\"0\" cellspacing=\"0\" "
                                                  "bordercolor=\"#111111\" width=\"90%%\">%s</table>");
const QString TitleRowFormat = QStringLiteral("<TR class=\"th\">%s</TR>");
const QString BodyRowFormat = QStringLiteral("<TR>%s</TR>");
const QString PlainCellFormat = QStringLiteral("<td>%s</td> ");
const QString CountCellFormat = QStringLiteral(u"<td>计%d项</td> ");
// The style place has no quotes of its own, because QuotedStyle supplies them.
const QString StyledCellFormat = QStringLiteral("<td style=%s>%s</td> ");
// The x:num attribute carries the unformatted value for a spreadsheet to calculate with, while the
// cell text is the formatted one.
const QString NumericCellFormat = QStringLiteral("<td style=%0:s x:num=\"%1:s\">%2:s</td> ");

// The spreadsheet's text format: a value such as 007 keeps its zeros instead of being turned into
// a number. The double quotes in it are the reason style attributes are put in single quotes.
const QString TextStyle = QStringLiteral("mso-number-format:\"\\@\"");
const QString RightStyle = QStringLiteral("text-align: right");

// A style text as an attribute value: in single quotes, a quote inside doubled.
QString QuotedStyle(const QString& style) {
    QString text = style;
    text.replace(u'\'', QStringLiteral("''"));
    return u'\'' + text + u'\'';
}

// Replaces the angle brackets, the ampersand and the double quote, but not the single quote. A
// value escaped here may therefore stand in element text or in a double-quoted attribute, not in a
// single-quoted one.
QString Escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// Takes markup and inserts it as it is, so a caller with plain text must pass it through Escaped
// first. StyledCell and NumericCell escape their texts themselves and must be given them raw.
QString PlainCell(const QString& html) {
    return Format(PlainCellFormat, {html});
}

QString StyledCell(const QString& style, const QString& text) {
    return Format(StyledCellFormat, {QuotedStyle(style), Escaped(text)});
}

QString NumericCell(const QString& style, const Variant& value, const QString& shown) {
    return Format(NumericCellFormat, {QuotedStyle(style), Escaped(value.ToString()), Escaped(shown)});
}

QString TextCell(const QString& text) {
    return StyledCell(TextStyle, text);
}

// A cellset without a row list counts as empty, which later gives the range 0 to -1 and no footer.
int RowCount(ICellSet* cellset) {
    const Ref<IInterfaceList> rows = cellset->Get_Elements();
    return rows ? rows->Count() : 0;
}

// One footer sum per visible column.
struct TColumnSum {
    // Starts as a numeric zero so that the first cell can be added like the later ones.
    Variant Sum = Variant(0);
    // The style word of the last cell added. It formats the footer, so a total looks like its
    // column, and if that style is masked the total is masked too.
    uint32_t Style = 0;
    bool Summed = false;
    bool Failed = false; // a cell of the column could not be read: its sum is not known
};

// View puts rich cells in as markup and reports unreadable cells in place. Excel formats rich
// cells from their plain value and gives up on the first unreadable cell.
enum class TTableForm { View, Excel };

// Three steps run through the worker share sums, title, body and footer: range sets the bounds and
// builds the title row, row adds one table row and its column sums, closing builds the footer. The
// final Format puts the pieces together, so whatever they hold when the loop ends becomes the
// table.
QString MakeCellsetTable(ICellSet* cellset, IProgressTaskCallback* callback, TTableForm form) {
    Q_ASSERT(cellset);
    const Ref<IColumnsAble> columns = cellset->GetColumnsAble();
    const int colCount = columns ? columns->Get_VisibleCount() : 0;
    // Read once, so the loop bounds and the count in the footer come from the same number.
    const int rowCount = RowCount(cellset);
    std::vector<TColumnSum> sums;
    QString title, body, footer;

    TProgressWorker worker;
    worker.TaskName = form == TTableForm::Excel ? QStringLiteral(u"Excel视图") : QStringLiteral(u"视图");
    worker.RuningTxt = QStringLiteral(u"生成");
    worker.pTaskCB = Ref<IProgressTaskCallback>(callback);
    auto range = [&](int& from, int& to) {
        // Must happen before row and closing, which index sums by column without a check. The max
        // keeps a negative column count from turning into a huge size.
        sums.assign(std::size_t(std::max(colCount, 0)), TColumnSum{});
        QString cells;
        for (int col = 0; col < colCount; ++col) cells += PlainCell(Escaped(columns->Get_VisibleCaption(col)));
        title = Format(TitleRowFormat, {cells});
        from = 0;
        // The upper bound is inclusive: 3 rows give 0 to 2, and no rows give -1.
        to = rowCount - 1;
        return true;
    };
    auto row = [&](int rowIndex) {
        QString cells;
        for (int col = 0; col < colCount; ++col) {
            uint32_t style = ecsText;
            Variant value;
            std::exception_ptr error;
            try {
                style = cellset->Cellset_Get_CellStyle(col, rowIndex);
                value = cellset->CellSet_Get_CellValue(col, rowIndex);
                // Summing comes before the rich-cell branch, so a rich cell with a numeric value
                // still counts in its column's total. A value that is not numeric is left out of
                // the sum without marking the column as failed.
                if ((style & ecsSum) && value.IsNumeric()) {
                    TColumnSum& sum = sums[std::size_t(col)];
                    sum.Sum = AddCellValue(sum.Sum, value);
                    sum.Style = style;
                    sum.Summed = true;
                }
                if (form == TTableForm::View && (style & ecsHtml)) {
                    // The rich value is fetched before cells is changed. If fetching throws,
                    // nothing has been appended yet, and the error path below adds exactly one
                    // cell for this column.
                    cells += PlainCell(cellset->Cellset_Get_RichValue(col, rowIndex, ecsHtml).ToString());
                    continue;
                }
            } catch (...) {
                error = std::current_exception();
            }
            if (error) {
                // A workbook keeps what it is given: a cell that could not be read fails the
                // export rather than be stored empty. The page says so in the cell and leaves
                // the column's sum unknown rather than short.
                if (form == TTableForm::Excel) std::rethrow_exception(error);
                // Later cells may still be added to the sum, but the footer tests Failed before
                // Summed, so the partial total is not shown.
                sums[std::size_t(col)].Failed = true;
                // The style may have been read before the value failed. Left as it was, a masked
                // style would show the message as three asterisks.
                style = ecsText;
                const QString message = ExceptionMessage(error);
                value = message.isEmpty() ? u"未能读取"_qs : message;
            }
            cells += TTableHtmlMaker::FormatECSTDHtml(style, value);
        }
        body += Format(BodyRowFormat, {cells});
    };
    auto closing = [&] {
        if (rowCount <= 0) return;
        QString cells;
        for (int col = 0; col < colCount; ++col) {
            const TColumnSum& sum = sums[std::size_t(col)];
            // The first column is taken by the row count, so a sum gathered for column 0 does not
            // appear.
            if (col == 0)
                cells += Format(CountCellFormat, {rowCount});
            else if (sum.Failed)
                cells += PlainCell(u"未能读取"_qs);
            else if (sum.Summed)
                cells += TTableHtmlMaker::FormatECSTDHtml(sum.Style, sum.Sum);
            else
                cells += PlainCell(QString());
        }
        footer = Format(TitleRowFormat, {cells});
    };
    worker.ForLoopRange(range, row, closing);
    return Format(TableFormat, {title, body, footer});
}

// The whole part of the value is the day and the fraction the time: 45000.5 is noon and has a
// time, 45000.0 does not. Midnight therefore counts as a date alone.
bool HasTimeOfDay(TDateTime value) {
    return value.Value != std::floor(value.Value);
}

} // namespace

// ---- Links ----

QString THtmlMaker::Space(int Num) {
    return QStringLiteral("&nbsp").repeated(std::max(Num, 0));
}

QString TVelmHtmlMaker::selffuncStr(const QString& FuncStr) {
    return Format(u"%s.%s", {QStringLiteral("self"), FuncStr});
}

// With FuncStr "Edit" the target becomes velms:self.Edit. Both texts must come in raw, since
// THrefHtmlMaker escapes them.
QString TVelmHtmlMaker::BtnHtml(const QString& TextStr, const QString& FuncStr) {
    return THrefHtmlMaker{QString(), selffuncStr(FuncStr), TextStr}.BtnHtml();
}

QString TVelmHtmlMaker::LinkHtml(const QString& TextStr, const QString& FuncStr) {
    return THrefHtmlMaker{QString(), selffuncStr(FuncStr), TextStr}.LinkHtml();
}

QString THrefHtmlMaker::LinkHtml() const {
    return Format(LinkFormat, {Escaped(Hint), Escaped(href), Escaped(Text)});
}

QString THrefHtmlMaker::BtnHtml() const {
    return Format(BtnFormat, {Escaped(Hint), Escaped(href), Escaped(Text)});
}

QString FormatVoucherPath(const TDocumentReference& Doc) {
    // The type goes first in the path, although IID is the first member of TDocumentReference.
    return Format(u"%s.items[%s]", {Doc.TypeIID.ToString(), Doc.IID.ToString()});
}

QString VoucherLinkHtml(const TDocumentReference& Doc, const QString& Caption) {
    return THrefHtmlMaker{Caption, FormatVoucherPath(Doc), Caption}.LinkHtml();
}

// ---- Catalog pages ----

QString TCatalogHtmlMaker::EntryRowHtml(const TEntry& Entry) {
    return Format(CatalogRowFormat, {QString(34, u' '), Escaped(Entry.Hint), Escaped(Entry.Href),
                                     Escaped(Entry.imgsrc), Escaped(Entry.Caption), QString(20, u' '),
                                     Escaped(Entry.TypeName)});
}

// Title is plain text and gets escaped, but Rows goes in as markup and should be rows already made
// by EntryRowHtml. The same holds for Rows in TableHtml.
QString TCatalogHtmlMaker::PageHtml(const QString& Title, const QString& Rows) {
    return Format(CatalogPageFormat, {QString(34, u' '), Escaped(Title), QString(4, u' '), Rows});
}

QString TCatalogHtmlMaker::TableHtml(const QString& Rows) {
    return Format(CatalogTableFormat, {Rows});
}

// ---- Tables ----

QString TTableHtmlMaker::Cellset_Html(ICellSet* Cellset, IProgressTaskCallback* Callback) {
    return MakeCellsetTable(Cellset, Callback, TTableForm::View);
}

QString TTableHtmlMaker::Cellset_ExcelHtml(ICellSet* Cellset, IProgressTaskCallback* Callback) {
    return MakeCellsetTable(Cellset, Callback, TTableForm::Excel);
}

QString TTableHtmlMaker::Collection_Html(IInterfaceList* List, IProgressTaskCallback* Callback) {
    if (!List) return {};
    QString html;
    TProgressWorker worker;
    worker.TaskName = QStringLiteral(u"HTML视图");
    worker.RuningTxt = QStringLiteral(u"读取行");
    worker.pTaskCB = Ref<IProgressTaskCallback>(Callback);
    worker.ForLoopRange(
        [&](int& from, int& to) {
            from = 0;
            to = List->Count() - 1;
            return true;
        },
        [&](int index) {
            const Ref<IInterface> item = List->Get(index);
            const Ref<IDoc> doc = Supports<IDoc>(item.get());
            // Tested before the link is written, so an item that is no document leaves neither a
            // link nor content.
            if (!doc) return;
            if (const Ref<IHrefElement> href = Supports<IHrefElement>(item.get()))
                html += THrefHtmlMaker{href->Hint(), href->Href(), href->Caption()}.LinkHtml();
            // The content goes in unescaped, directly after the link if there is one.
            html += doc->Content();
        },
        nullptr);
    return html;
}

// A style word can name several kinds, and the first match wins: masked, text, currency, number,
// date, then plain text. The order of the tests is part of the result; text together with
// currency, for instance, gives a text cell without a number format.
QString TTableHtmlMaker::FormatECSTDHtml(uint32_t Style, const Variant& Value) {
    // A masked cell never shows its value, whatever kind the style also names.
    if (Style & ecsMasked) return TextCell(CellValueText(Value).isEmpty() ? QStringLiteral("***") : QString());
    const bool numeric = Value.IsNumeric();
    if (Style & ecsText) return TextCell(CellValueText(Value));
    if (Style & ecsCurrency) {
        // A value that is not numeric keeps the column's right alignment but gets no x:num, which
        // needs a number.
        if (!numeric) return StyledCell(RightStyle, CellValueText(Value));
        const bool negative = Value.ToDouble() < 0;
        const QString style = negative ? QStringLiteral("color: Red;text-align: right;mso-number-format:Standard")
                                       : QStringLiteral("text-align: right;mso-number-format:Standard");
        QString shown;
        try {
            // Shows at least two and at most four decimals with thousands separators: 1234.5
            // becomes 1,234.50.
            shown = FormatCurr(u",0.00##", Value.ToCurrency());
        } catch (const Exception&) { // beyond the range of money: the amount still shows
            shown = FormatFloat(u",0.00##", Value.ToDouble());
        }
        return NumericCell(style, Value, shown);
    }
    if (Style & ecsNumber) {
        if (!numeric) return StyledCell(RightStyle, CellValueText(Value));
        // Percent is looked at only inside the number kind. For 0.256 the cell shows 25.60% while
        // x:num keeps 0.256, because the spreadsheet's percent format does its own multiplying.
        if (Style & ecsPercent)
            return NumericCell(QStringLiteral("text-align: right;mso-number-format:Percent"), Value,
                               Format(u"%.2f%%", {Value.ToDouble() * 100}));
        return NumericCell(RightStyle, Value, FormatFloat(u",0.#######", Value.ToDouble()));
    }
    if (Style & ecsDate) {
        // A date style on a value of another type falls back to text, as the time test and the
        // date formats need a real date.
        if (Value.VarType() != TVarType::Date) return TextCell(CellValueText(Value));
        const bool withTime = HasTimeOfDay(Value.ToDateTime());
        return StyledCell(withTime ? QStringLiteral("mso-number-format:\"General Date\"")
                                   : QStringLiteral("mso-number-format:\"Short Date\""),
                          FormatECSValue(ecsDate, Value));
    }
    return TextCell(CellValueText(Value));
}

// ---- Documents ----

QString TDocumentHtmlMaker::CSSValue() {
    static const char16_t* const rules[] = {
        u"h2 {font-size:x-small; text-align: center;}",
        u"a {text-decoration: none;}",
        u"table {font-size:x-small; padding: 4; border-collapse: collapse;}",
        u"pre {word-wrap: break-word}",
        u".oo {font-size:x-small; text-align: right; line-height: 100%; margin-top: -3; margin-bottom: 0}",
        u".tf {font-size:x-small; text-align: center;}",
        u".th {font-size:x-small; text-align: center; background-color:whitesmoke; font-weight:bold;}",
        u".reverse {font-size:x-small; background-color:snow;text-decoration: line-through;}",
        u".title {font-size:small;background-color:whitesmoke; text-align: center; font-weight:bold;}",
        u".btn {border-style: outset;\tborder-width: thin;\tbackground-color: #F0F0F0;\tpadding-left: 5px;"
        u"\tpadding-right: 5px;\tmargin-left: 10px;\tmargin-right: 10px;}",
    };
    // No comment markers around the rules: the page viewer ignores a style sheet wrapped in them.
    QStringList lines;
    // The rules hold bare percent signs, as in line-height: 100%. They must stay an argument of
    // Format or be concatenated, and not become part of a format text.
    for (const char16_t* rule : rules) lines.append(QString::fromUtf16(rule));
    return lines.join(u'\r');
}

QString TDocumentHtmlMaker::CSSStyle() {
    return Format(u"<STYLE>%s</STYLE>", {CSSValue()});
}

QString TDocumentHtmlMaker::HtmlDoc(const QString& InnerHtml) {
    return HtmlDoc(CSSValue(), InnerHtml);
}

// Both parameters are strings, so swapping them compiles; the style sheet comes first. Neither is
// escaped.
QString TDocumentHtmlMaker::HtmlDoc(const QString& Css, const QString& InnerHtml) {
    // The page is handed on as Unicode text and written to files as UTF-8, so it says so.
    return QStringLiteral("<!DOCtype HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"><HTML><HEAD>") +
           QString(99, u' ') +
           QStringLiteral("<meta http-equiv=\"Content-Language\" content=\"zh-cn\">"
                          "<META http-equiv=Content-type content=\"text/html; charset=utf-8\"><STYLE>") +
           QString(117, u' ') + Css + QStringLiteral("</STYLE>") + QString(115, u' ') + QStringLiteral("</HEAD>") +
           QString(117, u' ') + QStringLiteral("<BODY style=\"font-size: x-small\" onContextMenu=\"return true;\">") +
           InnerHtml + QStringLiteral("</BODY></HTML>") + QString(113, u' ');
}

// The offsets count UTF-8 bytes from the start of the header. With an empty Head and the ClipHtml
// 中, open is 53 bytes, fragment 2 + 3 = 5 and close 36, so StartHTML is 128, StartFragment 181,
// EndFragment 186 and EndHTML 222.
QByteArray TDocumentHtmlMaker::HtmlClipData(const QString& ClipHtml, const QString& Head) {
    constexpr int HeaderLength = 128;
    // The frame is put together from its pieces, so that the offsets come from the pieces
    // and marks inside the head or the fragment move nothing.
    const QByteArray open = QByteArrayLiteral("<HTML>\r\n<head>\r\n") + Head.toUtf8() +
                            QByteArrayLiteral("</head>\r\n<body>\r\n<!--StartFragment-->");
    // The line break belongs to the fragment, since it follows the start mark, and so it is
    // counted between the two fragment offsets.
    const QByteArray fragment = QByteArrayLiteral("\r\n") + ClipHtml.toUtf8();
    const QByteArray close = QByteArrayLiteral("<!--EndFragment-->\r\n</body>\r\n</html>");
    const QByteArray frame = open + fragment + close;
    // Ten digits with leading zeros keep the header's length independent of the offsets. That is
    // what allows HeaderLength to be used in them before the header exists.
    auto number = [](qsizetype n) { return Format(u"%.*d", {10, int64_t(n)}); };
    const QByteArray header =
        Format(u"Version:1.2\r\nStartHTML:%0:s\r\nEndHTML:%1:s\r\nStartFragment:%2:s\r\nEndFragment:%3:s\r\n"
               u"SourceURL:about:blank\r\n",
               {number(HeaderLength), number(HeaderLength + frame.size()), number(HeaderLength + open.size()),
                number(HeaderLength + open.size() + fragment.size())})
            .toUtf8();
    // Changing any header text, even SourceURL, changes this length and shifts all four offsets,
    // so HeaderLength must be changed with it.
    Q_ASSERT(header.size() == HeaderLength);
    return header + frame;
}

} // namespace kv
