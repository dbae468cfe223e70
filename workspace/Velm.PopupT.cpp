// Desktop notice windows and their manager.
#include "workspace/Velm.PopupT.h"

#include "core/Exception.h"
#include "core/Velm.WebConn.h"
#include "core/velm.Notify.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPolygon>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <limits>

namespace kv {

namespace {

// Shows desktop notices as small windows that roll up at the lower right of the work area, wait,
// and roll down again. The manager checks for room, stacks each new window above the earlier ones
// and, for a picture notice, downloads the GIF first. A window goes through ShowAt, ScrollStep,
// ExitTick, ScrollDownStep and Close, one timer handing over to the next, and Close reports back
// to the manager. Painting and mouse handling share PartRect and PartShown, so a part is hit where
// it is drawn.
const QString DetailsText = QStringLiteral("详细...");
const QString Ellipsis = QStringLiteral("...");

QFont TitleFont() {
    QFont font = QApplication::font();
    font.setBold(true);
    return font;
}

QFont BodyFont() {
    return QApplication::font();
}

QFont LinkFont() {
    QFont font = QApplication::font();
    const qreal size = font.pointSizeF();
    // A font sized in pixels reports a point size of -1 and is left as it is.
    if (size > 1) font.setPointSizeF(size - 1);
    return font;
}

void FillGradient(QPainter& canvas, const QRect& rect, const QColor& from, const QColor& to) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    canvas.fillRect(rect, gradient);
}

} // namespace

// ---- TMSNPopUp

TMSNPopUp::TMSNPopUp() {
    WorkAreaSource = [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect();
    };
    CursorSource = [] { return QCursor::pos(); };
}

TMSNPopUp::~TMSNPopUp() {
    // The windows have no parent widget, so the manager deletes those still listed. A QPointer to
    // a window already gone is null, and deleting null does nothing.
    for (const QPointer<TFmMSNMsg>& window : FWindows)
        delete window.data();
}

QRect TMSNPopUp::WorkArea() const {
    return WorkAreaSource ? WorkAreaSource() : QRect();
}

int TMSNPopUp::WorkAreaBottom() const {
    const QRect area = WorkArea();
    // One past the last pixel row, unlike QRect::bottom(): an area from y 0 with height 1040 gives
    // 1040, not 1039.
    return area.y() + area.height();
}

// The stack height goes back to zero only here, once no window is open, so the place of a closed
// window stays empty while others remain. With a work area bottom of 1040, windows 150 high and no
// margin, the stack grows by 152 each time: the sixth window fits at 760, a seventh at 912 does
// not.
bool TMSNPopUp::HasRoom() {
    if (OpenCount <= 0) {
        StackHeight = 0;
        return true;
    }
    return WorkAreaBottom() - StackHeight - PopupHeight - BottomMargin >= 0;
}

QPoint TMSNPopUp::NextPosition() const {
    const QRect area = WorkArea();
    // Top left corner of the fully unrolled window. In a work area ending at 1040, with windows
    // 150 high and no margin, the first stands at y 890 and the second at 738, two pixels clear of
    // it.
    return QPoint(area.x() + area.width() - PopupWidth - RightMargin,
                  WorkAreaBottom() - PopupHeight - BottomMargin - StackHeight);
}

void TMSNPopUp::Place(TFmMSNMsg* Window) {
    ++OpenCount;
    FWindows.removeAll(QPointer<TFmMSNMsg>());
    FWindows.append(Window);
    // Must run before StackHeight grows: NextPosition reads it for this window's place, and ShowAt
    // copies it for the final position.
    Window->ShowAt(NextPosition());
    StackHeight += PopupHeight + 2;
}

bool TMSNPopUp::ShowTextPopup(const TMSNMSG& Msg) {
    if (!HasRoom()) return false;
    Place(new TFmMSNMsg(this, Msg));
    return true;
}

