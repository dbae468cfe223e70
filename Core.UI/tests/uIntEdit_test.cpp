// The integer edit: reading typed texts, writing clamped values, the text colour.
#include "Core.UI/uIntEdit.h"

#include "Core.UI/tests/TestEdits.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// The tests type into a TIntEdit or set its value from code, then compare the number read back,
// the text and its colour. Bounds act on the two ways differently: SetValue clamps to them, while
// a typed number below the minimum is read as it stands. Focus and selection are checked through
// real key and mouse events.
TEST(TIntEdit, TypedTextGivesValue) {
    struct Row {
        const char* typed;
        int value;
        QColor color;
    };
    const QColor lime(0, 255, 0);
    // Halves round to the even neighbour: 12.5 gives 12 and 13.5 gives 14. Text that is no number,
    // and 1e20, which no int can hold, read as the minimum 10. Yet -7 stays -7, since reading does
    // not clamp.
    const Row rows[] = {
        {"42", 42, Qt::black},      {"-7", -7, Qt::black},       {"12.5", 12, lime},
        {"13.5", 14, lime},         {"-2.5", -2, lime},          {"abc", 10, Qt::red},
        {"", 10, Qt::red},          {"1e20", 10, lime},          {"12+3", 10, Qt::red},
    };
    TEditForm<TIntEdit> form;
    form.Edit->SetMinValue(10);
    form.Edit->SetMaxValue(200);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        form.Type(QString::fromLatin1(row.typed));
        EXPECT_EQ(form.Edit->Value(), row.value);
        EXPECT_EQ(form.Edit->palette().color(QPalette::Text), row.color);
    }
}

TEST(TIntEdit, ValueIsClampedUnlessTheBoundsAreEqual) {
    TestApp();
    TIntEdit edit;
    edit.SetMinValue(10);
    edit.SetMaxValue(200);
    edit.SetValue(500);
    EXPECT_EQ(edit.text(), QStringLiteral("200"));
    edit.SetValue(-3);
    EXPECT_EQ(edit.text(), QStringLiteral("10"));
    // Equal bounds switch clamping off, so 500 passes although both bounds are 1.
    edit.SetMinValue(1);
    edit.SetMaxValue(1);
    edit.SetValue(500);
    EXPECT_EQ(edit.text(), QStringLiteral("500"));
    EXPECT_EQ(edit.Value(), 500);
}

TEST(TIntEdit, EnteringSelectsTheText) {
    TEditForm<TIntEdit> form;
    form.Edit->SetValue(123);
    // Focus set by the form's code (as after a failed check), not by the Tab key.
    form.Edit->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(form.Edit->hasFocus());
    EXPECT_EQ(form.Edit->selectedText(), QStringLiteral("123"));
    // The 7 replaces the selected 123; without the selection it would join the old digits.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
    EXPECT_EQ(form.Edit->Value(), 7);
    // A click puts the caret where it lands.
    form.Before->setFocus();
    QTest::mouseClick(form.Edit, Qt::LeftButton, {}, QPoint(form.Edit->width() - 4, form.Edit->height() / 2));
    ASSERT_TRUE(form.Edit->hasFocus());
    EXPECT_FALSE(form.Edit->hasSelectedText());
}

} // namespace
} // namespace kv
