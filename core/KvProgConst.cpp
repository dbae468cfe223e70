// The values of the product's constant record.
#include "core/KvProgConst.h"

namespace kv {

// Builds a single record on the first call and answers a reference to that same object on every
// later one. The initialisers fill TProgConst by position, so adding or moving a value must follow
// the type's order.
const TProgConst& KvProgConst() {
    static const TProgConst value{
        TGUID::FromLiteral("{15FBCC03-1D47-490D-A02B-707810F1EA2B}"),
        QStringLiteral("zezer(ar)"),
        QStringLiteral("14.35"),
        QStringLiteral("SOFTWARE\\Velmora\\Kv\\13"),
        QStringLiteral("KvUI.Dll"),
        QStringLiteral("Velmora 汽配软件 —— 让汽配生意更简单 http://www.velmora.example/"),
        QStringLiteral("http://www.velmora.example/kv/upgradelog.htm"),
        QStringLiteral("Kv13Data"),
        TGUID::FromLiteral("{6A6E1CE3-A1E1-45C6-948A-066FE7881DBD}"),
        TGUID::FromLiteral("{80DB0650-5889-4026-8C69-628BF36C5FB6}"),
        QStringLiteral("tobu"),
        QStringLiteral("qupltranzi"),
        QStringLiteral("100200300"),
    };
    return value;
}

} // namespace kv
