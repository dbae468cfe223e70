// The export dialog and the SpreadsheetML export of a list.
#include "views/uFmExportToExcel.h"

#include "Core.UI/uIntEdit.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.Prog.h"
#include "core/uinterface.h"
#include "core/velm.MsgBox.h"
#include "views/Velm.ExcelXML.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>

#include <cmath>

namespace kv {

namespace {

// Asks where and how a list is to be exported, then has TExcelXML write the workbook.
// SaveCellsetAsExcelXML fills the dialog with a proposed name, the default path and the row count,
// runs it, and reads its controls again once it is accepted. 下一步 accepts only when ValidInput
// passes, so the values read then have been checked. Changes to the range or to the rows per page
// recompute the shown page count through signals; the writer gets the rows per page, not that
// count.
QLabel* NewLabel(QWidget* parent, const QString& text, const QRect& geometry, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

TIntEdit* NewIntEdit(QWidget* parent, const QString& name, const QRect& geometry, int min, int max, int value) {
    auto* edit = new TIntEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    edit->SetMinValue(min);
    edit->SetMaxValue(max);
    edit->SetValue(value);
    return edit;
}

} // namespace

// The controls sit at fixed coordinates without a layout, so the window size is fixed too. The
// dialog owns them as their parent; the pointers in the class are only for access.
TFmExportToExcel::TFmExportToExcel(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("数据导出向导"));
    setFixedSize(494, 332);
    auto* head = new QWidget(this);
    head->setGeometry(0, 0, 494, 49);
    head->setAutoFillBackground(true);
    head->setBackgroundRole(QPalette::Base);
    NewLabel(head, QStringLiteral("选择导出文件信息"), QRect(16, 8, 400, 18), true);
    NewLabel(head, QStringLiteral("保存为 Microsoft Office Xml 电子表格文件"), QRect(32, 28, 400, 18));
    auto* line = new QFrame(this);
    line->setGeometry(0, 49, 494, 2);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    NewLabel(this, QStringLiteral("文件名称"), QRect(24, 66, 60, 20));
    EFileName = new QLineEdit(this);
    EFileName->setObjectName(QStringLiteral("EFileName"));
    EFileName->setGeometry(88, 64, 380, 22);
    NewLabel(this, QStringLiteral("文件路径"), QRect(24, 96, 60, 20));
    EFilePath = new QLineEdit(this);
    EFilePath->setObjectName(QStringLiteral("EFilePath"));
    EFilePath->setGeometry(88, 94, 290, 22);
    BtSelect = new QPushButton(QStringLiteral("选择(&S)..."), this);
    BtSelect->setObjectName(QStringLiteral("BtSelect"));
    BtSelect->setGeometry(383, 93, 85, 24);

    EAll = new QRadioButton(QStringLiteral("所有数据"), this);
    EAll->setObjectName(QStringLiteral("EAll"));
    EAll->setGeometry(24, 130, 100, 20);
    // Both radio buttons have the dialog as parent and so exclude each other: checking one
    // unchecks the other without a button group.
    EAll->setChecked(true);
    ERange = new QRadioButton(QStringLiteral("特定范围"), this);
    ERange->setObjectName(QStringLiteral("ERange"));
    ERange->setGeometry(24, 156, 90, 20);
    EFrom = NewIntEdit(this, QStringLiteral("EFrom"), QRect(120, 155, 80, 22), 1, INT32_MAX, 1);
    FRangeLabel = NewLabel(this, QStringLiteral("至"), QRect(208, 157, 20, 20));
    EToo = NewIntEdit(this, QStringLiteral("EToo"), QRect(232, 155, 80, 22), 1, INT32_MAX, 1);

    // the line "分页 [n] 条记录,共 [m] 页"
    NewLabel(this, QStringLiteral("分页"), QRect(24, 192, 30, 20));
    ENumPerPage = NewIntEdit(this, QStringLiteral("ENumPerPage"), QRect(56, 190, 70, 22), 1, 65535, 65535);
    NewLabel(this, QStringLiteral("条记录,共"), QRect(132, 192, 64, 20));
    EpageCnt = new QLineEdit(QStringLiteral("1"), this);
    EpageCnt->setObjectName(QStringLiteral("EpageCnt"));
    EpageCnt->setGeometry(198, 190, 40, 22);
    NewLabel(this, QStringLiteral("页"), QRect(244, 192, 20, 20));
    // Read-only because UpdatePageCount works the number out; the user changes it through the
    // range and the rows per page.
    EpageCnt->setReadOnly(true);

    ESaveAndOpen = new QCheckBox(QStringLiteral("导出后用 Microsoft Excel 打开"), this);
    ESaveAndOpen->setObjectName(QStringLiteral("ESaveAndOpen"));
    ESaveAndOpen->setGeometry(24, 226, 300, 20);
    ELoc = new QCheckBox(QStringLiteral("导出后在资源管理器中定位"), this);
    ELoc->setObjectName(QStringLiteral("ELoc"));
    ELoc->setGeometry(24, 250, 300, 20);

