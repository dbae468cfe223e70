// The installed user-interface service, its Qt and scripted implementations, and the guard
// that keeps exceptions away from Qt's event loop.
#include "core/UIService.h"
#include "core/Exception.h"
#include "core/Velm.FmProgress.h"
#include "core/velm.Ballon.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <exception>
#include <memory>

namespace kv {

namespace {

// Shows every box, dialog, menu and balloon through whichever service is installed, and runs
// callbacks under Guard, which turns exceptions into an error box of that same service. A null
// Installed pointer selects this function's static Qt service, built on first use. MessageBox
// splits the details off the text before calling the virtual ShowMessageBox, so both
// implementations receive the parts separately. The scripted service swaps itself in on
// construction and back out on destruction, so nested ones must end in reverse order.
TQtUIService& QtService() {
    static TQtUIService service;
    return service;
}

// Not owned: whoever installs a service keeps it alive until another replaces it.
TUIService* Installed = nullptr;

} // namespace

TUIService& UIService() {
    return Installed ? *Installed : QtService();
}

TUIService* SetUIService(TUIService* service) {
    // Read through UIService() before the assignment, so the answer is the Qt service, not
    // nullptr, when none was installed.
    TUIService* previous = &UIService();
    Installed = service;
    return previous;
}

QString WithDetails(const QString& Text, const QString& Details) {
    return Details.isEmpty() ? Text : Text + DetailsMark + Details;
}

std::pair<QString, QString> SplitDetails(const QString& Text) {
    // Only the first mark separates. Text "A", mark, "b", mark, "c" gives "A" and the details "b"
    // and "c" on two lines, which is what nesting WithDetails produces.
    const qsizetype mark = Text.indexOf(DetailsMark);
    if (mark < 0) return {Text, QString()};
    QString details = Text.mid(mark + 1);
    details.replace(DetailsMark, QLatin1Char('\n'));
    return {Text.left(mark), details};
}

bool TUIService::MessageBox(TUIKind kind, const QString& caption, const QString& text) {
    const auto [shown, details] = SplitDetails(text);
    return ShowMessageBox(kind, caption, shown, details);
}

// ---- Qt ----

void TUIService::Notice(TUIKind kind, const QString& caption, const QString& text) {
    // The answer is dropped. TScriptedUIService inherits this, so a notice is recorded in Shown
    // like a message box and uses up no scripted answer.
    MessageBox(kind, caption, text);
}

namespace {

// The window that takes the user's input (see TQtUIService).
QWidget* InputWindow() {
    // The progress window is looked for first because it outranks a running modal dialog; a hidden
    // one does not count. The result is null when no window is active, and the box then has no
    // parent.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<TFmProgress*>(window); progress && progress->isVisible()) return progress;
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return QApplication::activeWindow();
}

// A message box of the kind, owned by the window that takes the input; Yes is the button that
// answers true.
struct TBox {
    QMessageBox* Box;
    QMessageBox::StandardButton Yes;
};

TBox NewBox(TUIKind kind, const QString& caption, const QString& text, const QString& details) {
    QMessageBox::Icon icon = QMessageBox::Information;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton yes = QMessageBox::Ok;
    // yes changes only for YesNo, since OkCancel also answers true through its OK button. A kind
    // that is no message box stops at the assertion in debug builds and shows as an Info box
    // otherwise.
    switch (kind) {
    case TUIKind::Error:
        icon = QMessageBox::Critical;
        break;
    case TUIKind::Warning:
        icon = QMessageBox::Warning;
        break;
    case TUIKind::OkCancel:
        icon = QMessageBox::Question;
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case TUIKind::YesNo:
        icon = QMessageBox::Question;
        buttons = QMessageBox::Yes | QMessageBox::No;
        yes = QMessageBox::Yes;
        break;
    default:
        Q_ASSERT_X(kind == TUIKind::Info, "MessageBox", "kind is a message-box kind");
        break;
    }
    // The caller takes over the box: ShowMessageBox holds it in a unique_ptr, Notice lets it
    // delete itself on close.
    auto* box = new QMessageBox(icon, caption, text, buttons, InputWindow());
    if (!details.isEmpty()) box->setDetailedText(details);
    return {box, yes};
}

} // namespace

bool TQtUIService::ShowMessageBox(TUIKind kind, const QString& caption, const QString& text,
                                  const QString& details) {
    const TBox box = NewBox(kind, caption, text, details);
    const std::unique_ptr<QMessageBox> owned(box.Box);
    return owned->exec() == box.Yes;
}

void TQtUIService::Notice(TUIKind kind, const QString& caption, const QString& text) {
    Q_ASSERT_X(kind == TUIKind::Error || kind == TUIKind::Info || kind == TUIKind::Warning, "Notice",
               "a notice asks nothing");
    const auto [shown, details] = SplitDetails(text);
    // Only the shown text is compared, not the caption, kind or details, so a repeat with other
    // details raises the open box with its first details. An open modal box with that text matches
    // too.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* open = qobject_cast<QMessageBox*>(window); open && open->isVisible() && open->text() == shown) {
            open->raise();
            open->activateWindow();
            return;
        }
    QMessageBox* box = NewBox(kind, caption, shown, details).Box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto* progress = qobject_cast<TFmProgress*>(box->parentWidget());
    // Set before show(), because Qt applies a changed modality only when the window is next shown.
    box->setWindowModality(progress ? Qt::NonModal : Qt::WindowModal);
    box->show();
    // Below the progress window (above it where the screen ends first), so that the stop shows.
    if (progress) {
        // Measured after show(), when the box has its final size and frame. A progress frame at x
        // 400, y 200, 300 wide and 100 high puts a box 200 wide at x 449, y 307. If the box is 150
        // high and the screen's usable area ends at 400, its bottom moves to 192 and its top to
        // 43.
        const QRect under = progress->frameGeometry();
        QRect place(QPoint(under.center().x() - box->frameGeometry().width() / 2, under.bottom() + 8),
                    box->frameGeometry().size());
        const QScreen* screen = progress->screen();
        if (screen && place.bottom() > screen->availableGeometry().bottom())
            place.moveBottom(under.top() - 8);
        box->move(place.topLeft());
    }
}

