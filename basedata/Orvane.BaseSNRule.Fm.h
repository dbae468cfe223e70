// The automatic number rule of a base-data kind: the dialog that sets a prefix and the style
// joining it to the running number, and the record that runs it and keeps the rule in the
// user's option store under the kind's class name. The dialog writes nothing itself.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"

#include <QDialog>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace kv {

// The styles, by index: 0 "前缀.n", 1 "前缀n", 2 "前缀-n".
class TFmAutoSNRule : public QDialog {
public:
    explicit TFmAutoSNRule(QWidget* Parent = nullptr);

    QLineEdit* EPreSN;
    QCheckBox* ENoPreSN;
    QGroupBox* ESNStyle;
    QButtonGroup* FStyles;
    QPushButton* BtOK;
    QPushButton* BtCancel;

    // The stored rule of KeyName; without a rule or with an empty prefix "无编号前缀" is checked.
    void ReadFrom(const QString& KeyName);
    int Style() const;
    // Empty while "无编号前缀" is checked.
    QString Prefix() const;

private:
    void ENoPreSNClick();
    // Refuses an empty prefix unless "无编号前缀" is checked.
    bool ValidInput();
};

struct TOVEventBuilder {
    Ref<ISqlAccountBookElement> AccountBookElement;

    // The dialog for the kind's class name; on OK the rule is stored and the answer is 1, on
    // cancel nothing is stored and the answer is 0.
    int EditAutoSNRule(const QString& KeyName) const;
};

} // namespace kv
