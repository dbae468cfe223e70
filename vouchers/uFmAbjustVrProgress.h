// The dialog "调整销售进度": the sales progress of a quotation chosen among "报价", "成交" and
// "撤销", with a note. It only asks; the caller writes the choice.
#pragma once

#include <QDialog>
#include <QString>

class QButtonGroup;
class QPlainTextEdit;
class QPushButton;

namespace kv {

class TFmAbjustVrProgress : public QDialog {
public:
    explicit TFmAbjustVrProgress(QWidget* Parent = nullptr);

    // The text of the chosen progress; "报价" until another is chosen.
    QString Progress() const;

    QPlainTextEdit* EPriceReason; // "调整说明"
    QPushButton* BtOK;
    QPushButton* BtCancel;

private:
    QButtonGroup* EProgress;
};

} // namespace kv
