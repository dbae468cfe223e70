// The export dialog "数据导出向导": the file, all rows or a range, the rows per worksheet and
// what to do after saving. It checks what was entered; it never writes the file itself.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kv {

class ICellSet;
class TIntEdit;

class TFmExportToExcel : public QDialog {
public:
    explicit TFmExportToExcel(QWidget* parent = nullptr);

    void Set_CellElementCnt(int Count);
    QString Get_FileName() const; // path and name joined; the path ends in "/"
    int Get_NumPerPage() const;
    int Get_FromNum() const;
    int Get_ToNum() const;
    bool Get_AllRange() const;
    int Get_ExportElementCnt() const;
    // The checks in order, each failing with a balloon at its control; the overwrite question
    // last. True when the file may be written.
    bool ValidInput();
    // Hides the choice between all rows and a range (exports of one voucher).
    void HideRangeChoice();

    QLineEdit* EFileName;
    QLineEdit* EFilePath;
    QPushButton* BtSelect;
    QRadioButton* EAll;
    QRadioButton* ERange;
    TIntEdit* EFrom;
    TIntEdit* EToo;
    TIntEdit* ENumPerPage;
    QLineEdit* EpageCnt;
    QCheckBox* ESaveAndOpen;
    QCheckBox* ELoc;
    QPushButton* BtBack;
    QPushButton* BtNext;
    QPushButton* BtCancel;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdatePageCount();
    void ChooseFile();
    void CancelClick();

    int FCellElementCnt = 0;
    QLabel* FRangeLabel;
};

// Saves a list as the export dialog asks: the dialog, then the workbook under the window
// progress callback, then the file opened or its folder shown when asked. Nothing when the
// dialog is cancelled or the list has no cells.
void SaveCellsetAsExcelXML(ICellSet* Cells);

} // namespace kv
