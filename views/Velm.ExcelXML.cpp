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

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kv {

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString HtmlNS = QStringLiteral("http://www.w3.org/TR/REC-html40");
const QString Font10 = QStringLiteral("<Font ss:FontName=\"宋体\" x:CharSet=\"134\" ss:Size=\"10\"/>");
const QString BoldFont10 = QStringLiteral(" <Font ss:FontName=\"宋体\" x:CharSet=\"134\" ss:Size=\"10\" ss:Bold=\"1\"/>");
const QString GreyInterior = QStringLiteral("   <Interior ss:Color=\"#F5F5F5\" ss:Pattern=\"Solid\"/>");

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

// The style, type and text of a body cell by the first rule its style bits meet.
struct TCellForm {
    const char* Style;
    const char* Type;
    QString Text;
};

TCellForm BodyForm(uint32_t style, const Variant& value) {
    auto escaped = [&value] { return EscapeXmlText(value.ToString()); };
    if (style & ecsText) {
        const char* id = (style & ecsAlignCenter) ? "s69" : (style & ecsAlignRight) ? "s70" : "s62";
        return {id, "String", escaped()};
    }
    if (style & ecsCurrency) {
        if (value.IsNumeric()) return {"s66", "Number", value.ToString()};
        return {"s62", "String", escaped()};
    }
    if (style & ecsNumber) {
        if (!value.IsNumeric()) return {"s62", "String", escaped()};
        return {(style & ecsPercent) ? "s67" : "s62", "Number", value.ToString()};
    }
    if (style & ecsDate) {
        if (value.VarType() != TVarType::Date) return {"s62", "String", escaped()};
        const double day = value.ToDouble();
        if (day == 0) return {"s68", "String", QString()};
        const bool hasTime = day != std::floor(day);
        return {hasTime ? "s65" : "s64", "DateTime",
                FormatDateTime(u"yyyy-mm-dd\"T\"hh:nn:ss.zzz", value.ToDateTime())};
    }
    if (style & ecsMasked) return {"s62", "String", value.ToString().isEmpty() ? QStringLiteral("***") : QString()};
    return {"s62", "String", escaped()};
}

// A column's running sum and the style it takes in the footer.
struct TFootSum {
    Currency Money;
    double Float = 0;
    bool IsFloat = false;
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

// Writes the workbook around the sheets the body writes, through a buffer of whole rows.
class TWorkbookFile {
public:
    TWorkbookFile(const QString& fileName, IProgressTaskCallback* progress) : FFile(fileName), FTask(progress, QStringLiteral("保存")) {
        if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Exception(QStringLiteral("不能创建文件 %1: %2").arg(fileName, FFile.errorString()));
        Write(TExcelXML::WorkBookStart() + CRLF + TExcelXML::Styles());
    }
    // Text gathers in pieces of some 64K characters, each turned into UTF-8 at once.
    void Write(const QString& text) {
        FPending += text;
        if (FPending.size() >= 1 << 16) Flush();
    }
    TExcelXML::TSink Sink() {
        return [this](const QString& text) { Write(text); };
    }
    void Close() {
        Write(TExcelXML::WorkBookEnd());
        Flush();
        FFile.close();
        if (FFile.error() != QFileDevice::NoError)
            throw Exception(QStringLiteral("不能写入文件 %1: %2").arg(FFile.fileName(), FFile.errorString()));
    }

private:
    void Flush() {
        const QByteArray bytes = FPending.toUtf8();
        FPending.resize(0); // keeps its capacity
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
    const HRESULT result = TExcelXML::ColRowValue(sheetName, cells, false, progress, range, file.Sink());
    file.Write(QStringLiteral("</Table>") + CRLF + QStringLiteral(" </Worksheet>") + CRLF);
    return result;
}

} // namespace

QString EscapeXmlText(const QString& Text) {
    const auto special = [](QChar c) { return c == u'"' || c == u'&' || c == u'\'' || c == u'<' || c == u'>'; };
    if (std::none_of(Text.begin(), Text.end(), special)) return Text; // the common case: shared, not copied
    QString result;
    result.reserve(Text.size());
    for (QChar c : Text) {
        switch (c.unicode()) {
        case '"': result += QStringLiteral("&quot;"); break;
        case '&': result += QStringLiteral("&amp;"); break;
        case '\'': result += QStringLiteral("&apos;"); break;
        case '<': result += QStringLiteral("&lt;"); break;
        case '>': result += QStringLiteral("&gt;"); break;
        default: result += c;
        }
    }
    return result;
}

QString TExcelXML::WorkBookStart() {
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
    const QString footCurrency = StyleHead("s72") + u' ' + Borders() + CRLF +
                                 QStringLiteral("     <NumberFormat ss:Format=\"Currency\"/>") + CRLF + BoldFont10 + CRLF +
                                 GreyInterior + CRLF + QStringLiteral("   </Style>");
    const QString bold = StyleHead("s81") + u' ' + CRLF + BoldFont10 + CRLF + QStringLiteral("   </Style>");
    const QString title = StyleHead("s80") + QStringLiteral("   <Alignment ss:Horizontal=\"Center\" ss:Vertical=\"Center\"/>") +
                          CRLF + u' ' + CRLF +
                          QStringLiteral(" <Font ss:FontName=\"宋体\" x:CharSet=\"134\" ss:Size=\"16\" ss:Bold=\"1\"/>") +
                          CRLF + QStringLiteral("   </Style>");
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
    if (MergeAcross <= 0) return CellXML(EscapeXmlText(Text), style, "String");
    return QStringLiteral("<Cell ss:MergeAcross=\"%1\" ss:StyleID=\"%2\"><Data ss:Type=\"String\">%3</Data></Cell>")
        .arg(QString::number(MergeAcross), QLatin1String(style), EscapeXmlText(Text));
}

QString TExcelXML::FormatTableTitleXML(const Variant& Value) {
    return CellXML(EscapeXmlText(Value.ToString()), "s63", "String");
}

QString TExcelXML::FormatECSCELLXML(uint32_t Style, const Variant& Value) {
    const TCellForm form = BodyForm(Style, Value);
    return CellXML(form.Text, form.Style, form.Type);
}

QString TExcelXML::FormatECSCELLXML(uint32_t Style, const Variant& Value, const QString& Comment) {
    const TCellForm form = BodyForm(Style, Value);
    return QStringLiteral("<Cell ss:StyleID=\"%1\"><Data ss:Type=\"%2\">%3</Data><Comment><ss:Data xmlns=\"%4\">"
                          "<Font html:Size=\"9\">%5</Font></ss:Data></Comment></Cell>")
        .arg(QLatin1String(form.Style), QLatin1String(form.Type), form.Text, HtmlNS, EscapeXmlText(Comment));
}

QString TExcelXML::FormatTableFootXML(uint32_t Style, const Variant& Value) {
    const TCellForm form = BodyForm(Style, Value);
    const bool money = (Style & ecsCurrency) && !(Style & ecsText) && Value.IsNumeric();
    return CellXML(form.Text, money ? "s72" : "s71", form.Type);
}

HRESULT TExcelXML::ColRowValue(const QString& SheetName, ICellSet* Cells, bool WithFoot,
                               IProgressTaskCallback* Progress, const TExcelRowRange& Range, const TSink& Sink) {
    Q_ASSERT(Cells);
    const QList<int> exported = ExportedColumns(Cells);
    const Ref<IColumnsAble> columnModel = Cells->GetColumnsAble();
    const int columns = int(exported.size());
    const int rowCount = Cells->Get_Elements() ? Cells->Get_Elements()->Count() : 0;
    const int last = std::min(rowCount - 1, Range.Last);
    TTaskScope task(Progress, Format(u"%s(%d-%d)", {SheetName, Range.First + 1, Range.Last + 1}));

    QString row = QStringLiteral("<Row>");
    for (int c = 0; c < columns; ++c) row += FormatTableTitleXML(Variant(columnModel->Get_VisibleCaption(exported[c])));
    Sink(row + QStringLiteral("</Row>"));
    std::vector<TFootSum> sums(size_t(std::max(columns, 0)));

    const int total = std::max(last - Range.First + 1, 0);
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = -1;
    HRESULT result = S_OK;
    for (int r = Range.First; r <= last; ++r) {
        row.resize(0); // keeps its capacity from row to row
        row += CRLF;
        row += QLatin1String("<Row>");
        for (int c = 0; c < columns; ++c) {
            Variant value;
            uint32_t style = ecsText;
            try {
                value = Cells->CellSet_Get_CellValue(exported[c], r);
                style = Cells->Cellset_Get_CellStyle(exported[c], r);
            } catch (const Exception& e) {
                value = Variant(e.Message());
                style = ecsText;
            }
            if ((style & ecsSum) && value.IsNumeric()) {
                sums[size_t(c)].Add(value);
                sums[size_t(c)].Style = style;
            }
            QString comment;
            if (style & ecsComment) comment = Cells->Cellset_Get_RichValue(exported[c], r, ecsComment).ToString();
            if (comment.isEmpty()) {
                const TCellForm form = BodyForm(style, value);
                AppendCellXML(row, form.Text, form.Style, form.Type);
            } else {
                row += FormatECSCELLXML(style, value, comment);
            }
        }
        row += QLatin1String("</Row>");
        Sink(row);
        if (!Progress) continue;
        const int done = r - Range.First + 1;
        if (clock.elapsed() != lastTick) {
            lastTick = clock.elapsed();
            Progress->ShowPosition(Format(u"%s %d/%d", {QStringLiteral("计算"), done, total}), uint32_t(lastTick),
                                   int(int64_t(done) * 100 / std::max(total, 1)));
        }
        if (Progress->QueryStoped()) {
            const int percent = int(std::floor(double(r + 1) / std::max(rowCount, 1) * 100));
            Sink(CRLF + FmtXMLOnRow(FormatECSCELLXML(ecsText, Variant(Format(u"中断读取,%d%%的数据", {percent})))));
            result = S_FALSE;
            break;
        }
    }
    if (WithFoot) {
        row = QStringLiteral("<Row>"); // joins the last body row directly
        for (int c = 0; c < columns; ++c) {
            if (c == 0)
                row += CellXML(EscapeXmlText(Format(u"计%d项", {rowCount})), "s71", "String");
            else if (sums[size_t(c)].Style & ecsSum)
                row += FormatTableFootXML(sums[size_t(c)].Style, sums[size_t(c)].Value());
            else
                row += CellXML(QString(), "s71", "String");
        }
        Sink(row + QStringLiteral("</Row>"));
    }
    return result;
}

QString TExcelXML::ColRowValue(const QString& SheetName, ICellSet* Cells, bool WithFoot,
                               IProgressTaskCallback* Progress, const TExcelRowRange& Range) {
    QString text;
    ColRowValue(SheetName, Cells, WithFoot, Progress, Range, [&text](const QString& piece) { text += piece; });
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
    for (int k = 1; result == S_OK && (k == 1 || (k - 1) * int64_t(MaxRowsPerSheet) < rowCount); ++k) {
        const int first = (k - 1) * MaxRowsPerSheet;
        result = WriteSheet(file, Format(u"Sheet%d", {k}), Cells, Progress,
                            {first, int(std::min<int64_t>(int64_t(first) + MaxRowsPerSheet - 1, INT32_MAX))});
    }
    file.Close();
    return result;
}

HRESULT TExcelXML::SaveAsExcelXMLFile(const QString& FileName, ICellSet* Cells, int FromNum, int ToNum,
                                      IProgressTaskCallback* Progress, int MaxRowsPerSheet) {
    Q_ASSERT(Cells && MaxRowsPerSheet > 0);
    TWorkbookFile file(FileName, Progress);
    HRESULT result = S_OK;
    const int64_t count = int64_t(ToNum) - FromNum + 1;
    for (int k = 1; result == S_OK && (k - 1) * int64_t(MaxRowsPerSheet) < count; ++k) {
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
    file.Write(SheetsText + CRLF);
    file.Close();
    return S_OK;
}

QString TExcelXML::Get_DefaultFilePath() {
    QString path;
    if (IProgram* program = GetProgram()) {
        TRegistry registry;
        if (registry.OpenKey(program->Get_RegPath() + QStringLiteral("\\Export"), false))
            path = registry.ReadString(QStringLiteral("FilePath")).value_or(QString());
    }
    // An empty value would leave the file to the working folder, a folder since removed would
    // be refused: the documents folder (or the home) instead.
    if (path.isEmpty() || !QFileInfo(path).isDir()) path = GetDocumentsPath();
    if (!path.endsWith(u'/')) path += u'/';
    return path;
}

} // namespace kv
