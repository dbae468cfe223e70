// The money edit as a user types in it: plain, full-width and calculated amounts, the unit
// strip and its switch, the face without focus, and the text colour. Renders an edit with its
// strip to /tmp for a look.
#include "Core.UI/Mneyedit.h"

#include "Core.UI/tests/TestEdits.h"
#include "core/SysUtils.h"
#include "core/tests/TestShots.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

Currency Money(const char* text) {
    Currency c;
    EXPECT_TRUE(TryStrToCurr(QString::fromLatin1(text), c)) << text;
    return c;
}

TEST(TMoneyEdit, TypedTextGivesValue) {
    struct Row {
        const char* name;
        const char* typed; // UTF-8
        TMoneyUnit unit;
        const char* value;
    };
    const Row rows[] = {
        {"plain", "12.5", Mu_Default, "12.5"},
        {"rounded half to even", "0.00005", Mu_Default, "0"},
        {"rounded at the fourth decimal", "1.23456", Mu_Default, "1.2346"},
        {"full-width expression", "１２＋３", Mu_Default, "15"},
        {"full-width number", "１２．５", Mu_Default, "12.5"},
        {"expression", "12*3.5+4", Mu_Default, "46"},
        {"blanks around a sign", "12 + 3", Mu_Default, "15"},
        {"unary minus", "-5+3", Mu_Default, "-2"},
        {"lone negative", "-5", Mu_Default, "-5"},
        {"division by zero", "10/0", Mu_Default, "0"},
        {"minus after a value", "2*(-3)", Mu_Default, "0"},
        {"comparison and choice", "1+2>2&1", Mu_Default, "1"},
        {"choice", "5:7", Mu_Default, "7"},
        {"max plus zero", "max(1,7,3)+0", Mu_Default, "7"},
        {"max alone is not evaluated", "max(1,7,3)", Mu_Default, "0"},
        {"brackets alone are not evaluated", "(5)", Mu_Default, "0"},
        {"two numbers", "1 2", Mu_Default, "0"},
        {"unit sign typed", "1.5万", Mu_Ten_thousand, "0"},
        {"ten thousands", "1.5", Mu_Ten_thousand, "15000"},
        {"ten thousands keep small amounts", "0.00012345", Mu_Ten_thousand, "1.2345"},
        {"ten thousands with an exponent", "2e-4", Mu_Ten_thousand, "2"},
        {"ten thousands of an expression", "1+0.5", Mu_Ten_thousand, "15000"},
        {"beyond the money range", "1e12", Mu_Ten_thousand, "0"},
        {"text", "abc", Mu_Default, "0"},
    };
    TEditForm<TMoneyEdit> form;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        form.Edit->Set_MoneyUnit(row.unit);
        form.Type(QString::fromUtf8(row.typed));
        EXPECT_EQ(form.Edit->text(), QString::fromUtf8(row.typed));
        EXPECT_EQ(form.Edit->Value(), Money(row.value));
        form.Leave();
        EXPECT_EQ(form.Edit->Value(), Money(row.value));
    }
}

TEST(TMoneyEdit, UnitSwitchKeepsTheAmount) {
    TEditForm<TMoneyEdit> form;
    TMoneyEdit& edit = *form.Edit;
    edit.SetShowMoneyUnit(true);
    edit.Set_MoneyUnit(Mu_Ten_thousand);
    form.Type(QStringLiteral("1.5"));
    EXPECT_EQ(edit.Value(), Currency(15000));
    edit.Set_MoneyUnit(Mu_Default);
    EXPECT_EQ(edit.text(), QStringLiteral("15000"));
    EXPECT_EQ(edit.MoneyUnitText(), QStringLiteral("元"));

    // The strip is border: a click there leaves the caret where it was.
    edit.setCursorPosition(1);
    QTest::mouseClick(&edit, Qt::LeftButton, {}, edit.UnitStripRect().center());
    EXPECT_EQ(edit.cursorPosition(), 1);
    // A double click on the strip switches back; one on the text does not.
    QTest::mouseDClick(&edit, Qt::LeftButton, {}, edit.rect().center() - QPoint(30, 0));
    EXPECT_EQ(edit.MoneyUnit(), Mu_Default);
    QTest::mouseDClick(&edit, Qt::LeftButton, {}, edit.UnitStripRect().center());
    EXPECT_EQ(edit.MoneyUnit(), Mu_Ten_thousand);
    EXPECT_EQ(edit.MoneyUnitText(), QStringLiteral("万元"));
    EXPECT_EQ(edit.text(), QStringLiteral("1.5"));
    EXPECT_EQ(edit.Value(), Currency(15000));
}

