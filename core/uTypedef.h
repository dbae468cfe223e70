// Plain records that several subsystems exchange: a rectangle of four sides and a known
// account-book address with its title. Records only; no behaviour lives here.
#pragma once

#include <QString>

namespace kv {

// A rectangle by its four edges (screen pixels or millimetres, as its user says).
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

// A known account-book address and its display title.
struct TUNCINFO {
    QString UNC;
    QString Title;
};

} // namespace kv
