// The main window's book session: everything connecting an account book sets up in the window
// (the login, the window's idle jobs, the connection's advice, the task bars and their state,
// the notice timer, the command bar, the histories, the search's caption, the book's tools, the
// home page and the caption), made as members in that order and taken down in the reverse order
// when the session goes. The window is connected exactly while it has a session; nothing is
// undone by hand.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "core/uinterface.h"

#include <QTimer>

#include <functional>

namespace kv {

class TFmMain;

// One step of a session, set up when made and undone when it goes. An undo that raises shows
// its error, marks the session's end as failed, and the steps before it are still undone.
class TSessionStep {
public:
    TSessionStep(std::function<void()> Undo, bool& Failed) : FUndo(std::move(Undo)), FFailed(Failed) {}
    ~TSessionStep();
    TSessionStep(const TSessionStep&) = delete;
    TSessionStep& operator=(const TSessionStep&) = delete;

private:
    std::function<void()> FUndo;
    bool& FFailed;
};

// Invariants:
//  1. The window answers this session from the start of its making to the end of its going,
//     so that what the login calls back in the window finds the book.
//  2. The histories exist from their step on and are empty and gone once it is undone.
class TFmMainBookSession {
public:
    // Logs Account in on Book for Window and sets the window up for it. Failed is set when an
    // undo raises as the session goes. What raises while the session is made leaves the steps
    // made so far undone.
    TFmMainBookSession(TFmMain& Window, Ref<ISqlAccountBookElement> Book, IAccountElement* Account,
                       bool& Failed);
    ~TFmMainBookSession();
    TFmMainBookSession(const TFmMainBookSession&) = delete;
    TFmMainBookSession& operator=(const TFmMainBookSession&) = delete;

    const Ref<ISqlAccountBookElement>& Book() const { return FBook; }
    // The navigation history and the history of focused elements; null outside their step.
    const Ref<IRoute>& Route() const { return FRoute; }
    const Ref<IRoute>& FocusElements() const { return FFocusElements; }

private:
    TSessionStep Answer();
    TSessionStep AddIdleJobs();
    TSessionStep LogIn(IAccountElement* Account);
    TSessionStep Advise();
    TSessionStep ShowBars();
    TSessionStep LoadBarsState();
    TSessionStep StartNoticeTimer();
    TSessionStep ShowCommandBar();
    TSessionStep MakeRoutes();
    TSessionStep NameSearch();
    TSessionStep FillTools();
    TSessionStep OpenHomePage();
    TSessionStep ShowCaption();

    TFmMain& FWindow;
    bool& FFailed;
    const Ref<ISqlAccountBookElement> FBook;
    const Ref<IIdleAdviseSink> FViewElementJob;
    const Ref<IIdleAdviseSink> FFocusElementsJob;
    Ref<IRoute> FRoute;
    Ref<IRoute> FFocusElements;
    QTimer FNoticeTimer; // the tabs' notice counts

    // The steps, made in this order and undone in the reverse one.
    TSessionStep FAnswered;
    TSessionStep FIdleJobs;
    TSessionStep FLogin;
    TSessionStep FAdvice;
    TSessionStep FBars;
    TSessionStep FBarsState;
    TSessionStep FNotices;
    TSessionStep FCommandBar;
    TSessionStep FRoutes;
    TSessionStep FSearch;
    TSessionStep FTools;
    TSessionStep FHomePage;
    TSessionStep FCaption;
};

} // namespace kv
