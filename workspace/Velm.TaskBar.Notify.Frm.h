// The notice bar of the task panel: the notice view on its panel, and the link of a clicked
// card handed to the main window to open. Only the panel moves into the main window; the
// frame keeps it while no window holds it.
#pragma once

#include "core/Interface.h"

#include <QWidget>

#include <functional>

class QTabWidget;

namespace kv {

class TNotifyView;

class TFrmTaskPanel_Notify : public QWidget {
public:
    // Opens an element in the main window.
    using TTouchUnknown = std::function<void(IInterface* Element)>;

    explicit TFrmTaskPanel_Notify(QWidget* parent = nullptr);
    ~TFrmTaskPanel_Notify() override;

    QTabWidget* PageControl1;
    QWidget* TabSheet1; // "反馈"
    QWidget* PlNotify;
    TNotifyView* NotifyView1;

    // The main window that opens followed links, and how it opens them; the view then shows
    // the notice centre's notices. A null window disconnects (disConnectUI).
    void SetAccountBookWindow(IInterface* Window, TTouchUnknown TouchUnknown);
    IInterface* AccountBookWindow() const { return FAccountBookWindow; }
    // Puts the panel back on the first sheet, forgets the window and, when one was set,
    // disconnects the view from the notice centre and clears the centre (logout); 0.
    int disConnectUI();

    void NotifyView1ItemClick(QObject* Sender, int Index, const Ref<IInterface>& Link, int paStatus);

private:
    IInterface* FAccountBookWindow = nullptr;
    TTouchUnknown FTouchUnknown;
};

} // namespace kv
