// The append dialog's continue box and hold options.
#include "core/velm.Append.Fm.h"
#include "core/UIService.h"

#include <QCheckBox>
#include <QMenu>
#include <QToolButton>

namespace kv {

// Ties a ">>" button to the continue box and turns the hold options of an append context into its
// popup menu. The constructor builds both controls, Init reads captions and a mask from the
// context into HoldMenus, and a click on the button builds the menu from them, so Init must run
// before a click has options to show.
TFmAppend::TFmAppend(QWidget* parent)
    : TFmEditor(parent), cbContinue(new QCheckBox(QStringLiteral("保存后,继续新增"), this)),
      BOption(new QToolButton(this)) {
    cbContinue->setObjectName(QStringLiteral("cbContinue"));
    cbContinue->setGeometry(68, 408, 170, 25);
    BOption->setObjectName(QStringLiteral("BOption"));
    BOption->setText(QStringLiteral(">>"));
    BOption->setAutoRaise(true);
    BOption->setGeometry(245, 410, 23, 22);
    BOption->hide();
    // The button starts hidden to match the unchecked box; toggled also fires on setChecked from
    // code, so the two stay in step.
    connect(cbContinue, &QCheckBox::toggled, this,
            Guarded([this](bool checked) { BOption->setVisible(checked); }));
    connect(BOption, &QToolButton::clicked, this, Guarded([this] { BOptionClick(); }));
}

void TFmAppend::Init(IEditContext* context) {
    TFmEditor::Init(context);
    if (Ref<IObjAppendContext> append = Supports<IObjAppendContext>(context)) {
        QStringList captions;
        int32_t mask = 0;
        append->Init_HoldValues(captions, mask);
        HoldMenus.SetItems(captions, mask);
    }
}

void TFmAppend::BOptionClick() {
    if (!HoldMenus.HasItems()) return;
    QList<QAction*> items;
    HoldMenus.BuildMenuItems(items);
    // PpmHold is reused by each click, so the entries of the previous one are dropped first.
    PpmHold->clear();
    AddMenuItems(PpmHold, items);
    UIService().PopupMenu(*PpmHold, BOption->mapToGlobal(QPoint(0, BOption->height())));
}

} // namespace kv
