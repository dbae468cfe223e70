// What the task panel of the main window and the navigator tree speak: a task bar with the
// control it lends to one page of the panel, the bars of one login, the folders of the tree and
// the tree as a view. Declarations only.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "core/Interface.h"
#include "core/uinterface.h"

#include <QString>

class QWidget;

namespace kv {

// One task bar of the main window's task panel.
class ITaskBar : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{8E85E627-BA44-4051-B6C7-75319E60F742}");
    // Writes the bar's remembered state to the option store.
    virtual int SaveState() = 0;
    // Reads it back and applies it.
    virtual int LoadState() = 0;
    // Follows the element that the main window now shows.
    virtual int LocateCurrent() = 0;
    // The bar's position in its list.
    virtual int Get_Index() = 0;
    // The text of the bar's tab.
    virtual QString Get_Caption() = 0;
    // The number shown as a badge on the tab.
    virtual int Get_NoticeNum() = 0;
    // Makes the bar's control the only child of Parent, preparing it first when it arrives
    // there; always true.
    virtual bool ShowIn(QWidget* Parent) = 0;
    // Gives the control back to the bar's frame and forgets the window.
    virtual int DisConnect() = 0;
};

// The bars of one login, in index order.
class ITaskBarList : public virtual IBarList {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{0B6C86CF-1B08-471B-A754-5F55DA385161}");
    virtual int Get_Count() = 0;
    // Null when Index is outside 0..Count-1.
    virtual Ref<ITaskBar> Get_Item(int Index) = 0;
};

// A node of the navigator tree: an element holding the elements listed below it, read when
// the folder is synchronised (ISynchronizationAble).
class ISimpleFolder : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{CBCD33C7-EC13-4A3C-BFEC-3990F2F92938}");
    virtual Ref<IInterfaceList> Get_Folders() = 0;
};

// A folder that the tree shows expanded.
class IExpandFolder : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{DF1989C5-0179-4EC6-A7E7-89FE10ACAFEA}");
};

// The navigator tree as a view; also the context of its nodes' menus.
class IFolderView : public virtual IViewer {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{630D5607-772B-4B2B-B4A6-574D9B008053}");
    virtual Ref<IImageListManager> Get_ImageListManager() = 0;
};

} // namespace kv
