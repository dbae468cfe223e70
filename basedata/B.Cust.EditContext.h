// The customer's edit and append contexts: they make the frame, fill it from a customer,
// check it when the user confirms and write it back. The shape of these contexts (frame made
// on demand, read and write only for their own element class, one hold option) is shared by
// the provider and link-man editors through TPartnerEditContext.
#pragma once

#include "basedata/B.Cust.Frm.h"

#include "core/Interface.h"
#include "core/uBaseClass.h"
#include "core/uUIdef.h"

#include <QString>
#include <QStringList>

#include <memory>

class QLineEdit;
class QWidget;

namespace kv {

class TCustElement;

// The balloon "必录项" at the control with the text; answers false, so that DoOK can return it.
bool RequiredBalloon(QWidget* Control, const QString& Text);
// "[<Name>]不能为空。"
QString NotEmptyText(const QString& Name);
// The text for an empty number: "[单据编号]不能为空。" and the hint at the number button.
QString EmptyNumberText();

// Frame F edits element class E; Fill(F, E) and Save(F, E) are the subclass's.
template <class F, class E> class TPartnerEditContext : public TLifeObject, public virtual IObjEditContext {
public:
    bool CreateUI() override {
        Frm = std::make_unique<F>();
        return true;
    }
    bool AttachUI(QWidget* Parent) override;
    void DetachUI() override;
    HRESULT ReadObj(IInterface* Object) override {
        E* element = dynamic_cast<E*>(Object);
        if (!element || !Frm) return 1;
        Fill(*element);
        return 0;
    }
    HRESULT WriteObj(IInterface* Object) override {
        E* element = dynamic_cast<E*>(Object);
        if (!element || !Frm) return E_FAIL;
        Save(*element);
        return 0;
    }

    std::unique_ptr<F> Frm;

protected:
    virtual void Fill(E& Element) = 0;
    virtual void Save(E& Element) = 0;
};

// The single hold option "自动编号", checked.
void PartnerHoldValues(QStringList& Captions, int32_t& Mask);

class TCustEditContext : public TPartnerEditContext<TFrmCust, TCustElement> {
public:
    TCustEditContext();
    ~TCustEditContext() override;
    QString Get_Caption() override { return u"客户"_qs; }
    // The number, then the name of the shown page.
    bool DoOK() override;

protected:
    void Fill(TCustElement& Element) override;
    void Save(TCustElement& Element) override;
};

class TCustAppendContext : public TCustEditContext, public virtual IObjAppendContext {
public:
    void Init_HoldValues(QStringList& Captions, int32_t& Mask) override { PartnerHoldValues(Captions, Mask); }
};

// Places the frame as the only child of the parent; removes it from its parent.
void AttachPartnerFrame(QWidget* Frame, QWidget* Parent);
void DetachFrame(QWidget* Frame);

template <class F, class E> bool TPartnerEditContext<F, E>::AttachUI(QWidget* Parent) {
    AttachPartnerFrame(Frm.get(), Parent);
    return true;
}

template <class F, class E> void TPartnerEditContext<F, E>::DetachUI() {
    DetachFrame(Frm.get());
}

} // namespace kv
