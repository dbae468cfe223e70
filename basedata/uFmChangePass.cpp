// The change-password dialog's old-password edit, first in the tab order.
#include "basedata/uFmChangePass.h"

#include <QLineEdit>

namespace kv {

TFmChangePass::TFmChangePass(QWidget* Parent) : TFmResetPass(Parent) {
    setObjectName(u"FmChangePass"_qs);
    EOldPass = AddPassEdit(u"EOldPass"_qs, u"原来密码(&O)"_qs, 0);
    setTabOrder(EOldPass, EPassWrd);
    setTabOrder(EPassWrd, ERptPassWrd);
}

} // namespace kv
