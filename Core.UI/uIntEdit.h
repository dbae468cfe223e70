// TIntEdit: a one-line edit for a bounded integer. The text is read leniently (a number with a
// fraction rounds to the nearest integer) and coloured by what it holds; values written are
// clamped to the bounds. It does not evaluate expressions.
#pragma once

#include <QLineEdit>

namespace kv {

class TIntEdit : public QLineEdit {
public:
    explicit TIntEdit(QWidget* parent = nullptr);

    int MinValue() const { return FMinValue; }
    int MaxValue() const { return FMaxValue; }
    void SetMinValue(int value) { FMinValue = value; }
    void SetMaxValue(int value) { FMaxValue = value; }
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool value) { FAutoSelect = value; }

    // The text as an integer; else the text as a number rounded half to even; else MinValue.
    int Value() const;
    // The text becomes the value clamped to MinValue ... MaxValue; equal bounds do not clamp.
    void SetValue(int value);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void ShowTextColor();

    int FMinValue = 0;
    int FMaxValue = 0;
    bool FAutoSelect = true;
};

} // namespace kv