// True means that the download was started; the window appears later, from GifLoaded, if the
// picture arrives and is valid.
bool TMSNPopUp::ShowGifPopup(const TGIFMSG& Msg) {
    if (!HasRoom()) return false;
    FPendingGif = Msg;
    // A fresh id for each request. A later call replaces both the pending message and its id, so
    // the reply to the earlier one no longer matches and is dropped.
    FPendingIID = TGUID::FromUuid(QUuid::createUuid());
    TWebConn conn;
    conn.URL = Msg.GIFURL;
    // The reply can come after the manager is gone; the guarded pointer is null then and the reply
    // is ignored.
    QPointer<TMSNPopUp> self(this);
    TWebConn::Asynget(conn, FPendingIID, [self](TXMLHTTPRequest* request, const TGUID& session) {
        if (self) self->GifLoaded(request, session);
    });
    return true;
}

void TMSNPopUp::GifLoaded(TXMLHTTPRequest* Request, const TGUID& SessionIID) {
    if (!Request || !Request->IsOK() || SessionIID != FPendingIID) return;
    const QByteArray body = Request->ResponseBody();
    QBuffer probe;
    probe.setData(body);
    probe.open(QIODevice::ReadOnly);
    QImageReader reader(&probe, "gif");
    // Decodes the first frame as a test, so that broken data raises an error here instead of
    // opening an empty window.
    if (!reader.canRead() || reader.read().isNull())
        throw Exception(QStringLiteral("通知图片不是有效的GIF图形: %1").arg(FPendingGif.GIFURL));
    // Marks the request as answered, so a second reply with the same id is not shown.
    FPendingIID = GUID_NULL;
    Place(new TFmGIFMSG(this, FPendingGif, body));
}

void TMSNPopUp::WindowShown(TFmMSNMsg*) {}

void TMSNPopUp::WindowClosed(TFmMSNMsg* Window) {
    OpenCount = std::max(0, OpenCount - 1);
    // Once off the list, the window is no longer deleted by the manager's destructor; its own
    // deleteLater in Close disposes of it.
    FWindows.removeAll(QPointer<TFmMSNMsg>(Window));
}

// ---- TFmMSNMsg

TFmMSNMsg::TFmMSNMsg(TMSNPopUp* Owner, const TMSNMSG& Msg)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      FOwner(Owner), FMsg(Msg), tmrExit(new QTimer(this)), tmrScroll(new QTimer(this)),
      tmrScrollDown(new QTimer(this)) {
    // Together with the window flags this leaves the keyboard focus in the window the user is
    // working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // over the links.
    setMouseTracking(true);
    resize(FOwner->PopupWidth, FOwner->PopupHeight);
    // The first wait is ten seconds. ExitTick sets it to five while the mouse rests on the window,
    // and a click on the body doubles it.
    tmrExit->setInterval(10000);
    tmrScroll->setInterval(25);
    tmrScrollDown->setInterval(25);
    connect(tmrExit, &QTimer::timeout, this, [this] { ExitTick(); });
    connect(tmrScroll, &QTimer::timeout, this, [this] { ScrollStep(); });
    connect(tmrScrollDown, &QTimer::timeout, this, [this] { ScrollDownStep(); });
}

TFmMSNMsg::~TFmMSNMsg() = default;

// The layout unit: height of the title and action bars and side of the close square. A letter 9
// pixels high gives 19.
int TFmMSNMsg::U() const {
    return QFontMetrics(BodyFont()).boundingRect(QLatin1Char('A')).height() + 10;
}

// Uses the full size, not the current one, so the parts keep their places while the window rolls
// and only the visible strip changes.
QRect TFmMSNMsg::FullRect() const {
    return QRect(0, 0, FOwner->PopupWidth, FOwner->PopupHeight);
}

