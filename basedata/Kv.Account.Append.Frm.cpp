// The new-account frame's controls and its rights presets.
#include "basedata/Kv.Account.Append.Frm.h"

#include "basedata/B.EditFrame.h"
#include "basedata/Kv.Account.ChangePower.Frm.h"

#include "Core.UI/Velm.GridEdit.h"
#include "Core.UI/uElementEdit.h"
#include "core/UIService.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

TFrmKvAccount::TFrmKvAccount(QWidget* Parent) : QWidget(Parent) {
    setObjectName(u"FrmKvAccount"_qs);
    TEditFrameBuilder rows(this);
    EUserName = rows.Edit(u"EUserName"_qs, u"用户名"_qs, 50);
    EPassWord = rows.Edit(u"EPassWord"_qs, u"密码"_qs, 50);
    EPassWord->setEchoMode(QLineEdit::Password);
    EPassWordConfim = rows.Edit(u"EPassWordConfim"_qs, u"确认密码"_qs, 50, 1);
    EPassWordConfim->setEchoMode(QLineEdit::Password);
    ENikeNane = rows.Edit(u"ENikeNane"_qs, u"使用者姓名"_qs, 50);

    QGridLayout* grid = rows.Grid();
    LOrganElement = new QToolButton(this);
    LOrganElement->setObjectName(u"LOrganElement"_qs);
    LOrganElement->setText(u"联系人...  "_qs);
    LOrganElement->setAutoRaise(true);
    ELinkManElement = new TElementEdit(this);
    ELinkManElement->setObjectName(u"ELinkManElement"_qs);
    // NextRow is the first free row, so one less is the row built last, whose right half takes the
    // link man. If NextRow gives 3, the link man is in row 2, the presets in 3, the limit label in
    // 4 and the rights page in 5.
    int row = rows.NextRow() - 1;
    grid->addWidget(LOrganElement, row, 2);
    grid->addWidget(ELinkManElement, row, 3);

    ++row;
    auto* presetLabel = new QLabel(u"想授予该用户何种管理权限"_qs, this);
    ComboBoxEx1 = new QComboBox(this);
    ComboBoxEx1->setObjectName(u"ComboBoxEx1"_qs);
    ComboBoxEx1->addItems(PresetNames());
    // No preset is selected at first, so the combo box does not suggest that the rights read from
    // the account match one.
    ComboBoxEx1->setCurrentIndex(-1);
    grid->addWidget(presetLabel, row, 0, 1, 2);
    grid->addWidget(ComboBoxEx1, row, 2, 1, 2);
    ++row;
    LGrantLimit = new QLabel(u"您没有修改权限(停启用)的权限，只能授予自己拥有的权限"_qs, this);
    LGrantLimit->setObjectName(u"LGrantLimit"_qs);
    LGrantLimit->setWordWrap(true);
    LGrantLimit->hide();
    grid->addWidget(LGrantLimit, row, 0, 1, 4);
    // The rows above were placed directly in the grid, so the builder has to be told that they are
    // taken.
    rows.SkipTo(row + 1);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(u"PageControl1"_qs);
    auto* page = new QWidget;
    page->setObjectName(u"TabSheet1"_qs);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    DrawGrid1 = NewRightsGrid(page);
    DrawGrid1->setMinimumHeight(300);
    pageLayout->addWidget(DrawGrid1);
    PageControl1->addTab(page, u"功能"_qs);
    grid->addWidget(PageControl1, row + 1, 0, 1, 4);
    grid->setRowStretch(row + 1, 1);
    setMinimumWidth(580);

    // The activated signal comes only from a user's choice, also when the same entry is chosen
    // again. Setting the index in code therefore never overwrites the rights, and choosing a
    // preset twice applies it afresh.
    QObject::connect(ComboBoxEx1, &QComboBox::activated, this,
                     Guarded([this](int Index) { ApplyPreset(Index); }));
    setTabOrder(EUserName, EPassWord);
    setTabOrder(EPassWord, EPassWordConfim);
    setTabOrder(EPassWordConfim, ENikeNane);
    setTabOrder(ENikeNane, ComboBoxEx1);
    setTabOrder(ComboBoxEx1, ELinkManElement);
    setTabOrder(ELinkManElement, DrawGrid1);
}

