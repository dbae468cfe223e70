// Tool buttons of the command bar: size, drawing, enabled state and their builder.
#include "Core.UI/Velm.RgnPart.ToolBtn.h"

#include "core/Velm.Prog.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace kv {

namespace {

// Turns a builder's settings into a button and lets one flag, bEnAble, steer it: which image list
// is drawn, the colour of the caption and whether a click receives the action. Measuring and
// drawing both take their caption from ShownTitle and their spacing from Margin, so the two must
// change together. Drawing never asks the action whether it is available; the flag is as fresh as
// the last CheckStatusChanged, which the host must call to keep the look current.
const QColor HotFace(198, 211, 239);
const QColor HotFrame(116, 149, 216);

} // namespace

QString TBtnPart_ToolBtn::ShownTitle() {
    if (!Title.isEmpty()) return Title;
    if (ActionEvent && !ActionEvent->Caption().isEmpty()) return ActionEvent->Caption();
    return QStringLiteral("无标题");
}

void TBtnPart_ToolBtn::DoAutoSize(QPainter& canvas) {
    // The width comes from Images in either state, so greying never resizes a button. Image 16,
    // caption 30 and side margins of 4 give 16 + 30 + 3 + 8 = 57, or 24 with only the image;
    // without an image list the caption counts even under bImageOnly.
    int w = Images ? Images->Width() : 0;
    if (!(bImageOnly && w > 0)) w += QFontMetrics(canvas.font()).horizontalAdvance(ShownTitle()) + 3;
    RectR = QRect(0, 0, w + Margin.Left + Margin.Right, BtnHeight);
}

void TBtnPart_ToolBtn::DrawRgn(QPainter& canvas, bool hot) {
    const QRect r = DrawRectInClient();
    canvas.save();
    if (hot) {
        canvas.fillRect(r, HotFace);
        canvas.setPen(HotFrame);
        // A one-pixel outline covers one pixel more than the rectangle's size, so the shrink keeps
        // the frame inside r.
        canvas.drawRect(r.adjusted(0, 0, -1, -1));
    } else if (BackGroundColor.isValid()) {
        canvas.fillRect(r, BackGroundColor);
    }
    TImageList* list = bEnAble ? Images : DisAbleImages;
    if (list) {
        QImage image = list->Image(ImageIndex);
        // Centres the image vertically without scaling it: top 10, height 24 and image height 16
        // give (20 + 24 - 16) / 2 = 14.
        canvas.drawImage(QPoint(r.x() + Margin.Left, (2 * r.y() + r.height() - list->Height()) / 2), image);
    }
    if (!(bImageOnly && list)) {
        QRect text = r.adjusted(Margin.Left + (list ? list->Width() : 0), 0, -Margin.Right, 0);
        canvas.setPen(bEnAble ? QGuiApplication::palette().color(QPalette::WindowText)
                              : QGuiApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
        canvas.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, ShownTitle());
    }
    canvas.restore();
}

Ref<IInterface> TBtnPart_ToolBtn::Query_Element_ByClientPt(QPoint) {
    return bEnAble ? Ref<IInterface>(ActionEvent) : Ref<IInterface>();
}

bool TBtnPart_ToolBtn::CheckStatusChanged() {
    if (!ActionEvent) return false;
    bool enabled = ActionEvent->CheckEnAbled();
    if (enabled == bEnAble) return false;
    // Stored before answering, so one flip is reported once and the next call returns false.
    bEnAble = enabled;
    return true;
}

// ---- TToolBtnBuilder ----

Ref<IActionEvent2> TToolBtnBuilder::Build_ActionEvent(TNotifyEvent notify) const {
    return Build_ActionEvent(nullptr, std::move(notify));
}

Ref<IActionEvent2> TToolBtnBuilder::Build_ActionEvent(std::function<bool()> checkEnAbleFunc,
                                                      TNotifyEvent notify) const {
    // The closure owns the handler, so the action does not depend on the builder staying alive.
    TFuncActionEvent::TFunc func = [notify = std::move(notify)]() -> HRESULT {
        if (!notify) return S_FALSE;
        notify(nullptr);
        return S_OK;
    };
    return TActBuilder::Build_ActionEvent2(std::move(func), std::move(checkEnAbleFunc), Title);
}

Ref<IRgnPart> TToolBtnBuilder::Build() const {
    auto* button = new TBtnPart_ToolBtn;
    Ref<IRgnPart> result(button);
    button->Title = Title;
    // Only the pointers are copied: both image lists must outlive the button.
    button->Images = Images;
    button->DisAbleImages = disableImages;
    button->ImageIndex = ImageIndex;
    button->bImageOnly = bImageOnly;
    button->ActionEvent = ActionEvent;
    button->bEnAble = EnAble;
    button->Margin = Magin;
    button->BtnHeight = BtnHeight;
    button->BackGroundColor = BackGroundColor;
    button->SetRgnOrigin(QPoint(0, 0));
    return result;
}

} // namespace kv
