// The element edit as a user works it: leaving it after typing (lookup, restore, unbind),
// selection by Enter and double click, the state colours and the zigzag under a text that
// names no element.
#include "Core.UI/uElementEdit.h"

#include "Core.UI/tests/TestEdits.h"
#include "core/tests/TestShots.h"
#include "core/Velm.Prog.h"

#include <gtest/gtest.h>

#include <map>

namespace kv {
namespace {

// Drives an element edit with real key, focus and mouse events and checks the text, bound element,
// background, tool tip and zigzag that result. TElementForm supplies the edit with a lookup
// function, used when the user leaves after typing, and a selection function, used on Enter and
// double click. Both record the texts they were asked for, so a test can also show that no
// question was asked. One test replaces a program-wide slot for its duration and must put it back.
const QColor Sky(166, 202, 240);
const QColor Typing(230, 230, 230);
const QColor Emptied(255, 250, 200);

struct TElementForm : TEditForm<TElementEdit> {
    TElementForm() {
        // The plain background is read before any test binds or types something, so it can serve
        // as the colour of the neutral state. No colour is set for a bound element, so Sky is what
        // the edit uses by itself.
        Window = Edit->Background();
        Edit->SetChangeColor(Typing);
        Edit->SetNoElementColor(Emptied);
    }
    // The function looks into Known when it is called, not when it is set, so a test can add an
    // element later and have the next lookup find it. An unknown text gives a null element.
    void UseLookup() {
        Edit->SetStrToElementFun([this](const QString& text) {
            Looked << text;
            auto found = Known.find(text);
            return found == Known.end() ? Ref<IElement>() : found->second;
        });
    }
    // The answer is fixed when the function is set; null stands for a user who cancels.
    void UseSelection(Ref<IElement> answer) {
        Edit->SetSelectElementFun([this, answer](const QString& text) {
            Asked << text;
            return answer;
        });
    }

