// The line-editing grid, its cell editor and the pick list.
#include "Core.UI/Velm.GridEdit.h"

#include "Core.UI/velm.Render.h"
#include "accountbook/Velm.AccountBook.def.h"
#include "product/Kv.def.h"
#include "core/uBaseClass.h"
#include "core/uCommClass.h"
#include "core/UIService.h"
#include "core/velm.ECS.h"
#include "core/velm.HoldMenu.h"
#include "core/velm.ProgressWorker.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>

#include <algorithm>

namespace kv {

namespace {

constexpr int EditHintMs = 10000;
constexpr int GridHintMs = 20000;

QStringList TextLines(QString text) {
    text.replace(u"\r\n"_qs, u"\n"_qs).replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast(); // the break after the last line
    return lines;
}

// Reads a check value; false when the text is none.
bool ReadCheck(const QString& text, bool& value) {
    const QString t = text.trimmed();
    value = false;
    if (t.compare(u"True"_qs, Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (t.compare(u"False"_qs, Qt::CaseInsensitive) == 0) return true;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok) value = d != 0;
    return ok;
}

// The value of a list item: the text after the first "=", or the whole text.
QString ItemValueText(const QString& item) {
    const int eq = item.indexOf(u'=');
    return eq >= 0 ? item.mid(eq + 1) : item;
}

// The item that the text names, by its whole text or by its value; -1 for none.
int IndexOfValue(const QStringList& items, const QString& text) {
    if (text.isEmpty()) return -1;
    const int whole = int(items.indexOf(text));
    if (whole >= 0) return whole;
    for (int i = 0; i < items.size(); ++i)
        if (ItemValueText(items[i]) == text) return i;
    return -1;
}

} // namespace

// ---- the pick list ------------------------------------------------------------------------

TAdvPopupListbox::TAdvPopupListbox() : QListWidget(nullptr) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::Box);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TAdvPopupListbox::SetItems(const QStringList& items) {
    clear();
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text, this);
        item->setSizeHint(QSize(0, ItemHeight));
    }
}

void TAdvPopupListbox::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Escape) {
        FSearchText.clear();
        if (e->key() == Qt::Key_Backspace) {
            e->accept();
            return;
        }
    }
    const QString t = e->text();
    if (!t.isEmpty() && t[0].isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (!FSearchTickCount.isValid() || FSearchTickCount.elapsed() > SearchResetMs) FSearchText.clear();
        FSearchTickCount.start();
        if (FSearchText.size() < MaxSearchLength) FSearchText += t;
        for (int i = 0; i < count(); ++i)
            if (item(i)->text().startsWith(FSearchText, Qt::CaseInsensitive)) {
                setCurrentRow(i);
                break;
            }
        e->accept();
        return;
    }
    QListWidget::keyPressEvent(e);
}

void TAdvPopupListbox::mouseReleaseEvent(QMouseEvent* e) {
    QListWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && OnMouseUp) OnMouseUp(rect().contains(e->position().toPoint()));
}

// ---- the cell editor ----------------------------------------------------------------------

TAdvInplaceEdit::TAdvInplaceEdit(TAdvDrawGrid* grid)
    : TVelmInplaceEdit(grid), FAdvGrid(grid),
      FButtonWidth(grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid)) {
    setMouseTracking(true);
}

TAdvInplaceEdit::~TAdvInplaceEdit() {
    delete FPickList; // a top-level window of its own
}

void TAdvInplaceEdit::UpdateContents() {
    FActiveList = nullptr;
    FPickListLoaded = false;
    FEditStyle = FAdvGrid->GetEditStyle(FAdvGrid->Col(), FAdvGrid->Row());
    FBooleanCaption =
        FEditStyle == esCaptionBoolean ? FAdvGrid->GetBooleanCaption(FAdvGrid->Col(), FAdvGrid->Row()) : QString();
    if (FEditStyle == esPickList) {
        if (!FPickList) {
            FPickList = new TAdvPopupListbox();
            FPickList->OnMouseUp = [this](bool inside) { ClosePickList(inside); };
        }
        FActiveList = FPickList;
    }
    TVelmInplaceEdit::UpdateContents();
    setAttribute(Qt::WA_InputMethodEnabled, !IsBooleanEditor());
    UpdateTextRect();
    update();
}

void TAdvInplaceEdit::UpdateTextRect() {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int button = FEditStyle == esSimple ? 0 : FButtonWidth;
    if (rtl) setTextMargins(2 + std::max(0, button - 2), 0, 2, 0);
    else setTextMargins(2, 0, 2 + button, 0);
}

QRect TAdvInplaceEdit::EditButtonRect() const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRect r(rtl ? 3 : width() - 3 - FButtonWidth, 2, FButtonWidth, std::max(0, height() - 4));
    if (r.height() > r.width()) r.setTop(r.bottom() - r.width() + 1);
    return r;
}

bool TAdvInplaceEdit::IsOverEditButton(QPoint p) const {
    return FEditStyle != esSimple && FEditStyle != esDate && !IsBooleanEditor() && EditButtonRect().contains(p);
}

bool TAdvInplaceEdit::IsOverCheckBox(QPoint p) const {
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    const int m = std::min(inner.width(), inner.height());
    if (FEditStyle == esBoolean) {
        const int side = 2 * (m / 2);
        return QRect(inner.center().x() - side / 2 + 1, inner.center().y() - side / 2 + 1, side, side).contains(p);
    }
    if (FEditStyle == esCaptionBoolean) return QRect(inner.topLeft(), QSize(m, m)).contains(p);
    return false;
}

