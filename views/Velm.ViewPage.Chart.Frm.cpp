// The chart pages: the bar and pie series drawn from the chart element, the statistic buttons,
// opening a bar or slice, the hint, copying the chart, and printing it as one page.
#include "views/Velm.ViewPage.Chart.Frm.h"

#include "core/SysUtils.h"
#include "core/UIService.h"
#include "elements/Sql.DbChartSeries.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QMouseEvent>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

namespace kv {

namespace {

// Draws a chart element as bars or pies and opens the element behind a clicked bar or slice.
// LoadData clears the chart, keeps the element in FChartSeriesElement and builds the series
// through LoadBars or LoadPie; later hovers and clicks look their item up again by position
// through ItemAt. The view records the pressed button in FPressedButton around Qt's own handling,
// as the chart's click signals do not carry it. Opening is queued until the mouse event is over.
// Choosing a statistic changes the element and runs it through LoadData again, while ToWMF renders
// the same scene for paper.
constexpr int ButtonHeight = 28;
constexpr int ButtonGroupWidth = 117;
const char* const ItemProperty = "zezerItem"; // the item position of a pie slice; none for "其它"

} // namespace

// The chart view of the page: routes the pressed button and axis clicks to the page and keeps
// the statistic buttons at the top right.
class TChartViewWidget : public QChartView {
public:
    TChartViewWidget(QChart* Chart, TFrmViewPage_Chart* Page) : QChartView(Chart), FPage(Page) {}

protected:
    void mousePressEvent(QMouseEvent* Event) override {
        // Set before the base class passes the event to the chart items, whose click handlers read
        // it.
        FPage->FPressedButton = Event->button();
        QChartView::mousePressEvent(Event);
    }
    void mouseReleaseEvent(QMouseEvent* Event) override {
        // The base class comes first: the clicked signals fire inside it and still need
        // FPressedButton, which is reset only at the end.
        QChartView::mouseReleaseEvent(Event);
        if (Event->button() == Qt::LeftButton) FPage->AxisClicked(mapToScene(Event->position().toPoint()));
        FPage->FPressedButton = Qt::NoButton;
    }
    // Accepting the event keeps it from travelling on to the parent widgets.
    void contextMenuEvent(QContextMenuEvent* Event) override { Event->accept(); }
    void resizeEvent(QResizeEvent* Event) override {
        QChartView::resizeEvent(Event);
        // Keeps 8 pixels free at the right: in a view 800 wide the buttons start at 800 - 117 - 8
        // = 675.
        FPage->ButtonGroup1->move(width() - ButtonGroupWidth - 8, 8);
    }

private:
    TFrmViewPage_Chart* FPage;
};

TFrmViewPage_Chart::TFrmViewPage_Chart(QWidget* AOwner, IViewWindow* ViewWindow, bool Pie)
    : TViewPageFrame(AOwner, ViewWindow), FPie(Pie) {
    Chart = new QChart;
    Chart->setAnimationOptions(QChart::NoAnimation);
    // The view takes ownership of the chart, so the page does not delete it.
    Chart1 = new TChartViewWidget(Chart, this);
    Chart1->setRenderHint(QPainter::Antialiasing);
    Chart1->setRubberBand(QChartView::NoRubberBand);

    // Buttons and hint are children of the view, not of a layout, and so float over the chart;
    // their places are set by hand.
    ButtonGroup1 = new QWidget(Chart1);
    ButtonGroup1->setFixedWidth(ButtonGroupWidth);
    auto* buttons = new QVBoxLayout(ButtonGroup1);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    StatisticButtons = new QButtonGroup(this);
    StatisticButtons->setExclusive(true);
    connect(StatisticButtons, &QButtonGroup::idClicked, this,
            [this](int Index) { RunGuarded([&] { ChooseStatistic(Index); }); });
    ButtonGroup1->hide();

    SubFoot = new QLabel(Chart1);
    SubFoot->move(5, 20);
    SubFoot->setStyleSheet(u"QLabel { color: black; background: white; border: 1px solid black; "
                           u"border-radius: 4px; padding: 2px 6px; }"_qs);
    auto* shadow = new QGraphicsDropShadowEffect(SubFoot);
    shadow->setOffset(2, 2);
    shadow->setBlurRadius(0);
    SubFoot->setGraphicsEffect(shadow);
    SubFoot->hide();

    SetMainControl(Chart1);
    // Must come last, since it already uses the button group and the hint label.
    ClearChart();
}

TFrmViewPage_Chart::~TFrmViewPage_Chart() = default;

QColor TFrmViewPage_Chart::BarColor(int Index) {
    return Index == 1 ? QColor(192, 80, 77) : QColor(79, 129, 189);
}

QColor TFrmViewPage_Chart::PieColor(int Index) {
    static const QColor palette[12] = {{64, 105, 156}, {158, 65, 62},   {127, 154, 72}, {105, 81, 133},
                                       {60, 141, 163}, {204, 123, 56},  {79, 129, 189}, {192, 80, 77},
                                       {155, 187, 89}, {128, 100, 162}, {75, 172, 198}, {247, 150, 70}};
    // The second modulo step keeps negative positions in range, as % keeps the sign in C++: 13
    // gives 1, and -1 gives -1 + 12 = 11.
    return palette[((Index % 12) + 12) % 12];
}

void TFrmViewPage_Chart::ClearChart() {
    // Deletes the series too; removeAxis, by contrast, hands the axis back to the caller, hence
    // the delete in the loop.
    Chart->removeAllSeries();
    for (QAbstractAxis* axis : Chart->axes()) {
        Chart->removeAxis(axis);
        delete axis;
    }
    Chart->setTitle(QString());
    // Read from the palette at each clearing, so a changed window colour shows at the next load.
    Chart->setBackgroundBrush(palette().window());
    Chart->setBackgroundRoundness(0);
    Chart->legend()->setVisible(false);
    Chart->legend()->setBackgroundVisible(false);
    ButtonGroup1->hide();
    ShowHint(QString());
}

void TFrmViewPage_Chart::Clear() {
    // Without the element ItemAt answers null, and copying and printing are refused.
    FChartSeriesElement = nullptr;
    ClearChart();
}

void TFrmViewPage_Chart::SetNavtiveElement(IInterface*) {
    Clear();
}

HRESULT TFrmViewPage_Chart::LoadData(const Variant& Data, IProgressTaskCallback*) {
    // Clearing first means that data without a chart element leaves an empty page, not the former
    // chart. That case still answers S_OK.
    ClearChart();
    FChartSeriesElement = Data.AsInterface<IChartSeriesElement>();
    if (!FChartSeriesElement) return S_OK;
    Chart->setTitle(FChartSeriesElement->Caption());
    if (FPie)
        LoadPie();
    else
        LoadBars();
    return S_OK;
}

// Null for a position outside the list, which a queued click may hold after the data has changed.
Ref<IInterface> TFrmViewPage_Chart::ItemAt(int Index) {
    if (!FChartSeriesElement) return {};
    const Ref<IInterfaceList> items = FChartSeriesElement->Get_Elements();
    return items && Index >= 0 && Index < items->Count() ? items->Get(Index) : Ref<IInterface>();
}

void TFrmViewPage_Chart::LoadBars() {
    // Runs before the early return, so buttons of an earlier element are removed even when there
    // is nothing to draw.
    ShowStatisticButtons();
    const Ref<IInterfaceList> items = FChartSeriesElement->Get_Elements();
    const Ref<IMutiChartListItem> first =
        items && items->Count() > 0 ? Supports<IMutiChartListItem>(items->Get(0)) : Ref<IMutiChartListItem>();
    // The first item decides how many series there are; the others are asked for the same number
    // of values.
    if (!first) return;
    auto* series = new QBarSeries;
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    QStringList labels;
    for (int i = 0; i < items->Count(); ++i)
        if (const Ref<IMutiChartListItem> item = Supports<IMutiChartListItem>(items->Get(i)))
            labels << item->Get_Label();
    double top = 0;
    bool whole = true; // every value a whole number: a count
    for (int s = 0; s < first->Get_SeriesCount(); ++s) {
        auto* set = new QBarSet(QString());
        set->setColor(BarColor(s));
        set->setBorderColor(BarColor(s));
        set->setLabelColor(Qt::black);
        set->setLabelFont(QApplication::font("QMenu"));
        for (int i = 0; i < items->Count(); ++i) {
            const Ref<IMutiChartListItem> item = Supports<IMutiChartListItem>(items->Get(i));
            if (!item) continue;
            const double value = item->Get_Value(s);
            *set << value;
            top = std::max(top, value);
            // One fractional value in any series is enough to turn the whole-number ticks off for
            // the axis.
            whole = whole && value == std::floor(value);
            set->setLabel(item->Get_SeriesTitle(s));
        }
        connect(set, &QBarSet::hovered, this, Guarded([this, s](bool Status, int Index) {
                    const Ref<IMutiChartListItem> item = Supports<IMutiChartListItem>(ItemAt(Index));
                    ShowHint(Status && item ? Format(u"%s", {item->Get_SeriesHint(s)}) : QString());
                }));
        connect(set, &QBarSet::clicked, this, [this, s](int Index) {
            // Only the left button opens a bar; FPressedButton is still set here because the
            // signal comes from within the release handling.
            if (FPressedButton != Qt::LeftButton) return;
            // Opened after the click: what opens may load this page again, and the bar that
            // was clicked must not go while it handles its own mouse event.
            QMetaObject::invokeMethod(
                this, [this, s, Index] { RunGuarded([&] { OpenBar(s, Index); }); }, Qt::QueuedConnection);
        });
        series->append(set);
    }
    Chart->addSeries(series);
    auto* categories = new QBarCategoryAxis;
    categories->append(labels);
    categories->setGridLineVisible(false);
    categories->setLabelsFont(QApplication::font("QMenu"));
    // attachAxis needs both the series and the axis to be in the chart already, so addSeries and
    // addAxis come before it.
    Chart->addAxis(categories, Qt::AlignBottom);
    series->attachAxis(categories);
    auto* values = new QValueAxis;
    // Ten percent of headroom leaves space for the labels above the bars: 50 gives 55 before
    // rounding. With no value above zero the range is 0 to 1, so it never collapses.
    values->setRange(0, top > 0 ? top * 1.1 : 1);
    values->applyNiceNumbers();
    // Counts step by whole numbers: no tick at 0.5 or 1.25 pieces.
    const double step = (values->max() - values->min()) / std::max(values->tickCount() - 1, 1);
    // An axis from 0 to 1.5 with four ticks has a step of 0.5: the interval becomes 1 and the
    // upper end ceil(1.5 / 1) * 1 = 2, giving ticks at 0, 1 and 2.
    if (whole && step != std::floor(step)) {
        const double interval = std::max(1.0, std::ceil(step));
        values->setRange(0, std::max(interval, std::ceil(values->max() / interval) * interval));
        // Dynamic ticks are placed from the anchor by the interval, so the tick count no longer
        // decides where they fall.
        values->setTickType(QValueAxis::TicksDynamic);
        values->setTickAnchor(0);
        values->setTickInterval(interval);
    }
    values->setLabelFormat(u"%g"_qs);
    values->setLabelsFont(QApplication::font("QMenu"));
    values->setMinorTickCount(0);
    Chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);
    Chart->legend()->setVisible(true);
    Chart->legend()->setAlignment(Qt::AlignBottom);
}

