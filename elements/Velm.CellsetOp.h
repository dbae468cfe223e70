// Operations every cellset shares: the comparison of cell values on which every row sort
// rests (natural text order), the column sum and the in-place row quicksort with progress
// and stop, and TCellsetOP, which answers ICellsetFunc for a list through the list's own
// ICellSet. Nothing here keeps rows or values: a changed row list is seen at the next call;
// only the list's paper and print options live in its TCellsetOP.
#pragma once

#include "core/uUIdef.h"
#include "elements/Velm.Cellset.def.h"

#include <functional>

namespace kv {

// Results of the comparisons: 0 equal, 1 less, 2 greater, 3 not comparable.
// Natural order: runs of digits compare by value however long they are, other runs without
// regard to case; a run of digits comes before or after another run by that run alone. It is
// a strict weak order of all texts.
int NaturalCompareText(const QString& A, const QString& B);
// Two texts by natural order; other values by value, else by their texts in natural order.
int CompareCellVariants(const Variant& A, const Variant& B);
// Two texts that both read as numbers compare as numbers (texts of digits alone exactly);
// otherwise CompareCellVariants. Numbers with a sign, point or exponent compare by value but
// other texts holding them by their runs, so the order of texts, numbers and money stays a
// strict weak order where such texts do not meet other texts.
int CompareCellValues(const Variant& A, const Variant& B);

// Reads a cell by column and row position.
using TCellReader = std::function<Variant(int Column, int Row)>;

// -1, 0 or 1 by the columns in order; cells that cannot be ordered count RowA as smaller
// when its text is empty. No columns: all rows are equal.
int CompareRows(const TCellReader& Cells, int RowA, int RowB, const QList<int>& Columns);

// Hands the cell of each row From..To (From <= To) of one column to Take, in row order, as the
// list's CellValue reads it (an empty cell for a row the list does not have), until Take
// answers false.
using TCellVisit = std::function<bool(int Row, const Variant& Cell)>;
using TCellRangeRead = std::function<void(int From, int To, const TCellVisit& Take)>;

// The cells of one row, for reading several of its columns with one lookup of the row: the
// value and the style of the reader's Index-th column, as the list's CellValue and CellStyle
// read them (either may raise as they do). Valid only while the reader hands it on.
class TRowCells {
public:
    virtual ~TRowCells() = default;
    virtual Variant Value(int Index) = 0;
    virtual uint32_t Style(int Index) = 0;
};
// Hands each row From..To (From <= To) to Take, in row order, until Take answers false.
using TRowCellsVisit = std::function<bool(int Row, TRowCells& Cells)>;
using TRowCellsRead = std::function<void(int From, int To, const TRowCellsVisit& Take)>;
// A reader of the given columns whose cells are read one at a time, by column and row.
TRowCellsRead CellByCellRows(TCellReader Value, std::function<uint32_t(int Column, int Row)> Style,
                             QList<int> Columns);

// The row quicksort: the rows take their new order in the list itself (also the partial
// order of a stopped or failed sort), not stable, the pivot the value of the middle row. Each
// cell of a sort column is read once, before the scans (none for an empty list, one row or no
// columns). Scans never leave L..R, so a comparison that is no strict order still ends inside
// the list. Every IntervalMs while the cells are read and the rows scanned (the clock is looked
// at every 256th row or comparison), the callback shows RunningText and is asked to stop; a stop
// ends the whole sort with 1, and a stop while the cells are read leaves the list as it was.
struct TRowQuickSort {
    TCellReader Cells;
    IInterfaceList* Rows = nullptr;
    QList<int> Columns;
    bool Descending = false;
    IProgressTaskCallback* Callback = nullptr;
    QString RunningText;
    uint32_t IntervalMs = 10;
    // A reader of a sort column's cells a run of rows at a time, used in place of Cells when set.
    std::function<TCellRangeRead(int Column)> ColumnCells = nullptr;

    // 0 done, 1 stopped. An empty list reads nothing.
    HRESULT Run();
};

// The column sum over rows 0..RowCount-1 of the numeric cells, as AddCellValue adds them;
// texts count nothing. Sum starts as the integer 0 and, when stopped or raised, covers the
// rows read so far. The rows are read in the blocks of the progress worker's ForBlocks: all
// in one without a callback; with one, the stop is asked after every block, a block of one
// row while rows are slow and of up to ForBlocks' MaxBlock rows while they are quick.
struct TColumnSum {
    std::function<Variant(int Row)> Cell;
    int RowCount = 0;
    IProgressTaskCallback* Callback = nullptr;
    QString TaskName;
    QString RunningText;
    // A reader of the same cells a run of rows at a time, used in place of Cell when set.
    TCellRangeRead ReadCells = nullptr;

