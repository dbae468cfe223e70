// Approval states and their texts.
#include "core/Velm.Consts.h"

namespace kv {

// The two end states are tested first and GUID_NULL last, so any other GUID counts as a running
// step and gives 1. ApprovalStatusText uses the result unchecked as an index, so it must stay
// within 0 to 3.
int ApprovalStatusOf(const TGUID& status) {
    if (status == ApprovedStepIID) return 2;
    if (status == RejectedStepIID) return 3;
    return status == GUID_NULL ? 0 : 1;
}

QString ApprovalStatusText(const TGUID& status) {
    static const char16_t* const texts[] = {u"未处理", u"进行中", u"通过", u"否决"};
    return QString::fromUtf16(texts[ApprovalStatusOf(status)]);
}

bool IsApprovalFinished(const TGUID& status) {
    return status == ApprovedStepIID || status == RejectedStepIID;
}

bool IsApproved(const TGUID& status) {
    return status == ApprovedStepIID;
}

bool IsApprovalInProgress(const TGUID& status) {
    return status != GUID_NULL && !IsApprovalFinished(status);
}

} // namespace kv
