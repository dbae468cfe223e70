// The voucher pages, the card, the stored options and the export of a voucher's lines.
#include "vouchers/Vr.VoucherPrint.h"

#include "accountbook/Velm.AccountBook.def.h"
#include "basedata/B.Partner.def.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.Prog.h"
#include "core/uCommFunc.h"
#include "core/velm.HoldMenu.h"
#include "elements/Sql.DbAtomVrElement.h"
#include "elements/Velm.CellsetOp.h"
#include "elements/Velm.Element.def.h"
#include "views/Velm.ExcelXML.h"
#include "views/Velm.WmfDrawer.h"
#include "views/uFmExportToExcel.h"
#include "vouchers/Vr.StockVoucher.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QUrl>

namespace kv {

// ---- The paper and the stored options

TPrintPaperInfo& TVoucherPaper::PrintPagedetail() {
    // The flag, not the contents of FPaper, tells whether the defaults were read. Callers get a
    // reference to the kept paper, so what the page set-up changes there survives later calls.
    if (!FPaperReady) {
        FPaperReady = true;
        InitDefaultPaper(FPaper);
    }
    return FPaper;
}

// Without a book or an active user the name is empty, and both StoredLayerXml and StoreLayerXml
// take an empty name as having no place to keep options.
QString TVoucherPaper::Get_CurrUserPrintLayerFdName() {
    const Ref<ISqlAccountBookElement> book = PaperVoucher().Get_AccountBook();
    const Ref<IAccountElement> user = book ? book->Get_ActiveAccountElement() : Ref<IAccountElement>();
    if (!user) return {};
    return user->IID().ToString() + u'\\' + LayerFdSuffix();
}

QString TVoucherPaper::Get_PrintTitle() {
    return PaperVoucher().Caption();
}

// Without a program the set-up answers E_NOTIMPL. A result other than 0 goes back to the caller as
// it is, and the previews stay as they were.
int TVoucherPaper::PageSetup() {
    IProgram* program = GetProgram();
    if (!program) return E_NOTIMPL;
    const int result = program->PageSetupDialog(PrintPagedetail());
    if (result == 0) RenderVoucherPreviews(PaperVoucher());
    return result;
}

// NewLayerContext is virtual and supplied by the derived class, so the context is made on request
// and not in a constructor. An empty result is not remembered: the next call asks again.
Ref<ISynContext> TVoucherPaper::Get_LayerContext() {
    if (!FLayerContext) FLayerContext = NewLayerContext();
    return FLayerContext;
}

QString TVoucherPaper::StoredLayerXml() {
    const Ref<ISqlAccountBookElement> book = PaperVoucher().Get_AccountBook();
    const QString name = Get_CurrUserPrintLayerFdName();
    if (!book || name.isEmpty()) return {};
    // The false asks for an existing field only, so that merely reading the options never adds a
    // field to the book. StoreLayerXml passes true instead.
    const Ref<IVarField> field = book->GetVarFieldByName(name, false);
    return field ? field->Get_XmlValue() : QString();
}

int TVoucherPaper::StoreLayerXml(const QString& Xml) {
    const Ref<ISqlAccountBookElement> book = PaperVoucher().Get_AccountBook();
    const QString name = Get_CurrUserPrintLayerFdName();
    // A missing book, an empty name and a field that cannot be had all end in an empty reference,
    // so the single test below covers the three cases.
    const Ref<IVarField> field = book && !name.isEmpty() ? book->GetVarFieldByName(name, true) : Ref<IVarField>();
    if (!field) return 1;
    field->Set_XmlValue(Xml);
    return 0;
}

Ref<IInterface> TVoucherPaper::MyCompany() {
    const Ref<ISqlAccountBookElement> book = PaperVoucher().Get_AccountBook();
    return book ? Ref<IInterface>(book->Get_MyCompany()) : Ref<IInterface>();
}

// The name is that of the logged-in person, not of a printing device; the footer's address line
// receives it.
QString TVoucherPaper::PrinterName() {
    const Ref<ISqlAccountBookElement> book = PaperVoucher().Get_AccountBook();
    const Ref<IAccountElement> user = book ? book->Get_ActiveAccountElement() : Ref<IAccountElement>();
    return user ? user->Get_NikeName() : QString();
}

QString TVoucherPaper::LayerTitle(const TPrintLayerCardVoucher& Layer) {
    TDbAtomVrElement& voucher = PaperVoucher();
    return Layer.TitleText(voucher.TypeName(), voucher.GetVrStatus(), CaptionOf(MyCompany().get()));
}

QString PhoneOf(IInterface* Partner) {
    const Ref<IOrganElement2> organ = Supports<IOrganElement2>(Partner);
    return organ ? organ->Get_Phone() : QString();
}

// The header only forward-declares TDbAtomVrElement, so its templates cannot call the member
// themselves and redraw through this function.
void RenderVoucherPreviews(TDbAtomVrElement& Voucher) {
    Voucher.RenderInWMFView();
}

// ---- Pages

QString PageTotalsText(float Ratio, const QString& DisCountText, Currency Amount) {
    // The comparison is exact: a ratio of 0.95 returns the discount text unchanged and Amount is
    // not looked at, while 1 builds the line from Amount alone.
    if (Ratio != 1.0f) return DisCountText;
    return Format(u"合计(金额大写):%s 合计(金额小写):%s元", {CurrToChineseCapital(Amount), FormatCurr(u",0.00", Amount)});
}

namespace {

// The page's width and height in millimetres: landscape paper turns the portrait sizes.
void BeginPaper(TWmfDrawer& Drawer, const TPrintPaperInfo& Paper) {
    // With WidthMM 210 and HeightMM 297, landscape begins a page 297 wide and 210 high. The paper
    // itself keeps its portrait sizes, so the swap must happen here and nowhere else on the way.
    const bool landscape = Paper.Orientation == poLandscape;
    Drawer.BeginPage(landscape ? Paper.HeightMM : Paper.WidthMM, landscape ? Paper.WidthMM : Paper.HeightMM);
}

// The two option sets differ in the bit 0x10 alone, which is the one for the footer sums.
constexpr int PageTableOptions = 0x3111;        // sequence column, footer sums, grid lines
constexpr int PageTableOptionsNoSums = 0x3101;  // a layout outside 0..4

// The footer in R: a line along its top, the address line and the advertisement line.
void DrawPageFoot(TWmfDrawer& Drawer, const QRect& R, const TPrintLayerPageVoucher& Layer,
                  IMyCompanyElement* Company, const QString& PrinterName) {
    // The Add helpers move y, and each line is drawn at the place y has reached. The advertisement
    // steps down one line whether or not the address was printed, so it keeps its place when the
    // address is switched off.
    Drawer.LineUnder(R);
    int y = R.top();
    Drawer.AddTextHeight(y, 0.25);
    Drawer.FontNormal();
    if (Layer.bPrintAddress) Drawer.DrawAddressLine(QRect(R.left(), y, R.width(), Drawer.TextHeight()), Company, PrinterName);
    if (Layer.bPrintAD) {
        Drawer.AddLines(y, 1);
        Drawer.DrawCompanyAD(QRect(R.left(), y, R.width(), Drawer.TextHeight()), Company);
    }
}

} // namespace

// Each pass of the loop draws one complete page with its own drawer, and row carries the first
// line not yet printed from page to page. Title and header lines are repeated on every page; the
// closing line and the comments come only on the page that takes the last line.
bool PageVoucherToWMF(const TPrintLayerPageVoucher& Layer, const TPrintPaperInfo& Paper, const TPageVoucherText& Text,
                      IInterface* Lines, IInterface* CompanyElement, const QString& PrinterName, TWmfPages& Pages) {
    Pages.clear();
    const Ref<ICellSet> cells = Supports<ICellSet>(Lines);
    // Lines that are no cell set, or that have no element list, count as 0 rows. The loop is then
    // skipped and Pages stays empty, which still returns true.
    const Ref<IInterfaceList> rows = cells ? cells->Get_Elements() : Ref<IInterfaceList>();
    const int rowCount = rows ? rows->Count() : 0;
    if (const Ref<IColumnsAble> columns = cells ? cells->GetColumnsAble() : Ref<IColumnsAble>()) columns->IniTCellColumns();
    const Ref<IMyCompanyElement> company = Supports<IMyCompanyElement>(CompanyElement);
    const int tableOptions = Layer.IsLayerIndexValid() ? PageTableOptions : PageTableOptionsNoSums;
    TWmfTitleLayout layout;
    int row = 0, page = 0;
    while (row < rowCount) {
        ++page;
        TWmfDrawer drawer;
        BeginPaper(drawer, Paper);
        // A new drawer knows nothing of the page before, so font base and layout are set again for
        // each page. The layout is told the number of footer lines before the body rectangle is
        // asked for.
        drawer.SetFontBase(Layer.FontSize(), Layer.RowHeightFactor());
        layout.Init(drawer, Paper.MarginMM, Layer.FootLineCount());
        if (Layer.bPrintLogo && company) drawer.DrawCompanyLogo(layout.RightBoxRect(), company.get());
        const QRect body = layout.BodyRect();
        // From here y is the top of the free space; each block draws at y and then moves it down.
        int y = body.top();
        drawer.AddMMY(y, 5);
        drawer.TitleText(QRect(body.left(), y, body.width(), drawer.TextHeight()), Text.Title);
        drawer.AddLines(y, 1);
        for (const TPageHeadLine& line : Text.Head) {
            drawer.DrawColumns(QRect(body.left(), y, body.width(), drawer.TextHeight()), line.Texts, line.Flags);
            drawer.FontBold();
            drawer.AddLines(y, 1);
        }
        drawer.FontNormal();

        // A last page whose table leaves no room for the closing lines takes the smaller font.
        QRect table(QPoint(body.left(), y), body.bottomRight());
        // Measuring changes the rectangle it is given, so it works on a copy and the real table
        // still starts from the full space. For example, with 30 lines and row at 20, a measured
        // end of 30 makes this the last page; if fewer than two text lines then fit below the
        // table, it is squeezed. A measured end of 28 leaves the font alone.
        QRect measured = table;
        const int measuredEnd = drawer.MeasureTable(measured, cells.get(), tableOptions, row);
        const bool squeezed =
            measuredEnd >= rowCount && !drawer.LinesFit(QRect(QPoint(body.left(), measured.bottom()), body.bottomRight()), 2);
        if (squeezed) drawer.FontSmall();
        // The table places at least one line on a page, so the loop always moves on.
        row = std::max(drawer.DrawTable(table, cells.get(), tableOptions, row), row + 1);
        // DrawTable leaves the table's real end in the rectangle. QRect::bottom() is the last row
        // inside it, so the first free row is one further down.
        y = table.bottom() + 1;
        drawer.AddTextHeight(y, 0.2);

        // On a page with lines still to come the footer stands at its fixed place; moving it up is
        // considered for the last page only.
        if (row < rowCount) {
            if (Layer.HasFoot()) DrawPageFoot(drawer, layout.FooterRect(), Layer, company.get(), PrinterName);
        } else {
            // The font is chosen before the rectangle is built, because TextHeight follows the
            // current font. A squeezed page uses the normal font instead of the big one to save
            // height.
            if (Text.Closing) {
                if (squeezed)
                    drawer.FontNormal();
                else
                    drawer.FontBig();
                drawer.DrawCenterText(QRect(body.left(), y, body.width(), drawer.TextHeight()), *Text.Closing);
                drawer.AddLines(y, 1);
            }
            if (Layer.bPrintComments && !Text.Comments.isEmpty()) {
                drawer.FontNormal();
                const QRect rest(QPoint(body.left(), y), body.bottomRight());
                // The comments get whatever space is left, so the font shrinks to it first. The y
                // returned by DrawWrapText is then the end of the text, which the compact footer
                // below relies on.
                drawer.ShrinkFontToFit(rest, 1);
                y = drawer.DrawWrapText(rest, Text.Comments);
                drawer.AddTextHeight(y, 0.2);
            }
            if (Layer.HasFoot()) {
                QRect footer = layout.FooterRect();
                // Page 1 in this branch means the whole voucher fits on one page. If two more
                // lines fit, the footer's top moves up to one line below the content; setTop
                // leaves its bottom edge where it was.
                if (Layer.bCompactPageFoot && page == 1 &&
                    drawer.LinesFit(QRect(QPoint(body.left(), y), body.bottomRight()), 2)) {
                    drawer.AddLines(y, 1);
                    footer.setTop(y);
                }
                DrawPageFoot(drawer, footer, Layer, company.get(), PrinterName);
            }
        }
        Pages << drawer.EndPage();
    }
    // The marks are drawn after the loop because only then is the number of pages known; a single
    // page gets none. The layout is declared outside the loop so that its page number rectangle is
    // still at hand here.
    if (Layer.bPrintPageNum && Pages.size() > 1) DrawPageNumberMarks(layout.PageNoRect(), Pages);
    return true;
}

// ---- The card

bool CardVoucherToWMF(const TPrintLayerCardVoucher& Layer, const TPrintPaperInfo& Paper, const TCardVoucherText& Text,
                      IInterface* CompanyElement, TWmfPages& Pages) {
    Pages.clear();
    const Ref<IMyCompanyElement> company = Supports<IMyCompanyElement>(CompanyElement);
    // Column flags are joined with a bitwise or: Bold | Half is 0x100004, used for the date label.
    constexpr uint32_t Bold = 0x4, Regular = 0x2, Half = 0x100000, ThreeQuarters = 0x200000;
    TWmfDrawer drawer;
    BeginPaper(drawer, Paper);
    drawer.SetFontBase(Layer.FontSize(), Layer.RowHeightFactor());
    TWmfCardLayout card;
    card.Init(drawer, Paper.MarginMM);
    if (Layer.bPrintLogo && company) drawer.DrawCompanyLogo(card.RightBoxRect(), company.get());
    drawer.DrawFrame(card.CardRect(), 1);

    QRect title = card.TitleRect();
    drawer.FontTitle();
    // Only the top edge moves, by one line gap, so the title gets a lower and shorter rectangle
    // with the same bottom.
    int top = title.top();
    drawer.AddLineGap(top);
    title.setTop(top);
    drawer.TitleText(title, Text.Title);

    drawer.FontBold();
    const QRect info = card.InfoRowRect();
    // The text is placed from the bottom up: one past the last row, then one line back. With a
    // bottom of 99 and a line step of 12 it starts at 88. The bold font must be set before, since
    // the step depends on it.
    int infoTop = info.bottom() + 1;
    drawer.AddLines(infoTop, -1);
    // Texts and flags are matched by position, five of each; the empty first text holds the place
    // of the first column.
    drawer.DrawColumns(QRect(info.left(), infoTop, info.width(), drawer.TextHeight()),
                       {QString(), u"日期:"_qs, FormatDateTime(u"dddddd", Text.Date), u"单号:"_qs, Text.SN},
                       {Regular, Bold | Half, Regular, Bold | ThreeQuarters, Regular});

    drawer.DrawFrame(card.BodyRect(), 2);
    drawer.LineRight(card.MainBodyRect());
    drawer.FontNormal();
    // A label and its value on a row's text line, then a line under them.
    auto pair = [&drawer](const QRect& Row, const QString& Label, const QString& Value) {
        const QRect cell = drawer.CellTextRect(Row);
        int y = cell.top();
        drawer.DrawColumns(QRect(cell.left(), y, cell.width(), drawer.TextHeight()), {Label, Value}, {Bold, Regular});
        drawer.AddLines(y, 1);
        drawer.LineUnder(QRect(cell.left(), y, cell.width(), 1));
    };
    // The body is divided into seven rows, of which 0 to 2 are filled across and 4 and 5 in
    // halves. Rows 3 and 6 stay blank.
    constexpr int Rows = 7;
    pair(card.RowRect(0, Rows), Text.PartyLabel, Text.PartyName);
    pair(card.RowRect(1, Rows), u"资金账户:"_qs, Text.AccountName);
    {
        // The figures two points larger, each part after the one before.
        const QRect cell = drawer.CellTextRect(card.RowRect(2, Rows));
        int y = cell.top(), x = cell.left();
        const std::pair<void (TWmfDrawer::*)(), QString> parts[] = {
            {&TWmfDrawer::FontBold, u"金额:"_qs},
            {&TWmfDrawer::FontBig, FormatCurr(u",0.00", Text.Amount) + u"元"_qs},
            {&TWmfDrawer::FontNormal, u"("_qs + CurrToChineseCapital(Text.Amount) + u")"_qs}};
        for (const auto& [font, part] : parts) {
            (drawer.*font)();
            // Height and width are measured in the current font, so each part sets its font before
            // it is drawn and before x moves on. The width is kept at 1 or more in case earlier
            // parts have used up the row.
            drawer.DrawWrapText(QRect(x, y, std::max(1, cell.right() - x), drawer.TextHeight()), part);
            x += drawer.TextWidth(part);
        }
        // Back to the normal font before the step down, so that the line under the amount lies as
        // far below its text's top as in the other rows.
        drawer.FontNormal();
        drawer.AddLines(y, 1);
        drawer.LineUnder(QRect(cell.left(), y, cell.width(), 1));
    }
    pair(card.RowLeftHalfRect(4, Rows), Text.SourceLabel, Text.SourceSN);
    pair(card.RowRightHalfRect(4, Rows), u"付款方式:"_qs, Text.PayStyle);
    pair(card.RowLeftHalfRect(5, Rows), u"经办人:"_qs, Text.EmployeeName);
    pair(card.RowRightHalfRect(5, Rows), u"银行票号:"_qs, Text.BankdraftSN);

    drawer.FontNormal();
    if (!Text.Comments.isEmpty()) drawer.DrawWrapText(drawer.CellTextRect(card.SideColumnRect()), Text.Comments);

    drawer.FontBold();
    const QRect footer = card.FooterRect();
    int fy = footer.top();
    // Only the part of the line factor above 1 is added: a factor of 1.5 lowers the text by half a
    // text height.
    drawer.AddTextHeight(fy, drawer.LineFactor - 1);
    QStringList texts{QString()};
    QList<uint32_t> flags{Regular};
    // Without a recheck the row has three columns, with one it has five. Texts and flags must grow
    // together, or later flags would fall on the wrong text.
    if (!Text.RecheckerName.isEmpty()) {
        texts << u"复核人:"_qs << Text.RecheckerName;
        flags << (Bold | Half) << Regular;
    }
    texts << u"制单人:"_qs << Text.InputerName;
    flags << (Bold | ThreeQuarters) << Regular;
    drawer.DrawColumns(QRect(footer.left(), fy, footer.width(), drawer.TextHeight()), texts, flags);
    Pages << drawer.EndPage();
    return true;
}

bool TCardVoucherPaper::ToWMF(TWmfPages& Pages, IProgressTaskCallback* /*Callback*/) {
    const TPrintPaperInfo& paper = PrintPagedetail();
    const TPrintLayerCardVoucher& layer = PrintLayerdetail();
    // The reference returned by MyCompany lives until the end of this call, so the bare pointer
    // stays valid while the card is drawn.
    return CardVoucherToWMF(layer, paper, CardText(), MyCompany().get(), Pages);
}

// ---- The export

HRESULT ExportVoucherLines(TDbAtomVrElement& Voucher, const TPageVoucherExport& Text, IInterface* Lines) {
    const Ref<ICellSet> cells = Supports<ICellSet>(Lines);
    const Ref<IInterfaceList> rows = cells ? cells->Get_Elements() : Ref<IInterfaceList>();
    const int rowCount = rows ? rows->Count() : 0;
    TFmExportToExcel form(QApplication::activeWindow());
    // The range choice is hidden because the export takes all lines, from 0 to rowCount - 1.
    form.HideRangeChoice();
    form.EFileName->setText(Format(u"导出%s-%s.XML", {Voucher.TypeName(), Voucher.Caption()}));
    form.EFilePath->setText(TExcelXML::Get_DefaultFilePath());
    form.Set_CellElementCnt(rowCount);
    if (UIService().ExecDialog(form) != QDialog::Accepted) return 1;
    IProgram* program = GetProgram();
    const Ref<IProgressTaskCallback> callback =
        program ? program->NewWindowProgressCallback() : Ref<IProgressTaskCallback>();
    const Ref<IColumnsAble> columns = cells ? cells->GetColumnsAble() : Ref<IColumnsAble>();
    if (columns) columns->IniTCellColumns();
    // The columns are counted after they have been set up. The fallback of 6 equals the number of
    // texts in a head row.
    const int c = columns ? columns->Get_VisibleCount() : 6;

    // With eight visible columns the title cell gets 7 as its last argument; the lower bound of 0
    // keeps it from going negative when no column is visible.
    QString table = TExcelXML::FmtXMLOnRow(TExcelXML::FormatTextCellXML(1, Text.Title, std::max(c - 1, 0)));
    for (const TExportHeadRow& head : Text.Head) {
        QString cellsText;
        // Positions 0 and 4 hold the labels and get style 4, the values get style 2.
        for (int i = 0; i < int(head.size()); ++i)
            cellsText += TExcelXML::FormatTextCellXML(i == 0 || i == 4 ? 4 : 2, head[i]);
        table += TExcelXML::FmtXMLOnRow(cellsText);
    }
    if (cells)
        table += TExcelXML::ColRowValue(u"Sheet1"_qs, cells.get(), Text.WithFoot, callback.get(),
                                        TExcelRowRange{0, rowCount - 1});
    table += TExcelXML::FmtXMLOnRow(TExcelXML::FormatTextCellXML(2, QString()));
    table += TExcelXML::FmtXMLOnRow(TExcelXML::FormatTextCellXML(2, QString(), std::max(c - 4, 0)) +
                                    TExcelXML::FormatTextCellXML(4, u"制单:"_qs) +
                                    TExcelXML::FormatTextCellXML(2, Voucher.Get_InputerName()));
    // Folder and name are read from the form after it was accepted, so what the user typed there
    // counts and not the proposals set above.
    const QString fileName = QDir(form.EFilePath->text()).filePath(form.EFileName->text());
    TExcelXML::SaveAsExcelXMLFile(fileName, TExcelXML::FmtXMLSheet(u"Sheet1"_qs, TExcelXML::FmtXMLTable(table)),
                                  callback.get());
    if (form.ESaveAndOpen->isChecked()) OpenURL(QUrl::fromLocalFile(fileName).toString());
    if (form.ELoc->isChecked()) OpenURL(QUrl::fromLocalFile(QFileInfo(fileName).absolutePath()).toString());
    return S_OK;
}

// ---- Menus

void AppendExportMenu(QList<QAction*>& Items, IInterface* Voucher) {
    const Ref<IExportToExcelXMLAble> able = Supports<IExportToExcelXMLAble>(Voucher);
    // A voucher that cannot export adds no entry. Otherwise the action captures the reference
    // itself, by copy, and does not depend on the caller's pointer.
    if (!able) return;
    Items << TMenuMaker{u"保存为Excel Xml电子表格(&S)"_qs, [able](QObject*) { able->ExportToExcelXML(); }}.Build();
}

void PaperViewMenu(QList<QAction*>& Items, IInterface* Voucher, const Ref<IInterface>& Lines) {
    // qDeleteAll destroys the actions but leaves their pointers in the list, so clear must follow
    // before anything is added. Callers must not hold on to actions from the old list.
    qDeleteAll(Items);
    Items.clear();
    Items << WareColumnsMenu(Lines);
    AppendExportMenu(Items, Voucher);
}

} // namespace kv
