// The page drawer, its layouts, page-number marks and logo pictures.
#include "views/Velm.WmfDrawer.h"

#include "Core.UI/Velm.Canvas.helper.h"
#include "Core.UI/velm.Render.h"
#include "core/DateTime.h"
#include "core/SysUtils.h"
#include "core/Velm.Fonts.h"
#include "core/Velm.Prog.h"
#include "core/velm.Progress.types.h"
#include "elements/Velm.CellsetOp.h"
#include "views/Velm.Picture.Helper.h"
#include "elements/Velm.Element.def.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPicture>
#include <QScreen>

#include <cmath>

namespace kv {

namespace {

// A page's one-line texts are never clipped: a picture replayed at another scale draws the
// text a little taller or wider than the rectangle its line was given, and a clip would cut it.
constexpr int CenterLine = DT_CENTER | DT_SINGLELINE | DT_NOCLIP;
constexpr int CenterMark = DT_CENTER | DT_SINGLELINE | DT_VCENTER;

// Falls back to 96 when there is no primary screen. PictureSize divides by the result, so it must
// not be zero.
int ScreenDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInchY()) : 96;
}

// A point is 1/72 inch: 11 points at 96 dpi is 14.67, rounded to 15 pixels. The floor of 1 matters
// because QFont refuses a pixel size of zero or less.
int PixelsOfPoints(int Points, int Dpi) {
    return std::max(1, int(std::lround(Points * Dpi / 72.0)));
}

} // namespace

// Asked once from a temporary picture and kept, so layouts made without a drawer share one
// resolution.
int PageDpi() {
    static const int dpi = QPicture().logicalDpiY();
    return dpi;
}

// ---- TWmfDrawer ----

TWmfDrawer::TWmfDrawer() = default;

TWmfDrawer::~TWmfDrawer() {
    // A page may still be under way here. The painter has to go before the picture it draws on,
    // and the FPage member is destroyed only after this body has run.
    delete Canvas;
}

void TWmfDrawer::BeginPage(int WidthMM, int HeightMM) {
    Q_ASSERT_X(!Canvas, "TWmfDrawer::BeginPage", "a page is under way");
    FWidthMM = WidthMM;
    FHeightMM = HeightMM;
    FPage = std::make_unique<QPicture>();
    // The resolution must be known before the clip is set, since PageWidth and PageHeight convert
    // millimetres with it.
    DpiX = FPage->logicalDpiX();
    DpiY = FPage->logicalDpiY();
    Canvas = new QPainter(FPage.get());
    // The page starts clipped to itself. A cell or text clipped to its rectangle and the clip
    // dropped again leave, in a picture played into an image at its own size, a stale clip that
    // hides every line drawn after it (texts still show); with a clip to come back to, it does not.
    Canvas->setClipRect(QRect(0, 0, PageWidth(), PageHeight()));
    QFont font = ProgramFont(u"SimSun"_qs);
    Canvas->setFont(font);
    Canvas->setBackgroundMode(Qt::TransparentMode);
    // FontSize and LineFactor are not reset by BeginPage, so a base chosen on one page carries
    // over to the next.
    FontNormal();
}

void TWmfDrawer::SetFontBase(int Size, double Factor) {
    FontSize = Size;
    LineFactor = Factor;
    // Applies the new base at once through Canvas, so a page must be under way when SetFontBase is
    // called.
    FontNormal();
}

TWmfPage TWmfDrawer::EndPage() {
    Q_ASSERT_X(Canvas, "TWmfDrawer::EndPage", "no page under way");
    // Recording has to be finished and the painter gone before the picture changes owner. Clearing
    // Canvas then lets BeginPage start another page with the same drawer.
    Canvas->end();
    delete Canvas;
    Canvas = nullptr;
    // Fixes the bounds at the whole sheet; otherwise they would cover only what was drawn, and a
    // nearly empty page would report a small area.
    FPage->setBoundingRect(QRect(0, 0, PageWidth(), PageHeight()));
    TWmfPage page;
    page.Picture = std::shared_ptr<QPicture>(FPage.release());
    // Whole millimetres become hundredths: 210 mm is stored as 21000.
    page.MMWidth = FWidthMM * 100;
    page.MMHeight = FHeightMM * 100;
    page.Dpi = DpiY;
    return page;
}

int TWmfDrawer::PageWidth() const {
    return MMX(FWidthMM);
}

int TWmfDrawer::PageHeight() const {
    return MMY(FHeightMM);
}

