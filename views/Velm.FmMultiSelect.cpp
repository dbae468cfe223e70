// The multi-selection dialog: the basket switch, the keys that fill the basket, and the choice
// of several rows or of the basket.
#include "views/Velm.FmMultiSelect.h"

#include "Core.UI/uElmentListEdit.h"
#include "core/UIService.h"
#include "core/Velm.Fonts.h"
#include "core/Velm.Prog.h"
#include "core/uBaseClass.h"
#include "elements/Sql.DbAtomBeElement.h"
#include "views/uCellView.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace kv {

namespace {

// The bound is inclusive and measured in TickCount's milliseconds: a second Space 500 ms after the
// first still opens the basket, 501 ms after does not.
constexpr uint64_t DoubleSpaceMs = 500;

} // namespace

TFmMultiSelect::TFmMultiSelect(QWidget* Parent) : TFmSelect(Parent) {
    // The clock starts on its first use and is shared by later dialogs, so a reading means nothing
    // by itself; ListKeyDown works with the difference of two.
    TickCount = [] {
        static QElapsedTimer clock = [] {
            QElapsedTimer c;
            c.start();
            return c;
        }();
        return uint64_t(clock.elapsed());
    };
    EMultiEdit = new TElmentListEdit(ContentHost());
    EMultiEdit->setFixedHeight(20);
    EMultiEdit->setFocusPolicy(Qt::ClickFocus);
    QFont font = ProgramFont(u"宋体"_qs);
    font.setPixelSize(12);
    EMultiEdit->setFont(font);
    // Hidden is the state IsBasketMode reads, so this line makes the dialog start in the
    // traditional mode.
    EMultiEdit->hide();
    ContentHost()->layout()->addWidget(EMultiEdit);
    connect(EMultiEdit, &QPlainTextEdit::textChanged, this, [this] { UpdateActions(); });
    SBarFoot->OnDrawPanel1 = [this](QPainter& Canvas, const QRect& Rect) {
        QStyleOptionButton face;
        face.rect = Rect;
        face.state = QStyle::State_Enabled | QStyle::State_Raised;
        face.text = IsBasketMode() ? u"转为 传统多选"_qs : u"转为 累积多选"_qs;
        style()->drawControl(QStyle::CE_PushButton, &face, &Canvas, SBarFoot);
    };
    SBarFoot->OnClick = [this](int X) {
        const int w0 = SBarFoot->Panel0Width();
        // The 100 is the width of panel 1 in TSelectStatusBar::PanelRect and must change with it.
        // With a first panel of 300 pixels, clicks at 301 to 399 toggle and the border pixels do
        // not.
        if (X > w0 && X < w0 + 100) ToggleBasket();
    };
}

bool TFmMultiSelect::IsBasketMode() const {
    // isHidden tells whether the basket itself was hidden. isVisible would also be false while the
    // dialog is closed, and MultiSelected is read after the dialog has closed.
    return !EMultiEdit->isHidden();
}

Ref<IInterfaceList> TFmMultiSelect::LViewSelectedList() {
    const Ref<IInterfaceList> selected = LView->GetSelectedRangeList();
    // An empty list stands in for null, so callers can loop over Count without a check.
    return selected ? selected : Ref<IInterfaceList>(MakeRef<TInterfaceList>());
}

Ref<IInterfaceList> TFmMultiSelect::LViewBaseElementSelectedEnableList() {
    Ref<IInterfaceList> enabled = MakeRef<TInterfaceList>();
    const Ref<IInterfaceList> selected = LViewSelectedList();
    for (int i = 0; i < selected->Count(); ++i) {
        const Ref<IBaseElement> base = Supports<IBaseElement>(selected->Get(i));
        // Rows that are no base data are passed over like those with any status but BeStatusInUse.
        // The row's own interface goes into the list, not the one used for the test.
        if (base && base->GetStatus() == BeStatusInUse) enabled->Add(selected->Get(i));
    }
    return enabled;
}

Ref<IInterfaceList> TFmMultiSelect::MultiSelected() {
    if (IsBasketMode() && EMultiEdit->HasElements()) return EMultiEdit->LinkElementList();
    return LViewSelectedList();
}

