// The selection dialog: a small browser over a folder or a list in which the user picks an
// element. It shows the list in the cell view, steps into sub-lists with a back and forward
// history, narrows the list while the user types into the quick-search box, shows lists
// reached through a cell's link in a view mode of their own, shows the progress of long reads
// in its status bar with a Stop button, and offers the shown element's own commands.
//
// Design:
//  1. Three histories: one per mode (select, view) and one of filtered lists; the current one
//     is the filter history while a filter is shown, else the one of the mode. Every change
//     of the current position of any of them shows the current element again.
//  2. The dialog answers the progress calls of the reads it starts through a task stack of
//     its own; each new task clears the stop flag, the end of the last task disables Stop.
//  3. The program's selection slots run the opening protocol (SelectElementByDialog and
//     SelectElementsByDialog): a search text that finds exactly one enabled element answers
//     it without a dialog.
#pragma once

#include "core/uBaseClass.h"
#include "core/uinterface.h"

#include <QDialog>
#include <QImage>

#include <algorithm>

#include <functional>

class QAction;
class QLineEdit;
class QMenu;
class QPainter;
class QToolBar;
class QToolButton;
class QWidget;

namespace kv {

class TCellView;
class TFmSelectTaskCB;

// The dialog's status bar: panel 0 (the status text, or the progress picture while a read
// runs), panel 1 (drawn by the owner; 100 pixels) and panel 2 (text; 50 pixels).
class TSelectStatusBar : public QWidget {
public:
    explicit TSelectStatusBar(QWidget* Parent);
    QString Text0;
    QString Text2;
    QImage Progress; // shown instead of Text0 while not null
    std::function<void(QPainter& Canvas, const QRect& Rect)> OnDrawPanel1;
    std::function<void(int X)> OnClick;
    int Panel0Width() const { return std::max(0, width() - 150); }
    QRect PanelRect(int Index) const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
};

class TFmSelect : public QDialog, public TUncountedObject, public virtual IViewWindow {
public:
    enum TWindowModel { wmd_Select, wmd_View };

    explicit TFmSelect(QWidget* Parent = nullptr);
    ~TFmSelect() override;

    // IViewWindow
    Ref<IRoute> Get_Route() override { return Get_History(); }
    Ref<IRoute> Get_FocusElements() override { return FFocusElements; }
    // Reads the current element again (when it can be read) and shows it.
    void RefreshView() override;
    Ref<IProgram> Get_OwnerProgram() override { return FOwnerProgram; }
    Ref<IProgressTaskCallback> Get_ProgressTaskCallback() override;
    void ShowStatusText(const QString& Text) override;
    void ShowStatusSummary(const QString&) override {}

    // Shows the current history's current element: 0, or 1 when it is no cellset.
    int ViewCurrent();
    // A cellset is pushed onto the current history (0); anything else answers 1.
    int TouchUnknown(IInterface* Element);
    // Makes the dialog the list's owner window and hands it the program's images.
    void SetOwnerProgram(const Ref<IProgram>& Value);
    // Reads the folder tree below Folder, then keeps Folder as the root. 1.
    int Init_Navigator(IInterface* Folder, IProgressTaskCallback* Callback);
    // Shows the list as a filtered list (filter mode on).
    void ViewIList(IInterfaceList* List);
    // The element of the focused row; null without one.
    Ref<IInterface> CurrentSelect();
    // The elements of the selected rows, in row order; null when nothing is selected.
    Ref<IInterfaceList> MutiSelected();
    Ref<IRoute> Get_History();

    TWindowModel WindowModel() const { return FWindowModel; }
    bool InFilterModel() const { return FInFilterModel; }
    bool Stoped() const { return FStoped; }
    Ref<IInterface> Root() const { return FRoot; }

