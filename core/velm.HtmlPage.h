// The element that stands for an outside web page, so that a link to a web address is
// navigated to like any element: the main window shows it on its web view page.
// It has no identity (GUID_NULL) and nothing to refresh.
#pragma once

#include "core/uBaseClass.h"
#include "core/uinterface.h"

#include <QString>

namespace kv {

class TURLPageElement : public TSimpleUniqueElement, public virtual IViewElement {
public:
    TURLPageElement(const QString& url, const QString& title) : FUrl(url), FTitle(title) {}

    TGUID IID() override { return GUID_NULL; }
    QString Caption() override { return FTitle; }
    QString Hint() override { return FTitle; }
    QString TypeName() override; // "网页"
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return nullptr; }
    int ViewBy() override { return 3; }               // the web view page
    Variant Data() override { return Variant(FUrl); } // the address the page loads

private:
    QString FUrl;
    QString FTitle;
};

} // namespace kv
