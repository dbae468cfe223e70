// What the editing frames of the stock vouchers share: number with its ">>" button, the partner
// button and edit, store room, date, employee, catalog kind, the price label, the ware lines in
// the line grid with their sums, pick lists and context menu, comments and the draft box; and
// what their edit contexts share: filling the frame from a voucher, writing it back, the input
// checks and the question before posting.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "basedata/B.EditFrame.h"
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
    bool HasLines = false; // the frame holds a line set
    QString WareSetXML, WareSetSummary;
    Currency WareSum, WareNumber;
    int WareLineCnt = 0;

    // Into a kind's detail record: room, catalog, employee, the lines' figures when the frame
    // holds lines, and the amount, the lines' sum before any discount.
    template <class TDetail> void WriteTo(TDetail& D) const {
        D.StoreRoomIID = StoreRoomIID;
        D.CatalogIID = CatalogIID;
        D.EmployeeName = EmployeeName;
        if (HasLines) {
            D.WareSetXML = WareSetXML;
            D.WareSetSummary = WareSetSummary;
            D.WareAmountbeforeDiscount = WareSum;
            D.WareNumber = WareNumber;
            D.WaresetLineCnt = WareLineCnt;
        }
        D.WareAmount = D.WareAmountbeforeDiscount;
    }
};
TStockVoucherInput ReadStockVoucherInput(TFrmStockVoucher& F);
// Raises at the first failure: number given, number not taken by another voucher of the kind,
// partner linked (OrganCaption names it), lines sound.
void CheckStockVoucherInput(TFrmStockVoucher& F, const QString& OrganCaption);
// The OK/Cancel question before posting; Cancel puts the focus on "草稿?" and answers false.
bool ConfirmStockPost(TFrmStockVoucher& F, const QString& Caption, const QString& Text);

// The edit context of a stock frame TFrame over vouchers of class TElement: reading, writing
// and writing with a status take a TElement only; the kinds supply Readfrom, WriteTo and the
// checks.
template <class TFrame, class TElement>
class TStockVoucherEditContext : public TFrameEditContext<TFrame>, public virtual IObjEditStatusContext {
public:
    // 0 for a voucher of the kind, 1 for anything else.
    HRESULT ReadObj(IInterface* Object) override {
        auto* element = dynamic_cast<TElement*>(Object);
        if (!element) return 1;
        Readfrom(element);
        return S_OK;
    }
    // 0 for a voucher of the kind, E_FAIL for anything else.
    HRESULT WriteObj(IInterface* Object) override {
        auto* element = dynamic_cast<TElement*>(Object);
        if (!element) return E_FAIL;
        WriteTo(element);
        return S_OK;
    }
    // WriteObj, then status -1 for index 0 and 0 for index 1.
    HRESULT WriteObjWithStatus(IInterface* Object, int Index) override {
        auto* element = dynamic_cast<TElement*>(Object);
        if (!element) return E_FAIL;
        WriteTo(element);
        if (Index == 0) element->SetVrStatus(-1);
        if (Index == 1) element->SetVrStatus(0);
        return S_OK;
    }
    void Get_StatusCaptions(QStringList& Captions) override {
        Captions = {u"存为草稿(&D)"_qs, u"单据过帐(&P)"_qs};
    }

protected:
    virtual void Readfrom(TElement* Element) = 0;
    virtual void WriteTo(TElement* Element) = 0;
};

// The append context of a stock edit context: "自动编号" and "保持单据日期", both on.
template <class TEditContext> class TStockVoucherAppendContext : public TEditContext, public virtual IObjAppendContext {
public:
    void Init_HoldValues(QStringList& Captions, int32_t& Mask) override {
        Captions = {u"自动编号"_qs, u"保持单据日期"_qs};
        Mask = 3;
    }
};

} // namespace kv
