// The element list edit: a memo that holds a list of elements and shows their captions joined
// by "; ". The user cannot type into it; Backspace (or ".") removes the element the caret
// stands in or at the start of. It is one line high with one element and grows with its
// wrapped lines up to four, then scrolls.
#pragma once

#include "core/uinterface.h"

#include <QPlainTextEdit>

#include <functional>

namespace kv {

class TXMLNode;

class TElmentListEdit : public QPlainTextEdit {
public:
    explicit TElmentListEdit(QWidget* Parent = nullptr);

    Ref<IInterfaceList> LinkElementList() const { return FLinkElementList; }
    // Null is ignored, and so is an element whose IID the list already holds.
    void Add_LinkElement(const Ref<IElement>& Value);
    // Appends, in order, the entries that are elements and not yet in the list.
    void Add_LinkElementList(IInterfaceList* Value);
    // Removes entry Index (nothing outside the list) and shows the rest.
    void Delete_LinkElement(int Index);
    bool HasElements() const { return FLinkElementList && FLinkElementList->Count() > 0; }
    int LinkElementCnt() const { return FLinkElementList ? FLinkElementList->Count() : 0; }
    // The captions of the element entries joined by "; ".
    QString CaptionValue() const;
    // The braced IIDs of the element entries joined by CR LF.
    QString GuidsValue() const;
    Ref<IInterfaceList> CloneLinkElementList() const;
    // The IID of the first entry when it is an element, else the null GUID.
    TGUID TopELementIID() const;
    // An element RootName holding what Func appends for each entry, as XML text.
    QString XMLValue(const QString& RootName, const std::function<void(const TXMLNode& Root, IInterface* Entry)>& Func) const;
    // <IIDList> with one <Row IID="{...}"/> per entry that has an IID.
    QString IIDListXML() const;
    // The caret offset just after the ";" of separator N (from 1) of the text, or the text's
    // end when it has fewer.
    static int SeparatorIndexPos(const QString& Text, int N);
    // The height is recomputed from the wrapped lines.
    void ReSizeFrame();
    // The height of N lines of the control's font with its frame.
    int LinesHeight(int N) const;
    int WrappedLineCount() const;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void inputMethodEvent(QInputMethodEvent* Event) override;
    bool canInsertFromMimeData(const QMimeData*) const override { return false; }
    void insertFromMimeData(const QMimeData*) override {}
    void resizeEvent(QResizeEvent* Event) override;

private:
    void ShowCaptions();

    Ref<IInterfaceList> FLinkElementList;
    bool bScrollChanged = false;
};

} // namespace kv
