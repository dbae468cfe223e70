// The page set-up dialog and the default paper.
#include "Core.UI/Velm.FmCommPageSetup.h"

#include "Core.UI/Mneyedit.h"
#include "core/Registry.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.Fonts.h"
#include "core/Velm.Prog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace kv {

namespace {

// Edits a paper record in a dialog and keeps the user's default paper. ReadFrom puts the record
// into the controls, OKClick lets the dialog close only with a usable size, and SaveTo then writes
// the controls back. The record counts in whole millimetres and the controls in centimetres, so
// values pass through the small converters here with a factor of 10. Default margins live in the
// program's option object, while size and orientation live under a registry key. RegisterPageSetup
// has to run before the rest of the program can reach these functions through its slots.
const QString PaperKey = u"PrintOption\\Paper"_qs;

QString CMText(double MM) {
    return FormatFloat(u"0.##", MM / 10) + u" 厘米"_qs;
}

// Rounds to the nearest whole millimetre, so "21.59 厘米" reads as 216. Text that holds no number
// gives 0, which is why OKClick checks the edits before anything is saved.
int MMOf(const QLineEdit* Edit) {
    const std::optional<double> cm = TFmCommPageSetup::TryStrToCM(Edit->text());
    return cm ? int(std::lround(*cm * 10)) : 0;
}

Currency CMOfMM(int MM) {
    return Currency::FromDouble(MM / 10.0);
}

// Margins round like the paper size: 2.54 cm is 25.4 mm and is kept as 25.
int MMOfCM(const TMoneyEdit* Edit) {
    return int(std::lround(Edit->Value().ToDouble() * 10));
}

// Without a program object the registry root is empty and the path begins with the backslash.
QString PaperKeyPath() {
    IProgram* program = GetProgram();
    return (program ? program->Get_RegPath() : QString()) + u'\\' + PaperKey;
}

} // namespace

TFmCommPageSetup::TFmCommPageSetup(QWidget* Parent) : QDialog(Parent) {
    setObjectName(u"FmCommPageSetup"_qs);
    setWindowTitle(u"页面设置"_qs);
    QFont font = ProgramFont(u"SimSun"_qs);
    font.setPixelSize(12);
    setFont(font);
    resize(457, 456);
    auto* layout = new QVBoxLayout(this);

    auto* paper = new QGroupBox(u"纸张"_qs, this);
    auto* grid = new QGridLayout(paper);
    EPageSize = new QComboBox(paper);
    EPageSize->setObjectName(u"EPageSize"_qs);
    EPageSize->setMaxVisibleItems(10);
    // The position in this list is used directly as the TPaperType value by SetPaperType and
    // GetPaperType, so the table must stay in the order of the enum.
    for (const TPaperSizeInfo& info : PaperSizeInfos) EPageSize->addItem(QString::fromUtf16(info.Name));
    EPaperWidth = new QLineEdit(paper);
    EPaperWidth->setObjectName(u"EPaperWidth"_qs);
    EPaperHight = new QLineEdit(paper);
    EPaperHight->setObjectName(u"EPaperHight"_qs);
    grid->addWidget(new QLabel(u"纸张大小"_qs, paper), 0, 0);
    grid->addWidget(EPageSize, 0, 1);
    grid->addWidget(new QLabel(u"宽度"_qs, paper), 1, 0);
    grid->addWidget(EPaperWidth, 1, 1);
    grid->addWidget(new QLabel(u"高度"_qs, paper), 2, 0);
    grid->addWidget(EPaperHight, 2, 1);
    layout->addWidget(paper);

    auto* orientation = new QGroupBox(u"方向"_qs, this);
    orientation->setObjectName(u"EOrientation"_qs);
    auto* row = new QHBoxLayout(orientation);
    EPortrait = new QRadioButton(u"纵向"_qs, orientation);
    ELandscape = new QRadioButton(u"横向"_qs, orientation);
    EPortrait->setChecked(true);
    row->addWidget(EPortrait);
    row->addWidget(ELandscape);
    layout->addWidget(orientation);

    auto* margins = new QGroupBox(u"页边距(厘米)"_qs, this);
    auto* mgrid = new QGridLayout(margins);
    auto money = [margins](const QString& Name) {
        auto* edit = new TMoneyEdit(margins);
        edit->setObjectName(Name);
        // These edits hold centimetres, not amounts of money, so the unit is switched off.
        edit->SetShowMoneyUnit(false);
        return edit;
    };
    EMarginTop = money(u"EMarginTop"_qs);
    EMarginBottom = money(u"EMarginBottom"_qs);
    EMarginLeft = money(u"EMarginLeft"_qs);
    EMarginRight = money(u"EMarginRight"_qs);
    mgrid->addWidget(new QLabel(u"上"_qs, margins), 0, 0);
    mgrid->addWidget(EMarginTop, 0, 1);
    mgrid->addWidget(new QLabel(u"下"_qs, margins), 0, 2);
    mgrid->addWidget(EMarginBottom, 0, 3);
    mgrid->addWidget(new QLabel(u"左"_qs, margins), 1, 0);
    mgrid->addWidget(EMarginLeft, 1, 1);
    mgrid->addWidget(new QLabel(u"右"_qs, margins), 1, 2);
    mgrid->addWidget(EMarginRight, 1, 3);
    layout->addWidget(margins);

    EAsDefault = new QCheckBox(u"设为系统默认值"_qs, this);
    EAsDefault->setObjectName(u"EAsDefault"_qs);
    EAsDefault->setChecked(true);
    layout->addWidget(EAsDefault);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtOK = new QPushButton(u"确定"_qs, this);
    BtOK->setObjectName(u"BtOK"_qs);
    BtOK->setDefault(true);
    BtCancel = new QPushButton(u"取消"_qs, this);
    BtCancel->setObjectName(u"BtCancel"_qs);
    buttons->addWidget(BtOK);
    buttons->addWidget(BtCancel);
    layout->addLayout(buttons);

    // The activated signal comes only from a choice made by the user. SetPaperType can therefore
    // set the index itself without being called again from here.
    connect(EPageSize, &QComboBox::activated, this, Guarded([this](int index) { SetPaperType(TPaperType(index)); }));
    connect(BtOK, &QPushButton::clicked, this, Guarded([this] { OKClick(); }));
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Brings the size edits into a consistent state from the start: table size shown, editing off.
    SetPaperType(pA4);
}

