// Message boxes through the user-interface service, the balloon at a control, and the control
// routines of forms.
#include "core/velm.MsgBox.h"
#include "core/UIService.h"
#include "core/velm.Ballon.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QComboBox>
#include <QCursor>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

namespace kv {

// Hands captions, texts and questions to the user-interface service, and offers helpers that work
// directly on controls and painters. The helpers build on each other: a balloon at a control first
// goes through FocusControl, and FormKeyAsTab asks IsEditLikeControl before MoveFocus walks the
// focus chain. ShowOnlyChild parks removed children under a hidden keeper that it finds again by
// name. Nothing is stored between calls except in the controls themselves.
void TMsgBox::Stop() const {
    Error();
}

void TMsgBox::Error() const {
    UIService().MessageBox(TUIKind::Error, Caption, Text);
}

void TMsgBox::Info() const {
    UIService().MessageBox(TUIKind::Info, Caption, Text);
}

void TMsgBox::Warning() const {
    UIService().MessageBox(TUIKind::Warning, Caption, Text);
}

bool TMsgBox::OkCancel() const {
    return UIService().MessageBox(TUIKind::OkCancel, Caption, Text);
}

bool TMsgBox::YesNo() const {
    return UIService().MessageBox(TUIKind::YesNo, Caption, Text);
}

bool TMsgBox::InputQuery(QString& text) const {
    return UIService().InputQuery(Caption, Text, text);
}

void TMsgBox::BalloonAtPoint(int x, int y, int icon) const {
    // An icon outside bfNone to bfError, such as 7, falls back to bfInfo.
    UIService().Balloon(Caption, Text, icon >= bfNone && icon <= bfError ? icon : bfInfo, QPoint(x, y));
}

void TMsgBox::BalloonAtControl(QWidget* control) const {
    // Without a control the message is still shown, its tip at the mouse pointer.
    if (!control) {
        UIService().Balloon(Caption, Text, bfInfo, QCursor::pos());
        return;
    }
    // The page comes to the front first, so that the tip points at a visible control.
    FocusControl(control);
    UIService().Balloon(Caption, Text, bfInfo, control->mapToGlobal(control->rect().center()));
}

// ---- radio groups and tabs ----

QString GetRadioGroupText(const QButtonGroup* group) {
    const QAbstractButton* checked = group ? group->checkedButton() : nullptr;
    return checked ? checked->text() : QString();
}

void SetRadioGroupText(QButtonGroup* group, const QString& text) {
    if (!group) return;
    for (QAbstractButton* button : group->buttons())
        if (button->text() == text) {
            // With equal texts the first button wins. In an exclusive group, checking it unchecks
            // the one checked before.
            button->setChecked(true);
            return;
        }
    // An exclusive group keeps one button checked; it lets go only while not exclusive.
    const bool exclusive = group->exclusive();
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(false);
    group->setExclusive(exclusive);
}

QString GetTabControlText(const QTabBar* tabs) {
    // currentIndex is -1 on a bar without tabs, which gives the empty text.
    return tabs && tabs->currentIndex() >= 0 ? tabs->tabText(tabs->currentIndex()) : QString();
}

// ---- drawing ----

void CanvasPolylineColor(QPainter& canvas, const QList<QPoint>& points, int count, const QColor& color) {
    // count is a number of segments, so one more point than that is drawn. With 5 points, count 2
    // gives last = 2 and draws three points; count 10 is cut to last = 4 and draws all five.
    const int last = std::min(count, int(points.size()) - 1);
    // A line needs two points. This also ends the call for an empty list, where last is at most
    // -1, and for a count of zero or less.
    if (last < 1) return;
    QPen old = canvas.pen();
    QPen pen = old;
    pen.setColor(color);
    canvas.setPen(pen);
    canvas.drawPolyline(points.constData(), last + 1);
    canvas.setPen(old);
}

void CanvasFillRectColor(QPainter& canvas, const QRect& rect, const QColor& color) {
    QBrush old = canvas.brush();
    canvas.setBrush(color);
    canvas.fillRect(rect, canvas.brush());
    canvas.setBrush(old);
}

void CanvasRectangleColor(QPainter& canvas, const QRect& rect, const QColor& color) {
    QPen old = canvas.pen();
    QBrush oldBrush = canvas.brush();
    QPen pen = old;
    pen.setColor(color);
    canvas.setPen(pen);
    // Without this the painter's current brush would fill the inside.
    canvas.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so a 10 x 10
    // area is drawn as 9 x 9 to stay inside it.
    canvas.drawRect(rect.adjusted(0, 0, -1, -1));
    canvas.setBrush(oldBrush);
    canvas.setPen(old);
}

void CanvasSetBkMode(QPainter& canvas, Qt::BGMode mode) {
    canvas.setBackgroundMode(mode);
}

// ---- focus ----

namespace {

// isVisibleTo asks whether the control would show if its window did, so the test also works before
// the form is shown. A control on a tab page that is not current fails it.
bool CanFocus(const QWidget* w) {
    return w->isEnabled() && w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(w->window());
}

bool TakesTabFocus(const QWidget* form, const QWidget* w) {
    // A widget with a focus proxy is passed over because it only hands the focus on to another
    // widget.
    return form->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled() &&
           w->isVisibleTo(form);
}

void MoveFocus(QWidget* form, bool next) {
    QWidget* start = form->focusWidget();
    if (!start) return;
    QWidget* w = start;
    // The focus chain is a ring. Coming back to start means no other control takes the focus, and
    // it then stays where it is.
    do
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    while (w != start && !TakesTabFocus(form, w));
    // The tab reasons make a line edit select its text on entry, as the Tab key would.
    if (w != start) w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

} // namespace

void FocusControl(QWidget* control) {
    if (!control) return;
    if (!CanFocus(control))
        for (QWidget* page = control; page && !page->isWindow(); page = page->parentWidget()) {
            // A QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is two
            // parents above the page. The loop climbs on up to the window and so also switches the
            // outer tabs of nested ones.
            auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
            auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
            if (tabs && tabs->currentWidget() != page) tabs->setCurrentWidget(page);
        }
    // Tested again because a page switch does not help a disabled control; that one gets no focus.
    if (CanFocus(control)) control->setFocus(Qt::OtherFocusReason);
}

namespace {

const char KeeperName[] = "kvDetachedChildren";

// The hidden child of the container that owns the children ShowOnlyChild took off: callers
// dock them again later, so they must neither be lost nor be deleted early.
QWidget* DetachedKeeper(QWidget* container) {
    // Only direct children are searched, so the keeper of a container nested deeper is not
    // mistaken for this one.
    if (auto* keeper = container->findChild<QWidget*>(QLatin1String(KeeperName), Qt::FindDirectChildrenOnly))
        return keeper;
    auto* keeper = new QWidget(container);
    keeper->setObjectName(QLatin1String(KeeperName));
    keeper->hide();
    return keeper;
}

} // namespace

void ShowOnlyChild(QWidget* container, QWidget* control) {
    Q_ASSERT(container);
    // findChildren returns a list of its own, so moving children away, or creating the keeper,
    // does not disturb the loop.
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The keeper is a direct child too and must not be moved into itself.
        if (child == control || child->objectName() == QLatin1String(KeeperName)) continue;
        if (container->layout()) container->layout()->removeWidget(child);
        child->setParent(DetachedKeeper(container));
    }
    if (!control) return;
    // A control parked earlier has the keeper as its parent, so it passes this test and is docked
    // again. One already in place keeps its position in the layout.
    if (control->parentWidget() != container) {
        control->setParent(container);
        if (container->layout()) container->layout()->addWidget(control);
    }
    // setParent hides a widget, so a control just docked has to be shown explicitly.
    control->show();
}

void SetControlColor(QWidget* control, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = control->palette();
    if (palette.color(role) == color) return;
    palette.setColor(role, color);
    control->setPalette(palette);
}

bool IsEditLikeControl(const QWidget* control) {
    if (!control) return true;
    if (control->property(OwnsNavigationKeysProperty).toBool()) return false;
    return qobject_cast<const QLineEdit*>(control) || qobject_cast<const QAbstractSpinBox*>(control) ||
           qobject_cast<const QComboBox*>(control);
}

bool FormKeyAsTab(QWidget* form, int& key) {
    const bool forward = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down;
    if (!forward && key != Qt::Key_Up) return false;
    // With nothing focused the answer is true and MoveFocus returns at once: the key is consumed
    // and no focus moves. A multi-line edit is not edit-like and keeps its Enter and arrow keys.
    if (!IsEditLikeControl(form->focusWidget())) return false;
    MoveFocus(form, forward);
    key = 0;
    return true;
}

} // namespace kv
