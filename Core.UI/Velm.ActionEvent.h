// Action objects: small reference-counted commands behind IActionEvent (run) and IActionEvent2
// (run, enabled test, caption), made from functions or methods by TActBuilder. Tool buttons,
// button cells of lists and the pages' commands hand them around; whoever holds one runs it
// with DoAction and refreshes its view when the answer is 0.
#pragma once

#include "core/uBaseClass.h"

#include <QString>

#include <functional>

class QObject;

namespace kv {

// A handler that is told which object sent it (null when no object did).
using TNotifyEvent = std::function<void(QObject* Sender)>;

class IActionEvent : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{01F787CA-30CB-4223-843E-9A374600326B}");
    // S_OK when the action did something that asks for a refresh.
    virtual HRESULT DoAction() = 0;
};

class IActionEvent2 : public virtual IActionEvent {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{04153436-7D6C-48F2-98C1-426CF1BFF5B3}");
    virtual bool CheckEnAbled() = 0;
    virtual QString Caption() = 0;
};

class TFuncActionEvent : public TLifeObject, public virtual IActionEvent {
public:
    using TFunc = std::function<HRESULT()>;

    explicit TFuncActionEvent(TFunc func) : Func(std::move(func)) {}
    // The function's answer; S_FALSE without a function.
    HRESULT DoAction() override { return Func ? Func() : S_FALSE; }

    TFunc Func;
};

class TFunc2ActionElement : public TFuncActionEvent, public virtual IActionEvent2 {
public:
    TFunc2ActionElement(TFunc func, std::function<bool()> checkEnAbleFunc, QString title)
        : TFuncActionEvent(std::move(func)), Title(std::move(title)),
          CheckEnAbleFunc(std::move(checkEnAbleFunc)) {}
    // The check's answer; enabled without a check.
    bool CheckEnAbled() override { return CheckEnAbleFunc ? CheckEnAbleFunc() : true; }
    QString Caption() override { return Title; }

    QString Title;
    std::function<bool()> CheckEnAbleFunc;
};

struct TActBuilder {
    static Ref<IActionEvent> Build_ActionEvent(TFuncActionEvent::TFunc func);
    // Runs object->*method(). The object must outlive the action; a null method or object
    // gives an action that answers S_FALSE.
    template <class Obj> static Ref<IActionEvent> Build_ActionEvent(HRESULT (Obj::*method)(), Obj* object) {
        if (!method || !object) return Build_ActionEvent(TFuncActionEvent::TFunc());
        return Build_ActionEvent([method, object] { return (object->*method)(); });
    }
    static Ref<IActionEvent2> Build_ActionEvent2(TFuncActionEvent::TFunc func,
                                                 std::function<bool()> checkEnAbleFunc, const QString& title);
};

} // namespace kv
