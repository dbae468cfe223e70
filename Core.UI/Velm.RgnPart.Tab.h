// Tabs of the shortcut bar, drawn as region parts: a normal tab per shortcut (a click goes to
// the shortcut's element; a shortcut that no longer resolves shows struck out) and the active
// tab of the page being shown. BuildTabBarRgns turns a navigation list into such tabs.
#pragma once

#include "Core.UI/Velm.RgnPart.h"

namespace kv {

class TBtnPart_NormalTab : public TRectPart, public virtual IBtnPart {
public:
    Ref<IShortCutElement> ShortCutElement;
    QString Title;
    int TabHeight = 0;
    bool bEnAble = true;
    // The shortcut's element was found at the last query.
    bool bExitValue = true;

    // Text width of the shown title plus the side margins, by TabHeight.
    void DoAutoSize(QPainter& canvas) override;
    void AutoSizeBtn(QPainter& canvas) override { DoAutoSize(canvas); }
    void DrawRgn(QPainter& canvas, bool hot) override;
    // The shortcut's element, looked up now; null without a shortcut or when it is gone.
    Ref<IInterface> Query_Element_ByClientPt(QPoint clientPt) override;
    // 4 (a link under the mouse); 0 when the tab is disabled.
    int Query_paStatus_ByClientPt(QPoint) override { return bEnAble ? 4 : 0; }
    // Title, else the shortcut's caption, else "无标题".
    QString ShownTitle();
};

class TBtnPart_ActiveTab : public TRectPart, public virtual IBtnPart {
public:
    QString Title;
    int TabHeight = 0;

    // At least as wide as the sample "中文三", times 1.2, plus the side margins.
    void DoAutoSize(QPainter& canvas) override;
    void AutoSizeBtn(QPainter& canvas) override { DoAutoSize(canvas); }
    void DrawRgn(QPainter& canvas, bool hot) override;
};

struct TTabBtnBuilder {
    Ref<IShortCutElement> ShortCutElement;
    QString Title;
    int Left = 0;
    int TabHeight = 0;
    TRgnMargin Margin;
    // A normal tab built disabled is drawn grey and leads nowhere.
    bool Enabled = true;

    Ref<IRgnPart> BuildNormalTab() const;
    Ref<IRgnPart> BuildActiveTab() const;
};

// One tab per item in order: a normal tab for a shortcut, a disabled normal tab for a disabled
// text item, the active tab for another text item; items of other kinds give none.
QList<Ref<IRgnPart>> BuildTabBarRgns(IInterfaceList* Items, int TabHeight);

} // namespace kv
