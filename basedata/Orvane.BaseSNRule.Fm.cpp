// The number rule dialog and its runner.
#include "basedata/Orvane.BaseSNRule.Fm.h"

#include "core/UIService.h"
#include "core/Velm.Prog.h"
#include "core/velm.MsgBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv {

// Lets the user choose a number prefix and the style that joins it to the running number, and
// stores the choice under a key name. EditAutoSNRule loads the stored rule with ReadFrom, runs the
// dialog, and writes the rule back only when it was accepted. The "no prefix" check box governs
// the rest: it disables the prefix field, hides the styles and makes Prefix return an empty text.
TFmAutoSNRule::TFmAutoSNRule(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(u"自动编号规则"_qs);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);

    auto* prefixRow = new QHBoxLayout;
    auto* prefixLabel = new QLabel(u"编号前缀"_qs, this);
    EPreSN = new QLineEdit(this);
    EPreSN->setObjectName(u"EPreSN"_qs);
    prefixLabel->setBuddy(EPreSN);
    ENoPreSN = new QCheckBox(u"无编号前缀"_qs, this);
    ENoPreSN->setObjectName(u"ENoPreSN"_qs);
    prefixRow->addWidget(prefixLabel);
    prefixRow->addWidget(EPreSN, 1);
    prefixRow->addWidget(ENoPreSN);
    layout->addLayout(prefixRow);

    ESNStyle = new QGroupBox(u"编号样式"_qs, this);
    ESNStyle->setObjectName(u"ESNStyle"_qs);
    auto* styles = new QGridLayout(ESNStyle);
    FStyles = new QButtonGroup(this);
    const QStringList items{u"前缀.n"_qs, u"前缀n"_qs, u"前缀-n"_qs};
    for (int i = 0; i < items.size(); ++i) {
        auto* item = new QRadioButton(items[i], ESNStyle);
        // The button's id is its index, so checkedId gives the style number directly and ReadFrom
        // can select a button by the stored number.
        FStyles->addButton(item, i);
        styles->addWidget(item, 0, i);
    }
    FStyles->button(0)->setChecked(true);
    layout->addWidget(ESNStyle);
    layout->addWidget(new QLabel(u"说明，n为系统自动递增的数字编号"_qs, this));

    auto* buttons = new QHBoxLayout;
    BtOK = new QPushButton(u"确定"_qs, this);
    BtOK->setObjectName(u"BtOK"_qs);
    BtOK->setDefault(true);
    BtCancel = new QPushButton(u"取消"_qs, this);
    BtCancel->setObjectName(u"BtCancel"_qs);
    buttons->addStretch(1);
    buttons->addWidget(BtOK);
    buttons->addWidget(BtCancel);
    layout->addLayout(buttons);

    connect(ENoPreSN, &QCheckBox::toggled, this, Guarded([this] { ENoPreSNClick(); }));
    // The dialog closes with Accepted only if the input passes; otherwise it stays open with the
    // balloon at the prefix field.
    connect(BtOK, &QPushButton::clicked, this, Guarded([this] {
                if (ValidInput()) accept();
            }));
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(EPreSN, ENoPreSN);
    setTabOrder(ENoPreSN, FStyles->button(0));
    setTabOrder(FStyles->button(0), BtOK);
    setTabOrder(BtOK, BtCancel);
}

void TFmAutoSNRule::ReadFrom(const QString& KeyName) {
    QString prefix;
    int style = 0;
    // An empty stored prefix is what saving with "无编号前缀" checked leaves behind, so it is shown as
    // that check box again.
    if (GetProgram()->Get_Option()->GetAutoSNRule(KeyName, prefix, style) && !prefix.isEmpty()) {
        EPreSN->setText(prefix);
        // A stored style outside 0 to 2 leaves the selection alone, which in a new dialog is style
        // 0.
        if (style >= 0 && style < 3) FStyles->button(style)->setChecked(true);
        ENoPreSN->setChecked(false);
    } else {
        EPreSN->clear();
        ENoPreSN->setChecked(true);
    }
    // toggled fires only when the state changes. A new check box is already unchecked, so
    // setChecked(false) would send nothing; this call brings the field and the style group in line
    // either way.
    ENoPreSNClick();
}

void TFmAutoSNRule::ENoPreSNClick() {
    const bool none = ENoPreSN->isChecked();
    EPreSN->setEnabled(!none);
    // With no prefix the field takes the window colour, from the parent if there is one, so that
    // it looks inactive.
    SetControlColor(EPreSN, QPalette::Base,
                    none ? parentWidget() ? parentWidget()->palette().color(QPalette::Window)
                                          : palette().color(QPalette::Window)
                         : palette().color(QPalette::Base));
    // Hiding the group does not clear its selection, so Style still returns the chosen style.
    ESNStyle->setVisible(!none);
}

bool TFmAutoSNRule::ValidInput() {
    if (!ENoPreSN->isChecked() && EPreSN->text().isEmpty()) {
        TMsgBox{u"请输入编号前缀"_qs, u"请输入编号前缀"_qs}.BalloonAtControl(EPreSN);
        return false;
    }
    return true;
}

int TFmAutoSNRule::Style() const {
    // checkedId is -1 when no button is selected; that counts as style 0.
    return FStyles->checkedId() < 0 ? 0 : FStyles->checkedId();
}

QString TFmAutoSNRule::Prefix() const {
    return ENoPreSN->isChecked() ? QString() : EPreSN->text();
}

int TOVEventBuilder::EditAutoSNRule(const QString& KeyName) const {
    TFmAutoSNRule dialog;
    dialog.ReadFrom(KeyName);
    if (UIService().ExecDialog(dialog) != QDialog::Accepted) return 0;
    GetProgram()->Get_Option()->SetAutoSNRule(KeyName, dialog.Prefix(), dialog.Style());
    return 1;
}

} // namespace kv
