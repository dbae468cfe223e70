// Tool buttons of the command bar, drawn as region parts: an image and a caption over an
// action. A button greys itself when its action is not available and then stops handing the
// action out; the bar's status check brings it up to date.
#pragma once

#include "Core.UI/Velm.ActionEvent.h"
#include "Core.UI/Velm.RgnPart.h"

#include <QColor>

namespace kv {

class TImageList;

class TBtnPart_ToolBtn : public TRectPart, public virtual IBtnPart {
public:
    int BtnHeight = 0;
    TImageList* Images = nullptr;        // not owned
    TImageList* DisAbleImages = nullptr; // not owned
    int ImageIndex = -1;
    QString Title;
    bool bImageOnly = false;
    Ref<IActionEvent2> ActionEvent;
    QColor BackGroundColor; // none: the bar shows through
    bool bEnAble = true;

    // Image width, plus the caption's width and 3 unless only the image shows, plus the side
    // margins, by BtnHeight.
    void DoAutoSize(QPainter& canvas) override;
    void AutoSizeBtn(QPainter& canvas) override { DoAutoSize(canvas); }
    void DrawRgn(QPainter& canvas, bool hot) override;
    // The action while the button is enabled; null otherwise.
    Ref<IInterface> Query_Element_ByClientPt(QPoint clientPt) override;
    int Query_paStatus_ByClientPt(QPoint) override { return 3; }
    // Follows the action's enabled test; true when the button's state flipped. A button
    // without an action keeps its state.
    bool CheckStatusChanged() override;
    // Title, else the action's caption, else "无标题".
    QString ShownTitle();
};

struct TToolBtnBuilder {
    TImageList* Images = nullptr;
    TImageList* HotImages = nullptr; // carried; buttons draw no hot image
    TImageList* disableImages = nullptr;
    int ImageIndex = -1;
    int BtnHeight = 0;
    QString Title;
    bool bImageOnly = false;
    Ref<IActionEvent2> ActionEvent;
    QColor BackGroundColor;
    bool EnAble = true;
    TRgnMargin Magin;

    // An action titled Title that calls the handler with no sender and answers S_OK, or
    // answers S_FALSE when the handler is empty; enabled by the check when one is given.
    Ref<IActionEvent2> Build_ActionEvent(TNotifyEvent notify) const;
    Ref<IActionEvent2> Build_ActionEvent(std::function<bool()> checkEnAbleFunc, TNotifyEvent notify) const;
    // A button at origin (0,0).
    Ref<IRgnPart> Build() const;
};

} // namespace kv