int TWmfDrawer::MMX(int MM) const {
    // An inch is 2540 hundredths of a millimetre, so 254 mm at 96 dpi gives 25400 * 96 / 2540 =
    // 960 pixels.
    return MulDiv(MM * 100, DpiX, 2540);
}

int TWmfDrawer::MMY(int MM) const {
    return MulDiv(MM * 100, DpiY, 2540);
}

int TWmfDrawer::HundredthsX(int N) const {
    return MulDiv(N, DpiX, 2540);
}

void TWmfDrawer::SetFontPoints(int Points, bool Bold) {
    // Starts from the current font so that the family set in BeginPage stays; only size and weight
    // change. The size is set in pixels from DpiY, which keeps it tied to the page's own
    // resolution.
    QFont font = Canvas->font();
    font.setPixelSize(PixelsOfPoints(Points, DpiY));
    font.setBold(Bold);
    Canvas->setFont(font);
}

void TWmfDrawer::FontTitle() {
    SetFontPoints(18, true);
}
void TWmfDrawer::FontBig() {
    SetFontPoints(FontSize + 2, false);
}
void TWmfDrawer::FontNormal() {
    SetFontPoints(FontSize, false);
}
void TWmfDrawer::FontBold() {
    SetFontPoints(FontSize, true);
}
void TWmfDrawer::FontSmall() {
    SetFontPoints(FontSize - 1, false);
}

int TWmfDrawer::TextHeight(const QString& Text) const {
    Q_UNUSED(Text);
    // The height is that of one line in the current font, whatever the text: line breaks and
    // wrapping do not count. DrawWrapText measures wrapped text itself.
    return Canvas->fontMetrics().height();
}

int TWmfDrawer::TextWidth(const QString& Text) const {
    return Canvas->fontMetrics().horizontalAdvance(Text);
}

void TWmfDrawer::AddTextHeight(int& Y, double F) const {
    // The product is rounded up as a whole, so a part of a pixel never makes the step too small: a
    // height of 15 times 1.5 moves Y by 23.
    Y += int(std::ceil(TextHeight() * F));
}

void TWmfDrawer::AddTextWidth(int& X, double F) const {
    X += int(std::ceil(TextWidth(u"A"_qs) * F));
}

int TWmfDrawer::FooterHeight(int N) {
    if (N <= 0) return 0;
    FontNormal();
    const int h = TextHeight();
    // Half a line of space above, then N spaced lines: with a height of 20, N = 2 and a LineFactor
    // of 1.0 that is 10 + 40 = 50 pixels. The normal font stays selected afterwards.
    return int(std::ceil(h * 0.5)) + int(std::ceil(h * N * LineFactor));
}

bool TWmfDrawer::LinesFit(const QRect& R, double N) const {
    int y = R.top();
    AddLines(y, N);
    return BottomEdge(R) >= y;
}

bool TWmfDrawer::ShrinkFontToFit(const QRect& R, double N) {
    QFont font = Canvas->font();
    // Turns the pixel size back into points, for example 15 pixels at 96 dpi is 11.25, taken as
    // 11, so the loop can step in whole points.
    int points = int(std::lround(font.pixelSize() * 72.0 / DpiY));
    // Each size above 5 points is tested before the font is lowered. The reduced font stays on the
    // canvas whichever result is returned, so text drawn next uses it, and callers that need the
    // old font must set it again.
    while (points > 5) {
        if (LinesFit(R, N)) return true;
        --points;
        font.setPixelSize(PixelsOfPoints(points, DpiY));
        Canvas->setFont(font);
    }
    return false;
}

void TWmfDrawer::DrawCenterText(const QRect& R, const QString& Text) {
    QRect r = R;
    // Without DT_VCENTER the line is centred only from left to right and sits at the top of R.
    DrawTextFlags(*Canvas, r, Text, CenterLine);
}

void TWmfDrawer::TitleText(const QRect& R, const QString& Text) {
    FontTitle();
    DrawCenterText(R, Text);
}

int TWmfDrawer::DrawWrapText(const QRect& R, const QString& Text) {
    // The height of 1 is only a placeholder: wrapping depends on the width, and the measured
    // rectangle grows downwards as needed. R's own height is not consulted, so long text runs on
    // below R and the returned Y tells where it ended.
    const QRect measured =
        Canvas->fontMetrics().boundingRect(QRect(R.left(), R.top(), R.width(), 1), Qt::TextWordWrap | Qt::AlignLeft, Text);
    Canvas->drawText(QRect(R.left(), R.top(), R.width(), measured.height()), Qt::TextWordWrap | Qt::AlignLeft, Text);
    return R.top() + measured.height();
}

