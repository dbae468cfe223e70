// The generic rights questions, the refusal text and the refusal page.
#include "accountbook/Velm.Power.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/velm.MsgBox.h"

#include <QCoreApplication>

namespace kv {

QString NoRightMessage(const QString& UserName, const QString& Operation) {
    // The numbers in %0:s and %1:s pick the values by position in the list, so the user's name
    // must stay first.
    return Format(u"用户 %0:s 没有权限进行 %1:s 操作,操作取消!\r\n\r\n请联系管理员调整权限或以其他用户登陆。",
                  {UserName, Operation});
}

// ---- TNoPowerViewElement ----

TNoPowerViewElement::TNoPowerViewElement(const QString& Title, const QString& Info)
    : Finfo(Info), FTitle(Title) {
    SetRandomUniqueIID();
}

QString TNoPowerViewElement::Hint() {
    return u"无权查阅"_qs;
}

QString TNoPowerViewElement::TypeName() {
    return u"无权查阅"_qs;
}

Variant TNoPowerViewElement::Data() {
    // The text is HTML, and Finfo is appended unchanged, so markup in it takes effect on the page.
    return QString(u"你无相关权限查阅!<br>"_qs + Finfo);
}

// ---- TPower ----

Ref<IAccountElement> TPower::ActiveAccount() const {
    // Null without an account book; the callers test the result before use, which turns a missing
    // book or user into a refusal.
    return AccountBook ? AccountBook->Get_ActiveAccountElement() : nullptr;
}

bool TPower::HasPower(const TGUID& Kind, int Op) const {
    Ref<IAccountElement> account = ActiveAccount();
    return account && account->HasPower(Kind, Op);
}

bool TPower::GetOPs(const TGUID& Kind) const {
    Ref<IAccountElement> account = ActiveAccount();
    return account && account->GetOPs(Kind);
}

bool TPower::CanAppendVoucher(const TGUID& Kind) const {
    // The right to create is enough; failing that, the user's view right on the kind is accepted
    // too. HasPower fetches the user itself, so he is fetched again below.
    if (HasPower(Kind, 1)) return true;
    Ref<IAccountElement> account = ActiveAccount();
    return account && account->HasViewPower(Kind);
}

QString TPower::NoRightText(const QString& Operation) const {
    Ref<IAccountElement> account = ActiveAccount();
    // Without a user the name is empty and the message still comes out whole.
    return NoRightMessage(account ? account->Get_UserName() : QString(), Operation);
}

void TPower::ShowNoRight(const QString& Operation) const {
    TMsgBox{QCoreApplication::applicationName(), NoRightText(Operation)}.Warning();
}

void TPower::RaiseNoRight(const QString& Operation) const {
    // Carries the same text as ShowNoRight, but leaves the caller's operation at once.
    throw Exception(NoRightText(Operation));
}

Ref<IViewElement> TPower::CreateNoPowerView(const QString& Title, const QString& Info) {
    return MakeRef<TNoPowerViewElement>(Title, Info);
}

} // namespace kv
