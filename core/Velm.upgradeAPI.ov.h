// What the program relies on of the maker's web service: its host, the request paths, the
// computer's code number sent with every request, and the rule that a reply counts only with
// an HTTP status from 200 to 300; and the upgrade query, the one request made here.
#pragma once

#include "core/Guid.h"
#include "core/uBaseClass.h"

#include <QString>
#include <QStringView>

#include <cstdint>

namespace kv {

// The maker's web host when the machine's registry value Update\Server names none: no host,
// so that the program sends nothing to a service that nobody configured.
inline constexpr QStringView MakerWebHost = u"";

inline constexpr QStringView BackQueryUpgradePath = u"/Back_QueryupgradeInfo.asp";
inline constexpr QStringView CustQueryUpgradePath2 = u"/Cust_QueryupgradeInfo2.asp";
inline constexpr QStringView CustQueryUpgradePath3 = u"/Cust_QueryupgradeInfo3.asp";
inline constexpr QStringView DomainQueryPath = u"/Domain/QueryIP.asp";
inline constexpr QStringView CloudQueryPath = u"/Domain/cloudQuery.asp";

// A stable number that identifies this computer (its machine identity, else its name);
// requests send it in decimal.
uint32_t ComputerHashCode();

// A reply counts only with a status from 200 to 300 inclusive.
constexpr bool IsServiceReplyOK(int httpStatus) {
    return httpStatus >= 200 && httpStatus <= 300;
}

class IProgressTaskCallback;
struct TVersionInformation;

// The upgrade query's request. With AccountBookIID GUID_NULL (no book open) the first form
// is sent, without it; otherwise the second form, for that book.
struct TUpgradeAPI_OV {
    TGUID ProgramIID;
    QString ProgramVersion;
    uint32_t ComputerHashCode = 0;
    QString ComputerCode;
    TGUID AccountBookIID;
};

// The newest version the service offers, read from the reply's Version element; every LF of
// its Description becomes CR LF.
using TRetUpgradeInfo_OV = TVersionInformation;

// Asks the maker's web service (the program's update server) for the newest version, under
// the task "升級信息". 0 when a reply came and its ProgramIID was read; 1 when a reply came
// without one; E_FAIL when no reply came (offline, stopped, timed out, no host) or its status
// does not count; then, with the second form, the reply's text is copied into Description.
HRESULT QueryUpgradeInfo(const TUpgradeAPI_OV& Request, IProgressTaskCallback* PtaskCB,
                         TRetUpgradeInfo_OV& Reply);

} // namespace kv
