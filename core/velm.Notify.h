// The notices of this run of the program: one process-wide list, newest first, fed to at
// most one notice view, and the card that draws a notice, answers hit tests and opens its
// link. User-interface thread only. The centre never owns its view: the view disconnects
// itself before it dies.
#pragma once

#include "core/DateTime.h"
#include "core/uBaseClass.h"
#include "core/uTypedef.h"
#include "core/uUIdef.h"

#include <QIcon>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace kv {

// The picture of a notice's Flag: the system's box icons, the program's own notice icons
// (Qt resources), else the application's icon.
QIcon NoticeIcon(int flag);

// The areas of a card, computed at each Draw for the rectangle drawn.
struct TMsnLayout {
    int32_t hIcoWidth = 0;
    int32_t hTitleHeight = 0;
    int32_t wUrlWidth = 0;
    int32_t wActionWidth = 0;
    QPoint Orgin;
    QSize Size;

    QRect TitleRect() const;
    QRect IconRect() const;
    QRect CloseRect() const;
    QRect BodyRect() const;
    QRect UrlRect() const;    // the details link, at the body's bottom-right corner
    QRect ActionRect() const; // left of the details link
};

// A notice as a card. Seen at most once: the first DoView runs DoViewP.
class TMSNNotifyItem : public TLifeObject, public virtual INotifyItem {
public:
    static constexpr TGUID ItemIID = TGUID::FromLiteral("{3E0088A7-4CE5-4BEA-A62B-AD7BA32DF0EB}");

    explicit TMSNNotifyItem(TMSNMSG msg, TProcedure doViewP = {});

    TGUID IID() override { return ItemIID; } // every card answers the same
    bool Get_Viewed() override { return FViewed; }
    // The larger of ten lines of the icon font and the wrapped content plus four lines.
    int GetHeight(QPainter* canvas, int width) override;
    void Draw(QPainter* canvas, const QRect& rect, bool hot) override;
    // The details page at the details link, the Link at the action area, else null.
    Ref<IInterface> GetLinkElement(const QPoint& point) override;
    // Close box 5, details link 2, action area 6 with an Event or 2 with a Link, else 0.
    int HitTest(const QPoint& point) override;
    void DoView() override;
    void DoAction() override; // DoView, then the Event

    const TMSNMSG& MSG() const { return FMSG; }
    const TMsnLayout& NativeLayout() const { return FNativeLayout; }

private:
    bool HasDetails() const { return FMSG.ContentURL.size() > 1; }
    void Layout(QPainter* canvas, const QRect& rect);

    TProcedure DoViewP;
    TMSNMSG FMSG;
    TMsnLayout FNativeLayout;
    bool FViewed = false;
};

// The process-wide notices, newest first, and the one view that shows them.
class TNotifyCenter {
public:
    TNotifyCenter() = delete;

    // Puts the notice in front and tells the connected view (Insert).
    static void Add(const Ref<INotifyItem>& item);
    static void Add(const TMSNMSG& msg);
    static void Add(const TMSNMSG& msg, TProcedure doViewP);
    static void Clear(); // the view is not told
    // Replaces the view; a view is given every notice at once (LoadItems).
    static void ConnectView(INotifyView* view);
    static void DisconnectView();
    // The notices not yet seen; the date is not used.
    static int GetNoticeNum(TDateTime date);
    // Every notice, newest first; the date is not used.
    static QList<Ref<INotifyItem>> ToArray(TDateTime date);
};

} // namespace kv