void TWmfDrawer::DrawColumns(const QRect& R, const QStringList& Texts, const QList<uint32_t>& Flags) {
    // The column helper sizes fonts in points, which the page device resolves at its own
    // resolution, the same as the pixel sizes here.
    TCanvasHelper::DrawColumnsText(*Canvas, R, FontSize, Flags, Texts);
}

void TWmfDrawer::LineUnder(const QRect& R) {
    // The line runs along the top edge of R, so pass the rectangle that begins where the line
    // belongs, not the one above it.
    Canvas->drawLine(R.left(), R.top(), RightEdge(R), R.top());
}

void TWmfDrawer::LineRight(const QRect& R) {
    Canvas->drawLine(RightEdge(R), R.top(), RightEdge(R), BottomEdge(R));
}

void TWmfDrawer::DrawFrame(const QRect& R, int PenWidth) {
    TPainterStateSaver saver(*Canvas);
    QPen pen = Canvas->pen();
    pen.setWidth(PenWidth);
    Canvas->setPen(pen);
    // The first corner is repeated at the end because a polyline does not close itself.
    const QPoint points[] = {R.topLeft(), QPoint(RightEdge(R), R.top()), QPoint(RightEdge(R), BottomEdge(R)),
                             QPoint(R.left(), BottomEdge(R)), R.topLeft()};
    Canvas->drawPolyline(points, 5);
}

QRect TWmfDrawer::CellTextRect(const QRect& Cell) const {
    QRect r = Cell.adjusted(HundredthsX(200), 0, -HundredthsX(150), 0);
    if (LineFactor > 1) {
        // The extra line space is taken off at the top and again at the bottom: a font height of
        // 20 with a LineFactor of 1.5 removes 10 pixels from each. The current font decides the
        // amount, so select it before calling.
        const int extra = int(std::ceil(Canvas->fontMetrics().height() * (LineFactor - 1)));
        r.adjust(0, extra, 0, -extra);
    }
    return r;
}

namespace {

// The table of a page, set up from the drawer's options.
TTableRender TableOf(const QRect& R, ICellSet* Cells, int Options, int FromRow, double LineFactor) {
    TTableRender table;
    table.CanvasRect = R;
    table.Cellset = Cells;
    table.FromIndex = FromRow;
    table.bWithSequence = Options & 0x1;
    table.bWithFOOTSUM = Options & 0x10;
    table.bWithGRIDLINE = Options & 0x3000;
    table.LineSpace = LineFactor;
    return table;
}

} // namespace

int TWmfDrawer::DrawTable(QRect& R, ICellSet* Cells, int Options, int FromRow) {
    TTableRender table = TableOf(R, Cells, Options, FromRow, LineFactor);
    table.Draw(*Canvas);
    R.setBottom(table.FTableRect.bottom());
    // Starting at row 20 with 15 rows drawn gives 35, the row to pass in for the next page. If no
    // row was drawn the result equals FromRow, which a paging loop has to allow for.
    return FromRow + table.FDrawedRowCnt;
}

int TWmfDrawer::MeasureTable(QRect& R, ICellSet* Cells, int Options, int FromRow) {
    TTableRender table = TableOf(R, Cells, Options, FromRow, LineFactor);
    // Uses the same set-up as DrawTable but only lays the table out, so R's bottom and the next
    // row can be learned before anything is put on the page.
    table.Layout(*Canvas);
    R.setBottom(table.FTableRect.bottom());
    return FromRow + table.FDrawedRowCnt;
}

int TWmfDrawer::DrawFilterCause(const QRect& R, IInterface* Element) {
    QString text;
    Ref<ICauseElement> cause = Supports<ICauseElement>(Element);
    // Follows the chain from each element to the one it was made from, adding each filter text
    // after a space. It stops at the first element without ICauseElement; the limit of 64 ends the
    // walk if the chain loops back on itself.
    for (int depth = 0; cause && depth < 64; ++depth) {
        text += u' ' + cause->Get_FilterStr();
        cause = Supports<ICauseElement>(cause->Get_NavtiveElement());
    }
    return DrawWrapText(R, text);
}