bool TAdvInplaceEdit::GetCheckValue() const {
    bool value = false;
    ReadCheck(text(), value);
    return value;
}

bool TAdvInplaceEdit::IsCheckText() const {
    bool value = false;
    return ReadCheck(text(), value);
}

void TAdvInplaceEdit::SetCheckValue(bool Value) {
    SetTextQuietly(Value ? u"-1"_qs : u"0"_qs);
    setModified(true);
    update();
}

void TAdvInplaceEdit::FlipCheck() {
    SetCheckValue(!GetCheckValue());
    FAdvGrid->SetEditText(FAdvGrid->Col(), FAdvGrid->Row(), text());
}

// ---- painting

void TAdvInplaceEdit::paintEvent(QPaintEvent* e) {
    if (IsBooleanEditor()) {
        QPainter p(this);
        p.fillRect(rect(), palette().base());
        if (FEditStyle == esBoolean) {
            DrawCheckBox(p, rect().adjusted(3, 3, -3, -3), GetCheckValue(), !IsCheckText());
        } else {
            const QRect inner = rect().adjusted(3, 3, -3, -3);
            const QRect box(inner.topLeft(), QSize(inner.height(), inner.height()));
            DrawCheckBox(p, box, GetCheckValue(), !IsCheckText());
            QRect caption(box.right() + 4, inner.top(), std::max(0, inner.right() - box.right() - 4), inner.height());
            p.setFont(font());
            p.setPen(palette().text().color());
            DrawTextFlags(p, caption, FBooleanCaption, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        }
    } else {
        QLineEdit::paintEvent(e);
    }
    QPainter p(this);
    if (hasFocus()) {
        QPen pen(Qt::black, 1, Qt::DotLine);
        p.setPen(pen);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (FEditStyle == esEllipsis) {
        const QRect r = EditButtonRect();
        DrawPushFrame(p, r, FPressed);
        const int side = std::max(1, FButtonWidth / 8);
        const int shift = FPressed ? 1 : 0;
        const int cx = r.center().x() + shift, cy = r.center().y() - side / 2 + shift;
        for (int i = -1; i <= 1; ++i) p.fillRect(QRect(cx - side / 2 + i * 2 * side, cy, side, side), Qt::black);
    } else if (FEditStyle == esPickList) {
        const QRect r = EditButtonRect();
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.rect = r;
        opt.state = QStyle::State_Raised;
        if (FActiveList) opt.state |= QStyle::State_Enabled;
        if (FPressed) opt.state |= QStyle::State_Sunken;
        if (FMouseInControl) opt.state |= QStyle::State_MouseOver;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &opt, &p, this);
        opt.rect = r.adjusted(3, 3, -3, -3).translated(FPressed ? 1 : 0, FPressed ? 1 : 0);
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &opt, &p, this);
    }
}

// ---- keys

bool TAdvInplaceEdit::DoListKeyDown(QKeyEvent* e) {
    if (FEditStyle != esPickList) return false;
    const bool alt = e->modifiers() & Qt::AltModifier;
    const int key = e->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) && !alt && FListVisible) {
        ClosePickList(key != Qt::Key_Escape);
        return true;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && alt) {
        if (FListVisible) ClosePickList(true);
        else OpenPickList();
        return true;
    }
    return false;
}

void TAdvInplaceEdit::keyPressEvent(QKeyEvent* e) {
    if (DoListKeyDown(e)) {
        e->accept();
        return;
    }
    if (FListVisible && FPickList) {
        QCoreApplication::sendEvent(FPickList, e);
        e->accept();
        return;
    }
    const int key = e->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (e->matches(QKeySequence::Paste)) {
        if (!IsBooleanEditor()) PasteText();
        e->accept();
        return;
    }
    auto gridKey = [this, e](int as) {
        QKeyEvent moved(QEvent::KeyPress, as, e->modifiers() & ~Qt::KeypadModifier);
        FAdvGrid->GridKeyDown(&moved);
    };
    const int enterAs = FAdvGrid->ReturnAsTab() ? Qt::Key_Tab : Qt::Key_Down;
    if (IsBooleanEditor()) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: gridKey(enterAs); break;
        case Qt::Key_Escape:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Up:
        case Qt::Key_Down: TVelmInplaceEdit::keyPressEvent(e); return;
        case Qt::Key_Space: FlipCheck(); break;
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Left:
        case Qt::Key_Right: FAdvGrid->GridKeyDown(e); break;
        default: break; // the character is swallowed
        }
        e->accept();
        return;
    }
    if (enter && FEditStyle == esEllipsis) {
        DoEditButtonClick();
        e->accept();
        return;
    }
    if (enter) {
        const TGridCoord from{FAdvGrid->Col(), FAdvGrid->Row()};
        gridKey(enterAs);
        // An Enter that moved to another cell leaves its text selected, so that typing replaces
        // it; one that stayed selects the whole text or takes the selection away.
        const bool moved = !(TGridCoord{FAdvGrid->Col(), FAdvGrid->Row()} == from);
        if (!moved && FAdvGrid->InplaceEditor() == this && isVisible()) ToggleWholeSelection();
        e->accept();
        return;
    }
    TVelmInplaceEdit::keyPressEvent(e);
}

void TAdvInplaceEdit::PasteText() {
    const QString clip = QApplication::clipboard()->text();
    if (TextLines(clip).size() > 1) {
        FAdvGrid->PasteFromClipboard();
        return;
    }
    if (!isReadOnly()) insert(TextLines(clip).value(0));
}

