// The chart pages: count and amount charts of the account book (vouchers per day, month or
// year, elements per key) drawn with Qt Charts, as bars (view kind 5) or as a pie (view kind
// 6). Each item of the shown chart element gives a label and one value per series; the page
// draws one bar or pie series per series index and opens the element behind a bar or slice
// on a left click. The bar page offers a button per statistic of the element, shows the
// hovered bar's hint in its sub-footer, and both pages copy the chart as a picture and print
// it as one page.
//
// Design:
//  1. The page keeps the shown element and redraws everything from it at every load; it
//     never reads the book itself except through the element's own synchronisation when a
//     statistic is chosen.
//  2. Bar series s is coloured (192, 80, 77) when s is 1, else (79, 129, 189); a pie slice
//     takes the palette colour of its item's position modulo 12. Pie slices under 1 percent
//     of the total are drawn as one slice "其它", which opens nothing.
//  3. Only the left button opens; a right click shows and opens nothing.
#pragma once

#include "core/uUIdef.h"
#include "views/Velm.ViewPage.h"
#include "views/Velm.WmfDrawer.h"

#include <QColor>
#include <QList>

class QButtonGroup;
class QChart;
class QChartView;
class QLabel;
class QWidget;

namespace kv {

class IChartSeriesElement;

class TFrmViewPage_Chart : public TViewPageFrame, public virtual IPaperWMF {
    Q_OBJECT
public:
    // Pie: the pie page (kind 6); otherwise the bar page (kind 5).
    TFrmViewPage_Chart(QWidget* AOwner, IViewWindow* ViewWindow, bool Pie);
    ~TFrmViewPage_Chart() override;

    // IViewPage: Clear and SetNavtiveElement empty the chart; LoadData shows a chart element
    // (anything else leaves the chart empty) and answers 0.
    void Clear() override;
    void SetNavtiveElement(IInterface* Element) override;
    HRESULT LoadData(const Variant& Data, IProgressTaskCallback* Callback) override;
    // ICmdTarget: Copy (the chart as a picture) while a chart element is shown.
    bool QueryCmdEnabled(const TGUID& Cmd) override;
    HRESULT ExecuteCmd(const TGUID& Cmd) override;
    // IPaperWMF: no title; the program's page set-up on the page's paper; the chart drawn
    // into the paper's margins as one page, false when no chart element is shown.
    QString Get_PrintTitle() override { return {}; }
    int PageSetup() override;
    bool ToWMF(TWmfPages& Pages, IProgressTaskCallback* Callback) override;
    TPrintPaperInfo& PrintPagedetail();

    bool IsPie() const { return FPie; }
    // The bar colour of series Index and the pie colour of item position Index.
    static QColor BarColor(int Index);
    static QColor PieColor(int Index);

    QChartView* Chart1;
    QChart* Chart;
    QWidget* ButtonGroup1; // the statistic buttons, top right
    QButtonGroup* StatisticButtons;
    QLabel* SubFoot; // the hovered bar's hint

private:
    void ClearChart();
    void LoadBars();
    void LoadPie();
    void ShowStatisticButtons();
    void ChooseStatistic(int Index);
    void ShowHint(const QString& Text);
    // The item at Index of the shown element; null when none.
    Ref<IInterface> ItemAt(int Index);
    void OpenBar(int Series, int Index);
    void OpenSlice(int Index);
    void AxisClicked(const QPointF& ScenePos);

    friend class TChartViewWidget;
    bool FPie;
    Ref<IChartSeriesElement> FChartSeriesElement;
    Qt::MouseButton FPressedButton = Qt::NoButton;
    TPagePaper FPaper;
};

} // namespace kv
