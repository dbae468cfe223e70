// The provider's edit and append contexts: the frame filled from a provider, the name check
// when the user confirms, and the write back.
#pragma once

#include "basedata/B.Cust.EditContext.h"
#include "basedata/B.Provider.Frm.h"

namespace kv {

class TProviderElement;

class TProviderEditContext : public TPartnerEditContext<TFrmProvider, TProviderElement> {
public:
    QString Get_Caption() override { return u"供货商"_qs; }
    // Only the name; the number may stay empty and names may repeat.
    bool DoOK() override;

protected:
    void Fill(TProviderElement& Element) override;
    void Save(TProviderElement& Element) override;
};

// Its hold option "自动编号" changes nothing: a new provider gets no number.
class TProviderAppendContext : public TProviderEditContext, public virtual IObjAppendContext {
public:
    void Init_HoldValues(QStringList& Captions, int32_t& Mask) override { AutoSNHoldValues(Captions, Mask); }
};

} // namespace kv
