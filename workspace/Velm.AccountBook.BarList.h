// The task bars of one login: the list that an account book makes for its main window, and
// the base of a bar. The window is held by plain pointer: it outlives the login.
#pragma once

#include "core/uBaseClass.h"
#include "workspace/Velm.TaskPanel.def.h"

#include <QList>

namespace kv {

// Opens an element in the window: pushes it onto the window's route. Nothing without a window
// or element.
void OpenInWindow(IInterface* Window, IInterface* Element);
// The window's progress display; null without one.
Ref<IProgressTaskCallback> WindowProgress(IInterface* Window);
// The window's open account book; null without one.
Ref<IVelmAccountBookElement> WindowAccountBook(IInterface* Window);

// A bar: its index and caption; the operations a bar does not need answer 0 and do nothing.
class TTaskBar : public TLifeObject, public virtual ITaskBar {
public:
    TTaskBar(int Index, QString Caption) : FIndex(Index), FCaption(std::move(Caption)) {}
    HRESULT SaveState() override { return 0; }
    HRESULT LoadState() override { return 0; }
    HRESULT LocateCurrent() override { return 0; }
    int Get_Index() override { return FIndex; }
    QString Get_Caption() override { return FCaption; }
    int Get_NoticeNum() override { return 0; }

private:
    int FIndex;
    QString FCaption;
};

class TBarList : public TLifeObject, public virtual ITaskBarList {
public:
    // Stores the window and makes the bars for it.
    void Set_AccountBookWindow(IInterface* Window);
    IInterface* AccountBookWindow() const { return FAccountBookWindow; }

    int DisConnectAll() override;
    int Get_Count() override { return int(FTaskBars.size()); }
    Ref<ITaskBar> Get_Item(int Index) override;

protected:
    // The bars for the stored window, in index order.
    virtual QList<Ref<ITaskBar>> CreateTaskBars() = 0;

private:
    IInterface* FAccountBookWindow = nullptr;
    QList<Ref<ITaskBar>> FTaskBars;
};

} // namespace kv
