// The editing frames of vouchers with ware lines. The frame base every such frame takes: title,
// number with its ">>" button, date, the ware lines in the line grid with the ware lookup, the
// per-column pick lists and the line menu, comments; with the steps its edit contexts share
// (the frame from a voucher, the lines and header back, the number checks). The stock part the
// in-store and out-store frames add: partner, store room, employee, catalog kind, price label
// and draft box, with their contexts' steps and the question before posting.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "basedata/B.EditFrame.h"
#include "core/Currency.h"
#include "elements/Velm.Element.def.h"
#include "product/Kv.def.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolButton;

namespace kv {

class IWareElement;
class TAdvDrawGrid;
class TElementEdit;
class TDBVoucher;
class TElmentListCombo;
class TStockVoucherElement;
class TWareSet;

// The texts and grid that make a ware-line frame one kind's.
struct TWareFrameFace {
    QString ObjectName;   // "FrmOrder"
    QString Title;        // "配件订购单"
    QString TbName;       // the voucher table, for the number button and its uniqueness
    QList<int> ColWidths; // the line grid's columns, the row-number column first
    int NumberColumn = 5; // the grid column of a line's quantity, where the ware lookup lands
};

// The frame base: the controls every voucher with ware lines shows. The kinds place their own
// controls into HeadGrid (between the title and the lines) and FootRow (right of the comments).
class TFrmWareVoucher : public QWidget {
public:
    ~TFrmWareVoucher() override;

    // The price of a line whose ware was just chosen. Always true.
    virtual bool OnGetPerPrice(IWareElement* Ware, Currency& PerPrice) = 0;
    // The pick list of a line's cell (grid rows count from 1); false: none. None here.
    virtual bool GetPickList(int Kind, int GridRow, QStringList& Items);
    // Proposes the next free number of the voucher's month.
    void SetSN();
    // Looks up the wares for the text typed in the current line; the cursor lands on the
    // chosen line's quantity.
    void SelectWare();
    // The ware of line GridRow (grid rows count from 1); null for none.
    Ref<IWareElement> RowWare(int GridRow);
    // The stock per store room of line GridRow's ware; false without a ware.
    bool StockPickList(int GridRow, QStringList& Items);
    // The price guide of line GridRow's ware for the partner (null for none) and the voucher
    // interface Kind, one "<description>=<amount>" per price; false without a ware or a guide.
    bool PriceGuidePickList(int GridRow, IInterface* Organ, const TGUID& Kind, QStringList& Items);
    // Whether another voucher of the kind, posted or draft, carries the number typed.
    bool SNTaken();

    QLabel* LbTitle;
    QToolButton* Lsn; // "单据编号>>"
    QLineEdit* ESN;
    QDateEdit* EVrDate;
    TAdvDrawGrid* DrawGrid1;
    QPlainTextEdit* EComments;
    QMenu* ppmUnknown;

    Ref<ISqlAccountBookElement> AccountBook;
    Ref<IWareSet> WareSet;

protected:
    TFrmWareVoucher(const TWareFrameFace& Face, QWidget* Parent);
    // The voucher as it was read: its connection and header, for the number and its uniqueness.
    virtual Ref<ISqlDataConn> BackConn() const = 0;
    virtual TVelmDataView::VoucherPrem BackHeader() const = 0;

    // A caption label of the frame.
    QLabel* NewCaption(const QString& Text);
    // A partner's select button (which runs the edit's selection) and its element edit.
    TElementEdit* NewOrganEdit(const QString& ButtonText, const QString& EditName, QToolButton*& Button);
    // The employee: free text with the names used before as items.
    QComboBox* NewEmployeeCombo();
    // The tab order along the widgets.
    void SetTabChain(const QList<QWidget*>& Widgets);

    QGridLayout* HeadGrid;
    QHBoxLayout* FootRow;

private:
    // The grid's right click: its line menu as ppmUnknown, or no menu.
    void GridContextMenu(const QPoint& ViewportPos);

    QString FTbName;
    int FNumberColumn;
};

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

// The stock part: partner, store room, employee, catalog kind, price label, draft box.
class TFrmStockVoucher : public TFrmWareVoucher {
public:
    // The catalog kind of the list's choice; an index outside the list reads as the cash sale.
    TGUID GetCatalogIID() const;
    // An unknown kind selects the first.
    void SetCatalogIID(const TGUID& Value);
    // Stock per store room in the quantity column (5), the price guide for the partner in the
    // price column (6); false for the other columns.
    bool GetPickList(int Kind, int GridRow, QStringList& Items) override;

    QToolButton* bSelectOrgan;      // the partner button
    TElementEdit* EOrganElement;
    TElmentListCombo* EStoreRoomElement;
    QComboBox* EEmployee_Name;
    QComboBox* ECatalog;
    QLabel* LbPriceRate;
    QCheckBox* EisDraft;            // "草稿?"

protected:
    TFrmStockVoucher(const TStockFrameFace& Face, QWidget* Parent);

private:
    QList<TGUID> FCatalogs;
    TGUID FGuideKind; // the voucher interface whose price guide the lines get
};

// ---- The edit contexts' shared steps

// The frame base from the voucher: book, number, date, comments, and the voucher's editable line
// set with the frame's price function: the lines the frame shows, kept, when their text is the
// voucher's LinesXml, else NewLines(). With AlwaysEmptyLine one empty line is appended to lines
// read anew; else only to a voucher without lines.
void ReadWareVoucher(TFrmWareVoucher& F, TDBVoucher* Element, const QString& LinesXml,
                     const std::function<Ref<IInterface>()>& NewLines, bool AlwaysEmptyLine);
// Comments, number and date (its day) into the voucher.
void WriteWareVoucherHeader(TFrmWareVoucher& F, TDBVoucher* Element);
// The frame's line set as XML text with its summary, sum, quantity and line count.
struct TWareLinesInput {
    bool HasLines = false; // the frame holds a line set
    QString WareSetXML, WareSetSummary;
    Currency WareSum, WareNumber;
    int WareLineCnt = 0;

