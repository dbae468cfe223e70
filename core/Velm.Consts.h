// Shared status constants: the end states of an approval process with their texts, and the
// kinds of account-book connection. An approval keeps its state as a GUID: GUID_NULL before
// it starts, the GUID of its current step while in progress, or one of the two end states.
#pragma once

#include "core/Guid.h"

#include <QString>

namespace kv {

inline constexpr TGUID ApprovedStepIID = TGUID::FromLiteral("{DA6FC26D-1343-4D98-992E-28CF1BD54165}");
inline constexpr TGUID RejectedStepIID = TGUID::FromLiteral("{C40C55B8-B801-4DE4-8018-031F2EF51AA0}");

// 0 not handled (GUID_NULL), 1 in progress, 2 approved, 3 rejected.
int ApprovalStatusOf(const TGUID& status);
// "未处理", "进行中", "通过" or "否决".
QString ApprovalStatusText(const TGUID& status);
bool IsApprovalFinished(const TGUID& status);
bool IsApproved(const TGUID& status);
bool IsApprovalInProgress(const TGUID& status);

// Based on int: a number read from an address or a file that names no kind is still a
// value of the type (an unknown kind), never undefined behaviour.
enum TConnectionType : int { ct_UNknown, ct_JET4, ct_MSSql, ct_Sqlite, ct_JLD, ct_VLD };

} // namespace kv
