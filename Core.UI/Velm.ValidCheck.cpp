// The checks, the validation exceptions and their balloon.
#include "Core.UI/Velm.ValidCheck.h"

#include "Core.UI/Mneyedit.h"
#include "Core.UI/uElementEdit.h"
#include "core/SysUtils.h"
#include "core/velm.Ballon.h"
#include "core/velm.MsgBox.h"

#include <QLineEdit>

namespace kv {

// Tests form fields and turns a failure into a balloon at the control. A failing check fills a
// text template with the field's name and goes through RaiseInvalid, which throws; Validate
// catches the exception and passes it to DoOnInvlaid to be shown. Since a failure leaves by
// throwing, the checks after it do not run, so their order in the form's block decides which
// problem the user sees first.
const QString SValidMustInput = QStringLiteral("必录项");
const QString SValidInvalidData = QStringLiteral("数据无效");
const QString SValidCannotBlank = QStringLiteral("[%s]不能为空。");
const QString SValidAutoSNHint = QStringLiteral("点击 %s>> 标签按钮可自动生成编号。");
const QString SValidSelectHint = QStringLiteral("点击 %s... 标签按钮可进行选择输入。");
const QString SValidCannotRepeat = QStringLiteral("[%s]不能为重复。");
const QString SValidNotZeroMoney = QStringLiteral("%s需不等于零");

namespace {

const QString SValidFailed = QStringLiteral("验证无效");

// Supplies a single argument, so a template passed here must hold exactly one %s.
QString Named(const QString& format, const QString& name) {
    return Format(format, {name});
}

} // namespace

// A handler that knows only the base Exception gets the fixed text; what the user should read
// travels in Title and Hint.
EInfoException::EInfoException(QString title, QString hint)
    : Exception(SValidFailed), Title(std::move(title)), Hint(std::move(hint)) {}

// Control is a QPointer, so it turns null if the widget is destroyed before the exception is
// handled.
EControlValidException::EControlValidException(QWidget* control, QString title, QString hint)
    : EInfoException(std::move(title), std::move(hint)), Control(control) {}

EPtValidException::EPtValidException(const QPoint& point, QString title, QString hint)
    : EInfoException(std::move(title), std::move(hint)), pt(point) {}

void TExceptMaker::RaiseControlValidException(QWidget* Control) const {
    throw EControlValidException(Control, Title, Hint);
}

void TExceptMaker::RaisePtValidException(const QPoint& Point) const {
    throw EPtValidException(Point, Title, Hint);
}

void TValidCheck::Check_AutoSN(QLineEdit* Edit, const QString& EditName) {
    if (!Edit->text().isEmpty()) return;
    RaiseInvalid(Edit, SValidMustInput,
                 Named(SValidCannotBlank, EditName) + QStringLiteral("\r\n") + Named(SValidAutoSNHint, EditName));
}

void TValidCheck::Check_BlankEdit(TElementEdit* Edit, const QString& EditName) {
    if (Edit->HasElement()) return;
    RaiseInvalid(Edit, SValidMustInput,
                 Named(SValidCannotBlank, EditName) + QStringLiteral("\r\n") + Named(SValidSelectHint, EditName));
}

void TValidCheck::Check_BlankEdit(QLineEdit* Edit, const QString& EditName) {
    if (!Edit->text().isEmpty()) return;
    RaiseInvalid(Edit, SValidMustInput, Named(SValidCannotBlank, EditName));
}

void TValidCheck::Check_DupValue(QLineEdit* Edit, const QString& EditName,
                                 const std::function<bool(const QString&)>& Dup) {
    // Dup is asked about an empty text too, so a required field needs its blank check first. An
    // empty Dup throws std::bad_function_call, which Validate lets through.
    if (!Dup(Edit->text())) return;
    RaiseInvalid(Edit, SValidInvalidData, Named(SValidCannotRepeat, EditName));
}

void TValidCheck::Check_ZeroMoney(TMoneyEdit* Edit, const QString& EditName) {
    // Zero counts as missing input, hence the must-input title; a negative amount passes.
    if (!Edit->Value().IsZero()) return;
    RaiseInvalid(Edit, SValidMustInput, Named(SValidNotZeroMoney, EditName));
}

void TValidCheck::RaiseInvalid(QWidget* Edit, const QString& Title, const QString& Hint) {
    // The temporary dies as the throw unwinds; the exception carries its own copies of both
    // strings.
    TExceptMaker{Title, Hint}.RaiseControlValidException(Edit);
}

void TValidCheck::DoOnInvlaid(const std::exception& E) {
    // The casts look at the object's real type, so a plain EInfoException matches neither branch
    // and shows nothing.
    if (auto* control = dynamic_cast<const EControlValidException*>(&E))
        TMsgBox{control->Title, control->Hint}.BalloonAtControl(control->Control);
    else if (auto* point = dynamic_cast<const EPtValidException*>(&E))
        TMsgBox{point->Title, point->Hint}.BalloonAtPoint(point->pt.x(), point->pt.y(), bfNone);
}

bool TValidCheck::Validate(const std::function<void()>& Checks) {
    try {
        Checks();
        // Reached only when no check threw; with no checks failing, nothing is shown.
        return true;
    } catch (const EControlValidException& e) {
        DoOnInvlaid(e);
    } catch (const EPtValidException& e) {
        DoOnInvlaid(e);
    }
    // Only the two handlers lead here, after the balloon call. By then the block has been unwound
    // and its local objects are gone.
    return false;
}

} // namespace kv
