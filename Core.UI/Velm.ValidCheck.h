// Input checks of forms: each check tests one control and raises a validation exception with
// the title and hint the user sees; DoOnInvlaid shows such an exception as a balloon at the
// control (or at a screen point). Validate runs a form's checks as one block: the first failing
// check is shown and the answer is false. Errors that are not validation failures are not
// validation's to show: they leave Validate for the caller's guard and its error box.
#pragma once

#include "core/Exception.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

class QLineEdit;

namespace kv {

class TElementEdit;
class TMoneyEdit;

extern const QString SValidMustInput;     // "必录项"
extern const QString SValidInvalidData;   // "数据无效"
extern const QString SValidCannotBlank;   // "[%s]不能为空。"
extern const QString SValidAutoSNHint;    // "点击 %s>> 标签按钮可自动生成编号。"
extern const QString SValidSelectHint;    // "点击 %s... 标签按钮可进行选择输入。"
extern const QString SValidCannotRepeat;  // "[%s]不能为重复。"
extern const QString SValidNotZeroMoney;  // "%s需不等于零"

// A failure the user corrects: the message is never shown, only Title and Hint.
class EInfoException : public Exception {
public:
    EInfoException(QString title, QString hint);
    QString Title;
    QString Hint;
};

class EControlValidException : public EInfoException {
public:
    EControlValidException(QWidget* control, QString title, QString hint);
    QPointer<QWidget> Control; // where the balloon points and which control gets the focus
};

class EPtValidException : public EInfoException {
public:
    EPtValidException(const QPoint& point, QString title, QString hint);
    QPoint pt; // screen coordinates
};

struct TExceptMaker {
    QString Title;
    QString Hint;

    [[noreturn]] void RaiseControlValidException(QWidget* Control) const;
    [[noreturn]] void RaisePtValidException(const QPoint& Point) const;
};

class TValidCheck {
public:
    // Fails on an empty text (blanks count as text).
    static void Check_AutoSN(QLineEdit* Edit, const QString& EditName);
    // Fails when no element is bound, whatever the text.
    static void Check_BlankEdit(TElementEdit* Edit, const QString& EditName);
    static void Check_BlankEdit(QLineEdit* Edit, const QString& EditName);
    // Fails when Dup answers true for the edit's text; Dup is asked once.
    static void Check_DupValue(QLineEdit* Edit, const QString& EditName, const std::function<bool(const QString&)>& Dup);
    // Fails when the evaluated amount is 0 (an expression that does not evaluate included).
    static void Check_ZeroMoney(TMoneyEdit* Edit, const QString& EditName);
    [[noreturn]] static void RaiseInvalid(QWidget* Edit, const QString& Title, const QString& Hint);

    // Shows a validation exception as a balloon; any other exception shows nothing.
    static void DoOnInvlaid(const std::exception& E);

    // Runs the checks; the first validation failure is shown and answers false. Other
    // exceptions propagate to the caller.
    static bool Validate(const std::function<void()>& Checks);
};

} // namespace kv
