// Ware-line checks of the voucher grids.
#include "vouchers/Kv.ValidCheck.h"

#include "Core.UI/Velm.GridEdit.h"
#include "product/Kv.def.h"
#include "vouchers/Vr.StockVoucher.h"

#include <functional>

namespace kv {

namespace {

// Walks the lines with a ware in order; Bad answers the hint of a bad line, empty for a sound one,
// shown at the line's cell in column Col.
void CheckWareLines(TAdvDrawGrid* Grid, const std::function<QString(IWareRow* Row, IWareElement* Ware)>& Bad,
                    int Col = TKvValidCheck::QuantityColumn) {
    const Ref<ICollection> set = Supports<ICollection>(Grid->RowSet());
    const Ref<IInterfaceList> lines = set ? set->Get_Elements() : Ref<IInterfaceList>();
    for (int i = 0; lines && i < lines->Count(); ++i) {
        const Ref<IWareRow> row = Supports<IWareRow>(lines->Get(i));
        if (!row) continue;
        const Ref<IWareElement> ware = row->Get_WareElement();
        if (!ware) continue;
        const QString hint = Bad(row.get(), ware.get());
        if (!hint.isEmpty()) TKvValidCheck::RaiseAtCell(Grid, Col, i + 1, hint);
    }
}

} // namespace

void TKvValidCheck::RaiseAtCell(TAdvDrawGrid* Grid, int ACol, int ARow, const QString& Hint) {
    const QRect cell = Grid->CellRect(ACol, ARow);
    const QPoint corner = Grid->mapToGlobal(Grid->ClientToWidget(cell.bottomRight() + QPoint(1, 1)));
    TExceptMaker{SValidInvalidData, Hint}.RaisePtValidException(corner - QPoint(2, 2));
}

void TKvValidCheck::CheckWareset(TAdvDrawGrid* Grid) {
    const Ref<IWareSet> set = Supports<IWareSet>(Grid->RowSet());
    if (!set) return;
    QPoint at;
    QString info;
    if (!set->IsIntegrity(at, info)) RaiseAtCell(Grid, at.x() + 1, at.y() + 1, info);
}

void TKvValidCheck::CheckOut_NegativeNum(TAdvDrawGrid* Grid) {
    CheckWareLines(Grid, [](IWareRow* Row, IWareElement*) {
        return Row->Get_Number() < Currency() ? u"无权限红字(负数)出库"_qs : QString();
    });
}

void TKvValidCheck::CheckOut_NegativeStorage(TAdvDrawGrid* Grid, const TGUID& StoreRoomIID, ISqlDataConn* Conn,
                                             int NumberCol) {
    // The lines of one ware are added up before they are held against its stock: held one by
    // one, two lines of 3 would pass against a stock of 4.
    const Ref<ICollection> set = Supports<ICollection>(Grid->RowSet());
    const Ref<IInterfaceList> lines = set ? set->Get_Elements() : Ref<IInterfaceList>();
    const QSet<TGUID> short_ = ShortOfStockWares(lines.get(), StoreRoomIID, WaresInTable(Conn, lines.get()));
    if (short_.isEmpty()) return;
    CheckWareLines(
        Grid,
        [&](IWareRow*, IWareElement* Ware) { return short_.contains(Ware->IID()) ? u"无权限负库存出库"_qs : QString(); },
        NumberCol);
}

void TKvValidCheck::CheckOut_ZeroPrice(TAdvDrawGrid* Grid) {
    CheckWareLines(Grid, [](IWareRow* Row, IWareElement*) {
        return Row->Get_PerPrice().IsZero() ? u"无权限零价格出库"_qs : QString();
    });
}

} // namespace kv
