// The workbook import wizard.
#include "views/Velm.ExcelImport.h"

#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.Prog.h"
#include "core/Velm.Wizard.h"
#include "core/uinterface.h"
#include "core/velm.MsgBox.h"
#include "core/velm.ProgressWorker.h"
#include "elements/Sql.DbConvert.h"
#include "views/Velm.ExcelReader.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kv {

namespace {

// Leads the user from a workbook file to converted rows, steered by FPageStepIndex. TEIWizContext
// gives the engine a procedure for the current step; that procedure checks the input and raises
// the index itself, so a plain return keeps the step. Opening fills the workbook and the sheet
// tabs, choosing a sheet fills the column picks, and converting turns picks and sheet into the
// rows that TImportRowsModel shows. BatchExcelImport runs the wizard and returns those rows. The
// order matters: ConvertSheet uses the workbook and the convert without checking them, because the
// earlier steps did.
constexpr int PreviewRowCount = 20;

QTableWidget* NewSheetTable(QWidget* parent, const QString& name) {
    auto* table = new QTableWidget(parent);
    table->setObjectName(name);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setDefaultSectionSize(20);
    return table;
}

} // namespace

// ---- TImportRowsModel ----

void TImportRowsModel::SetRows(QList<Ref<IInterface>> Rows) {
    // The reset makes attached views ask again for rows, columns and headers, which all depend on
    // the new list.
    beginResetModel();
    FRows = std::move(Rows);
    endResetModel();
}

int TImportRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FRows.size());
}

// The first row speaks for the whole list: its column count is used for every row, and a first row
// without IPriorityListItem gives a single column, which data() fills with the caption.
int TImportRowsModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || FRows.isEmpty()) return 0;
    const Ref<IPriorityListItem> first = Supports<IPriorityListItem>(FRows.first());
    return first ? first->ColumnCount() : 1;
}

QVariant TImportRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    const Ref<IInterface>& row = FRows.at(index.row());
    if (role == Qt::ToolTipRole) {
        const Ref<IElement> element = Supports<IElement>(row);
        return element ? element->Hint() : QString();
    }
    if (const Ref<IPriorityListItem> item = Supports<IPriorityListItem>(row)) return item->Values(index.column()).ToString();
    const Ref<IElement> element = Supports<IElement>(row);
    return element ? element->Caption() : QString();
}

// Row headers count from 1. Column titles come from the first row, as in columnCount, so an empty
// list has none.
QVariant TImportRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    const Ref<IPriorityListItem> first = FRows.isEmpty() ? Ref<IPriorityListItem>() : Supports<IPriorityListItem>(FRows.first());
    return first ? first->Columns(section) : QString();
}

// ---- TFrmEIWizUI ----

