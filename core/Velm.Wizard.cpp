// The wizard engine.
#include "core/Velm.Wizard.h"
#include "core/UIService.h"
#include "core/Velm.Wizard.Fm.h"

#include <QApplication>

namespace kv {

bool TWizEngine::DoWizard(IWizContext* context) {
    Q_ASSERT(context);
    Ref<IWizContext> keep(context); // alive for the whole run
    TFmWizard form(QApplication::activeWindow());
    form.Init(context);
    return UIService().ExecDialog(form) == QDialog::Accepted;
}

} // namespace kv
