// Editing a new account in the new-account frame: reading the account into it, the checks of
// OK in their order (login name given and of the shape a hosted book takes, login name free,
// also once folded, the password typed the same twice), the write-back with the password's
// digest; and the registration of every account dialog.
#pragma once

#include "basedata/B.EditFrame.h"
#include "basedata/Kv.Account.Append.Frm.h"

namespace kv {

class TAccountEditContext : public TFrameEditContext<TFrmKvAccount> {
public:
    QString Get_Caption() override { return u"用户与帐户"_qs; }
    // The first failing check shows its message and keeps the dialog open.
    bool DoOK() override;
    // 0 for an account, 1 for anything else (the frame untouched).
    HRESULT ReadObj(IInterface* Object) override;
    // 0 for an account, E_FAIL for anything else.
    HRESULT WriteObj(IInterface* Object) override;
};

class TAccountAppendContext : public TAccountEditContext, public virtual IObjAppendContext {
public:
    // "自动编号", checked; the account does not act on it.
    void Init_HoldValues(QStringList& Captions, int32_t& Mask) override { AutoSNHoldValues(Captions, Mask); }
};

// Fills the account slots (new account, rights of one and of several accounts, password reset)
// and the logged-in user's change-password dialog.
void RegisterAccountDialogs();

} // namespace kv
