// The link man's edit and append contexts: the frame filled from a link man, the number, name
// and mobile checks, and the write back, which leaves the link man without an organisation.
#pragma once

#include "basedata/B.Cust.EditContext.h"
#include "basedata/B.LinkMan.Frm.h"

namespace kv {

class TLinkManElement;

class TLinkManEditContext : public TPartnerEditContext<TFrmLinkMan, TLinkManElement> {
public:
    QString Get_Caption() override { return u"通讯录"_qs; }
    bool DoOK() override;

protected:
    void Fill(TLinkManElement& Element) override;
    void Save(TLinkManElement& Element) override;
};

// Its hold option "自动编号" changes nothing for link men.
class TLinkManAppendContext : public TLinkManEditContext, public virtual IObjAppendContext {
public:
    void Init_HoldValues(QStringList& Captions, int32_t& Mask) override { AutoSNHoldValues(Captions, Mask); }
};

} // namespace kv
