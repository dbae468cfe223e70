// The contract between the main window and the pages of its working area. The window keeps
// one page per view kind (the ViewBy code of the shown element), gets it from the view-page
// factory the first time the kind is needed, and talks to it only through these interfaces:
// IViewPage (bind, load, dock, clear), ICmdTarget (menu and toolbar commands by GUID) and, on
// the cell-view page, IViewPage2 (the rows that batch commands run over).
//
// The order in which the window drives a page (the pages rely on it):
//  1. A new page is docked at once (DockTo) into a page of the window's notebook and stays
//     cached for the window's life.
//  2. To show an element: SetNavtiveElement(element), then LoadData(element's Data, the
//     window's progress callback); the page shown before gets Deactivate first, and only when
//     it is another page.
//  3. Cut, Copy, Paste and Select All go to a focused edit box when one has the focus, else to
//     the page: QueryCmdEnabled (also the actions' enabled state), then ExecuteCmd.
//  4. When the account book closes the window calls Clear on every cached page.
//
// Pages are widgets owned by their Qt parent; references to their interfaces do not count.
// The page object is a QWidget (dynamic_cast<QWidget*> of the interface reaches it).
#pragma once

#include "core/uinterface.h"

class QWidget;

namespace kv {

class IAnnexConn;

// The commands that the main window sends to the current page.
inline constexpr TGUID CmdCut = TGUID::FromLiteral("{14FB9542-E5CC-40C5-BE1C-0FC6784617AB}");
inline constexpr TGUID CmdCopy = TGUID::FromLiteral("{B2411C83-E616-4E6E-8D82-AB48211BD282}");
inline constexpr TGUID CmdPaste = TGUID::FromLiteral("{C477A1C5-BC20-4A11-9CF7-D571AD4EF052}");
inline constexpr TGUID CmdSelectAll = TGUID::FromLiteral("{A03AE56F-8545-479C-96FE-D88840F34063}");
inline constexpr TGUID CmdPrint = TGUID::FromLiteral("{9A579867-DC61-49C7-B149-C2BDB5613B2C}");
inline constexpr TGUID CmdPrintPreview = TGUID::FromLiteral("{A6D6C8A3-FF19-43DC-8382-D40041BC0063}");
inline constexpr TGUID CmdPageSetup = TGUID::FromLiteral("{8970C366-FD56-427F-88C3-A1129B7E329B}");
inline constexpr TGUID CmdBestColumnWidth = TGUID::FromLiteral("{6DC31DB6-87BF-45ED-8D0A-9BE117E787DE}");
inline constexpr TGUID CmdRefresh = TGUID::FromLiteral("{4F548EB0-0169-40C8-9561-C7ED8494325F}");

// The view kinds (ViewBy codes) with a page.
enum TViewKind {
    vkHtml = 0,
    vkCellView = 1,
    vkGridView = 2,
    vkWebPage = 3,
    vkChart = 5,
    vkPie = 6,
    vkClue = 7,
    vkMapChart = 9,
    vkPivot = 10,
    vkAnnexImage = 11,
};

// A page that shows one view element at a time.
class IViewPage : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{6ECB355C-C400-4735-9446-4DE4579ABBB9}");
    // Whether the page's main control has the input focus.
    virtual bool Focused() = 0;
    // Drops what the page shows and, where the page keeps one, its element.
    virtual void Clear() = 0;
    // Announces the element whose data is loaded next. Pages that keep an element store it;
    // the others clear their content.
    virtual void SetNavtiveElement(IInterface* Element) = 0;
    // Whether a click, link or double click is being handled (the click guard is held).
    virtual bool IsBusy() = 0;
    // Makes the page the only shown child of Parent, filling it, and clears the click guard;
    // true.
    virtual bool DockTo(QWidget* Parent) = 0;
    // 0 when loaded; 1 when Data is not of the kind the page takes (nothing new is shown).
    virtual HRESULT LoadData(const Variant& Data, IProgressTaskCallback* Callback) = 0;
    // The page is hidden because another one is shown; true.
    virtual bool Deactivate() = 0;
};

// The rows of the cell-view page, for the window's focused element and batch commands.
class IViewPage2 : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{B1A6BEB8-9255-43B3-966B-B4B049BC537B}");
    // The row object of the focused list item; null when none.
    virtual Ref<IInterface> Get_IndexRow() = 0;
    // The rows of the shown cellset; null when none is shown.
    virtual Ref<IInterfaceList> Get_Rows() = 0;
    // The rows of all selected list items, top to bottom.
    virtual Ref<IInterfaceList> Get_SelectedRangeList() = 0;
};

// Commands identified by GUID (the Cmd* constants above).
class ICmdTarget : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{96C817E8-0B2E-48CF-BB4A-D5C7BD9215B1}");
    // Whether the page handles the command now.
    virtual bool QueryCmdEnabled(const TGUID& Cmd) = 0;
    // 0 when handled; otherwise 1 (or E_NOTIMPL where a page says so).
    virtual HRESULT ExecuteCmd(const TGUID& Cmd) = 0;
};

// A picture in the attachment store of a hosted book: what the picture page (kind 11) shows.
class IAnnexImage : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{691AEB13-2A00-40AF-9006-885991C285A9}");
    // The book's attachment connection; null for a book without an attachment store.
    virtual Ref<IAnnexConn> Get_AnnexConn() = 0;
    // The stored name, a file name with its extension ("{GUID}.jpg").
    virtual QString Get_AnnexName() = 0;
};

// Makes the page of a view kind.
class IViewPageFactory : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{4B198BC3-AEAC-4DE5-8579-4B8A73BD341A}");
    // A new page owned by AOwner and hosted by ViewWindow; null (nothing made) for a kind
    // without a page.
    virtual Ref<IViewPage> CreateViewPage(QWidget* AOwner, IViewWindow* ViewWindow, int ViewBy) = 0;
};

} // namespace kv