TFrmEIWizUI::TFrmEIWizUI() {
    // The order of the AddPage calls is the order of the steps: AttachStepUI shows page
    // FPageStepIndex - 1, so a page added in between would shift the later ones.
    QWidget* panel1 = AddPage(QStringLiteral("选择数据文件"), QStringLiteral("Panel1"));
    RbExcel = new QRadioButton(QStringLiteral("数据源为 Microsoft Office Excel 文件"), panel1);
    RbExcel->setObjectName(QStringLiteral("RbExcel"));
    RbExcel->setChecked(true);
    RbExcel->setGeometry(24, 24, 400, 20);
    EFileName = new QLineEdit(panel1);
    EFileName->setObjectName(QStringLiteral("EFileName"));
    EFileName->setGeometry(40, 56, 330, 22);
    BtSelect = new QPushButton(QStringLiteral("选择(&S)..."), panel1);
    BtSelect->setObjectName(QStringLiteral("BtSelect"));
    BtSelect->setGeometry(378, 55, 85, 24);
    QObject::connect(BtSelect, &QPushButton::clicked, BtSelect, Guarded([this] {
        const QString chosen = QFileDialog::getOpenFileName(
            BtSelect, QString(), EFileName->text(),
            QStringLiteral("所有文件(*.*);;Microsoft Office Excel 文件(*.xls *.xlsx *.xlsb *.xlsm);;"
                           "Microsoft Office Excel 97-2003 文件(*.xls);;Microsoft Office  Excel 2007 文件(*.xlsx *.xlsb *.xlsm)"),
            nullptr);
        // A cancelled dialog returns an empty string, and the name typed before is kept.
        if (!chosen.isEmpty()) EFileName->setText(chosen);
    }));

    QWidget* panel2 = AddPage(QStringLiteral("数据表选择"), QStringLiteral("Panel2"));
    auto* layout2 = new QVBoxLayout(panel2);
    layout2->setContentsMargins(8, 4, 8, 4);
    layout2->setSpacing(2);
    layout2->addWidget(new QLabel(QStringLiteral("工作表"), panel2));
    Esheets = new QTabBar(panel2);
    Esheets->setObjectName(QStringLiteral("Esheets"));
    Esheets->setShape(QTabBar::RoundedSouth);
    ESheeViewer = NewSheetTable(panel2, QStringLiteral("ESheeViewer"));
    layout2->addWidget(ESheeViewer, 1);
    layout2->addWidget(Esheets);

    QWidget* panel3 = AddPage(QStringLiteral("字段对齐"), QStringLiteral("Panel3"));
    auto* layout3 = new QVBoxLayout(panel3);
    layout3->setContentsMargins(8, 4, 8, 4);
    ValueListEditor1 = new QTableWidget(0, 2, panel3);
    ValueListEditor1->setObjectName(QStringLiteral("ValueListEditor1"));
    ValueListEditor1->setHorizontalHeaderLabels({QStringLiteral("源字段"), QStringLiteral("目标字段")});
    ValueListEditor1->horizontalHeader()->setStretchLastSection(true);
    ValueListEditor1->verticalHeader()->hide();
    ValueListEditor1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout3->addWidget(ValueListEditor1);

    QWidget* panel4 = AddPage(QStringLiteral("数据预览"), QStringLiteral("Panel4"));
    auto* layout4 = new QVBoxLayout(panel4);
    layout4->setContentsMargins(8, 4, 8, 4);
    layout4->addWidget(new QLabel(QStringLiteral("你已获得全部需要导入数据的信息,点击完成将进行数据导入"), panel4));
    // The model is made without a parent and setModel does not take ownership, so the destructor
    // has to delete it.
    PreRows = new TImportRowsModel;
    PreGrid = new QTableView(panel4);
    PreGrid->setObjectName(QStringLiteral("PreGrid"));
    PreGrid->setModel(PreRows);
    PreGrid->verticalHeader()->setDefaultSectionSize(20);
    layout4->addWidget(PreGrid, 1);
}

TFrmEIWizUI::~TFrmEIWizUI() {
    // The view lets go of the model before the model is deleted.
    PreGrid->setModel(nullptr);
    delete PreRows;
}

// ---- TEIWizContext ----

TEIWizContext::TEIWizContext(IImportConvert* Convert) : frm(std::make_unique<TFrmEIWizUI>()), ImportConvert(Convert) {
    // A change of tab redraws the preview. OpenFile blocks this signal while it refills the tabs
    // and calls PreviewSheet itself.
    QObject::connect(frm->Esheets, &QTabBar::currentChanged, frm->Esheets, Guarded([this](int) { PreviewSheet(); }));
}

TEIWizContext::~TEIWizContext() = default;

QString TEIWizContext::Get_Title() {
    if (!ImportConvert) return QStringLiteral("Excel 文件数据批量导入");
    return Format(u"[%s] Excel 文件数据批量导入", {ImportConvert->ElementType()});
}

QString TEIWizContext::Get_WelcomeInfo() {
    return QStringLiteral("Excel 文件数据批量导入");
}

bool TEIWizContext::Cancel() {
    return true;
}

// The wizard goes straight to the file page; index 0 holds only until Start is called.
bool TEIWizContext::Start() {
    FPageStepIndex = 1;
    return true;
}

// Steps 0 and 4 have no next procedure and return an empty one.
TWizProc TEIWizContext::Get_NextProc() {
    switch (FPageStepIndex) {
    case 1: return [this] { OpenFile(); };
    case 2: return [this] { ChooseSheet(); };
    case 3: return [this] { ConvertSheet(); };
    default: return {};
    }
}

// Going back only lowers the index. The workbook stays open, and the column picks survive a return
// from step 4 to 3, because only ChooseSheet rebuilds them.
TWizProc TEIWizContext::Get_PriorProc() {
    if (FPageStepIndex < 2 || FPageStepIndex > 4) return {};
    return [this] { --FPageStepIndex; };
}