// Rebuilds the buttons from the element; each button's group id is its statistic's index, which is
// what ChooseStatistic receives. An element without IChartSeriesElement2 gets none.
void TFrmViewPage_Chart::ShowStatisticButtons() {
    for (QAbstractButton* button : StatisticButtons->buttons()) {
        StatisticButtons->removeButton(button);
        delete button;
    }
    ButtonGroup1->hide();
    const Ref<IChartSeriesElement2> element = Supports<IChartSeriesElement2>(FChartSeriesElement);
    if (!element) return;
    const int count = element->Get_StatisticsCount();
    for (int i = 0; i < count; ++i) {
        auto* button = new QPushButton(element->Get_StatisticsCaption(i), ButtonGroup1);
        button->setCheckable(true);
        button->setFixedHeight(ButtonHeight);
        ButtonGroup1->layout()->addWidget(button);
        StatisticButtons->addButton(button, i);
    }
    // An index without a button leaves all unchecked. setChecked does not emit idClicked, so
    // marking the current statistic does not start another load.
    if (QAbstractButton* chosen = StatisticButtons->button(element->Get_StatisticsIndex()))
        chosen->setChecked(true);
    // The layout has no margins or spacing, so three buttons need exactly 3 * 28 = 84 pixels.
    ButtonGroup1->setFixedHeight(count * ButtonHeight);
    const Ref<IInterfaceList> items = FChartSeriesElement->Get_Elements();
    // Without points there is nothing to measure: the buttons stay hidden.
    ButtonGroup1->setVisible(count > 0 && items && items->Count() > 0);
    ButtonGroup1->raise();
}

