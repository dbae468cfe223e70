// The page drawer: every printed or previewed page is a picture drawn through TWmfDrawer, in
// the pixels of the picture device (its resolution is the page's reference resolution; fonts
// are sized in those pixels from points), with the paper kept in hundredths of a millimetre.
// Three layouts turn paper and margins into the rectangles of a report page, a document card
// and a plain page. It never prints or shows a page itself.
#pragma once

#include "core/uTypedef.h"
#include "core/uUIdef.h"

#include <QImage>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

class QPainter;

namespace kv {

class ICellSet;
class IMyCompanyElement;

// The reference resolution of every page: the picture device's own, so that a page plays
// back at its size on any device set to it.
int PageDpi();

// Invariants:
//  1. Canvas is open exactly between BeginPage and EndPage; EndPage hands the page out.
//  2. Pen widths and font sizes changed for one drawing are restored afterwards, also when
//     the drawing raises.
struct TWmfDrawer {
    int DpiX = PageDpi();
    int DpiY = PageDpi();
    QPainter* Canvas = nullptr;
    int FontSize = 11;       // points
    double LineFactor = 1.0; // 1.0 = no extra line space

    TWmfDrawer();
    ~TWmfDrawer();
    TWmfDrawer(const TWmfDrawer&) = delete;
    TWmfDrawer& operator=(const TWmfDrawer&) = delete;

    void BeginPage(int WidthMM, int HeightMM);
    void SetFontBase(int Size, double LineFactor);
    TWmfPage EndPage();
    int PageWidth() const;
    int PageHeight() const;

    // Millimetres and hundredths of a millimetre in pixels.
    int MMX(int MM) const;
    int MMY(int MM) const;
    int HundredthsX(int N) const;

    // Fonts by points: title 18 bold, big base + 2, normal base, bold base, small base - 1.
    void FontTitle();
    void FontBig();
    void FontNormal();
    void FontBold();
    void FontSmall();
    void SetFontPoints(int Points, bool Bold);
    int TextHeight(const QString& Text = QStringLiteral("A")) const;
    int TextWidth(const QString& Text) const;

    // Y (or X) moved on by the height (width) of "A" times F, rounded up.
    void AddTextHeight(int& Y, double F) const;
    void AddTextWidth(int& X, double F) const;
    void AddLines(int& Y, double N) const { AddTextHeight(Y, N * LineFactor); }
    void AddLineGap(int& Y) const { AddTextHeight(Y, LineFactor - 1); }
    void AddMMY(int& Y, int MM) const { Y += MMY(MM); }
    // The footer band of N lines in the normal font; 0 (and the font kept) for none.
    int FooterHeight(int N);
    bool LinesFit(const QRect& R, double N) const;
    // Lowers the font a point at a time until N lines fit R; false once down to 5 points.
    bool ShrinkFontToFit(const QRect& R, double N);

    void DrawCenterText(const QRect& R, const QString& Text);
    void TitleText(const QRect& R, const QString& Text);
    // The text word-wrapped from R's top-left; the Y below it.
    int DrawWrapText(const QRect& R, const QString& Text);
    void DrawColumns(const QRect& R, const QStringList& Texts, const QList<uint32_t>& Flags);
    void LineUnder(const QRect& R);
    void LineRight(const QRect& R);
    void DrawFrame(const QRect& R, int PenWidth);
    // A card cell less 2 mm on the left, 1.5 mm on the right and, with extra line space, the
    // extra part of a line at top and bottom.
    QRect CellTextRect(const QRect& Cell) const;

    // The cellset as a table from FromRow into R (options: 1 sequence column, 16 footer sums,
    // 0x3000 grid lines); R's bottom becomes the table's; the first row of the next page.
    int DrawTable(QRect& R, ICellSet* Cells, int Options, int FromRow);
    int MeasureTable(QRect& R, ICellSet* Cells, int Options, int FromRow);

    // The filter texts of the element's chain, word-wrapped; the Y below them.
    int DrawFilterCause(const QRect& R, IInterface* Element);
    // "地址:" (or "单位:") and the address (or the name), "电话:" and the phone, "打印:" and
    // who printed with today's date, on one line.
    void DrawAddressLine(const QRect& R, IMyCompanyElement* Company, const QString& PrintText);
    void DrawCompanyAD(const QRect& R, IMyCompanyElement* Company);
    void DrawCompanyLogo(const QRect& R, IMyCompanyElement* Company);
    // The picture at R's top-left (right edge on R's right), scaled down to fit, never up;
    // nothing for a null picture.
    void DrawPicture(const QRect& R, const QImage& Graphic);
    bool DrawPictureRight(const QRect& R, const QImage& Graphic);
    // The picture's size on the page: its screen pixels at the page's resolution.
    QSize PictureSize(const QImage& Graphic) const;

private:
    std::unique_ptr<QPicture> FPage;
    int FWidthMM = 0;
    int FHeightMM = 0;
};

// A plain page: paper and margins.
struct TWmfPageLayout {
    int DpiX = 0, DpiY = 0, PageWidth = 0, PageHeight = 0;
    int MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;

    void Init(const TWmfDrawer& Drawer, const QMargins& MarginsMM);
    void InitFromSize(int Dpi, int WidthMM, int HeightMM, const QMargins& MarginsMM);
    QRect PageRect() const;
    QRect InnerRect() const;
};

// The paper of a page that prints itself: the defaults with the program's stored default paper
// over them, made on first use.
struct TPagePaper {
    TPrintPaperInfo& Get();
    // The program's page set-up dialog on the paper: 0 when confirmed; E_NOTIMPL without a
    // program.
    int Setup();
    // The printed page's size in millimetres (a landscape paper turned) and the rectangle
    // inside its margins, in page pixels.
    QRect InnerRect(int& WidthMM, int& HeightMM);

private:
    TPrintPaperInfo FPaper;
    bool FReady = false;
};

// The report page: a title band with the logo box at the right and the page-number box at the
// left, the body, and a footer band of FooterLines lines.
struct TWmfTitleLayout : TWmfPageLayout {
    int BoxWidth = 0, TitleLine = 0;
    int FooterHeight = 0, FooterLines = 0;

    // Leaves the drawer's font at the title font.
    void Init(TWmfDrawer& Drawer, const QMargins& MarginsMM, int FooterLines);
    QRect BodyRect() const;
    QRect FooterRect() const;
    QRect RightBoxRect() const;
    QRect PageNoRect() const;
};

// The document card of card vouchers: title band, information band, body with a side column,
// footer band; at most 180 x 118 mm.
struct TWmfCardLayout : TWmfPageLayout {
    int Padding = 0, BoxWidth = 0, TitleLine = 0, TitleBand = 0, InfoBand = 0, FooterBand = 0, SideWidth = 0;

    void Init(TWmfDrawer& Drawer, const QMargins& MarginsMM);
    QRect CardRect() const;
    QRect TitleRect() const;
    QRect InfoRowRect() const;
    QRect BodyRect() const;
    QRect MainBodyRect() const;
    QRect SideColumnRect() const;
    QRect FooterRect() const;
    QRect RowRect(int I, int N) const;
    QRect RowLeftHalfRect(int I, int N) const;
    QRect RowRightHalfRect(int I, int N) const;
    QRect RightBoxRect() const;
};

// Stamps page i of n with a circle holding i and the total n beside it, in R of every page.
void DrawPageNumberMarks(const QRect& R, TWmfPages& Pages);
// Plays the page with its marks at the canvas's origin, in the page's pixels.
void PlayPage(QPainter& Canvas, const TWmfPage& Page);

} // namespace kv
