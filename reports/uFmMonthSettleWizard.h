// The month-settle wizard: three pages that show the latest settlement, propose the month after
// it with its last day as the cut-off, and refuse a month already settled or a cut-off not
// after the latest one. It only asks; the settlement runs after it closed with OK.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "core/DateTime.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

namespace kv {

class IPeriodElement;

// States: the pages First -> Mid -> End, "下一步(&N)" moving forward (leaving Mid only after
// the checks of VerfyInput), "< 上一步(&B)" back; "完成" on End closes with OK; "取消"
// closes with Cancel once the user confirms it.
class TFmMonthSettleWizard : public QDialog {
public:
    explicit TFmMonthSettleWizard(QWidget* Parent = nullptr);

    // The book the checks read; set before the form is shown.
    Ref<ISqlAccountBookElement> AccountBookElement;

    // Without a period: month (Y, M) is proposed and stays editable.
    void InitYMUI(int Y, int M, TDateTime ToDate);
    // After the latest period: the month after it, locked.
    void InitYMUI(IPeriodElement* PriorPeriodElement, TDateTime ToDate);

    int Year() const;
    int Month() const; // 1 to 12
    // The picked day with the time of day of the proposed cut-off.
    TDateTime ToDate() const;
    // The check of the middle page: false (after a balloon at the offending control) when the
    // month is settled already or the cut-off is not after the latest period's.
    bool VerfyInput();

    QStackedWidget* NbWizard;
    QWidget* PageFirst;
    QWidget* PageMid;
    QWidget* PageEnd;
    QLineEdit* EPriorTitle;
    QLineEdit* EPriorDateTime;
    QComboBox* EMonth;
    QSpinBox* UpDown1; // the year, stepped by its arrows only
    QLineEdit* EFromDate;
    QDateEdit* EToDate;
    QPlainTextEdit* EDescription;
    QLabel* StaticText11;
    QPushButton* BtBack;
    QPushButton* BtNext;
    QPushButton* BtCancel;

protected:
    void reject() override; // "取消", Escape and the window's close button ask first

private:
    void GoTo(QWidget* Page);
    void Next();
    void Back();

    TDateTime FToTime; // time of day of the cut-off
};

} // namespace kv