// ---- the button and the list

void TAdvInplaceEdit::DoEditButtonClick() {
    if (OnEditButtonClick) OnEditButtonClick(FAdvGrid);
    else DoDefaultSelect();
}

void TAdvInplaceEdit::DoGetPickListItems() {
    if (FPickListLoaded) return;
    if (OnGetPickListItems) {
        QStringList items = FItems;
        if (OnGetPickListItems(FAdvGrid->Col(), FAdvGrid->Row(), items)) {
            FItems = items;
            FPickInterfaceList.reset();
            FPickListLoaded = !FItems.isEmpty();
            return;
        }
    }
    FPickInterfaceList.reset();
    const Variant rich = FAdvGrid->GetCellRichValue(FAdvGrid->Col(), FAdvGrid->Row());
    if (rich.VarType() == TVarType::String) {
        FItems = TextLines(rich.ToString());
    } else if (Ref<IInterfaceList> list = rich.AsInterface<IInterfaceList>()) {
        FPickInterfaceList = list;
        FItems.clear();
        for (int i = 0; i < list->Count(); ++i)
            if (Ref<IElement> element = Supports<IElement>(list->Get(i))) FItems << element->Caption();
    }
    FPickListLoaded = !FItems.isEmpty();
}

void TAdvInplaceEdit::OpenPickList() {
    if (FListVisible || !FActiveList || !FPickList) return;
    DoGetPickListItems();
    FPickList->SetItems(FItems);
    FPickList->setPalette(palette());
    FPickList->setFont(font());
    int w = width();
    const QFontMetrics fm(font());
    for (const QString& item : FItems) w = std::max(w, fm.horizontalAdvance(item + u"AAA"_qs) + 4);
    const int h = int(FItems.size()) * TAdvPopupListbox::ItemHeight + 4;
    FPickList->resize(w, h);
    FPickList->setCurrentRow(IndexOfValue(FItems, text()));
    QPoint pos = mapToGlobal(QPoint(w > width() ? width() - 3 - w : -3, height()));
    if (QScreen* s = screen(); s && pos.y() + h > s->geometry().bottom()) pos.setY(mapToGlobal(QPoint(0, 0)).y() - h);
    FPickList->move(pos);
    FPickList->show();
    FListVisible = true;
    update();
}

void TAdvInplaceEdit::ItemValue(int index, QString& value, Ref<IInterface>& element) const {
    value = ItemValueText(FPickList->item(index)->text());
    element.reset();
    if (FPickInterfaceList && index < FPickInterfaceList->Count()) element = FPickInterfaceList->Get(index);
}

void TAdvInplaceEdit::WriteValue(const QString& value, const Ref<IInterface>& element) {
    SetTextQuietly(value);
    setModified(true);
    if (FPickInterfaceList) FAdvGrid->SetCellVariant(FAdvGrid->Col(), FAdvGrid->Row(), Variant(element));
    else FAdvGrid->SetEditText(FAdvGrid->Col(), FAdvGrid->Row(), value);
}

void TAdvInplaceEdit::ClosePickList(bool Accept) {
    if (!FListVisible || !FPickList) return;
    if (FTracking) StopButtonTracking();
    const int index = FPickList->currentRow();
    QString value;
    Ref<IInterface> element;
    if (index >= 0) ItemValue(index, value, element);
    FPickList->hide();
    FListVisible = false;
    update();
    if (Accept && index >= 0 && value != text()) WriteValue(value, element);
}

void TAdvInplaceEdit::DoDefaultSelect() {
    Ref<IRowSet> rows = FAdvGrid->RowSet();
    if (!rows) return;
    const int r = FAdvGrid->Row() - 1;
    const int col = FAdvGrid->Col() - 1;
    // Only a cell whose rich value is an interface names a source to select from.
    const Ref<IInterface> source =
        FAdvGrid->GetCellRichValue(FAdvGrid->Col(), FAdvGrid->Row()).AsInterface<IInterface>();
    if (!source) return;
    Ref<IInterfaceList> list = rows->SelectNewElements(source.get(), text());
    if (!list) return;
    auto fill = [&](int i) {
        if (!rows->Get_Row(r + i + 1)) rows->NewRow();
        rows->Set_CellValue(col, r + i, Variant(list->Get(i)));
    };
    const int n = list->Count();
    if (n < 2) {
        for (int i = 0; i < n; ++i) fill(i);
    } else {
        TProgressWorker worker;
        worker.TaskName = u"导入"_qs;
        worker.RuningTxt = u"行"_qs;
        worker.pTaskCB = rows->NewProgressCallback();
        worker.ForLoop(0, n - 1, fill);
    }
    FAdvGrid->UpdateGridScrollRange();
    FAdvGrid->ReadLines();
    FAdvGrid->InvalidateGrid();
    UpdateContents();
}

void TAdvInplaceEdit::TrackEditButton(int X, int Y) {
    const bool pressed = EditButtonRect().contains(X, Y);
    if (pressed != FPressed) {
        FPressed = pressed;
        update(EditButtonRect());
    }
}

void TAdvInplaceEdit::StopButtonTracking() {
    if (!FTracking) return;
    TrackEditButton(-1, -1);
    FTracking = false;
    releaseMouse();
}

// ---- mouse