TEST(TMoneyEdit, FaceWithoutFocus) {
    TEditForm<TMoneyEdit> form;
    TMoneyEdit& edit = *form.Edit;
    edit.SetValue(Currency(0));
    EXPECT_EQ(edit.text(), QString());
    EXPECT_EQ(edit.DisplayText(), QStringLiteral("0.00"));
    edit.SetValue(Money("1234567.891"));
    EXPECT_EQ(edit.text(), QStringLiteral("1234567.891"));
    EXPECT_EQ(edit.DisplayText(), QStringLiteral("1,234,567.89"));
    edit.SetShowMoneyUnit(true);
    edit.Set_MoneyUnit(Mu_Ten_thousand);
    EXPECT_EQ(edit.text(), QStringLiteral("123.4567891"));
    EXPECT_EQ(edit.DisplayText(), QStringLiteral("123.456789"));
    // Without the strip the unit does not show, so the amount reads in yuan.
    edit.SetShowMoneyUnit(false);
    EXPECT_EQ(edit.DisplayText(), QStringLiteral("1,234,567.89"));
}

// Red is for text that reads as no amount; a number or an expression that the edit reads
// (as the stock count books "1+2") is black, while typing and on coming back.
TEST(TMoneyEdit, TextColourTellsTextThatIsNoAmount) {
    TEditForm<TMoneyEdit> form;
    TMoneyEdit& edit = *form.Edit;
    const struct {
        const char* name;
        QString text;
        QColor colour;
    } rows[] = {
        {"expression", QStringLiteral("1+2"), Qt::black},
        {"number", QStringLiteral("15"), Qt::black},
        {"full-width expression", QStringLiteral("１２＋３"), Qt::black},
        {"unfinished expression", QStringLiteral("12+"), Qt::red},
        {"letters", QStringLiteral("abc"), Qt::red},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        form.Type(row.text);
        EXPECT_EQ(edit.palette().color(QPalette::Text), row.colour);
        form.Leave();
        EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(Qt::black)) << "no colour without focus";
        form.Enter();
        EXPECT_EQ(edit.palette().color(QPalette::Text), row.colour);
    }
    form.Type(QStringLiteral("1+2"));
    EXPECT_EQ(edit.Value(), Currency(3));
}

TEST(TMoneyEdit, RendersTheAmountAndTheUnitStrip) {
    TEditForm<TMoneyEdit> form;
    TMoneyEdit& edit = *form.Edit;
    edit.SetShowMoneyUnit(true);
    edit.Set_MoneyUnit(Mu_Ten_thousand);
    edit.SetValue(Money("123456"));
    form.Leave();
    const QImage image = edit.grab().toImage();
    image.save(ShotPath(QStringLiteral("money-edit.png")));
    const QRect strip = edit.UnitStripRect();
    int green = 0, ink = 0;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (strip.contains(x, y) && c.green() > c.red() + 10) ++green;
            if (x < strip.left() - 2 && y > 3 && y < image.height() - 3 && c.lightness() < 100) ++ink;
        }
    EXPECT_GT(green, 5); // the unit in light green
    EXPECT_GT(ink, 20);  // the amount left of the strip
}

} // namespace
} // namespace kv
