// The logged-in user's change-password dialog: the old password, then the new one twice, as
// the reset dialog takes them.
#pragma once

#include "basedata/uFmResetPass.h"

namespace kv {

class TFmChangePass : public TFmResetPass {
public:
    explicit TFmChangePass(QWidget* Parent = nullptr);

    QLineEdit* EOldPass; // "原来密码(&O)"
};

} // namespace kv
