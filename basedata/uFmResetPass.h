// The password dialogs: a new password typed twice for another user (reset), and the
// logged-in user's own change with the old password first. Each edit shows stars and is emptied
// when entered; Enter in the repeat edit is OK; OK holds the dialog open with a warning while
// the two new passwords differ.
#pragma once

#include <QDialog>

class QFormLayout;
class QLineEdit;
class QPushButton;

namespace kv {

// Invariant: the dialog closes with OK only when the new password and its repeat are the same
// text, letter case included (a case slip would store a password never typed twice).
class TFmResetPass : public QDialog {
public:
    explicit TFmResetPass(QWidget* Parent = nullptr);

    QLineEdit* EPassWrd;    // "新密码(&N)"
    QLineEdit* ERptPassWrd; // "重复密码(&R)"
    QPushButton* BtOk;      // "确定"
    QPushButton* BtCancel;  // "取消(&C)"

    // The action behind OK: the warning "密码不一致,请重新输入", else accept.
    void acChangOk();

protected:
    // A starred edit emptied when entered, named Name, under the caption in the form.
    QLineEdit* AddPassEdit(const QString& Name, const QString& Caption, int Row = -1);
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QFormLayout* FForm;
};

} // namespace kv
