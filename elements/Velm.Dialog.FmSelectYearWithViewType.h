// The year dialog of the year lists: a year from 1700 to 9999, stepped by its arrows, and the
// way to show it (the year's rows, or its month chart). It only asks; the caller makes the list.
#pragma once

#include "core/uCommFunc.h"

#include <QDialog>
#include <QString>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace kv {

class TFmSelectYearwithViewType : public QDialog {
public:
    explicit TFmSelectYearwithViewType(QWidget* Parent = nullptr);

    int Get_Year() const;
    void Set_Year(int Year);
    // 0 "明细数据", 1 "月度透视".
    int Get_ViewType() const;
    bool ValidInput() const { return true; }

    QSpinBox* EYear;      // the year with its own arrows (the year's up-down)
    QLabel* Label1;
    QToolButton* YearDown; // the second pair of arrows: one year back ...
    QToolButton* YearUp;   // ... and one on
    QRadioButton* ViewRows;
    QRadioButton* ViewChart;
    QPushButton* BtOK;
    QPushButton* BtCancel;

private:
    QButtonGroup* EViewType;
};

// The choice of a year view: how to show it (0 rows, 1 month chart), the whole year and its
// text. Ask shows the dialog preset to the computer's previous year: 0 and the new choice when
// closed with OK, 1 and the choice unchanged otherwise.
struct TYearChoice {
    int FViewType = 0;
    TBetweenAnd bt;
    QString DateRangeDesc;

    int Ask();
};

} // namespace kv