// Gives a rectangle even for a part that is not shown, so PartShown has to be asked as well, as
// PartAt does.
QRect TFmMSNMsg::PartRect(int Code) const {
    const QRect r = FullRect();
    const int u = U();
    const QRect title(r.left(), r.top(), r.width(), u);
    const bool actions = FMsg.ActionCnt > 0;
    const QRect actionBar(r.left(), r.top() + r.height() - u, r.width(), u);
    switch (Code) {
    case mpWhole:
        return r;
    case mpTitleBar:
        return title;
    case mpBody:
    case mpBodyHit:
        return QRect(r.left(), title.top() + u, r.width(), r.height() - u - (actions ? u : 0));
    case mpActionBar:
        return actionBar;
    case mpTitleText:
        return QRect(title.left(), title.top(), title.width() - u, u);
    case mpClose:
        return QRect(title.left() + title.width() - u, title.top(), u, u);
    case mpDetails: {
        const QRect body = PartRect(mpBody);
        const QFontMetrics metrics(LinkFont());
        const int w = metrics.horizontalAdvance(DetailsText);
        const int h = metrics.height();
        return QRect(body.left() + body.width() - w, body.top() + body.height() - h, w, h);
    }
    case mpAction1:
    case mpAction2:
    case mpAction3: {
        // Keeps the divisor between 1 and 3, also when the message has no action.
        const int count = std::clamp(FMsg.ActionCnt, 1, 3);
        const int index = Code - mpAction1;
        // Both edges are computed from the full width, so rounding leaves no gap: a bar 200 wide
        // with three actions is cut at 0, 66, 133 and 200.
        const int left = actionBar.left() + actionBar.width() * index / count;
        const int right = actionBar.left() + actionBar.width() * (index + 1) / count;
        return QRect(left, actionBar.top(), right - left, u);
    }
    case mpPrior:
        // The two arrows share the unit-wide space left of the close button, which also lies
        // inside the title text's rectangle.
        return QRect(title.left() + title.width() - 2 * u, title.top(), u / 2, u);
    case mpNext:
        return QRect(title.left() + title.width() - 2 * u + u / 2, title.top(), u / 2, u);
    default:
        return {};
    }
}

bool TFmMSNMsg::PartShown(int Code) const {
    switch (Code) {
    case mpActionBar:
        return FMsg.ActionCnt > 0;
    case mpDetails:
        return FMsg.ContentURL.size() > 1;
    case mpAction1:
    case mpAction2:
    case mpAction3:
        // Relies on the action codes being consecutive: with two actions the third code needs 3
        // and is hidden.
        return FMsg.ActionCnt >= Code - mpAction1 + 1;
    case mpPrior:
        return HasPages() && FPageIndex > 0;
    case mpNext:
        // Asks about the first page, not the current one, so the arrow stays on the last page,
        // where paintEvent fills it with another colour.
        return HasPages() && FitLength(0) < FMsg.Content.size();
    default:
        return true;
    }
}

int TFmMSNMsg::PartAt(const QPoint& Point) const {
    // The order decides where parts overlap: the arrows come before the title text they lie in,
    // and the body is what remains when nothing else matches.
    static const int order[] = {mpClose, mpNext, mpPrior, mpTitleText, mpAction1, mpAction2, mpAction3, mpDetails};
    for (int code : order)
        if (PartShown(code) && PartRect(code).contains(Point)) return code;
    return mpBodyHit;
}

// The number of characters from Offset that one page shows: all that is left when it fits
// the body, else the longest start that fits with an ellipsis behind it, at least one.
int TFmMSNMsg::FitLength(int Offset) const {
    const QString rest = FMsg.Content.mid(Offset);
    if (rest.isEmpty()) return 0;
    // The same margins as in DrawBody; if they differed, text measured as fitting could be cut off
    // when drawn.
    const QRect area = PartRect(mpBody).adjusted(4, 8, -4, -8);
    const QFontMetrics metrics(BodyFont());
    auto fits = [&](const QString& text) {
        // The huge height lets the text wrap freely, so the result is its true height. The width
        // test catches a single word too long to wrap.
        const QRect need = metrics.boundingRect(QRect(0, 0, area.width(), 1 << 20), Qt::TextWordWrap, text);
        return need.height() <= area.height() && need.width() <= area.width();
    };
    if (fits(rest)) return int(rest.size());
    int low = 1;
    int high = int(rest.size()) - 1;
    while (low < high) {
        // Rounds up. With low 4 and high 5, rounding down would try 4 again and, when it fits,
        // loop without end.
        const int mid = (low + high + 1) / 2;
        if (fits(rest.left(mid) + Ellipsis))
            low = mid;
        else
            high = mid - 1;
    }
    // At least one character even if nothing fits, so that each page moves on through the text.
    return std::max(1, low);
}

// Also serves as the offset of the next page. That works because the stored pages hold only
// message text; the ellipsis is added while drawing.
int TFmMSNMsg::PagesLength(int Count) const {
    int length = 0;
    for (int i = 0; i < Count && i < FPages.size(); ++i)
        length += int(FPages[i].size());
    return length;
}

