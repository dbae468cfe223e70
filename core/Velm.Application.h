// The program's application object: Qt's own texts (standard buttons, file, colour and print
// dialogs, calendars) in Chinese whatever the machine's locale, and every event handler run
// inside the guard, so that an exception a handler lets through shows in the error box and
// the event loop goes on.
#pragma once

#include <QApplication>

namespace kv {

class TGuardedApplication : public QApplication {
public:
    TGuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Installs the translator of Qt's own texts for zh_CN once per process; false when the
// translations are not installed (the texts stay English).
bool LoadQtTranslations();

// Gives a file dialog of Qt's own the file list in Chinese (sizes, kinds, times), which the
// application does for every file dialog as it is polished; nothing for other objects.
void UseChineseFileList(QObject* Object);

} // namespace kv
