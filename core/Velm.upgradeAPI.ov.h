// What the program relies on of the maker's web service: its host, the request paths, the
// computer's code number sent with every request, and the rule that a reply counts only with
// an HTTP status from 200 to 300. The service is outside the program; nothing here connects.
#pragma once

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

} // namespace kv
