// Where a test run saves the pictures it takes for people to look at: a folder of the run's
// own under the temporary folder, kept after the run, so that two runs never share a file.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace kv {

inline QString ShotPath(const QString& Name) {
    static const QString folder = [] {
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zezer-shots-XXXXXX"));
        dir.setAutoRemove(false);
        return dir.path();
    }();
    return folder + QLatin1Char('/') + Name;
}

} // namespace kv
