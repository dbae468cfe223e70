// Approval states and their texts.
#include "core/Velm.Consts.h"

#include <gtest/gtest.h>

using namespace kv;

// Runs one status id through the approval functions, with a row for each outcome: the null id, a
// fresh random id and the two reserved end ids.
TEST(VelmConsts, ApprovalStates) {
    // A random id differs from the null id and from both end ids, so it has to count as a step
    // still in progress.
    const TGUID step = CreateRandomGUID();
    struct Row {
        const char* name;
        TGUID status;
        int code;
        const char16_t* text;
        bool finished, approved, inProgress;
    } rows[] = {
        {"not handled", GUID_NULL, 0, u"未处理", false, false, false},
        {"a step", step, 1, u"进行中", false, false, true},
        {"approved", ApprovedStepIID, 2, u"通过", true, true, false},
        {"rejected", RejectedStepIID, 3, u"否决", true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ApprovalStatusOf(row.status), row.code);
        EXPECT_EQ(ApprovalStatusText(row.status), QString::fromUtf16(row.text));
        EXPECT_EQ(IsApprovalFinished(row.status), row.finished);
        EXPECT_EQ(IsApproved(row.status), row.approved);
        EXPECT_EQ(IsApprovalInProgress(row.status), row.inProgress);
    }
    EXPECT_EQ(int(ct_VLD), 5);
}