    QColor Window;
    std::map<QString, Ref<IElement>> Known;
    QStringList Looked, Asked;
};

// Each row sets up a binding and a lookup, types or not, leaves, and checks everything the user
// would see. The lookup runs when the text differs from the bound caption and is not empty.
// Without a lookup function, a bound edit takes its caption back, while an unbound one keeps the
// text and is marked invalid.
TEST(TElementEdit, LeavingTheEdit) {
    struct Row {
        const char* name;
        bool bound;          // bound to 供货商甲 before the user comes
        bool lookup;         // a lookup function that knows 甲
        const char* typed;   // null: enters and leaves without typing
        const char* text;    // afterwards
        bool bindsSupplier;  // bound to 供货商甲 afterwards (else unbound)
        int background;      // 0 window, 1 has-element, 2 emptied
        const char* toolTip;
        int lookups;
    };
    const Row rows[] = {
        {"lookup binds, typed text stays", false, true, "甲", "甲", true, 1, "北京", 1},
        {"caption unchanged: no lookup", true, true, nullptr, "供货商甲", true, 1, "北京", 0},
        {"caption typed again: no lookup", true, true, "供货商甲", "供货商甲", true, 1, "北京", 0},
        {"emptied text unbinds", true, true, "", "", false, 2, "", 0},
        {"lookup finds nothing", false, true, "乙", "乙", false, 0, "该输入值无效", 1},
        {"changed text looked up again", true, true, "乙", "乙", false, 0, "该输入值无效", 1},
        {"without lookup the caption comes back", true, false, "乙", "供货商甲", true, 1, "北京", 0},
        {"without lookup nothing binds", false, false, "乙", "乙", false, 0, "该输入值无效", 0},
    };
    // The tool tip shows the part of the description before the bar: 北京|北京市海淀区 gives 北京.
    const Ref<IElement> supplier = NewElement(QStringLiteral("供货商甲"), QStringLiteral("北京|北京市海淀区"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TElementForm form;
        form.Known[QStringLiteral("甲")] = supplier;
        if (row.lookup) form.UseLookup();
        if (row.bound) form.Edit->SetLinkeElement(supplier);
        // Null and an empty string differ here: null enters and leaves without touching the text,
        // while an empty string goes through Type and empties the edit.
        if (row.typed)
            form.Type(QString::fromUtf8(row.typed));
        else
            form.Enter();
        form.Leave();
        EXPECT_EQ(form.Edit->text(), QString::fromUtf8(row.text));
        EXPECT_EQ(form.Edit->HasElement(), row.bindsSupplier);
        // An unbound edit answers GUID_NULL, so callers can ask for the id without checking for an
        // element first.
        EXPECT_EQ(form.Edit->IID(), row.bindsSupplier ? supplier->IID() : GUID_NULL);
        const QColor colors[] = {form.Window, Sky, Emptied};
        EXPECT_EQ(form.Edit->Background(), colors[row.background]);
        EXPECT_EQ(form.Edit->toolTip(), QString::fromUtf8(row.toolTip));
        EXPECT_EQ(form.Looked.size(), row.lookups);
    }
}

TEST(TElementEdit, AnyKeyButEnterShowsTyping) {
    TElementForm form;
    form.Edit->SetLinkeElement(NewElement(QStringLiteral("供货商甲")));
    form.Enter();
    QTest::keyClick(form.Edit, Qt::Key_Return);
    EXPECT_EQ(form.Edit->Background(), form.Window);
    // An arrow key changes no text but still puts the edit into the typing state. Enter does not,
    // as it is the key that confirms.
    QTest::keyClick(form.Edit, Qt::Key_Right);
    EXPECT_EQ(form.Edit->Background(), Typing);
    EXPECT_EQ(form.Edit->text(), QStringLiteral("供货商甲"));
}

TEST(TElementEdit, EnterSelectsOnlyAfterTyping) {
    TElementForm form;
    const Ref<IElement> chosen = NewElement(QStringLiteral("客户乙"), QStringLiteral("上海"));
    form.UseSelection(chosen);
    form.Enter();
    QTest::keyClick(form.Edit, Qt::Key_Return);
    EXPECT_TRUE(form.Asked.isEmpty());
    TypeText(form.Edit, QStringLiteral("乙"));
    QTest::keyClick(form.Edit, Qt::Key_Return);
    // The selection function receives the typed text to search by. Its choice then replaces that
    // text with the element's caption, whereas a lookup on leaving keeps what was typed.
    EXPECT_EQ(form.Asked, QStringList{QStringLiteral("乙")});
    EXPECT_EQ(form.Edit->IID(), chosen->IID());
    EXPECT_EQ(form.Edit->text(), QStringLiteral("客户乙"));
    // Focus coming back starts a new round: Enter alone asks nothing.
    form.Leave();
    form.Enter();
    QTest::keyClick(form.Edit, Qt::Key_Return);
    // Still the one question from before, so leaving the edit has cleared the memory of the
    // earlier typing.
    EXPECT_EQ(form.Asked.size(), 1);
}

TEST(TElementEdit, DoubleClickSelects) {
    TElementForm form;
    const Ref<IElement> first = NewElement(QStringLiteral("供货商甲"));
    form.Edit->SetLinkeElement(first);
    form.UseSelection(nullptr); // the user cancels
    QTest::mouseDClick(form.Edit, Qt::LeftButton);
    EXPECT_EQ(form.Asked, QStringList{QString()});
    // A cancelled selection must not unbind the edit; the former element stays.
    EXPECT_EQ(form.Edit->IID(), first->IID());

    const Ref<IElement> second = NewElement(QStringLiteral("供货商丙"));
    form.UseSelection(second);
    form.Edit->setEnabled(false);
    // Called directly, because a disabled widget receives no mouse events and a double click would
    // not show that the method itself refuses.
    form.Edit->DoSelectElement();
    EXPECT_EQ(form.Edit->IID(), first->IID());
    form.Edit->setEnabled(true);
    QTest::mouseDClick(form.Edit, Qt::LeftButton);
    EXPECT_EQ(form.Edit->IID(), second->IID());
    EXPECT_EQ(form.Edit->text(), QStringLiteral("供货商丙"));
}

// A form passes the program's selection dialog as the selection function.
TEST(TElementEdit, SelectsThroughTheProgramsSelectionDialog) {
    TElementForm form;
    const Ref<IElement> chosen = NewElement(QStringLiteral("现金账户"));
    // A starting value the dialog would not pass, so the check below can tell a call with an empty
    // search text from no call at all.
    QString searched = QStringLiteral("none");
    // The slot is shared by the whole program, and the replacement refers to locals of this test.
    // It must be restored before the test ends, or a later call would use variables that are gone.
    const auto saved = ProgramSlots().SelectElements;
    ProgramSlots().SelectElements = [&](IProgram*, IInterface*, const QString& text) {
        searched = text;
        Ref<IInterfaceList> list(new TInterfaceList);
        list->Add(chosen);
        return list;
    };
    // An unset slot, a null list and an empty list all end as a null element, which the edit takes
    // as a cancelled selection.
    form.Edit->SetSelectElementFun([](const QString& text) {
        Ref<IInterfaceList> list =
            ProgramSlots().SelectElements ? ProgramSlots().SelectElements(nullptr, nullptr, text) : nullptr;
        return list && list->Count() > 0 ? Supports<IElement>(list->Get(0)) : Ref<IElement>();
    });
    form.Edit->DoSelectElement();
    ProgramSlots().SelectElements = saved;
    EXPECT_EQ(searched, QString());
    EXPECT_EQ(form.Edit->IID(), chosen->IID());
}

// Counts the pixels of pure red in a rendering of the widget. The comparison is exact, so shades
// blended at the edge of a line are not counted.
int RedPixels(QWidget* w) {
    const QImage image = w->grab().toImage();
    int red = 0;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) == qRgb(255, 0, 0)) ++red;
    return red;
}

// The zigzag marks a text that was left without naming an element, so it must be absent during
// typing, appear on leaving, and vanish when the user returns to the text.
TEST(TElementEdit, ZigzagUnderATextWithoutElement) {
    TElementForm form;
    form.UseLookup();
    form.Type(QStringLiteral("乙"));
    EXPECT_FALSE(form.Edit->ShowsZigzag()); // the user is typing
    EXPECT_EQ(RedPixels(form.Edit), 0);
    form.Leave();
    EXPECT_TRUE(form.Edit->ShowsZigzag());
    EXPECT_GT(RedPixels(form.Edit), 4);
    form.Edit->grab().save(ShotPath(QStringLiteral("element-edit.png")));
    // Focus back on the text the user typed: it is being typed in again.
    form.Enter();
    EXPECT_FALSE(form.Edit->ShowsZigzag());
    // The text is not typed again, but the edit is still unbound, so leaving looks it up once
    // more. This time the element is known and the mark stays away.
    form.Known[QStringLiteral("乙")] = NewElement(QStringLiteral("乙"));
    form.Leave();
    EXPECT_FALSE(form.Edit->ShowsZigzag());
    EXPECT_EQ(RedPixels(form.Edit), 0);
}

} // namespace
} // namespace kv
