// The batch import of base data from a workbook, as a wizard on the wizard engine: choose the
// file, the worksheet (a 20-row preview), match each importable column of the kind's import
// convert to a worksheet column, then the converted rows; the workbook is opened and the rows
// converted under the progress worker, whose stop leaves the step as it was.
// On Finish the caller saves the rows; nothing here writes to the book.
#pragma once

#include "core/Interface.h"
#include "core/Velm.Wizard.Fm.h"
#include "core/uBaseClass.h"
#include "core/uUIdef.h"

#include <QAbstractTableModel>
#include <QList>

#include <memory>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTableView;
class QTableWidget;

namespace kv {

class IImportConvert;
class IInterfaceList;
class TExcelWorkbook;

// An import convert that checks rows against each other asks to hear when a new run of rows
// begins (each conversion of a worksheet).
class IImportBatchConvert : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{B7C2D0F4-5E61-4A3B-9C8D-1E2F3A4B5C6D}");
    virtual void BeginRows() = 0;
};

// The rows of a list as a table: captions and values from each row's IPriorityListItem,
// read only for the cells on screen.
class TImportRowsModel : public QAbstractTableModel {
public:
    void SetRows(QList<Ref<IInterface>> Rows);
    const QList<Ref<IInterface>>& Rows() const { return FRows; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<Ref<IInterface>> FRows;
};

// Panels: 1 "选择数据文件", 2 "数据表选择", 3 "字段对齐", 4 "数据预览".
class TFrmEIWizUI : public TWizStepPages {
public:
    TFrmEIWizUI();
    ~TFrmEIWizUI() override;

    QRadioButton* RbExcel;
    QLineEdit* EFileName;
    QPushButton* BtSelect;
    QTabBar* Esheets;
    QTableWidget* ESheeViewer;
    QTableWidget* ValueListEditor1; // key: the kind's column; value: a worksheet column, picked
    QTableView* PreGrid;
    TImportRowsModel* PreRows;
};

// Steps: 0 welcome, 1 file, 2 worksheet, 3 column matching, 4 preview (finished).
// Invariants:
//  1. A step advances only when its input passed; a refusal shows its balloon and stays.
//  2. The worksheet is read from the workbook opened at step 1; a file that is no workbook
//     never reaches step 2.
//  3. An importable column matched to nothing gives Null in every converted row.
class TEIWizContext : public TLifeObject, public virtual IWizContext {
public:
    explicit TEIWizContext(IImportConvert* Convert);
    ~TEIWizContext() override;

    QString Get_Title() override;
    QString Get_WelcomeInfo() override;
    bool Cancel() override;
    bool Start() override;
    TWizProc Get_NextProc() override;
    TWizProc Get_PriorProc() override;
    bool IsAutoNext() override { return false; }
    QString Get_StepTitle() override;
    bool AttachStepUI(QWidget* parent) override;
    void DetachStepUI() override;
    bool IsFinished() override { return FPageStepIndex == 4; }

    int PageStepIndex() const { return FPageStepIndex; }
    TFrmEIWizUI* Frame() const { return frm.get(); }
    // The converted rows of the preview; null before step 4.
    Ref<IInterfaceList> PreviewRows();
    // One entry per matching row: the worksheet column's position, -1 when none is chosen.
    QList<int> MatchSequence() const;

private:
    void OpenFile();       // step 1
    void PreviewSheet();   // the 20-row preview of the selected tab
    void ChooseSheet();    // step 2
    void ConvertSheet();   // step 3
    QString SelectedSheet() const;

    int FPageStepIndex = 0;
    std::unique_ptr<TFrmEIWizUI> frm;
    std::unique_ptr<TExcelWorkbook> FWorkbook;
    Ref<IImportConvert> ImportConvert;
    QStringList FSheetFields;
};

struct TImportEvent {
    // The wizard over the convert; the rows of its preview when it was finished at step 4,
    // else null.
    static Ref<IInterfaceList> BatchExcelImport(IImportConvert* Convert);
};

} // namespace kv