void TAdvInplaceEdit::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (IsBooleanEditor()) {
        FlipCheck();
        e->accept();
        return;
    }
    if (e->button() == Qt::LeftButton && IsOverEditButton(p)) {
        if (FListVisible) {
            ClosePickList(false);
        } else {
            FTracking = true;
            grabMouse();
            TrackEditButton(p.x(), p.y());
            if (FActiveList) OpenPickList();
        }
        e->accept();
        return;
    }
    TVelmInplaceEdit::mousePressEvent(e);
}

void TAdvInplaceEdit::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    setCursor(IsBooleanEditor() || IsOverEditButton(p) ? Qt::ArrowCursor : Qt::IBeamCursor);
    if (FTracking) {
        TrackEditButton(p.x(), p.y());
        if (FListVisible && FPickList->geometry().contains(e->globalPosition().toPoint())) {
            StopButtonTracking();
            const QPoint at = FPickList->viewport()->mapFromGlobal(e->globalPosition().toPoint());
            if (QListWidgetItem* item = FPickList->itemAt(at)) FPickList->setCurrentItem(item);
        }
        e->accept();
        return;
    }
    TVelmInplaceEdit::mouseMoveEvent(e);
}

void TAdvInplaceEdit::mouseReleaseEvent(QMouseEvent* e) {
    const bool wasPressed = FPressed;
    if (FTracking) {
        StopButtonTracking();
        if (e->button() == Qt::LeftButton && wasPressed && FEditStyle == esEllipsis) DoEditButtonClick();
        e->accept();
        return;
    }
    TVelmInplaceEdit::mouseReleaseEvent(e);
}

void TAdvInplaceEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    if (IsOverEditButton(e->position().toPoint()) || IsBooleanEditor()) {
        e->accept();
        return;
    }
    if (FEditStyle == esSimple || FAdvGrid->OnDblClick) {
        FAdvGrid->DblClick();
    } else if (FEditStyle == esPickList) {
        DoGetPickListItems();
        if (!FItems.isEmpty()) {
            // The item after the one the text names; the first when it names none.
            const int at = IndexOfValue(FItems, text());
            const int index = at < 0 ? 0 : (at + 1) % int(FItems.size());
            if (!FPickList) FPickList = new TAdvPopupListbox();
            FPickList->SetItems(FItems);
            FPickList->setCurrentRow(index);
            QString value;
            Ref<IInterface> element;
            ItemValue(index, value, element);
            WriteValue(value, element);
            selectAll();
        }
    } else if (FEditStyle == esEllipsis) {
        DoEditButtonClick();
    }
    e->accept();
}

void TAdvInplaceEdit::focusOutEvent(QFocusEvent* e) {
    ClosePickList(false);
    TVelmInplaceEdit::focusOutEvent(e);
}

bool TAdvInplaceEdit::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::Enter:
        FMouseInControl = true;
        update();
        break;
    case QEvent::Leave:
        FMouseInControl = false;
        update();
        break;
    case QEvent::Hide:
        ClosePickList(false);
        break;
    case QEvent::ToolTip: {
        Ref<IRowSet> rows = FAdvGrid->RowSet();
        const int c = FAdvGrid->Col(), r = FAdvGrid->Row();
        const QString hint = rows && c > 0 && r > 0 ? rows->Get_CellHint(c - 1, r - 1) : QString();
        if (hint.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), hint, this, QRect(), EditHintMs);
        return true;
    }
    default: break;
    }
    return TVelmInplaceEdit::event(e);
}

// ---- the grid -----------------------------------------------------------------------------

TAdvDrawGrid::TAdvDrawGrid(QWidget* parent) : TVelmDrawGrid(parent) {
    FFocusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
        if (inside(old) != inside(now)) FixedPartsChanged();
    });
}

TAdvDrawGrid::~TAdvDrawGrid() {
    disconnect(FFocusConnection);
}

void TAdvDrawGrid::FixedPartsChanged() {
    InvalidateRow(0);
    InvalidateCol(0);
}

void TAdvDrawGrid::SetRowSet(const Ref<IRowSet>& Value) {
    if (!Value) return;
    SetCol(1);
    SetRow(1);
    HideEditor();
    SetOptions(Options() & ~goAlwaysShowEditor);
    FRowSet = Value;
    SetOptions(Options() | goAlwaysShowEditor);
    SetCol(1);
    SetRow(1);
    SetColCount(FRowSet->Get_ColumnCount() + 1);
    InvalidateEditor();
    TopLeftChanged();
    FitLedgerColumns();
    ReadLines();
    InvalidateGrid();
}

void TAdvDrawGrid::FitColumnsToContent() {
    if (!FRowSet) return;
    const QFontMetrics metrics(font());
    const Ref<IInterfaceList> rows = FRowSet->Get_Elements();
    const int lines = std::min(rows ? rows->Count() : 0, 50);
    const int box = std::max(0, DefaultRowHeight() - 6) + 6; // as DrawEditCell places it
    for (int32_t c = 1; c < ColCount(); ++c) {
        int need = metrics.horizontalAdvance(GetCellText(c, 0));
        for (int32_t r = 1; r <= lines; ++r) {
            const uint32_t style = FRowSet->Get_CellStyle(c - 1, r - 1);
            if ((style & ecsBoolean) && (style & ecsBoolCaption))
                need = std::max(need, box + metrics.horizontalAdvance(GetBooleanCaption(c, r)));
            else
                need = std::max(need, metrics.horizontalAdvance(GetCellText(c, r)));
        }
        need += 8;
        if (ColWidths(c) < need) SetColWidths(c, need);
    }
}

