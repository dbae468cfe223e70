// The relation-diagram page (view kind 7): the diagram of a document on the region control,
// zoomed by the wheel. A click on a box of another document opens that document's diagram; a
// click on the title of the document in the middle opens the document.
#pragma once

#include "views/Velm.ViewPage.h"

class QFrame;

namespace kv {

class TRgnControl;

class TFrmViewPage_Clue : public TViewPageFrame {
    Q_OBJECT
public:
    TFrmViewPage_Clue(QWidget* AOwner, IViewWindow* ViewWindow);

    // IViewPage
    void Clear() override;
    void SetNavtiveElement(IInterface* Element) override;
    // Data holding a document with a diagram: the diagram is built (W = 110) and shown; 1 for
    // other data.
    HRESULT LoadData(const Variant& Data, IProgressTaskCallback* Callback) override;
    // ICmdTarget: none.
    bool QueryCmdEnabled(const TGUID&) override { return false; }
    HRESULT ExecuteCmd(const TGUID&) override { return S_FALSE; }

    QFrame* PlClue;
    TRgnControl* ClueImage;

    static constexpr int Standw = 110;

private:
    void ClueImageClick();
};

} // namespace kv
