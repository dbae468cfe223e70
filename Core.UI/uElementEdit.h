// TElementEdit: a one-line edit bound to one business element. It shows the element's caption
// and hint, picks an element through the form's selection function (double click, Enter after
// typing, or DoSelectElement) or turns typed text into one through the lookup function when the
// user leaves it, and underlines a text without an element with a red zigzag.
#pragma once

#include "core/Guid.h"
#include "core/Interface.h"
#include "core/uinterface.h"

#include <QColor>
#include <QLineEdit>

#include <functional>

namespace kv {

// Given a text, answers an element or null.
using TElementFun = std::function<Ref<IElement>(const QString& Text)>;

// The text that a lookup which found nothing leaves as the edit's hint.
extern const QString SInvalidInputHint;

// The background tells the state: HasElementColor while bound after leaving, ChangeColor while
// the user types, NoElementColor once the text is emptied, the window colour for a text that
// names no element.
class TElementEdit : public QLineEdit {
public:
    explicit TElementEdit(QWidget* parent = nullptr);

    // Binds the element (null unbinds): the text becomes its caption and the hint its hint.
    void SetLinkeElement(const Ref<IElement>& value);
    const Ref<IElement>& LinkeElement() const { return FLinkeElement; }
    bool HasElement() const { return bool(FLinkeElement); }
    TGUID IID() const; // GUID_NULL when unbound

    void SetStrToElementFun(TElementFun value) { FStrToElementFun = std::move(value); }
    void SetSelectElementFun(TElementFun value) { FSelectElementFun = std::move(value); }

    QColor HasElementColor() const { return FHasElementColor; }
    QColor ChangeColor() const { return FChangeColor; }
    QColor NoElementColor() const { return FNoElementColor; }
    void SetHasElementColor(const QColor& value) { FHasElementColor = value; }
    void SetChangeColor(const QColor& value) { FChangeColor = value; }
    void SetNoElementColor(const QColor& value) { FNoElementColor = value; }

    // When enabled and a selection function is set: asks it with an empty text and binds what it
    // answers; a cancelled selection (null) keeps the binding.
    void DoSelectElement();

    QColor Background() const;
    // A text without an element that the user is not typing is marked.
    bool ShowsZigzag() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The short hint before "|" becomes the tool tip, the long one after it the status tip.
    void SetHint(const QString& hint);
    void Leave();
    void StartTyping();

    bool FChanged = false;
    TElementFun FStrToElementFun;
    TElementFun FSelectElementFun;
    Ref<IElement> FLinkeElement;
    QColor FHasElementColor{166, 202, 240};
    QColor FChangeColor;
    QColor FNoElementColor;
    QColor FWindowColor; // the edit's background before any state coloured it
};

} // namespace kv
