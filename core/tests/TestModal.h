// Working windows under a modal dialog as a user does: the scripted user-interface service that
// runs a dialog modally, as the program's own service does, clicks and keys handed to a window
// as the window system hands them (a modal dialog's blocking applies), keys to the window that
// has the focus, and the progress window's stop pressed that way once it shows.
#pragma once

#include "core/UIService.h"
#include "core/Velm.FmProgress.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <deque>
#include <functional>

namespace kv::test {

// TScriptedUIService whose dialogs answered by AnswerModally run modally: the act runs from the
// dialog's own event loop, so every window outside the dialog takes no input meanwhile. A
// dialog still open after its act is rejected. Other dialogs go as the scripted service has them.
class TModalUIService : public TScriptedUIService {
public:
    void AnswerModally(std::function<void(QDialog&)> act) { FActs.push_back(std::move(act)); }

    int ExecDialog(QDialog& dialog) override {
        if (FActs.empty()) return TScriptedUIService::ExecDialog(dialog);
        Shown.append({TUIKind::Dialog, dialog.windowTitle(), QString(), QString()});
        std::function<void(QDialog&)> act = std::move(FActs.front());
        FActs.pop_front();
        QPointer<QDialog> open(&dialog);
        QTimer::singleShot(0, &dialog, [open, act] {
            act(*open);
            if (open && open->isVisible()) open->reject();
        });
        return dialog.exec();
    }

private:
    std::deque<std::function<void(QDialog&)>> FActs;
};

// A left click on the middle of the control, handed to its window.
inline void ClickThroughWindow(QWidget& control) {
    QWidget* window = control.window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, control.mapTo(window, control.rect().center()));
}

// A key typed as a user types it: handed to the window that has the keyboard focus, whichever
// that is (none: the key is lost). Answers whether a window took it.
inline bool KeyToFocusWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWindow* focus = QGuiApplication::focusWindow();
    if (!focus) return false;
    QTest::keyClick(focus, key, modifiers);
    return true;
}

enum class TStopPress { Click, Key };

// The user presses the progress window's stop: a click on "中止(T)", or Alt+T typed once the
// window shows, to whichever window has the focus then (the progress window has it once the
// window system's activation arrived). Answers whether the window took it.
inline bool PressStop(TFmProgress& window, TStopPress how) {
    if (how == TStopPress::Click) {
        ClickThroughWindow(*window.Estop);
    } else {
        (void)QTest::qWaitFor([&window] { return QGuiApplication::focusWindow() == window.windowHandle(); }, 10000);
        KeyToFocusWindow(Qt::Key_T, Qt::AltModifier);
        // The key holds the button down and clicks it a moment later, in the event loop.
        if (window.Estop->isDown()) (void)QTest::qWaitFor([&window] { return window.GetStoped(); }, 60000);
    }
    return window.GetStoped();
}

// Runs act once, with the first progress window that shows a task, while the scope lasts; it
// looks every 20 ms of the event loop that runs meanwhile.
class TWhenProgressShows {
public:
    explicit TWhenProgressShows(std::function<void(TFmProgress&)> act) : FAct(std::move(act)) {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* window = qobject_cast<TFmProgress*>(top);
                if (!window || !window->isVisible() || window->LTaskName->text().isEmpty()) continue;
                FTimer.stop();
                Shown = window;
                FAct(*window);
                return;
            }
        });
        FTimer.start();
    }

    QPointer<TFmProgress> Shown; // the window act got, null before

private:
    std::function<void(TFmProgress&)> FAct;
    QTimer FTimer;
};

} // namespace kv::test
