// Menu items from descriptions, and the hold menu's options and mask.
#include "core/velm.HoldMenu.h"
#include "core/UIService.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace kv {

void TMenuMaker::Init() {
    Enabled = true;
    AutoCheck = false;
    Checked = false;
    Tag = 0;
}

QAction* TMenuMaker::Build() const {
    auto* item = new QAction(Caption);
    item->setEnabled(Enabled);
    // An item is offered only when it can run: a caller whose command needs a slot, factory or
    // registered kind passes OnClick only while that is filled, so the item shows once it exists.
    item->setVisible(bool(OnClick));
    // A check mark shows only on a checkable action; without AutoCheck a click puts it back.
    item->setCheckable(AutoCheck || Checked);
    item->setChecked(Checked);
    item->setData(Tag);
    const bool autoCheck = AutoCheck;
    QObject::connect(item, &QAction::triggered, item, Guarded([item, autoCheck, onClick = OnClick] {
                         if (!autoCheck && item->isCheckable()) item->setChecked(!item->isChecked());
                         if (onClick) onClick(item);
                     }));
    return item;
}

int32_t MenuItemTag(const QAction* item) {
    return item ? item->data().toInt() : 0;
}

QAction* NewSeparatorItem() {
    // A separator has no text: a separator with text is drawn as a section heading.
    auto* item = new QAction();
    item->setSeparator(true);
    return item;
}

QAction* NewSubMenuItem(const QString& caption, const QList<QAction*>& items) {
    auto* item = new QAction(caption);
    auto* menu = new QMenu(caption);
    AddMenuItems(menu, items);
    item->setMenu(menu);
    QObject::connect(item, &QObject::destroyed, menu, [menu] { delete menu; });
    return item;
}

void AddMenuItems(QWidget* menu, const QList<QAction*>& items) {
    Q_ASSERT(menu);
    for (QAction* item : items) {
        item->setParent(menu);
        menu->addAction(item);
    }
}

void RefillMenu(QMenu* menu, const QList<QAction*>& items) {
    Q_ASSERT(menu);
    menu->clear();
    AddMenuItems(menu, items);
}

void AssignMenuItems(QList<QAction*>& target, const QList<QAction*>& source) {
    target = source;
}

QStringList THoldMenu::Captions() const {
    QStringList captions;
    for (const THoldValue& value : HoldItems)
        captions.append(value.Caption);
    return captions;
}

int32_t THoldMenu::CheckedMask() const {
    uint32_t mask = 0;
    for (int i = 0; i < std::min<int>(HoldItems.size(), 32); ++i)
        if (HoldItems[i].Checked) mask |= uint32_t(1) << i;
    return int32_t(mask);
}

void THoldMenu::SetItems(const QStringList& captions, int32_t mask) {
    HoldItems.clear();
    for (int i = 0; i < captions.size(); ++i)
        AddItem(captions[i], i < 32 && (uint32_t(mask) >> i & 1));
}

HRESULT THoldMenu::BuildMenuItems(QList<QAction*>& items) {
    items.clear();
    for (int i = 0; i < HoldItems.size(); ++i) {
        TMenuMaker maker;
        maker.Caption = HoldItems[i].Caption;
        maker.OnClick = [this](QObject* sender) { MenuItemClick(sender); };
        maker.AutoCheck = true;
        maker.Checked = HoldItems[i].Checked;
        maker.Tag = i;
        items.append(maker.Build());
    }
    items.append(NewSeparatorItem());
    TMenuMaker save;
    save.Caption = QStringLiteral("保存为默认设置");
    save.Enabled = false;
    items.append(save.Build());
    return S_OK;
}

void THoldMenu::MenuItemClick(QObject* sender) {
    auto* item = qobject_cast<QAction*>(sender);
    if (!item) return;
    const int index = MenuItemTag(item);
    if (index >= 0 && index < HoldItems.size()) HoldItems[index].Checked = item->isChecked();
}

} // namespace kv
