// The rows of the base-data frames and their place in the edit dialog.
#include "basedata/B.EditFrame.h"

#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace kv {

// Lays out captioned controls in a grid of four columns, caption and control twice over, where
// only the control columns stretch. FRow is the shared cursor: it points at the next free row, and
// the methods that open a row move it on, so the order of calls decides the layout. The free
// functions serve the dialog around the frame, placing it in its panel and offering the numbering
// option.
TEditFrameBuilder::TEditFrameBuilder(QWidget* Frame) : FFrame(Frame), FGrid(new QGridLayout(Frame)) {
    FGrid->setContentsMargins(16, 12, 16, 12);
    FGrid->setHorizontalSpacing(8);
    FGrid->setVerticalSpacing(6);
    FGrid->setColumnStretch(1, 1);
    FGrid->setColumnStretch(3, 1);
}

namespace {

QLineEdit* NewEdit(QWidget* Frame, const QString& Name, int MaxLength) {
    auto* edit = new QLineEdit(Frame);
    edit->setObjectName(Name);
    if (MaxLength > 0) edit->setMaxLength(MaxLength);
    return edit;
}

} // namespace

QLineEdit* TEditFrameBuilder::Edit(const QString& Name, const QString& Caption, int MaxLength, int Column) {
    QLineEdit* edit = NewEdit(FFrame, Name, MaxLength);
    auto* label = new QLabel(Caption, FFrame);
    label->setBuddy(edit);
    // Column 0 opens a row and column 1 joins the row just opened. The first call takes row 0 and
    // sets FRow to 1; a following call with column 1 gets 1 - 1 = 0. A column 1 call therefore
    // needs a row before it.
    const int row = Column == 0 ? FRow++ : FRow - 1;
    FGrid->addWidget(label, row, Column * 2);
    FGrid->addWidget(edit, row, Column * 2 + 1);
    return edit;
}

QLineEdit* TEditFrameBuilder::WideEdit(const QString& Name, const QString& Caption, int MaxLength) {
    QLineEdit* edit = NewEdit(FFrame, Name, MaxLength);
    auto* label = new QLabel(Caption, FFrame);
    label->setBuddy(edit);
    FGrid->addWidget(label, FRow, 0);
    FGrid->addWidget(edit, FRow, 1, 1, 3);
    ++FRow;
    return edit;
}

QPlainTextEdit* TEditFrameBuilder::Memo(const QString& Name, const QString& Caption) {
    auto* memo = new QPlainTextEdit(FFrame);
    memo->setObjectName(Name);
    // Tab leaves the memo instead of typing a tab character, which keeps keyboard movement through
    // the frame working.
    memo->setTabChangesFocus(true);
    auto* label = new QLabel(Caption, FFrame);
    label->setBuddy(memo);
    FGrid->addWidget(label, FRow, 0, Qt::AlignTop);
    FGrid->addWidget(memo, FRow, 1, 1, 3);
    // Spare height goes to the memo's row, so the line edits keep their size.
    FGrid->setRowStretch(FRow, 1);
    ++FRow;
    return memo;
}

void AttachFrame(QWidget* Frame, QWidget* Parent) {
    if (!Frame || !Parent) return;
    // Earlier children are hidden, not deleted, since they may have another owner.
    for (QWidget* other : Parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (other != Frame) other->hide();
    Frame->setParent(Parent);
    if (QLayout* layout = Parent->layout()) layout->addWidget(Frame);
    // Changing the parent hides a widget in Qt, so it has to be shown again explicitly.
    Frame->show();
}

void AutoSNHoldValues(QStringList& Captions, int32_t& Mask) {
    Captions = QStringList{u"自动编号"_qs};
    // Bit 0 stands for the single caption, the same bit that TCustElement::ClearByHold tests.
    Mask = 1;
}

} // namespace kv
