// The common page set-up dialog "页面设置" on a paper record (sizes in centimetres on screen,
// millimetres in the record) and the user's default paper in the registry. RegisterPageSetup
// fills the program's three page set-up slots with them.
#pragma once

#include "core/uTypedef.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kv {

class TMoneyEdit;

// Invariants:
//  1. The size edits are enabled exactly while "自定义" is chosen; any other paper shows its
//     table size in them.
//  2. OK closes the dialog only when both size edits hold a number above 0; otherwise a
//     balloon at the edit says so and nothing is taken.
class TFmCommPageSetup : public QDialog {
public:
    explicit TFmCommPageSetup(QWidget* Parent = nullptr);

    void ReadFrom(const TPrintPaperInfo& Paper);
    void SaveTo(TPrintPaperInfo& Paper) const;

    void SetPaperType(TPaperType Type);
    TPaperType GetPaperType() const;
    // Millimetres; shown as centimetres "0.## 厘米".
    void SetPaperWidthMM(int MM);
    void SetPaperHeightMM(int MM);
    int GetPaperWidthMM() const;
    int GetPaperHeightMM() const;

    // The number before the first "厘米" (the whole text without it), in centimetres; none
    // when that part is no number.
    static std::optional<double> TryStrToCM(const QString& Text);

    QComboBox* EPageSize;
    QLineEdit* EPaperWidth;
    QLineEdit* EPaperHight;
    QRadioButton* EPortrait;  // "纵向"
    QRadioButton* ELandscape; // "横向"
    TMoneyEdit* EMarginTop;
    TMoneyEdit* EMarginBottom;
    TMoneyEdit* EMarginLeft;
    TMoneyEdit* EMarginRight;
    QCheckBox* EAsDefault;
    QPushButton* BtOK;
    QPushButton* BtCancel;

private:
    void OKClick();
};

// The dialog on the paper: 0 and the record changed when confirmed (stored as the default
// when "设为系统默认值" stays checked), 1 and nothing changed otherwise.
int PageSetupDialog(TPrintPaperInfo& Paper);
// The stored default paper over the record: the margins that are stored; the size when a
// paper is stored; landscape only for a stored table paper marked landscape. 0.
int LoadDefaultPaperInfo(TPrintPaperInfo& Paper);
// Stores margins, paper type, size and orientation as the default. 0.
int SaveDefaultPaperInfo(const TPrintPaperInfo& Paper);

void RegisterPageSetup();

} // namespace kv
