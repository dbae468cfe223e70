// Filling ware lines from the text typed into the line grid: the element selection window is
// opened on the ware manager with that text, and each chosen ware is set on a line, from the
// current line down; existing lines get their ware replaced, lines are appended only where the
// set ends. One ware chosen for a typed 13-character code (a bar code) moves on to the first
// column of the next line, so that the next code can be typed at once.
#pragma once

#include "core/Interface.h"

#include <cstdint>

namespace kv {

class ISqlAccountBookElement;
class TAdvDrawGrid;

// The text form of the ware manager's GUID, the path under which the account book finds it.
inline constexpr char16_t WareManagerPath[] = u"{406664D3-0A68-4747-8341-D719F84F29E9}";

struct TGridSelectBuilder {
    TAdvDrawGrid* InputGrid = nullptr;
    Ref<ISqlAccountBookElement> AccountBook;

    // Runs the selection; Column is the grid column to go to once wares were chosen. A
    // cancelled selection changes nothing.
    void SelectWareExecute(int32_t Column);
};

} // namespace kv
