// The task panel of the main window: the strip of tabs left of the view pages, one tab and one
// page per task bar of the logged-in account book. The account book's bar list hands out the
// bars; the main window docks a bar's control into the bar's page and keeps the tabs, their
// notice badges and the chosen tab. Declarations only: no widget is pulled in.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"

#include <QString>

class QWidget;

namespace kv {

// One task bar.
class ITaskBar : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{8E85E627-BA44-4051-B6C7-75319E60F742}");
    // Write and read back the bar's own remembered state through the option store.
    virtual HRESULT SaveState() = 0;
    virtual HRESULT LoadState() = 0;
    // Follow the element that the main window now shows.
    virtual HRESULT LocateCurrent() = 0;
    virtual int Get_Index() = 0;
    virtual QString Get_Caption() = 0;  // the tab's text
    virtual int Get_NoticeNum() = 0;    // the badge of the tab
    // Makes the bar's control the only child of Parent (the bar's page), preparing it when it
    // arrives there; always true.
    virtual bool ShowIn(QWidget* Parent) = 0;
    // Gives the control back to the bar's own frame and forgets the window.
    virtual HRESULT DisConnect() = 0;
};

// The bars of one login, as the main window reads them. The account book's bar list answers
// this next to IBarList.
class ITaskBarList : public virtual IBarList {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{3B1E7C52-9F0A-4C1D-8E26-5A7D41B0C9E3}");
    virtual int Get_Count() = 0;
    // Null outside 0..Count-1.
    virtual Ref<ITaskBar> Get_Item(int Index) = 0;
};

// The main window as the host of the bars. The bars find it in the window interface that the
// account book's bar list is made with (Supports<ITaskPanel>(Window)). Results are 0.
class ITaskPanel : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{6F0D2B8A-41C7-4E5B-9A3D-2C8E7B1F04A6}");
    // The selected bar follows the element now shown.
    virtual HRESULT LocateCurrentBar() = 0;
    // Stores the selected tab ("Desktop" "CurrentPageIndex") and lets every bar save its state.
    virtual HRESULT SaveBarsState() = 0;
    // Selects the stored tab, then lets every bar load its state.
    virtual HRESULT LoadBarsState() = 0;
    // One tab and page per bar of the list (an ITaskBarList); no tabs for anything else.
    virtual HRESULT SetBarList(IInterface* BarList) = 0;
    virtual int Get_TaskBarIndex() = 0;
    // Selects the tab (an index out of range becomes 0) and shows its bar in its page.
    virtual HRESULT SelectTaskBar(int Index) = 0;
};

} // namespace kv
