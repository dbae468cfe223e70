// The relation-diagram page: loading a document's diagram and the click that opens a box.
#include "views/Velm.ViewPage.Clue.Frm.h"

#include "Core.UI/uRgnControl.h"
#include "core/SysUtils.h"
#include "views/Velm.ClueEngine.h"

#include <QVBoxLayout>

namespace kv {

// Shows a document's diagram on a region control and turns clicks on it into navigation. Loading
// hands the control's region list to a builder that fills it, and a later click asks the control
// for the status and element under the point, so the regions link the two steps. The status picks
// the route: 1 goes through the active account book to a new diagram view, 2 to 4 go straight to
// the window.
TFrmViewPage_Clue::TFrmViewPage_Clue(QWidget* AOwner, IViewWindow* ViewWindow) :
    TViewPageFrame(AOwner, ViewWindow), PlClue(new QFrame(this)), ClueImage(new TRgnControl(PlClue)) {
    setObjectName(u"FrmViewPage_Clue"_qs);
    PlClue->setObjectName(u"PlClue"_qs);
    PlClue->setFrameShape(QFrame::NoFrame);
    PlClue->setAutoFillBackground(true);
    PlClue->setBackgroundRole(QPalette::Base);
    ClueImage->setObjectName(u"ClueImage"_qs);
    ClueImage->SetZoomByWheel(true);
    QPalette palette = ClueImage->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    ClueImage->setPalette(palette);
    auto* layout = new QVBoxLayout(PlClue);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ClueImage);
    SetMainControl(PlClue);
    connect(ClueImage, &TRgnHost::OnClick, this, [this] { RunGuarded([this] { ClueImageClick(); }); });
}

void TFrmViewPage_Clue::Clear() {
    ClueImage->Clear();
}

void TFrmViewPage_Clue::SetNavtiveElement(IInterface*) {
    ClueImage->Clear();
}

// Progress is reported to the window's callback, not the one passed in; without a window the
// builder gets null.
HRESULT TFrmViewPage_Clue::LoadData(const Variant& Data, IProgressTaskCallback*) {
    const Ref<IClueElement> clue = Data.AsInterface<IClueElement>();
    if (!clue) return S_FALSE;
    TClueEngineBuilder builder;
    builder.Standw = Standw;
    builder.AClueElement = clue;
    const Ref<IProgressTaskCallback> callback = ViewWindow() ? ViewWindow()->Get_ProgressTaskCallback()
                                                             : Ref<IProgressTaskCallback>();
    QRect bounds;
    builder.BuildParts(ClueImage->Rgns, callback.get(), bounds);
    ClueImage->update();
    return S_OK;
}

void TFrmViewPage_Clue::ClueImageClick() {
    // Moving the diagram with the mouse also ends in a click, so a press that moved is dropped
    // before the hit test.
    if (ClueImage->MovedAfterMouseDown() || ClueImage->isBlank()) return;
    const QPoint at = ClueImage->HitTest();
    const int status = ClueImage->Query_paStatus_ByPt(at);
    const Ref<IInterface> element = ClueImage->Query_Element_ByPt(at);
    if (status == 1) {
        if (!Supports<IClueElement>(element)) return;
        const Ref<ISqlAccountBookElement> book = Supports<ISqlAccountBookElement>(ActiveAccountBook());
        // Without an account book, or when it makes no view for the element, the click does
        // nothing.
        if (const Ref<IViewElement> view = book ? book->CreateClueView(element.get()) : Ref<IViewElement>())
            GoTo(view.get());
    } else if (status >= 2 && status <= 4) {
        if (ViewWindow()) ViewWindow()->TouchUnknown(element.get());
    }
}

} // namespace kv
