// The main window's printing: its File-menu and command-bar print commands and its preview
// page (page 1 of the window's global notebook) with the print-layout panel. The commands go
// first to the shown element when it prints (IPaperWMF), then to the current page when it
// prints, and else to the page as a command.
#pragma once

#include "core/uUIdef.h"

#include <QWidget>

class QAction;
class QMenu;
class QSplitter;
class QStackedWidget;

namespace kv {

class TFmMain;
class TFrmPrintLayer;
class TPrintPreViewer;
class TWMFView;

// Invariants:
//  1. NbGlob shows page 1 exactly while a preview is open; closing it shows page 0.
//  2. The previewer holds at most one element, the one previewed (none for a page's own pages).
class TFmMainPreview : public QWidget {
public:
    TFmMainPreview(TFmMain* Window, QStackedWidget* NbGlob);
    ~TFmMainPreview() override;

    // "打印(&P)": the shown element, else the page, once on the printer.
    void Print();
    // "打印预览(&V)": the pages on the preview page.
    void PrintPreview();
    // "页面设置(&U)".
    void PageSetup();
    // "批量打印(&B)": the chosen rows of the list shown, each once; 1 without a printer.
    int BatchPrint();
    // Whether a selected row of the list shown prints.
    bool BatchPrintEnabled() const;
    // "打印...": the previewed pages through the print dialog.
    void PreviewPrint();
    // "页面设置" of the preview page.
    void PageSetupOnPreview();
    // "版面布局": the print-layout panel shown or hidden.
    void ShowPrintLayerPanel(bool Show);
    // "关闭(&C)".
    void ClosePreview();
    bool Previewing() const;

    TWMFView* wmfvw1;
    TFrmPrintLayer* FrmPrintLayer1;
    QWidget* plWMFOption;
    QSplitter* SpLayer;
    QAction* AcPreviewprint;
    QAction* AcViewByDesignPrintLayer;
    QAction* actAcPageSetUpOnPreView;
    QAction* acClosePreview;
    QMenu* PpmContext;

private:
    Ref<IInterface> CurrentElement() const;
    Ref<IInterface> ActivePage() const;
    void LoadPages(IPaperWMF* Paper);
    void ContextPopup(const QPoint& GlobalPos);
    void SendPageCmd(const TGUID& Cmd);

    TFmMain* Window;
    QStackedWidget* NbGlob;
    Ref<TPrintPreViewer> FPreviewView;
};

} // namespace kv