void TAdvDrawGrid::changeEvent(QEvent* event) {
    TVelmDrawGrid::changeEvent(event);
    if (event->type() == QEvent::FontChange) FitLedgerColumns();
}

void TAdvDrawGrid::FitLedgerColumns() {
    if (!FRowSet) return;
    const int need = MoneyColumnsMinWidth(QFontMetrics(font()));
    for (int32_t c = 1; c < ColCount(); ++c) {
        const uint32_t style = FRowSet->Get_ColumnStyle(c - 1);
        if ((style & ecsCurrency) && (style & ecsLedger) && ColWidths(c) < need) SetColWidths(c, need);
    }
}

int32_t TAdvDrawGrid::Get_RowCount() const {
    if (!FRowSet) return 10;
    Ref<IInterfaceList> rows = FRowSet->Get_Elements();
    return (rows ? rows->Count() : 0) + Get_PageRowCount() / 2;
}

TVelmInplaceEdit* TAdvDrawGrid::CreateEditor() {
    if (OnCreateEditorEvent)
        if (TVelmInplaceEdit* editor = OnCreateEditorEvent(this)) return editor;
    return new TVelmInplaceEdit(this);
}

// ---- cells

QString TAdvDrawGrid::GetCellText(int32_t ACol, int32_t ARow) {
    if (!FRowSet || (ACol == 0 && ARow == 0)) return QString();
    if (ARow == 0) return FRowSet->Get_ColumnCaption(ACol - 1);
    if (ACol == 0) return QString::number(ARow);
    return FRowSet->Get_CellValue(ACol - 1, ARow - 1).ToString();
}

QString TAdvDrawGrid::GetEditText(int32_t ACol, int32_t ARow) {
    if (!FRowSet || ACol <= 0 || ARow <= 0) return QString();
    return FRowSet->Get_CellValue(ACol - 1, ARow - 1).ToString();
}

void TAdvDrawGrid::RowSetWritten(int32_t ARow) {
    InvalidateRow(ARow);
    ReadLines();
}

void TAdvDrawGrid::SetEditText(int32_t ACol, int32_t ARow, const QString& Value) {
    SetCellVariant(ACol, ARow, Variant(Value));
}

void TAdvDrawGrid::SetCellVariant(int32_t ACol, int32_t ARow, const Variant& V) {
    if (!FRowSet || ACol <= 0 || ARow <= 0 || !FCanEdit) return;
    FRowSet->Set_CellValue(ACol - 1, ARow - 1, V);
    RowSetWritten(ARow);
}

Variant TAdvDrawGrid::GetCellRichValue(int32_t ACol, int32_t ARow) {
    if (!FRowSet) return Variant(QString());
    return FRowSet->Get_CellRichValue(ACol - 1, ARow - 1);
}

QString TAdvDrawGrid::GetBooleanCaption(int32_t ACol, int32_t ARow) {
    if (!FRowSet) return QString();
    Ref<IRow> row = FRowSet->Get_Row(ARow - 1);
    return row ? row->Get_ColumnCaption(ACol - 1) : QString();
}

TEditStyle TAdvDrawGrid::GetEditStyle(int32_t ACol, int32_t ARow) {
    if (!FRowSet) return esSimple;
    const uint32_t s = FRowSet->Get_CellStyle(ACol - 1, ARow - 1);
    if (s & ecsEllipsis) return esEllipsis;
    if (s & ecsPickList) return esPickList;
    if (s & ecsBoolean) return (s & ecsBoolCaption) ? esCaptionBoolean : esBoolean;
    if (s & ecsDate) return esDate;
    return esSimple;
}

bool TAdvDrawGrid::SelectCell(int32_t ACol, int32_t ARow) {
    if (FMustShowEditor && !EditorMode()) {
        ShowEditor();
        ClearLineSelect();
        return false;
    }
    if (!FRowSet || ARow <= 0 || ACol <= 0) return false;
    if (!FRowSet->Get_Row(ARow - 1)) {
        Ref<IRow> above = FRowSet->Get_Row(ARow - 2);
        if (above && above->QueryIsAssigned()) {
            FRowSet->NewRow();
            UpdateScrollRange();
            ReadLines();
        }
    }
    return bool(FRowSet->Get_Row(ARow - 1));
}

void TAdvDrawGrid::SelectLine(int32_t ARow) {
    FRowSelectIndex = ARow;
    InvalidateGrid();
}

void TAdvDrawGrid::ClearLineSelect() {
    FRowSelectIndex = -1;
    InvalidateGrid();
}

void TAdvDrawGrid::UpdateInplaceEditContents() {
    TVelmInplaceEdit* editor = InplaceEditor();
    if (!editor) return;
    editor->UpdateContents();
    editor->update();
}

// ---- painting

void TAdvDrawGrid::PrepareCellCanvas(QPainter& canvas, int32_t ACol, int32_t ARow) {
    canvas.setFont(font());
    QFont fixed = font();
    fixed.setPointSize(12);
    const QColor info = palette().color(QPalette::ToolTipText);
    const bool active = IsActiveControl();
    TColor fill = clWhite;
    if (ACol == 0 && ARow == 0) {
        fill = FixedFill;
    } else if (ARow == 0) {
        canvas.setFont(fixed);
        canvas.setPen(info);
        fill = ACol == Col() && active ? CurrentFill : FixedFill;
    } else if (ACol == 0) {
        canvas.setFont(fixed);
        if (ARow == FRowSelectIndex && active) {
            canvas.setPen(Qt::white);
            fill = SelectedNumberFill;
        } else {
            canvas.setPen(info);
            fill = ARow == Row() && active ? CurrentFill : FixedFill;
        }
    } else {
        canvas.setPen(ToQColor(clWindowText));
        fill = ARow == FRowSelectIndex ? SelectedLineFill : clWhite;
    }
    canvas.setBrush(ToQColor(fill));
}

