// Tabs of the shortcut bar: sizes, drawing and the element behind a normal tab.
#include "Core.UI/Velm.RgnPart.Tab.h"

#include "accountbook/Velm.Navbar.Maker.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// The active tab is never narrower than this text.
const QString ActiveTabSample = QStringLiteral("中文三");
const QString NoTitle = QStringLiteral("无标题");
const QColor ActiveTabBottom(230, 239, 250);
// Enlarges both the measured text width and the drawn font of the active tab, so the two must stay
// on the same factor.
constexpr double ActiveTabScale = 1.2;

// Read from the palette at each call, so a palette change shows at the next drawing.
QColor BtnShadowColor() {
    return QGuiApplication::palette().color(QPalette::Dark);
}

QColor GrayTextColor() {
    return QGuiApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
}

int TextWidth(QPainter& canvas, const QString& text) {
    return QFontMetrics(canvas.font()).horizontalAdvance(text);
}

// The inset must stay below the tab's side margins: with margins of 8 a 60 pixel title gives a tab
// 76 wide and 66 for the text.
void DrawTabText(QPainter& canvas, const QRect& tab, const QString& text) {
    canvas.drawText(tab.adjusted(5, 2, -5, -2), Qt::AlignCenter | Qt::TextSingleLine, text);
}

// The tab's left, top and right sides through the given corners.
void DrawTabOutline(QPainter& canvas, QPoint bottomLeft, QPoint topLeft, QPoint topRight, QPoint bottomRight,
                    const QColor& color) {
    // Three segments through four points; the bottom stays open.
    canvas.setPen(color);
    const QPoint points[] = {bottomLeft, topLeft, topRight, bottomRight};
    canvas.drawPolyline(points, 4);
}

} // namespace

// ---- TBtnPart_NormalTab ----

QString TBtnPart_NormalTab::ShownTitle() {
    // BuildTabBarRgns copies the caption into Title, so a caption that changes later shows only if
    // the copy was empty.
    if (!Title.isEmpty()) return Title;
    if (ShortCutElement && !ShortCutElement->Caption().isEmpty()) return ShortCutElement->Caption();
    return NoTitle;
}

void TBtnPart_NormalTab::DoAutoSize(QPainter& canvas) {
    // TabHeight is the whole height; the top and bottom margins are not added to it.
    RectR = QRect(0, 0, TextWidth(canvas, ShownTitle()) + Margin.Left + Margin.Right, TabHeight);
}

void TBtnPart_NormalTab::DrawRgn(QPainter& canvas, bool hot) {
    const QRect r = DrawRectInClient();
    const int left = r.x(), top = r.y(), right = r.x() + r.width(), bottom = r.y() + r.height();
    canvas.save();
    if (bEnAble) {
        if (hot) {
            FillVerticalGradient(canvas, r, Qt::white, BtnShadowColor());
            DrawTabOutline(canvas, {left, bottom - 1}, {left, top}, {right - 1, top}, {right - 1, bottom - 1},
                           BtnShadowColor());
            canvas.setPen(QGuiApplication::palette().color(QPalette::WindowText));
        } else {
            canvas.fillRect(r, BtnShadowColor());
        }
        QFont font = canvas.font();
        // Struck out once Query_Element_ByClientPt has found no element behind the shortcut; a
        // disabled tab is never struck out.
        font.setStrikeOut(!bExitValue);
        canvas.setFont(font);
    } else {
        canvas.fillRect(r, BtnShadowColor());
        canvas.setPen(GrayTextColor());
    }
    DrawTabText(canvas, r, ShownTitle());
    canvas.restore();
}

// Ignores the point and returns null without a shortcut. The result is also kept in bExitValue,
// which the next DrawRgn reads; no repaint is asked for here.
Ref<IInterface> TBtnPart_NormalTab::Query_Element_ByClientPt(QPoint) {
    Ref<IInterface> element = ShortCutElement ? ShortCutElement->QueryLinkElement() : Ref<IInterface>();
    bExitValue = bool(element);
    return element;
}

// ---- TBtnPart_ActiveTab ----

