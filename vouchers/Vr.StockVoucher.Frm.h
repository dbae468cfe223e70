// What the editing frames of the stock vouchers share: number with its ">>" button, the partner
// button and edit, store room, date, employee, catalog kind, the price label, the ware lines in
// the line grid with their sums, pick lists and context menu, comments and the draft box; and
// what their edit contexts share: filling the frame from a voucher, writing it back, the input
// checks and the question before posting.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "core/Currency.h"
#include "elements/Velm.Element.def.h"

#include <QList>
#include <QString>
#include <QStringList>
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
class TStockVoucherElement;
class TWareSet;

// The texts and kinds that make a stock frame one kind's.
struct TStockFrameFace {
    QString ObjectName;     // "FrmInStoreRoom"
    QString Title;          // "配件入库单"
    QString OrganButton;    // "供货商...  "
    QString OrganEditName;  // the object name of the partner edit
    QString DateLabel;      // "入库日期"
    QString RoomLabel;      // "库房"
    QString CatalogLabel;   // "入库类型"
    QStringList Catalogs;   // the catalog list's texts
    QList<TGUID> CatalogIIDs;
    QString PriceRate;      // the price label's first text
    QString TbName;         // the voucher table, for the number button
};

class TFrmStockVoucher : public QWidget {
public:
    ~TFrmStockVoucher() override;

    // The catalog kind of the list's choice; an index outside the list reads as the cash sale.
    TGUID GetCatalogIID() const;
    // An unknown kind selects the first.
    void SetCatalogIID(const TGUID& Value);
    // The price of a line whose ware was just chosen. Always true.
    virtual bool OnGetPerPrice(IWareElement* Ware, Currency& PerPrice) = 0;
    // The pick list of a line's cell: stock per store room in the quantity column (5); false
    // for the other columns.
    virtual bool GetPickList(int Kind, int GridRow, QStringList& Items);
    // Proposes the next free number of the voucher's month.
    void SetSN();
    // Looks up the wares for the text typed in the current line.
    void SelectWare();
    // The ware of line GridRow (grid rows count from 1); null for none.
    Ref<IWareElement> RowWare(int GridRow);

    QLabel* LbTitle;
    QToolButton* Lsn;               // "单据编号>>"
    QLineEdit* ESN;
    QToolButton* bSelectOrgan;      // the partner button
    TElementEdit* EOrganElement;
    TElmentListCombo* EStoreRoomElement;
    QDateEdit* EVrDate;
    QComboBox* EEmployee_Name;
    QComboBox* ECatalog;
    QLabel* LbPriceRate;
    TAdvDrawGrid* DrawGrid1;
    QPlainTextEdit* EComments;
    QCheckBox* EisDraft;            // "草稿?"
    QMenu* ppmUnknown;

    Ref<ISqlAccountBookElement> AccountBook;
    Ref<IWareSet> WareSet;

protected:
    TFrmStockVoucher(const TStockFrameFace& Face, QWidget* Parent);
    // The voucher as it was read: its connection and header, for the number and its uniqueness.
    virtual Ref<ISqlDataConn> BackConn() const = 0;
    virtual TVelmDataView::VoucherPrem BackHeader() const = 0;

private:
    // The grid's right click: its line menu as ppmUnknown, or no menu.
    void GridContextMenu(const QPoint& ViewportPos);

    QList<TGUID> FCatalogs;
    QString FTbName;

    friend void CheckStockVoucherInput(TFrmStockVoucher& F, const QString& OrganCaption);
};

// ---- The edit contexts' shared steps

// The frame from the voucher: book, draft box, number, date, comments, store rooms (the first
// when the voucher's is not among them), catalog, employee with the names used before, and the
// lines with the frame's price function. With AlwaysEmptyLine one empty line is appended; else
// only to a voucher without lines.
void ReadStockVoucher(TFrmStockVoucher& F, TStockVoucherElement* Element, bool AlwaysEmptyLine);
// Status (-1 with "草稿?", else 0), comments, number and date into the voucher.
void WriteStockVoucherHeader(TFrmStockVoucher& F, TStockVoucherElement* Element);
// What the frame holds for the kind's record: store room, catalog, employee and the line set
// as XML text with its summary, sum, quantity and line count.
struct TStockVoucherInput {
    TGUID StoreRoomIID, CatalogIID;
    QString EmployeeName;
    QString WareSetXML, WareSetSummary;
    Currency WareSum, WareNumber;
    int WareLineCnt = 0;
};
TStockVoucherInput ReadStockVoucherInput(TFrmStockVoucher& F);
// Raises at the first failure: number given, number not taken by another voucher of the kind,
// partner linked (OrganCaption names it), lines sound.
void CheckStockVoucherInput(TFrmStockVoucher& F, const QString& OrganCaption);
// The OK/Cancel question before posting; Cancel puts the focus on "草稿?" and answers false.
bool ConfirmStockPost(TFrmStockVoucher& F, const QString& Caption, const QString& Text);

} // namespace kv
