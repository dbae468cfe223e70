// The entries of a view's navigation bar: a link with a title whose target is looked up when
// it is followed (TShortCutElement), a plain text (TTextElement), and the builder that makes
// either from a title and a link.
#pragma once

#include "core/Velm.Types.h"
#include "core/uBaseClass.h"
#include "core/uinterface.h"

#include <QString>

namespace kv {

using TLinkValue = TRefValue<Ref<IInterface>>;

class TShortCutElement : public TInterfacedElement, public virtual IShortCutElement {
public:
    TShortCutElement(QString Title, TLinkValue VLink) : FTitle(std::move(Title)), FVLink(std::move(VLink)) {}

    TGUID IID() override { return GUID_NULL; }
    QString Caption() override { return FTitle; }
    QString Hint() override { return FTitle; }
    QString TypeName() override { return QString(); }
    // The given element, or the link function's answer now (asked on every call); null when
    // the link has neither.
    Ref<IInterface> QueryLinkElement() override { return FVLink.GetValue(); }

private:
    QString FTitle;
    TLinkValue FVLink;
};

class TTextElement : public TInterfacedElement, public virtual ITextElement {
public:
    explicit TTextElement(QString Title) : FTitle(std::move(Title)) {}

    TGUID IID() override { return GUID_NULL; }
    QString Caption() override { return FTitle; }
    QString Hint() override { return FTitle; }
    QString TypeName() override { return QString(); }

private:
    QString FTitle;
};

struct TShortCutBuilder {
    QString Title;
    TLinkValue VLink;

    Ref<IShortCutElement> MakeShortCut() const { return MakeRef<TShortCutElement>(Title, VLink); }
    Ref<ITextElement> MakeText() const { return MakeRef<TTextElement>(Title); }
};

} // namespace kv
