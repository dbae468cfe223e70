// The edit engine's dialog runs and write-back.
#include "core/velm.Editor.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Variant.h"
#include "core/velm.Append.Fm.h"
#include "core/velm.Task.Fm.h"

#include <QCheckBox>

#include <memory>

namespace kv {

namespace {

// Runs body over a new dialog of type Form and detaches the context's frame before the
// dialog goes, whatever happens.
template <class Form, class Body> bool RunDialog(IUIContext* context, Body body) {
    Q_ASSERT(context);
    auto form = std::make_unique<Form>();
    bool result;
    try {
        result = body(*form);
    } catch (...) {
        // form is declared outside the try block, so it still exists here and the frame can leave
        // it before the rethrow destroys it.
        context->DetachUI();
        throw;
    }
    context->DetachUI();
    return result;
}

void CheckWritten(HRESULT hr, IUIContext* context) {
    // Only negative codes are failures; S_OK and other success codes pass. The cast through
    // uint32_t stops sign extension to 64 bits: -2147467259 is shown as 80004005, without eight
    // leading f digits.
    if (hr < 0)
        throw Exception(Format(u"%s 写入失败,错误码 %x", {context->Get_Caption(), int64_t(uint32_t(hr))}));
}

void WriteBack(TFmEditor& form, IInterface* object, IObjEditContext* context) {
    Ref<IObjEditStatusContext> status = Supports<IObjEditStatusContext>(context);
    // Both conditions are needed: StatusClick also sets the flag when the context has no status
    // support, and then the plain write applies.
    if (form.bSbClicked && status)
        CheckWritten(status->WriteObjWithStatus(object, form.StatusIndex), context);
    else
        CheckWritten(context->WriteObj(object), context);
}

} // namespace

bool TEditEngine::DoEditRec(void* buffer, const Ref<IBuffEditContext>& context) {
    return RunDialog<TFmEditor>(context.get(), [&](TFmEditor& form) {
        form.Init(context.get());
        // Init has to come first, since it makes the context create the controls that this read
        // fills.
        context->ReadBuff(buffer);
        if (UIService().ExecDialog(form) != QDialog::Accepted) return false;
        // A failed write throws through RunDialog, which detaches the frame on the way, so the
        // caller gets an exception and not true.
        CheckWritten(context->WriteBuff(buffer), context.get());
        return true;
    });
}

bool TEditEngine::DoEditObj(IInterface* object, const Ref<IObjEditContext>& context) {
    return RunDialog<TFmEditor>(context.get(), [&](TFmEditor& form) {
        form.Init(context.get());
        context->ReadObj(object);
        if (UIService().ExecDialog(form) != QDialog::Accepted) return false;
        WriteBack(form, object, context.get());
        return true;
    });
}

bool TEditEngine::DoAppend(IInterface* object, const Ref<IObjAppendContext>& context, int32_t& holdMask,
                           bool& continueAppend) {
    // Set before the dialog runs, so it is false after a cancel and also after an exception.
    continueAppend = false;
    return RunDialog<TFmAppend>(context.get(), [&](TFmAppend& form) {
        form.Init(context.get());
        context->ReadObj(object);
        if (UIService().ExecDialog(form) != QDialog::Accepted) return false;
        WriteBack(form, object, context.get());
        continueAppend = form.cbContinue->isChecked();
        // Read here because the form is gone once RunDialog returns, and after WriteBack so that a
        // failed write leaves holdMask alone. Options 0 and 2 checked give 5.
        holdMask = form.HoldMenus.CheckedMask();
        return true;
    });
}

bool TEditEngine::DoTask(const Ref<ITaskContext>& context) {
    return RunDialog<TFmTask>(context.get(), [&](TFmTask& form) {
        form.Init(context.get());
        return UIService().ExecDialog(form) == QDialog::Accepted;
    });
}

} // namespace kv