// Cuts pages on demand and in order, since each one starts where the earlier ones end. Pages
// already cut are kept, so going back needs no new measuring.
void TFmMSNMsg::EnsurePage(int Index) {
    while (FPages.size() <= Index) {
        const int offset = PagesLength(int(FPages.size()));
        FPages.append(FMsg.Content.mid(offset, FitLength(offset)));
    }
}

QString TFmMSNMsg::PageText() const {
    return FPages.value(FPageIndex);
}

bool TFmMSNMsg::HasMorePages() const {
    return PagesLength(FPageIndex + 1) < FMsg.Content.size();
}

void TFmMSNMsg::ShowAt(QPoint Point) {
    FPageIndex = 0;
    FPages.clear();
    if (HasPages()) EnsurePage(0);
    FShown = true;
    // The manager's value grows for later windows, so this window keeps its own for ScrollStep.
    FStackHeight = FOwner->StackHeight;
    resize(FOwner->PopupWidth, 2);
    tmrScroll->start();
    FRolling = true;
    // The point given is the top of the full window. For a height of 150 and y 890 the first strip
    // of two pixels starts at 1038, on the bottom edge.
    Point.ry() += FOwner->PopupHeight - 2;
    setGeometry(Point.x(), Point.y(), FOwner->PopupWidth, 2);
    show();
    FOwner->WindowShown(this);
}

void TFmMSNMsg::Close() {
    // A second call ends here, so the manager counts each window out once.
    if (!FShown) {
        hide();
        return;
    }
    FShown = false;
    tmrExit->stop();
    tmrScroll->stop();
    tmrScrollDown->stop();
    hide();
    if (FOwner) FOwner->WindowClosed(this);
    // Close is called from the window's own timer and mouse handlers, so deletion has to wait
    // until they have returned.
    deleteLater();
}

void TFmMSNMsg::ScrollStep() {
    const QRect g = geometry();
    if (FStep + g.height() < FOwner->PopupHeight) {
        // The top rises by as much as the height grows, which keeps the bottom edge still.
        setGeometry(g.x(), g.y() - FStep, g.width(), g.height() + FStep);
        update();
        return;
    }
    const int height = FOwner->PopupHeight;
    // The last step sets the exact place and height. With a step of 10 and a height of 150 the
    // window grows 2, 12 and so on to 142; 152 would be too much, so it ends at 150 here.
    const int top = FOwner->WorkAreaBottom() - FOwner->BottomMargin - height - FStackHeight;
    setGeometry(g.x(), top, g.width(), height);
    tmrScroll->stop();
    tmrExit->start();
    FRolling = false;
    update();
}

void TFmMSNMsg::ExitTick() {
    if (frameGeometry().contains(FOwner->CursorSource ? FOwner->CursorSource() : QCursor::pos())) {
        // The timer is left running, so the mouse is looked at again every five seconds. This also
        // replaces an interval that clicks had lengthened.
        tmrExit->setInterval(5000);
        return;
    }
    tmrExit->stop();
    tmrScrollDown->start();
    FRolling = true;
    update();
}

void TFmMSNMsg::ScrollDownStep() {
    const QRect g = geometry();
    // Closes when the next step would leave no height, so the window is not given a zero or
    // negative size.
    if (g.height() - FStep <= 0) {
        Close();
        return;
    }
    setGeometry(g.x(), g.y() + FStep, g.width(), g.height() - FStep);
}

void TFmMSNMsg::LinkClick(const QString& Link) {
    if (Link.isEmpty()) return;
    // Links with this prefix go to the manager's handler and do nothing if none is set; others are
    // opened as a URL.
    if (Link.startsWith(QStringLiteral("velms:"))) {
        if (FOwner && FOwner->OnLink) FOwner->OnLink(Link);
        return;
    }
    OpenURL(Link);
}