QString TEIWizContext::Get_StepTitle() {
    static const QStringList titles{QStringLiteral("欢迎"), QStringLiteral("选择数据文件"), QStringLiteral("选择Excel单元"),
                                    QStringLiteral("设置数据对应"), QStringLiteral("准备进行导入")};
    // QStringList::value gives an empty title for an index outside the list.
    return titles.value(FPageStepIndex);
}

bool TEIWizContext::AttachStepUI(QWidget* parent) {
    if (FPageStepIndex >= 1 && FPageStepIndex <= 4) frm->Attach(parent, FPageStepIndex - 1);
    return true;
}

void TEIWizContext::DetachStepUI() {
    frm->DetachAll();
}

Ref<IInterfaceList> TEIWizContext::PreviewRows() {
    // The rows are handed out as a new list, so a caller that changes that list leaves the model's
    // own list as it was.
    if (FPageStepIndex != 4) return {};
    Ref<IInterfaceList> list = MakeRef<TInterfaceList>();
    for (const Ref<IInterface>& row : frm->PreRows->Rows()) list->Add(row);
    return list;
}

QString TEIWizContext::SelectedSheet() const {
    const int index = frm->Esheets->currentIndex();
    return index < 0 ? QString() : frm->Esheets->tabText(index);
}

void TEIWizContext::OpenFile() {
    const QString fileName = frm->EFileName->text().trimmed();
    if (fileName.isEmpty()) {
        TMsgBox{QStringLiteral("请选择数据源文件"), QStringLiteral("请选择数据源文件")}.BalloonAtControl(frm->EFileName);
        return;
    }
    if (!QFileInfo(fileName).isFile()) {
        TMsgBox{QStringLiteral("数据源文件不存在"),
                QStringLiteral("请确认数据源文件正确,点击 选择 按钮选择合适的数据源文件")}
            .BalloonAtControl(frm->EFileName);
        return;
    }
    // The old workbook goes first, so after a failed or stopped opening FWorkbook is null and
    // PreviewSheet shows nothing, even if old tabs are still there.
    FWorkbook.reset();
    IProgram* program = GetProgram();
    const Ref<IProgressTaskCallback> progress = program ? program->NewWindowProgressCallback() : Ref<IProgressTaskCallback>();
    try {
        // A stopped reading raises EAbort: the step stays without a word.
        FWorkbook = TExcelWorkbook::Open(fileName, progress.get());
    } catch (const EExcelFile&) {
        TMsgBox{QStringLiteral("无效的Excel文件"), QStringLiteral("无效的Excel文件")}.BalloonAtControl(frm->EFileName);
        return;
    }
    {
        // Without the blocker, removing and adding tabs would emit currentChanged and run
        // PreviewSheet on a half-filled tab bar.
        const QSignalBlocker quiet(frm->Esheets);
        while (frm->Esheets->count()) frm->Esheets->removeTab(0);
        for (const QString& name : FWorkbook->SheetNames()) frm->Esheets->addTab(name);
        frm->Esheets->setCurrentIndex(frm->Esheets->count() ? 0 : -1);
    }
    FPageStepIndex = 2;
    PreviewSheet();
}

void TEIWizContext::PreviewSheet() {
    QTableWidget* viewer = frm->ESheeViewer;
    viewer->clear();
    viewer->setRowCount(0);
    viewer->setColumnCount(0);
    const QString name = SelectedSheet();
    if (name.isEmpty() || !FWorkbook) return;
    // PreviewRowCount counts records: ReadSheet takes the header row apart into Fields, so up to
    // 20 rows follow it.
    const TExcelSheet sheet = FWorkbook->ReadSheet(name, PreviewRowCount);
    viewer->setColumnCount(int(sheet.Fields.size()));
    viewer->setHorizontalHeaderLabels(sheet.Fields);
    viewer->setRowCount(int(sheet.Rows.size()));
    for (int r = 0; r < sheet.Rows.size(); ++r)
        for (int c = 0; c < sheet.Rows[r].size(); ++c)
            viewer->setItem(r, c, new QTableWidgetItem(sheet.Rows[r][c].ToString()));
}

