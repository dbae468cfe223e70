// The company-information notice of a login: shortly after the login it looks at the book's
// own company and, when its name, logo or slogan is missing, posts one notice that invites the
// user to fill it in, since they appear on printed sales vouchers.
#pragma once

#include "core/uCommClass.h"

#include <QString>

#include <cstdint>

namespace kv {

// The caption of a notice job's step: 0 and 1 the delay, 2 the check, 3 the notice, then the end.
QString NoticeStepCaption(int Step);

// Steps: 0 note the time; 1 wait Delay; 2 check the company; 3, 4, 5 post the name, logo or
// slogan notice; 6 end. At most one notice per job. Controller: the company element, which
// the login holds while the job runs; without one every check fails and the name notice does
// nothing.
class TIdleCompanyHelp : public TIdleAdviseSink {
public:
    // A negative delay becomes one to five whole minutes, by chance.
    TIdleCompanyHelp(IInterface* Company, int Delay);
    QString Get_StepCaption() override;
    uint32_t Delay() const { return FDelay; }

protected:
    int DoStep(int step) override;

private:
    void Post(const QString& Title, const QString& Content);

    uint32_t FSleepTickCount = 0;
    uint32_t FDelay;
};

} // namespace kv
