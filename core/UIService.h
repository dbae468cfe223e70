// The one user-interface service: every message box, question, input box, pop-up menu, balloon
// hint and modal dialog of the program goes through UIService(), so tests script the answers and
// run without a display. The Qt service is installed by default. A test installs the scripted one
// for its scope with one declaration:   TScriptedUIService ui;   ui.AnswerQuestion(true);
// Guard() runs every slot, timer and action body and shows what it throws in the error box.
#pragma once

#include <QList>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

class QAction;
class QDialog;
class QMenu;

namespace kv {

enum class TUIKind { Error, Info, Warning, OkCancel, YesNo, Input, Dialog, Menu, Balloon };

// A box's text may carry details that a reader asks for (a raw error, a statement): they follow
// DetailsMark, and the box shows them under "显示详细信息", not in its text.
inline constexpr QChar DetailsMark = QChar(char16_t(0x1d));
// Text followed by the details (Text alone when Details is empty).
QString WithDetails(const QString& Text, const QString& Details);
// The text before the first DetailsMark and the details after it (a later mark a line break).
std::pair<QString, QString> SplitDetails(const QString& Text);

// Every method runs on the user-interface thread.
class TUIService {
public:
    virtual ~TUIService() = default;
    // A modal box of kind Error, Info, Warning, OkCancel or YesNo; true for OK or Yes
    // (a box with the OK button alone answers true once closed). Details that text carries
    // after DetailsMark are the box's detailed text.
    bool MessageBox(TUIKind kind, const QString& caption, const QString& text);
    // The same box with its text and details apart (details empty: none).
    virtual bool ShowMessageBox(TUIKind kind, const QString& caption, const QString& text, const QString& details) = 0;
    // A box of kind Error, Info or Warning whose OK nobody waits for (a refusal of the caller's
    // event): it returns at once and the box stays until closed. A progress window that shows
    // keeps its stop meanwhile. By default it is MessageBox.
    virtual void Notice(TUIKind kind, const QString& caption, const QString& text);
    // The one-line input box; true when confirmed, and then `text` holds the input.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& text) = 0;
    // Runs the dialog modally and answers its result (QDialog::Accepted or Rejected).
    virtual int ExecDialog(QDialog& dialog) = 0;
    // Pops the menu up at the screen point; answers the chosen item (already triggered), or
    // nullptr when the menu was dismissed.
    virtual QAction* PopupMenu(QMenu& menu, const QPoint& globalPos) = 0;
    // A balloon hint (not modal) with its tip at the screen point; icon 0 none, 1 information,
    // 2 warning, 3 error.
    virtual void Balloon(const QString& caption, const QString& text, int icon, const QPoint& globalTip) = 0;
};

// The installed service.
TUIService& UIService();
// Installs a service (nullptr: the Qt one) and answers the one installed before.
TUIService* SetUIService(TUIService* service);

// Qt's message boxes, input dialog, QDialog::exec and QMenu::exec. A box belongs to the window
// that takes the user's input, in front of it: a progress window that shows (the others take
// none meanwhile), else the running modal dialog, else the active window. A notice holds no
// window when it belongs to a progress window, and stands below it, so that its stop shows and
// answers; else it holds its own window as a modal box does. A box of the same text still open is raised, not shown again.
class TQtUIService : public TUIService {
public:
    using TUIService::MessageBox;
    bool ShowMessageBox(TUIKind kind, const QString& caption, const QString& text, const QString& details) override;
    void Notice(TUIKind kind, const QString& caption, const QString& text) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& text) override;
    int ExecDialog(QDialog& dialog) override;
    QAction* PopupMenu(QMenu& menu, const QPoint& globalPos) override;
    void Balloon(const QString& caption, const QString& text, int icon, const QPoint& globalTip) override;
};

// Records what is shown and answers from a script: each kind of question takes the answers
// scripted for it, first in first out. Without a scripted answer a question answers Cancel or
// No, an input box is cancelled, a dialog is rejected and a menu is dismissed.
class TScriptedUIService : public TUIService {
public:
    struct TShown {
        TUIKind Kind;
        QString Caption; // box caption, dialog title or menu title
        QString Text;    // message, input prompt, or the chosen menu item
        QString Details; // a message box's detailed text
    };

    TScriptedUIService();           // installs itself
    ~TScriptedUIService() override; // puts the service installed before back

    void AnswerQuestion(bool okOrYes) { FQuestions.push_back(okOrYes); }
    void AnswerInput(const QString& text) { FInputs.push_back(text); }
    void CancelInput() { FInputs.push_back(std::nullopt); }
    // `act` runs while the dialog is shown (clicking, typing); a dialog still open afterwards
    // is rejected, as when the user closes its window.
    void AnswerDialog(std::function<void(QDialog&)> act) { FDialogs.push_back(std::move(act)); }
    // Chooses the item with exactly this text (accelerator '&' included); empty dismisses.
    void ChooseMenuItem(const QString& text) { FMenus.push_back(text); }

    QList<TShown> ShownOf(TUIKind kind) const;
    using TUIService::MessageBox;
    // Scripted answers that nothing asked for yet.
    int Unused() const { return int(FQuestions.size() + FInputs.size() + FDialogs.size() + FMenus.size()); }

    bool ShowMessageBox(TUIKind kind, const QString& caption, const QString& text, const QString& details) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& text) override;
    int ExecDialog(QDialog& dialog) override;
    QAction* PopupMenu(QMenu& menu, const QPoint& globalPos) override;
    void Balloon(const QString& caption, const QString& text, int icon, const QPoint& globalTip) override;

    QList<TShown> Shown; // everything shown, in order

private:
    TUIService* FPrevious;
    std::deque<bool> FQuestions;
    std::deque<std::optional<QString>> FInputs;
    std::deque<std::function<void(QDialog&)>> FDialogs;
    std::deque<QString> FMenus;
};

// Runs body. An exception it raises is shown in one error box captioned `caption` (the
// application's title when empty); EAbort shows nothing. No exception leaves Guard.
// Answers true when the body ran to its end.
// The outermost Guard on a thread since its innermost event loop began runs a command: a
// Guard nested in it without a loop between belongs to that command, one run by a nested
// loop (a modal dialog's, a progress window's) starts a command of its own.
bool Guard(const std::function<void()>& body, const QString& caption = QString());
// The command running on this thread (see Guard), an identity never used again; 0 outside any.
uint64_t CurrentCommand();

// body wrapped in Guard, ready for QObject::connect; it takes the signal's arguments it needs:
//   connect(button, &QPushButton::clicked, this, Guarded([this] { Save(); }));
template <class F> auto Guarded(F body, QString caption = QString()) {
    return [body = std::move(body), caption = std::move(caption)](
               auto&&... args) -> decltype(void(std::invoke(body, std::forward<decltype(args)>(args)...))) {
        Guard([&] { std::invoke(body, std::forward<decltype(args)>(args)...); }, caption);
    };
}

} // namespace kv