    // 0 done, 1 stopped.
    HRESULT Run(Variant& Sum);
};

// The filter of a cellset, supplied by the filter language at start-up: the rows of Cells
// that match, as a new collection over the column model, under a progress task of that name.
// Empty: Execute answers E_NOTIMPL.
using TCellsetFilterExecutor = std::function<HRESULT(IInterface* Controller, ICellSet* Cells, IColumnsAble* Columns,
                                                     const TCellsetFilterData& Filter, const QString& TaskName,
                                                     IProgressTaskCallback* Callback, Ref<IInterface>& Result)>;
TCellsetFilterExecutor& CellsetFilterSlot();

// A print page asks for a list's menu with this GUID; the menu then offers "显示列".
inline constexpr TGUID PaperViewUIGUID = TGUID::FromLiteral("{690CC9C8-8FC3-4DB7-AD5F-FD59E7F079A6}");

// The spreadsheet outputs of a list, supplied by the spreadsheet units at start-up: the
// hand-over to a spreadsheet program and the SpreadsheetML file. The list's menu leaves out
// what is not supplied.
struct TCellsetExcelSlots {
    std::function<void(IInterface* Controller)> ByExcel;
    std::function<void(IInterface* Controller)> SaveAsExcelXMLFmt;
};
TCellsetExcelSlots& CellsetExcelSlots();
// A list of more rows is saved as a SpreadsheetML file rather than handed over.
inline constexpr int MaxByExcelRows = 10000;

class TCellsetOP;

// The paper and print options of a printed list, each made on its first use: the paper of
// InitDefaultPaper, every option on with layout 2 and the compact footer off.
struct TListPrintSetup {
    TPrintPaperInfo& Paper();
    TPrintLayer::Cellset& Layer();

private:
    TPrintPaperInfo FPaper;
    bool FPaperReady = false;
    TPrintLayer::Cellset FLayer;
    bool FLayerReady = false;
};

// A paper of the defaults (portrait A4, 15 mm margins) with the user's stored default paper
// over it, where the program reads one: the paper of every printable list and page.
void InitDefaultPaper(TPrintPaperInfo& Paper);

// The printed pages of a list, supplied by the page drawer at start-up: the pages of the list
// on its paper with its print options, and the option page of those options. While empty,
// lists are not printable.
struct TCellsetPrintSlots {
    std::function<bool(TCellsetOP& Op, TWmfPages& Pages, IProgressTaskCallback* Callback)> ToWMF;
    std::function<Ref<ISynContext>(TCellsetOP& Op)> NewLayerContext;
};
TCellsetPrintSlots& CellsetPrintSlots();

// The visible columns an export of the list writes, in display order: every one but those
// whose cells only lead to other pages (a link that reads "库存分布..." carries no data). The
// first row decides; a list without rows exports every visible column. Sets up the column
// model first (IniTCellColumns).
QList<int> ExportedColumns(ICellSet* Cells);

// The text and CSV of a table: the exported columns' captions (ExportedColumns), then every
// row, lines ended by CR LF.
// Tabbed text separates cells by tabs and writes each value as its plain text; CSV separates
// them by commas and quotes a field holding a comma, a quote or a line break (a quote inside
// doubled), so that every reader splits the fields where the table does. A masked cell ("***"
// on screen) is written "***", never its value; a cell whose read raises shows the error's text.
enum class TCellsetTextForm { Tabbed, Csv };
QString CellsetText(ICellSet* Cells, TCellsetTextForm Form);

// The cellset functions and the outputs of a list, through the list's own ICellSet (visible
// positions). Sums and sorts that raise an Exception answer E_FAIL; the rows stay as far as
// they moved.
class TCellsetOP : public TContainedObject,
                   public virtual ICellsetFunc,
                   public virtual ITextAble,
                   public virtual ICSVAble,
                   public virtual IHtmlAble,
                   public virtual IExcelHtmlAble,
                   public virtual ICopyToClipboardAAble,
                   public virtual IContextMenuAble,
                   public virtual IPaperWMF2 {
public:
    using TContainedObject::TContainedObject;

    // For a print page the column menu under "显示列"; then "用 Microsoft Excel 分析(&E)" (a
    // SpreadsheetML file past MaxByExcelRows rows) and "保存为Excel Xml电子表格(&S)". 0.
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& Where) override;

    HRESULT TextValue(IProgressTaskCallback* Callback, QString& Text) override;
    HRESULT CSVValue(IProgressTaskCallback* Callback, QString& Text) override;
    HRESULT HtmlValue(IProgressTaskCallback* Callback, QString& Text) override;
    HRESULT ExcelHtmlValue(IProgressTaskCallback* Callback, QString& Text) override;
    HRESULT PrepairData(IProgressTaskCallback* Callback) override;
    // The list on the clipboard in every format (CellsetClipboardData); 0, or E_FAIL
    // without a cellset.
    HRESULT CopyToClipboard() override;

    HRESULT Evaluate(int Reserved, int Column, Variant& Sum, IProgressTaskCallback* Callback) override;
    HRESULT EvaluateSortColumn(int Reserved, IProgressTaskCallback* Callback, Variant& Sum) override;
    HRESULT Sort(const QList<int>& Columns, bool Descending, IProgressTaskCallback* Callback) override;
    HRESULT SortBySortColumn(IProgressTaskCallback* Callback) override;
    HRESULT Execute(const TCellsetFilterData& Filter, IProgressTaskCallback* Callback,
                    Ref<IInterface>& Result) override;

    // Printing. The title is the list's caption; the page set-up runs the program's dialog
    // on the list's paper and, when confirmed, draws the open previews again.
    QString Get_PrintTitle() override;
    int PageSetup() override;
    bool ToWMF(TWmfPages& Pages, IProgressTaskCallback* Callback) override;
    // The option page, made on first request and kept.
    Ref<ISynContext> Get_LayerContext() override;
    // The paper: A4 with the stored default paper over it, read once.
    TPrintPaperInfo& PrintPagedetail();
    // The print options: every option on, layout 2, the compact footer off; made once.
    TPrintLayer::Cellset& PrintLayerdetail();
    // Every print preview that shows the list draws its pages again.
    void RenderInWMFView();
    Ref<ICellSet> Cells();

private:
    TListPrintSetup FSetup;
    Ref<ISynContext> FLayerContext;
};

} // namespace kv