void TFmMSNMsg::ClickPart(int Code) {
    switch (Code) {
    case mpClose:
        Close();
        break;
    case mpDetails:
        LinkClick(FMsg.ContentURL);
        break;
    case mpAction1:
    case mpAction2:
    case mpAction3: {
        const TMSNAction& action = FMsg.Action[size_t(Code - mpAction1)];
        // A callback takes precedence; the action's URL is used only without one.
        if (action.Event)
            action.Event();
        else
            LinkClick(action.URL);
        break;
    }
    case mpPrior:
        if (FPageIndex > 0) --FPageIndex;
        update();
        break;
    case mpNext:
        if (HasMorePages()) {
            ++FPageIndex;
            EnsurePage(FPageIndex);
        }
        update();
        break;
    case mpBody:
    case mpBodyHit: {
        // Doubled up to the longest interval a timer takes.
        const int interval = tmrExit->interval();
        const int limit = std::numeric_limits<int>::max();
        // 10000 becomes 20000, then 40000. The test against half the limit comes before doubling,
        // so the product can't overflow. Changing the interval of a running timer also starts its
        // wait afresh.
        tmrExit->setInterval(interval > limit / 2 ? limit : interval * 2);
        break;
    }
    default:
        break;
    }
}

void TFmMSNMsg::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton && PartAt(Event->position().toPoint()) == mpTitleText) {
        FDragging = true;
        // The distance from the window's corner to the mouse. A window at (100, 200) grabbed at
        // (130, 205) keeps (30, 5), so moving the mouse to (140, 215) puts it at (110, 210).
        FDragOffset = Event->globalPosition().toPoint() - pos();
    }
}

