// The year dialog.
#include "elements/Velm.Dialog.FmSelectYearWithViewType.h"

#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.DateRange.h"
#include "core/Velm.Fonts.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

// Builds the year dialog in code and turns its answer into a year range with its text. The
// constructor creates the controls, wires the arrows and buttons, and lays them out; the accessors
// read and write those controls directly, so the dialog keeps no second copy of the choice.
// TYearChoice::Ask runs it modally and copies the values out before the dialog is destroyed.
TFmSelectYearwithViewType::TFmSelectYearwithViewType(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("年度选择"));
    setFont(ProgramFont(QStringLiteral("宋体")));
    resize(449, 308);

    EYear = new QSpinBox(this);
    EYear->setRange(1700, 9999);
    EYear->setGroupSeparatorShown(false);
    // Holds back the value change signal while a year is being typed, so half a number is not
    // announced.
    EYear->setKeyboardTracking(false);
    Label1 = new QLabel(QStringLiteral("年"), this);
    YearDown = new QToolButton(this);
    YearDown->setArrowType(Qt::LeftArrow);
    YearUp = new QToolButton(this);
    YearUp->setArrowType(Qt::RightArrow);
    // stepBy stops at the ends of the range: one step back from 1700 stays at 1700.
    connect(YearDown, &QToolButton::clicked, this, [this] { EYear->stepBy(-1); });
    connect(YearUp, &QToolButton::clicked, this, [this] { EYear->stepBy(1); });

    auto* box = new QGroupBox(QStringLiteral("显示方式"), this);
    ViewRows = new QRadioButton(QStringLiteral("明细数据"), box);
    ViewChart = new QRadioButton(QStringLiteral("月度透视"), box);
    EViewType = new QButtonGroup(this);
    // These ids are what Get_ViewType returns, so they must keep to the 0 and 1 that callers
    // expect.
    EViewType->addButton(ViewRows, 0);
    EViewType->addButton(ViewChart, 1);
    // One button has to be checked from the start, otherwise checkedId would give -1.
    ViewRows->setChecked(true);
    auto* columns = new QHBoxLayout(box);
    columns->addWidget(ViewRows);
    columns->addWidget(ViewChart);

    BtOK = new QPushButton(QStringLiteral("确定"), this);
    BtOK->setDefault(true);
    BtCancel = new QPushButton(QStringLiteral("取消"), this);
    // OK closes the dialog only through ValidInput, the place where a check can hold it open.
    connect(BtOK, &QPushButton::clicked, this, [this] {
        if (ValidInput()) accept();
    });
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* yearRow = new QHBoxLayout;
    yearRow->addStretch();
    yearRow->addWidget(EYear);
    yearRow->addWidget(Label1);
    yearRow->addWidget(YearDown);
    yearRow->addWidget(YearUp);
    yearRow->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtOK);
    buttons->addWidget(BtCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addLayout(yearRow);
    layout->addStretch();
    layout->addWidget(box);
    layout->addStretch();
    layout->addLayout(buttons);
}

int TFmSelectYearwithViewType::Get_Year() const { return EYear->value(); }

// The spin box limits the value to its range, so 1500 becomes 1700.
void TFmSelectYearwithViewType::Set_Year(int Year) { EYear->setValue(Year); }

int TFmSelectYearwithViewType::Get_ViewType() const { return EViewType->checkedId(); }

int TYearChoice::Ask() {
    TFmSelectYearwithViewType dialog;
    DateRange::TYear thisYear;
    thisYear.FromDate(Now());
    dialog.Set_Year(thisYear.Year - 1);
    // Leaves before any field is written, which keeps the former choice after a cancel.
    if (UIService().ExecDialog(dialog) != QDialog::Accepted) return 1;
    const int year = dialog.Get_Year();
    FViewType = dialog.Get_ViewType();
    // The year 2023 gives "2023 年 ", with the closing blank kept as part of the text.
    DateRangeDesc = Format(u"%d 年 ", {year});
    bt = YearBetweenAnd(year);
    return 0;
}

} // namespace kv
