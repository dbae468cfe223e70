// The web page element.
#include "core/velm.HtmlPage.h"

namespace kv {

QString TURLPageElement::TypeName() {
    return QStringLiteral("网页");
}

} // namespace kv