void TAdvDrawGrid::DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) {
    if (!FRowSet) {
        TVelmDrawGrid::DrawCell(ACol, ARow, ARect, AState);
        return;
    }
    QPainter& canvas = *Canvas();
    {
        TPainterStateSaver saver(canvas);
        PrepareCellCanvas(canvas, ACol, ARow);
        canvas.fillRect(ARect, canvas.brush());
        if (ACol == 0 || ARow == 0) {
            QRect text = ARect;
            const QString caption = ARow == 0 ? FKeptCaptions.value(ACol - 1) : QString::number(ARow);
            DrawTextFlags(canvas, text, ACol == 0 && ARow == 0 ? QString() : caption,
                          DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        } else if (const TKeptCell* kept = KeptCell(ACol, ARow)) {
            if (kept->Read) {
                TCellRender cell;
                cell.CellRect = ARect;
                cell.v = kept->Value;
                cell.nStyle = kept->Style;
                cell.Selected = true; // the line colour is painted already
                cell.DrawEditCell(canvas, kept->BooleanCaption);
            } else {
                canvas.setPen(ToQColor(clGrayText));
                QRect text = ARect.adjusted(3, 0, -3, 0);
                DrawTextFlags(canvas, text, NotReadText,
                              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
            }
        }
    }
    if (OnDrawCell) OnDrawCell(ACol, ARow, ARect, AState);
}

void TAdvDrawGrid::ReadLines() {
    ++FLineReads;
    FKeptLines.clear();
    FKeptCaptions.clear();
    FKeptColumnStyles.clear();
    FFootSums.clear();
    FFootCount = 0;
    if (FRowSet) {
        const int n = FRowSet->Get_ColumnCount();
        for (int c = 0; c < n; ++c) {
            FKeptCaptions << FRowSet->Get_ColumnCaption(c);
            FKeptColumnStyles << FRowSet->Get_ColumnStyle(c);
        }
        Ref<IInterfaceList> rows = FRowSet->Get_Elements();
        const int lines = rows ? rows->Count() : 0;
        for (int r = 0; r < lines; ++r) {
            QList<TKeptCell> line;
            const Ref<IRow> row = FRowSet->Get_Row(r);
            for (int c = 0; c < n; ++c) {
                TKeptCell cell;
                // A cell may read the book (a ware, its average price, its stock); one whose read
                // fails is kept as not read and shows so until the next read, while the line's
                // other cells and the rest of the grid show what they hold.
                try {
                    cell.Value = FRowSet->Get_CellValue(c, r);
                    cell.Style = FRowSet->Get_CellStyle(c, r);
                    if ((cell.Style & ecsBoolCaption) && row) cell.BooleanCaption = row->Get_ColumnCaption(c);
                    cell.Read = true;
                } catch (const Exception&) {
                    cell = TKeptCell();
                }
                line << cell;
            }
            FKeptLines << line;
        }
        FFootCount = lines;
        // A ware set counts its wares, not the empty line kept for the next one.
        if (const Ref<IWareSet> wares = Supports<IWareSet>(FRowSet)) FFootCount = wares->GetWareLineCnt();
        for (int c = 0; c < n; ++c)
            FFootSums << ((FKeptColumnStyles[c] & ecsSum) ? FRowSet->Get_ColumnSum(c) : Variant());
    }
    InvalidateGrid();
    InvalidateFoot();
}

const TAdvDrawGrid::TKeptCell* TAdvDrawGrid::KeptCell(int32_t ACol, int32_t ARow) const {
    if (ARow < 1 || ARow > FKeptLines.size() || ACol < 1 || ACol > FKeptLines[ARow - 1].size())
        return nullptr;
    return &FKeptLines[ARow - 1][ACol - 1];
}

QString TAdvDrawGrid::KeptText(int32_t ACol, int32_t ARow) const {
    const TKeptCell* kept = KeptCell(ACol, ARow);
    if (!kept) return QString();
    return kept->Read ? FormatECSValue(kept->Style, kept->Value) : NotReadText;
}

void TAdvDrawGrid::DrawFoot(int32_t ACol, const QRect& ARect, TGridDrawState) {
    if (!FRowSet) return;
    QPainter& canvas = *Canvas();
    TPainterStateSaver saver(canvas);
    canvas.setFont(font());
    if (ACol == LeftCol()) {
        canvas.setPen(ToQColor(clWindowText));
        QRect text = ARect.adjusted(5, 0, -5, 0);
        DrawTextFlags(canvas, text, QStringLiteral("计%1项").arg(FFootCount),
                      DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
        return;
    }
    const int c = ACol - 1;
    if (c < 0 || c >= FFootSums.size()) return;
    const uint32_t style = FKeptColumnStyles[c];
    if (style & ecsSum) DrawFootECSRect(canvas, ARect, style, FFootSums[c]);
}

void TAdvDrawGrid::DrawFootECSRect(QPainter& canvas, const QRect& Rect, uint32_t nStyle, const Variant& V) {
    TPainterStateSaver saver(canvas);
    TColor color = clBlack;
    if (nStyle & ecsMasked) color = clInactiveCaptionText;
    else if (nStyle & ecsColorRed) color = clRed;
    else if (nStyle & ecsColorGray) color = clGrayText;
    else if (nStyle & ecsColorOlive) color = 0x008080;
    else if (nStyle & ecsColorViolet) color = 0xFF33CC;
    else if ((nStyle & ecsCurrency) && V.IsNumeric() && V.ToCurrency() < Currency(0)) color = clRed;
    canvas.setPen(ToQColor(color));
    canvas.setBrush(Qt::NoBrush);
    QRect r = Rect.adjusted(6, 0, -6, 0);
    const uint32_t line = DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    auto byAlignment = [&] {
        return (nStyle & ecsAlignRight) ? DT_RIGHT : (nStyle & ecsAlignCenter) ? DT_CENTER : DT_LEFT;
    };
    const QString text = FormatECSValue(nStyle, V);
    if (nStyle & ecsText) {
        DrawTextFlags(canvas, r, text, line | ((nStyle & ecsAlignRight) ? DT_RIGHT : byAlignment()));
    } else if (nStyle & (ecsNumber | ecsCurrency)) {
        DrawTextFlags(canvas, r, text, line | DT_RIGHT);
    } else if (nStyle & ecsBoolean) {
        const QRect box = r.adjusted(0, 1, 0, -1);
        if (V.IsNumeric()) {
            DrawCheckBox(canvas, box, V.ToInt64() == -1, false);
        } else {
            const QString s = V.ToString();
            if (s == u"gray_true"_qs || s == u"gray"_qs) DrawCheckBox(canvas, box, true, true);
            else if (s == u"gray_false"_qs) DrawCheckBox(canvas, box, false, true);
            else DrawTextFlags(canvas, r, s, line | DT_RIGHT);
        }
    } else {
        DrawTextFlags(canvas, r, text, line | byAlignment());
    }
}

void TAdvDrawGrid::TopLeftChanged() {
    TVelmDrawGrid::TopLeftChanged();
    if (!FRowSet) return;
    const int32_t last = std::max<int32_t>(10000, TopRow() + VisibleRowCount());
    QFont fixed = font();
    fixed.setPointSize(12);
    const int need = QFontMetrics(fixed).horizontalAdvance(QString::number(last)) + 2;
    if (ColWidths(0) < need) {
        SetColWidths(0, need);
        UpdateScrollPos();
    }
}

// ---- mouse and keys

void TAdvDrawGrid::MouseDown(QMouseEvent* e, QPoint client, bool doubleClick) {
    TGridState sizing = gsNormal;
    int32_t index = -1;
    int pos = 0, ofs = 0;
    CalcSizingState(client.x(), client.y(), sizing, index, pos, ofs);
    const TGridCoord cell = MouseCoord(client.x(), client.y());
    const bool onSelectedLine = cell.Y > 0 && cell.Y == FRowSelectIndex;
    if (FRowSet && sizing == gsNormal && cell.X >= 0 && cell.Y >= 0 &&
        !(e->button() == Qt::RightButton && onSelectedLine)) {
        const bool editorShown = InplaceEditor() && InplaceEditor()->isVisible();
        if (cell.X == 0 || cell.Y == 0) {
            HideEditor();
            FMustShowEditor = false;
            if (cell.Y > 0) SetRow(cell.Y);
            if (cell.X > 0) SetCol(cell.X);
            FMustShowEditor = true;
            if (cell.X == 0 && cell.Y == 0) ClearLineSelect();
            else if (cell.X == 0) SelectLine(cell.Y);
            setFocus(Qt::MouseFocusReason);
            return;
        }
        if (!editorShown) {
            FMustShowEditor = false;
            MoveCurrent(cell.X, cell.Y, true, true);
            ClearLineSelect();
            FMustShowEditor = true;
        }
    }
    TVelmDrawGrid::MouseDown(e, client, doubleClick);
    if (FRowSet && e->button() == Qt::LeftButton && InplaceEditor() && InplaceEditor()->isVisible()) {
        auto* adv = qobject_cast<TAdvInplaceEdit*>(InplaceEditor());
        const QPoint at = InplaceEditor()->mapFrom(this, ClientToWidget(client));
        if (adv && adv->IsBooleanEditor() && adv->IsOverCheckBox(at) && cell == TGridCoord{Col(), Row()}) {
            adv->SetCheckValue(!adv->GetCheckValue());
            SetEditText(Col(), Row(), adv->text());
        }
    }
}

void TAdvDrawGrid::MouseMove(QMouseEvent* e, QPoint client) {
    TVelmDrawGrid::MouseMove(e, client);
    if (GridState() != gsNormal) return;
    const TGridCoord cell = MouseCoord(client.x(), client.y());
    TGridState sizing = gsNormal;
    int32_t index = -1;
    int pos = 0, ofs = 0;
    CalcSizingState(client.x(), client.y(), sizing, index, pos, ofs);
    if (sizing == gsNormal) SetPartsCursor(cell.X == 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!(cell == FCurrCellHit)) {
        FCurrCellHit = cell;
        QToolTip::hideText();
    }
}

bool TAdvDrawGrid::DoMouseWheelDown() {
    if (EditorMode()) return TVelmDrawGrid::DoMouseWheelDown();
    if (!FRowSet) return false;
    Ref<IInterfaceList> rows = FRowSet->Get_Elements();
    if (rows && TopRow() < rows->Count()) SetTopRow(TopRow() + 1);
    return true;
}

bool TAdvDrawGrid::DoMouseWheelUp() {
    if (EditorMode()) return TVelmDrawGrid::DoMouseWheelUp();
    if (!FRowSet) return false;
    if (TopRow() > 1) SetTopRow(TopRow() - 1);
    return true;
}

void TAdvDrawGrid::KeyDown(QKeyEvent* e) {
    if (e->matches(QKeySequence::Paste)) {
        PasteFromClipboard();
        e->accept();
        return;
    }
    TVelmDrawGrid::KeyDown(e);
}

bool TAdvDrawGrid::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip && FRowSet) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QPoint client = WidgetToClient(viewport()->mapTo(this, help->pos()));
        const TGridCoord cell = MouseCoord(client.x(), client.y());
        if (cell.X > 0 && cell.Y > 0) {
            const QString hint = FRowSet->Get_CellHint(cell.X - 1, cell.Y - 1);
            if (hint.isEmpty()) {
                QToolTip::hideText();
            } else {
                const int width = 48 * fontMetrics().horizontalAdvance(u'A');
                QToolTip::showText(help->globalPos(), u"<p style='max-width:%1px'>%2</p>"_qs.arg(width).arg(hint.toHtmlEscaped()),
                                   viewport(), QRect(), GridHintMs);
            }
            return true;
        }
    }
    return TVelmDrawGrid::viewportEvent(e);
}

