// Action objects made from functions, methods and notify handlers.
#include "Core.UI/Velm.ActionEvent.h"

namespace kv {

// Both builders move the given functions into a new action and return it as a counted reference.
// An empty function is accepted here and makes DoAction answer S_FALSE.
Ref<IActionEvent> TActBuilder::Build_ActionEvent(TFuncActionEvent::TFunc func) {
    return Ref<IActionEvent>(new TFuncActionEvent(std::move(func)));
}

Ref<IActionEvent2> TActBuilder::Build_ActionEvent2(TFuncActionEvent::TFunc func,
                                                   std::function<bool()> checkEnAbleFunc,
                                                   const QString& title) {
    return Ref<IActionEvent2>(new TFunc2ActionElement(std::move(func), std::move(checkEnAbleFunc), title));
}

} // namespace kv