// The positions matter: ApplyPreset treats 0 as the preset for everything, and PresetCatalog picks
// the catalog by the same index.
QStringList TFrmKvAccount::PresetNames() {
    return {u"超级管理员"_qs, u"销售管理"_qs, u"进货管理"_qs, u"调拨管理"_qs, u"自定义权限"_qs};
}

QString TFrmKvAccount::PresetCatalog(int Index) {
    // The purchase and transfer presets grant the catalogs that hold those vouchers.
    switch (Index) {
    case 1:
        return u"销售管理"_qs;
    case 2:
        return u"订购管理"_qs;
    case 3:
        return u"物流管理"_qs;
    case 4:
        return u"自定义权限"_qs;
    default:
        return QString();
    }
}

// Every item is overwritten, so earlier ticks are lost, also in items outside the preset's
// catalog.
void TFrmKvAccount::ApplyPreset(int Index) {
    if (Index < 0 || !AuthorityRowSet) return;
    const QString catalog = PresetCatalog(Index);
    for (const Ref<IAuthorityELement>& item : AuthorityElementsOf(Supports<ICollection>(AuthorityRowSet)->Get_Elements().get())) {
        auto* element = dynamic_cast<TAuthorityElement*>(item.get());
        // An item that is no TAuthorityElement has no known operations and ends up with none, even
        // under preset 0.
        const int32_t all = element ? element->AllOps() : 0;
        const bool grant = Index == 0 || item->Catalog() == u"公用"_qs || item->Catalog() == catalog;
        // With operations 0111 in all and 0101 grantable, a granted item gets 0101.
        item->Set_Ops(grant ? all & GrantableOps(*item) : 0);
    }
    // The items were changed behind the grid, which has to read them again to show the new ticks.
    DrawGrid1->ReadLines();
}

// Rights already shown are not cut here; GrantsBeyondLimit reports those that exceed the limit.
void TFrmKvAccount::LimitGrants(const TAuthorityElements& Own) {
    FLimited = true;
    FOwn = Own;
    LGrantLimit->show();
}

// Without a limit all bits are set, so masking changes nothing. Under a limit, an item that the
// granting user does not have yields 0, and nothing of it may be granted.
int32_t TFrmKvAccount::GrantableOps(IAuthorityELement& Item) const {
    if (!FLimited) return ~int32_t(0);
    for (const Ref<IAuthorityELement>& own : FOwn)
        if (own->IID() == Item.IID()) return own->Get_Ops();
    return 0;
}

QStringList TFrmKvAccount::GrantsBeyondLimit() const {
    QStringList beyond;
    if (!FLimited || !AuthorityRowSet) return beyond;
    for (const Ref<IAuthorityELement>& item : AuthorityElementsOf(Supports<ICollection>(AuthorityRowSet)->Get_Elements().get())) {
        // With 0110 ticked and 0011 grantable, extra is 0100, and the loop below names bit 2.
        const int32_t extra = item->Get_Ops() & ~GrantableOps(*item);
        if (!extra) continue;
        QStringList operations;
        const QStringList names = item->Get_OpStrings();
        // A bit beyond the list of names is shown by its number, so no excess operation goes
        // unreported.
        for (int bit = 0; bit < 32; ++bit)
            if (extra & (int32_t(1) << bit)) operations << (bit < names.size() ? names[bit] : QString::number(bit));
        beyond << item->Caption() + u": "_qs + operations.join(u"、"_qs);
    }
    return beyond;
}

// The frame keeps the set that the grid edits, so presets, the limit check and the write-back all
// work on the ticks as shown.
void TFrmKvAccount::ShowRights(const Ref<IAuthoritySet>& Set) {
    AuthorityRowSet = Set;
    DrawGrid1->SetRowSet(Supports<IRowSet>(Set));
    DrawGrid1->FitColumnsToContent();
}

} // namespace kv
