// The new-account frame: login name, password twice, the user's name, the link man the user
// stands for, a preset of rights and the rights grid. The frame holds the controls and applies
// a chosen preset to the rights it shows, within the rights its user may grant; its edit
// context fills, checks and reads it.
#pragma once

#include "accountbook/Sql.AuthoritySet.h"
#include "product/Kv.AccountBook.Buff.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;

namespace kv {

class TAdvDrawGrid;
class TElementEdit;

class TFrmKvAccount : public QWidget {
public:
    explicit TFrmKvAccount(QWidget* Parent = nullptr);

    // The presets in their order: "超级管理员" grants everything; the others grant every
    // operation of the items of their catalog and clear the rest.
    static QStringList PresetNames();
    // The catalog of the rights items that preset Index grants (besides the catalog "公用");
    // empty for "超级管理员", which grants every item. "自定义权限" names no catalog.
    static QString PresetCatalog(int Index);
    // Applies preset Index to the rights shown, cut to what may be granted (LimitGrants), and
    // redraws the grid; no preset (-1) changes nothing.
    void ApplyPreset(int Index);
    // Shows the set in the grid.
    void ShowRights(const Ref<IAuthoritySet>& Set);
    // From now on only the operations of Own (the items of the user who enters the account,
    // matched by GUID) may be granted: presets grant no more, and LGrantLimit says so.
    void LimitGrants(const TAuthorityElements& Own);
    // The operations ticked beyond the limit, one "item: operation、operation" text for each
    // item; empty without a limit.
    QStringList GrantsBeyondLimit() const;

    QLineEdit* EUserName;        // "用户名"
    QLineEdit* EPassWord;        // "密码", starred
    QLineEdit* EPassWordConfim;  // "确认密码", starred
    QLineEdit* ENikeNane;        // "使用者姓名"
    QComboBox* ComboBoxEx1;      // "想授予该用户何种管理权限"
    QLabel* LGrantLimit;         // shown while LimitGrants holds
    TElementEdit* ELinkManElement;
    QToolButton* LOrganElement;  // "联系人...  "
    QTabWidget* PageControl1;    // one page "功能"
    TAdvDrawGrid* DrawGrid1;

    Ref<IAuthoritySet> AuthorityRowSet;
    TAccountBuff BackBuff; // the edited row with its connection: the login name's test

private:
    // The mask of the item's kind that may be granted.
    int32_t GrantableOps(IAuthorityELement& Item) const;

    bool FLimited = false;
    TAuthorityElements FOwn;
};

} // namespace kv