void TBtnPart_ActiveTab::DoAutoSize(QPainter& canvas) {
    // An empty Title measures 0, so the sample then sets the width.
    int text = std::max(TextWidth(canvas, Title), TextWidth(canvas, ActiveTabSample));
    RectR = QRect(0, 0, int(std::floor(text * ActiveTabScale)) + Margin.Left + Margin.Right, TabHeight);
}

void TBtnPart_ActiveTab::DrawRgn(QPainter& canvas, bool) {
    // Must run before the font is enlarged below, as DoAutoSize applies the scale itself: 50
    // pixels of text become 60, and measuring in the larger font would scale twice.
    DoAutoSize(canvas);
    const QRect r = DrawRectInClient();
    const int left = r.x(), top = r.y(), right = r.x() + r.width(), bottom = r.y() + r.height();
    canvas.save();
    FillVerticalGradient(canvas, r, Qt::white, ActiveTabBottom);
    DrawTabOutline(canvas, {left, bottom - 1}, {left, top}, {right, top}, {right, bottom}, Qt::black);
    QFont font = canvas.font();
    // pointSize() is -1 for a font set in pixels, which is then scaled by its pixel size.
    // Fractions are dropped: 9 points become 10.
    if (font.pointSize() > 0)
        font.setPointSize(int(std::floor(font.pointSize() * ActiveTabScale)));
    else
        font.setPixelSize(int(std::floor(font.pixelSize() * ActiveTabScale)));
    canvas.setFont(font);
    DrawTabText(canvas, r, Title.isEmpty() ? NoTitle : Title);
    // Gives back the unscaled font, on which the next DoAutoSize with this painter relies.
    canvas.restore();
}

// ---- Builders ----

Ref<IRgnPart> TTabBtnBuilder::BuildNormalTab() const {
    auto* tab = new TBtnPart_NormalTab;
    Ref<IRgnPart> result(tab);
    tab->bEnAble = Enabled;
    // The element counts as present until a query says otherwise, so a new tab is not struck out.
    tab->bExitValue = true;
    tab->TabHeight = TabHeight;
    tab->Title = Title;
    tab->ShortCutElement = ShortCutElement;
    tab->Margin = Margin;
    tab->SetRgnOrigin(QPoint(Left, 0));
    return result;
}

Ref<IRgnPart> TTabBtnBuilder::BuildActiveTab() const {
    auto* tab = new TBtnPart_ActiveTab;
    Ref<IRgnPart> result(tab);
    tab->Title = Title;
    tab->TabHeight = TabHeight;
    tab->Margin = Margin;
    tab->SetRgnOrigin(QPoint(Left, 0));
    return result;
}

QList<Ref<IRgnPart>> BuildTabBarRgns(IInterfaceList* Items, int TabHeight) {
    QList<Ref<IRgnPart>> result;
    // No list gives no tabs.
    if (!Items) return result;
    for (int i = 0; i < Items->Count(); ++i) {
        Ref<IInterface> item = Items->Get(i);
        // A fresh builder per item keeps Enabled and the shortcut of one tab from reaching the
        // next. Left is not set, so the tabs are not laid side by side here.
        TTabBtnBuilder builder;
        builder.TabHeight = TabHeight;
        builder.Margin = {8, 8, 8, 8};
        // The first match decides: shortcut, then disabled text, then other text as the active
        // tab. An item matching none is skipped, so the result can be shorter than Items and its
        // indexes can differ.
        if (Ref<IShortCutElement> shortcut = Supports<IShortCutElement>(item)) {
            builder.Title = shortcut->Caption();
            builder.ShortCutElement = shortcut;
            result.append(builder.BuildNormalTab());
        } else if (auto* step = dynamic_cast<TDisabledTextElement*>(item.get())) {
            builder.Title = step->Caption();
            builder.Enabled = false;
            result.append(builder.BuildNormalTab());
        } else if (Ref<ITextElement> text = Supports<ITextElement>(item)) {
            builder.Title = text->Caption();
            result.append(builder.BuildActiveTab());
        }
    }
    return result;
}

} // namespace kv
