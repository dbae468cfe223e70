// The program's application object: Qt's own texts (standard buttons, file, colour and print
// dialogs, calendars) in Chinese whatever the machine's locale, and every event handler run
// inside the guard, so that an exception a handler lets through shows in the error box and
// the event loop goes on; one that leaves a paint goes to the log, never in silence.
#pragma once

#include <QApplication>

#include <functional>

namespace kv {

class TGuardedApplication : public QApplication {
public:
    TGuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Delivers Event to Receiver through Deliver as the application does: a paint event's exception
// (EAbort included) is reported with ReportPaintFailure and ends that paint, without a box in
// the middle of painting; every other event's runs in Guard.
bool DeliverGuarded(QObject* Receiver, QEvent* Event, const std::function<bool()>& Deliver);

// Installs the translator of Qt's own texts for zh_CN once per process; false when the
// translations are not installed (the texts stay English).
bool LoadQtTranslations();

// Gives a file dialog of Qt's own the file list in Chinese (sizes, kinds, times), which the
// application does for every file dialog as it is polished; nothing for other objects.
void UseChineseFileList(QObject* Object);

} // namespace kv