void TFrmViewPage_Chart::ChooseStatistic(int Index) {
    const Ref<IChartSeriesElement2> element = Supports<IChartSeriesElement2>(FChartSeriesElement);
    if (!element) return;
    // The index must be set before synchronizing, so that the element is refreshed for the new
    // statistic, and the reload comes last to draw the result.
    element->Set_StatisticsIndex(Index);
    if (const Ref<ISynchronizationAble> sync = Supports<ISynchronizationAble>(element))
        sync->Synchronization(0, WindowCallback().get());
    LoadData(Variant(Ref<IInterface>(element)), nullptr);
}

void TFrmViewPage_Chart::ShowHint(const QString& Text) {
    SubFoot->setText(Text);
    // No layout manages the label, so it has to be fitted to its text here; an empty text hides
    // it.
    SubFoot->adjustSize();
    SubFoot->setVisible(!Text.isEmpty());
}

// Runs after the click has ended, so item and window are checked anew. A chart point opens the
// link of the clicked series, or nothing if it has none; any other item is passed on itself.
void TFrmViewPage_Chart::OpenBar(int Series, int Index) {
    const Ref<IInterface> item = ItemAt(Index);
    if (!item || !ViewWindow()) return;
    if (const Ref<IMutiChartListItem> point = Supports<IMutiChartListItem>(item)) {
        if (const Ref<IInterface> target = point->Get_LinkElement(Series))
            ViewWindow()->TouchUnknown(target.get());
        return;
    }
    ViewWindow()->TouchUnknown(item.get());
}