// ---- the line commands

bool TAdvDrawGrid::InitContextMenu(QPoint MousePos, QList<QAction*>& ContextMenu) {
    const TGridCoord cell = MouseCoord(MousePos.x(), MousePos.y());
    if (cell.Y > 0 && cell.Y == FRowSelectIndex) {
        auto add = [&](const QString& caption, void (TAdvDrawGrid::*command)()) {
            auto* action = new QAction(caption);
            connect(action, &QAction::triggered, this, Guarded([this, command] { (this->*command)(); }));
            ContextMenu << action;
        };
        add(u"插入(&I)"_qs, &TAdvDrawGrid::InsertGridRowEvent);
        add(u"删除(&D)"_qs, &TAdvDrawGrid::DelGridRowEvent);
        add(u"清除内容(&N) "_qs, &TAdvDrawGrid::ClearGridRowEvent);
        ContextMenu << NewSeparatorItem();
        if (cell.X == 0 && FRowSet)
            if (Ref<IContextMenuAble> own = Supports<IContextMenuAble>(FRowSet->Get_Row(cell.Y - 1)))
                own->InitContextMenu(ContextMenu, GUID_NULL);
        return false;
    }
    if (cell.X == 0 && cell.Y == 0 && FRowSet) {
        if (Ref<IContextMenuAble> own = Supports<IContextMenuAble>(FRowSet))
            own->InitContextMenu(ContextMenu, IRowSet::InterfaceIID);
        return false;
    }
    return true;
}

