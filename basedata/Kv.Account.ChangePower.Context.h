// Editing rights in the rights frame: the rights of one account, and one rights text chosen
// for several accounts at once (the batch command "调整权限").
#pragma once

#include "basedata/B.EditFrame.h"
#include "basedata/Kv.Account.ChangePower.Frm.h"

#include "accountbook/Sql.AuthoritySet.h"

namespace kv {

class TKvAccountElement;

// The rights of one TKvAccountElement: the grid shows its rights set; OK writes the set's
// tagged text into its Authority_XML.
class TAccountChangePowerContext : public TFrameEditContext<TFrmAccountChangePower> {
public:
    Ref<IAuthoritySet> AuthorityRowSet;

    QString Get_Caption() override { return u"权限"_qs; }
    bool DoOK() override { return true; }
    // 0 for an account, 1 for anything else.
    HRESULT ReadObj(IInterface* Object) override;
    // 0 for an account, E_FAIL for anything else.
    HRESULT WriteObj(IInterface* Object) override;
};

// The rights of several accounts: the buffer is a TBtChangPowerParam. The heading names the
// first three accounts ("; " between them), "%s等%d位" with the count when there are more; the
// grid starts from the rights of Param.Account; OK stores the tagged text in Param.PowerXML.
class TBatchPowerContext : public TLifeObject, public virtual IBuffEditContext {
public:
    std::unique_ptr<TFrmAccountChangePower> Frm;
    Ref<IAuthoritySet> AuthorityRowSet;

    bool CreateUI() override;
    bool AttachUI(QWidget* Parent) override;
    void DetachUI() override;
    QString Get_Caption() override { return u"权限"_qs; }
    bool DoOK() override { return true; }
    HRESULT ReadBuff(void* Buffer) override;
    HRESULT WriteBuff(void* Buffer) override;
};

// The heading of the batch frame for the elements' captions and their number.
QString BatchPowerHeading(const QList<Ref<IInterface>>& Elements);

} // namespace kv