void TFrmViewPage_Chart::LoadPie() {
    const Ref<IInterfaceList> items = FChartSeriesElement->Get_Elements();
    const Ref<IMutiChartListItem> first =
        items && items->Count() > 0 ? Supports<IMutiChartListItem>(items->Get(0)) : Ref<IMutiChartListItem>();
    if (!first) return;
    for (int s = 0; s < first->Get_SeriesCount(); ++s) {
        double total = 0;
        for (int i = 0; i < items->Count(); ++i)
            if (const Ref<IMutiChartListItem> item = Supports<IMutiChartListItem>(items->Get(i)))
                total += std::max(0.0, item->Get_Value(s));
        auto* series = new QPieSeries;
        series->setPieSize(0.7);
        QPieSlice* other = nullptr;
        // A total of zero gives 0 percent instead of a division by zero; every item then falls
        // below the limit and no slice is drawn.
        const auto percent = [total](double Value) { return total > 0 ? Value * 100 / total : 0.0; };
        for (int i = 0; i < items->Count(); ++i) {
            const Ref<IMutiChartListItem> item = Supports<IMutiChartListItem>(items->Get(i));
            if (!item) continue;
            const double value = std::max(0.0, item->Get_Value(s));
            // Shares under one percent are gathered in a single slice: of 150, 49 and 1 the total
            // is 200, so the last has 0.5 percent and goes there. That slice takes the colour of
            // the first item gathered.
            if (percent(value) < 1) {
                if (!other) {
                    other = new QPieSlice(u"其它"_qs, 0);
                    other->setColor(PieColor(i));
                }
                other->setValue(other->value() + value);
                continue;
            }
            auto* slice = new QPieSlice(item->Get_Label(), value);
            slice->setColor(PieColor(i));
            // The position in the item list, not among the slices, which differ once small items
            // have been gathered.
            slice->setProperty(ItemProperty, i);
            series->append(slice);
        }
        // append gives the slice to the series; one that is not appended still belongs to this
        // method and must be deleted.
        if (other && other->value() > 0)
            series->append(other);
        else
            delete other;
        // Labels are completed only now, so the gathered slice shows its final share; 49 of 200
        // reads 24.5%.
        for (QPieSlice* slice : series->slices()) {
            slice->setLabel(Format(u"%s %.1f%%", {slice->label(), percent(slice->value())}));
            slice->setLabelVisible(true);
            slice->setBorderColor(Qt::white);
        }
        connect(series, &QPieSeries::clicked, this, [this](QPieSlice* Slice) {
            if (FPressedButton != Qt::LeftButton) return;
            // Copied out of the slice before queuing, because a reload could delete the slice
            // before the call runs. The gathered slice has no such property and does not open.
            const QVariant index = Slice->property(ItemProperty);
            if (!index.isValid()) return;
            QMetaObject::invokeMethod(
                this, [this, index] { RunGuarded([&] { OpenSlice(index.toInt()); }); }, Qt::QueuedConnection);
        });
        Chart->addSeries(series);
    }
    Chart->legend()->setVisible(true);
    Chart->legend()->setAlignment(Qt::AlignRight);
}

