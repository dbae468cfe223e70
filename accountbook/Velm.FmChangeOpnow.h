// The business-date dialog: month list, year with up-down and a calendar with week numbers,
// kept together so that any of them moves the date. It never writes the book; the caller takes
// the chosen date when the dialog closes with OK.
#pragma once

#include "core/DateTime.h"

#include <QDialog>

class QCalendarWidget;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace kv {

// Invariants:
//  1. A change of the month list or the year moves the calendar to that month and year,
//     keeping its day of the month, or the month's last day when the month is shorter.
//  2. A click on the calendar sets the month list and the year without moving the calendar.
class TFmChangeOpNow : public QDialog {
public:
    explicit TFmChangeOpNow(QWidget* Parent = nullptr);

    int ReadFrom(TDateTime OpDate); // 0
    TDateTime Date() const;         // the calendar's date

    QPushButton* BtOk;
    QPushButton* BtCancel;
    QTabWidget* PageControl1;
    QComboBox* EMonth;
    QSpinBox* UpDown1;
    QLineEdit* EYear; // the year as the up-down shows it; read-only
    QCalendarWidget* EOpnow;

private:
    void MonthOrYearChanged();
    void CalendarClicked();
};

// Fills the book's business-date dialog slot with this dialog, run through the user-interface
// service.
void RegisterChangeOpDateDialog();

} // namespace kv