bool TQtUIService::InputQuery(const QString& caption, const QString& prompt, QString& text) {
    bool ok = false;
    QString input = QInputDialog::getText(InputWindow(), caption, prompt, QLineEdit::Normal, text, &ok);
    // getText returns an empty string on cancel, so the caller's text is replaced only after OK.
    if (ok) text = input;
    return ok;
}

int TQtUIService::ExecDialog(QDialog& dialog) {
    return dialog.exec();
}

QAction* TQtUIService::PopupMenu(QMenu& menu, const QPoint& globalPos) {
    return menu.exec(globalPos);
}

void TQtUIService::Balloon(const QString& caption, const QString& text, int icon, const QPoint& globalTip) {
    ShowBalloonAt(caption, text, icon, globalTip);
}

// ---- scripted ----

TScriptedUIService::TScriptedUIService() : FPrevious(SetUIService(this)) {}

TScriptedUIService::~TScriptedUIService() {
    // Puts nullptr back for the Qt service, so that Installed keeps its one way of naming it.
    SetUIService(FPrevious == &QtService() ? nullptr : FPrevious);
}

QList<TScriptedUIService::TShown> TScriptedUIService::ShownOf(TUIKind kind) const {
    QList<TShown> result;
    for (const TShown& shown : Shown)
        if (shown.Kind == kind) result.append(shown);
    return result;
}

bool TScriptedUIService::ShowMessageBox(TUIKind kind, const QString& caption, const QString& text,
                                        const QString& details) {
    Shown.append({kind, caption, text, details});
    // Boxes that ask nothing return before the queue is touched, so the scripted answers stay in
    // step with the questions.
    if (kind != TUIKind::OkCancel && kind != TUIKind::YesNo) return true;
    if (FQuestions.empty()) return false;
    bool answer = FQuestions.front();
    FQuestions.pop_front();
    return answer;
}