// Follows a shortcut to its target first, and goes there only if the result can be viewed; a null
// at any step ends quietly.
void TFrmViewPage_Chart::OpenSlice(int Index) {
    Ref<IInterface> target;
    const Ref<IInterface> item = ItemAt(Index);
    if (const Ref<IMutiChartListItem> point = Supports<IMutiChartListItem>(item))
        target = point->Get_LinkElement(0);
    if (const Ref<IShortCutElement> shortcut = Supports<IShortCutElement>(target))
        target = shortcut->QueryLinkElement();
    if (Supports<IViewElement>(target)) GoTo(target.get());
}

// Only the strips directly below and directly left of the plot count. With a plot from (60, 40) to
// (700, 400), (300, 420) means the category axis, (30, 200) the value axis, and the corner (30,
// 420) neither.
void TFrmViewPage_Chart::AxisClicked(const QPointF& ScenePos) {
    if (FPie || !FChartSeriesElement || !ViewWindow()) return;
    const QRectF plot = Chart->plotArea();
    QAbstractAxis* axis = nullptr;
    if (ScenePos.y() > plot.bottom() && ScenePos.x() >= plot.left() && ScenePos.x() <= plot.right()) {
        const QList<QAbstractAxis*> bottom = Chart->axes(Qt::Horizontal);
        axis = bottom.isEmpty() ? nullptr : bottom.first();
    } else if (ScenePos.x() < plot.left() && ScenePos.y() >= plot.top() && ScenePos.y() <= plot.bottom()) {
        const QList<QAbstractAxis*> left = Chart->axes(Qt::Vertical);
        axis = left.isEmpty() ? nullptr : left.first();
    }
    // An axis without a title leaves the status bar as it is.
    if (axis && !axis->titleText().isEmpty()) ViewWindow()->ShowStatusText(axis->titleText());
}

bool TFrmViewPage_Chart::QueryCmdEnabled(const TGUID& Cmd) {
    return Cmd == CmdCopy && FChartSeriesElement;
}

HRESULT TFrmViewPage_Chart::ExecuteCmd(const TGUID& Cmd) {
    if (Cmd != CmdCopy || !FChartSeriesElement) return S_FALSE;
    // Takes the view as it stands on screen, visible buttons and hint included, whereas ToWMF
    // renders the scene alone.
    QApplication::clipboard()->setPixmap(Chart1->grab());
    return S_OK;
}

TPrintPaperInfo& TFrmViewPage_Chart::PrintPagedetail() {
    return FPaper.Get();
}

int TFrmViewPage_Chart::PageSetup() {
    return FPaper.Setup();
}

bool TFrmViewPage_Chart::ToWMF(TWmfPages& Pages, IProgressTaskCallback*) {
    // Emptied first, so a refusal leaves no pages from an earlier run in the list.
    Pages.clear();
    if (!FChartSeriesElement) return false;
    int widthMM = 0, heightMM = 0;
    const QRect inner = FPaper.InnerRect(widthMM, heightMM);
    if (inner.width() <= 0 || inner.height() <= 0) return false;
    // A chart not on screen is drawn at a screen-like size, then scaled to the page; the
    // view gets its own size back.
    const QSizeF shown = Chart->size();
    const bool offScreen = shown.isEmpty() || !Chart1->isVisible();
    if (offScreen) {
        Chart->resize(QSizeF(960, 600));
        // Lays the chart out at once; otherwise the new size would take effect only with a later
        // event, after the rendering.
        if (Chart->layout()) Chart->layout()->activate();
    }
    // Paper is white: the window's colour stays on screen.
    const QBrush background = Chart->backgroundBrush();
    Chart->setBackgroundBrush(Qt::white);
    TWmfDrawer drawer;
    drawer.BeginPage(widthMM, heightMM);
    // Scales to fit without distortion: a 960 by 600 chart in an area 1000 wide and 1000 high
    // takes 1000 by 625.
    Chart->scene()->render(drawer.Canvas, QRectF(inner), Chart->mapRectToScene(Chart->rect()),
                           Qt::KeepAspectRatio);
    // Background and size are put back before returning, since the chart drawn here is the same
    // object the page shows.
    Chart->setBackgroundBrush(background);
    if (offScreen) Chart->resize(shown);
    Pages << drawer.EndPage();
    return true;
}

} // namespace kv
