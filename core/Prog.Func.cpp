// The About box and the online upgrade of the program object.
#include "core/Prog.Func.h"
#include "core/UIService.h"
#include "core/Velm.FmAbout.h"
#include "core/Velm.UpgradeEvent.h"

#include <QApplication>

namespace kv {

int TProgFunc::ShowAbout() const {
    TFmAbout form(QApplication::activeWindow());
    form.LoadProg(Prog);
    UIService().ExecDialog(form);
    return 0;
}

int TProgFunc::DoUpgrade() const {
    return TUpgradeEvent::DoUpgrade(Prog, AccountBookIID);
}

} // namespace kv
