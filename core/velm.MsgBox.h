// Small talk with the user: TMsgBox shows modal boxes, questions and the input box through the
// user-interface service and points a balloon hint at a control with bad input. Beside it,
// routines over controls: radio-group and tab texts, drawing in a passing colour, focus moves.
#pragma once

#include <QList>
#include <QPalette>
#include <QPoint>
#include <QString>
#include <Qt>

class QButtonGroup;
class QColor;
class QPainter;
class QRect;
class QTabBar;
class QWidget;

namespace kv {

// Every box is modal and owned by the active window.
struct TMsgBox {
    QString Caption;
    QString Text;

    void Stop() const; // as Error
    void Error() const;
    void Info() const;
    void Warning() const;
    bool OkCancel() const; // true for OK
    bool YesNo() const;    // true for Yes
    // The one-line input box with Caption as title and Text as prompt; true when confirmed.
    bool InputQuery(QString& text) const;
    // The shared balloon with its tip at the screen point; icon 0 to 3 (TBalloonFlags), else
    // the information icon.
    void BalloonAtPoint(int x, int y, int icon) const;
    // The information balloon at the control's centre, which then gets the focus; a control
    // on a hidden tab page brings its page to the front first. Without a control the balloon
    // points at the mouse pointer.
    void BalloonAtControl(QWidget* control) const;
};

// The checked button's text; empty when none is checked.
QString GetRadioGroupText(const QButtonGroup* group);
// Checks the button with this text; no button stays checked when none has it.
void SetRadioGroupText(QButtonGroup* group, const QString& text);
// The current tab's text; empty when there is none.
QString GetTabControlText(const QTabBar* tabs);

// Each draws in the colour and gives the painter its previous pen or brush back.
// Lines from points[0] through the next `count` points (as many as there are).
void CanvasPolylineColor(QPainter& canvas, const QList<QPoint>& points, int count, const QColor& color);
void CanvasFillRectColor(QPainter& canvas, const QRect& rect, const QColor& color);
void CanvasRectangleColor(QPainter& canvas, const QRect& rect, const QColor& color); // outline
void CanvasSetBkMode(QPainter& canvas, Qt::BGMode mode);

// Gives the control the focus; a control on a hidden tab page first brings that page (and
// any hidden page around it) to the front.
void FocusControl(QWidget* control);
// Every child widget of the container but the control leaves it (and its layout); the control
// is put into the container (and its layout) when it is not there yet. A null control only
// empties. The children taken off stay owned, hidden, by a keeper inside the container until
// a caller docks them again (here or elsewhere); they are deleted with the container.
void ShowOnlyChild(QWidget* container, QWidget* control);
// Gives the control's palette the colour in the role; nothing happens (no repaint) when it
// already has it.
void SetControlColor(QWidget* control, QPalette::ColorRole role, const QColor& color);
// A one-line edit that moves with Enter and the arrow keys itself (a grid's cell editor) has
// this property set to true: it is not edit-like.
inline constexpr char OwnsNavigationKeysProperty[] = "kvOwnsNavigationKeys";
// True for no control and for a one-line edit, spin or date-time edit or combo box, unless the
// control owns its navigation keys.
bool IsEditLikeControl(const QWidget* control);
// For a form's key-preview: when the form's focused control is edit-like, Enter and Down move
// the focus to the next control and Up to the previous one; the key is then consumed (set to 0)
// and the answer is true.
bool FormKeyAsTab(QWidget* form, int& key);

} // namespace kv
