// What every voucher editor uses: the checks of the ware lines in a voucher's line grid, each
// reporting the first bad line as a balloon at its cell, and (from the product's library) the
// selectors that let the user pick a provider, customer, link man or capital account.
#pragma once

#include "Core.UI/Velm.ValidCheck.h"
#include "accountbook/Velm.AccountBook.def.h"
#include "elements/Velm.Element.def.h"
#include "product/Kv.SelectorBuilder.h"

namespace kv {

class TAdvDrawGrid;

// The grid's row set answers IWareSet; line i is grid row i + 1. Each check raises a point
// validation exception (title "数据无效") at the bottom right of the bad cell and changes
// nothing; the out-store checks skip lines without a ware.
class TKvValidCheck : public TValidCheck {
public:
    // Column 5 of the grid: the quantity of the partners' lines.
    static constexpr int QuantityColumn = 5;

    // The row set's own integrity check, at the cell it names.
    static void CheckWareset(TAdvDrawGrid* Grid);
    // A quantity below 0: "无权限红字(负数)出库".
    static void CheckOut_NegativeNum(TAdvDrawGrid* Grid);
    // The first line of a ware whose lines together ask more than its stock in the store room:
    // "无权限负库存出库", at the line's cell in column NumberCol (its quantity). Wares are held
    // against the book's table through Conn.
    static void CheckOut_NegativeStorage(TAdvDrawGrid* Grid, const TGUID& StoreRoomIID, ISqlDataConn* Conn,
                                         int NumberCol = QuantityColumn);
    // A unit price of exactly 0: "无权限零价格出库".
    static void CheckOut_ZeroPrice(TAdvDrawGrid* Grid);

    // The balloon at grid cell (ACol, ARow).
    [[noreturn]] static void RaiseAtCell(TAdvDrawGrid* Grid, int ACol, int ARow, const QString& Hint);
};

} // namespace kv