void TWmfDrawer::DrawAddressLine(const QRect& R, IMyCompanyElement* Company, const QString& PrintText) {
    if (!Company) return;
    const QString address = Company->Get_Address();
    const QString phone = Company->Get_Phone();
    constexpr uint32_t Bold = 0x4, Regular = 0x2;
    QStringList texts{address.isEmpty() ? u"单位:"_qs : u"地址:"_qs, address.isEmpty() ? Company->Get_CompanyName() : address};
    QList<uint32_t> flags{Bold, Regular};
    // Texts and flags are parallel lists, so label and value are added or left out together in
    // both. Without a phone the pair is missing entirely.
    if (!phone.isEmpty()) {
        texts << u"电话:"_qs << phone;
        // The label's flag depends on the trimmed length of the phone text: 30 characters still
        // take the first value, 31 take the second.
        flags << (Bold | (phone.trimmed().size() <= 30 ? 0x1000000u : 0x8000000u)) << Regular;
    }
    texts << u"打印:"_qs << PrintText + u' ' + FormatDateTime(u"yyyy-mm-dd", Now());
    flags << (Bold | 0x200000u) << Regular;
    DrawColumns(R, texts, flags);
}

void TWmfDrawer::DrawCompanyAD(const QRect& R, IMyCompanyElement* Company) {
    if (!Company) return;
    FontNormal();
    DrawCenterText(R, Company->Get_AD());
}

void TWmfDrawer::DrawCompanyLogo(const QRect& R, IMyCompanyElement* Company) {
    if (!Company) return;
    const QImage logo = GraphicFromBase64(Company->Get_ImgClassName(), Company->Get_ImgB64Data());
    if (!logo.isNull()) DrawPictureRight(R, logo);
}

QSize TWmfDrawer::PictureSize(const QImage& Graphic) const {
    const int screen = ScreenDpi();
    // Keeps the physical size the picture has on the screen: 96 pixels on a 96 dpi screen become
    // 300 on a page of 300 dpi.
    return QSize(MulDiv(Graphic.width(), DpiX, screen), MulDiv(Graphic.height(), DpiY, screen));
}

namespace {

QSize FittedSize(QSize size, const QRect& R) {
    if (size.width() <= R.width() && size.height() <= R.height()) return size;
    // The smaller ratio makes both sides fit and keeps the proportions: 400 x 200 in a 100 x 100
    // rectangle gives 0.25 and so 100 x 50. Rounding up keeps a very thin picture at least one
    // pixel thick.
    const double s = std::min(double(R.height()) / size.height(), double(R.width()) / size.width());
    return QSize(int(std::ceil(size.width() * s)), int(std::ceil(size.height() * s)));
}

} // namespace

void TWmfDrawer::DrawPicture(const QRect& R, const QImage& Graphic) {
    if (Graphic.isNull()) return;
    const QSize size = FittedSize(PictureSize(Graphic), R);
    Canvas->drawImage(QRect(R.topLeft(), size), Graphic);
}

bool TWmfDrawer::DrawPictureRight(const QRect& R, const QImage& Graphic) {
    if (Graphic.isNull()) return false;
    const QSize size = FittedSize(PictureSize(Graphic), R);
    Canvas->drawImage(QRect(QPoint(RightEdge(R) - size.width(), R.top()), size), Graphic);
    return true;
}

// ---- Layouts ----

void TWmfTitleLayout::Init(TWmfDrawer& Drawer, const QMargins& MarginsMM, int Lines) {
    // The shared part comes first because TitleLine below needs MarginTop.
    TWmfPageLayout::Init(Drawer, MarginsMM);
    FooterLines = Lines;
    FooterHeight = Drawer.FooterHeight(Lines);
    // FooterHeight switches to the normal font when there are footer lines, so the title font is
    // selected after it; in the other order TitleLine would be measured in the wrong font.
    Drawer.FontTitle();
    TitleLine = MarginTop + Drawer.TextHeight();
    BoxWidth = 2 * TitleLine;
}

QRect TWmfTitleLayout::BodyRect() const {
    // Only the footer band is taken off. The body begins at the top margin, with no deduction for
    // the title.
    return InnerRect().adjusted(0, 0, 0, -FooterHeight);
}

QRect TWmfTitleLayout::FooterRect() const {
    QRect r = InnerRect();
    // Moving the top leaves the bottom edge in place, so the footer begins where BodyRect ends.
    r.setTop(BottomEdge(r) - FooterHeight);
    return r;
}

QRect TWmfTitleLayout::RightBoxRect() const {
    // The 10 is in page pixels, not millimetres. The right side follows the right margin.
    return QRect(PageWidth - MarginRight - BoxWidth, 10, BoxWidth, TitleLine);
}

