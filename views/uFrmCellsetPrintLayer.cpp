// The list print options and the list's printed pages.
#include "views/uFrmCellsetPrintLayer.h"

#include "accountbook/Velm.AccountBook.def.h"
#include "core/Velm.Fonts.h"
#include "core/Velm.Prog.h"
#include "core/velm.MsgBox.h"
#include "core/velm.Progress.types.h"
#include "elements/Sql.DbListItemCollection.h"
#include "elements/Velm.CellsetOp.h"
#include "elements/Velm.Element.def.h"
#include "views/Velm.WmfDrawer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv {

namespace {

// Lets the user choose a list's print options and draws the list as pages. The context carries the
// options from the list to the option page and back, and then has the list's previews drawn again.
// CellsetToWMF gathers a job from the list and passes it to CellsetPagesToWMF, which fills page
// after page until the rows run out or the user stops. RegisterCellsetPrinting makes the drawing
// and the context reachable through the list print slots.
QLabel* Heading(const QString& Text, QWidget* Parent) {
    auto* label = new QLabel(Text, Parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

TFrmCellsetPrintLayer::TFrmCellsetPrintLayer(QWidget* Parent) : QWidget(Parent) {
    setObjectName(u"FrmCellsetPrintLayer"_qs);
    QFont font = ProgramFont(u"SimSun"_qs);
    font.setPixelSize(12);
    // Set before the first Heading call, because Heading copies the font its label takes over from
    // this widget and only adds bold.
    setFont(font);
    auto* layout = new QVBoxLayout(this);
    // Adds each box to the layout as it is made, so the order of the calls below is the order on
    // the page. Boxes start checked until ReadFrom loads a list's options.
    auto box = [this, layout](const char* Name, const QString& Caption) {
        auto* check = new QCheckBox(Caption, this);
        check->setObjectName(QString::fromLatin1(Name));
        check->setChecked(true);
        layout->addWidget(check);
        return check;
    };
    layout->addWidget(Heading(u"页头设置"_qs, this));
    Eblogo = box("Eblogo", u"打印公司图标LOGO"_qs);
    EbPrintPageNum = box("EbPrintPageNum", u"多页打印页码"_qs);
    layout->addWidget(Heading(u"页脚设置"_qs, this));
    EbPrintAddress = box("EbPrintAddress", u"地址、电话、打印人"_qs);
    EbPrintAD = box("EbPrintAD", u"公司宣传语"_qs);
    EbCompactPageFoot = box("EbCompactPageFoot", u"单页页脚紧跟正文"_qs);
    layout->addWidget(Heading(u"页尾设置"_qs, this));
    EPrintComents = box("EPrintComents", u"打印单据备注"_qs);
    layout->addWidget(Heading(u"排版布局"_qs, this));
    // The group ids 0 to 4 are the values of LayerIndex, so the order of the captions must match
    // the layouts' numbering. Id 2, 正常, is chosen at first.
    ELayerIndex = new QButtonGroup(this);
    const QString items[] = {u"最大字体"_qs, u"宽松"_qs, u"正常"_qs, u"紧凑"_qs, u"最大行数"_qs};
    for (int i = 0; i < 5; ++i) {
        auto* radio = new QRadioButton(items[i], this);
        ELayerIndex->addButton(radio, i);
        layout->addWidget(radio);
    }
    ELayerIndex->button(2)->setChecked(true);
    layout->addStretch(1);
}

void TFrmCellsetPrintLayer::ReadFrom(const TPrintLayer::Cellset& Layer) {
    Eblogo->setChecked(Layer.bPrintLogo);
    EPrintComents->setChecked(Layer.bPrintComments);
    EbPrintAddress->setChecked(Layer.bPrintAddress);
    EbPrintAD->setChecked(Layer.bPrintAD);
    EbCompactPageFoot->setChecked(Layer.bCompactPageFoot);
    EbPrintPageNum->setChecked(Layer.bPrintPageNum);
    // An index without a button, such as 7, gives null here and leaves the earlier choice
    // standing.
    if (QAbstractButton* item = ELayerIndex->button(Layer.LayerIndex)) item->setChecked(true);
}

void TFrmCellsetPrintLayer::WriteTo(TPrintLayer::Cellset& Layer) const {
    Layer.bPrintLogo = Eblogo->isChecked();
    Layer.bPrintComments = EPrintComents->isChecked();
    Layer.bPrintAddress = EbPrintAddress->isChecked();
    Layer.bPrintAD = EbPrintAD->isChecked();
    Layer.bCompactPageFoot = EbCompactPageFoot->isChecked();
    Layer.bPrintPageNum = EbPrintPageNum->isChecked();
    // checkedId is -1 when no button is checked; the stored layout is then kept.
    if (ELayerIndex->checkedId() >= 0) Layer.LayerIndex = ELayerIndex->checkedId();
}

// ---- The option context ----

TCellsetPrintOptionContext::~TCellsetPrintOptionContext() {
    // QPointer turns null when a parent has already deleted the frame, and deleting null does
    // nothing. A frame still attached leaves its parent as it is deleted, so it is not freed
    // twice.
    delete Frm.data();
}

// May be called repeatedly: a frame that exists is kept. One that went with its parent is replaced
// by a new frame, which shows the starting values until ReadFrom runs.
bool TCellsetPrintOptionContext::CreateUI() {
    if (!Frm) Frm = new TFrmCellsetPrintLayer;
    return true;
}

bool TCellsetPrintOptionContext::AttachUI(QWidget* Parent) {
    CreateUI();
    ShowOnlyChild(Parent, Frm);
    Frm->show();
    return true;
}

// Taking the frame out of its parent lets it outlive that parent and keep its entries for the next
// AttachUI. It is hidden first because a widget without a parent is a window of its own.
void TCellsetPrintOptionContext::DetachUI() {
    if (!Frm) return;
    Frm->hide();
    Frm->setParent(nullptr);
}

HRESULT TCellsetPrintOptionContext::ReadFrom() {
    CreateUI();
    Frm->ReadFrom(CellsetOpElement->PrintLayerdetail());
    return S_OK;
}

bool TCellsetPrintOptionContext::WriteTo(int Kind) {
    Q_UNUSED(Kind); // lists keep no default options
    // Without a frame there is nothing to take over: the options stay as they are and only the
    // previews are drawn again.
    if (Frm) Frm->WriteTo(CellsetOpElement->PrintLayerdetail());
    CellsetOpElement->RenderInWMFView();
    return false;
}

// ---- The pages ----

namespace {

constexpr int CellsetTableOptions = 0x3111; // sequence, footer sums, grid lines

struct TBookParts {
    Ref<IMyCompanyElement> Company;
    QString PrintText; // who prints
};

// Stops at whatever is not there and returns what it has so far. Without an open account book
// Company stays null, and the pages then get neither logo nor footer.
TBookParts BookParts() {
    TBookParts parts;
    IProgram* program = GetProgram();
    const Ref<IAccountBookWindow> window = program ? program->GetAccountBookWindow() : Ref<IAccountBookWindow>();
    const Ref<IVelmAccountBookElement> book =
        Supports<IVelmAccountBookElement>(window ? window->Get_ActiveAccountBookElement() : Ref<IInterface>());
    if (!book) return parts;
    parts.Company = Supports<IMyCompanyElement>(book->Get_MyCompany());
    if (const Ref<IAccountElement> account = book->Get_ActiveAccountElement()) parts.PrintText = account->Get_NikeName();
    return parts;
}

} // namespace

bool CellsetToWMF(TCellsetOP& Op, TWmfPages& Pages, IProgressTaskCallback* Callback) {
    const Ref<ICellSet> cells = Op.Cells();
    Pages.clear();
    if (!cells) return false;
    // The job holds references to the paper and the options, not copies, so it is built just for
    // this call and must not be kept beyond them.
    return CellsetPagesToWMF({cells, cells->Caption(), Op.PrintPagedetail(), Op.PrintLayerdetail(), Ref<IInterface>(Op.Controller())},
                             Pages, Callback);
}

// Draws one page per turn of the loop, starting at the first row not yet placed. False means there
// was no list; an empty list or a stopped run returns true with the pages finished so far,
// possibly none.
bool CellsetPagesToWMF(const TCellsetPrintJob& Job, TWmfPages& Pages, IProgressTaskCallback* Callback) {
    const Ref<ICellSet> cells = Job.Cells;
    Pages.clear();
    if (!cells) return false;
    const QString caption = Job.Title;
    if (const Ref<IColumnsAble> columns = cells->GetColumnsAble()) columns->IniTCellColumns();
    if (Callback) Callback->BeginTask(caption);
    // The destructor ends the progress task on every way out, exceptions included, to match the
    // BeginTask above.
    struct TEnd {
        IProgressTaskCallback* Callback;
        ~TEnd() {
            if (Callback) Callback->EndTask();
        }
    } end{Callback};
    const TPrintPaperInfo& paper = Job.Paper;
    const TPrintLayer::Cellset& layer = Job.Layer;
    const bool landscape = paper.Orientation == poLandscape;
    // Landscape swaps the sides: paper of 210 by 297 mm is drawn 297 wide and 210 high.
    const int widthMM = landscape ? paper.HeightMM : paper.WidthMM;
    const int heightMM = landscape ? paper.WidthMM : paper.HeightMM;
    const TBookParts book = BookParts();
    const int rows = cells->Get_Elements()->Count();
    QElapsedTimer clock;
    clock.start();
    // Declared outside the loop because the page marks need its PageNoRect after the last page.
    // Each page sets it up again with the same paper and margin.
    TWmfTitleLayout layout;
    int row = 0, pageNumber = 0;
    while (row < rows) {
        ++pageNumber;
        if (Callback) {
            // The percentage counts the rows placed before this page: at row 50 of 200 it is 25.
            // Inside the loop rows is above zero, so the division holds.
            Callback->ShowPosition(QStringLiteral("打印%1页").arg(pageNumber), uint32_t(clock.elapsed()),
                                   MulDiv(row, 100, rows));
            // The pages already drawn stay in Pages and still get their marks below.
            if (Callback->QueryStoped()) break;
        }
        TWmfDrawer drawer;
        drawer.BeginPage(widthMM, heightMM);
        drawer.SetFontBase(layer.FontSize(), layer.RowHeightFactor());
        layout.Init(drawer, paper.MarginMM, layer.FootLineCount());
        if (layer.bPrintLogo && book.Company) drawer.DrawCompanyLogo(layout.RightBoxRect(), book.Company.get());
        const QRect body = layout.BodyRect();
        // y runs down the page: title, filter texts and table each start where the part before
        // ended, so these steps depend on their order.
        int y = body.top();
        drawer.AddMMY(y, 5);
        drawer.FontTitle();
        drawer.TitleText(QRect(body.left(), y, body.width(), drawer.TextHeight()), caption);
        drawer.AddLines(y, 1);
        drawer.FontNormal();
        if (Supports<ICauseElement>(Job.Cause))
            y = drawer.DrawFilterCause(QRect(QPoint(body.left(), y), body.bottomRight()), Job.Cause.get());
        drawer.FontNormal();
        QRect table(QPoint(body.left(), y), body.bottomRight());
        // The table places at least one row on a page, so the loop always moves on.
        row = std::max(drawer.DrawTable(table, cells.get(), CellsetTableOptions, row), row + 1);
        // QRect's bottom is the last line inside the rectangle, so the next free one is one
        // further: top 100 with height 50 has bottom 149, and y becomes 150.
        y = table.bottom() + 1;
        drawer.AddTextHeight(y, 0.2);
        if (layer.HasFoot() && book.Company) {
            QRect footer = layout.FooterRect();
            // The footer moves up to the text only when the whole list fits on one page. Page 1 of
            // a longer list fails on row >= rows, its last page on the page number. Without room
            // for two lines the footer keeps its place at the foot of the page.
            if (row >= rows && layer.bCompactPageFoot && pageNumber == 1 &&
                drawer.LinesFit(QRect(QPoint(body.left(), y), body.bottomRight()), 2)) {
                drawer.AddLines(y, 1);
                footer.setTop(y);
            }
            drawer.LineUnder(footer);
            int fy = footer.top();
            drawer.AddTextHeight(fy, 0.25);
            drawer.FontNormal();
            const QRect line(footer.left(), fy, footer.width(), drawer.TextHeight());
            if (layer.bPrintAddress) drawer.DrawAddressLine(line, book.Company.get(), book.PrintText);
            if (layer.bPrintAD) {
                drawer.AddLines(fy, 1);
                drawer.DrawCompanyAD(QRect(footer.left(), fy, footer.width(), drawer.TextHeight()), book.Company.get());
            }
        }
        Pages << drawer.EndPage();
    }
    // Done after the loop because the number of pages is known only then. A single page gets no
    // mark.
    if (layer.bPrintPageNum && Pages.size() > 1) DrawPageNumberMarks(layout.PageNoRect(), Pages);
    return true;
}

void RegisterCellsetPrinting() {
    TCellsetPrintSlots& print = CellsetPrintSlots();
    print.ToWMF = CellsetToWMF;
    // The context keeps a plain pointer to Op, so the list must outlive it. The temporary from
    // MakeRef lives to the end of the statement and holds the context until the returned reference
    // has taken over.
    print.NewLayerContext = [](TCellsetOP& Op) {
        return Ref<ISynContext>(static_cast<ISynContext*>(MakeRef<TCellsetPrintOptionContext>(&Op).get()));
    };
    TCollectionHelperSlot& helper = CollectionHelperSlots().CellsetOP;
    // The test for faces already present keeps a second registration from listing them twice.
    for (const TGUID& face : {IPaperWMF::InterfaceIID, IPaperWMF2::InterfaceIID})
        if (!helper.Serves.contains(face)) helper.Serves << face;
}

} // namespace kv
