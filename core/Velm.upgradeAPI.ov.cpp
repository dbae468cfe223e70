// The computer's code number for the maker's web service.
#include "core/Velm.upgradeAPI.ov.h"

#include "core/uCommFunc.h"

#include <QSysInfo>

namespace kv {

uint32_t ComputerHashCode() {
    QString identity = QString::fromLatin1(QSysInfo::machineUniqueId());
    if (identity.isEmpty()) identity = GetLocalComputerName();
    return uint32_t(StrToHashValue(identity));
}

} // namespace kv
