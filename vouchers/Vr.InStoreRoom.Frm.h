// The editing frame of the in-store voucher: number, provider, store room, date, employee,
// catalog kind, the ware lines in the line grid with their sums, comments and the draft box.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "core/Currency.h"
#include "product/Kv.AccountBook.Buff.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolButton;

namespace kv {

class IWareElement;
class IWareSet;
class TAdvDrawGrid;
class TElementEdit;
class TElmentListCombo;

class TFrmInStoreRoom : public QWidget {
public:
    explicit TFrmInStoreRoom(QWidget* Parent = nullptr);

    // The catalog kind of the list's choice; an index outside the five reads as the cash sale.
    TGUID GetCatalogIID() const;
    // An unknown kind selects the first.
    void SetCatalogIID(const TGUID& Value);
    // The price of a line whose ware was just chosen: the last purchase price (two decimals)
    // while a provider is linked, else the reference purchase price. Always true.
    bool OnGetPerPrice(IWareElement* Ware, Currency& PerPrice);
    // The pick list of a line's cell: stock per store room in the quantity column, the price
    // guide in the price column; false for the other columns.
    bool GetPickList(int Kind, int GridRow, QStringList& Items);
    // Proposes the next free number of the voucher's month.
    void SetSN();
    // Looks up the wares for the text typed in the current line.
    void SelectWare();
    // LbPriceRate tells that new lines take the last purchase price.
    void ShowsLastPrice();

    QLabel* LbTitle;
    QToolButton* Lsn;               // "单据编号>>"
    QLineEdit* ESN;
    QToolButton* bSelectProvider;   // "供货商...  "
    TElementEdit* EProviderElement;
    TElmentListCombo* EStoreRoomElement;
    QDateEdit* EVrDate;
    QComboBox* EEmployee_Name;
    QComboBox* ECatalog;
    QLabel* LbPriceRate;            // "单价=参考进价" or "单价=最近进价"
    TAdvDrawGrid* DrawGrid1;
    QPlainTextEdit* EComments;
    QCheckBox* EisDraft;            // "草稿?"
    QMenu* ppmUnknown;

    Ref<ISqlAccountBookElement> AccountBook;
    TInStoreRoomBuff BackBuff;
    Ref<IWareSet> WareSet;

private:
    // The grid's right click: its line menu as ppmUnknown, or no menu.
    void GridContextMenu(const QPoint& ViewportPos);

};

} // namespace kv