bool TScriptedUIService::InputQuery(const QString& caption, const QString& prompt, QString& text) {
    Shown.append({TUIKind::Input, caption, prompt, QString()});
    if (FInputs.empty()) return false;
    std::optional<QString> answer = std::move(FInputs.front());
    FInputs.pop_front();
    // A scripted cancel is an entry without a value. It ends like an empty queue, with text
    // unchanged, but it uses up its entry and so lowers Unused().
    if (!answer) return false;
    text = *answer;
    return true;
}

int TScriptedUIService::ExecDialog(QDialog& dialog) {
    Shown.append({TUIKind::Dialog, dialog.windowTitle(), QString(), QString()});
    // Clears a result left from an earlier run, so that a dialog which act merely hides does not
    // answer Accepted.
    dialog.setResult(QDialog::Rejected);
    if (FDialogs.empty()) return QDialog::Rejected;
    std::function<void(QDialog&)> act = std::move(FDialogs.front());
    // Removed before act runs, so a dialog that act opens in turn takes the next entry.
    FDialogs.pop_front();
    dialog.show();
    if (act) act(dialog);
    // accept() and reject() hide the dialog, so one that act has finished keeps its result here.
    // An empty act leaves it visible and therefore rejected.
    if (dialog.isVisible()) dialog.reject();
    return dialog.result();
}

QAction* TScriptedUIService::PopupMenu(QMenu& menu, const QPoint&) {
    QString choice;
    if (!FMenus.empty()) {
        choice = FMenus.front();
        FMenus.pop_front();
    }
    // Records the scripted choice before the search, so it stands in Shown even when no item
    // matches and nullptr is returned.
    Shown.append({TUIKind::Menu, menu.title(), choice, QString()});
    if (choice.isEmpty()) return nullptr;
    // Only the menu's own items are searched, not those of its submenus. A disabled item with the
    // text is passed over, and the first enabled one is triggered.
    for (QAction* action : menu.actions())
        if (action->text() == choice && action->isEnabled() && !action->isSeparator()) {
            action->trigger();
            return action;
        }
    return nullptr;
}

void TScriptedUIService::Balloon(const QString& caption, const QString& text, int, const QPoint&) {
    Shown.append({TUIKind::Balloon, caption, text, QString()});
}

// ---- guard ----

namespace {

void ShowError(const QString& caption, const QString& text) {
    try {
        UIService().MessageBox(TUIKind::Error,
                               caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption, text);
    } catch (...) {
        // The box itself failed; nothing more can be shown, and nothing may reach Qt.
    }
}

} // namespace

namespace {

// The command running on this thread and the event-loop level it began at.
thread_local uint64_t Command = 0;
thread_local int CommandLoopLevel = -1;
// Shared by all threads, so two of them cannot draw the same number. Counting starts at 1, which
// leaves 0 to mean no command.
std::atomic<uint64_t> LastCommand{0};

} // namespace

uint64_t CurrentCommand() {
    return Command;
}

bool Guard(const std::function<void()>& body, const QString& caption) {
    const int level = QThread::currentThread()->loopLevel();
    const uint64_t outer = Command;
    const int outerLevel = CommandLoopLevel;
    // Say the outermost Guard runs at loop level 1 and draws command 7. A Guard called directly
    // inside it is also at level 1 and keeps 7; one run by a dialog's loop is at level 2 and draws
    // 8. When that one ends, 7 and level 1 are put back.
    if (Command == 0 || level > CommandLoopLevel) {
        Command = ++LastCommand;
        CommandLoopLevel = level;
    }
    // Runs when Guard returns, after the catch blocks, so the error box still belongs to the
    // failed command. Slots that the box's own loop runs are one level deeper and start commands
    // of their own.
    const auto restore = qScopeGuard([&] {
        Command = outer;
        CommandLoopLevel = outerLevel;
    });
    try {
        body();
        return true;
    } catch (const EAbort&) {
    } catch (...) {
        // Must be called inside the handler, where current_exception() still refers to what body
        // threw.
        ShowError(caption, ExceptionMessage(std::current_exception(), QStringLiteral("Unknown exception")));
    }
    return false;
}

} // namespace kv