void TAdvDrawGrid::InsertGridRowEvent() {
    HideEditor();
    if (!FRowSet) return;
    Ref<IInterfaceList> rows = FRowSet->Get_Elements();
    const int i = FRowSelectIndex;
    if (!rows || i < 1 || i > rows->Count()) return;
    FRowSet->InsertRow(i - 1);
    UpdateScrollRange();
    ReadLines();
    InvalidateGrid();
}

void TAdvDrawGrid::DelGridRowEvent() {
    HideEditor();
    if (!FRowSet) return;
    Ref<IInterfaceList> rows = FRowSet->Get_Elements();
    const int i = FRowSelectIndex;
    if (!rows || i < 1 || i > rows->Count()) return;
    // The list only appends: it is built again without the line.
    QList<Ref<IInterface>> items;
    for (int k = 0; k < rows->Count(); ++k)
        if (k != i - 1) items << rows->Get(k);
    rows->Clear();
    for (const Ref<IInterface>& item : items) rows->Add(item);
    if (rows->Count() == 0) FRowSet->NewRow();
    if (Row() > rows->Count()) {
        // The current row has gone: the editor goes to the last line, where typing is kept.
        const bool must = FMustShowEditor;
        FMustShowEditor = false;
        FocusCell(Col(), rows->Count(), true);
        FMustShowEditor = must;
        ShowEditor();
    }
    UpdateScrollRange();
    ReadLines();
    ClearLineSelect();
}

void TAdvDrawGrid::ClearGridRowEvent() {
    HideEditor();
    if (!FRowSet) return;
    Ref<IInterfaceList> rows = FRowSet->Get_Elements();
    const int i = FRowSelectIndex;
    if (!rows || i < 1 || i > rows->Count()) return;
    if (Ref<IRow> row = FRowSet->Get_Row(i - 1)) row->Clear();
    ReadLines();
    InvalidateGrid();
}

void TAdvDrawGrid::PasteFromClipboard() {
    if (!FRowSet) return;
    FCanEdit = false;
    struct TRestore {
        TAdvDrawGrid* Grid;
        ~TRestore() { Grid->FCanEdit = true; }
    } restore{this};
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (Ref<IInterfaceList> list = InterfaceListOf(data)) {
        FRowSet->OverwriteAfter(Row() - 1, list.get());
    } else if (data && data->hasText()) {
        const QStringList lines = TextLines(data->text());
        for (int i = 0; i < lines.size(); ++i) {
            if (!FRowSet->Get_Row(Row() - 1 + i)) FRowSet->NewRow();
            FRowSet->Set_CellValue(Col() - 1, Row() - 1 + i, Variant(lines[i]));
        }
    }
    UpdateInplaceEditContents();
    UpdateScrollRange();
    ReadLines();
    InvalidateGrid();
}

} // namespace kv