    auto* bottom = new QFrame(this);
    bottom->setGeometry(0, 282, 494, 2);
    bottom->setFrameShape(QFrame::HLine);
    bottom->setFrameShadow(QFrame::Sunken);
    BtBack = new QPushButton(QStringLiteral("< 上一步(&B)"), this);
    BtBack->setGeometry(214, 296, 85, 25);
    BtBack->setEnabled(false);
    BtNext = new QPushButton(QStringLiteral("下一步(&N)"), this);
    BtNext->setObjectName(QStringLiteral("BtNext"));
    BtNext->setGeometry(299, 296, 85, 25);
    // Enter in one of the edits presses this button and so runs the checks of ValidInput.
    BtNext->setDefault(true);
    BtCancel = new QPushButton(QStringLiteral("取消"), this);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    BtCancel->setGeometry(398, 296, 85, 25);
    // Without auto-default, Enter on the focused 取消 presses the default button 下一步; a click or the
    // space bar still cancels.
    BtCancel->setAutoDefault(false);

    // The range fields start hidden to match EAll, which is checked above. ERange's toggled signal
    // does not fire for this first state, so it is set by hand.
    for (QWidget* edit : {static_cast<QWidget*>(EFrom), static_cast<QWidget*>(EToo), static_cast<QWidget*>(FRangeLabel)})
        edit->setVisible(false);
    // One signal covers both directions: choosing EAll unchecks ERange, which toggles it to false.
    // EAll's state has already changed by then, so UpdatePageCount counts by the new choice.
    connect(ERange, &QRadioButton::toggled, this, Guarded([this](bool range) {
        EFrom->setVisible(range);
        EToo->setVisible(range);
        FRangeLabel->setVisible(range);
        UpdatePageCount();
    }));
    // Connected after all fields exist, since UpdatePageCount reads the edits and writes EpageCnt.
    // Values set from code arrive here too when they change the text.
    for (QLineEdit* edit : {static_cast<QLineEdit*>(EFrom), static_cast<QLineEdit*>(EToo),
                            static_cast<QLineEdit*>(ENumPerPage)})
        connect(edit, &QLineEdit::textChanged, this, Guarded([this] { UpdatePageCount(); }));
    connect(BtSelect, &QPushButton::clicked, this, Guarded([this] { ChooseFile(); }));
    connect(BtNext, &QPushButton::clicked, this, Guarded([this] {
        if (ValidInput()) accept();
    }));
    connect(BtCancel, &QPushButton::clicked, this, Guarded([this] { CancelClick(); }));
}

// The count is stored before the edits are set, because their textChanged signals already run
// UpdatePageCount. An empty list gives the range 1 to 1, the edits' minimum, while the stored
// count stays 0. The last call is needed when the edits keep their text, as with a count of 1, and
// no signal comes.
void TFmExportToExcel::Set_CellElementCnt(int Count) {
    FCellElementCnt = Count;
    EFrom->SetValue(1);
    EToo->SetValue(std::max(Count, 1));
    UpdatePageCount();
}

// Joins the two texts without adding a separator, which is why ChooseFile stores the path with its
// slash.
QString TFmExportToExcel::Get_FileName() const {
    return EFilePath->text() + EFileName->text();
}

int TFmExportToExcel::Get_NumPerPage() const {
    return ENumPerPage->Value();
}

int TFmExportToExcel::Get_FromNum() const {
    return EFrom->Value();
}

int TFmExportToExcel::Get_ToNum() const {
    return EToo->Value();
}

bool TFmExportToExcel::Get_AllRange() const {
    return EAll->isChecked();
}

// Both ends of the range are included: 5 to 14 gives 14 - 5 + 1 = 10 rows. A reversed range gives
// zero or less, such as 10 to 5 with -4; UpdatePageCount raises that to 0 and ValidInput refuses
// it.
int TFmExportToExcel::Get_ExportElementCnt() const {
    return Get_AllRange() ? FCellElementCnt : Get_ToNum() - Get_FromNum() + 1;
}

// Hides the buttons without changing their state. While EAll is checked, as it is from the start,
// Get_AllRange stays true and the range fields stay hidden.
void TFmExportToExcel::HideRangeChoice() {
    EAll->hide();
    ERange->hide();
}

// Rounds up, so a partly filled last page counts: 100001 rows at 50000 a page make 3 pages, and no
// rows make 0. The lower bound of 1 keeps the divisor from being zero, and the cast to double
// keeps the fraction that ceil needs.
void TFmExportToExcel::UpdatePageCount() {
    const int perPage = std::max(Get_NumPerPage(), 1);
    const int count = std::max(Get_ExportElementCnt(), 0);
    EpageCnt->setText(QString::number(int(std::ceil(double(count) / perPage))));
}

bool TFmExportToExcel::ValidInput() {
    static const QString badChars = QStringLiteral("\"*/:<>?\\|");
    const QString name = EFileName->text();
    // Both slashes are among the refused characters, so a name cannot lead into another folder
    // than the one in EFilePath.
    if (name.trimmed().isEmpty() || std::any_of(name.begin(), name.end(), [](QChar c) { return badChars.contains(c); })) {
        TMsgBox{QStringLiteral("无效文件名称"), QStringLiteral("无效文件名称，请检查文件名是否正确")}.BalloonAtControl(EFileName);
        return false;
    }
    const QString path = EFilePath->text();
    // The empty path is tested by itself because QDir takes it as the current directory, which
    // would pass the exists test.
    if (path.isEmpty() || !QDir(path).exists()) {
        TMsgBox{QStringLiteral("无效路径"), QStringLiteral("无效路径，请检查路径是否正确")}.BalloonAtControl(EFilePath);
        return false;
    }
    // Equal ends are allowed and export one row.
    if (!Get_AllRange() && Get_ToNum() < Get_FromNum()) {
        TMsgBox{QStringLiteral("无效数据"), QStringLiteral("数据过小")}.BalloonAtControl(EToo);
        return false;
    }
    const QString fileName = QDir(path).filePath(name);
    const QFileInfo info(fileName);
    // An existing target must be a writable regular file, so a folder of that name is refused. For
    // a new file the folder's own write permission decides.
    const bool writable = info.exists() ? info.isFile() && info.isWritable() : QFileInfo(path).isWritable();
    if (!writable) {
        TMsgBox{QStringLiteral("不能创建该文件"), QStringLiteral("该文件名已存在，并且已被打开，不能创建文件")}.BalloonAtControl(EFileName);
        return false;
    }
    // Declining returns false, which leaves the dialog open with its entries for another name.
    if (info.exists()) return TMsgBox{QStringLiteral("确认覆盖"), QStringLiteral("该文件名已存在，确认覆盖!")}.OkCancel();
    return true;
}

// Only fills the two edits; the checks follow when 下一步 is pressed. A cancelled file dialog returns
// an empty string and leaves both edits as they were.
void TFmExportToExcel::ChooseFile() {
    const QString chosen = QFileDialog::getSaveFileName(this, QString(), Get_FileName(),
                                                        QStringLiteral("XML电子表格文件(*.XML);;所有文件(*.*)"));
    if (chosen.isEmpty()) return;
    const QFileInfo info(chosen);
    EFilePath->setText(info.absolutePath() + u'/');
    EFileName->setText(info.fileName());
}

void TFmExportToExcel::CancelClick() {
    if (TMsgBox{QStringLiteral("数据导出"), QStringLiteral("确认取消本次数据导出?")}.OkCancel()) reject();
}

// QDialog would close on Escape at once. Taking the key here brings the same question as 取消; other
// keys, Enter among them, keep the base class's handling.
void TFmExportToExcel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Guard([this] { CancelClick(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

void SaveCellsetAsExcelXML(ICellSet* Cells) {
    if (!Cells) return;
    // Lives on the stack until the function ends, since its controls are still read after the
    // dialog has closed.
    TFmExportToExcel form(QApplication::activeWindow());
    form.EFileName->setText(Format(u"导出-%s.XML", {Cells->Caption()}));
    form.EFilePath->setText(TExcelXML::Get_DefaultFilePath());
    const Ref<IInterfaceList> rows = Cells->Get_Elements();
    form.Set_CellElementCnt(rows ? rows->Count() : 0);
    if (UIService().ExecDialog(form) != QDialog::Accepted) return;
    IProgram* program = GetProgram();
    // Without a program the callback is a null reference, and the export is called with a null
    // pointer for it.
    const Ref<IProgressTaskCallback> callback = program ? program->NewWindowProgressCallback() : Ref<IProgressTaskCallback>();
    // Joined the same way as in ValidInput, so the file written is the one that was checked, with
    // or without a slash at the end of the path.
    const QString fileName = QDir(form.EFilePath->text()).filePath(form.EFileName->text());
    const HRESULT result =
        form.Get_AllRange()
            ? TExcelXML::SaveAsExcelXMLFile(fileName, Cells, callback.get(), form.Get_NumPerPage())
            : TExcelXML::SaveAsExcelXMLFile(fileName, Cells, form.Get_FromNum(), form.Get_ToNum(), callback.get(),
                                            form.Get_NumPerPage());
    if (result != S_OK) return; // stopped: the workbook ends with the note, nothing is opened
    // The two follow-ups are independent: with both boxes checked the file is opened and its
    // folder is shown as well.
    if (form.ESaveAndOpen->isChecked()) OpenURL(QUrl::fromLocalFile(fileName).toString());
    if (form.ELoc->isChecked()) OpenFolder(QFileInfo(fileName).absolutePath());
}

} // namespace kv