    // The lines' text, summary, quantity and count into a kind's detail record when the frame
    // holds lines; the sum is the kind's to place.
    template <class TDetail> void WriteLinesTo(TDetail& D) const {
        if (!HasLines) return;
        D.WareSetXML = WareSetXML;
        D.WareSetSummary = WareSetSummary;
        D.WareNumber = WareNumber;
        D.WaresetLineCnt = WareLineCnt;
    }
    // WriteLinesTo, and the sum as the amount.
    template <class TDetail> void WriteTo(TDetail& D) const {
        WriteLinesTo(D);
        if (HasLines) D.WareAmount = WareSum;
    }
};
TWareLinesInput ReadWareLinesInput(TFrmWareVoucher& F);
// Raises "[单据编号]不能为空。" at the number when it is empty.
void CheckVoucherSN(TFrmWareVoucher& F);

// The stock frame from the voucher: the base, then draft box, store rooms (the first when the
// voucher's is not among them), catalog and employee with the names used before.
void ReadStockVoucher(TFrmStockVoucher& F, TStockVoucherElement* Element, bool AlwaysEmptyLine);
// Status (-1 with "草稿?", else 0), comments, number and date into the voucher.
void WriteStockVoucherHeader(TFrmStockVoucher& F, TStockVoucherElement* Element);
// What the stock frame holds for the kind's record: the lines, store room, catalog, employee.
struct TStockVoucherInput : TWareLinesInput {
    TGUID StoreRoomIID, CatalogIID;
    QString EmployeeName;

    // Into a kind's detail record: room, catalog, employee, the lines' figures when the frame
    // holds lines, and the amount, the lines' sum before any discount.
    template <class TDetail> void WriteTo(TDetail& D) const {
        D.StoreRoomIID = StoreRoomIID;
        D.CatalogIID = CatalogIID;
        D.EmployeeName = EmployeeName;
        WriteLinesTo(D);
        if (HasLines) D.WareAmountbeforeDiscount = WareSum;
        D.WareAmount = D.WareAmountbeforeDiscount;
    }
};
TStockVoucherInput ReadStockVoucherInput(TFrmStockVoucher& F);
// Raises at the first failure: number given, number not taken by another voucher of the kind,
// partner linked (OrganCaption names it), lines sound.
void CheckStockVoucherInput(TFrmStockVoucher& F, const QString& OrganCaption);
// The OK/Cancel question before posting; Cancel puts the focus on "草稿?" and answers false.
bool ConfirmStockPost(TFrmStockVoucher& F, const QString& Caption, const QString& Text);

// The edit context of a ware-line frame TFrame over vouchers of class TElement: reading and
// writing take a TElement only; the kinds supply Readfrom and WriteTo.
template <class TFrame, class TElement> class TWareVoucherEditContext : public TFrameEditContext<TFrame> {
public:
    // 0 for a voucher of the kind, 1 for anything else. A dialog shown again over the voucher
    // (after a save that did not end) gets the lines this context last wrote into it, which
    // ReadWareVoucher keeps while they are still the voucher's.
    HRESULT ReadObj(IInterface* Object) override {
        auto* element = dynamic_cast<TElement*>(Object);
        if (!element) return 1;
        if (!this->Frm->WareSet) {
            this->Frm->WareSet = FWrittenLines;
            this->Frm->AccountBook = FWrittenBook;
        }
        Readfrom(element);
        return S_OK;
    }
    // 0 for a voucher of the kind, E_FAIL for anything else.
    HRESULT WriteObj(IInterface* Object) override {
        auto* element = dynamic_cast<TElement*>(Object);
        if (!element) return E_FAIL;
        WriteTo(element);
        KeepWrittenLines();
        return S_OK;
    }

protected:
    virtual void Readfrom(TElement* Element) = 0;
    virtual void WriteTo(TElement* Element) = 0;
    // Remembers the lines the frame holds as the ones written into the voucher.
    void KeepWrittenLines() {
        FWrittenLines = this->Frm->WareSet;
        FWrittenBook = this->Frm->AccountBook;
    }

private:
    Ref<IWareSet> FWrittenLines;
    Ref<ISqlAccountBookElement> FWrittenBook;
};

// The edit context of a stock frame: also the two status buttons, draft and post.
template <class TFrame, class TElement>
class TStockVoucherEditContext : public TWareVoucherEditContext<TFrame, TElement>,
                                 public virtual IObjEditStatusContext {
public:
    // WriteObj, then status -1 for index 0 and 0 for index 1.
    HRESULT WriteObjWithStatus(IInterface* Object, int Index) override {
        auto* element = dynamic_cast<TElement*>(Object);
        if (!element) return E_FAIL;
        this->WriteTo(element);
        this->KeepWrittenLines();
        if (Index == 0) element->SetVrStatus(-1);
        if (Index == 1) element->SetVrStatus(0);
        return S_OK;
    }
    void Get_StatusCaptions(QStringList& Captions) override {
        Captions = {u"存为草稿(&D)"_qs, u"单据过帐(&P)"_qs};
    }
};

// The append context of a voucher edit context: "自动编号" and "保持单据日期", both on.
template <class TEditContext> class TStockVoucherAppendContext : public TEditContext, public virtual IObjAppendContext {
public:
    void Init_HoldValues(QStringList& Captions, int32_t& Mask) override {
        Captions = {u"自动编号"_qs, u"保持单据日期"_qs};
        Mask = 3;
    }
};

} // namespace kv