void TFmMSNMsg::mouseMoveEvent(QMouseEvent* Event) {
    if (FDragging && (Event->buttons() & Qt::LeftButton)) {
        move(Event->globalPosition().toPoint() - FDragOffset);
        return;
    }
    const int part = PartAt(Event->position().toPoint());
    // A range test, so it depends on the numeric order of the codes from mpDetails to mpAction3.
    setCursor(part >= mpDetails && part <= mpAction3 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TFmMSNMsg::mouseReleaseEvent(QMouseEvent* Event) {
    // A release that ends a drag is used up here and does not click the part under the mouse.
    if (FDragging) {
        FDragging = false;
        return;
    }
    if (Event->button() != Qt::LeftButton) return;
    const int part = PartAt(Event->position().toPoint());
    if (part != mpTitleText) ClickPart(part);
}

void TFmMSNMsg::DrawArrow(QPainter& Canvas, int Code, const QColor& Brush) const {
    const QRect r = PartRect(Code).adjusted(1, U() / 4, -1, -U() / 4);
    QPolygon triangle;
    if (Code == mpPrior)
        triangle << QPoint(r.right(), r.top()) << QPoint(r.right(), r.bottom()) << QPoint(r.left(), r.center().y());
    else
        triangle << QPoint(r.left(), r.top()) << QPoint(r.left(), r.bottom()) << QPoint(r.right(), r.center().y());
    Canvas.setPen(MsnColour1);
    Canvas.setBrush(Brush);
    Canvas.drawPolygon(triangle);
}

void TFmMSNMsg::DrawBody(QPainter& Canvas, const QRect& Body) {
    Canvas.setFont(BodyFont());
    Canvas.setPen(Qt::black);
    QString text = PageText();
    // FitLength measured the page with this ellipsis behind it, so adding it does not overflow the
    // body.
    if (HasMorePages()) text += Ellipsis;
    Canvas.drawText(Body.adjusted(4, 8, -4, -8), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
}

void TFmMSNMsg::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    const QRect r = FullRect();
    FillGradient(canvas, r, MsnColour1, MsnColour2);
    FillGradient(canvas, PartRect(mpTitleBar), MsnColour2, MsnColour3);
    if (FMsg.ActionCnt > 0) {
        const QRect bar = PartRect(mpActionBar);
        FillGradient(canvas, QRect(bar.left(), bar.top() - 2, bar.width(), 2), MsnColour2, MsnColour3);
    }
    const QRect close = PartRect(mpClose).adjusted(3, 3, -3, -3);
    style()->standardIcon(QStyle::SP_TitleBarCloseButton).paint(&canvas, close);
    // The page arrows are left out while the window rolls up or down.
    const bool still = !FRolling && FShown;
    if (still && PartShown(mpPrior)) DrawArrow(canvas, mpPrior, MsnColour3);

    const int u = U();
    canvas.setFont(TitleFont());
    canvas.setPen(palette().color(QPalette::Base));
    // The left inset of one unit leaves room for the notice icon.
    canvas.drawText(PartRect(mpTitleText).adjusted(u, 0, 0, 0), Qt::AlignCenter | Qt::TextSingleLine, FMsg.Title);

    DrawBody(canvas, PartRect(mpBody));

    if (still && PartShown(mpNext)) DrawArrow(canvas, mpNext, HasMorePages() ? MsnColour3 : MsnColour2);
    if (FShown && PartShown(mpDetails)) {
        canvas.setFont(LinkFont());
        canvas.setPen(MsnColour3);
        canvas.drawText(PartRect(mpDetails), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, DetailsText);
    }
    QFont actionFont = TitleFont();
    actionFont.setBold(false);
    actionFont.setUnderline(true);
    canvas.setFont(actionFont);
    canvas.setPen(MsnColour3);
    for (int i = 0; i < std::min(FMsg.ActionCnt, 3); ++i)
        canvas.drawText(PartRect(mpAction1 + i), Qt::AlignCenter | Qt::TextSingleLine, FMsg.Action[size_t(i)].Title);

    NoticeIcon(FMsg.Flag).paint(&canvas, QRect(r.left() + 2, r.top() + 2, u - 4, u - 4));
    canvas.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    canvas.setBrush(Qt::NoBrush);
    // An outline is drawn one pixel beyond the rectangle's width and height, so without the
    // reduction its right and bottom sides would fall outside the window.
    canvas.drawRect(r.adjusted(0, 0, -1, -1));
}

// ---- TFmGIFMSG

namespace {

// Content stays empty, so the base class has no text to page through, while the picture's
// description link becomes the target of the details part.
TMSNMSG AsTextMessage(const TGIFMSG& Msg) {
    TMSNMSG msg;
    msg.Flag = Msg.Flag;
    msg.Title = Msg.Title;
    msg.ContentURL = Msg.GIFDescURL;
    msg.ActionCnt = Msg.ActionCnt;
    msg.Action = Msg.Action;
    return msg;
}

} // namespace

TFmGIFMSG::TFmGIFMSG(TMSNPopUp* Owner, const TGIFMSG& Msg, const QByteArray& Picture)
    : TFmMSNMsg(Owner, AsTextMessage(Msg)), FData(Picture), FMovie(new QMovie(this)),
      FGifView(new QLabel(this)) {
    FBuffer.setData(FData);
    FBuffer.open(QIODevice::ReadOnly);
    // The movie goes on reading from the buffer while it plays, so the buffer is a member and not
    // a local.
    FMovie->setDevice(&FBuffer);
    FMovie->setFormat("gif");
    // Mouse events pass through the label to the window, so clicks on the picture reach the same
    // handlers as on a text notice.
    FGifView->setAttribute(Qt::WA_TransparentForMouseEvents);
    FGifView->setAttribute(Qt::WA_TranslucentBackground);
    FGifView->setAlignment(Qt::AlignCenter);
    FGifView->setMovie(FMovie);
    FGifView->setGeometry(PartRect(mpBody).adjusted(2, 2, -2, -2));
    FMovie->start();
}

TFmGIFMSG::~TFmGIFMSG() {
    // The buffer member is destroyed before the base class deletes the child movie, so playing has
    // to end first.
    FMovie->stop();
}

// Left empty because the label covers the body.
void TFmGIFMSG::DrawBody(QPainter&, const QRect&) {}

void TFmGIFMSG::resizeEvent(QResizeEvent* Event) {
    TFmMSNMsg::resizeEvent(Event);
    FGifView->setGeometry(PartRect(mpBody).adjusted(2, 2, -2, -2));
}

// Fills the program's slot with a factory, so other code can get a manager through the interface;
// each call of the slot makes a new manager with its own stack.
void RegisterPopUps() {
    ProgramSlots().NewPopUp = [](std::function<void(const QString&)> OnLink) {
        Ref<TMSNPopUp> popup = MakeRef<TMSNPopUp>();
        popup->OnLink = std::move(OnLink);
        return Ref<IMSNPopUp>(popup);
    };
}

} // namespace kv
