// For tests of the maker's web service: a program object whose option store lives in a
// temporary folder and names the service host, installed for the scope of one declaration.
#pragma once

#include "core/Velm.Prog.h"
#include "core/tests/TestTempPath.h"

#include <QTemporaryDir>

namespace kv {

class TServiceHostProgram : public TVelmoraProgam {
protected:
    void InitProgConst(TProgConst& ProgDetail) override {
        ProgDetail.Program_Name = QStringLiteral("zezer(ar)");
        ProgDetail.Program_DefaultRegPath = QStringLiteral("SOFTWARE\\Velmora\\Kv\\13");
    }
};

// The program's folders (data, the user's and the machine's options) in a temporary folder
// for one scope; the process's temporary folder too, so that what the program keeps there after
// it ends (the folder an upgrade is downloaded to) goes with the scope.
class TTempFoldersScope {
public:
    TTempFoldersScope() {
        qputenv("XDG_DATA_HOME", FDir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", FDir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("ZEZER_MACHINE_CONFIG_DIR", FDir.filePath(QStringLiteral("machine")).toUtf8());
    }
    ~TTempFoldersScope() {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("ZEZER_MACHINE_CONFIG_DIR");
    }
    TTempFoldersScope(const TTempFoldersScope&) = delete;
    TTempFoldersScope& operator=(const TTempFoldersScope&) = delete;

private:
    QTemporaryDir FDir;
    TTempPathScope FTemp;
};

class TServiceHostScope {
public:
    explicit TServiceHostScope(const QString& host) {
        SetProgram(MakeRef<TServiceHostProgram>());
        SetHost(host);
    }
    ~TServiceHostScope() { SetProgram({}); }
    TServiceHostScope(const TServiceHostScope&) = delete;
    TServiceHostScope& operator=(const TServiceHostScope&) = delete;

    void SetHost(const QString& host) { GetProgram()->Get_Option()->Set_UpdateServer(host); }

private:
    TTempFoldersScope FFolders; // made first, gone last
};

} // namespace kv
