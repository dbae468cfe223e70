// The product's task bars.
#include "workspace/Kv.TaskBar.h"

#include "core/Velm.Prog.h"
#include "core/velm.MsgBox.h"
#include "core/velm.Notify.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "workspace/Velm.TaskBar.Navagator.h"
#include "workspace/Velm.TaskBar.Notify.Frm.h"
#include "workspace/uFrmTaskPanel.h"

#include <QComboBox>
#include <QTabWidget>

namespace kv {

namespace {

// Connects the main window's task bars to the panels they show. The list makes one shared task
// panel for the search and voucher bars, while the notice bar owns a frame of its own. A bar is
// shown by moving its panel under the parent it is given, and the preparation is done only when
// that parent changes. The search page is kept in the program's options, which may be missing
// while no program is set.
Ref<IProgramOption> Options() {
    IProgram* program = GetProgram();
    return program ? program->Get_Option() : Ref<IProgramOption>();
}

} // namespace

// ---- search

HRESULT TTaskBar_Search::SaveState() {
    if (Ref<IProgramOption> options = Options()) options->Set_CurrentSearchPageIndex(FFrame->NoteBook2->currentIndex());
    return 0;
}

HRESULT TTaskBar_Search::LoadState() {
    Ref<IProgramOption> options = Options();
    int page = options ? options->Get_CurrentSearchPageIndex() : -1;
    // Without options page is -1, and a stored page may lie beyond the pages there are now: with 3
    // pages, a stored 3 becomes 0.
    if (page < 0 || page >= FFrame->NoteBook2->count()) page = 0;
    FFrame->NoteBook2->setCurrentIndex(page);
    {
        // The combo box is set silently, so its change signal does not start a second page
        // selection; SelectSearchPage is called once, below.
        const QSignalBlocker quiet(FFrame->ComboBox1);
        FFrame->ComboBox1->setCurrentIndex(page);
    }
    FFrame->SelectSearchPage(page);
    return 0;
}

bool TTaskBar_Search::ShowIn(QWidget* Parent) {
    if (FFrame->PlSearch->parentWidget() != Parent) {
        FFrame->Init_Search();
        ShowOnlyChild(Parent, FFrame->PlSearch);
    }
    return true;
}

// ---- voucher making

bool TTaskBar_Input::ShowIn(QWidget* Parent) {
    if (FFrame->CategoryButtons1->parentWidget() != Parent) {
        FFrame->Init_Inputer();
        ShowOnlyChild(Parent, FFrame->CategoryButtons1);
    }
    return true;
}

HRESULT TTaskBar_Input::DisConnect() {
    return FFrame->disConnectUI();
}

// ---- notices

TTaskBar_Notify::TTaskBar_Notify(int Index, IInterface* Window)
    : TTaskBar(Index, u"关注"_qs), FWindow(Window), FFrame(std::make_unique<TFrmTaskPanel_Notify>()) {}

TTaskBar_Notify::~TTaskBar_Notify() {
    // Once shown, the panel has left TabSheet1 and no longer goes with its frame, so it is deleted
    // here. Qt takes a deleted child off its parent, which therefore does not delete it again.
    if (FFrame->PlNotify->parentWidget() != FFrame->TabSheet1) delete FFrame->PlNotify;
}

int TTaskBar_Notify::Get_NoticeNum() {
    return TNotifyCenter::GetNoticeNum(TDateTime());
}

bool TTaskBar_Notify::ShowIn(QWidget* Parent) {
    if (FFrame->PlNotify->parentWidget() != Parent) {
        ShowOnlyChild(Parent, FFrame->PlNotify);
        IInterface* window = FWindow;
        // The callback captures the window pointer, not the bar, so it does not depend on the
        // bar's lifetime.
        FFrame->SetAccountBookWindow(window, [window](IInterface* Element) { OpenInWindow(window, Element); });
    }
    return true;
}

HRESULT TTaskBar_Notify::DisConnect() {
    const bool connected = FFrame->AccountBookWindow() != nullptr;
    const int result = FFrame->disConnectUI();
    if (!connected) TNotifyCenter::Clear(); // the notices belong to the login that ends
    return result;
}

// ---- the list

TKvBarList::TKvBarList() = default;

// Defined here, where TFrmTaskPanel is a complete type, as the unique_ptr needs to delete it.
TKvBarList::~TKvBarList() = default;

// The search and voucher bars hold the panel by plain pointer, so they are usable only as long as
// this list keeps it.
QList<Ref<ITaskBar>> TKvBarList::CreateTaskBars() {
    FTaskPanel = std::make_unique<TFrmTaskPanel>();
    FTaskPanel->SetAccountBookWindow(AccountBookWindow());
    return {
        MakeRef<TTaskBar_Navagator>(0, AccountBookWindow()),
        MakeRef<TTaskBar_Search>(1, FTaskPanel.get()),
        MakeRef<TTaskBar_Input>(2, FTaskPanel.get()),
        MakeRef<TTaskBar_Notify>(3, AccountBookWindow()),
    };
}

void RegisterKvTaskBars() {
    KvAccountBookSlots().NewBarList = [](IKvAccountBookElement*, IInterface* Window) {
        Ref<TKvBarList> bars = MakeRef<TKvBarList>();
        bars->Set_AccountBookWindow(Window);
        return Ref<IInterface>(static_cast<ITaskBarList*>(bars.get()));
    };
}

} // namespace kv
