// The element list edit as a user works it: the text of the elements, Backspace removing the
// element at the caret, typing dropped, the height growing to four lines and then scrolling,
// and its values (IIDs, XML) also when empty.
#include "Core.UI/uElmentListEdit.h"

#include "Core.UI/tests/TestEdits.h"
#include "core/SysUtils.h"
#include "core/tests/TestShots.h"
#include "core/uBaseClass.h"

#include <QScrollBar>

#include <gtest/gtest.h>

namespace kv {
namespace {

// The tests put a TElmentListEdit into a TEditForm, work it with key events and direct calls, and
// compare the resulting text, caret and derived values. A fresh form per test starts with an empty
// edit, which the tests fill through the edit's own adding methods. Elements A, B and C come out
// as "A; B; C", so caret positions run from 0 to 7 and the tests use those offsets to pick an
// element. Layout results such as height are read after the event loop has run.
struct TListForm : TEditForm<TElmentListEdit> {
    Ref<IElement> A = NewElement(u"A"_qs), B = NewElement(u"B"_qs), C = NewElement(u"C"_qs);
    void AddABC() {
        Ref<IInterfaceList> list = MakeRef<TInterfaceList>();
        for (const Ref<IElement>& e : {A, B, C}) list->Add(e);
        Edit->Add_LinkElementList(list.get());
    }
    // Enter() comes first, so the position set here is the last word on the caret. textCursor()
    // returns a copy, and moving it has no effect until setTextCursor() writes it back.
    void CaretAt(int Position) {
        Enter();
        QTextCursor cursor = Edit->textCursor();
        cursor.setPosition(Position);
        Edit->setTextCursor(cursor);
    }
};

TEST(TElmentListEdit, BackspaceRemovesTheElementAtTheCaret) {
    struct TCase {
        const char* Name;
        int Caret;
        QString Text;
        int CaretAfter;
    };
    // In "A; B; C" position 3 lies just before B, and Backspace there takes out B whole, not the
    // space. The expected carets fit the old position less one, capped by the new length: 3 gives
    // 2, while 7 gives 6 and then 4, the end of "A; B".
    const TCase cases[] = {
        {"right after the first separator", 3, u"A; C"_qs, 2},
        {"at the end", 7, u"A; B"_qs, 4},
        {"inside the first caption", 1, u"B; C"_qs, 0},
        {"at the start", 0, u"A; B; C"_qs, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TListForm form;
        form.AddABC();
        ASSERT_EQ(form.Edit->toPlainText(), u"A; B; C"_qs);
        form.CaretAt(c.Caret);
        QTest::keyClick(form.Edit, Qt::Key_Backspace);
        EXPECT_EQ(form.Edit->toPlainText(), c.Text);
        EXPECT_EQ(form.Edit->CaptionValue(), c.Text);
        EXPECT_EQ(form.Edit->textCursor().position(), c.CaretAfter);
    }
}

TEST(TElmentListEdit, TypingIsDroppedAndElementsAreNeverTwiceInTheList) {
    TListForm form;
    form.AddABC();
    form.CaretAt(7);
    TypeText(form.Edit, u"xy中"_qs);
    QTest::keyClick(form.Edit, Qt::Key_Delete);
    EXPECT_EQ(form.Edit->toPlainText(), u"A; B; C"_qs);
    // B and C are already listed, the empty reference and the nested list are no elements, so the
    // count has to stay 3.
    form.Edit->Add_LinkElement(form.B);
    form.Edit->Add_LinkElement({});
    Ref<IInterfaceList> again = MakeRef<TInterfaceList>();
    again->Add(form.C);
    again->Add(Ref<IInterface>(MakeRef<TInterfaceList>())); // no element
    form.Edit->Add_LinkElementList(again.get());
    EXPECT_EQ(form.Edit->LinkElementCnt(), 3);
    EXPECT_EQ(form.Edit->GuidsValue(),
              QStringList({form.A->IID().ToString(), form.B->IID().ToString(), form.C->IID().ToString()}).join(u"\r\n"_qs));
    EXPECT_EQ(form.Edit->TopELementIID(), form.A->IID());
    EXPECT_EQ(form.Edit->IIDListXML(), Format(u"<IIDList><Row IID=\"%s\"/><Row IID=\"%s\"/><Row IID=\"%s\"/></IIDList>",
                                              {form.A->IID().ToString(), form.B->IID().ToString(), form.C->IID().ToString()}));
}

TEST(TElmentListEdit, AnEmptyListHasNoTopElementAndAnEmptyIIDList) {
    TListForm form;
    EXPECT_FALSE(form.Edit->HasElements());
    EXPECT_EQ(form.Edit->TopELementIID(), GUID_NULL);
    EXPECT_EQ(form.Edit->IIDListXML(), u"<IIDList/>"_qs);
    EXPECT_EQ(form.Edit->GuidsValue(), QString());
    EXPECT_EQ(form.Edit->CloneLinkElementList()->Count(), 0);
}

TEST(TElmentListEdit, GrowsToFourLinesThenScrolls) {
    TListForm form;
    // The narrow form forces the six captions onto at least six lines, past the limit of four.
    form.Form->resize(90, 300);
    QCoreApplication::processEvents();
    Ref<IInterfaceList> six = MakeRef<TInterfaceList>();
    for (int i = 0; i < 6; ++i) six->Add(NewElement(Format(u"配件名称%d", {i})));
    form.Edit->Add_LinkElementList(six.get());
    QCoreApplication::processEvents();
    ASSERT_GE(form.Edit->WrappedLineCount(), 6);
    EXPECT_EQ(form.Edit->height(), form.Edit->LinesHeight(4));
    EXPECT_EQ(form.Edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    form.Form->grab().save(ShotPath(QStringLiteral("elmentlistedit.png")));
    // With the caret at the end, each Backspace takes the last element, until three lines or fewer
    // are left and the height follows the text again.
    form.CaretAt(int(form.Edit->toPlainText().size()));
    while (form.Edit->WrappedLineCount() > 3) QTest::keyClick(form.Edit, Qt::Key_Backspace);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.Edit->height(), form.Edit->LinesHeight(form.Edit->WrappedLineCount()));
    EXPECT_EQ(form.Edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

} // namespace
} // namespace kv