QRect TWmfTitleLayout::PageNoRect() const {
    return QRect(MarginLeft, 10, TitleLine, TitleLine);
}

void TWmfCardLayout::Init(TWmfDrawer& Drawer, const QMargins& MarginsMM) {
    TWmfPageLayout::Init(Drawer, MarginsMM);
    SideWidth = PageWidth / 5;
    // All measures below are taken in the title font, including Padding, which is the width of its
    // "A". The drawer is left with that font.
    Drawer.FontTitle();
    const int h = Drawer.TextHeight();
    TitleLine = MarginTop + h;
    InfoBand = FooterBand = TitleBand = int(std::ceil(h * Drawer.LineFactor));
    Padding = Drawer.TextWidth(u"A"_qs);
    BoxWidth = 2 * TitleLine;
}

QRect TWmfCardLayout::CardRect() const {
    const int mm180 = MulDiv(18000, DpiX, 2540), mm20 = MulDiv(2000, DpiX, 2540);
    const int spare = PageWidth - MarginLeft - MarginRight;
    const int width = std::min(spare, mm180);
    const int height = std::min(PageHeight - MarginTop - MarginBottom, MulDiv(11800, DpiY, 2540));
    int left = MarginLeft;
    // With a left margin under 20 mm the card is centred in the spare width, but never starts
    // beyond 20 mm. At 10 pixels per mm, a 210 mm page with 10 mm margins has 1900 spare, so the
    // card starts at 100 + 50 = 150; a 297 mm page would give 585, held to 200. A left margin of
    // 20 mm or more is used as it is.
    if (MarginLeft < mm20) left = std::min(mm180 < spare ? MarginLeft + (spare - mm180) / 2 : MarginLeft, mm20);
    return QRect(left, MarginTop, width, height);
}

QRect TWmfCardLayout::TitleRect() const {
    QRect r = CardRect();
    r.setHeight(TitleBand);
    return r;
}

QRect TWmfCardLayout::InfoRowRect() const {
    const QRect card = CardRect();
    return QRect(card.left(), card.top() + TitleBand, card.width(), InfoBand);
}

QRect TWmfCardLayout::FooterRect() const {
    const QRect card = CardRect();
    return QRect(card.left(), BottomEdge(card) - FooterBand, card.width(), FooterBand);
}

QRect TWmfCardLayout::BodyRect() const {
    const QRect card = CardRect();
    // A QRect built from two points includes the second one, hence the 1 taken off each far edge.
    return QRect(QPoint(card.left() + Padding, card.top() + TitleBand + InfoBand),
                 QPoint(RightEdge(card) - Padding - 1, BottomEdge(card) - FooterBand - 1));
}

QRect TWmfCardLayout::MainBodyRect() const {
    return BodyRect().adjusted(0, 0, -SideWidth, 0);
}

QRect TWmfCardLayout::SideColumnRect() const {
    QRect r = BodyRect();
    // Begins where MainBodyRect stops, so the two split the body without overlap.
    r.setLeft(RightEdge(r) - SideWidth);
    return r;
}

QRect TWmfCardLayout::RowRect(int I, int N) const {
    const QRect body = MainBodyRect();
    const int top = body.top() + MulDiv(I, body.height(), N);
    const int bottom = body.top() + MulDiv(I + 1, body.height(), N);
    return QRect(QPoint(body.left() + Padding, top), QPoint(RightEdge(body) - Padding - 1, bottom - 1));
}

QRect TWmfCardLayout::RowLeftHalfRect(int I, int N) const {
    QRect r = RowRect(I, N);
    // The halves leave two paddings between them: for a row 100 wide with a Padding of 5, the left
    // covers 0 to 44 and the right 55 to 99.
    r.setWidth((r.width() - 2 * Padding) / 2);
    return r;
}

QRect TWmfCardLayout::RowRightHalfRect(int I, int N) const {
    QRect r = RowRect(I, N);
    r.setLeft(r.left() + Padding + r.width() / 2);
    return r;
}

QRect TWmfCardLayout::RightBoxRect() const {
    return QRect(PageWidth - MarginRight - BoxWidth, 10, BoxWidth, TitleLine);
}

