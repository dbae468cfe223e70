// The print preview: TWMFView shows pages one under another at screen size and scrolls them;
// TPrintPreViewer ties it to a printable element, joins the element's view links so that a
// change of the element (or of its paper or print options) draws the pages again, and shows
// "共计%d页" in the window's status line.
#pragma once

#include "core/uBaseClass.h"
#include "core/uUIdef.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QPrinter;
class QPrintPreviewWidget;

namespace kv {

class TWMFView : public QWidget {
public:
    explicit TWMFView(QWidget* Parent = nullptr);
    ~TWMFView() override;

    // Shows the pages under the title, from the first page.
    void Loadpages(const QString& PrintTitle, const TWmfPages& Pages);
    const TWmfPages& Pages() const { return FMetaFiles; }
    const QString& PrintTitle() const { return FPrintTitle; }
    int PageCount() const { return int(FMetaFiles.size()); }
    // The page at the top of the view; setting it scrolls that page to the top.
    int TopLeftPageindex() const;
    void SetTopLeftPageindex(int Index);
    QPrintPreviewWidget* Preview() const { return FPreview; }

private:
    TWmfPages FMetaFiles;
    QString FPrintTitle;
    std::unique_ptr<QPrinter> FPrinter;
    QPrintPreviewWidget* FPreview;
};

// The preview's link to the element it shows. Views are held by plain pointer in the
// element's view links; the viewer leaves them when it gets another element or goes.
class TPrintPreViewer : public TLifeObject, public virtual IPreviewView {
public:
    TPrintPreViewer(TWMFView* View, IViewWindow* Window) : WMFView(View), ViewWindow(Window) {}
    ~TPrintPreViewer() override;

    // Draws the element's pages again into the view; "共计%d页" (0 for an element that does
    // not print) in the window's status line.
    void ReLoadNavtive() override;
    void RefreshUI() override {}
    void SetNativeElement(IInterface* Element);
    Ref<IInterface> NativeElement() const { return FNativeElement; }

private:
    Ref<IInterface> FNativeElement;
    QPointer<TWMFView> WMFView;
    IViewWindow* ViewWindow;
};

// The element's pages into the view with the window's progress; the page count.
int LoadPreviewPages(TWMFView* View, IPaperWMF* Paper, IViewWindow* Window);

} // namespace kv
