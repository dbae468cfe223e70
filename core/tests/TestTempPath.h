// The process's temporary folder moved into a temporary folder of its own for one scope: what
// the program makes there and keeps (the folder a download goes to) goes with the scope, and
// runs beside each other share no name there.
#pragma once

#include <QByteArray>
#include <QTemporaryDir>

namespace kv {

class TTempPathScope {
public:
    TTempPathScope() { qputenv("TMPDIR", FDir.path().toUtf8()); }
    ~TTempPathScope() {
        if (FWas.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", FWas);
    }
    TTempPathScope(const TTempPathScope&) = delete;
    TTempPathScope& operator=(const TTempPathScope&) = delete;

private:
    QByteArray FWas = qEnvironmentVariableIsSet("TMPDIR") ? qgetenv("TMPDIR") : QByteArray();
    QTemporaryDir FDir;
};

} // namespace kv