    QWidget* PlBar;
    QToolBar* Tbarmenu;
    QToolButton* TbSelect;
    QToolButton* TbCancel;
    QToolButton* TbPrior;
    QToolButton* TbNext;
    QToolButton* TbStop;
    QToolButton* TbOp;
    QLineEdit* ESearchWord;
    TCellView* LView;
    TSelectStatusBar* SBarFoot;

    QAction* acSelect;
    QAction* acCancel;
    QAction* acPrior;
    QAction* acNext;
    QAction* acStop;
    QAction* acSelectAll;
    QAction* AcToSelectModel;
    QAction* acMutiSelect;
    QAction* acSingleSelect;
    QAction* acRefresh;
    QAction* AcFiltercurr;
    QMenu* pmPrior;
    QMenu* pmNext;
    QMenu* ppmCmd;

protected:
    // acSelect: choose, or step into a sub-list, or leave view mode.
    virtual void DoSelect();
    virtual bool SelectEnabled();
    // Enter and a double click in the list.
    virtual void ListEnter() { DoSelect(); }
    virtual void ListDoubleClick() { DoSelect(); }
    // A key pressed in the list before the list handles it.
    virtual void ListKeyDown(QKeyEvent*) {}
    // Steps into the focused row when it is a cellset; true when it did.
    bool StepIntoFocused();
    // True (after the reminder box) when the focused row or a selected row is disabled.
    bool RefuseDisabled();
    // Selects row Row and scrolls it into view when no row is selected.
    void SelectRowWhenNone(int Row);
    // The page that holds the list; the multi-selection dialog puts its basket below it.
    QWidget* ContentHost() const { return FContent; }
    void UpdateActions();

    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void customEvent(QEvent* Event) override;

private:
    friend class TFmSelectTaskCB;
    void SetSelectButton(QAction* Action);
    void ToViewModel(const Ref<IInterface>& Element);
    void ToSelectModel();
    void DoPrior();
    void DoNext();
    void SearchWordChange(const QString& Text);
    void SearchWordKeyUp();
    void FilterCurrent();
    void LeaveFilter();
    void ListClicked();
    void FillRouteMenu(QMenu* Menu, bool Back);
    void FillCommandMenu();
    void LayoutSearchBox();
    void RepaintProgress();

    Ref<IProgram> FOwnerProgram;
    TWindowModel FWindowModel = wmd_Select;
    bool FInFilterModel = false;
    Ref<IRoute> Historys[2];
    Ref<IRoute> FilterHistory;
    Ref<IInterface> FRoot;
    Ref<IRoute> FFocusElements;
    bool FStoped = true;
    Ref<TFmSelectTaskCB> FTaskCB;
    QWidget* FContent;
    bool FFiltering = false;
    bool FFilterAgain = false;
    QString FFilteredText; // the text of the filtered list shown
};

// What the program's selection learns before a dialog opens: whether the container can be
// chosen from at all (a folder or a list), whether it is a folder, and the elements the
// search text found; Skip when they are exactly one enabled element, chosen without a dialog.
struct TSelectOpening {
    bool Valid = false;
    bool Folder = false;
    bool Skip = false;
    Ref<IInterfaceList> Found;
};
// Filters by the search text and reads the container (and a folder's tree) under the task
// "初始化" of a progress window of the program.
TSelectOpening PrepareSelection(IProgram* Prog, IInterface* Container, const QString& SearchText);
// Hands the dialog the program, the folder tree, the search text and the container, and shows
// the found elements instead of the container's when there are any.
void OpenSelection(TFmSelect& Dialog, IProgram* Prog, IInterface* Container, const QString& SearchText,
                   const TSelectOpening& Opening);

// The program's selection slots: one element, or several, chosen in the dialogs over a folder
// or a list; null when the container is neither or the user cancelled.
Ref<IInterface> SelectElementByDialog(IProgram* Prog, IInterface* Container, const QString& SearchText);
// Fills the program's selection slots.
void RegisterSelectDialogs();

} // namespace kv
