// Menu items made from small descriptions (TMenuMaker), a collector of made items (TMenuItems)
// and the hold menu: check options that keep values from one new entry to the next, whose
// states are kept as a bit mask. Items made here have no owner until AddMenuItems adopts them.
#pragma once

#include "core/Interface.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace kv {

struct TMenuMaker {
    QString Caption;
    std::function<void(QObject* sender)> OnClick; // runs inside the guard
    bool Enabled = true;
    bool AutoCheck = false; // a click toggles the check mark
    bool Checked = false;
    int32_t Tag = 0; // the item's data

    // Enabled, not checked, tag 0; Caption and OnClick stay.
    void Init();
    QAction* Build() const;
};

// The tag of an item made by TMenuMaker (0 for other items).
int32_t MenuItemTag(const QAction* item);
// An item with the caption "-" that shows as a separator.
QAction* NewSeparatorItem();
// An item with the caption that opens a submenu of the items; the item owns them.
QAction* NewSubMenuItem(const QString& caption, const QList<QAction*>& items);
// Appends the items to the menu, which owns them from then on.
void AddMenuItems(QWidget* menu, const QList<QAction*>& items);
// Empties the menu (deleting the items it owns) and gives it the items, which it owns from then on.
void RefillMenu(QMenu* menu, const QList<QAction*>& items);

struct TMenuItems {
    QList<QAction*> Items;

    void Clear() { Items.clear(); }
    void Add(QAction* item) { Items.append(item); }
    void AddArray(const QList<QAction*>& items) { Items.append(items); }
    QList<QAction*> ToArray() const { return Items; }
};

void AssignMenuItems(QList<QAction*>& target, const QList<QAction*>& source);

struct THoldValue {
    QString Caption;
    bool Checked = false;
};

struct THoldMenu {
    QString UniqueString; // the key under which the owner keeps the mask
    QList<THoldValue> HoldItems;

    void AddItem(const QString& caption, bool checked) { HoldItems.append({caption, checked}); }
    void Clear() { HoldItems.clear(); }
    QStringList Captions() const;
    // Bit i set when option i is checked; options from 32 on do not count.
    int32_t CheckedMask() const;
    // The options become the captions; option i is checked when bit i of the mask is set.
    void SetItems(const QStringList& captions, int32_t mask);
    bool HasItems() const { return !HoldItems.isEmpty(); }
    // One auto-check item per option (tag = index), a separator, and the disabled item
    // "保存为默认设置"; answers 0. The items change this hold menu: it must outlive them.
    HRESULT BuildMenuItems(QList<QAction*>& items);
    // Copies the clicked item's check mark into the option its tag names.
    void MenuItemClick(QObject* sender);
};

} // namespace kv
