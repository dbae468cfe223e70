// SpreadsheetML text and files.
#include "views/Velm.ExcelXML.h"

#include "core/Exception.h"
#include "core/Registry.h"
#include "core/Velm.Prog.h"
#include "core/SysUtils.h"
#include "core/uCommFunc.h"
#include "core/uinterface.h"
#include "core/velm.ECS.h"
#include "elements/Velm.CellsetOp.h"
#include "elements/Velm.DesignAbleCellset.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kv {

namespace {

// Turns the rows of a cellset into SpreadsheetML markup, either gathered in a string or streamed
// to a file. BodyForm picks a cell's style, data type and text form from its style bits and its
// value, and WriteRows appends title, body and footer rows to one buffer, calling back after each
// piece. For a file that buffer is the pending text of TWorkbookFile, which opens the workbook
// with the style sheet and must be closed to get its end tag. A stop is answered as S_FALSE,
// passes up through WriteSheet and ends the loop over the sheets. The style ids in the cells and
// those defined in Styles() must stay in step.
const QString CRLF = QStringLiteral("\r\n");
const QString HtmlNS = QStringLiteral("http://www.w3.org/TR/REC-html40");
const QString Font10 = QStringLiteral("<Font ss:FontName=\"宋体\" x:CharSet=\"134\" ss:Size=\"10\"/>");
const QString BoldFont10 = QStringLiteral(" <Font ss:FontName=\"宋体\" x:CharSet=\"134\" ss:Size=\"10\" ss:Bold=\"1\"/>");
const QString GreyInterior = QStringLiteral("   <Interior ss:Color=\"#F5F5F5\" ss:Pattern=\"Solid\"/>");

// The first line has no indent and the last no line break: the caller puts a space before and CRLF
// after, as it does with the other fragments.
QString Borders() {
    QString text = QStringLiteral("<Borders>") + CRLF;
    for (const char* position : {"Bottom", "Left", "Right", "Top"})
        text += QStringLiteral("     <Border ss:Position=\"%1\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>")
                    .arg(QLatin1String(position)) +
                CRLF;
    return text + QStringLiteral("   </Borders>");
}

QString BordersAndFont() {
    return Borders() + CRLF + Font10;
}

// Leaves the Style element open; each caller adds its parts and the closing tag itself.
QString StyleHead(const char* id) {
    return QStringLiteral("   <Style ss:ID=\"%1\">").arg(QLatin1String(id)) + CRLF;
}

QString AlignStyle(const char* id, const char* horizontal) {
    return StyleHead(id) +
           QStringLiteral("     <Alignment ss:Horizontal=\"%1\" ss:Vertical=\"Center\"/>").arg(QLatin1String(horizontal)) +
           CRLF + u' ' + BordersAndFont() + CRLF + QStringLiteral("   </Style>");
}

QString NumberStyle(const char* id, const char* format) {
    return StyleHead(id) + QStringLiteral("     <NumberFormat ss:Format=\"%1\"/>").arg(QLatin1String(format)) + CRLF +
           u' ' + BordersAndFont() + CRLF + QStringLiteral("   </Style>");
}

QString PlainStyle(const char* id, const QString& fragment) {
    return StyleHead(id) + u' ' + fragment + CRLF + QStringLiteral("   </Style>");
}

QString HeaderStyle(const char* id) {
    return StyleHead(id) + QStringLiteral("   <Alignment ss:Horizontal=\"Center\" ss:Vertical=\"Center\"/>") + CRLF +
           u' ' + Borders() + CRLF + BoldFont10 + CRLF + GreyInterior + CRLF + QStringLiteral("   </Style>");
}

// Text goes in as it stands, so the caller must have escaped it, or know that it holds no markup
// characters.
void AppendCellXML(QString& out, const QString& text, const char* style, const char* type) {
    out += QLatin1String("<Cell ss:StyleID=\"");
    out += QLatin1String(style);
    out += QLatin1String("\"><Data ss:Type=\"");
    out += QLatin1String(type);
    out += QLatin1String("\">");
    out += text;
    out += QLatin1String("</Data></Cell>");
}

QString CellXML(const QString& text, const char* style, const char* type) {
    QString cell;
    AppendCellXML(cell, text, style, type);
    return cell;
}

// Must name the same characters as the switch in AppendXmlEscaped: one added only here would reach
// the default case there and go out unescaped.
bool IsXmlSpecial(QChar c) {
    return c == u'"' || c == u'&' || c == u'\'' || c == u'<' || c == u'>';
}

// The text with " & ' < > as entities, after what Out holds.
void AppendXmlEscaped(QString& out, QStringView text) {
    // Without a special character this is the end, so the whole text is copied below and the loop
    // does not run. For a<b the "a" is copied in one go, then the loop adds "&lt;" and "b".
    const auto* special = std::find_if(text.begin(), text.end(), IsXmlSpecial);
    out += text.first(special - text.begin()); // the common case: the whole text at once
    for (const auto* c = special; c != text.end(); ++c) {
        switch (c->unicode()) {
        case '"': out += QLatin1String("&quot;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        default: out += *c;
        }
    }
}

// A body cell's style and data type, with the markup that opens such a cell.
struct TCellHead {
    TCellHead(const char* style, const char* type) :
        Style(style), Type(type),
        Open(QStringLiteral("<Cell ss:StyleID=\"%1\"><Data ss:Type=\"%2\">")
                 .arg(QLatin1String(style), QLatin1String(type))) {}
    // Only the pointers are kept, so style and type must be string literals or live as long as the
    // head.
    const char* Style;
    const char* Type;
    // Built once per head, so that a body cell appends ready markup instead of formatting it again
    // for every value.
    QString Open;
};

// Style and data type vary separately: s62 serves both text and plain numbers. Each id here needs
// its definition in Styles().
const TCellHead TextHead{"s62", "String"}, CentredHead{"s69", "String"}, RightHead{"s70", "String"},
    MoneyHead{"s66", "Number"}, NumberHead{"s62", "Number"}, PercentHead{"s67", "Number"},
    NoDateHead{"s68", "String"}, DateHead{"s64", "DateTime"}, DateTimeHead{"s65", "DateTime"};
const QString CellClose = QStringLiteral("</Data></Cell>");

// How a body cell's text comes from its value.
enum class TCellText { Escaped, Plain, Date, Masked, None };

// The head and text of a body cell by the first rule its style bits meet.
struct TCellForm {
    // Refers to one of the constant heads above, so returning a form copies no string; it must
    // never be bound to a temporary head.
    const TCellHead& Head;
    TCellText Text;
};

// The order of the tests is the rule: a style with both ecsText and ecsCurrency gives a String
// cell even for the number 12. A value that does not fit its style, such as the text "n/a" under
// ecsCurrency, falls back to an escaped String cell, because a Number or DateTime cell with such
// content could not be parsed.
TCellForm BodyForm(uint32_t style, const Variant& value) {
    // Alignment counts for text styles alone, and centre wins when both alignment bits are set.
    if (style & ecsText)
        return {(style & ecsAlignCenter) ? CentredHead : (style & ecsAlignRight) ? RightHead : TextHead,
                TCellText::Escaped};
    if (style & ecsCurrency) {
        if (value.IsNumeric()) return {MoneyHead, TCellText::Plain};
        return {TextHead, TCellText::Escaped};
    }
    if (style & ecsNumber) {
        if (!value.IsNumeric()) return {TextHead, TCellText::Escaped};
        // The percent bit has an effect only together with ecsNumber. The value is not multiplied:
        // 0.25 is written as it is, and the Percent format of s67 shows it as 25%.
        return {(style & ecsPercent) ? PercentHead : NumberHead, TCellText::Plain};
    }
    if (style & ecsDate) {
        if (value.VarType() != TVarType::Date) return {TextHead, TCellText::Escaped};
        // The whole part is the day and the fraction the time. Zero counts as no date and gives an
        // empty String cell; 45000 takes the date style s64, 45000.5 the date and time style s65.
        const double day = value.ToDouble();
        if (day == 0) return {NoDateHead, TCellText::None};
        return {day != std::floor(day) ? DateTimeHead : DateHead, TCellText::Date};
    }
    if (style & ecsMasked) return {TextHead, TCellText::Masked};
    return {TextHead, TCellText::Escaped};
}

// The cell's text by its form, after what Out holds.
void AppendFormText(QString& out, TCellText text, const Variant& value) {
    switch (text) {
    case TCellText::Escaped: AppendXmlEscaped(out, value.ToString()); break;
    // Needs no escaping, since BodyForm chooses this form only for numeric values.
    case TCellText::Plain: out += value.ToString(); break;
    // A DateTime cell takes the ISO form with a literal T between date and time, even when the
    // style shows the date alone.
    case TCellText::Date: out += FormatDateTime(u"yyyy-mm-dd\"T\"hh:nn:ss.zzz", value.ToDateTime()); break;
    case TCellText::Masked:
        if (value.ToString().isEmpty()) out += QLatin1String("***");
        break;
    case TCellText::None: break;
    }
}

QString FormText(TCellText text, const Variant& value) {
    QString result;
    AppendFormText(result, text, value);
    return result;
}

// A body cell of the style bits, after what Out holds.
void AppendBodyCell(QString& out, uint32_t style, const Variant& value) {
    const TCellForm form = BodyForm(style, value);
    out += form.Head.Open;
    AppendFormText(out, form.Text, value);
    out += CellClose;
}

// A column's running sum and the style it takes in the footer.
struct TFootSum {
    // Values other than Double are summed as Currency and doubles apart from them, so a column
    // without doubles keeps an exact decimal total. Adding the Double 0.5 and the integer 2 leaves
    // Float at 0.5 and Money at 2, and Value answers the Double 2.5.
    Currency Money;
    double Float = 0;
    // A flag of its own, because doubles such as 1.5 and -1.5 can add up to zero and the total
    // must still be a Double.
    bool IsFloat = false;
    // Stays 0 until the column meets a numeric value under ecsSum; the footer then leaves the cell
    // blank instead of writing a zero.
    uint32_t Style = 0;

    void Add(const Variant& value) {
        if (value.VarType() == TVarType::Double) {
            IsFloat = true;
            Float += value.ToDouble();
        } else {
            Money = Money + value.ToCurrency();
        }
    }
    Variant Value() const { return IsFloat ? Variant(Float + Money.ToDouble()) : Variant(Money); }
};

// The rows of one worksheet (TExcelXML::ColRowValue) after what Out holds; Piece is called
// after each piece (the title row, each body row, the note, the footer) and may take Out's
// text away.
HRESULT WriteRows(const QString& SheetName, ICellSet* Cells, bool WithFoot, IProgressTaskCallback* Progress,
                  const TExcelRowRange& Range, QString& Out, const std::function<void()>& Piece) {
    Q_ASSERT(Cells);
    // Two column numbers are in use from here: c counts the exported columns and indexes the row
    // cells and the sums, while exported[c] is the cellset's own column, needed for captions and
    // comments. Mixing them up would go unnoticed as long as every column is exported.
    const QList<int> exported = ExportedColumns(Cells);
    const Ref<IColumnsAble> columnModel = Cells->GetColumnsAble();
    const int columns = int(exported.size());
    const int rowCount = Cells->Get_Elements() ? Cells->Get_Elements()->Count() : 0;
    // A range may reach past the end: with 5 rows, 0 to 65535 becomes 0 to 4. Without rows this is
    // -1, so that no body row is read and the title row stands alone.
    const int last = std::min(rowCount - 1, Range.Last);
    TTaskScope task(Progress, Format(u"%s(%d-%d)", {SheetName, Range.First + 1, Range.Last + 1}));

    Out += QLatin1String("<Row>");
    for (int c = 0; c < columns; ++c)
        Out += TExcelXML::FormatTableTitleXML(Variant(columnModel->Get_VisibleCaption(exported[c])));
    Out += QLatin1String("</Row>");
    Piece();
    std::vector<TFootSum> sums(size_t(std::max(columns, 0)));

    const int total = std::max(last - Range.First + 1, 0);
    QElapsedTimer clock;
    clock.start();
    // No elapsed time equals -1, so the first row reports its progress even within the first
    // millisecond.
    qint64 lastTick = -1;
    HRESULT result = S_OK;
    // Answers true to go on and false to stop reading. The row is complete and handed on before a
    // stop is looked for, so a stop never cuts a row in half.
    const auto writeRow = [&](int r, TRowCells& cells) {
        Out += CRLF;
        Out += QLatin1String("<Row>");
        for (int c = 0; c < columns; ++c) {
            // A cell that cannot be read fails the export (its cause passes on): a workbook
            // never stores the message for a figure, nor a total short of that cell.
            const Variant value = cells.Value(c);
            const uint32_t style = cells.Style(c);
            // Values that are not numeric are left out of the total, and TFootSum is never asked
            // to convert text.
            if ((style & ecsSum) && value.IsNumeric()) {
                sums[size_t(c)].Add(value);
                sums[size_t(c)].Style = style;
            }
            QString comment;
            // The comment is a second read from the cellset, made only where the style announces
            // one; an empty comment gives an ordinary cell.
            if (style & ecsComment) comment = Cells->Cellset_Get_RichValue(exported[c], r, ecsComment).ToString();
            if (comment.isEmpty())
                AppendBodyCell(Out, style, value);
            else
                Out += TExcelXML::FormatECSCELLXML(style, value, comment);
        }
        Out += QLatin1String("</Row>");
        Piece();
        if (!Progress) return true;
        const int done = r - Range.First + 1;
        // Rows that end within the same millisecond share one report, so a fast export does not
        // spend its time on the display; the stop below is still asked for after each row.
        if (clock.elapsed() != lastTick) {
            lastTick = clock.elapsed();
            // The product is taken in 64 bits, because done * 100 would overflow an int beyond
            // 21,474,836 rows.
            Progress->ShowPosition(Format(u"%s %d/%d", {QStringLiteral("计算"), done, total}), uint32_t(lastTick),
                                   int(int64_t(done) * 100 / std::max(total, 1)));
        }
        if (!Progress->QueryStoped()) return true;
        // Measured by the row's place in the whole cellset, not in the range: stopping after row
        // index 149 of 200 rows notes 75%, even when the range began at 100.
        const int percent = int(std::floor(double(r + 1) / std::max(rowCount, 1) * 100));
        Out += CRLF;
        Out += TExcelXML::FmtXMLOnRow(
            TExcelXML::FormatECSCELLXML(ecsText, Variant(Format(u"中断读取,%d%%的数据", {percent}))));
        Piece();
        result = S_FALSE;
        return false;
    };
    // An empty range, or one that begins after the last row, never reaches the row reader.
    if (Range.First <= last) CellsetRowCells(Cells, exported)(Range.First, last, writeRow);
    if (WithFoot) {
        Out += QLatin1String("<Row>"); // joins the last body row directly
        for (int c = 0; c < columns; ++c) {
            // The first column always carries the row count of the cellset, in place of any sum it
            // may have.
            if (c == 0)
                Out += CellXML(EscapeXmlText(Format(u"计%d项", {rowCount})), "s71", "String");
            else if (sums[size_t(c)].Style & ecsSum)
                Out += TExcelXML::FormatTableFootXML(sums[size_t(c)].Style, sums[size_t(c)].Value());
            else
                Out += CellXML(QString(), "s71", "String");
        }
        Out += QLatin1String("</Row>");
        Piece();
    }
    return result;
}

// Writes the workbook around the sheets the body writes, through a buffer of whole rows.
class TWorkbookFile {
public:
    // Truncates a file that already exists, then writes the prologue, so that callers add nothing
    // but worksheets. A failed open throws before anything is written.
    TWorkbookFile(const QString& fileName, IProgressTaskCallback* progress) : FFile(fileName), FTask(progress, QStringLiteral("保存")) {
        if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Exception(QStringLiteral("不能创建文件 %1: %2").arg(fileName, FFile.errorString()));
        Write(TExcelXML::WorkBookStart() + CRLF + TExcelXML::Styles());
    }
    // Text gathers in pieces of some 64K characters, each turned into UTF-8 at once.
    void Write(const QString& text) {
        FPending += text;
        Gathered();
    }
    // The text not yet written: a writer may add to it directly, then call Gathered.
    QString& Pending() { return FPending; }
    // Checked only between pieces, so the buffer may pass 65,536 UTF-16 units by the length of the
    // last piece.
    void Gathered() {
        if (FPending.size() >= 1 << 16) Flush();
    }
    // Has to be called explicitly: the destructor does not add the end tag, so an exception on the
    // way leaves a file without it.
    void Close() {
        Write(TExcelXML::WorkBookEnd());
        Flush();
        FFile.close();
        // QFile buffers its writes, so a full disk may show only when close flushes the rest; the
        // error is therefore asked for after closing.
        if (FFile.error() != QFileDevice::NoError)
            throw Exception(QStringLiteral("不能写入文件 %1: %2").arg(FFile.fileName(), FFile.errorString()));
    }

private:
    void Flush() {
        // Each flush is converted by itself. That works because pieces end in whole markup, so no
        // surrogate pair is split between two conversions.
        const QByteArray bytes = FPending.toUtf8();
        FPending.resize(0); // keeps its capacity
        // A short write counts as a failure just like -1.
        if (FFile.write(bytes) != bytes.size())
            throw Exception(QStringLiteral("不能写入文件 %1: %2").arg(FFile.fileName(), FFile.errorString()));
    }

    QFile FFile;
    TTaskScope FTask;
    QString FPending;
};

// One sheet of the rows of the range into the workbook; 1 when stopped.
HRESULT WriteSheet(TWorkbookFile& file, const QString& sheetName, ICellSet* cells, IProgressTaskCallback* progress,
                   const TExcelRowRange& range) {
    file.Write(QStringLiteral(" <Worksheet ss:Name=\"%1\">").arg(EscapeXmlText(sheetName)) + CRLF +
               QStringLiteral("<Table>"));
    // The rows go straight into the pending text, and the callback may write it out and empty it
    // after each piece; WriteRows therefore must not rely on what the buffer held before.
    const HRESULT result =
        WriteRows(sheetName, cells, false, progress, range, file.Pending(), [&file] { file.Gathered(); });
    // Written after a stop as well, so that the sheet's elements are closed whatever the result.
    file.Write(QStringLiteral("</Table>") + CRLF + QStringLiteral(" </Worksheet>") + CRLF);
    return result;
}

} // namespace

// Serves attribute values such as sheet names as well as cell text, which is why the quotes are
// replaced too.
QString EscapeXmlText(const QString& Text) {
    if (std::none_of(Text.begin(), Text.end(), IsXmlSpecial)) return Text; // the common case: shared, not copied
    QString result;
    result.reserve(Text.size());
    AppendXmlEscaped(result, Text);
    return result;
}

QString TExcelXML::WorkBookStart() {
    // Names no encoding, which in XML means UTF-8, the form in which the file is written. The
    // Workbook element stays open until WorkBookEnd. The spreadsheet namespace is declared twice
    // because unprefixed attributes belong to no namespace: elements use the default one,
    // attributes need ss.
    return QStringList{QStringLiteral("<?xml version=\"1.0\"?>"),
                       QStringLiteral("<?mso-application progid=\"Excel.Sheet\"?>"),
                       QStringLiteral("<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\""),
                       QStringLiteral(" xmlns:o=\"urn:schemas-microsoft-com:office:office\""),
                       QStringLiteral(" xmlns:x=\"urn:schemas-microsoft-com:office:excel\""),
                       QStringLiteral(" xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\""),
                       QStringLiteral(" xmlns:html=\"%1\">").arg(HtmlNS)}
        .join(CRLF);
}

QString TExcelXML::Styles() {
    const QString defaultStyle = QStringList{QStringLiteral("<Style ss:ID=\"Default\" ss:Name=\"Normal\">"),
                                             QStringLiteral("   <Alignment ss:Vertical=\"Center\"/>"),
                                             QStringLiteral("   <Borders/>"),
                                             QStringLiteral("   <Font ss:FontName=\"宋体\" x:CharSet=\"134\" ss:Size=\"11\" ss:Color=\"#000000\"/>"),
                                             QStringLiteral("   <Interior/>"),
                                             QStringLiteral("   <NumberFormat/>"),
                                             QStringLiteral("   <Protection/>"),
                                             QStringLiteral(" </Style>")}
                                     .join(CRLF);
    // The money counterpart of the footer style s71: the same borders, bold font and grey fill,
    // but with a currency format and no centring.
    const QString footCurrency = StyleHead("s72") + u' ' + Borders() + CRLF +
                                 QStringLiteral("     <NumberFormat ss:Format=\"Currency\"/>") + CRLF + BoldFont10 + CRLF +
                                 GreyInterior + CRLF + QStringLiteral("   </Style>");
    const QString bold = StyleHead("s81") + u' ' + CRLF + BoldFont10 + CRLF + QStringLiteral("   </Style>");
    const QString title = StyleHead("s80") + QStringLiteral("   <Alignment ss:Horizontal=\"Center\" ss:Vertical=\"Center\"/>") +
                          CRLF + u' ' + CRLF +
                          QStringLiteral(" <Font ss:FontName=\"宋体\" x:CharSet=\"134\" ss:Size=\"16\" ss:Bold=\"1\"/>") +
                          CRLF + QStringLiteral("   </Style>");
    // Cells refer to these by id, so the order is free, but an id used in a cell head or a cell
    // call must be defined here.
    const QStringList styles{defaultStyle,
                             PlainStyle("s62", BordersAndFont()),
                             HeaderStyle("s63"),
                             HeaderStyle("s71"),
                             footCurrency,
                             NumberStyle("s64", "Short Date"),
                             NumberStyle("s65", "General Date"),
                             NumberStyle("s66", "Currency"),
                             NumberStyle("s67", "Percent"),
                             AlignStyle("s68", "Left"),
                             AlignStyle("s69", "Center"),
                             AlignStyle("s70", "Right"),
                             PlainStyle("s82", Font10),
                             title,
                             bold};
    return QStringLiteral("<Styles>") + CRLF + styles.join(CRLF) + CRLF + QStringLiteral(" </Styles>");
}

QString TExcelXML::FmtXMLSheet(const QString& SheetName, const QString& TableText) {
    // Only the name is escaped; TableText must already be markup. It is joined on after arg has
    // run, so a percent sign in it is never taken for a place marker.
    return QStringLiteral(" <Worksheet ss:Name=\"%1\">").arg(EscapeXmlText(SheetName)) + CRLF + TableText + CRLF +
           QStringLiteral(" </Worksheet>");
}

QString TExcelXML::FmtXMLTable(const QString& RowsText) {
    return QStringLiteral("<Table>") + RowsText + QStringLiteral("</Table>");
}

QString TExcelXML::FmtXMLOnRow(const QString& Cells) {
    return QStringLiteral("<Row>") + Cells + QStringLiteral("</Row>");
}

QString TExcelXML::FormatTextCellXML(int TextFormat, const QString& Text, int MergeAcross) {
    const char* style = TextFormat == 1 ? "s80" : TextFormat == 2 ? "s82" : TextFormat == 4 ? "s81" : nullptr;
    if (!style) return {};
    // MergeAcross counts the extra cells to the right, so 3 spans four columns; zero or less gives
    // a plain cell.
    if (MergeAcross <= 0) return CellXML(EscapeXmlText(Text), style, "String");
    // All values go into one arg call, which replaces in a single pass. With chained calls a "%3"
    // inside an earlier value would be taken for a marker.
    return QStringLiteral("<Cell ss:MergeAcross=\"%1\" ss:StyleID=\"%2\"><Data ss:Type=\"String\">%3</Data></Cell>")
        .arg(QString::number(MergeAcross), QLatin1String(style), EscapeXmlText(Text));
}

QString TExcelXML::FormatTableTitleXML(const Variant& Value) {
    return CellXML(EscapeXmlText(Value.ToString()), "s63", "String");
}

QString TExcelXML::FormatECSCELLXML(uint32_t Style, const Variant& Value) {
    QString cell;
    AppendBodyCell(cell, Style, Value);
    return cell;
}

QString TExcelXML::FormatECSCELLXML(uint32_t Style, const Variant& Value, const QString& Comment) {
    // The ready opening markup is of no use here, because the comment has to stand between the end
    // of Data and the end of Cell; style and type are therefore taken singly from the head.
    const TCellForm form = BodyForm(Style, Value);
    return QStringLiteral("<Cell ss:StyleID=\"%1\"><Data ss:Type=\"%2\">%3</Data><Comment><ss:Data xmlns=\"%4\">"
                          "<Font html:Size=\"9\">%5</Font></ss:Data></Comment></Cell>")
        .arg(QLatin1String(form.Head.Style), QLatin1String(form.Head.Type), FormText(form.Text, Value), HtmlNS,
             EscapeXmlText(Comment));
}

QString TExcelXML::FormatTableFootXML(uint32_t Style, const Variant& Value) {
    const TCellForm form = BodyForm(Style, Value);
    // Follows the order of BodyForm, where text comes before currency. A numeric total under
    // ecsCurrency gets s72; everything else gets s71, while data type and text still come from the
    // form.
    const bool money = (Style & ecsCurrency) && !(Style & ecsText) && Value.IsNumeric();
    return CellXML(FormText(form.Text, Value), money ? "s72" : "s71", form.Head.Type);
}

HRESULT TExcelXML::ColRowValue(const QString& SheetName, ICellSet* Cells, bool WithFoot,
                               IProgressTaskCallback* Progress, const TExcelRowRange& Range, const TSink& Sink) {
    QString piece;
    return WriteRows(SheetName, Cells, WithFoot, Progress, Range, piece, [&] {
        // The sink gets one piece per call in a string that is emptied and used again right after,
        // so it must copy what it wants to keep.
        Sink(piece);
        piece.resize(0); // keeps its capacity from row to row
    });
}

QString TExcelXML::ColRowValue(const QString& SheetName, ICellSet* Cells, bool WithFoot,
                               IProgressTaskCallback* Progress, const TExcelRowRange& Range) {
    QString text;
    // Nothing is taken away after a piece, so the whole markup gathers in text. The result code is
    // dropped: a caller of this form can tell a stop only by the note row.
    WriteRows(SheetName, Cells, WithFoot, Progress, Range, text, [] {});
    return text;
}

QString TExcelXML::ExcelXMLTableValue(const QString& SheetName, ICellSet* Cells, IProgressTaskCallback* Progress,
                                      const TExcelRowRange& Range) {
    return FmtXMLTable(ColRowValue(SheetName, Cells, false, Progress, Range));
}

HRESULT TExcelXML::SaveAsExcelXMLFile(const QString& FileName, ICellSet* Cells, IProgressTaskCallback* Progress,
                                      int MaxRowsPerSheet) {
    Q_ASSERT(Cells && MaxRowsPerSheet > 0);
    const int rowCount = Cells->Get_Elements() ? Cells->Get_Elements()->Count() : 0;
    TWorkbookFile file(FileName, Progress);
    HRESULT result = S_OK;
    // The first sheet is written even for an empty cellset, which gives a workbook with just a
    // title row. With 250 rows and 100 a sheet the ranges are 0-99, 100-199 and 200-299, the last
    // one clipped to 249 in WriteRows; the fourth would start at 300 and ends the loop.
    for (int k = 1; result == S_OK && (k == 1 || (k - 1) * int64_t(MaxRowsPerSheet) < rowCount); ++k) {
        // Fits an int, because the loop has checked the same product in 64 bits against rowCount.
        const int first = (k - 1) * MaxRowsPerSheet;
        result = WriteSheet(file, Format(u"Sheet%d", {k}), Cells, Progress,
                            {first, int(std::min<int64_t>(int64_t(first) + MaxRowsPerSheet - 1, INT32_MAX))});
    }
    // Reached after a stop too, so a stopped export still gets its end tag.
    file.Close();
    return result;
}

HRESULT TExcelXML::SaveAsExcelXMLFile(const QString& FileName, ICellSet* Cells, int FromNum, int ToNum,
                                      IProgressTaskCallback* Progress, int MaxRowsPerSheet) {
    Q_ASSERT(Cells && MaxRowsPerSheet > 0);
    TWorkbookFile file(FileName, Progress);
    HRESULT result = S_OK;
    // Both ends count, so 11 to 20 are ten rows; 64 bits keep the difference from overflowing.
    const int64_t count = int64_t(ToNum) - FromNum + 1;
    for (int k = 1; result == S_OK && (k - 1) * int64_t(MaxRowsPerSheet) < count; ++k) {
        // Turns the 1-based numbers into 0-based rows: 101 to 350 with 100 a sheet gives 100-199,
        // 200-299 and 300-349.
        const int first = FromNum - 1 + (k - 1) * MaxRowsPerSheet;
        const int last = int(std::min<int64_t>(int64_t(first) + MaxRowsPerSheet - 1, int64_t(ToNum) - 1));
        result = WriteSheet(file, Format(u"Sheet%d", {k}), Cells, Progress, {first, last});
    }
    file.Close();
    return result;
}

HRESULT TExcelXML::SaveAsExcelXMLFile(const QString& FileName, const QString& SheetsText,
                                      IProgressTaskCallback* Progress) {
    TWorkbookFile file(FileName, Progress);
    // Goes out unchanged, so it must hold complete Worksheet elements with their texts already
    // escaped.
    file.Write(SheetsText + CRLF);
    file.Close();
    return S_OK;
}

QString TExcelXML::Get_DefaultFilePath() {
    QString path;
    // Without a program object, a key that opens or a stored value, the path stays empty and the
    // fallback below decides.
    if (IProgram* program = GetProgram()) {
        TRegistry registry;
        if (registry.OpenKey(program->Get_RegPath() + QStringLiteral("\\Export"), false))
            path = registry.ReadString(QStringLiteral("FilePath")).value_or(QString());
    }
    // An empty value would leave the file to the working folder, a folder since removed would
    // be refused: the documents folder (or the home) instead.
    if (path.isEmpty() || !QFileInfo(path).isDir()) path = GetDocumentsPath();
    // Callers can append a file name directly, whether or not the stored folder ended in a slash.
    if (!path.endsWith(u'/')) path += u'/';
    return path;
}

} // namespace kv
