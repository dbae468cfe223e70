// The product's task bars: "导航", "搜索", "制单" and "关注", made for the main window at every
// login. The search and voucher-making bars share one task panel frame.
#pragma once

#include "workspace/Velm.AccountBook.BarList.h"

#include <memory>

namespace kv {

class TFrmTaskPanel;
class TFrmTaskPanel_Notify;

// "搜索": the search panel; remembers which search page was open.
class TTaskBar_Search : public TTaskBar {
public:
    TTaskBar_Search(int Index, TFrmTaskPanel* Frame) : TTaskBar(Index, u"搜索"_qs), FFrame(Frame) {}
    HRESULT SaveState() override;
    // The remembered page, the first for one out of range; the combo and button follow.
    HRESULT LoadState() override;
    bool ShowIn(QWidget* Parent) override;
    HRESULT DisConnect() override { return 0; }

private:
    TFrmTaskPanel* FFrame;
};

// "制单": the voucher-making buttons of the user.
class TTaskBar_Input : public TTaskBar {
public:
    TTaskBar_Input(int Index, TFrmTaskPanel* Frame) : TTaskBar(Index, u"制单"_qs), FFrame(Frame) {}
    bool ShowIn(QWidget* Parent) override;
    HRESULT DisConnect() override;

private:
    TFrmTaskPanel* FFrame;
};

// "关注": the notices; its badge counts those not yet viewed.
class TTaskBar_Notify : public TTaskBar {
public:
    TTaskBar_Notify(int Index, IInterface* Window);
    ~TTaskBar_Notify() override;
    TFrmTaskPanel_Notify* Frame() const { return FFrame.get(); }

    HRESULT SaveState() override { return 1; }
    HRESULT LoadState() override { return 1; }
    int Get_NoticeNum() override;
    // The view arriving in Parent is connected to the notices.
    bool ShowIn(QWidget* Parent) override;
    // The notices are cleared with the login.
    HRESULT DisConnect() override;

private:
    IInterface* FWindow;
    std::unique_ptr<TFrmTaskPanel_Notify> FFrame;
};

class TKvBarList : public TBarList {
public:
    TKvBarList();
    ~TKvBarList() override;
    TFrmTaskPanel* TaskPanel() const { return FTaskPanel.get(); }

protected:
    QList<Ref<ITaskBar>> CreateTaskBars() override;

private:
    std::unique_ptr<TFrmTaskPanel> FTaskPanel;
};

// Fills the account book's slot for the task bars of a login.
void RegisterKvTaskBars();

} // namespace kv
