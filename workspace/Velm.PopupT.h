// Desktop notices in the lower right corner of the screen's work area: the manager places and
// stacks them and fetches the picture of a picture notice; each window rolls up out of the
// bottom, stays, rolls down and closes itself, pages a long text and answers its links and
// actions. The windows stay on top and never take the focus or the activation.
#pragma once

#include "core/Guid.h"
#include "core/Velm.Prog.h"
#include "core/uBaseClass.h"
#include "core/uTypedef.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QMovie;
class QTimer;

namespace kv {

class TFmMSNMsg;
class TXMLHTTPRequest;

// The three colours of the drawing: light grey, light blue and blue.
inline const QColor MsnColour1{0xF8, 0xF8, 0xF8};
inline const QColor MsnColour2{0xC7, 0xD4, 0xF1};
inline const QColor MsnColour3{0x00, 0x00, 0xFF};

// The parts of a notice window, by code. Body and BodyHit name the same rectangle: BodyHit is
// what a point answers when it hits no other part.
enum TMsnPart {
    mpWhole = 0,
    mpTitleBar = 1,
    mpBody = 2,
    mpActionBar = 3,
    mpTitleText = 4, // the drag area
    mpClose = 5,
    mpBodyHit = 6,
    mpDetails = 7,
    mpAction1 = 8,
    mpAction2 = 9,
    mpAction3 = 10,
    mpPrior = 11,
    mpNext = 12,
};

// Places and stacks the notice windows. The stack grows by PopupHeight + 2 for each window
// shown and is reset only when the room test finds no window open, so a closed window leaves
// its place empty while others stay.
// Invariants:
//  1. OpenCount counts the windows shown and not yet closed; it never goes below 0.
//  2. Only the latest picture request counts; a newer one makes older replies void.
//  3. The windows still open when the manager dies are closed with it.
class TMSNPopUp : public QObject, public TLifeObject, public virtual IMSNPopUp {
public:
    using TLinkEvent = std::function<void(const QString& Link)>;

    TMSNPopUp();
    ~TMSNPopUp() override;

    bool ShowTextPopup(const TMSNMSG& Msg) override; // false when there is no room
    // False when there is no room; true when the picture is being fetched: the window shows
    // when it arrives.
    bool ShowGifPopup(const TGIFMSG& Msg) override;
    // The reply of a picture request: shown when it counts and holds a GIF picture; a body
    // that is no GIF picture raises Exception.
    void GifLoaded(TXMLHTTPRequest* Request, const TGUID& SessionIID);

    bool HasRoom();
    QPoint NextPosition() const;
    QRect WorkArea() const; // from the replaceable work-area source
    int WorkAreaBottom() const; // y + height: one below QRect::bottom()

    // The windows call these when they are shown and closed.
    void WindowShown(TFmMSNMsg* Window);
    void WindowClosed(TFmMSNMsg* Window);

    int PopupWidth = 260;
    int PopupHeight = 172;
    int ShowSeconds = 20;
    int RightMargin = 16;
    int BottomMargin = 2;
    int OpenCount = 0;
    int StackHeight = 0;
    TLinkEvent OnLink; // "velms:" links

    // The desktop's work area (the primary screen without its panels) and the pointer's
    // position; tests replace them.
    std::function<QRect()> WorkAreaSource;
    std::function<QPoint()> CursorSource;

    const QList<QPointer<TFmMSNMsg>>& Windows() const { return FWindows; }

private:
    void Place(TFmMSNMsg* Window);

    QList<QPointer<TFmMSNMsg>> FWindows;
    TGIFMSG FPendingGif;
    TGUID FPendingIID;
};

// A text notice's window. Drawn parts, pages and timers as the manager's design says: it
// rolls in from a 2-pixel strip 5 pixels every 25 ms, stays ExitInterval (10000 ms, 5000 ms
// more while the pointer is over it, doubled by a click on the body), then rolls out and
// closes. The page texts are measured on the full-size window.
class TFmMSNMsg : public QWidget {
public:
    TFmMSNMsg(TMSNPopUp* Owner, const TMSNMSG& Msg);
    ~TFmMSNMsg() override;

    void ShowAt(QPoint Point);
    void Close(); // frees a shown window; one never shown is only hidden

    // Geometry of a part on the full-size window, and whether it shows now.
    QRect PartRect(int Code) const;
    bool PartShown(int Code) const;
    int PartAt(const QPoint& Point) const; // 5, 12, 11, 4, 8, 9, 10, 7, else the body (6)

    // A part clicked (the mouse released over it).
    void ClickPart(int Code);
    // "velms:" to the manager, another non-empty address to the desktop.
    void LinkClick(const QString& Link);

    // One tick of each timer.
    void ScrollStep();
    void ExitTick();
    void ScrollDownStep();

    // Pages: the current one's index and text, and whether more follow.
    int PageIndex() const { return FPageIndex; }
    QString PageText() const;
    bool HasMorePages() const;
    bool IsRolling() const { return FRolling; }
    bool IsShown() const { return FShown; }
    QTimer* ExitTimer() const { return tmrExit; }
    QTimer* ScrollTimer() const { return tmrScroll; }
    QTimer* ScrollDownTimer() const { return tmrScrollDown; }
    const TMSNMSG& Message() const { return FMsg; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

    // The picture window shows no pages and draws its picture instead of a text.
    virtual bool HasPages() const { return true; }
    virtual void DrawBody(QPainter& Canvas, const QRect& Body);

    TMSNPopUp* FOwner;
    TMSNMSG FMsg;

private:
    int U() const;
    QRect FullRect() const;
    void EnsurePage(int Index);
    int PagesLength(int Count) const;
    int FitLength(int Offset) const;
    void DrawArrow(QPainter& Canvas, int Code, const QColor& Brush) const;

    QTimer* tmrExit;
    QTimer* tmrScroll;
    QTimer* tmrScrollDown;
    int FStep = 5;
    int FStackHeight = 0;
    bool FRolling = false;
    bool FShown = false;
    int FPageIndex = 0;
    QStringList FPages;
    QPoint FDragOffset;
    bool FDragging = false;
};

// A picture notice's window: the GIF animates centred in the body, "详细..." opens the
// message's GIFDescURL, and there are no pages.
class TFmGIFMSG : public TFmMSNMsg {
public:
    TFmGIFMSG(TMSNPopUp* Owner, const TGIFMSG& Msg, const QByteArray& Picture);
    ~TFmGIFMSG() override;

    QLabel* GifView() const { return FGifView; }
    QMovie* Movie() const { return FMovie; }

protected:
    bool HasPages() const override { return false; }
    void DrawBody(QPainter& Canvas, const QRect& Body) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    QByteArray FData;
    QBuffer FBuffer;
    QMovie* FMovie;
    QLabel* FGifView;
};

// Fills the program's popup slot with TMSNPopUp.
void RegisterPopUps();

} // namespace kv