void TEIWizContext::ChooseSheet() {
    const QString name = SelectedSheet();
    if (name.isEmpty()) {
        TMsgBox{QStringLiteral("选择工作表"), QStringLiteral("请选择工作表")}.BalloonAtControl(frm->Esheets);
        return;
    }
    // A short read is enough to learn the field names and to see that there are records;
    // ConvertSheet reads the sheet in full later.
    const TExcelSheet sheet = FWorkbook->ReadSheet(name, 10);
    if (sheet.Rows.isEmpty()) {
        TMsgBox{QStringLiteral("选择工作表"), QStringLiteral("工作表数据无效")}.BalloonAtControl(frm->Esheets);
        return;
    }
    // Checked before the step advances, since the lines below and ConvertSheet call ImportConvert
    // directly.
    if (!ImportConvert) {
        TMsgBox{QStringLiteral("无法继续向导"), QStringLiteral("ImportConvert 未定义")}.Info();
        return;
    }
    FSheetFields = sheet.Fields;
    QTableWidget* editor = frm->ValueListEditor1;
    const QStringList columns = ImportConvert->GetColumnNames();
    // Going through zero rows removes the old pick lists, so choosing a sheet again starts from
    // fresh matches, not from earlier picks.
    editor->setRowCount(0);
    editor->setRowCount(int(columns.size()));
    for (int r = 0; r < columns.size(); ++r) {
        editor->setItem(r, 0, new QTableWidgetItem(columns[r]));
        auto* pick = new QComboBox(editor); // a pick list: chosen, never typed
        pick->addItem(QString());
        pick->addItems(FSheetFields);
        // The blank entry shifts the fields by one: a name at position 2 selects entry 3, and
        // indexOf's -1 for no match selects entry 0, the blank. Of two fields with the same name
        // the first is taken.
        pick->setCurrentIndex(int(FSheetFields.indexOf(columns[r])) + 1); // exact names only
        editor->setCellWidget(r, 1, pick);
    }
    FPageStepIndex = 3;
}

// Undoes the shift of the blank entry: entry 3 gives field 2, and the blank gives -1. The sequence
// follows the order of GetColumnNames, which is also the order of the values passed to
// VarArryToElement.
QList<int> TEIWizContext::MatchSequence() const {
    QList<int> sequence;
    QTableWidget* editor = frm->ValueListEditor1;
    for (int r = 0; r < editor->rowCount(); ++r) {
        auto* pick = qobject_cast<QComboBox*>(editor->cellWidget(r, 1));
        sequence << (pick ? pick->currentIndex() - 1 : -1);
    }
    return sequence;
}

void TEIWizContext::ConvertSheet() {
    const QList<int> sequence = MatchSequence();
    const TExcelSheet sheet = FWorkbook->ReadSheet(SelectedSheet());
    IProgram* program = GetProgram();
    TProgressWorker worker;
    worker.TaskName = Get_Title();
    worker.RuningTxt = QStringLiteral("转换");
    worker.pTaskCB = program ? program->NewWindowProgressCallback() : Ref<IProgressTaskCallback>();
    QList<Ref<IInterface>> rows;
    // Called once for each conversion, before the first row, so that a convert which compares rows
    // starts afresh when the user goes back and converts again.
    if (const Ref<IImportBatchConvert> batch = Supports<IImportBatchConvert>(ImportConvert)) batch->BeginRows();
    // The end of the loop is inclusive: three records run from 0 to 2.
    const HRESULT result = worker.ForLoop(0, int(sheet.Rows.size()) - 1, [&](int r) {
        QList<Variant> values;
        // Records end at their last value, so a matched field can lie beyond a short record and is
        // then Null as well. With the sequence {2, -1, 0}, the record {a, b} becomes {Null, Null,
        // a}.
        for (int field : sequence)
            values << (field >= 0 && field < sheet.Rows[r].size() ? sheet.Rows[r][field] : Variant(Variant::NullTag{}));
        // A row for which the convert returns null is left out, so the preview can hold fewer rows
        // than the sheet.
        if (Ref<IInterface> element = ImportConvert->VarArryToElement(values, 0)) rows << element;
    });
    if (result != S_OK) return; // stopped: the step stays
    // Reached only after a full run; a stopped one drops its local rows and leaves the model's
    // list as it was.
    frm->PreRows->SetRows(std::move(rows));
    FPageStepIndex = 4;
}

Ref<IInterfaceList> TImportEvent::BatchExcelImport(IImportConvert* Convert) {
    // The Ref keeps the context alive past DoWizard, because its preview rows are read afterwards.
    Ref<TEIWizContext> context = MakeRef<TEIWizContext>(Convert);
    if (!TWizEngine::DoWizard(context.get())) return {};
    return context->PreviewRows();
}

} // namespace kv