void TWmfPageLayout::Init(const TWmfDrawer& Drawer, const QMargins& MarginsMM) {
    DpiX = Drawer.DpiX;
    DpiY = Drawer.DpiY;
    // Needs a page under way or finished: before the first BeginPage the drawer's paper size is 0
    // and so are these.
    PageWidth = Drawer.PageWidth();
    PageHeight = Drawer.PageHeight();
    MarginLeft = Drawer.MMX(MarginsMM.left());
    MarginRight = Drawer.MMX(MarginsMM.right());
    MarginTop = Drawer.MMY(MarginsMM.top());
    MarginBottom = Drawer.MMY(MarginsMM.bottom());
}

void TWmfPageLayout::InitFromSize(int Dpi, int WidthMM, int HeightMM, const QMargins& MarginsMM) {
    DpiX = DpiY = Dpi;
    // The same conversion as the drawer's MMX and MMY, but without a drawer, so a layout can be
    // computed before a page exists.
    auto px = [Dpi](int mm) { return MulDiv(mm * 100, Dpi, 2540); };
    PageWidth = px(WidthMM);
    PageHeight = px(HeightMM);
    MarginLeft = px(MarginsMM.left());
    MarginRight = px(MarginsMM.right());
    MarginTop = px(MarginsMM.top());
    MarginBottom = px(MarginsMM.bottom());
}

QRect TWmfPageLayout::PageRect() const {
    return QRect(0, 0, PageWidth, PageHeight);
}

QRect TWmfPageLayout::InnerRect() const {
    return QRect(QPoint(MarginLeft, MarginTop), QPoint(PageWidth - MarginRight - 1, PageHeight - MarginBottom - 1));
}

// ---- Page-number marks ----

void DrawPageNumberMarks(const QRect& R, TWmfPages& Pages) {
    const int n = int(Pages.size());
    for (int i = 0; i < n; ++i) {
        TWmfPage& page = Pages[i];
        // The finished page stays as it is; the mark is recorded beside it.
        auto marks = std::make_shared<QPicture>();
        {
            // The painter lives in its own block so that its destructor finishes the recording
            // before the picture is attached to the page.
            QPainter canvas(marks.get());
            QRect square = R;
            // The circle takes the left 60% of R's width and the total the rest: 100 wide gives a
            // circle of 60 and leaves 40. R's height is not used, since the square's height
            // follows its width.
            square.setRight(square.right() - int(std::ceil(R.width() * 0.4)));
            square.setHeight(square.width());
            canvas.drawEllipse(square);
            QFont font = ProgramFont(u"SimSun"_qs);
            font.setPixelSize(std::max(1, square.height() * 2 / 3));
            canvas.setFont(font);
            canvas.drawText(square, Qt::AlignCenter, QString::number(i + 1));
            font.setPixelSize(std::max(1, square.height() / 2));
            canvas.setFont(font);
            canvas.drawText(QRect(QPoint(RightEdge(square), square.top()), QPoint(R.right(), square.bottom())),
                            Qt::AlignCenter, QString::number(n));
        }
        // Replaces marks from an earlier call, so pages can be stamped again after their number
        // changes without old figures showing through.
        page.Marks = std::move(marks);
    }
}

void PlayPage(QPainter& Canvas, const TWmfPage& Page) {
    // The marks are played second so that they lie over the page; either picture may be absent.
    if (Page.Picture) Canvas.drawPicture(0, 0, *Page.Picture);
    if (Page.Marks) Canvas.drawPicture(0, 0, *Page.Marks);
}

TPrintPaperInfo& TPagePaper::Get() {
    if (!FReady) {
        // Set before the defaults are loaded, so InitDefaultPaper runs at most once for this
        // object, even if it raises.
        FReady = true;
        InitDefaultPaper(FPaper);
    }
    return FPaper;
}

int TPagePaper::Setup() {
    IProgram* program = GetProgram();
    return program ? program->PageSetupDialog(Get()) : E_NOTIMPL;
}

QRect TPagePaper::InnerRect(int& WidthMM, int& HeightMM) {
    const TPrintPaperInfo& paper = Get();
    const bool landscape = paper.Orientation == poLandscape;
    // The paper keeps its upright measures, so landscape swaps them here: 210 x 297 becomes 297 x
    // 210. The margins are not turned with it.
    WidthMM = landscape ? paper.HeightMM : paper.WidthMM;
    HeightMM = landscape ? paper.WidthMM : paper.HeightMM;
    TWmfPageLayout layout;
    layout.InitFromSize(PageDpi(), WidthMM, HeightMM, paper.MarginMM);
    return layout.InnerRect();
}

} // namespace kv