std::optional<double> TFmCommPageSetup::TryStrToCM(const QString& Text) {
    const qsizetype unit = Text.indexOf(u"厘米"_qs);
    const QString number = (unit >= 0 ? Text.left(unit) : Text).trimmed();
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

void TFmCommPageSetup::SetPaperType(TPaperType Type) {
    EPageSize->setCurrentIndex(int(Type));
    const bool custom = Type == pCustom;
    EPaperWidth->setEnabled(custom);
    EPaperHight->setEnabled(custom);
    // For the custom paper the texts stay as they are, so the size shown before becomes the
    // starting point for the user's own.
    if (custom) return;
    const TPaperSizeInfo& info = PaperSizeInfos[size_t(Type)];
    // The table counts in tenths of a millimetre: an entry of 2100 is 210 mm and appears as "21
    // 厘米".
    EPaperWidth->setText(CMText(info.LowmWidth / 10.0));
    EPaperHight->setText(CMText(info.LowmHeight / 10.0));
}

TPaperType TFmCommPageSetup::GetPaperType() const {
    return TPaperType(EPageSize->currentIndex());
}

// Changes only the text. The chosen paper type and the enabled state stay, so for a custom size
// SetPaperType(pCustom) has to be called as well.
void TFmCommPageSetup::SetPaperWidthMM(int MM) {
    EPaperWidth->setText(CMText(MM));
}

void TFmCommPageSetup::SetPaperHeightMM(int MM) {
    EPaperHight->setText(CMText(MM));
}

int TFmCommPageSetup::GetPaperWidthMM() const {
    return MMOf(EPaperWidth);
}

int TFmCommPageSetup::GetPaperHeightMM() const {
    return MMOf(EPaperHight);
}

// The type comes from the record's PaperType(). A table paper shows the table's size, and only a
// custom one shows the size held in the record.
void TFmCommPageSetup::ReadFrom(const TPrintPaperInfo& Paper) {
    const TPaperType type = Paper.PaperType();
    SetPaperType(type);
    if (type == pCustom) {
        SetPaperWidthMM(Paper.WidthMM);
        SetPaperHeightMM(Paper.HeightMM);
    }
    (Paper.Orientation == poLandscape ? ELandscape : EPortrait)->setChecked(true);
    EMarginLeft->SetValue(CMOfMM(Paper.MarginMM.left()));
    EMarginTop->SetValue(CMOfMM(Paper.MarginMM.top()));
    EMarginRight->SetValue(CMOfMM(Paper.MarginMM.right()));
    EMarginBottom->SetValue(CMOfMM(Paper.MarginMM.bottom()));
}

// The paper type is not written, because the record works it out itself. Unreadable size text
// would arrive here as 0, so this belongs after a confirmed OKClick.
void TFmCommPageSetup::SaveTo(TPrintPaperInfo& Paper) const {
    Paper.Orientation = ELandscape->isChecked() ? poLandscape : poPortrait;
    Paper.WidthMM = GetPaperWidthMM();
    Paper.HeightMM = GetPaperHeightMM();
    Paper.MarginMM = QMargins(MMOfCM(EMarginLeft), MMOfCM(EMarginTop), MMOfCM(EMarginRight), MMOfCM(EMarginBottom));
}

// Width is checked before height. The first edit that fails gets the focus and the balloon, and
// the dialog stays open.
void TFmCommPageSetup::OKClick() {
    for (QLineEdit* edit : {EPaperWidth, EPaperHight}) {
        const std::optional<double> cm = TryStrToCM(edit->text());
        if (cm && *cm > 0) continue;
        edit->setFocus();
        UIService().Balloon(u"页面设置"_qs, edit == EPaperWidth ? u"请输入纸张宽度,单位厘米"_qs : u"请输入纸张高度,单位厘米"_qs,
                            2, edit->mapToGlobal(edit->rect().bottomLeft()));
        return;
    }
    accept();
}

// The record is not touched until the dialog has been accepted, so cancelling needs no undo.
int PageSetupDialog(TPrintPaperInfo& Paper) {
    TFmCommPageSetup dialog;
    dialog.ReadFrom(Paper);
    if (UIService().ExecDialog(dialog) != QDialog::Accepted) return 1;
    dialog.SaveTo(Paper);
    if (dialog.EAsDefault->isChecked()) SaveDefaultPaperInfo(Paper);
    return 0;
}

// Merges two sources into the record. A value that is not stored leaves the caller's value in
// place, so the record should hold sensible sizes beforehand.
int LoadDefaultPaperInfo(TPrintPaperInfo& Paper) {
    IProgram* program = GetProgram();
    if (const Ref<IProgramOption> option = program ? program->Get_Option() : Ref<IProgramOption>())
        option->GetPageMarginMM(Paper.MarginMM);
    TRegistry reg;
    // Without the key the size and orientation stay as passed in, though the margins may already
    // have been replaced.
    if (!reg.OpenKey(PaperKeyPath(), false)) return 0;
    if (const std::optional<int> v = reg.ReadInteger(u"PaperWidthMM"_qs)) Paper.WidthMM = *v;
    if (const std::optional<int> v = reg.ReadInteger(u"PaperHeightMM"_qs)) Paper.HeightMM = *v;
    const std::optional<int> orientation = reg.ReadInteger(u"Orientation"_qs);
    // Must follow the two size reads, since PaperType() is asked about the size just loaded. A
    // missing orientation counts as portrait, and so does any custom paper.
    Paper.Orientation = Paper.PaperType() != pCustom && orientation == 1 ? poLandscape : poPortrait;
    return 0;
}

// The margins go to the option object before the key is opened, so they are handed over even when
// the registry part fails. The result is 0 in both cases.
int SaveDefaultPaperInfo(const TPrintPaperInfo& Paper) {
    IProgram* program = GetProgram();
    if (const Ref<IProgramOption> option = program ? program->Get_Option() : Ref<IProgramOption>())
        option->SetPageMarginMM(Paper.MarginMM);
    TRegistry reg;
    if (!reg.OpenKey(PaperKeyPath(), true)) return 0;
    reg.WriteInteger(u"PaperType"_qs, int(Paper.PaperType()));
    reg.WriteInteger(u"PaperWidthMM"_qs, Paper.WidthMM);
    reg.WriteInteger(u"PaperHeightMM"_qs, Paper.HeightMM);
    // LoadDefaultPaperInfo recognises landscape by exactly this 1.
    reg.WriteInteger(u"Orientation"_qs, Paper.Orientation == poLandscape ? 1 : 0);
    return 0;
}

void RegisterPageSetup() {
    TProgramSlots& program = ProgramSlots();
    program.PageSetupDialog = PageSetupDialog;
    program.LoadDefaultPaperInfo = LoadDefaultPaperInfo;
    program.SaveDefaultPaperInfo = SaveDefaultPaperInfo;
}

} // namespace kv
