// The element list edit: adding and removing elements, their captions, GUIDs and XML, the keys
// that delete the element at the caret, and the height that follows the wrapped lines.
#include "Core.UI/uElmentListEdit.h"

#include "core/uBaseClass.h"
#include "core/velm.XMLWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

namespace kv {

namespace {

// Both the joined captions and the caret arithmetic in keyPressEvent and SeparatorIndexPos rest on
// this exact text, so a change here moves all of them together.
const QString Separator = QStringLiteral("; ");

} // namespace

TElmentListEdit::TElmentListEdit(QWidget* Parent) :
    QPlainTextEdit(Parent), FLinkElementList(MakeRef<TInterfaceList>()) {
    // Wrapping at the widget's width is what lets a long caption text turn into more lines, which
    // ReSizeFrame then turns into height.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Each change of the list ends in setPlainText, whose textChanged signal lands here, so the
    // methods that change the list need not ask for the new height themselves.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { ReSizeFrame(); });
}

void TElmentListEdit::Add_LinkElement(const Ref<IElement>& Value) {
    if (!Value || IndexOfIID(Value->IID(), FLinkElementList.get()) >= 0) return;
    FLinkElementList->Add(Value);
    ShowCaptions();
}

void TElmentListEdit::Add_LinkElementList(IInterfaceList* Value) {
    // A null Value ends the loop at once. The duplicate test runs against the growing list, so an
    // element that occurs twice in Value is added once.
    for (int i = 0; Value && i < Value->Count(); ++i) {
        const Ref<IElement> element = Supports<IElement>(Value->Get(i));
        if (element && IndexOfIID(element->IID(), FLinkElementList.get()) < 0) FLinkElementList->Add(element);
    }
    ShowCaptions();
}

void TElmentListEdit::Delete_LinkElement(int Index) {
    const int count = LinkElementCnt();
    if (Index < 0 || Index >= count) return;
    // The same list object stays: whoever holds it sees the removal.
    std::vector<Ref<IInterface>> items;
    // The references in items keep the remaining entries alive while the list is cleared. Deleting
    // index 1 of A, B, C collects A and C and adds them back in that order.
    for (int i = 0; i < count; ++i)
        if (i != Index) items.push_back(FLinkElementList->Get(i));
    FLinkElementList->Clear();
    for (const Ref<IInterface>& item : items) FLinkElementList->Add(item);
    ShowCaptions();
}

QString TElmentListEdit::CaptionValue() const {
    QStringList captions;
    for (int i = 0; i < LinkElementCnt(); ++i)
        if (const Ref<IElement> element = Supports<IElement>(FLinkElementList->Get(i))) captions << element->Caption();
    return captions.join(Separator);
}

QString TElmentListEdit::GuidsValue() const {
    QStringList iids;
    for (int i = 0; i < LinkElementCnt(); ++i)
        if (const Ref<IElement> element = Supports<IElement>(FLinkElementList->Get(i)))
            iids << element->IID().ToString();
    return iids.join(u"\r\n"_qs);
}

Ref<IInterfaceList> TElmentListEdit::CloneLinkElementList() const {
    Ref<IInterfaceList> copy = MakeRef<TInterfaceList>();
    // The copy is a new list over the same entries: adding or removing in one does not show in the
    // other, but a change inside an entry shows in both.
    for (int i = 0; i < LinkElementCnt(); ++i) copy->Add(FLinkElementList->Get(i));
    return copy;
}

TGUID TElmentListEdit::TopELementIID() const {
    const Ref<IElement> first = LinkElementCnt() > 0 ? Supports<IElement>(FLinkElementList->Get(0)) : Ref<IElement>();
    return first ? first->IID() : GUID_NULL;
}

QString TElmentListEdit::XMLValue(const QString& RootName,
                                  const std::function<void(const TXMLNode& Root, IInterface* Entry)>& Func) const {
    TXMLStringWriter writer;
    writer.NewDocument();
    const TXMLNode root = writer.DOMDocument->Node().AppendElement(RootName);
    // Func gets every entry, also one that is no element, and must test it itself. The pointer is
    // backed by a temporary reference that ends with the call, so Func needs its own reference to
    // keep the entry. An empty Func throws as soon as there is an entry.
    for (int i = 0; i < LinkElementCnt(); ++i) Func(root, FLinkElementList->Get(i).get());
    return root.Xml();
}

QString TElmentListEdit::IIDListXML() const {
    return XMLValue(u"IIDList"_qs, [](const TXMLNode& Root, IInterface* Entry) {
        // The test is for an IID, not for an element, so an entry that only has an IID still gets
        // its row.
        if (const Ref<IUniqueObject> unique = Supports<IUniqueObject>(Entry))
            Root.AppendElement(u"Row"_qs).SetAttribute(u"IID"_qs, unique->IID().ToString());
    });
}

// In "A; B; C" with N = 2 the first separator is found at 1, the search goes on from 3, the second
// is found at 4 and the answer is 5, between the ";" and the blank. N = 3 runs out of separators
// and answers the length 7, as does N = 0.
int TElmentListEdit::SeparatorIndexPos(const QString& Text, int N) {
    int from = 0;
    for (int found = 0; found < N; ++found) {
        const int at = Text.indexOf(Separator, from);
        if (at < 0) return int(Text.size());
        if (found == N - 1) return at + 1;
        from = at + Separator.size();
    }
    return int(Text.size());
}

void TElmentListEdit::ShowCaptions() {
    setPlainText(CaptionValue());
}

void TElmentListEdit::keyPressEvent(QKeyEvent* Event) {
    const bool remove = Event->key() == Qt::Key_Backspace || Event->text() == u"."_qs;
    if (remove) {
        const int caret = textCursor().position();
        if (caret > 0) {
            const QString text = toPlainText();
            // The number of whole separators left of the caret is the index of the element. In "A;
            // B; C" a caret at 5 has "A; B;" before it, one whole separator, so B goes; a caret at
            // 2 has only "A;" before it and still belongs to A.
            const int n = int(text.left(caret).count(Separator));
            if (n >= 0 && n < LinkElementCnt()) {
                Delete_LinkElement(n);
                QTextCursor cursor = textCursor();
                // Replacing the text loses the caret, so it is set anew, just behind the previous
                // element. After B is removed from "A; B; C" it stands at 2 in "A; C", and the
                // next Backspace removes A.
                cursor.setPosition(n > 0 ? SeparatorIndexPos(toPlainText(), n) : 0);
                setTextCursor(cursor);
            }
        }
        // The key ends here even when nothing was removed; passed on, it would let the base class
        // edit the captions away from the list.
        return;
    }
    // Moving the caret and selecting stay; whatever would change the text is dropped.
    if (!Event->text().isEmpty() || Event->key() == Qt::Key_Delete || Event->matches(QKeySequence::Cut) ||
        Event->matches(QKeySequence::Paste) || Event->matches(QKeySequence::Undo) || Event->matches(QKeySequence::Redo)) {
        // Copy and select all can arrive with a control character as their text and so land in
        // this branch; they change nothing and are let through.
        if (Event->matches(QKeySequence::Copy) || Event->matches(QKeySequence::SelectAll))
            QPlainTextEdit::keyPressEvent(Event);
        return;
    }
    QPlainTextEdit::keyPressEvent(Event);
}

void TElmentListEdit::inputMethodEvent(QInputMethodEvent* Event) {
    Event->accept();
}

int TElmentListEdit::WrappedLineCount() const {
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        (void)document()->documentLayout()->blockBoundingRect(block); // lays the block out
        lines += block.layout() ? std::max(1, block.layout()->lineCount()) : 1;
    }
    // An empty document still has one block with one line, so emptiness is told by the text and
    // reported as 0.
    return toPlainText().isEmpty() ? 0 : lines;
}

int TElmentListEdit::LinesHeight(int N) const {
    // With a line spacing of 16, a frame of 1 and a margin of 4, one line needs 16 + 2 + 8 = 26
    // pixels and four need 74.
    return N * fontMetrics().lineSpacing() + 2 * frameWidth() + int(2 * document()->documentMargin());
}

void TElmentListEdit::ReSizeFrame() {
    // Setting the policy or the height can resize the edit and come back here through resizeEvent;
    // the flag stops that recursion.
    if (bScrollChanged) return;
    const int lines = WrappedLineCount();
    // An emptied list keeps the height and scroll bar it had.
    if (lines == 0) return;
    bScrollChanged = true;
    setVerticalScrollBarPolicy(lines > 4 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The scroll bar changes the width the captions wrap in: count once more after it.
    const int settled = std::max(1, WrappedLineCount());
    setVerticalScrollBarPolicy(settled > 4 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setFixedHeight(LinesHeight(std::min(settled, 4)));
    bScrollChanged = false;
}

void TElmentListEdit::resizeEvent(QResizeEvent* Event) {
    // The base class goes first, so that the lines are counted at the new width.
    QPlainTextEdit::resizeEvent(Event);
    ReSizeFrame();
}

} // namespace kv
