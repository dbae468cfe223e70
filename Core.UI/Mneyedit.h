// TMoneyEdit: the amount edit. It takes a plain number or an expression for the calculator
// (full-width digits and signs included), shows the amount formatted while it has no focus, and
// can show its amount in yuan or in ten thousand yuan, with the unit in a strip at its right
// edge that a double click switches. Its Value never raises: text that does not parse is 0.
#pragma once

#include "core/Currency.h"

#include <QLineEdit>

namespace kv {

enum TMoneyUnit { Mu_Default, Mu_Ten_thousand };

class TMoneyEdit : public QLineEdit {
public:
    explicit TMoneyEdit(QWidget* parent = nullptr);

    // The typed amount in yuan, rounded half to even to four decimals; 0 when it does not parse.
    Currency Value() const;
    // Shows the value in the current unit; 0 empties the text.
    void SetValue(Currency value);

    TMoneyUnit MoneyUnit() const { return FMoneyUnit; }
    // Keeps the amount and changes only how it is shown.
    void Set_MoneyUnit(TMoneyUnit value);
    QString MoneyUnitText() const;
    bool ShowMoneyUnit() const { return FShowMoneyUnit; }
    void SetShowMoneyUnit(bool value);

    // The strip's rectangle in the control's coordinates; empty without ShowMoneyUnit.
    QRect UnitStripRect() const;
    // What the control shows while it has no focus.
    QString DisplayText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QRect InnerRect() const;
    // The typed number or expression in yuan; false when it does not parse.
    bool ReadValue(Currency& Amount) const;
    // While focused, text that Value reads is black, other text red.
    void ColourText();

    TMoneyUnit FMoneyUnit = Mu_Default;
    bool FShowMoneyUnit = false;
};

} // namespace kv
