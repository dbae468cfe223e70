// A progress callback for tests: it records the tasks and texts it is shown and answers
// QueryStoped from a function the test sets (never stop by default).
#pragma once

#include "core/uBaseClass.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kv::test {

class TRecordingTaskCB : public TLifeObject, public virtual IProgressTaskCallback {
public:
    int BeginTask(const QString& name) override {
        Tasks.append(name);
        ++Open;
        return 0;
    }
    int BeginStepTask(const QString& name, int) override { return BeginTask(name); }
    int ShowPosition(const QString& text, uint32_t, int percent) override {
        Texts.append(text);
        Percents.append(percent);
        return 0;
    }
    int ShowMarquee(const QString& text, uint32_t) override { return ShowText(text); }
    int ShowText(const QString& text) override {
        Texts.append(text);
        return 0;
    }
    bool QueryStoped() override {
        ++StopQueries;
        return StopWhen && StopWhen();
    }
    bool IsReady() override { return true; }
    void EndTask() override { --Open; }

    std::function<bool()> StopWhen;
    QStringList Tasks; // every task begun, in order
    QStringList Texts; // every text shown, in order
    QList<int> Percents;
    int Open = 0; // tasks begun and not yet ended
    int StopQueries = 0;
};

} // namespace kv::test