void TFmMultiSelect::ToggleBasket() {
    // Elements collected earlier survive switching the basket off and on again; the selection
    // fills it just when it is empty.
    if (!IsBasketMode() && !EMultiEdit->HasElements())
        EMultiEdit->Add_LinkElementList(LViewBaseElementSelectedEnableList().get());
    EMultiEdit->setVisible(!IsBasketMode());
    EMultiEdit->ReSizeFrame();
    SBarFoot->update();
    UpdateActions();
}

bool TFmMultiSelect::SelectEnabled() {
    // In basket mode the row selection does not matter: the button follows the basket's content,
    // also when the list shows no selected row.
    if (IsBasketMode()) return WindowModel() == wmd_Select && EMultiEdit->HasElements();
    return TFmSelect::SelectEnabled();
}

void TFmMultiSelect::DoSelect() {
    if (WindowModel() == wmd_View) {
        TFmSelect::DoSelect();
        return;
    }
    // A focused list is opened before the basket is looked at, so choosing on such a row goes one
    // level down and leaves the dialog open even with a filled basket.
    if (StepIntoFocused()) return;
    if (IsBasketMode()) {
        if (EMultiEdit->HasElements())
            done(QDialog::Accepted);
        else
            UIService().MessageBox(TUIKind::Info, u"选择提醒"_qs, u"请选择数据"_qs);
        return;
    }
    if (!TFmSelect::SelectEnabled() || RefuseDisabled()) return;
    done(QDialog::Accepted);
}

void TFmMultiSelect::ListEnter() {
    // DoSelect in view mode would return to the selection. Stepping in first lets Enter open a
    // focused list there too while the basket is shown.
    if (IsBasketMode() && StepIntoFocused()) return;
    DoSelect();
}

void TFmMultiSelect::ListDoubleClick() {
    if (IsBasketMode()) {
        if (StepIntoFocused()) return;
        // With the basket shown a double click collects the row instead of closing the dialog, and
        // in view mode it adds nothing.
        if (WindowModel() == wmd_Select)
            if (const Ref<IElement> element = Supports<IElement>(LView->IndexRow())) EMultiEdit->Add_LinkElement(element);
        return;
    }
    DoSelect();
}

void TFmMultiSelect::ListKeyDown(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Space) {
        if (!IsBasketMode()) {
            const uint64_t now = TickCount();
            // Space at 1000 and again at 1400 gives 400 and opens the basket. FSpaceSeen keeps the
            // initial tick of 0 from counting as a press, since a Space in basket mode sets
            // FLastKey without a tick. The order test keeps the unsigned subtraction from
            // wrapping.
            if (FSpaceSeen && FLastKey == Qt::Key_Space && now >= FLastSpaceTick && now - FLastSpaceTick <= DoubleSpaceMs) {
                if (!EMultiEdit->HasElements()) EMultiEdit->Add_LinkElementList(LViewBaseElementSelectedEnableList().get());
                EMultiEdit->show();
                EMultiEdit->ReSizeFrame();
                SBarFoot->update();
                UpdateActions();
            }
            FLastSpaceTick = now;
            FSpaceSeen = true;
        } else if (WindowModel() == wmd_Select) {
            EMultiEdit->Add_LinkElementList(LViewBaseElementSelectedEnableList().get());
        }
    }
    // Recorded for every key, and after the test above, so another key pressed between two Spaces
    // breaks the pair.
    FLastKey = Event->key();
}

void TFmMultiSelect::showEvent(QShowEvent* Event) {
    TFmSelect::showEvent(Event);
    // The screen's caption font, ten points larger; the basket's height follows it.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    // A font sized in pixels reports -1 here, and adding ten would turn that into nine points.
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() + 10);
    EMultiEdit->setFont(font);
    EMultiEdit->ReSizeFrame();
}

Ref<IInterfaceList> SelectElementsByDialog(IProgram* Prog, IInterface* Container, const QString& SearchText) {
    const TSelectOpening opening = PrepareSelection(Prog, Container, SearchText);
    if (!opening.Valid) return {};
    if (opening.Skip) return opening.Found;
    TFmMultiSelect dialog;
    // The base constructor leaves the list in single selection, so several rows can be marked only
    // after this.
    dialog.acMutiSelect->trigger();
    OpenSelection(dialog, Prog, Container, SearchText, opening);
    if (UIService().ExecDialog(dialog) != QDialog::Accepted) return {};
    return dialog.MultiSelected();
}

} // namespace kv
